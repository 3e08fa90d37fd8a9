#pragma once
// The snowmen's painted sprites: the heart and the music note.
#include <cstdint>

#include "render/Paint.h"

namespace kestrove {

class SpriteBank;

namespace FolkArt {

struct Brush {
    PaintContext& g;
    // Fills the path with a 0xRRGGBB colour (non-zero rule).
    void fill(const PaintPath& p, uint32_t rgb, CGFloat alpha = 1) const;
};

// Paints "folk.heart", then "folk.note".
void registerSprites(SpriteBank& bank);
// The glossy heart in 16 x 16 design units.
void heart(const Brush& brush);
// Two beamed eighth notes in a 60 x 60 pixel square.
void note(const Brush& brush);

} // namespace FolkArt
} // namespace kestrove
