#pragma once
// What the host changes on the desktop itself: the folder icons, the backdrop behind the scene and the
// restore of desktop pictures an earlier version changed. Follows the settings model; main thread only;
// owned by the coordinator.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Lifeline.h"
#include "decor/Backdrop.h"
#include "decor/FolderKeeper.h"
#include "decor/LegacyWallpaper.h"

namespace kestrove {

class Scheduler;
class SettingsModel;

class DesktopDecor {
public:
    // What the decoration reaches. Without folder decoration the folder jobs change nothing and report at
    // once (previews, tests).
    struct Services {
        std::shared_ptr<Decor> folders;
        FolderKeeper::Platform keeper;           // the folders queue, main-thread posts, the Desktop watch
        Backdrop::Services backdrop;             // the panels and the decoder; none: no picture is ever shown
        std::shared_ptr<LegacyWallpaper> legacy; // the records and the desktop's picture setting (none: none)
    };

    DesktopDecor(SettingsModel& model, Scheduler& scheduler, Services services = {});
    ~DesktopDecor();
    DesktopDecor(const DesktopDecor&) = delete;
    DesktopDecor& operator=(const DesktopDecor&) = delete;

    // Listens to the model's folder picks and to the folder and backdrop reports. Once, at start.
    void install();
    // Stops listening to the model and closes the backdrop.
    void close();
    // `then` runs once when the folder icons are restored (at once for a preview model).
    void finish(std::function<void()> then);

    // A reconfiguration: starts a folder job when the wanted icon set changed.
    void followFolders();
    // Shows the wanted backdrop on the included displays.
    void showBackdrop(const std::vector<Backdrop::Display>& screens);
    // The application became the active one: a folder-icon set the Desktop refused is tried again.
    void applicationBecameActive();
    // Puts back desktop pictures recorded as changed, while any record is left.
    void restoreLegacyWallpaper();
    // The X server went away and the process ends without its event loop: every desktop picture and folder
    // icon goes back now, the icons within the quit's deadline. Any thread.
    void restoreNow();

    FolderKeeper& folders() { return folders_; }
    Backdrop& backdrop() { return backdrop_; }

    static constexpr const char* blockedBanner =
        "This desktop draws its wallpaper and icons together, so Kestrove can't show its scene picture here.";

    // The model's pack number as the decoration takes it: 0 to 5, or 6 for any number with no pack.
    static std::optional<int> boundedPack(std::optional<int> wanted);

private:
    void pick(std::optional<int> wanted);

    Lifeline life_;
    SettingsModel& model_;
    FolderKeeper folders_;
    Backdrop backdrop_;
    std::shared_ptr<LegacyWallpaper> legacy_;
    bool blockedShown_ = false; // the banner for a desktop with no place for the picture, once a run
};

} // namespace kestrove
