#pragma once
// The controller of the desktop layer: owns the window probe, the sound, the music meter, the
// decoration, the renderer and one overlay per included display; listens to the settings model and to
// the system and decides when the scene runs. Main thread only.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/settings/SettingsModel.h"
#include "core/Geometry.h"
#include "decor/Backdrop.h"
#include "decor/FolderKeeper.h"
#include "host/ActivityProbe.h"
#include "platform/DesktopInput.h"
#include "host/DesktopOverlay.h"
#include "host/FramePacing.h"
#include "host/WindowGeometry.h"
#include "host/WorkFocus.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/SystemEvents.h"
#include "sound/BeatMeter.h"
#include "sound/Soundscape.h"
#include "visitors/folk/Hearth.h"
#include "world/Modes.h"
#include "world/SnowPack.h"

namespace kestrove {

class DisplayLink;
class PanelMaker;
class KestroveGPU;
class SpriteBank;
class WindowProbe;
class WinterScene;

class DesktopCoordinator {
public:
    // A display as the host sees it: its identifier (kept across launches), its probe display and its
    // refresh rate.
    struct Screen {
        std::string id;               // the display identifier of the settings' screen list
        DesktopInput::Screen display; // global frame, y up; `display.id` is the probe's display number
        std::string label;
        int maximumFramesPerSecond = 60;
        friend bool operator==(const Screen&, const Screen&) = default;
    };

    // What the coordinator uses of one display's overlay.
    class Overlay {
    public:
        virtual ~Overlay() = default;
        virtual const std::string& id() const = 0;
        virtual const Screen& screen() const = 0;
        virtual void setScreen(const Screen& screen) = 0;
        virtual WinterScene& world() = 0;
        // Hands the world to a rebuilt overlay of the same display; this one is then only closed.
        virtual std::unique_ptr<WinterScene> takeWorld() = 0;
        // The screen frame the overlay was built for.
        virtual CGRect geometry() const = 0;
        virtual bool closed() const = 0;
        virtual bool panelVisible() const = 0;
        // No pixel of the panel can be seen (it sits under windows that cover it).
        virtual bool panelOccluded() const = 0;
        virtual bool aboveWindows() const = 0;
        virtual bool behindWindows() const = 0;
        virtual bool canvasHasRecords() const = 0;
        bool showcase = false;
        double exemptUntil = 0; // media time until which the full-screen pause and the block don't apply

        virtual void render(SettingsModel& model, WindowProbe& probe, double time, bool reduce, CGFloat beat,
                            std::optional<WinterAction> action) = 0;
        virtual void configure(SettingsModel& model, WindowProbe& probe, bool emergency) = 0;
        // One step of dt seconds so the world knows its size and shelves.
        virtual void stepOnce(SettingsModel& model, WindowProbe& probe, double dt, bool reduce) = 0;
        // The window list changed: new occluders for a behind-windows overlay.
        virtual void updateBlockers(const std::vector<WindowGeometry::Occluder>& occluders) = 0;
        virtual void hidePanels() = 0;
        virtual void closePanelsOnly() = 0;
    };

    // The system as the coordinator reaches it. The program gets the Linux ones (app/LinuxDesktop); tests fakes.
    struct Seams {
        Clock* clock = nullptr;                       // wall clock and the monotonic media time
        Scheduler* scheduler = nullptr;               // the main loop
        SystemEvents* system = nullptr;               // sleep, lock, session, power, reduce motion, screens
        std::function<std::vector<Screen>()> screens; // in the system's order, the primary first
        DesktopInput* input = nullptr;                // pointer, buttons, key idle, click counts
        std::function<double()> idleSeconds;          // user idle time; 0 when unknown
        std::function<double()> mouseIdleSeconds;     // since the pointer last moved
        std::function<std::uint32_t()> clickCount;    // left + right presses so far (wraps)
        std::unique_ptr<WindowProbe> probe;
        std::unique_ptr<ActivityProbe> activity;
        // Paints every sprite into the bank (the program: every painter, in order).
        std::function<void(SpriteBank&)> paintSprites;
        // Makes the renderer over the finished bank; throws when the graphics cannot be used.
        std::function<std::unique_ptr<KestroveGPU>(SpriteBank&)> makeGPU;
        // Makes a display's overlay around `world` (none: a fresh world).
        std::function<std::unique_ptr<Overlay>(const Screen&, KestroveGPU*,
                                               std::unique_ptr<WinterScene> world)>
            makeOverlay;
        // Makes the frame clock for a display; `tick` runs on every frame it fires.
        std::function<std::unique_ptr<DisplayLink>(const Screen&, std::function<void(DisplayLink&)> tick)>
            makeLink;
    };

    DesktopCoordinator(SettingsModel& model, Seams seams);
    ~DesktopCoordinator();
    DesktopCoordinator(const DesktopCoordinator&) = delete;
    DesktopCoordinator& operator=(const DesktopCoordinator&) = delete;

    // Overlays over the desktop's panels (`DesktopOverlay`); `services` is handed to each, with its id.
    static decltype(Seams::makeOverlay) overlayMaker(const DesktopOverlay::Services& services);

    // Installs the callbacks and subscriptions, runs one maintenance pass and reconfigures. Once.
    void start();
    // Orderly shutdown; `then` runs once on the main loop when the folder icons are restored (at most
    // 45 s; at once for a preview model). Once.
    void stop(std::function<void()> then);

    // Told after every reconfiguration that does not fail.
    std::function<void()> onChange;
    // The identifier of the screen showing the popover; none while the popover is hidden.
    std::function<std::optional<std::string>()> actionScreen;

    Backdrop backdrop;

    // The application became the active one (the shell calls it): the login item's state is read
    // again, and a folder-icon set the Desktop refused is tried again.
    void applicationBecameActive();

    // The scene may run.
    bool running() const;

    // Read by tests and the shell.
    const std::vector<std::unique_ptr<Overlay>>& overlays() const { return overlays_; }
    int targetFPS() const { return pacing_.targetFPS; }
    bool gpuFailed() const { return gpuFailed_; }
    bool hasLink() const { return static_cast<bool>(link_); }
    bool linkPaused() const;
    DisplayLink* link() const { return link_.get(); }
    Soundscape& sound() { return sound_; }
    FolderKeeper& folders() { return folders_; }
    WindowProbe& probe() { return *probe_; }

    // The steps, public so the frame clock, timers and tests can drive them.
    void apply(bool checkPowerSource);
    void redraw();
    void maintenance();
    void tick(DisplayLink& link);
    bool renderDisplays(double time, bool immediate);
    void adjustFPS();
    void syncPlayback(bool visibilityOnly);
    void previewTakeover();
    void resetTakeoverState();
    void cancelIdleTakeovers();
    void wakeIdleTakeoverNow();

    // Whether a display other than the showcase one plays `key`.
    static bool secondaryPlays(std::string_view key, bool yetiStomp, bool pointerInside);

    // Machine and takeover state (read by tests).
    bool locked = false;
    bool screenAsleep = false;
    bool machineAsleep = false;
    bool userAway = false;
    bool snowDayActive = false;
    std::optional<TakeoverKind> pendingTakeover;
    std::optional<TakeoverKind> activeTakeoverKind;
    bool previewActive = false;
    bool microphoneBusy = false;
    bool sleepPrevented = false;
    bool activityReady = false;
    bool pollingActivity = false;
    int sleepMinutes = 0;
    bool reduced = false;
    bool wasOnBattery = false;
    long nextCheck = 0;

private:
    double mediaTime() const;
    CGPoint pointer() const;
    void refreshBusy();
    bool performing() const;
    void bringUp(Overlay& o);
    void wire(Overlay& o);
    void wireSound(Overlay& o);
    void onAction(WinterAction action);
    void onDismissCover();
    void onWindowsChanged(bool changed);
    void invalidateLink();
    void rememberTakeover();
    void clockChanged();
    void readDisplaySleep();
    void startPoll();
    void screensChanged();
    void installSystem();
    void clearSystem();

    SettingsModel& model_;
    Seams seams_;
    std::unique_ptr<WindowProbe> probe_;
    Soundscape sound_;
    BeatMeter meter_;
    FolderKeeper folders_;
    Scheduler::Timer parking_ = 0;
    std::unique_ptr<SpriteBank> bank_;
    std::unique_ptr<KestroveGPU> gpu_;
    bool gpuMade_ = false;
    bool gpuFailed_ = false;
    std::vector<std::unique_ptr<Overlay>> overlays_;
    std::vector<SettingsModel::Subscription> observations_;
    std::unique_ptr<DisplayLink> link_;
    Scheduler::Timer second_ = 0;
    std::shared_ptr<std::function<void()>> secondBeat_;
    Scheduler::Timer screenDebounce_ = 0;
    Scheduler::Timer previewWake_ = 0;
    bool started_ = false;
    bool stopped_ = false;
    std::shared_ptr<SnowPack::Ledger> banks_;
    std::shared_ptr<Hearth::Ledger> garlands_;
    CGPoint snowDayPointerOrigin_;
    double previewStartedAt_ = 0;
    CGPoint previewPointerOrigin_;
    FramePacing pacing_;
    WorkFocus focus_;
    bool lastAutoCheck_ = false;
    double lastVolume_ = 0;
    std::shared_ptr<DesktopCoordinator*> self_;
};

} // namespace kestrove
