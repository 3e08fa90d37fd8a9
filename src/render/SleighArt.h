#pragma once
// Santa's painted sprites: the wish star and the three gift papers, each a box and a lid.
#include <array>
#include <cstdint>
#include <string_view>

#include "render/Paint.h"

namespace kestrove {

class SpriteBank;

namespace SleighArt {

// The gift paper keys; each lid's key is its paper's key followed by ".lid".
inline constexpr std::array<std::string_view, 3> boxes{"sleigh.parchment", "sleigh.pine", "sleigh.berry"};

// Three 0xRRGGBB colours, top to bottom.
using Palette = std::array<uint32_t, 3>;

struct Ink {
    PaintContext& g;
    void fill(const PaintPath& p, uint32_t rgb, CGFloat alpha = 1) const;
    void line(const PaintPath& p, uint32_t rgb, CGFloat width) const;
    // Fills the path with a vertical gradient from the top to the bottom of its bounds.
    void shade(const PaintPath& p, const Palette& colors) const;
};

// A closed five-pointed star, its first corner straight up at (cx, cy - outer), corners alternating outer and
// inner every 36 degrees.
PaintPath star(CGFloat cx, CGFloat cy, CGFloat outer, CGFloat inner);

// Paints "sleigh.wish", then each paper's box and lid.
void registerSprites(SpriteBank& bank);
void wish(const Ink& ink);
void box(const Ink& ink, const Palette& paper, const Palette& ribbon);
void lid(const Ink& ink, const Palette& paper, const Palette& ribbon);

} // namespace SleighArt
} // namespace kestrove
