#pragma once
// Drawing helpers of the pet, the plow and the cover: clip frames placed at a foot point, tinted glows,
// and float-to-index conversions that never leave their range.
#include <cmath>
#include <cstddef>

#include "core/Geometry.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/RGBA.h"

namespace kestrove::placement {

// v clamped to lo...hi as a double, then truncated; NaN gives lo.
inline int index(CGFloat v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

// The frame at `i` of a clip, the last one past its end (and before its start); none without frames.
inline const Clip::Frame* frameAt(const Clip& clip, CGFloat i) {
    if (clip.frames.empty()) return nullptr;
    return &clip.frames[static_cast<size_t>(index(i, 0, static_cast<int>(clip.frames.size()) - 1))];
}

// a mod m in 0 ..< m for a positive m.
inline int modulo(int a, int m) {
    const int r = a % m;
    return r < 0 ? r + m : r;
}

// The fractional part x - floor(x).
inline CGFloat frac(CGFloat x) {
    return x - std::floor(x);
}

// A 32-bit alpha that is drawn: above 0.0008.
inline bool visible(CGFloat alpha) {
    return static_cast<float>(alpha) > 0.0008f;
}

// A clip frame with its foot at `foot`, scaled by (kx, ky), turned by `angle`, mirrored when asked, tinted
// white with `alpha`; its quad leaves out the frame's inset.
inline void frame(Canvas& canvas, const Clip::Frame& f, CGPoint foot, CGFloat kx, CGFloat ky, CGFloat angle,
                  bool mirrored, CGFloat alpha) {
    const CGSize shown = f.shownSize();
    const CGFloat hw = shown.width * kx / 2, hh = shown.height * ky / 2;
    if (!visible(alpha) || !(hw > 0) || !(hh > 0)) return;
    const CGFloat c = std::cos(angle), s = std::sin(angle);
    const CGVector shift = f.shownOffset();
    CGFloat ox = (f.size.width / 2 - f.foot.x + shift.dx) * kx;
    const CGFloat oy = (f.foot.y - f.size.height / 2 + shift.dy) * ky;
    if (mirrored) ox = -ox;
    const CGPoint m{foot.x + c * ox - s * oy, foot.y + s * ox + c * oy};
    const CGVector U{c * hw, s * hw}, V{-s * hh, c * hh};
    const CGPoint ll = m - U - V, lr = m + U - V, ul = m - U + V, ur = m + U + V;
    Float4 uv = f.shownUV();
    if (mirrored) std::swap(uv[0], uv[2]);
    const RGBA tint = RGBA::white.withAlpha(static_cast<float>(alpha));
    canvas.append({float(ll.x), float(ll.y), float(lr.x), float(lr.y)},
                  {float(ul.x), float(ul.y), float(ur.x), float(ur.y)}, uv, tint,
                  tint.withAlpha(static_cast<float>(std::min<CGFloat>(alpha, 1))));
}

// The atlas glow, `width` x `height` around `centre`, turned by `angle`, in an 8-bit colour.
inline void glow(Canvas& canvas, CGPoint centre, CGFloat width, CGFloat height, int r, int g, int b,
                 CGFloat alpha, CGFloat angle = 0) {
    if (!visible(alpha)) return;
    canvas.sprite("@glow", centre, {width, height}, angle, RGBA::rgb8(r, g, b, static_cast<float>(alpha)));
}

} // namespace kestrove::placement
