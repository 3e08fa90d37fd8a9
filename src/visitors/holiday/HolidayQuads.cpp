#include "visitors/holiday/HolidayQuads.h"

#include <algorithm>

namespace kestrove::holiday {

void quad(Canvas& canvas, const Float4& uv, CGPoint c, CGSize size, CGFloat angle, const RGBA& tint) {
    const float a = tint.a();
    if (!(a > 0.0008f) || !(size.width > 0) || !(size.height > 0)) return;
    const CGFloat cs = std::cos(angle), sn = std::sin(angle);
    const CGVector r{size.width / 2 * cs, size.width / 2 * sn};
    const CGVector u{-size.height / 2 * sn, size.height / 2 * cs};
    const CGPoint ll = c - r - u, lr = c + r - u, ul = c - r + u, ur = c + r + u;
    canvas.append({float(ll.x), float(ll.y), float(lr.x), float(lr.y)},
                  {float(ul.x), float(ul.y), float(ur.x), float(ur.y)}, uv, tint,
                  tint.withAlpha(std::min(a, 1.f)));
}

void frame(Canvas& canvas, const Clip::Frame& f, CGPoint anchor, CGFloat kx, CGFloat ky, CGFloat angle,
           bool mirrored, CGFloat alpha, CGFloat pivot, CGFloat clearTop) {
    const CGFloat w = f.size.width, h = f.size.height;
    const CGFloat cut = h > 0 ? std::clamp(clearTop, 0.0, h) : 0;
    CGVector d{(w / 2 - f.foot.x) * kx, (f.foot.y - h / 2 - cut / 2) * ky - pivot};
    if (mirrored) d.dx = -d.dx;
    const CGPoint centre = CGPoint{anchor.x, anchor.y + pivot} + turned(d, angle);
    Float4 uv = f.uv;
    if (cut > 0) uv[1] += (uv[3] - uv[1]) * float(cut / h);
    if (mirrored) std::swap(uv[0], uv[2]);
    quad(canvas, uv, centre, {w * kx, (h - cut) * ky}, angle, RGBA::white.withAlpha(float(clamp01(alpha))));
}

} // namespace kestrove::holiday
