/*
 * Turns gathered conditions into a target rate and picks the clock ticks that draw at it.
 * adjustFPS stores the flags and boost tails, has chooseFPS map them to a rate, and clears the
 * grid when that rate changes; frameDue then advances the grid. After drawing, needsRateCheck
 * compares the stored flags with the present ones and tells when adjustFPS has to run again.
 */
#include "host/FramePacing.h"

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {
constexpr double earlyTolerance = 0.0005; // a tick this much before its slot still draws
constexpr double tail = 0.8;              // the boost after a drag or a takeover animation ends
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

int FramePacing::chooseFPS(const RateConditions& c) {
    if (c.blank) return 10;
    if (c.settled) return std::min(c.fps, 8);
    if (c.boosted) return c.lowPowerMode ? 30 : 60;
    if (c.revealing && !c.lowPowerMode && !c.reduced) return 60;
    int base = c.lively ? c.fps : std::min(c.fps, 30);
    if (c.lowPowerMode || c.economy) base = std::min(base, 24);
    if (c.reduced) return std::min(base, 20);
    // 24 fps needs a refresh rate it divides: 120 Hz gives 5 refreshes per frame, 60 Hz would give
    // 2.5, so 20 fps (3 refreshes) is used there.
    if (base == 24 && (c.maxRate <= 0 || c.maxRate % 24 != 0)) return 20;
    return base;
}

bool FramePacing::frameDue(double targetTimestamp, double now) {
    if (targetFPS < 1) return false;
    double t = targetTimestamp > 0 && std::isfinite(targetTimestamp) ? targetTimestamp : now;
    if (t + earlyTolerance < nextFrame) return false;
    double interval = 1.0 / targetFPS;
    // At 20 fps with a slot at 10.00, a tick at 10.01 sets the next slot to 10.05, so lateness
    // does not add up; one at 10.06 re-anchors to 10.11.
    nextFrame = t - nextFrame >= interval ? t + interval : nextFrame + interval;
    return true;
}

bool FramePacing::adjustFPS(const RateInputs& in, double now) {
    bool wasHeld = holding || dragging;
    bool wasAnimating = animatingCover;
    holding = in.holding;
    lively = in.lively;
    dragging = in.dragging;
    animatingCover = in.performing;
    if (wasHeld && !holding && !dragging) trackUntil = now + tail;
    if (wasAnimating && !in.performing) revealUntil = now + tail;
    // A tail that has run out counts as infinity; left in place it would make needsRateCheck
    // answer true on every tick.
    boostExpiry =
        std::min(trackUntil > now ? trackUntil : infinity, revealUntil > now ? revealUntil : infinity);

    RateConditions c;
    c.blank = in.hasOverlay && !in.anyPanelVisible && !in.anyCanvasRecords && !in.busy && !in.performing;
    c.settled = !in.performing && in.anyPanelVisible && in.visibleTakeoversRest;
    c.boosted = holding || dragging || trackUntil > now;
    c.revealing = animatingCover || revealUntil > now;
    c.lowPowerMode = in.lowPowerMode;
    c.economy = in.economy;
    c.reduced = in.reduced;
    c.lively = lively;
    c.maxRate = in.hasOverlay ? in.maxRate : 60;
    c.fps = in.fps;

    int target = chooseFPS(c);
    if (target == targetFPS) return false;
    targetFPS = target;
    nextFrame = 0;
    return true;
}

bool FramePacing::needsRateCheck(const TickState& s, double now) {
    if (s.anyLively) calmSince = now;
    if (now >= boostExpiry) return true;
    if (dragging != s.windowMoving) return true;
    if (s.performing != animatingCover) return true;
    if (holding != s.anyGripped) return true;
    if (s.anyLively && !lively) return true;
    // Waking asks for a new rate at once, but calm has to last over 0.8 s, so a short lull alone
    // does not.
    return lively && now - calmSince > tail;
}

} // namespace kestrove
