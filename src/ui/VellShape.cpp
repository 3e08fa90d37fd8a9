#include "ui/VellShape.h"

#include <algorithm>
#include <cmath>

namespace kestrove {
namespace {

double sane(double v) {
    return std::isfinite(v) && v > 0 ? v : 0;
}

// One corner, in a frame whose x runs along the incoming edge towards the corner and whose y runs into the
// shape; `to` maps a corner point into the rectangle. The straight edge meets a cubic that starts with zero
// curvature, the cubic meets a circular arc with the arc's curvature, and a mirrored cubic leads to the next
// edge: curvature is continuous along the whole outline.
struct Corner {
    double a, b, c, d, r, alpha;

    explicit Corner(double radius) : r(radius) {
        constexpr double smoothing = VellButtonShape::continuousReach - 1;
        const double p = VellButtonShape::continuousReach * r;
        alpha = smoothing * M_PI / 4; // the arc's tangent angle where it meets a cubic
        c = r * std::tan(alpha / 2) * std::cos(alpha);
        d = r * (1 - std::cos(alpha));
        // The end curvature of the cubic (2/3)·b·d / (c² + d²)^1.5 equals 1 / r.
        b = 1.5 * std::pow(c * c + d * d, 1.5) / (r * d);
        a = p - r + r * std::sin(alpha) - c - b;
    }
};

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    if (!(rect.width() > 0) || !(rect.height() > 0)) return path;
    radius = sane(radius);
    if (radius == 0) {
        path.addRect(rect);
        return path;
    }
    const Corner k(radius);
    const double p = VellButtonShape::continuousReach * radius;
    const double l = rect.left(), t = rect.top(), rt = rect.right(), bt = rect.bottom();
    // Each corner in local coordinates: u along the incoming edge, v inward (the outgoing edge's direction);
    // the vertex is at (p, 0).
    struct Frame {
        QPointF origin, u, v;
        QPointF at(double x, double y) const { return origin + u * x + v * y; }
    };
    const Frame frames[4] = {
        {{rt - p, t}, {1, 0}, {0, 1}},   // top right: along the top edge, inward is down
        {{rt, bt - p}, {0, 1}, {-1, 0}}, // bottom right
        {{l + p, bt}, {-1, 0}, {0, -1}}, // bottom left
        {{l, t + p}, {0, -1}, {1, 0}},   // top left
    };
    path.moveTo(frames[3].at(p, p));
    for (int i = 0; i < 4; ++i) {
        const Frame& f = frames[i];
        path.lineTo(f.at(0, 0));
        path.cubicTo(f.at(k.a, 0), f.at(k.a + k.b, 0), f.at(k.a + k.b + k.c, k.d));
        // The arc, as one cubic with exact ends: from S, leaving at angle α, to S mirrored across the
        // corner's diagonal.
        const double sa = std::sin(k.alpha), ca = std::cos(k.alpha);
        const double h = 4.0 / 3.0 * std::tan((M_PI / 2 - 2 * k.alpha) / 4) * radius;
        const QPointF S(p - radius + radius * sa, radius - radius * ca);
        const QPointF E(p - radius + radius * ca, radius - radius * sa);
        path.cubicTo(f.at(S.x() + h * ca, S.y() + h * sa), f.at(E.x() - h * sa, E.y() - h * ca),
                     f.at(E.x(), E.y()));
        // The first cubic mirrored across the corner's diagonal, (x, y) → (p − y, p − x), run backwards.
        path.cubicTo(f.at(p, p - k.a - k.b), f.at(p, p - k.a), f.at(p, p));
    }
    path.closeSubpath();
    return path;
}

QPainterPath VellButtonShape::path(const QRectF& rect) const {
    QPainterPath empty;
    const double r = sane(radius);
    const double inset = std::isfinite(insetAmount) ? insetAmount : 0;
    if (!(rect.width() > 0) || !(rect.height() > 0)) return empty;
    const double m = std::min(rect.width(), rect.height());
    const QRectF shrunk = rect.adjusted(inset, inset, -inset, -inset);
    if (!(shrunk.width() > 0) || !(shrunk.height() > 0)) return empty;
    if (m * 0.5 >= continuousReach * r) return continuousRoundedRect(shrunk, std::max(r - inset, 0.0));
    const double corner = std::min(0.5 * std::min(shrunk.width(), shrunk.height()), std::max(r - inset, 0.0));
    QPainterPath path;
    if (corner > 0)
        path.addRoundedRect(shrunk, corner, corner);
    else
        path.addRect(shrunk);
    return path;
}

} // namespace kestrove
