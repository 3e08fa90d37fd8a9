#pragma once
// Temporary stand-in for the atmosphere until its own header is merged; replaced by world/Atmosphere.h.
#include "core/Geometry.h"
#include "world/SceneFrame.h"

namespace kestrove {

class Canvas;

class Atmosphere {
public:
    void update(const SceneFrame&, CGFloat) {}
    void draw(Canvas&) {}
    void clear() {}
};

} // namespace kestrove
