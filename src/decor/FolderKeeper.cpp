#include "decor/FolderKeeper.h"

namespace kestrove {

void FolderKeeper::run(std::optional<int>, bool) {
    ++runs_;
    applying = true;
    rescanAfterApply = false;
    if (onApplying) onApplying(true);
    applying = false;
    if (onReport) onReport(Decor::Report{});
    if (onApplying) onApplying(false);
}

void FolderKeeper::finish(std::function<void()> then) {
    if (then) then();
}

} // namespace kestrove
