// The folder keeper over a queue and a clock driven by hand: tickets, reports, the Desktop watch and the
// re-check, and the restore at quit.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "decor/FolderKeeper.h"
#include "platform/null/ManualScheduler.h"

namespace kestrove {
namespace {

using Report = Decor::Report;

// Nothing here runs by itself: jobs wait in `queue` until a test takes them out, and posts and
// timers wait in `scheduler`. A test can therefore stop between a job's end and the delivery of
// its result.
struct KeeperTest : ::testing::Test {
    ManualScheduler scheduler;
    std::deque<FolderKeeper::Task> queue;
    std::vector<std::string> jobs;                                // "decorate 0", "restore", as run
    // If empty, the job simply returns `answer`. If set, it may call back into the keeper, which
    // is how the tests supersede a job while it runs.
    std::function<Report(const FolderKeeper::Cancelled&)> during; // runs inside each job
    Report answer;
    int watches = 0, watchesLive = 0;
    // Stays callable after the watch is destroyed, so tests can send a write that arrives too
    // late.
    std::function<void()> desktopWrite;
    std::vector<bool> applyingCalls;
    std::vector<Report> reports;

    struct FakeWatch final : FolderWatch {
        explicit FakeWatch(int& live) : live_(live) { ++live_; }
        ~FakeWatch() override { --live_; }
        bool active() const override { return true; }
        int& live_;
    };

    // Declared last because make() hands out `scheduler` and `this`. Members are destroyed in
    // reverse order, so the keeper and its watch, which counts `watchesLive` down, go before the
    // things they refer to.
    std::unique_ptr<FolderKeeper> keeper = make();

    std::unique_ptr<FolderKeeper> make() {
        FolderKeeper::Jobs j;
        j.decorate = [this](int pack, bool refresh, const FolderKeeper::Cancelled& cancelled) {
            jobs.push_back("decorate " + std::to_string(pack) + (refresh ? " refresh" : ""));
            return during ? during(cancelled) : answer;
        };
        j.restore = [this](const FolderKeeper::Cancelled& cancelled) {
            jobs.push_back("restore");
            return during ? during(cancelled) : answer;
        };
        FolderKeeper::Platform p;
        p.queue = [this](FolderKeeper::Task t) { queue.push_back(std::move(t)); };
        p.watch = [this](std::function<void()> onWrite, std::function<void(std::function<void()>)>) {
            ++watches;
            desktopWrite = std::move(onWrite);
            return std::make_unique<FakeWatch>(watchesLive);
        };
        auto k = std::make_unique<FolderKeeper>(scheduler, std::move(j), std::move(p));
        k->onApplying = [this](bool on) { applyingCalls.push_back(on); };
        k->onReport = [this](const Report& r) { reports.push_back(r); };
        return k;
    }
    // Runs the queued work, then the main thread's posts.
    void settle() {
        // Work queued by a running job is run in the same loop, so each task is taken off the
        // queue before it is called. Work queued by the posts in turn() has to wait for the next
        // settle().
        while (!queue.empty()) {
            FolderKeeper::Task t = std::move(queue.front());
            queue.pop_front();
            t();
        }
        scheduler.turn();
    }
    // The wish is set before the run, since Desktop writes are judged by it. It holds an optional
    // pack: a number wishes for that theme, an empty one for a restore.
    void theme(int pack) {
        keeper->wish = std::optional<int>(pack);
        keeper->run(pack, false);
    }
};

TEST_F(KeeperTest, ANewerRunSupersedesAnOlderOneWhetherOrNotItStarted) {
    answer.updated = 3;
    theme(0);
    theme(1);
    settle();
    // The first run's task is still taken off the queue, but finds itself superseded and never
    // calls the job. Each run announces applying, hence two trues, while only the last one ends it
    // with false.
    EXPECT_EQ(jobs, std::vector<std::string>{"decorate 1"});
    EXPECT_EQ(applyingCalls, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(reports, std::vector<Report>{answer});
    EXPECT_FALSE(keeper->applying);

    // Superseded while it runs: its test turns true and its report is dropped.
    bool sawCancel = false;
    during = [&](const FolderKeeper::Cancelled& cancelled) {
        // `jobs` already has one entry from the first half, so a size of 2 means the older of the
        // two new runs.
        if (jobs.size() == 2) {
            EXPECT_FALSE(cancelled());
            theme(2);
            sawCancel = cancelled();
        }
        return answer;
    };
    theme(1);
    settle();
    settle();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(jobs, (std::vector<std::string>{"decorate 1", "decorate 1", "decorate 2"}));
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(applyingCalls, (std::vector<bool>{true, true, false, true, true, false}));
}

TEST_F(KeeperTest, DesktopWritesWhileAThemeIsWishedStartOneRecheck) {
    theme(0);
    settle();
    ASSERT_EQ(watches, 1);
    ASSERT_EQ(jobs.size(), 1u);
    // Ten writes spread over 0.1 s must leave one pending timer and no new job; the re-check runs
    // only once the time has moved on by another 0.2 s.
    for (int i = 0; i < 10; ++i) {
        desktopWrite();
        scheduler.advance(0.01);
    }
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_EQ(scheduler.pendingTimers(), 1u);
    scheduler.advance(0.2);
    settle();
    EXPECT_EQ(jobs, (std::vector<std::string>{"decorate 0", "decorate 0"}));
    EXPECT_EQ(watches, 1); // the same watch goes on
    EXPECT_EQ(reports.size(), 2u);

    // With a restore wished, writes are ignored; the restore drops the watch.
    keeper->wish = std::optional<int>();
    keeper->run(std::nullopt, false);
    settle();
    EXPECT_EQ(watchesLive, 0);
    // The callback is called although its watch is gone, and the wish for a restore must keep it
    // from starting a job: the count stays at 3.
    desktopWrite();
    scheduler.advance(1);
    settle();
    EXPECT_EQ(jobs.back(), "restore");
    EXPECT_EQ(jobs.size(), 3u);
    // The next theme watches again.
    theme(1);
    settle();
    EXPECT_EQ(watches, 2);
    EXPECT_EQ(watchesLive, 1);
}

TEST_F(KeeperTest, AChangeDuringAJobRunsTheThemeAgainWithoutReportingInBetween) {
    theme(0);
    settle();
    applyingCalls.clear();
    reports.clear();
    theme(0);
    // Runs the job without turning the scheduler, so the keeper still counts as applying.
    while (!queue.empty()) {
        queue.front()();
        queue.pop_front();
    }
    desktopWrite(); // the job has run; its completion waits on the main thread
    EXPECT_EQ(scheduler.onlyDelay(), FolderKeeper::recheckDelay);
    // The timer fires before the completion is delivered, so no run may start yet; the keeper only
    // notes that one is due.
    scheduler.fireAll();
    EXPECT_TRUE(keeper->rescanAfterApply);
    settle();
    // The completion sees the note and starts again: applying is announced a second time with no
    // false between, and the first result is not reported.
    EXPECT_EQ(applyingCalls, (std::vector<bool>{true, true}));
    EXPECT_TRUE(reports.empty());
    settle();
    EXPECT_EQ(applyingCalls, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(jobs.size(), 3u);
    EXPECT_FALSE(keeper->rescanAfterApply);
}

TEST_F(KeeperTest, ADeniedReportIsDeliveredAndStopsTheWatch) {
    answer.denied = true;
    theme(0);
    while (!queue.empty()) {
        queue.front()();
        queue.pop_front();
    }
    // Set by hand to show that a denial outranks a noted re-check: the report goes out, nothing is
    // queued and the watch is dropped.
    keeper->rescanAfterApply = true;
    scheduler.turn();
    EXPECT_EQ(reports, std::vector<Report>{answer});
    EXPECT_EQ(applyingCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(watches, 1);
    EXPECT_EQ(watchesLive, 0);
}

TEST_F(KeeperTest, FinishRestoresAfterTheJobInFlightAndCallsThenOnce) {
    int thens = 0;
    during = [&](const FolderKeeper::Cancelled& cancelled) {
        // Only the first job, the decorate, calls finish(); the restore goes through the same
        // function and must not ask again.
        if (jobs.size() == 1) {
            keeper->finish([&] { ++thens; });
            EXPECT_TRUE(cancelled());
        }
        return answer;
    };
    theme(0);
    settle();
    settle();
    EXPECT_EQ(jobs, (std::vector<std::string>{"decorate 0", "restore"}));
    EXPECT_TRUE(reports.empty());
    // Neither the superseded job nor the restore at quit sends a false or a report.
    EXPECT_EQ(applyingCalls, std::vector<bool>{true});
    EXPECT_EQ(thens, 1);
    EXPECT_EQ(watchesLive, 0);
    // Moves past the deadline to show that its timer does not call the function a second time.
    scheduler.advance(FolderKeeper::finishDeadline + 1);
    EXPECT_EQ(thens, 1);
    // No more jobs of its own: Desktop writes start nothing.
    desktopWrite();
    scheduler.advance(1);
    EXPECT_TRUE(queue.empty());
}

TEST_F(KeeperTest, ARestoreLongerThanTheDeadlineLetsThenRunAtTheDeadline) {
    int thens = 0;
    bool restoreCancelled = true;
    keeper->finish([&] { ++thens; });
    // The queue is left alone, so the restore has not even begun when the deadline comes.
    scheduler.advance(FolderKeeper::finishDeadline - 0.01);
    EXPECT_EQ(thens, 0);
    scheduler.advance(0.01);
    EXPECT_EQ(thens, 1);
    // The restore (60 s, say) ends later and was never told to stop.
    during = [&](const FolderKeeper::Cancelled& cancelled) {
        // The variable starts as true, so a restore that never ran would fail the check below as
        // well.
        restoreCancelled = cancelled();
        return answer;
    };
    settle();
    EXPECT_EQ(jobs, std::vector<std::string>{"restore"});
    EXPECT_FALSE(restoreCancelled);
    EXPECT_EQ(thens, 1);
    EXPECT_TRUE(applyingCalls.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(KeeperTest, AGoneKeeperReportsNothing) {
    theme(0);
    // The queued task outlives the keeper, so it must notice this without touching the keeper and
    // leave the job out.
    keeper.reset();
    settle();
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(applyingCalls, std::vector<bool>{true});
}

TEST(KeeperRestoreNow, SupersedesTheJobInFlightRestoresAndWaitsBoundedFromAnyThread) {
    // A real folders queue; the main loop is not run (the process is ending without it).
    ManualScheduler scheduler;
    std::mutex mutex;
    std::condition_variable changed;
    bool jobStarted = false, releaseRestore = true;
    std::vector<std::string> jobs;
    FolderKeeper::Jobs j;
    // Ends only when it is superseded, so a restoreNow() that merely waited its turn would never
    // get to its restore. The lock is released before the loop, since the test thread needs it to
    // see `jobStarted`.
    j.decorate = [&](int, bool, const FolderKeeper::Cancelled& cancelled) {
        {
            std::lock_guard hold(mutex);
            jobs.push_back("decorate");
            jobStarted = true;
        }
        changed.notify_all();
        while (!cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Report{};
    };
    j.restore = [&](const FolderKeeper::Cancelled& cancelled) {
        std::unique_lock hold(mutex);
        jobs.push_back(cancelled() ? "restore cancelled" : "restore");
        changed.wait(hold, [&] { return releaseRestore; });
        return Report{};
    };
    FolderKeeper::Platform p;
    p.queue = FolderKeeper::workerQueue("test.folders");
    FolderKeeper keeper(scheduler, std::move(j), std::move(p));
    keeper.wish = std::optional<int>(0);
    keeper.run(0, false);
    {
        std::unique_lock hold(mutex);
        // Makes sure that the job is running and not just queued when the restore is asked for.
        changed.wait(hold, [&] { return jobStarted; });
    }
    bool inTime = false;
    // Called from another thread while the scheduler is never turned, so the answer cannot depend
    // on anything posted to the main loop.
    std::thread([&] { inTime = keeper.restoreNow(30); }).join();
    EXPECT_TRUE(inTime);
    EXPECT_EQ(jobs, (std::vector<std::string>{"decorate", "restore"}));

    // A restore that outlasts the bound: the wait ends at the bound.
    {
        std::lock_guard hold(mutex);
        releaseRestore = false;
    }
    EXPECT_FALSE(keeper.restoreNow(0.05));
    {
        std::lock_guard hold(mutex);
        releaseRestore = true;
    }
    // Wakes a restore still held in its wait. Without this it would go on blocking the one queue,
    // and the last call would run into its bound.
    changed.notify_all();
    EXPECT_TRUE(keeper.restoreNow(30));
}

} // namespace
} // namespace kestrove
