#pragma once
#include "core/Geometry.h"

namespace kestrove {

// A damped spring, stepped in sub-steps of at most 1/120 s with the frame time capped at 0.12 s.
struct Spring {
    CGFloat value = 0;
    CGFloat speed = 0;
    CGFloat stiffness = 0;
    CGFloat damping = 0;

    void step(CGFloat dt, CGFloat target);
};

} // namespace kestrove
