#pragma once
#include "core/Geometry.h"

namespace kestrove {

// Smoothed velocity of a dragging hand (time constant 0.08 s), in points per second.
struct HandVelocity {
    CGVector v;

    void sample(CGPoint from, CGPoint to, CGFloat dt) {
        if (!(dt > 0) || !std::isfinite(dt) || !isFinite(from) || !isFinite(to)) return;
        CGFloat a = 1 - std::exp(-dt / 0.08);
        v.dx += a * ((to.x - from.x) / dt - v.dx);
        v.dy += a * ((to.y - from.y) / dt - v.dy);
    }
};

} // namespace kestrove
