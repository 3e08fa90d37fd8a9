#pragma once
// Shelves for the visitors' tests.
#include <cstdint>

#include "world/Shelf.h"

namespace kestrove::fixtures {

// A window whose top edge runs from x to x + width at height y.
inline Shelf top(uint64_t id, CGFloat x, CGFloat y, CGFloat width) {
    return Shelf::window(id, CGRect(x, y - 200, width, 200));
}

// A dock (id 1) whose top edge runs from x to x + width at height y.
inline Shelf dock(CGFloat x, CGFloat y, CGFloat width) {
    Shelf s;
    s.id = 1;
    s.kind = ShelfKind::dock;
    s.x = x;
    s.y = y;
    s.width = width;
    s.spans = {{x, x + width}};
    return s;
}

} // namespace kestrove::fixtures
