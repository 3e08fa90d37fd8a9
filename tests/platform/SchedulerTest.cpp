/*
 * Checks two schedulers for the same behaviour: posted work runs before timers, timers run by due
 * time and not by order of creation, and a cancelled timer stays silent. The first is driven by
 * hand through turn() and advance(), so its clock moves exactly as told. The second needs a
 * running Qt event loop, which its last timer ends.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <vector>

#include "platform/QtScheduler.h"
#include "platform/null/ManualScheduler.h"

using namespace kestrove;

TEST(ManualScheduler, RunsPostsByTurnAndTimersInTimeOrder) {
    ManualClock clock;
    ManualScheduler s(&clock);
    std::vector<std::string> seen;
    s.post([&] {
        seen.push_back("post");
        s.post([&] { seen.push_back("next turn"); });
    });
    EXPECT_EQ(s.turn(), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"post"}));
    auto late = s.after(2, [&] { seen.push_back("2 s"); });
    s.after(1, [&] { seen.push_back("1 s"); });
    auto dropped = s.after(1.5, [&] { seen.push_back("cancelled"); });
    s.cancel(dropped);
    // Also runs the post queued during the first turn. The cancelled timer was due at exactly 1.5
    // s, so this advance reaches its time.
    s.advance(1.5);
    EXPECT_EQ(seen, (std::vector<std::string>{"post", "next turn", "1 s"}));
    EXPECT_DOUBLE_EQ(clock.uptime(), 1.5);
    s.advance(0.5);
    EXPECT_EQ(seen.back(), "2 s");
    s.cancel(late); // already fired: ignored
    EXPECT_EQ(s.pendingTimers(), 0u);
}

TEST(QtScheduler, PostsAndTimersRunOnTheEventLoop) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QtScheduler s;
    std::vector<int> seen;
    s.after(0.02, [&] {
        seen.push_back(3);
        QCoreApplication::quit();
    });
    auto cancelled = s.after(0.01, [&] { seen.push_back(99); });
    s.cancel(cancelled);
    s.after(0.005, [&] { seen.push_back(2); });
    s.post([&] { seen.push_back(1); });
    EXPECT_TRUE(seen.empty()) << "nothing runs before the loop turns";
    QCoreApplication::exec();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}
