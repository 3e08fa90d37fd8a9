/*
 * Numbers each request on the main thread, runs its job on the folders queue and posts the report
 * back, where complete drops it if the number is out of date. The state both threads touch sits in
 * Core, which queued tasks hold only weakly until they start. Changes on the Desktop come back
 * through desktopWritten as a delayed recheck, which starts a run or marks the running one for
 * another pass. Quitting goes through finish, or through restoreNow when no event loop is left.
 */
#include "decor/FolderKeeper.h"

#include <condition_variable>
#include <deque>
#include <thread>

#include <pthread.h>

namespace kestrove {

// What the queue's tasks reach: the ticket under its lock, the watcher (queue only), the jobs, and a way to
// the main thread that is closed when the keeper goes.
struct FolderKeeper::Core {
    std::mutex lock;
    int ticket = 0;
    bool open = true; // the keeper lives: posts reach the main thread
    std::unique_ptr<FolderWatch> watcher;
    Jobs jobs;
    Platform platform;

    // The watch posts its teardown through `platform`, so it goes first.
    ~Core() { watcher.reset(); }

    bool superseded(int number) {
        std::lock_guard hold(lock);
        return ticket != number;
    }
    // Not under the lock: a post may run at once, and its task takes the lock.
    void post(Task task) {
        {
            std::lock_guard hold(lock);
            if (!open) return;
        }
        platform.post(std::move(task));
    }
    void queue(Task task) {
        if (platform.queue)
            platform.queue(std::move(task));
        else
            task();
    }
};

namespace {

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<FolderKeeper::Task> tasks;
};

} // namespace

std::function<void(FolderKeeper::Task)> FolderKeeper::workerQueue(std::string label) {
    auto worker = std::make_shared<Worker>();
    std::weak_ptr<Worker> weak = worker;
    std::thread([weak, label] {
        // Linux takes at most 15 characters for a thread name, so a longer label keeps its end: of
        // 20 characters the first 5 are cut.
        pthread_setname_np(pthread_self(), label.substr(label.size() > 15 ? label.size() - 15 : 0).c_str());
        for (;;) {
            std::shared_ptr<Worker> w = weak.lock();
            if (!w) return;
            Task task;
            {
                std::unique_lock hold(w->mutex);
                // Waits with a timeout so that the thread ends once the queue's owner let go of it.
                if (!w->wake.wait_for(hold, std::chrono::seconds(1), [&] { return !w->tasks.empty(); }))
                    continue;
                task = std::move(w->tasks.front());
                w->tasks.pop_front();
            }
            // Let go before the task runs, so that a long task does not keep the worker alive once
            // the owner has dropped the queue; tasks still waiting are then discarded with it.
            w.reset();
            task();
        }
    }).detach();
    return [worker](Task task) {
        {
            std::lock_guard hold(worker->mutex);
            worker->tasks.push_back(std::move(task));
        }
        worker->wake.notify_one();
    };
}

FolderKeeper::FolderKeeper(Scheduler& scheduler, Jobs jobs, Platform platform)
    : scheduler_(scheduler), core_(std::make_shared<Core>()) {
    core_->jobs = std::move(jobs);
    core_->platform = std::move(platform);
    if (!core_->platform.post) core_->platform.post = [&scheduler](Task t) { scheduler.post(std::move(t)); };
}

FolderKeeper::~FolderKeeper() {
    life_.end();
    scheduler_.cancel(recheck_);
    std::lock_guard hold(core_->lock);
    core_->open = false;
}

void FolderKeeper::run(std::optional<int> pack, bool refreshMatched) {
    ++runs_;
    int number = 0;
    {
        std::lock_guard hold(core_->lock);
        number = ++core_->ticket;
    }
    scheduler_.cancel(recheck_);
    recheck_ = 0;
    applying = true;
    rescanAfterApply = false;
    if (onApplying) onApplying(true);

    auto done =
        life_.guard(*this, [number](FolderKeeper& k, const Decor::Report& r) { k.complete(number, r); });
    auto written = life_.guard(*this, [](FolderKeeper& k) { k.desktopWritten(); });
    std::weak_ptr<Core> weak = core_;
    core_->queue([weak, number, pack, refreshMatched, done, written] {
        std::shared_ptr<Core> core = weak.lock();
        // Two quick first calls of run leave the ticket at 2; the first task then finds 2 instead
        // of its 1 and ends without a job or a report.
        if (!core || core->superseded(number)) return;
        // A plain pointer is enough: core holds the object for the length of this task, and the
        // watcher that gets the other copy belongs to Core itself. A shared pointer there would
        // form a cycle.
        Core* c = core.get();
        Cancelled cancelled = [c, number] { return c->superseded(number); };
        Decor::Report report;
        if (!pack) {
            core->watcher.reset();
            if (core->jobs.restore) report = core->jobs.restore(cancelled);
        } else {
            // Watching starts before the job, so a change made while it runs is still noticed and
            // can lead to another pass. An active watcher is kept from run to run.
            if ((!core->watcher || !core->watcher->active()) && core->platform.watch) {
                core->watcher.reset();
                core->watcher = core->platform.watch(written, [c](Task t) { c->post(std::move(t)); });
            }
            if (core->jobs.decorate) report = core->jobs.decorate(*pack, refreshMatched, cancelled);
        }
        if (report.denied) core->watcher.reset();
        core->post([done, report] { done(report); });
    });
}

void FolderKeeper::complete(int number, const Decor::Report& report) {
    if (core_->superseded(number)) return;
    applying = false;
    // The Desktop changed during the job: with a pack still wished, another pass starts at once
    // and this report is not passed on. A denied job is reported, not repeated.
    if (rescanAfterApply && !report.denied) {
        if (auto* wanted = std::get_if<std::optional<int>>(&wish); wanted && *wanted) run(**wanted, false);
        return;
    }
    if (onApplying) onApplying(false);
    if (onReport) onReport(report);
}

void FolderKeeper::desktopWritten() {
    auto* wanted = std::get_if<std::optional<int>>(&wish);
    // A pending timer is left as it is, not restarted: changes at 0, 0.1 and 0.2 s give one
    // recheck at 0.25 s.
    if (!wanted || !*wanted || recheck_) return;
    recheck_ = scheduler_.after(recheckDelay, life_.guard(*this, [](FolderKeeper& k) { k.recheck(); }));
}

void FolderKeeper::recheck() {
    recheck_ = 0;
    auto* wanted = std::get_if<std::optional<int>>(&wish);
    if (!wanted || !*wanted) return;
    if (applying)
        rescanAfterApply = true;
    else
        run(**wanted, false);
}

void FolderKeeper::stopWatching() {
    wish = Never{};
    scheduler_.cancel(recheck_);
    recheck_ = 0;
    {
        std::lock_guard hold(core_->lock);
        ++core_->ticket;
    }
    std::weak_ptr<Core> weak = core_;
    core_->queue([weak] {
        if (std::shared_ptr<Core> core = weak.lock()) core->watcher.reset();
    });
}

bool FolderKeeper::restoreNow(double seconds) {
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    // Shared with the task, which may still be running after the wait here has timed out and
    // returned.
    auto done = std::make_shared<Done>();
    {
        std::lock_guard hold(core_->lock);
        ++core_->ticket;
    }
    std::weak_ptr<Core> weak = core_;
    core_->queue([weak, done] {
        if (std::shared_ptr<Core> core = weak.lock(); core && core->jobs.restore)
            core->jobs.restore([] { return false; });
        std::lock_guard hold(done->mutex);
        done->done = true;
        done->changed.notify_all();
    });
    // Locked only after queueing: without a platform queue the task runs right inside queue and
    // takes this mutex itself.
    std::unique_lock hold(done->mutex);
    return done->changed.wait_for(hold, std::chrono::duration<double>(seconds), [&] { return done->done; });
}

void FolderKeeper::finish(std::function<void()> then) {
    stopWatching();
    // The posted restore and the deadline timer both hold callThen, and whichever comes first sets
    // the flag. If the restore ends after 3 s, `then` runs at about 3 s and the timer at 45 s does
    // nothing.
    auto once = std::make_shared<bool>(false);
    Task callThen = [once, then = std::move(then)] {
        if (*once) return;
        *once = true;
        if (then) then();
    };
    std::weak_ptr<Core> weak = core_;
    core_->queue([weak, callThen] {
        std::shared_ptr<Core> core = weak.lock();
        if (!core) return;
        if (core->jobs.restore) core->jobs.restore([] { return false; });
        core->post(callThen);
    });
    scheduler_.after(finishDeadline, callThen);
}

} // namespace kestrove
