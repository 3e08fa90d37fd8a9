#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Geometry.h"
#include "world/PointerSample.h"

namespace kestrove {

enum class ShelfKind { floor, dock, window };

// A surface that snow lies on and visitors stand on.
struct Shelf {
    uint64_t id = 0;
    CGFloat x = 0;
    CGFloat y = 0;
    CGFloat width = 0;
    ShelfKind kind = ShelfKind::floor;
    std::vector<ClosedRange> spans; // open stretches of x, both ends included
    std::optional<CGRect> bounds;   // the window's frame, window shelves only
    int zIndex = 0;                 // windows in front that hide what stands here

    // The open stretch that holds x; none where the shelf is hidden there or has ended.
    const ClosedRange* spanAt(CGFloat x) const;
    bool opensAt(CGFloat x) const { return spanAt(x) != nullptr; }

    // Whether this window shelf is being minimised, judged against `previous`, `elapsed` seconds earlier.
    bool isMinimizing(const Shelf& previous, CGFloat elapsed, const PointerSample& pointer) const;

    // The bottom of a display `width` points wide: shelf 0, open along its whole width.
    static Shelf floor(CGFloat width);
    // The top edge of a window frame (y up), open along its whole width; `z` windows stand in front of it.
    static Shelf window(uint64_t id, CGRect frame, int z = 0);
};

// The shelf with this id; none when it is gone.
const Shelf* findShelf(std::span<const Shelf> shelves, uint64_t id);

// The shelf a visitor stands on, retaken every frame so the visitor can ride along.
struct LedgeAnchor {
    CGFloat x = 0;
    CGFloat y = 0;
    CGFloat width = 0;
};

} // namespace kestrove
