#pragma once
// Small pieces shared by the holiday visitors: their size factor, their time step, and the quads they append
// directly (sheet frames, cut-out textures, ribbon segments).
#include <cmath>
#include <vector>

#include "core/Geometry.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/RGBA.h"

namespace kestrove::holiday {

// A visitor's size factor from a frame's scale: at least 0.01, and 0.01 for a scale that is not finite.
inline CGFloat sizeFactor(CGFloat scale) {
    return std::isfinite(scale) && scale > 0.01 ? scale : 0.01;
}

// The time a frame advances: nothing for a step that is negative or not finite.
inline CGFloat stepOf(CGFloat dt) {
    return std::isfinite(dt) && dt > 0 ? dt : 0;
}

// x - floor(x).
inline CGFloat fraction(CGFloat x) {
    return x - std::floor(x);
}

// A point turned counter-clockwise by `angle`.
inline CGVector turned(CGVector v, CGFloat angle) {
    const CGFloat c = std::cos(angle), s = std::sin(angle);
    return {v.dx * c - v.dy * s, v.dx * s + v.dy * c};
}

// One textured quad w x h centred at `centre`, turned by `angle`, with `uv` as given; nothing when the alpha
// is 0.0008 or less or a side is not positive.
void quad(Canvas& canvas, const Float4& uv, CGPoint centre, CGSize size, CGFloat angle, const RGBA& tint);

// A sheet frame drawn with its foot at `anchor`, scaled by kx and ky and turned by `angle` about the point
// `pivot` above the anchor; a mirrored frame swaps its texture's left and right. White at `alpha`. The quad
// leaves out the frame's inset (nothing painted there): placed and sampled as the whole frame.
void frame(Canvas& canvas, const Clip::Frame& f, CGPoint anchor, CGFloat kx, CGFloat ky, CGFloat angle,
           bool mirrored, CGFloat alpha, CGFloat pivot = 0);

// How far a line's drawn points may stray from its own: a fiftieth of a point, far less than the coverage of
// an edge pixel shows.
constexpr CGFloat lineTolerance = 0.02;

// Leaves out of the line through `points` each point within `tolerance` points of the straight piece that
// joins the points kept around it (and lying along it), so that a ribbon along the line takes a record only
// where it bends. The ends are always kept.
void straighten(std::vector<CGPoint>& points, CGFloat tolerance = lineTolerance);

} // namespace kestrove::holiday
