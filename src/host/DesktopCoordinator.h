#pragma once
// The controller of the desktop layer: listens to the settings model and to the system, decides when the
// scene runs, and reconfigures the displays.
//
// Who owns what. The coordinator owns the window probe, the sprite bank, the renderer and the Cast (the
// character sheets every display's world draws from; it attaches them to the renderer), the state records
// (`Session`, `Activity`; `Takeover` lives in its TakeoverControl) and five parts, each in its own file:
// `OverlaySet` (one `DesktopOverlay` per included display, reconciled with the display list),
// `SoundRouting` (the mixer and the music meter), `TakeoverControl` (the idle takeover and its preview),
// `FrameLoop` (the frame clock, the pacing, drawing the displays) and `DesktopDecor` (folder icons and the
// backdrop). The parts get references to what they use and depend one way (OverlaySet <- SoundRouting,
// TakeoverControl <- FrameLoop); the one callback upwards is `TakeoverControl::onPreviewEnd`. The
// coordinator keeps the wiring: the model's and the system's callbacks, the maintenance timer and `apply`,
// the reconfiguration.
//
// Threads. Everything here runs on the main thread; the window and activity probes read on their own
// queues and answer on the main loop.
//
// A frame. The frame clock ticks `FrameLoop::tick`: a takeover that input ends wakes; when the pacing
// says a frame is due, the work focus is sampled, the probe projects a dragged window, every display that
// shows steps its world and draws (`renderDisplays`), the Cast starts the sheet loads the worlds asked for,
// the busy flag follows, and the rate is re-chosen when the scene calmed or woke. Once a second `maintenance`
// runs the housekeeping cadence (lock, clock, power, activity poll) and then the idle half
// (`TakeoverControl::idleWork`).
//
// Public only for tests and the shell: the steps (`apply`, `redraw`, `maintenance`), the parts and the
// read-only records.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Lifeline.h"
#include "core/Scheduler.h"
#include "host/ActivityProbe.h"
#include "host/CoordinatorState.h"
#include "host/DesktopDecor.h"
#include "host/DesktopOverlay.h"
#include "host/FrameLoop.h"
#include "host/OverlaySet.h"
#include "host/SoundRouting.h"
#include "host/TakeoverControl.h"
#include "platform/Clock.h"
#include "platform/DesktopInput.h"
#include "platform/SystemEvents.h"
#include "render/Cast.h"
#include "settings/SettingsModel.h"
#include "visitors/folk/Hearth.h"
#include "world/Modes.h"
#include "world/SnowPack.h"

namespace kestrove {

class KestroveGPU;
class SoundOutput;
class SpriteBank;
class WindowProbe;
class WinterScene;

class DesktopCoordinator {
public:
    using Screen = OverlaySet::Screen;

    // The system as the coordinator reaches it. The program gets the Linux ones (app/LinuxDesktop); tests
    // the null platform.
    struct Seams {
        Clock* clock = nullptr;                       // wall clock and the monotonic media time
        Scheduler* scheduler = nullptr;               // the main loop
        SystemEvents* system = nullptr;               // sleep, lock, session, power, reduce motion, screens
        std::function<std::vector<Screen>()> screens; // in the system's order, the primary first
        DesktopInput* input = nullptr;                // pointer, buttons, key idle, click counts
        std::function<IdleTimes()> idle;              // the user's and the pointer's idle times
        std::unique_ptr<WindowProbe> probe;           // required
        std::unique_ptr<ActivityProbe> activity;
        // Paints every sprite into the bank (the program: the shared sheet, then every painter, in order).
        std::function<void(SpriteBank&, Cast&)> paintSprites;
        // Makes the renderer over the bank before it is painted (none: nothing is presented), building what
        // its drawing needs while the process holds little; throws when the graphics cannot be used.
        std::function<std::unique_ptr<KestroveGPU>(SpriteBank&)> makeGPU;
        // Once the sprites are painted: finishes the bank's atlas with the renderer (null when makeGPU made
        // none); throws as makeGPU does. The coordinator then attaches its Cast to the renderer.
        std::function<void(SpriteBank&, KestroveGPU*)> finishGPU;
        // What each display's overlay reaches; no panel maker: no overlay is made. The id is the display's;
        // without a bank the overlays draw with the coordinator's, without a Cast with the coordinator's.
        DesktopOverlay::Services overlay;
        FrameLoop::MakeLink makeLink;
        SoundOutput* sound = nullptr; // where the scene's sounds play; none: nothing sounds
        BeatMeter::MakeTap makeTap;   // what music sync listens through; none: it hears nothing
        DesktopDecor::Services decor; // the folder icons; none: they are never changed
    };

    DesktopCoordinator(SettingsModel& model, Seams seams);
    ~DesktopCoordinator();
    DesktopCoordinator(const DesktopCoordinator&) = delete;
    DesktopCoordinator& operator=(const DesktopCoordinator&) = delete;

    // Installs the callbacks and subscriptions, runs one maintenance pass and reconfigures. Once.
    void start();
    // Orderly shutdown; `then` runs once on the main loop when the folder icons are restored (at most
    // 45 s; at once for a preview model). Once.
    void stop(std::function<void()> then);

    // Told after every reconfiguration that does not fail.
    std::function<void()> onChange;
    // The screen was locked or the displays went dark (a held pointer grab would keep a locker out).
    std::function<void()> onSessionHidden;
    // The identifier of the screen showing the popover; none while the popover is hidden.
    std::function<std::optional<std::string>()> actionScreen;

    // The application became the active one (the shell calls it): the login item's state is read
    // again, and a folder-icon set the Desktop refused is tried again.
    void applicationBecameActive();

    // The scene may run.
    bool running() const;

    // The steps, public so timers and tests can drive them.
    void apply(bool checkPowerSource);
    void redraw();
    void maintenance();

    // Read by tests and the shell.
    const OverlaySet::List& overlays() const { return overlays_.list(); }
    const Session& session() const { return session_; }
    const Activity& activity() const { return activity_; }
    const Takeover& takeover() const { return takeovers_.state(); }
    FrameLoop& frames() { return frames_; }
    TakeoverControl& takeovers() { return takeovers_; }
    SoundRouting& sounds() { return sound_; }
    DesktopDecor& decor() { return decor_; }
    WindowProbe& probe() { return *probe_; }
    Cast& cast() { return cast_; }

private:
    double mediaTime() const;
    CGPoint pointer() const;
    bool makeRenderer();
    std::unique_ptr<DesktopOverlay> makeOverlay(const Screen& s, std::unique_ptr<WinterScene> world);
    void wire(DesktopOverlay& o);
    void park();
    void onAction(WinterAction action);
    void onDismissCover();
    void onWindowsChanged(bool changed);
    void previewTakeover();
    void settingsChanged();
    void scheduleSecond();
    void clockChanged();
    void readDisplaySleep();
    void startPoll();
    void screensChanged();
    void installSystem();
    void clearSystem();

    Lifeline life_;
    SettingsModel& model_;
    Seams seams_;
    std::unique_ptr<WindowProbe> probe_;
    Session session_;
    Activity activity_;
    std::unique_ptr<SpriteBank> bank_;
    std::unique_ptr<KestroveGPU> gpu_;
    bool gpuMade_ = false;
    Cast cast_; // goes before the renderer it was attached to, after the worlds that draw from it
    std::shared_ptr<SnowPack::Ledger> banks_;  // window snow, shared by every display's world
    std::shared_ptr<Hearth::Ledger> garlands_; // garland swings, likewise
    DesktopDecor decor_;
    OverlaySet overlays_;
    SoundRouting sound_;
    TakeoverControl takeovers_;
    FrameLoop frames_;
    std::vector<SettingsModel::Subscription> observations_;
    Scheduler::Timer second_ = 0;
    Scheduler::Timer parking_ = 0;
    Scheduler::Timer screenDebounce_ = 0;
    long nextCheck_ = 0; // maintenance ticks so far
    bool started_ = false;
    bool stopped_ = false;
    bool lastAutoCheck_ = false;
    double lastVolume_ = 0;
};

} // namespace kestrove
