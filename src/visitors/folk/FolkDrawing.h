#pragma once
// Quads of the snow folk and the lights: atlas sprites that may be mirrored, and sheet frames placed by
// their foot point.
#include <cmath>
#include <string_view>

#include "render/Canvas.h"
#include "render/Cast.h"

namespace kestrove::folkdraw {

// One textured quad of `uv` centred at c, turned by `angle`; mirrored swaps its left and right u.
inline void quad(Canvas& canvas, Float4 uv, CGPoint c, CGSize s, CGFloat angle, const RGBA& tint,
                 bool mirrored) {
    const float a = tint.a();
    if (!(a > 0.0008f) || !(s.width > 0) || !(s.height > 0)) return;
    if (mirrored) std::swap(uv[0], uv[2]);
    const CGFloat cs = std::cos(angle), sn = std::sin(angle);
    const CGVector r{s.width / 2 * cs, s.width / 2 * sn};
    const CGVector u{-s.height / 2 * sn, s.height / 2 * cs};
    const CGPoint ll = c - r - u, lr = c + r - u, ul = c - r + u, ur = c + r + u;
    canvas.append({float(ll.x), float(ll.y), float(lr.x), float(lr.y)},
                  {float(ul.x), float(ul.y), float(ur.x), float(ur.y)}, uv, tint,
                  tint.withAlpha(std::min(a, 1.f)));
}

// An atlas sprite; a key the bank lacks is noted once and skipped, an invisible one is not looked up.
inline void sprite(Canvas& canvas, std::string_view key, CGPoint c, CGSize s, CGFloat angle, const RGBA& tint,
                   bool mirrored = false) {
    if (!mirrored) {
        canvas.sprite(key, c, s, angle, tint);
        return;
    }
    if (!(tint.a() > 0.0008f) || !(s.width > 0) || !(s.height > 0)) return;
    const std::optional<Float4> uv = canvas.bank.lookup(key);
    if (!uv) {
        canvas.bank.noteMissing(key);
        return;
    }
    quad(canvas, *uv, c, s, angle, tint, true);
}

// The centre of a sheet frame's quad with its foot at `foot`, scaled by kx and ky, turned by `angle`; the
// quad leaves out the frame's inset.
inline CGPoint frameCentre(const Clip::Frame& f, CGPoint foot, CGFloat kx, CGFloat ky, CGFloat angle,
                           bool mirrored) {
    const CGFloat w = f.size.width, h = f.size.height;
    const CGVector shift = f.shownOffset();
    CGVector d{(w / 2 - f.foot.x + shift.dx) * kx, (f.foot.y - h / 2 + shift.dy) * ky};
    if (mirrored) d.dx = -d.dx;
    const CGFloat cs = std::cos(angle), sn = std::sin(angle);
    return {foot.x + d.dx * cs - d.dy * sn, foot.y + d.dx * sn + d.dy * cs};
}

// A sheet frame with its foot at `foot`, scaled by kx and ky, turned by `angle`, tinted white; its quad
// leaves out the frame's inset.
inline void frame(Canvas& canvas, const Clip::Frame& f, CGPoint foot, CGFloat kx, CGFloat ky, CGFloat angle,
                  bool mirrored, CGFloat alpha) {
    const CGSize shown = f.shownSize();
    quad(canvas, f.shownUV(), frameCentre(f, foot, kx, ky, angle, mirrored),
         {shown.width * kx, shown.height * ky}, angle, RGBA::white.withAlpha(float(alpha)), mirrored);
}

// A frame as `frame` draws it (scaled by k, not mirrored) with the glow pair Canvas::glowPair draws at `at`
// over it, in one record.
inline void litFrame(Canvas& canvas, const Clip::Frame& f, CGPoint foot, CGFloat k, CGFloat angle,
                     CGFloat alpha, CGPoint at, CGFloat outer, const RGBA& outerTint, CGFloat inner,
                     const RGBA& innerTint) {
    const CGSize shown = f.shownSize();
    canvas.litSprite(f.shownUV(), frameCentre(f, foot, k, k, angle, false),
                     {shown.width * k, shown.height * k}, angle, alpha, at, outer, outerTint, inner,
                     innerTint);
}

// The clip's frame `i`, its last frame past the end or for a negative index; none without frames.
inline const Clip::Frame* frameAt(const Clip& clip, long i) {
    if (clip.frames.empty()) return nullptr;
    const size_t last = clip.frames.size() - 1;
    return &clip.frames[i < 0 ? last : std::min(size_t(i), last)];
}

} // namespace kestrove::folkdraw
