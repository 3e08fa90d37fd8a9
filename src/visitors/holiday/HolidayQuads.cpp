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
           bool mirrored, CGFloat alpha, CGFloat pivot) {
    const CGFloat w = f.size.width, h = f.size.height;
    const CGVector shift = f.shownOffset();
    CGVector d{(w / 2 - f.foot.x + shift.dx) * kx, (f.foot.y - h / 2 + shift.dy) * ky - pivot};
    if (mirrored) d.dx = -d.dx;
    const CGPoint centre = CGPoint{anchor.x, anchor.y + pivot} + turned(d, angle);
    Float4 uv = f.shownUV();
    if (mirrored) std::swap(uv[0], uv[2]);
    const CGSize shown = f.shownSize();
    quad(canvas, uv, centre, {shown.width * kx, shown.height * ky}, angle,
         RGBA::white.withAlpha(float(clamp01(alpha))));
}

} // namespace kestrove::holiday
