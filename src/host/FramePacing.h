#pragma once
// Frame pacing of the desktop host: which ticks of the frame clock draw, and the rate the clock runs at.
// Plain state and rules; the coordinator gathers the inputs from its overlays, the probe and the settings.
#include <limits>

namespace kestrove {

class FramePacing {
public:
    // What the rate depends on, gathered by the coordinator when it re-chooses the rate.
    struct RateInputs {
        bool hasOverlay = false;           // at least one overlay exists
        bool anyPanelVisible = false;      // some overlay panel is visible
        bool anyCanvasRecords = false;     // some overlay's canvas holds instance records
        bool busy = false;                 // the settings model's busy flag
        bool performing = false;           // some takeover is rising, clearing, creeping or thawing
        bool visibleTakeoversRest = false; // every overlay with a visible panel shows a resting takeover
        bool holding = false;              // some visible world is gripped
        bool lively = false;               // some visible world is lively
        bool dragging = false;             // a window is being moved
        bool lowPowerMode = false;         // the system's low power mode
        bool economy = false;              // low power (settings) or quiet atmosphere
        bool reduced = false;              // reduce motion
        int maxRate = 60;                  // the first overlay's display refresh rate
        int fps = 30;                      // the fps setting: 24, 30 or 60
    };

    // The conditions of the rate table, derived from the inputs and the boost tails.
    struct RateConditions {
        bool blank = false;
        bool settled = false;
        bool boosted = false;
        bool revealing = false;
        bool lowPowerMode = false;
        bool economy = false;
        bool reduced = false;
        bool lively = false;
        int maxRate = 60;
        int fps = 30;
    };

    // What the tick sees after drawing, to decide whether the rate must be re-chosen.
    struct TickState {
        bool windowMoving = false; // the probe's window move lies ahead of the uptime
        bool performing = false;
        bool anyGripped = false; // some visible world is gripped
        bool anyLively = false;  // some visible world is lively
    };

    // The target rate for a set of conditions (8, 10, 20, 24, 30 or 60).
    static int chooseFPS(const RateConditions& c);

    // The schedule step of a tick: `targetTimestamp` is the clock's target time (0 or less: use `now`).
    // Returns whether the frame is due; a due frame keeps the grid, a frame late by a whole interval or
    // more re-anchors the schedule at its time. Nothing is due while targetFPS is below 1.
    bool frameDue(double targetTimestamp, double now);

    // Recomputes the flags, the boost tails and the target from `in` at media time `now`.
    // Returns true when the target changed (nextFrame is then 0 and the clock's rate must follow).
    bool adjustFPS(const RateInputs& in, double now);

    // The tick's re-evaluation test (after drawing); records calmSince while something is lively.
    bool needsRateCheck(const TickState& s, double now);

    // The clock stopped or restarted: nothing is drawn until the rate is chosen again.
    void invalidate() {
        targetFPS = 0;
        nextFrame = 0;
    }

    int targetFPS = 0;
    double nextFrame = 0;
    bool holding = false;
    bool lively = false;
    bool dragging = false;
    bool animatingCover = false;
    double trackUntil = 0;
    double revealUntil = 0;
    double boostExpiry = std::numeric_limits<double>::infinity();
    double calmSince = 0;
};

} // namespace kestrove
