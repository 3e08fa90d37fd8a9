#pragma once
// The frost's ferns, painted through the frost brush.
#include "core/Seeded.h"
#include "render/FrostBrush.h"

namespace kestrove::HearthArt {

// One fern growing from `x` along an edge of `edge` (y into the screen), `length` long, leaning by
// `angle`; its look is drawn from `random`. `scratch` holds its fronds while they are built.
void fern(FrostBrush& brush, const FrostFrame& edge, CGFloat x, CGFloat length, CGFloat angle, Seeded& random,
          std::vector<FrostLine>& scratch);

} // namespace kestrove::HearthArt
