#pragma once
#include "core/Geometry.h"

namespace kestrove {

// The pointer as one display sees it for one frame.
struct PointerSample {
    CGPoint point;
    bool isInside = false;
    bool option = false;
    bool shift = false;
    bool primaryDown = false;
    bool leftDown = false;
    bool clicked = false;
    bool doubleClicked = false;
    bool control = false;
    bool command = false;
    bool anyButtonDown = false;
    bool recentKeyDown = false;
};

} // namespace kestrove
