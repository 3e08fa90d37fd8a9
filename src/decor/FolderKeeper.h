#pragma once
// Runs the folder-icon jobs one at a time on the folders queue and reports them on the main thread. Each job
// has a ticket; a newer request supersedes an older one, whose report is dropped. While a theme is wished,
// the Desktop is watched and changes there theme the new folders too. At quit every icon is restored before
// `then` runs, within 45 s.
//
// Threads. `run`, `finish`, `stopWatching`, the callbacks and every access to `wish`, `applying` and
// `rescanAfterApply` are the main thread's. The jobs and the watcher live on the queue; the ticket is read
// on both, under a lock. Nothing queued keeps the keeper alive, and no destructor waits for a job: a restore
// still running when the process ends is safe through the restore manifest.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/Lifeline.h"
#include "core/Scheduler.h"
#include "decor/Decor.h"
#include "platform/files/FolderWatch.h"

namespace kestrove {

class FolderKeeper {
public:
    // Never asked; asked to restore the user's own icons (none); or a pack number.
    struct Never {
        friend bool operator==(Never, Never) = default;
    };
    using Wish = std::variant<Never, std::optional<int>>;
    using Cancelled = std::function<bool()>;
    using Task = std::function<void()>;

    struct Jobs {
        std::function<Decor::Report(int pack, bool refreshMatched, const Cancelled&)> decorate;
        std::function<Decor::Report(const Cancelled&)> restore;
    };
    struct Platform {
        // Runs a task on the folders queue, in order (none: at once, on the caller's thread).
        std::function<void(Task)> queue;
        // Runs a task on the main thread (none: the scheduler's post).
        std::function<void(Task)> post;
        FolderWatchMaker watch; // none: the Desktop is not watched
    };

    // A serial worker thread named `label` that nothing joins: a task still running at exit just ends with
    // the process.
    static std::function<void(Task)> workerQueue(std::string label);

    FolderKeeper(Scheduler& scheduler, Jobs jobs, Platform platform = {});
    // Reports nothing and runs no more jobs of its own; a job in flight ends on its own.
    ~FolderKeeper();
    FolderKeeper(const FolderKeeper&) = delete;
    FolderKeeper& operator=(const FolderKeeper&) = delete;

    Wish wish = Never{};
    bool applying = false;
    bool rescanAfterApply = false;

    // Starts a job for `pack` (none: restore the user's icons). The owner sets `wish` first.
    void run(std::optional<int> pack, bool refreshMatched);
    // Stops watching, restores every icon and runs `then` once: when the restore ends, or at 45 s.
    void finish(std::function<void()> then);
    // Restores every icon now and waits for that, at most `seconds`: the process is ending without its
    // event loop (the X server went away). A job in flight is superseded first. Any thread; answers
    // whether the restore ended in time.
    bool restoreNow(double seconds);
    void stopWatching();

    std::function<void(bool applying)> onApplying;
    std::function<void(const Decor::Report&)> onReport;

    // Jobs started by `run` (tests).
    int runs() const { return runs_; }
    static constexpr double recheckDelay = 0.25;
    static constexpr double finishDeadline = 45;

    struct Core;

private:
    void complete(int number, const Decor::Report& report);
    void desktopWritten();
    void recheck();

    Lifeline life_;
    Scheduler& scheduler_;
    std::shared_ptr<Core> core_;
    Scheduler::Timer recheck_ = 0;
    int runs_ = 0;
};

} // namespace kestrove
