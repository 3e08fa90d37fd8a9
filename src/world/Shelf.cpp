/*
 * Builds floor and window shelves, finds shelves and their open spans, and compares two snapshots
 * of a window to tell whether it is being minimised. The lookups return pointers into the vectors
 * they search, so a result is good only until that vector changes.
 */
#include "world/Shelf.h"

#include <algorithm>

namespace kestrove {

const ClosedRange* Shelf::spanAt(CGFloat x) const {
    for (const ClosedRange& span : spans)
        if (span.contains(x)) return &span;
    return nullptr;
}

const Shelf* findShelf(std::span<const Shelf> shelves, uint64_t id) {
    for (const Shelf& s : shelves)
        if (s.id == id) return &s;
    return nullptr;
}

Shelf Shelf::floor(CGFloat width) {
    Shelf s;
    s.id = 0;
    s.width = width;
    s.kind = ShelfKind::floor;
    // The max keeps the range from running backwards when the width is negative.
    s.spans = {ClosedRange{0, std::max(width, 0.0)}};
    return s;
}

Shelf Shelf::window(uint64_t id, CGRect frame, int z) {
    const CGRect r = frame.standardized();
    Shelf s;
    s.id = id;
    s.x = r.minX();
    s.y = r.maxY();
    s.width = r.width();
    s.kind = ShelfKind::window;
    s.spans = {ClosedRange{r.minX(), r.maxX()}};
    s.bounds = r;
    s.zIndex = z;
    return s;
}

bool Shelf::isMinimizing(const Shelf& previous, CGFloat elapsed, const PointerSample& pointer) const {
    // While a button is held, the shrinking may be a resize by hand.
    if (pointer.primaryDown || pointer.leftDown) return false;
    if (!(elapsed > 0)) return false;
    if (kind != ShelfKind::window || !bounds || !previous.bounds) return false;
    const CGRect before = previous.bounds->standardized();
    const CGRect now = bounds->standardized();
    // The width must shrink by more than 2.4 times itself per second. Over 0.05 s k is 0.12, so a
    // window 800 wide has to lose more than 96 points. The cap at 0.25 s holds k to 0.6, since a
    // larger share could never be lost after a long gap.
    const CGFloat k = std::min(elapsed, 0.25) * 2.4;
    const CGFloat w0 = before.width(), h0 = before.height();
    const CGFloat w1 = now.width(), h1 = now.height();
    if (!(w0 - w1 > std::max(8.0, k * w0))) return false;

    auto moved = [](CGFloat a, CGFloat b) { return std::abs(a - b) >= 1; };
    // Both edges of an axis have to move; pulling in a single edge leaves the opposite one in
    // place.
    const bool horizontal = moved(before.minX(), now.minX()) && moved(before.maxX(), now.maxX());
    const bool vertical = moved(before.minY(), now.minY()) && moved(before.maxY(), now.maxY());
    if (!horizontal && !vertical) return false;

    if (h0 - h1 > std::max(8.0, k * h0)) return true;
    // Shelf bounds are in overlay points with y up: moving down lowers both edges.
    return before.maxY() - now.maxY() > 1 && before.minY() - now.minY() > 1;
}

} // namespace kestrove
