/*
 * Builds a small fake desktop whose state depends only on its size and the time given. `layout`
 * rebuilds the dock and windows from nothing, and `shelves` and `occluders` read whatever the last
 * call left. Both rest on the window list running back to front: a window's depth is the number of
 * windows after it, which is also how many leading occluders lie in front of it.
 */
#include "render/gpu/preview/PreviewDesktop.h"

#include <algorithm>
#include <cmath>

namespace kestrove {

// Laid out for time 0 at once, so both queries work before the first call of `layout`.
PreviewDesktop::PreviewDesktop(CGSize s) : size(s) {
    layout(0);
}

void PreviewDesktop::layout(CGFloat t) {
    const CGFloat W = size.width, H = size.height;
    dock = CGRect(W * 0.5 - 300, 0, 600, 64);
    // The front window is dragged right between 3 s and 5 s and back between 9 s and 11 s.
    auto ramp = [](CGFloat x) { return std::clamp(x, 0.0, 1.0); };
    // The drag is 0 until 3 s, 0.5 at 4 s, 1 from 5 s to 9 s and 0 again from 11 s. At 1 the left
    // edge stands at 0.55 of the width instead of 0.30.
    const CGFloat drag = ramp((t - 3) / 2) - ramp((t - 9) / 2);
    windows = {
        {CGRect(W * 0.08, H * 0.34, W * 0.40, H * 0.46), 0x3b4252},
        {CGRect(W * 0.55, H * 0.26, W * 0.36, H * 0.44), 0x4c566a},
        {CGRect(W * 0.30 + drag * W * 0.25, H * 0.16, W * 0.34, H * 0.36), 0x5e6f8a},
    };
}

std::vector<Shelf> PreviewDesktop::shelves() const {
    std::vector<Shelf> out;
    const int n = static_cast<int>(windows.size());
    Shelf floor;
    floor.id = 0;
    floor.x = 0;
    floor.y = 0;
    floor.width = size.width;
    floor.kind = ShelfKind::floor;
    floor.spans = {ClosedRange{0, size.width}};
    // One deeper than the rearmost window, which has depth n - 1.
    floor.zIndex = n;
    out.push_back(floor);

    Shelf dockShelf;
    dockShelf.id = 1;
    dockShelf.x = dock.minX();
    dockShelf.y = dock.maxY();
    dockShelf.width = dock.width();
    dockShelf.kind = ShelfKind::dock;
    dockShelf.spans = {ClosedRange{dock.minX(), dock.maxX()}};
    dockShelf.zIndex = 0;
    out.push_back(dockShelf);

    for (int i = 0; i < n; ++i) {
        const CGRect& r = windows[static_cast<size_t>(i)].rect;
        Shelf s;
        s.id = static_cast<uint64_t>(i) + 2;
        s.x = r.minX();
        s.y = r.maxY();
        s.width = r.width();
        s.kind = ShelfKind::window;
        s.bounds = r;
        s.zIndex = n - 1 - i;
        // The open stretches of the top edge: what no window in front covers.
        std::vector<ClosedRange> open{ClosedRange{r.minX(), r.maxX()}};
        for (int k = i + 1; k < n; ++k) {
            const CGRect& f = windows[static_cast<size_t>(k)].rect;
            // A window in front can cover this edge only if the edge's height lies within its own,
            // both ends included.
            if (!(f.minY() <= r.maxY() && r.maxY() <= f.maxY())) continue;
            std::vector<ClosedRange> next;
            for (const ClosedRange& o : open) {
                if (f.maxX() <= o.lower || f.minX() >= o.upper) {
                    next.push_back(o);
                    continue;
                }
                // What is left on either side of the window in front stays open: 0 to 100 cut by
                // 30 to 60 gives 0 to 30 and 60 to 100. A stretch covered from end to end leaves
                // nothing.
                if (f.minX() > o.lower) next.push_back(ClosedRange{o.lower, f.minX()});
                if (f.maxX() < o.upper) next.push_back(ClosedRange{f.maxX(), o.upper});
            }
            open = std::move(next);
        }
        s.spans = std::move(open);
        out.push_back(s);
    }
    return out;
}

std::vector<Canvas::Occluder> PreviewDesktop::occluders() const {
    std::vector<Canvas::Occluder> out;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const CGRect& r = it->rect;
        // An occluder is given by its centre and its half width and half height.
        out.push_back({static_cast<float>(r.midX()), static_cast<float>(r.midY()),
                       static_cast<float>(r.width() / 2), static_cast<float>(r.height() / 2)});
    }
    return out;
}

} // namespace kestrove
