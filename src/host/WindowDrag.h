#pragma once
// A window the user drags, followed between two reads of the window list.
#include <cstdint>
#include <optional>

#include "core/Geometry.h"

namespace kestrove {

struct WindowDrag {
    uint64_t id = 0;               // the window's id
    CGRect rect;                   // its rectangle when the drag was recognised (window-list coordinates)
    CGPoint point;                 // the pointer then
    std::optional<double> movedAt; // when the last read that saw the window follow the pointer came in

    friend bool operator==(const WindowDrag&, const WindowDrag&) = default;

    // `rect` moved to keep its grip offset from `pointer`, by at most 120 points; none unless a read saw the
    // window move within the last 50 ms.
    std::optional<CGRect> projected(const CGRect& rect, CGPoint pointer, double time) const;

    // This drag after a read that found its window at `now` with the pointer at `pointer`; none when the
    // window does not follow the pointer.
    std::optional<WindowDrag> continued(const CGRect& now, CGPoint pointer, double time) const;

    // A drag that a read starts for a window that moved from `before` to `now` while the pointer went from
    // `from` to `to`; none unless the window moved with the pointer.
    static std::optional<WindowDrag> started(uint64_t id, const CGRect& before, const CGRect& now,
                                             CGPoint from, CGPoint to, double time);
};

} // namespace kestrove
