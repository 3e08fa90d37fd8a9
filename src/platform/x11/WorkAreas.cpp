/*
 * Turns raw strut values into checked depths and stretches, then trims each monitor by the bands
 * they describe. Strut::from brings both property forms to one shape and zeroes the depths it
 * rejects, so workAreas can build its rectangles without checking again. Neither keeps any state.
 */
#include "platform/x11/WorkAreas.h"

#include <algorithm>

namespace kestrove {

std::optional<Strut> Strut::from(const std::vector<uint32_t>& v, uint32_t rootWidth, uint32_t rootHeight) {
    if (v.size() != 12 && v.size() != 4) return std::nullopt;
    Strut s;
    s.left = v[0];
    s.right = v[1];
    s.top = v[2];
    s.bottom = v[3];
    // Ends are inclusive, so a root 1080 high has 1079 as its last row; a size of 0 must not wrap
    // around.
    const uint32_t lastX = rootWidth > 0 ? rootWidth - 1 : 0, lastY = rootHeight > 0 ? rootHeight - 1 : 0;
    if (v.size() == 12) {
        s.leftStartY = v[4];
        s.leftEndY = v[5];
        s.rightStartY = v[6];
        s.rightEndY = v[7];
        s.topStartX = v[8];
        s.topEndX = v[9];
        s.bottomStartX = v[10];
        s.bottomEndX = v[11];
    } else {
        // The plain form has no stretches: the starts stay 0 and the ends reach the last pixel.
        s.leftEndY = s.rightEndY = lastY;
        s.topEndX = s.bottomEndX = lastX;
    }
    // Depths beyond the root and stretches out of order reserve nothing.
    auto depth = [](uint32_t& d, uint32_t limit) {
        if (d > limit) d = 0;
    };
    depth(s.left, rootWidth);
    depth(s.right, rootWidth);
    depth(s.top, rootHeight);
    depth(s.bottom, rootHeight);
    auto stretch = [](uint32_t& depth, uint32_t start, uint32_t& end, uint32_t last) {
        if (start > end || start > last) depth = 0;
        // An end past the root is cut back, while a start past it has already cancelled the depth.
        end = std::min(end, last);
    };
    stretch(s.left, s.leftStartY, s.leftEndY, lastY);
    stretch(s.right, s.rightStartY, s.rightEndY, lastY);
    stretch(s.top, s.topStartX, s.topEndX, lastX);
    stretch(s.bottom, s.bottomStartX, s.bottomEndX, lastX);
    return s;
}

std::vector<CGRect> workAreas(const std::vector<CGRect>& monitors, const std::vector<Strut>& struts,
                              uint32_t rootWidth, uint32_t rootHeight) {
    const CGFloat W = rootWidth, H = rootHeight;
    std::vector<CGRect> out;
    out.reserve(monitors.size());
    for (const CGRect& m : monitors) {
        CGFloat x0 = m.minX(), x1 = m.maxX(), y0 = m.minY(), y1 = m.maxY();
        // A reserved band trims the side it reaches into.
        auto reaches = [&](const CGRect& band) { return band.intersects(m); };
        for (const Strut& s : struts) {
            // Bands are measured from the root's edges, not the monitor's. With two 1920-wide
            // monitors side by side, a right strut of 40 starts at 3800 and trims only the second.
            // The + 1 counts the inclusive end.
            const CGRect left(0, s.leftStartY, s.left, CGFloat(s.leftEndY) - s.leftStartY + 1);
            const CGRect right(W - s.right, s.rightStartY, s.right, CGFloat(s.rightEndY) - s.rightStartY + 1);
            const CGRect top(s.topStartX, 0, CGFloat(s.topEndX) - s.topStartX + 1, s.top);
            const CGRect bottom(s.bottomStartX, H - s.bottom, CGFloat(s.bottomEndX) - s.bottomStartX + 1,
                                s.bottom);
            // The test uses the sides as trimmed so far, so struts that together would use up the
            // monitor stop before its width or height reaches zero.
            if (reaches(left) && left.maxX() < x1) x0 = std::max(x0, left.maxX());
            if (reaches(right) && right.minX() > x0) x1 = std::min(x1, right.minX());
            if (reaches(top) && top.maxY() < y1) y0 = std::max(y0, top.maxY());
            if (reaches(bottom) && bottom.minY() > y0) y1 = std::min(y1, bottom.minY());
        }
        out.push_back(CGRect(x0, y0, x1 - x0, y1 - y0));
    }
    return out;
}

} // namespace kestrove
