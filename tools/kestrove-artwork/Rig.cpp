/*
 * Shades shapes with a fixed soft-light look, builds the outlines of body parts, projects turning
 * figures onto the sheet and turns keyframes into joint positions. The path builders return plain
 * paths, mostly by collecting points and handing them to the Catmull-Rom curves, and the shading
 * functions clip to such a path, paint inside it and stroke it last. Globe turns head-space points
 * by pitch, yaw and roll and feeds them to the same curve code. Poses are bare channel values
 * until Rig::solve walks the bones, which have to be added parent first. Little state is kept: a
 * Rig holds its bones, and painting puts back each graphics state it saves.
 */
#include "Rig.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrove::artwork {

namespace {
constexpr CGFloat pi = std::numbers::pi;
} // namespace

// Clamping t means the result never overshoots either colour; alpha is interpolated along with the
// other channels.
RGBA mix(const RGBA& a, const RGBA& b, CGFloat t) {
    const float k = float(std::clamp(t, 0.0, 1.0));
    return RGBA(a.r() + (b.r() - a.r()) * k, a.g() + (b.g() - a.g()) * k, a.b() + (b.b() - a.b()) * k,
                a.a() + (b.a() - a.a()) * k);
}

Tone Tone::of(uint32_t base) {
    const RGBA c = rgbHex(base);
    return {mix(c, rgbHex(0xfffaf0), 0.42), c, mix(c, coolShadow, 0.42)};
}

// ---- Shading

void paintShape(PaintContext& g, const PaintPath& shape, const Tone& tone, const Shade& shade) {
    const CGRect b = shape.bounds();
    // An empty or flat shape has no area to shade, and its zero radius would make the scale below
    // collapse.
    if (b.isNull() || b.width() <= 0 || b.height() <= 0) return;
    const CGFloat rx = b.width() / 2, ry = b.height() / 2;
    // The ramp is centred off the middle, toward the light. For bounds 100 by 40 at the origin and
    // the default light, it lies at (50 - 15.125, 20 - 7.7) = (34.875, 12.3).
    const CGPoint lit{b.midX() + shade.light.dx * rx * 0.55, b.midY() + shade.light.dy * ry * 0.55};
    g.save();
    g.clip(shape);
    // The ramp and the shadow are round in the shape's own proportions.
    g.save();
    g.translate(lit.x, lit.y);
    // One unit is now half the bounds, so the circular gradient becomes an ellipse. With radius
    // 1.55 the base colour is reached at 0.4 * 1.55 = 0.62 half-sizes from the lit point.
    g.scale(rx, ry);
    g.radialGradient(Gradient{{{0, tone.light}, {0.4, tone.base}, {1, tone.dark}}}, {0, 0}, 0, 1.55,
                     {true, true});
    if (shade.shadow > 0)
        g.radialGradient(Gradient{{{0, coolShadow.withAlpha(0)},
                                   {0.55, coolShadow.withAlpha(0)},
                                   {1, coolShadow.withAlpha(float(shade.shadow))}}},
                         {0, 0}, 0, 1.55, {true, true});
    g.restore();
    if (shade.shine > 0) {
        const CGPoint spot{b.midX() + shade.light.dx * rx * 0.5, b.midY() + shade.light.dy * ry * 0.5};
        softSpot(g, spot, rx * 0.55, ry * 0.55, RGBA::white, shade.shine);
    }
    g.restore();
    // Stroked after the clip is gone; inside it, the outer half of the line would be cut off.
    if (shade.width > 0) outline(g, shape, shade.width, shade.line);
}

// Works like paintShape without the opaque base ramp, so the pattern underneath stays visible.
void lightOver(PaintContext& g, const PaintPath& shape, const Shade& shade) {
    const CGRect b = shape.bounds();
    if (b.isNull() || b.width() <= 0 || b.height() <= 0) return;
    const CGFloat rx = b.width() / 2, ry = b.height() / 2;
    const CGPoint lit{b.midX() + shade.light.dx * rx * 0.55, b.midY() + shade.light.dy * ry * 0.55};
    g.save();
    g.clip(shape);
    g.save();
    g.translate(lit.x, lit.y);
    g.scale(rx, ry);
    // The stops at 0.4 and 0.6 are both fully transparent, which leaves a band of untouched
    // material and lets the colour change from white to shadow blue where it cannot be seen.
    g.radialGradient(Gradient{{{0, RGBA(1, 1, 1, float(shade.shine * 0.55))},
                               {0.4, RGBA(1, 1, 1, 0)},
                               {0.6, coolShadow.withAlpha(0)},
                               {1, coolShadow.withAlpha(float(shade.shadow * 1.6))}}},
                     {0, 0}, 0, 1.55, {true, true});
    g.restore();
    if (shade.shine > 0) {
        const CGPoint spot{b.midX() + shade.light.dx * rx * 0.5, b.midY() + shade.light.dy * ry * 0.5};
        softSpot(g, spot, rx * 0.5, ry * 0.5, RGBA::white, shade.shine * 0.6);
    }
    g.restore();
    if (shade.width > 0) outline(g, shape, shade.width, shade.line);
}

void paintFlat(PaintContext& g, const PaintPath& shape, const RGBA& color, CGFloat width, const RGBA& line) {
    g.fill(shape, color);
    if (width > 0) outline(g, shape, width, line);
}

void softSpot(PaintContext& g, CGPoint centre, CGFloat r, const RGBA& color, CGFloat alpha) {
    softSpot(g, centre, r, r, color, alpha);
}

void softSpot(PaintContext& g, CGPoint centre, CGFloat rx, CGFloat ry, const RGBA& color, CGFloat alpha) {
    // The comparisons are negated so that NaN is turned away along with zero and negative values.
    if (!(rx > 0) || !(ry > 0) || !(alpha > 0)) return;
    const float a = float(alpha);
    g.save();
    g.translate(centre.x, centre.y);
    g.scale(rx, ry);
    g.radialGradient(Gradient{{{0, color.withAlpha(a)},
                               {0.35, color.withAlpha(a * 0.72f)},
                               {0.7, color.withAlpha(a * 0.26f)},
                               {1, color.withAlpha(0)}}},
                     {0, 0}, 0, 1);
    g.restore();
}

// Builds the soft edge from four rims of growing depth, each at a quarter of alpha. In a convex
// shape the deeper rims contain the shallower ones, so the edge gets all four layers and the
// innermost part one. Layers composite rather than add: alpha 0.4 gives 1 - 0.9^4, about 0.34, at
// the edge.
void innerShadow(PaintContext& g, const PaintPath& shape, CGFloat depth, CGFloat alpha) {
    if (!(depth > 0) || !(alpha > 0)) return;
    g.save();
    g.clip(shape);
    constexpr int steps = 4;
    for (int k = 1; k <= steps; ++k) {
        const CGFloat d = depth * k / steps;
        // The shift (0.6, 0.8) has length 1, so the copy moves exactly d up and to the left, and
        // what remains is the lower right rim.
        const PaintPath rim = shape.subtracted(shape.translated(-0.6 * d, -0.8 * d));
        g.fill(rim, coolShadow.withAlpha(float(alpha / steps)));
    }
    g.restore();
}

void outline(PaintContext& g, const PaintPath& shape, CGFloat width, const RGBA& line) {
    g.stroke(shape, line, width);
}

// ---- Geometry

CGPoint rotated(CGPoint p, CGPoint about, CGFloat a) {
    const CGFloat c = std::cos(a), s = std::sin(a), dx = p.x - about.x, dy = p.y - about.y;
    return {about.x + dx * c - dy * s, about.y + dx * s + dy * c};
}

CGPoint reach(CGPoint root, CGPoint target, CGFloat a, CGFloat b, CGFloat bend) {
    const CGFloat dx = target.x - root.x, dy = target.y - root.y;
    // Keeps the distance just inside what the two bones can span, so the triangle exists and d is
    // never zero. Each bone must be longer than 1e-6, or the lower bound would pass the upper one.
    const CGFloat d = std::clamp(std::hypot(dx, dy), std::abs(a - b) + 1e-6, a + b - 1e-6);
    // Law of cosines for the angle at the root. Bones 3 and 4 with the target 5 away give (9 + 25
    // - 16) / 30 = 0.6, so the first bone swings about 53 degrees off the line to the target.
    const CGFloat inner = std::acos(std::clamp((a * a + d * d - b * b) / (2 * a * d), -1.0, 1.0));
    return polar(root, std::atan2(dy, dx) + (bend >= 0 ? inner : -inner), a);
}

std::vector<CGPoint> convexHull(std::vector<CGPoint> q) {
    // A monotone chain.
    std::sort(q.begin(), q.end(),
              [](CGPoint a, CGPoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Positive when o, a, b turn clockwise on screen. The loops below drop the middle point at
    // zero too, which removes collinear points and duplicates.
    auto cross = [](CGPoint o, CGPoint a, CGPoint b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<CGPoint> hull(2 * q.size());
    size_t k = 0;
    for (size_t i = 0; i < q.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], q[i]) <= 0) --k;
        hull[k++] = q[i];
    }
    // The second chain runs back from the last but one point, since the last is already on the
    // hull. The limit t stops it from popping points of the first chain.
    for (size_t i = q.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], q[i]) <= 0) --k;
        hull[k++] = q[i];
    }
    // The way back ends on the starting point again, so that repeat is dropped.
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

PaintPath circle(CGPoint c, CGFloat r) {
    return ellipse(c, r, r);
}

PaintPath ellipse(CGPoint c, CGFloat rx, CGFloat ry) {
    PaintPath p;
    p.addEllipse({c.x - rx, c.y - ry, 2 * rx, 2 * ry});
    return p;
}

namespace {
// The cubic from p1 to p2 of a Catmull-Rom curve through p0, p1, p2, p3.
void catmull(PaintPath& p, CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3) {
    // The tangent at p1 is half of p2 - p0, and a cubic's control point lies a third of the
    // tangent away, hence the 6. With p0 (0, 0), p1 (6, 0) and p2 (12, 6) the first control point
    // is (8, 1).
    p.cubicTo({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
              {p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}, p2);
}
} // namespace

PaintPath smoothClosed(std::span<const CGPoint> q) {
    PaintPath p;
    const size_t n = q.size();
    if (n < 3) return p;
    p.moveTo(q[0]);
    // Neighbours wrap round the ring; n is added before the 1 is taken off because the index is
    // unsigned.
    for (size_t i = 0; i < n; ++i) catmull(p, q[(i + n - 1) % n], q[i], q[(i + 1) % n], q[(i + 2) % n]);
    p.close();
    return p;
}

PaintPath smoothOpen(std::span<const CGPoint> q) {
    PaintPath p;
    const size_t n = q.size();
    if (n < 2) return p;
    p.moveTo(q[0]);
    // At the two ends the missing neighbour is replaced by the end point itself.
    for (size_t i = 0; i + 1 < n; ++i)
        catmull(p, q[i == 0 ? 0 : i - 1], q[i], q[i + 1], q[std::min(i + 2, n - 1)]);
    return p;
}

void addArc(PaintPath& p, CGPoint c, CGFloat r, CGFloat a0, CGFloat a1, bool start) {
    // One cubic covers at most a quarter turn, where it stays very close to a circle. The 1e-9
    // keeps an exact quarter from being split in two by rounding, and the minimum of one part
    // keeps the division below valid for an empty arc.
    const int parts = std::max(1, int(std::ceil(std::abs(a1 - a0) / (pi / 2) - 1e-9)));
    // k is the control point distance per unit of radius, about 0.552 for a quarter turn. It takes
    // the sign of step, so the same formula serves both directions.
    const CGFloat step = (a1 - a0) / parts, k = 4.0 / 3.0 * std::tan(step / 4);
    CGPoint from = polar(c, a0, r);
    if (start)
        p.moveTo(from);
    else
        p.lineTo(from);
    for (int i = 0; i < parts; ++i) {
        const CGFloat s0 = a0 + step * i, s1 = s0 + step;
        const CGPoint to = polar(c, s1, r);
        p.cubicTo({from.x - k * r * std::sin(s0), from.y + k * r * std::cos(s0)},
                  {to.x + k * r * std::sin(s1), to.y - k * r * std::cos(s1)}, to);
        from = to;
    }
}

PaintPath limb(CGPoint a, CGPoint b, CGFloat ra, CGFloat rb) {
    const CGFloat dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // When one end circle lies inside the other there is no common tangent, and the larger circle
    // is the whole shape.
    if (len <= std::abs(ra - rb) + 1e-6) return ra >= rb ? circle(a, ra) : circle(b, rb);
    // alpha is the angle from the axis to the points where the straight sides touch both circles.
    // Radii 10 and 4 at length 12 give acos(0.5), 60 degrees; equal radii give 90 and parallel
    // sides.
    const CGFloat phi = std::atan2(dy, dx), alpha = std::acos(std::clamp((ra - rb) / len, -1.0, 1.0));
    PaintPath p;
    p.moveTo(polar(a, phi + alpha, ra));
    p.lineTo(polar(b, phi + alpha, rb));
    addArc(p, b, rb, phi + alpha, phi - alpha, false);
    p.lineTo(polar(a, phi - alpha, ra));
    // Taking off a full turn makes this arc go on in the same direction round the back of a. With
    // alpha at 60 degrees, b's end covers 120 degrees and a's the other 240.
    addArc(p, a, ra, phi - alpha, phi + alpha - 2 * pi, false);
    p.close();
    return p;
}

PaintPath lumpy(CGPoint c, CGFloat rx, CGFloat ry, int n, Seeded& random, CGFloat jitter) {
    std::vector<CGPoint> q;
    for (int i = 0; i < n; ++i) {
        // A shift of at most 0.18 of a step leaves neighbours at least 0.64 of a step apart, so
        // the points stay in order. Each point draws twice from random, angle first; changing that
        // changes every later draw from the same generator.
        const CGFloat a = 2 * pi * (i + random.range(-0.18, 0.18)) / n;
        const CGFloat k = 1 + jitter * random.range(-1, 1);
        q.push_back({c.x + rx * k * std::cos(a), c.y + ry * k * std::sin(a)});
    }
    return smoothClosed(q);
}

PaintPath roundedPolygon(std::span<const CGPoint> q, CGFloat r) {
    PaintPath p;
    const size_t n = q.size();
    if (n < 3) return polygon(q);
    auto cut = [r](CGPoint corner, CGPoint toward) {
        const CGFloat d = distance(corner, toward);
        // A cut takes at most half a side, so the cuts from its two corners cannot overlap: r 10
        // on a side of 12 stops at the midpoint. Coinciding corners are not cut.
        return lerp(corner, toward, d > 0 ? std::min(r / d, 0.5) : 0);
    };
    for (size_t i = 0; i < n; ++i) {
        const CGPoint prev = q[(i + n - 1) % n], corner = q[i], next = q[(i + 1) % n];
        const CGPoint a = cut(corner, prev), b = cut(corner, next);
        if (i == 0)
            p.moveTo(a);
        else
            p.lineTo(a);
        p.quadTo(corner, b);
    }
    p.close();
    return p;
}

PaintPath openLine(std::span<const CGPoint> points) {
    PaintPath p;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            p.moveTo(points[i]);
        else
            p.lineTo(points[i]);
    }
    return p;
}

PaintPath polygon(std::span<const CGPoint> corners) {
    PaintPath p = openLine(corners);
    if (!corners.empty()) p.close();
    return p;
}

PaintPath tube(std::span<const CGPoint> spine, std::span<const CGFloat> radii) {
    const size_t n = std::min(spine.size(), radii.size());
    if (n == 0) return {};
    if (n == 1) return circle(spine[0], radii[0]);
    std::vector<CGPoint> left, right;
    // Runs from the previous to the next spine point, or along the single neighbouring segment at
    // an end; the minimum distance avoids dividing by zero where points coincide.
    auto direction = [&](size_t i) {
        const CGPoint a = spine[i == 0 ? 0 : i - 1], b = spine[std::min(i + 1, n - 1)];
        const CGFloat d = std::max(distance(a, b), 1e-9);
        return CGVector{(b.x - a.x) / d, (b.y - a.y) / d};
    };
    for (size_t i = 0; i < n; ++i) {
        const CGVector t = direction(i);
        left.push_back({spine[i].x - t.dy * radii[i], spine[i].y + t.dx * radii[i]});
        right.push_back({spine[i].x + t.dy * radii[i], spine[i].y - t.dx * radii[i]});
    }
    // Round ends: half circles of a few points around the first and the last point.
    std::vector<CGPoint> ring;
    const CGVector te = direction(n - 1), ts = direction(0);
    const CGFloat ae = std::atan2(te.dy, te.dx), as = std::atan2(ts.dy, ts.dx);
    for (const CGPoint& p : left) ring.push_back(p);
    // k skips 0 and 4 because those angles are the last left and right points themselves. The ring
    // goes up the left side, round the end, back down the right side and round the start.
    for (int k = 1; k < 4; ++k) ring.push_back(polar(spine[n - 1], ae + pi / 2 - pi * k / 4, radii[n - 1]));
    for (size_t i = n; i-- > 0;) ring.push_back(right[i]);
    for (int k = 1; k < 4; ++k) ring.push_back(polar(spine[0], as - pi / 2 - pi * k / 4, radii[0]));
    return smoothClosed(ring);
}

// ---- Turning figures

CGPoint View::at(Vec3 p) const {
    const CGFloat c = std::cos(yaw), s = std::sin(yaw);
    // A parallel projection: distance from the viewer does not change the size. At yaw pi/2 the
    // forward axis vanishes from x and becomes the whole of depth().
    return {origin.x + p.x * c - p.z * s, origin.y - p.y};
}

CGFloat View::depth(Vec3 p) const {
    return p.x * std::sin(yaw) + p.z * std::cos(yaw);
}

namespace {
// A head-space direction turned by pitch (about z) and then yaw (about y).
Vec3 turned(Vec3 v, CGFloat yaw, CGFloat pitch) {
    const CGFloat cp = std::cos(pitch), sp = std::sin(pitch);
    // Pitch comes first, while the nose still lies along x, so it lifts the nose whichever way yaw
    // then turns the head.
    const Vec3 a{v.x * cp - v.y * sp, v.x * sp + v.y * cp, v.z};
    const CGFloat cy = std::cos(yaw), sy = std::sin(yaw);
    return {a.x * cy - a.z * sy, a.y, a.x * sy + a.z * cy};
}
} // namespace

CGPoint Globe::at(Vec3 local) const {
    return onScreen(turned(local, yaw, pitch));
}

// Applies the same turn and roll as at(), but with y up and depth kept, so project(view(p)) equals
// at(p). Depth scales by rx because the head is as deep as it is wide.
Vec3 Globe::view(Vec3 local) const {
    const Vec3 t = turned(local, yaw, pitch);
    const CGFloat x = t.x * rx, y = t.y * ry, c = std::cos(roll), s = std::sin(roll);
    // Roll turns clockwise on screen (y down), which is counter-clockwise with y up.
    return {x * c + y * s, -x * s + y * c, t.z * rx};
}

Vec3 reach3(Vec3 root, Vec3 target, CGFloat a, CGFloat b, Vec3 bend) {
    Vec3 d{target.x - root.x, target.y - root.y, target.z - root.z};
    const CGFloat len = std::hypot(d.x, d.y, d.z);
    const CGFloat dist = std::clamp(len, std::abs(a - b) + 1e-6, a + b - 1e-6);
    // With root and target in one place there is no direction to follow, so the limb is taken to
    // point straight down.
    if (len < 1e-9) d = {0, -1, 0};
    const CGFloat k = 1 / std::max(len, 1e-9);
    const Vec3 u = len < 1e-9 ? Vec3{0, -1, 0} : Vec3{d.x * k, d.y * k, d.z * k};
    // The bend direction made square to the limb.
    const CGFloat along = bend.x * u.x + bend.y * u.y + bend.z * u.z;
    Vec3 n{bend.x - u.x * along, bend.y - u.y * along, bend.z - u.z * along};
    const CGFloat nl = std::hypot(n.x, n.y, n.z);
    if (nl < 1e-9)
        n = {u.y, -u.x, 0};
    else
        n = {n.x / nl, n.y / nl, n.z / nl};
    // x is how far along the line to the target the joint lies, y how far out from it. Bones 3 and
    // 4 at distance 5 give x = 18 / 10 = 1.8 and y = sqrt(9 - 3.24) = 2.4.
    const CGFloat x = (a * a - b * b + dist * dist) / (2 * dist), y = std::sqrt(std::max(a * a - x * x, 0.0));
    return {root.x + u.x * x + n.x * y, root.y + u.y * x + n.y * y, root.z + u.z * x + n.z * y};
}

CGPoint Globe::onScreen(Vec3 t) const {
    const CGFloat x = t.x * rx, y = -t.y * ry, c = std::cos(roll), s = std::sin(roll);
    return {centre.x + x * c - y * s, centre.y + x * s + y * c};
}

CGFloat Globe::depth(Vec3 local) const {
    return turned(local, yaw, pitch).z;
}

Vec3 Globe::surface(CGFloat lon, CGFloat lat, CGFloat r) {
    return {r * std::cos(lat) * std::cos(lon), r * std::sin(lat), r * std::cos(lat) * std::sin(lon)};
}

PaintPath Globe::outline(CGFloat scale) const {
    // The convex hull of the projected surface.
    std::vector<CGPoint> q;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 24; ++j) {
            // The half step in latitude keeps the rows off the poles, where all 24 longitudes
            // would fall on one point.
            const CGFloat lat = -pi / 2 + pi * (i + 0.5) / 12, lon = 2 * pi * j / 24;
            q.push_back(at(surface(lon, lat, scale)));
        }
    std::vector<CGPoint> hull = convexHull(std::move(q));
    // The hull of a sampled ellipsoid lies a little inside it: grown back out to the true rim.
    const CGFloat grow = 1 / std::cos(pi / 24);
    for (CGPoint& p : hull) p = {centre.x + (p.x - centre.x) * grow, centre.y + (p.y - centre.y) * grow};
    return smoothClosed(hull);
}

PaintPath Globe::patch(std::span<const CGPoint> lonLat, CGFloat r) const {
    std::vector<CGPoint> q;
    for (const CGPoint& ll : lonLat) {
        Vec3 t = turned(surface(ll.x, ll.y, r), yaw, pitch);
        // A point turned away is pressed onto the rim, so a patch that wraps round the side ends there.
        if (t.z < 0) {
            const CGFloat d = std::max(std::hypot(t.x, t.y), 1e-9);
            // Pressed slightly past the rim, to 1.04 of r, so that clipping to the head cuts the
            // patch at the edge without leaving a gap. Depth is dropped, as onScreen does not use
            // it.
            t = {t.x * r / d * 1.04, t.y * r / d * 1.04, 0};
        }
        q.push_back(onScreen(t));
    }
    return smoothClosed(q);
}

// ---- Rigs

Pose blend(const Pose& a, const Pose& b, CGFloat t) {
    Pose out(a.size());
    // The result has a's length, and a channel that b lacks keeps a's value. t is not clamped
    // here.
    for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] + ((i < b.size() ? b[i] : a[i]) - a[i]) * t;
    return out;
}

CGFloat ease(CGFloat t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

Pose tween(std::span<const Pose> keys, std::span<const CGFloat> times, CGFloat t) {
    if (keys.empty()) return {};
    const size_t n = std::min(keys.size(), times.size());
    if (n == 0 || t <= times[0]) return keys[0];
    for (size_t k = 0; k + 1 < n; ++k) {
        // The first key time beyond t ends the current interval. With times 0, 0.2 and 1, t = 0.4
        // is a quarter of the way through the second one, which eases to about 0.16.
        if (t < times[k + 1]) {
            const CGFloat span = times[k + 1] - times[k];
            return blend(keys[k], keys[k + 1], ease(span > 0 ? (t - times[k]) / span : 1));
        }
    }
    return keys[n - 1];
}

Pose cycle(std::span<const Pose> keys, CGFloat phase) {
    const size_t n = keys.size();
    if (n == 0) return {};
    // Taking off the floor wraps any phase, negative ones included: -0.25 becomes 0.75. With 4
    // keys, phase 0.6 gives x = 2.4, so the pose lies 0.4 of the way from key 2 to key 3, and key
    // 0 is the one after.
    const CGFloat x = (phase - std::floor(phase)) * CGFloat(n);
    // The remainder matters when rounding brings x up to n itself; that is key 0 again.
    const size_t i = size_t(x) % n;
    const CGFloat u = x - std::floor(x), u2 = u * u, u3 = u2 * u;
    const Pose &p0 = keys[(i + n - 1) % n], &p1 = keys[i], &p2 = keys[(i + 1) % n], &p3 = keys[(i + 2) % n];
    // All keys must have the same length: unlike blend(), the sum below reads every neighbour
    // without checking its size. Between keys a channel may swing a little past the key values.
    Pose out(p1.size());
    for (size_t c = 0; c < out.size(); ++c)
        out[c] = 0.5 * (2 * p1[c] + (p2[c] - p0[c]) * u + (2 * p0[c] - 5 * p1[c] + 4 * p2[c] - p3[c]) * u2 +
                        (3 * p1[c] - p0[c] - 3 * p2[c] + p3[c]) * u3);
    return out;
}

CGPoint Rig::Joint::map(CGPoint local) const {
    const CGFloat c = std::cos(angle), s = std::sin(angle);
    return {at.x + local.x * c - local.y * s, at.y + local.x * s + local.y * c};
}

// The parent has to be added before its children, because solve() goes through the bones once in
// index order.
int Rig::bone(int parent, CGPoint offset, CGFloat rest) {
    bones.push_back({parent, offset, rest});
    return int(bones.size()) - 1;
}

std::vector<Rig::Joint> Rig::solve(std::span<const CGFloat> angles, CGPoint root, CGFloat turn) const {
    std::vector<Joint> joints(bones.size());
    const Joint base{root, turn};
    for (size_t i = 0; i < bones.size(); ++i) {
        const Bone& b = bones[i];
        const Joint& parent = b.parent < 0 ? base : joints[size_t(b.parent)];
        // Bones beyond the end of the pose stay at their rest angle, and channels beyond the last
        // bone are ignored.
        const CGFloat a = i < angles.size() ? angles[i] : 0;
        // Angles add up down the tree, so turning a bone carries all its descendants along. A
        // parent at (100, 50) turned by pi/2 puts a child with offset (20, 0) at (100, 70).
        joints[i] = {parent.map(b.offset), parent.angle + b.rest + a};
    }
    return joints;
}

} // namespace kestrove::artwork
