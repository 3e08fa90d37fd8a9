#include "world/Spring.h"

namespace kestrove {

void Spring::step(CGFloat dt, CGFloat target) {
    if (std::isnan(dt) || dt >= 0.12) {
        dt = 0.12;
    } else if (dt <= 0) {
        return;
    }
    CGFloat remaining = dt;
    // The epsilon keeps rounding dust from becoming an extra sub-step.
    while (remaining > 1e-12) {
        CGFloat h = std::min(1.0 / 120.0, remaining);
        speed = speed + ((target - value) * stiffness - speed * damping) * h;
        value = value + speed * h;
        remaining -= h;
    }
}

} // namespace kestrove
