#pragma once
// The folder-icon themer. Nothing is themed yet: a run reports at once that nothing changed, and
// finishing has nothing to restore.
#include <functional>
#include <optional>
#include <variant>

#include "core/Scheduler.h"
#include "decor/Decor.h"

namespace kestrove {

class FolderKeeper {
public:
    // Never asked; asked to restore the user's own icons (none); or an icon-set number.
    struct Never {
        friend bool operator==(Never, Never) = default;
    };
    using Wish = std::variant<Never, std::optional<int>>;

    explicit FolderKeeper(Scheduler& scheduler) : scheduler_(scheduler) {}

    Wish wish = Never{};
    bool applying = false;
    bool rescanAfterApply = false;

    // Starts a job for `set` (none: restore the user's icons). The caller sets `wish` first.
    void run(std::optional<int> set, bool refreshMatched);
    // Restores every themed icon, then `then` runs once on the main loop.
    void finish(std::function<void()> then);

    std::function<void(bool busy)> onApplying;
    std::function<void(const Decor::Report&)> onReport;

    int runs() const { return runs_; }

private:
    Scheduler& scheduler_;
    int runs_ = 0;
};

// Records of desktop-picture changes made by an earlier version. None are ever made here.
struct LegacyWallpaper {
    static bool pending() { return false; }
    static void restore() {}
};

} // namespace kestrove
