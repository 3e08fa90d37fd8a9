#pragma once
// The idle takeover over every display and its preview on one: the idle half of the maintenance tick
// (asks IdleTakeover's rules and carries out the answer), the preview, the wake on input, the resume of a
// takeover a sleep or pause interrupted, and the model's busy flag that follows them. Main thread only;
// owned by the coordinator, which writes the session and activity records it reads.
#include <functional>

#include "core/Lifeline.h"
#include "core/Scheduler.h"
#include "host/CoordinatorState.h"
#include "platform/DesktopInput.h"

namespace kestrove {

class Clock;
class DesktopOverlay;
class OverlaySet;
class SettingsModel;
class WindowProbe;

// What the idle seam reads.
struct IdleTimes {
    double user = 0;      // seconds of user idle time; 0 when unknown
    double pointer = 1e9; // seconds since the pointer last moved
};

class TakeoverControl {
public:
    struct Seams {
        Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        DesktopInput* input = nullptr;   // the pointer and the keys; absent: none moves
        std::function<IdleTimes()> idle; // absent: unknown
    };

    TakeoverControl(SettingsModel& model, const Session& session, const Activity& activity,
                    OverlaySet& overlays, WindowProbe& probe, Seams seams);
    ~TakeoverControl();
    TakeoverControl(const TakeoverControl&) = delete;
    TakeoverControl& operator=(const TakeoverControl&) = delete;

    // The preview's own end came; the frame loop wakes it (and follows).
    std::function<void()> onPreviewEnd;

    const Takeover& state() const { return state_; }

    // The idle half of a maintenance tick: reads the idle times, writes the programme, and ends or starts
    // the idle takeover.
    void idleWork();
    // Shows the snow takeover's quick preview on `target`; it wakes by itself after a few seconds.
    void preview(DesktopOverlay& target);
    // Ends the takeover's state and the preview's timer; the worlds keep what they show.
    void reset();
    // Ends the takeover and drops the idle covers at once.
    void cancel();
    // Ends the takeover and lets the idle covers clear.
    void wake();
    // The user dismissed the covers: every snow cover goes at once, a frost sheet thaws.
    void dismiss();
    // Keeps the running takeover to resume when the scene runs again.
    void remember();
    void forget() { state_.pendingTakeover.reset(); }
    // Resumes a remembered takeover as a clearing cover where the rules still allow it; answers whether
    // one resumed.
    bool resumePending();

    // The frame loop's wake tests: the takeover wakes on any button, pointer travel or a key; the preview
    // on travel or the left button once it settled.
    bool takeoverWakes(const DesktopInput::State& input, double keyIdle) const;
    bool previewWakes(const DesktopInput::State& input, double now);

    // Some world shows a takeover that is rising, clearing, creeping or thawing.
    bool performing() const;
    // The model's busy flag follows whether some world shows a takeover.
    void refreshBusy();

private:
    bool running() const;
    CGPoint pointer() const;
    // A hidden overlay configured and stepped once, so its world knows its size and shelves.
    void bringUp(DesktopOverlay& o);

    Lifeline life_;
    SettingsModel& model_;
    const Session& session_;
    const Activity& activity_;
    OverlaySet& overlays_;
    WindowProbe& probe_;
    Seams seams_;
    Takeover state_;
    Scheduler::Timer previewWake_ = 0;
};

} // namespace kestrove
