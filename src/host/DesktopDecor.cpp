/*
 * Carries the settings model's wishes for folder icons and backdrop to the parts that do the work,
 * and brings their reports back to the model as flags, notes and a banner. A user's pick and a
 * reconfiguration both end in `folders_.run`, with `folders_.wish` remembering what was asked last
 * so that a reconfiguration with the same wish starts no job. `install` must run before picks or
 * reports get through; at the end `close` stops the picks and `finish` has the icons restored.
 */
#include "host/DesktopDecor.h"

#include <variant>

#include "settings/SettingsModel.h"

namespace kestrove {

namespace {

FolderKeeper::Jobs folderJobs(const std::shared_ptr<Decor>& decor) {
    if (!decor)
        return {[](int, bool, const FolderKeeper::Cancelled&) { return Decor::Report{}; },
                [](const FolderKeeper::Cancelled&) { return Decor::Report{}; }};
    return {[decor](int pack, bool refresh, const FolderKeeper::Cancelled& cancelled) {
                return decor->decorate(pack, refresh, cancelled);
            },
            [decor](const FolderKeeper::Cancelled& cancelled) { return decor->restoreFolders(cancelled); }};
}

// Without folder decoration a task runs at once where it is handed over. Otherwise the platform is
// moved out of the services, so this can be called once per `Services`.
FolderKeeper::Platform keeperPlatform(DesktopDecor::Services& s) {
    if (!s.folders) return {nullptr, [](FolderKeeper::Task t) { t(); }, nullptr};
    return std::move(s.keeper);
}

} // namespace

DesktopDecor::DesktopDecor(SettingsModel& model, Scheduler& scheduler, Services services)
    : model_(model), folders_(scheduler, folderJobs(services.folders), keeperPlatform(services)),
      backdrop_(std::move(services.backdrop)),
      legacy_(services.legacy ? std::move(services.legacy)
                              : std::make_shared<LegacyWallpaper>(LegacyWallpaper::Services{})) {}

std::optional<int> DesktopDecor::boundedPack(std::optional<int> wanted) {
    if (wanted && (*wanted < 0 || *wanted > 5)) return 6;
    return wanted;
}

DesktopDecor::~DesktopDecor() {
    life_.end();
}

void DesktopDecor::install() {
    model_.onFolderPick =
        life_.guard(*this, [](DesktopDecor& d, std::optional<int> wanted) { d.pick(wanted); });
    backdrop_.onBlocked = life_.guard(*this, [](DesktopDecor& d) {
        if (d.blockedShown_) return;
        d.blockedShown_ = true;
        d.model_.setErrorBanner(std::string(blockedBanner));
    });
    backdrop_.onFailure = life_.guard(*this, [](DesktopDecor& d) {
        d.model_.note("Couldn’t load the wallpaper. Choose another in Desktop.");
    });
    folders_.onApplying = life_.guard(*this, [](DesktopDecor& d, bool busy) {
        if (d.model_.applyingFolders() != busy) d.model_.setApplyingFolders(busy);
    });
    folders_.onReport = life_.guard(*this, [](DesktopDecor& d, const Decor::Report& r) {
        if (d.model_.desktopAccessDenied() != r.denied) d.model_.setDesktopAccessDenied(r.denied);
        if (d.model_.folderIconsUnsupported() != r.noIconStore)
            d.model_.setFolderIconsUnsupported(r.noIconStore);
        if (r.failed > 0) d.model_.note("Some folder icons couldn’t be changed.");
    });
}

// Picking the set already wished for runs the job again with the flag true, unless one is still
// applying; a different pick goes through even then. The wish keeps the raw number and the job
// gets the bounded one: storing 6 for a pick of 9 would make `followFolders` see 9 as a change at
// each reconfiguration.
void DesktopDecor::pick(std::optional<int> wanted) {
    if (model_.preview()) return;
    FolderKeeper::Wish wish = wanted;
    bool same = folders_.wish == wish;
    if (same && folders_.applying) return;
    folders_.wish = wish;
    folders_.run(boundedPack(wanted), same);
}

void DesktopDecor::close() {
    model_.onFolderPick = nullptr;
    backdrop_.close();
}

void DesktopDecor::finish(std::function<void()> then) {
    // Calling an empty function would throw, so it becomes one that does nothing.
    if (!then) then = [] {};
    if (model_.preview())
        then();
    else
        folders_.finish(std::move(then));
}

void DesktopDecor::followFolders() {
    if (model_.preview()) return;
    std::optional<int> wanted = model_.wantedFolders();
    if (folders_.wish == FolderKeeper::Wish{wanted}) return;
    folders_.wish = wanted;
    folders_.run(boundedPack(wanted), false);
}

void DesktopDecor::showBackdrop(const std::vector<Backdrop::Display>& screens) {
    backdrop_.show(model_.wantedWallpaper(), screens);
}

void DesktopDecor::applicationBecameActive() {
    if (!model_.desktopAccessDenied() || model_.preview()) return;
    auto* wanted = std::get_if<std::optional<int>>(&folders_.wish);
    // The wish may hold something other than an icon set, or an empty one; neither leaves anything
    // to try again.
    if (!wanted || !*wanted) return;
    // While a job is applying no second one is started; the flag asks for another pass after it.
    if (folders_.applying)
        folders_.rescanAfterApply = true;
    else
        folders_.run(boundedPack(*wanted), false);
}

void DesktopDecor::restoreLegacyWallpaper() {
    if (legacy_->pending()) legacy_->restore();
}

void DesktopDecor::restoreNow() {
    if (model_.preview()) return;
    legacy_->restoreAll();
    folders_.restoreNow(FolderKeeper::finishDeadline);
}

} // namespace kestrove
