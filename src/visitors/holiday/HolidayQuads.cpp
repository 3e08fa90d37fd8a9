/*
 * Places flat pictures on a canvas as rotated quads and thins out lists of points. `frame` finds
 * where a clip frame's centre lies when its foot is on the anchor, then passes the shown part to
 * `quad`, which turns the corners about that centre. `straighten` is independent of both and edits
 * the caller's list in place.
 */
#include "visitors/holiday/HolidayQuads.h"

#include <algorithm>

namespace kestrove::holiday {

void quad(Canvas& canvas, const Float4& uv, CGPoint c, CGSize size, CGFloat angle, const RGBA& tint) {
    const float a = tint.a();
    // The negated comparisons also turn away NaN sizes and alphas.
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
    // The pivot is taken off here and added to the anchor below, so the frame turns about a point
    // that far above its foot.
    CGVector d{(w / 2 - f.foot.x + shift.dx) * kx, (f.foot.y - h / 2 + shift.dy) * ky - pivot};
    if (mirrored) d.dx = -d.dx;
    const CGPoint centre = CGPoint{anchor.x, anchor.y + pivot} + turned(d, angle);
    Float4 uv = f.shownUV();
    if (mirrored) std::swap(uv[0], uv[2]);
    const CGSize shown = f.shownSize();
    quad(canvas, uv, centre, {shown.width * kx, shown.height * ky}, angle,
         RGBA::white.withAlpha(float(clamp01(alpha))));
}

void straighten(std::vector<CGPoint>& points, CGFloat tolerance) {
    const size_t n = points.size();
    if (n < 3) return;
    // Whether every point strictly between a and b lies within the tolerance of the piece a-b, along it.
    auto straight = [&](size_t a, size_t b) {
        const CGVector d = points[b] - points[a];
        const CGFloat len = length(d);
        // Coinciding ends have no direction, so a loop is never collapsed into one point.
        if (!(len > 0)) return false;
        for (size_t m = a + 1; m < b; ++m) {
            const CGVector e = points[m] - points[a];
            const CGFloat along = (e.dx * d.dx + e.dy * d.dy) / len;
            if (!(std::abs(e.dx * d.dy - e.dy * d.dx) / len <= tolerance) || !(along > 0 && along < len))
                return false;
        }
        return true;
    };
    // Kept points move down the list; a point is read only before any is written over it.
    size_t kept = 0;
    // Reaches as far as possible from each kept point; both ends survive. With tolerance 0, (0,0),
    // (1,0), (2,0), (2,1) becomes (0,0), (2,0), (2,1).
    for (size_t a = 0; a + 1 < n;) {
        size_t b = a + 1;
        while (b + 1 < n && straight(a, b + 1)) ++b;
        points[++kept] = points[b];
        a = b;
    }
    points.resize(kept + 1);
}

} // namespace kestrove::holiday
