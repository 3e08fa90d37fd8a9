/*
 * Checks when display ticks are due and how a running link delivers them. The first test feeds
 * made-up times to the pure nextTick calculation, so it needs no clock. The LinkRun tests start
 * real links and spin the event loop for a while, since ticks arrive only as the loop runs.
 */
#include "platform/DisplayLink.h"
#include "../support/SpinUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kestrove {
namespace {

TEST(DisplayLinkTest, TicksFollowTheRefreshGridAtThePreferredRate) {
    struct Case {
        double hz;
        int preferred;
        int refreshes; // between ticks
    };
    // The refreshes between ticks are hz / preferred as a whole number: 60 / 24 = 2.5 becomes 3,
    // and 120 / 8 is 15. A preferred rate of 0 ticks at each refresh.
    const Case cases[] = {{60, 0, 1},  {60, 60, 1},  {60, 30, 2}, {60, 20, 3},
                          {60, 24, 3}, {120, 24, 5}, {60, 8, 8},  {120, 8, 15}};
    for (const Case& c : cases) {
        double period = 1 / c.hz;
        double last = 10 * period;
        double next = DisplayLink::nextTick(0, period, last, c.preferred, last + 0.001);
        EXPECT_NEAR(next - last, c.refreshes * period, 1e-9) << c.hz << " Hz at " << c.preferred;
    }
    // After a stall the next tick is the first refresh from now, not a burst of missed ones.
    EXPECT_NEAR(DisplayLink::nextTick(0, 0.01, 0.05, 20, 0.333), 0.34, 1e-9);
    // The first tick waits for nothing but the grid.
    EXPECT_NEAR(DisplayLink::nextTick(1.0, 0.01, -1, 20, 1.0), 1.0, 1e-9);
}

class LinkRun : public ::testing::Test {
protected:
    // QCoreApplication keeps references to argc and argv, so these members must be declared before
    // app and outlive it.
    int argc = 1;
    char name[8] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};

    void spin(int ms) { testing::spinFor(ms); }
};

TEST_F(LinkRun, TicksOnTheMainThreadSpacedByThePreferredInterval) {
    std::vector<double> targets;
    DisplayLink link(60, [&](DisplayLink& l) { targets.push_back(l.targetTimestamp()); });
    link.setPreferredFrameRate(20);
    EXPECT_EQ(link.maximumFramesPerSecond(), 60);
    spin(400);
    ASSERT_GE(targets.size(), 3u);
    // Ticks may come late on a busy machine, so a gap has a lower bound, 3 refreshes of 1/60 s,
    // and must be a whole number of refreshes, but has no upper bound.
    for (size_t i = 1; i < targets.size(); ++i) {
        double gap = targets[i] - targets[i - 1];
        EXPECT_GE(gap, 0.05 - 0.0005);
        double refreshes = gap * 60;
        EXPECT_NEAR(refreshes, std::round(refreshes), 1e-6); // on the refresh grid
    }
}

TEST_F(LinkRun, PausedAndInvalidatedLinksStayQuiet) {
    int ticks = 0;
    DisplayLink link(100, [&](DisplayLink& l) {
        if (++ticks == 3) l.invalidate();
    });
    link.setPaused(true);
    spin(100);
    EXPECT_EQ(ticks, 0);
    link.setPaused(false);
    // At 100 Hz there is time for about 20 ticks, so a count of exactly 3 shows that invalidate()
    // stopped the link.
    spin(200);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(link.valid());

    // A tick may destroy its own link.
    int last = 0;
    std::unique_ptr<DisplayLink> self;
    self = std::make_unique<DisplayLink>(100, [&](DisplayLink&) {
        ++last;
        // This destroys the link while its own callback is running, so nothing may follow it here.
        self.reset();
    });
    spin(100);
    EXPECT_FALSE(self);
    EXPECT_EQ(last, 1);
}

} // namespace
} // namespace kestrove
