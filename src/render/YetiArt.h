#pragma once
// The Yeti's painted sprites: the roar and swat speech bubbles and the dizzy star.
#include <cstdint>
#include <span>

#include "render/Paint.h"

namespace kestrove {

class SpriteBank;

namespace YetiArt {

// The drawing context while a Yeti sprite is painted, in design units (one unit = 3 pixels).
struct Paint {
    PaintContext& g;

    // An open polyline through x0, y0, x1, y1, ...
    PaintPath path(std::span<const CGFloat> xy) const;
    // Clips to the path and fills it with the 0xRRGGBB colours, evenly spaced from the middle of its bounds'
    // top edge to the middle of their bottom edge.
    void wash(const PaintPath& p, std::span<const uint32_t> colors) const;
    // Fills the path white.
    void fill(const PaintPath& p) const;
};

// Paints "yetiArt.roarBubble", "yetiArt.swatBubble" and "yetiArt.dizzyStar", in this order.
void registerSprites(SpriteBank& bank);
// One speech bubble: the roar when swat is false.
void bubble(const Paint& paint, bool swat);
void dizzyStar(const Paint& paint);

} // namespace YetiArt
} // namespace kestrove
