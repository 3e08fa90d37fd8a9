#include "visitors/holiday/Parcel.h"

#include <cmath>

namespace kestrove {

Pose Parcel::pose() const {
    Pose p;
    p.center = {x, y + 19 * scale};
    p.angle = tilt;
    p.scale = scale;
    p.u = scale * std::cos(tilt);
    p.v = scale * std::sin(tilt);
    return p;
}

} // namespace kestrove
