#include "visitors/holiday/Parcel.h"

#include <cmath>

namespace kestrove {

Pose Pose::make(CGPoint center, CGFloat angle, CGFloat scale) {
    return Pose{center, angle, scale, std::cos(angle) * scale, std::sin(angle) * scale};
}

CGFloat Parcel::hop() const {
    if (!support || subtle || !(landed < 0.43)) return 0;
    // A first hop 9 x scale high, then a second of 2.5 x scale.
    const bool first = landed < 0.27;
    const CGFloat b = first ? landed / 0.27 : (landed - 0.27) / 0.16;
    return 4 * b * (1 - b) * (first ? 9 : 2.5) * scale;
}

Pose Parcel::pose() const {
    return Pose::make({x, y + 19 * scale + hop()}, tilt, scale);
}

} // namespace kestrove
