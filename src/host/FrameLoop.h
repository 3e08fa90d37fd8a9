#pragma once
// The frame loop of the desktop host: owns the frame clock (one link, on the first display) and the
// pacing; on each due tick samples the work focus and draws every display, then re-chooses the rate when
// the scene calmed or woke; pauses the clock while nothing can be seen. After the worlds stepped, the Cast
// starts the sheet loads they asked for. FramePacing and WorkFocus hold the rules; this gathers their
// inputs and carries out their answers. Main thread only; owned by the coordinator.
#include <functional>
#include <memory>

#include "core/Lifeline.h"
#include "host/CoordinatorState.h"
#include "host/FramePacing.h"
#include "host/OverlaySet.h"
#include "host/WorkFocus.h"

namespace kestrove {

class Cast;
class Clock;
class DesktopInput;
class DisplayLink;
class Scheduler;
class SettingsModel;
class SoundRouting;
class SystemEvents;
class TakeoverControl;
class WindowProbe;

class FrameLoop {
public:
    // Makes the frame clock for a display; `tick` runs on every frame it fires.
    using MakeLink = std::function<std::unique_ptr<DisplayLink>(const OverlaySet::Screen&,
                                                                std::function<void(DisplayLink&)>)>;

    struct Seams {
        Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        DesktopInput* input = nullptr; // absent: no pointer, no keys
        SystemEvents* system = nullptr;
        MakeLink makeLink; // absent: no frame clock, nothing is drawn by ticks
    };

    FrameLoop(SettingsModel& model, const Session& session, OverlaySet& overlays, TakeoverControl& takeovers,
              SoundRouting& sound, WindowProbe& probe, Cast& cast, Seams seams);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // Makes the frame clock on `first` unless one runs.
    void openLink(const OverlaySet::Screen& first);
    // Ends the frame clock (safe from inside its tick); nothing is drawn until the rate is chosen again.
    void closeLink();
    bool hasLink() const { return static_cast<bool>(link_); }
    bool linkPaused() const;
    DisplayLink* link() const { return link_.get(); }
    int targetFPS() const { return pacing_.targetFPS; }
    const FramePacing& pacing() const { return pacing_; }

    // A tick of the frame clock.
    void tick(DisplayLink& link);
    // A tick for the frame meant for `target` (media time; 0: now), as the link would make it.
    void tick(double target);
    // Steps and draws every display that shows at `time` (`immediate`: occluded ones too), then lets the
    // Cast load what the worlds want. Answers whether some display counted as shown.
    bool renderDisplays(double time, bool immediate);
    // Draws now (when the clock runs), keeps the pacing's grid, re-chooses the rate.
    void redraw();
    // The next tick draws whatever the grid says.
    void drawNextTick() { pacing_.nextFrame = 0; }
    void adjustFPS();
    // Pauses the clock while no display can show (hiding the panels and ending takeovers), and sets sound
    // and music to match; `visibilityOnly` skips the sound when the clock's state did not change.
    void syncPlayback(bool visibilityOnly);
    // Wakes the takeover and follows: playback and rate.
    void wakeTakeover();

private:
    bool running() const;
    double mediaTime() const;

    Lifeline life_;
    SettingsModel& model_;
    const Session& session_;
    OverlaySet& overlays_;
    TakeoverControl& takeovers_;
    SoundRouting& sound_;
    WindowProbe& probe_;
    Cast& cast_;
    Seams seams_;
    std::unique_ptr<DisplayLink> link_;
    FramePacing pacing_;
    WorkFocus focus_;
};

} // namespace kestrove
