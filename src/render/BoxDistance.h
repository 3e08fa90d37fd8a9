#pragma once
// The rounded window rectangle's signed distance (BoxDistance.glsl) as the shader computes it, for the
// tests on the CPU that decide what a window in front hides: a fragment is hidden where it is below -0.5.
#include <cmath>

#include "render/Instance.h"

namespace kestrove {
namespace boxmath {

// The GLSL built-ins the formula uses, in float as GLSL computes them.
inline float abs(float a) {
    return std::fabs(a);
}
inline float min(float a, float b) {
    return b < a ? b : a;
}
inline float max(float a, float b) {
    return a < b ? b : a;
}
inline float sqrt(float a) {
    return std::sqrt(a);
}

// The formula as a member, inline like every function defined in a class.
struct Formula {
#include "render/BoxDistance.glsl"
};

} // namespace boxmath

// The distance from (x, y) to the window centred on (cx, cy), (hw, hh) its half size.
inline float boxDistance(float x, float y, float cx, float cy, float hw, float hh) {
    return boxmath::Formula{}.boxDistance(x, y, cx, cy, hw, hh);
}

// The distance from (x, y) to `occluder` (centre x, centre y, half width, half height).
inline float boxDistance(float x, float y, const Float4& occluder) {
    return boxDistance(x, y, occluder[0], occluder[1], occluder[2], occluder[3]);
}

// Whether the distance to `occluder` is below `limit` at every point of the box (x0, y0) ... (x1, y1): the
// rounded rectangle is convex, so the box's corners decide.
inline bool cornersWithin(float x0, float y0, float x1, float y1, const Float4& occluder, float limit) {
    return boxDistance(x0, y0, occluder) < limit && boxDistance(x1, y0, occluder) < limit &&
           boxDistance(x0, y1, occluder) < limit && boxDistance(x1, y1, occluder) < limit;
}

} // namespace kestrove
