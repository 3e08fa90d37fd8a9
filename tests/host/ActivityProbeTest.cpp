/*
 * Checks how readings taken on the probe's own queue get back to the main loop. A hand-run
 * scheduler collects what the probe posts. Each test asks for a reading, calls drain() so that the
 * background work is finished, then takes the posted tasks and runs them itself. That makes late,
 * reordered and orphaned answers repeatable without sleeping.
 */
#include "host/ActivityProbe.h"
#include "core/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrove {
namespace {

// A main loop whose posts the test runs by hand, in any order it likes.
class ManualMainQueue final : public Scheduler {
public:
    void post(Task t) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(t));
    }
    // Timers are dropped and don't fire here; these tests rely on posts alone.
    Timer after(double, Task) override { return 0; }
    void cancel(Timer) override {}
    // Empties the list under the lock but leaves running to the caller, so a task may post again
    // without a deadlock.
    std::vector<Task> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(tasks_, {});
    }

private:
    std::mutex mutex_;
    std::vector<Task> tasks_;
};

TEST(ActivityProbeTest, AnswersComeBackOnTheMainQueueFromTheActivityQueue) {
    ManualMainQueue main;
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> offMain{true};
    ActivityProbe::Sources sources;
    sources.microphoneBusy = [&] {
        // Runs on the probe's thread, hence the atomic. Once false, it stays false.
        offMain = offMain && std::this_thread::get_id() != mainThread;
        return true;
    };
    sources.displaySleepPrevented = [] { return false; };
    ActivityProbe probe(std::move(sources), main);
    EXPECT_EQ(probe.label(), "Kestrove.activity");

    std::optional<ActivityProbe::Answer> answer;
    probe.poll([&](ActivityProbe::Answer a) { answer = a; });
    probe.drain();
    EXPECT_FALSE(answer); // not before the main queue runs
    for (auto& t : main.take()) t();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->microphoneBusy);
    EXPECT_FALSE(answer->sleepPrevented);
    EXPECT_TRUE(offMain);
}

TEST(ActivityProbeTest, OlderAnswersNeverOverwriteNewerOnes) {
    ManualMainQueue main;
    std::atomic<int> reading{0};
    ActivityProbe::Sources sources;
    sources.displaySleepMinutes = [&]() -> std::optional<int> { return ++reading * 10; };
    ActivityProbe probe(std::move(sources), main);
    std::vector<int> seen;
    probe.readDisplaySleep([&](int m) { seen.push_back(m); });
    probe.readDisplaySleep([&](int m) { seen.push_back(m); });
    probe.drain();
    auto tasks = main.take();
    ASSERT_EQ(tasks.size(), 2u);
    // The readings are 10, then 20. Delivered in reverse, 20 is accepted and the older 10 is
    // ignored.
    tasks[1](); // the newer answer first
    tasks[0]();
    EXPECT_EQ(seen, std::vector<int>{20});
}

TEST(ActivityProbeTest, NoReadingKeepsTheValueAndAGoneProbeHearsNothing) {
    ManualMainQueue main;
    bool called = false;
    {
        ActivityProbe::Sources sources;
        sources.displaySleepMinutes = []() -> std::optional<int> { return std::nullopt; };
        ActivityProbe probe(std::move(sources), main);
        probe.readDisplaySleep([&](int) { called = true; });
        probe.drain();
        // Without a reading, not even a task is posted.
        EXPECT_TRUE(main.take().empty());
        // This answer is still waiting when the probe is destroyed, so running it afterwards must
        // not reach the callback.
        probe.poll([&](ActivityProbe::Answer) { called = true; });
        probe.drain();
    }
    for (auto& t : main.take()) t();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace kestrove
