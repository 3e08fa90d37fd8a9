/*
 * Recognises a window that moves with the pointer, carries the drag over later reads and estimates
 * the window's place in between. started records the rectangle and pointer from before the move;
 * continued renews only movedAt, so projected measures from that fixed start and errors do not add
 * up.
 */
#include "host/WindowDrag.h"

#include <cmath>

namespace kestrove {

namespace {

CGFloat dot(CGVector a, CGVector b) {
    return a.dx * b.dx + a.dy * b.dy;
}
CGFloat cross(CGVector a, CGVector b) {
    return a.dy * b.dx - a.dx * b.dy;
}

// The window's move v follows the pointer's move u.
bool follows(CGVector u, CGVector v) {
    // The cross product over length(u) is the sideways drift: a window move of 100 may stray 35
    // points from the pointer's line.
    return dot(u, v) > 0 && length(v) <= length(u) + 4 &&
           std::abs(cross(u, v)) <= length(u) * std::max<CGFloat>(4, 0.35 * length(v));
}

} // namespace

std::optional<CGRect> WindowDrag::projected(const CGRect& r, CGPoint pointer, double time) const {
    if (!movedAt || time - *movedAt >= 0.05) return std::nullopt;
    const CGVector d = (pointer - point) - (r.origin - rect.origin);
    const CGFloat n = length(d);
    // An offset of 300 gives k = 0.4, a shift of 120; below 1 no division takes place.
    const CGFloat k = n >= 1 && 120 / n < 1 ? 120 / n : 1;
    return r.offsetBy(d.dx * k, d.dy * k);
}

std::optional<WindowDrag> WindowDrag::continued(const CGRect& now, CGPoint pointer, double time) const {
    // The drag lives on but movedAt is not renewed, so projected() soon gives none.
    if (now == rect) return *this;
    const CGVector v = now.origin - rect.origin, u = pointer - point;
    if (length(v - u) > 120) return std::nullopt;
    if (!movedAt && !follows(u, v)) return std::nullopt;
    WindowDrag next = *this;
    next.movedAt = time;
    return next;
}

std::optional<WindowDrag> WindowDrag::started(uint64_t id, const CGRect& before, const CGRect& now,
                                              CGPoint from, CGPoint to, double time) {
    if (before == now || !before.contains(from) || before.size != now.size) return std::nullopt;
    const CGVector u = to - from, v = now.origin - before.origin;
    if (length(v - u) > std::max<CGFloat>(4, 0.35 * length(u)) || !follows(u, v)) return std::nullopt;
    return WindowDrag{id, before, from, time};
}

} // namespace kestrove
