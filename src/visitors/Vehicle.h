#pragma once
#include "core/Geometry.h"

namespace kestrove {

// A vehicle moving along a shelf: its reference point, its length and its direction (+1 right, -1 left).
struct Vehicle {
    CGPoint at;
    CGFloat width = 0;
    CGFloat sign = 1;
};

} // namespace kestrove
