#pragma once
// Snow in the house style, shared by the snowman's parts, the heads, the puffs and the chunks.
#include "Rig.h"

namespace kestrove::artwork {

// The snow's colours: white in the light, a pale blue-white, and the cool blue turned away.
Tone snowTone();

// Paints a snow shape: shaded lit from `light`, with a glow of light bounced from the ground along the
// shadowed rim, soft blue dimples and a few glints scattered by `seed`, and the outline.
void paintSnow(PaintContext& g, const PaintPath& shape, uint64_t seed, CGVector light = {-0.55, -0.7},
               CGFloat width = inkWidth, CGFloat texture = 1);

// A copy of the picture with every pixel's alpha (and colour, premultiplied) scaled by k.
Picture faded(const Picture& picture, CGFloat k);

// The snowman's coal: a rounded lump around c of about radius r, with a glint toward the light.
void paintCoal(PaintContext& g, CGPoint c, CGFloat r, uint64_t seed);

} // namespace kestrove::artwork
