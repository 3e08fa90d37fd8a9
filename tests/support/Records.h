#pragma once
// Finding records in a draw list: the built-in glow is drawn in its own mode, not from the atlas.
#include "render/Instance.h"

namespace kestrove {

inline bool isGlow(const Instance& r) {
    return r.uv[0] == -float(DrawMode::glow);
}

} // namespace kestrove
