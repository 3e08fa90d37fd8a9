/*
 * Converts a front-to-back window list into display-local shelves where snow can lie, occluder
 * boxes and a covered flag. layout walks the list once, and a window's top edge is cut by the
 * windows already passed, so the order of the input decides what stays free. The Dock is only
 * noted during the walk and gets its shelf afterwards, when the floor shelf is also finished.
 * Rectangles that hide the display are collected apart and tested together at the end.
 */
#include "host/WindowGeometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrove {

namespace {
bool same(const Shelf& a, const Shelf& b) {
    return a.id == b.id && a.x == b.x && a.y == b.y && a.width == b.width && a.kind == b.kind &&
           a.spans == b.spans && a.bounds == b.bounds && a.zIndex == b.zIndex;
}
} // namespace

bool operator==(const WindowGeometry::Snapshot& a, const WindowGeometry::Snapshot& b) {
    return a.occluders == b.occluders && a.covered == b.covered &&
           std::equal(a.shelves.begin(), a.shelves.end(), b.shelves.begin(), b.shelves.end(), same);
}

namespace {

// Cuts [front.minX, front.maxX] out of every span; pieces narrower than 3 points are dropped.
void cut(std::vector<ClosedRange>& spans, const CGRect& front) {
    std::vector<ClosedRange> kept;
    kept.reserve(spans.size() + 1);
    const CGFloat f0 = front.minX(), f1 = front.maxX();
    for (const ClosedRange& s : spans) {
        if (s.lower >= f1 || f0 >= s.upper) {
            kept.push_back(s);
            continue;
        }
        // A span 0 to 100 with a front from 40 to 98 keeps 0 to 40; the 2-point rest on the right
        // is dropped.
        if (f0 - s.lower >= 3) kept.push_back({s.lower, f0});
        if (s.upper - f1 >= 3) kept.push_back({f1, s.upper});
    }
    spans = std::move(kept);
}

// Whether the rectangles together cover `target`: column by column between their vertical edges, the
// rectangles spanning the column must leave no gap from its bottom to its top.
bool coveredBy(std::vector<CGRect>& rects, const CGRect& target) {
    if (target.isEmpty()) return false;
    // Works on the caller's vector: the rectangles are clipped to the target in place and those
    // outside it are erased.
    std::erase_if(rects, [&](CGRect& r) {
        r = r.intersection(target);
        return r.isEmpty();
    });
    for (const CGRect& r : rects)
        if (r.contains(target)) return true;
    std::vector<CGFloat> xs{target.minX(), target.maxX()};
    for (const CGRect& r : rects) {
        xs.push_back(r.minX());
        xs.push_back(r.maxX());
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<std::pair<CGFloat, CGFloat>> spans;
    // The rectangles' own edges are the column borders, so inside a column a rectangle either
    // spans the full width or is absent.
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const CGFloat a = xs[i], b = xs[i + 1];
        spans.clear();
        for (const CGRect& r : rects)
            if (r.minX() <= a && r.maxX() >= b) spans.push_back({r.minY(), r.maxY()});
        std::sort(spans.begin(), spans.end());
        CGFloat reached = target.minY();
        for (const auto& [y0, y1] : spans) {
            // Spans are sorted by their lower end, so the first one that starts above `reached`
            // proves a gap. For a target 0 to 100, spans 0 to 60 and 50 to 100 reach the top,
            // while 0 to 40 and 50 to 100 stop at 40.
            if (y0 > reached) break;
            reached = std::max(reached, y1);
        }
        if (reached < target.maxY()) return false;
    }
    return true;
}

struct DockCandidate {
    CGRect rect;
    int zIndex = 0;
    bool bottom = false; // stands on the floor
};

// On a 1440 by 900 display the height limit is 230, as 0.32 * 900 is 288; on one 600 high it is
// 192. The centre must lie within 36 points of the display's middle.
bool isBottomDock(const CGRect& l, CGFloat W, CGFloat H, CGFloat floor) {
    return std::abs(l.minY() - floor) <= 14 && l.height() <= std::min(0.32 * H, 230.0) &&
           l.width() > 2 * l.height() && l.width() < W - 2 && std::abs(l.midX() - W / 2) < 36;
}

bool isSideDock(const CGRect& l, CGFloat W, CGFloat H) {
    // Either side edge will do, so the nearer of the two is tested.
    return std::min(std::abs(l.minX()), std::abs(l.maxX() - W)) <= 14 &&
           l.width() <= std::min(0.32 * W, 230.0) && l.height() > 2 * l.width() && l.height() < H - 2 &&
           std::abs(l.midY() - H / 2) < 52;
}

} // namespace

CGFloat WindowGeometry::floorHeight(const CGRect& frame, const CGRect& visibleFrame) {
    if (!frame.isFinite() || !visibleFrame.isFinite() || visibleFrame.isEmpty()) return 0;
    const CGFloat reserved = visibleFrame.minY() - frame.minY();
    if (!(reserved > 0) || visibleFrame.minY() >= frame.maxY()) return 0;
    // In a frame 900 high, a reservation of 80 is kept as it is and one of 300 is cut to 230.
    return std::min(reserved, std::min(0.32 * frame.height(), 230.0));
}

WindowGeometry::Snapshot WindowGeometry::layout(const std::vector<Window>& windows, const CGRect& frame,
                                                CGFloat primaryTop, std::optional<CGRect> visibleFrame) {
    const CGFloat W = frame.width(), H = frame.height();
    const CGRect display(0, 0, W, H);
    const CGFloat floor = visibleFrame ? floorHeight(frame, *visibleFrame) : 0;
    // The visible frame, display-local; the whole display when it is missing or not on it.
    CGRect seen = display;
    if (visibleFrame && visibleFrame->isFinite()) {
        // Moved to display-local coordinates before clipping, because the hiding rectangles it is
        // tested against are local too.
        const CGRect v = visibleFrame->offsetBy(-frame.minX(), -frame.minY()).intersection(display);
        if (!v.isEmpty()) seen = v;
    }
    std::vector<CGRect> hiding;
    Snapshot out;
    // The floor has to stay the first shelf: front() and the Dock's insert position below rely on
    // it.
    out.shelves.push_back(Shelf::floor(W));
    out.shelves.front().y = floor;

    std::vector<CGRect> fronts;
    std::optional<DockCandidate> dock;

    for (const Window& w : windows) {
        const CGRect r = w.rect.standardized();
        // Flips y from down to up: with primaryTop 900 and a frame at 0, a window at y 100 with
        // height 200 spans 600 to 800.
        const CGRect l(r.minX() - frame.minX(), primaryTop - r.maxY() - frame.minY(), r.width(), r.height());
        if (!l.intersects(display)) continue;
        // Comes before the menu bar and the Dock are skipped, so both help to hide the display
        // without becoming occluders.
        if (w.opaque || w.isDock || w.isMenuBar) hiding.push_back(l);
        if (w.isMenuBar) continue;

        if (w.isDock) {
            const bool bottom = isBottomDock(l, W, H, floor);
            const bool shaped = bottom || isSideDock(l, W, H);
            const CGFloat area = l.width() * l.height();
            // The largest well-shaped candidate wins, and one whose top is 18 points or less above
            // the floor is passed over.
            if (shaped && l.maxY() > floor + 18 &&
                area > (dock ? dock->rect.width() * dock->rect.height() : 0)) {
                dock = DockCandidate{l.intersection(display), static_cast<int>(out.occluders.size()), bottom};
            }
            continue;
        }

        // The number of occluders in front of this window. Past maxOccluders the list stops
        // growing, so all further windows share the index 64.
        const int zIndex = static_cast<int>(out.occluders.size());
        if (out.occluders.size() < maxOccluders) {
            out.occluders.push_back({static_cast<float>(l.midX()), static_cast<float>(l.midY()),
                                     static_cast<float>(l.width() / 2), static_cast<float>(l.height() / 2)});
        }

        const CGFloat top = l.maxY();
        if (w.canCollect && top > 0) {
            Shelf shelf;
            shelf.id = w.id;
            shelf.x = l.minX();
            shelf.y = top;
            shelf.width = l.width();
            shelf.kind = ShelfKind::window;
            shelf.bounds = l;
            shelf.zIndex = zIndex;
            // A window reaching the display's top still gets a shelf, but one without spans.
            // Otherwise the span is inset by 8 points at both ends and clipped to the display.
            if (top < H) {
                const CGFloat a = std::max(l.minX() + 8, 0.0), b = std::min(l.maxX() - 8, W);
                if (b > a) shelf.spans.push_back({a, b});
                for (const CGRect& f : fronts) {
                    if (shelf.spans.empty()) break;
                    // A front window need not cross the edge exactly: for a top at 500 it cuts
                    // when its bottom is at most 516 and its top at least 498.
                    if (f.minY() <= top + 16 && f.maxY() >= top - 2) cut(shelf.spans, f);
                }
            }
            out.shelves.push_back(std::move(shelf));
        }
        // Added only after the window's own shelf is built, or the window would cut its own top
        // away.
        fronts.push_back(l);
    }

    // The minimum width keeps the span valid: after 5 points off each end, more than 2 remain.
    if (dock && dock->rect.width() > 12) {
        const CGRect d = dock->rect;
        Shelf shelf;
        shelf.id = 1;
        shelf.x = d.minX();
        shelf.y = d.maxY();
        shelf.width = d.width();
        shelf.kind = ShelfKind::dock;
        shelf.spans = {{d.minX() + 5, d.maxX() - 5}};
        shelf.bounds = d;
        shelf.zIndex = dock->zIndex;
        out.shelves.insert(out.shelves.begin() + 1, std::move(shelf));
        // No snow gathers on the floor where a bottom Dock stands on it.
        if (dock->bottom) cut(out.shelves.front().spans, d);
    }
    // Set once the list is complete, which puts the floor behind every occluder.
    out.shelves.front().zIndex = static_cast<int>(out.occluders.size());
    out.covered = coveredBy(hiding, seen);
    return out;
}

} // namespace kestrove
