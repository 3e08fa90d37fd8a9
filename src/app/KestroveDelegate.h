#pragma once
// Everything of the program outside the desktop scene: the tray icon with its quick menu, the popover,
// the settings window, the remote commands and the orderly quit. Main thread only.
#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Lifeline.h"
#include "settings/SettingsModel.h"

class QMenu;
class QQmlEngine;
class QQuickWindow;
class QScreen;
class QSystemTrayIcon;
class QWidget;
class QWindow;

namespace kestrove {

class AppBus;
class KeyValueStore;
class MenuTone;
class PopoverWindow;
class SettingsBridge;
class SettingsWindow;

// The desktop host as the shell sees it.
class DesktopHost {
public:
    virtual ~DesktopHost() = default;
    virtual void start() = 0;
    // Stops everything, writes the settings, puts the desktop back, then calls `then` once.
    virtual void stop(std::function<void()> then) = 0;
    // Whether the panel (menu bar) shows dark text; the backdrop re-tints only on a change.
    virtual void setDarkMenuText(bool dark) = 0;
    // The program became the active one, or its settings window was shown.
    virtual void applicationBecameActive() = 0;
    // The X server went away: puts the desktop back at once, without the event loop. Any thread.
    virtual void restoreNow() {}

    std::function<void()> onChange;         // end of every reconfiguration
    std::function<QScreen*()> actionScreen; // the screen a menu action belongs to, or none
    // Installed by the shell: the screen was locked or the displays went dark.
    std::function<void()> onSessionHidden;
};

class KestroveDelegate {
public:
    using HostFactory = std::function<std::unique_ptr<DesktopHost>(SettingsModel&)>;

    struct Launch {
        bool quiet = false;    // "--hidden" (the autostart entry passes it)
        AppBus* bus = nullptr; // where ".show" and ".film" arrive; none without a session bus
        bool trayAvailable = true;
        // Whether a window of ours shows on the current workspace (not minimised); none: always.
        std::function<bool(const QWindow&)> onCurrentWorkspace;
    };

    // `endProcess` ends the event loop with status 0; `onLeaving` runs when an orderly stop begins.
    KestroveDelegate(KeyValueStore& store, SettingsModel::Services services, HostFactory makeHost,
                     std::function<void()> endProcess, std::function<void()> onLeaving = {});
    ~KestroveDelegate();
    KestroveDelegate(const KestroveDelegate&) = delete;
    KestroveDelegate& operator=(const KestroveDelegate&) = delete;

    void applicationDidFinishLaunching(const Launch& launch);
    void applicationDidChangeScreenParameters();
    void applicationDidBecomeActive();
    // The current workspace changed, or one of our windows moved to another or was minimised.
    void workspaceChanged();
    // True: end now; false: later (the host's reply ends the process).
    bool applicationShouldTerminate();
    // The application's terminate request.
    void terminate();
    // The X server went away and the process ends: the desktop is put back now (bounded). Any thread.
    void restoreDesktopNow();
    // Schedules one terminate request on the main loop.
    static void requestQuit();

    // Status icon and quick menu.
    void toggle(bool secondary, std::optional<QPoint> pointer);
    void refreshIcon();
    void pause();
    void clear();
    void openSettings();
    // Ctrl+, (the quick menu's key for Settings…) in the popover or the settings window: the settings on
    // their Scenes section, as the popover's Settings button opens them.
    void settingsKey();
    void quit();

    void settings();
    // Opens the popover against the tray icon (else the pointer, else the primary screen's corner).
    void showPanel(std::optional<QPoint> point);
    void updateProtectedFrames(const QWindow* excluding);
    // A window frame in Qt's global coordinates (top left, y down) in screen coordinates (the primary
    // display's bottom left, y up), given the primary display's frame in Qt's coordinates.
    static CGRect screenFrame(const QRect& window, const QRect& primary);
    // Runs a remote command; answers whether it ran and the settings it changed were written.
    bool handleRemote(const std::string& text);
    // Runs a remote command without writing the settings; false when none can run now.
    bool performRemote(const std::string& text);

    SettingsModel* model() const { return model_.get(); }
    QQuickWindow* settingsWindow() const;
    QQuickWindow* popover() const;
    bool popoverShown() const;
    bool quickLoaded() const { return engine_ != nullptr; } // the QML engine exists
    bool leaving() const { return leaving_; }
    bool didStart() const { return didStart_; }
    QSystemTrayIcon* status() const { return status_; }
    const std::string& lastSymbol() const { return lastSymbol_; }
    QMenu* quickMenu() const { return quickMenu_; }
    void fillQuickMenu();

    static constexpr int popoverWidth = 296, popoverHeight = 292;
    static constexpr int windowWidth = 816, windowHeight = 680, minWidth = 790, minHeight = 585;
    static constexpr const char* frameKey = "Kestrove controls";
    // Milliseconds a closed popover is kept for reopening before it and (with no settings window) the QML
    // engine are released.
    static constexpr int quickGrace = 5000;

private:
    QQmlEngine& engine();
    // The QML engine goes once neither the popover nor the settings window exists.
    void releaseEngine();
    // Gives back the pages of Qt Quick's and QML's code and read-only data read so far (releaseLibraries).
    static void releaseInterfaceCode();
    void closePopover();
    void popoverDidShow();
    void popoverDidClose();
    void settingsWindowWillClose();
    void hideWindows();

    KeyValueStore& store_;
    SettingsModel::Services services_;
    HostFactory makeHost_;
    std::function<void()> endProcess_;
    std::function<void()> onLeaving_;

    QSystemTrayIcon* status_ = nullptr;
    SettingsWindow* settingsWindow_ = nullptr;
    std::unique_ptr<SettingsModel> model_;
    std::unique_ptr<SettingsBridge> bridge_; // the model's face in QML
    std::unique_ptr<QQmlEngine> engine_; // shared by the popover and the settings window, while one exists
    std::unique_ptr<PopoverWindow> popover_; // made when first shown, released a while after it closes
    int popoverShows_ = 0;
    std::unique_ptr<DesktopHost> coordinator_;
    std::unique_ptr<MenuTone> menuTone_; // the panel's text tone for the backdrop
    AppBus* bus_ = nullptr;
    std::function<bool(const QWindow&)> onCurrentWorkspace_;
    std::string lastSymbol_;
    QMenu* quickMenu_ = nullptr;
    bool didStart_ = false;
    bool leaving_ = false;
    Lifeline life_; // callbacks of Qt, the model, the bus and the host
};

// The entry point: single instance, then the delegate and the event loop.
struct KestroveMain {
    // The running delegate, owned by `main` (nothing that holds windows, GL or X lives in a static).
    static KestroveDelegate* delegate;
    static int main(int argc, char** argv);
};

} // namespace kestrove
