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
    return a.occluders == b.occluders &&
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
        if (f0 - s.lower >= 3) kept.push_back({s.lower, f0});
        if (s.upper - f1 >= 3) kept.push_back({f1, s.upper});
    }
    spans = std::move(kept);
}

struct DockCandidate {
    CGRect rect;
    int zIndex = 0;
};

bool isBottomDock(const CGRect& l, CGFloat W, CGFloat H) {
    return std::abs(l.minY()) <= 14 && l.height() <= std::min(0.32 * H, 230.0) &&
           l.width() > 2 * l.height() && l.width() < W - 2 && std::abs(l.midX() - W / 2) < 36;
}

bool isSideDock(const CGRect& l, CGFloat W, CGFloat H) {
    return std::min(std::abs(l.minX()), std::abs(l.maxX() - W)) <= 14 &&
           l.width() <= std::min(0.32 * W, 230.0) && l.height() > 2 * l.width() && l.height() < H - 2 &&
           std::abs(l.midY() - H / 2) < 52;
}

} // namespace

WindowGeometry::Snapshot WindowGeometry::layout(const std::vector<Window>& windows, const CGRect& frame,
                                                CGFloat primaryTop) {
    const CGFloat W = frame.width(), H = frame.height();
    const CGRect display(0, 0, W, H);
    Snapshot out;
    out.shelves.push_back(Shelf::floor(W));

    std::vector<CGRect> fronts;
    std::optional<DockCandidate> dock;

    for (const Window& w : windows) {
        if (w.isMenuBar) continue;
        const CGRect r = w.rect.standardized();
        const CGRect l(r.minX() - frame.minX(), primaryTop - r.maxY() - frame.minY(), r.width(), r.height());
        if (!l.intersects(display)) continue;

        if (w.isDock) {
            const bool shaped = isBottomDock(l, W, H) || isSideDock(l, W, H);
            const CGFloat area = l.width() * l.height();
            if (shaped && l.maxY() > 18 && area > (dock ? dock->rect.width() * dock->rect.height() : 0)) {
                dock = DockCandidate{l.intersection(display), static_cast<int>(out.occluders.size())};
            }
            continue;
        }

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
            if (top < H) {
                const CGFloat a = std::max(l.minX() + 8, 0.0), b = std::min(l.maxX() - 8, W);
                if (b > a) shelf.spans.push_back({a, b});
                for (const CGRect& f : fronts) {
                    if (shelf.spans.empty()) break;
                    if (f.minY() <= top + 16 && f.maxY() >= top - 2) cut(shelf.spans, f);
                }
            }
            out.shelves.push_back(std::move(shelf));
        }
        fronts.push_back(l);
    }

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
    }
    out.shelves.front().zIndex = static_cast<int>(out.occluders.size());
    return out;
}

} // namespace kestrove
