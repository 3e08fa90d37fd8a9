#pragma once
// The Christmas tree picture cut into pieces (pot, star, sixteen boughs, eight baubles) with their geometry.
// Picture coordinates are pixels with y down.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/Paint.h"

namespace kestrove {

class SpriteBank;

namespace TreeArt {

// The tree picture's size and the pixel the tree stands on.
inline constexpr int pictureWidth = 169;
inline constexpr int pictureHeight = 260;
inline constexpr CGPoint foot{84.5, 250};
// Rows above this belong to the tree; below it only the pot.
inline constexpr int crownRows = 236;

struct Ornament {
    CGFloat x, y, radius, hook;
};
struct Ellipse {
    CGFloat cx, cy, rx, ry;
};

inline constexpr std::array<Ornament, 17> ornaments{{
    {77.7, 67.5, 4.4, 60.0},
    {94.1, 82.5, 5.3, 74.5},
    {65.0, 92.3, 5.4, 84.0},
    {80.2, 108.5, 4.3, 100.0},
    {108.5, 103.8, 5.6, 95.5},
    {52.2, 122.0, 5.6, 113.5},
    {97.0, 129.4, 4.3, 121.5},
    {63.0, 145.2, 5.3, 137.0},
    {121.5, 141.2, 5.3, 132.5},
    {43.2, 158.0, 4.4, 150.0},
    {88.9, 158.9, 5.3, 150.0},
    {110.0, 170.8, 5.3, 162.5},
    {29.3, 186.3, 4.4, 178.0},
    {59.8, 183.6, 5.3, 175.5},
    {140.6, 181.9, 5.3, 174.0},
    {85.7, 197.7, 5.3, 189.5},
    {125.4, 194.8, 4.4, 187.0},
}};

inline constexpr std::array<Ellipse, 16> boughEllipses{{
    {82, 61, 27, 17},
    {66, 85, 24, 16},
    {98, 85, 24, 16},
    {55, 112, 28, 17},
    {84, 109, 23, 16},
    {112, 111, 25, 17},
    {46, 142, 29, 18},
    {83, 139, 26, 17},
    {120, 142, 29, 18},
    {42, 168, 28, 15},
    {83, 168, 26, 16},
    {124, 167, 28, 15},
    {32, 192, 32, 18},
    {67, 195, 26, 17},
    {101, 196, 26, 17},
    {136, 191, 32, 18},
}};

// Closed polygons as x0, y0, x1, y1, ...
inline constexpr std::array<CGFloat, 40> potLine{
    55,  213.5, 57,    211.5, 76,    211.5, 78,   212, 91,    212, 96,    213, 106, 213,
    110, 211.5, 112.5, 214,   112.5, 221,   110,  224, 107.5, 225, 103.5, 248, 96,  250,
    84,  250.6, 72,    250,   64.5,  248,   60.5, 225, 57,    224, 55,    221};
inline constexpr std::array<CGFloat, 20> starLine{81.9, 18.9, 87.1, 30.2, 99.4, 31.1, 91,   39.2, 92.6, 51,
                                                  82,   45.2, 71.9, 51.4, 73.4, 39.4, 64.6, 31.2, 77.2, 30.2};

// The ornament rows that are baubles 0 to 7.
inline constexpr std::array<int, 8> baubleOrnaments{1, 2, 4, 5, 7, 8, 10, 13};

// Pixels of at least this alpha count as the piece's own.
inline constexpr int opaqueAlpha = 111;

struct Piece {
    std::string key;
    CGRect box;                   // in the tree picture
    std::optional<Picture> image; // the cut picture
    std::vector<CGFloat> depths;  // reach below the centre every 5 degrees of turn, or empty
    std::vector<CGFloat> rests;   // angles in radians at which the piece lies still, increasing

    // How far the piece reaches below its centre when turned by `angle`, interpolated between the table's
    // steps; half the box height without a table.
    CGFloat depth(CGFloat angle) const;
};

// The tree picture "toy-tree", loaded once; none when unreadable.
const std::optional<Picture>& painting();
const Piece& pot();
const Piece& star();
std::span<const Piece> boughs();
std::span<const Piece> baubles();

// A closed polygon through x0, y0, x1, y1, ...
PaintPath path(std::span<const CGFloat> xy);
// The part of `picture` inside the path, cropped to the rectangle (whole pixels); none without a picture.
std::optional<Picture> cut(const PaintPath& outline, CGRect rect, const Picture* picture);
// The ornament's circle grown by g, united with its hanger.
PaintPath ball(int row, CGFloat grown);
// A bough's needle outline before the ornaments are taken in or cut out.
PaintPath boughShape(int n, const Ellipse& e);
// Bough n on the ellipse e, cut from `picture`.
Piece bough(int n, const Ellipse& e, const Picture* picture);
// A piece cut from `picture` along the outline: its crop, depths and rests.
Piece piece(std::string key, const PaintPath& outline, const Picture* picture);

// Adds "toy-tree" and every piece that has an image; without the picture only records "toy-tree" as missing.
void registerSprites(SpriteBank& bank);

} // namespace TreeArt
} // namespace kestrove
