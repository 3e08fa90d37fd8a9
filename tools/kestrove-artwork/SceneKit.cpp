/*
 * Paints the parts of a winter scene onto a PaintContext, from sky, mountains and snowy ground to
 * trees, fences, lamps and whole houses. A Ground keeps a height line sampled in order of x, which
 * the snow and fence painters query for their footing, and a Plane carries the haze, scale and
 * line weight that fade colours with distance. Painting order is depth order, so moving a call
 * changes what is hidden. Scattered details take their values from a Seeded in sequence, so adding
 * or dropping one draw shifts the later ones. Here y grows downward, so heights are subtracted
 * from a foot or base.
 */
#include "SceneKit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace kestrove::artwork::scenery {

namespace {

constexpr CGFloat pi = std::numbers::pi;

// The curve passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only set the slopes there. For x
// values 0, 10, 20, 30 and t = 0.5 the square and cube terms cancel, leaving 0.5 * (20 + 20 * 0.5)
// = 15.
CGPoint catmullRom(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, CGFloat t) {
    const CGFloat t2 = t * t, t3 = t2 * t;
    auto f = [&](CGFloat a, CGFloat b, CGFloat c, CGFloat d) {
        return 0.5 *
               (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
    };
    return {f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)};
}

// The convex hull of the points, as a polygon.
PaintPath hull(std::vector<CGPoint> q) {
    return polygon(convexHull(std::move(q)));
}

// A mound of snow over `foot`: a dome outlined along its top only, so it sits in the snow around it.
void mound(PaintContext& g, const Plane& p, CGPoint foot, CGFloat rx, CGFloat ry, const SnowTone& s) {
    PaintPath dome;
    dome.moveTo({foot.x - rx, foot.y});
    // The two control points lie 1.2 and 1.35 ry above the foot, which puts the top of the curve
    // about 0.96 ry up, a little right of the middle.
    dome.cubicTo({foot.x - rx * 0.7, foot.y - ry * 1.2}, {foot.x + rx * 0.5, foot.y - ry * 1.35},
                 {foot.x + rx, foot.y});
    // The copy is taken while the dome is still open. The fill needs the sagging lower edge added
    // below, but the stroke at the end must run over the top only.
    PaintPath body = dome;
    body.quadTo({foot.x, foot.y + ry * 0.35}, {foot.x - rx, foot.y});
    body.close();
    vertical(g, body, {p.tint(s.lit), p.tint(s.base)});
    if (p.line > 0) g.stroke(dome, p.ink(), p.line * 0.8);
}

} // namespace

// Takes two opposite corners, while addRect wants an origin and a size: corners (10, 20) and (30,
// 50) become a width of 20 and a height of 30. Callers pass the smaller coordinates first.
PaintPath rect(CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1) {
    PaintPath p;
    p.addRect({x0, y0, x1 - x0, y1 - y0});
    return p;
}

void sky(PaintContext& g, std::initializer_list<RGBA> colors, CGFloat bottom) {
    vertical(g, rect(0, 0, W, bottom), colors);
}

// Positive k moves the three colours toward the cool shadow, negative k toward the light, and 0
// leaves them as they are. On the light side each colour moves toward its lighter neighbour: k =
// -0.25 takes base a quarter of the way to light and dark a quarter of the way to base, while
// light goes an eighth of the way to white.
Tone turned(const Tone& t, CGFloat k) {
    if (k >= 0) return {mix(t.light, coolShadow, k), mix(t.base, coolShadow, k), mix(t.dark, coolShadow, k)};
    const CGFloat u = -k;
    return {mix(t.light, RGBA::white, u * 0.5), mix(t.base, t.light, u), mix(t.dark, t.base, u)};
}

// ---- Planes

RGBA Plane::tint(const RGBA& c) const {
    // The colour's own alpha is put back after mixing, so haze changes the hue but not how
    // transparent a translucent colour is.
    return mix(c, haze, veil).withAlpha(c.a());
}

Tone Plane::tone(const Tone& t) const {
    return {tint(t.light), tint(t.base), tint(t.dark)};
}

RGBA Plane::ink() const {
    // The outline takes a tenth less haze than the fills, so it still shows faintly at full veil.
    // The namespace is spelled out because plain ink would name this method.
    return mix(artwork::ink, haze, veil * 0.9);
}

// Haze removes shadow faster than shine: at veil 1 the shadow is gone but 40 percent of the shine
// remains. At veil 0.5, a shadow of 0.45 becomes 0.225 and a shine of 0.2 becomes 0.14.
Shade Plane::shade(CGFloat shadow, CGFloat shine) const {
    Shade s;
    s.shadow = shadow * (1 - veil);
    s.shine = shine * (1 - 0.6 * veil);
    s.width = line;
    s.line = ink();
    return s;
}

// ---- Ground

Ground::Ground(CGFloat base, CGFloat amplitude, uint64_t seed, int waves) {
    Seeded r{seed};
    std::array<CGFloat, 8> phase{}, freq{}, amp{};
    // The three arrays hold eight waves, so the count must stay within them; zero or less still
    // gives one wave.
    waves = std::clamp(waves, 1, 8);
    for (int k = 0; k < waves; ++k) {
        phase[size_t(k)] = r.range(0, 2 * pi);
        // Wave k crosses the picture about k + 1 times, with the count stretched or squeezed at
        // random so the crests do not line up in a regular pattern. Its height shrinks by the same
        // k + 1, so three waves stray at most 1 + 1/2 + 1/3, about 1.83 times the amplitude, from
        // the base.
        freq[size_t(k)] = (k + 1) * r.range(0.8, 1.3) * 2 * pi / W;
        amp[size_t(k)] = amplitude / (k + 1);
    }
    // Samples are added with x rising, which the binary search in at() depends on. They start 40
    // outside the left edge, and the last one may fall short of W + 40 by less than one step; at()
    // holds its height from there on.
    for (int x = -40; x <= W + 40; x += 16) {
        CGFloat y = base;
        for (int k = 0; k < waves; ++k)
            y -= amp[size_t(k)] * std::sin(freq[size_t(k)] * x + phase[size_t(k)]);
        q.push_back({CGFloat(x), y});
    }
}

// The points must come in order of x, since the samples keep their order and at() searches them.
// No points leave the ground empty, and a single point gives level ground at its height.
Ground::Ground(std::span<const CGPoint> p) {
    const long n = long(p.size());
    if (n == 0) return;
    // Clamping the index repeats the end points, so the first and last segments also have the four
    // points catmullRom needs.
    auto P = [&](long i) { return p[size_t(std::clamp(i, 0L, n - 1))]; };
    // The line is carried level to 40 outside the picture only when the first point lies inside
    // that limit. Adding it otherwise would put the samples out of order.
    if (p[0].x > -40) q.push_back({-40, p[0].y});
    for (long i = 0; i + 1 < n; ++i)
        for (int s = 0; s < 16; ++s) q.push_back(catmullRom(P(i - 1), P(i), P(i + 1), P(i + 2), s / 16.0));
    // Each segment above stops one sample short of its end, because the next segment begins there,
    // so the final point has to be added by itself. Three points give 2 * 16 + 1 = 33 samples,
    // besides the level ends.
    q.push_back(p[size_t(n - 1)]);
    if (p[size_t(n - 1)].x < W + 40) q.push_back({W + 40, p[size_t(n - 1)].y});
}

// Heights between samples are interpolated, and past either end the nearest end's height holds. An
// empty ground answers H.
CGFloat Ground::at(CGFloat x) const {
    if (q.empty()) return H;
    if (x <= q.front().x) return q.front().y;
    if (x >= q.back().x) return q.back().y;
    // The two tests above place x strictly between the first and last sample, so the search result
    // is neither the beginning nor the end, and the sample before it exists.
    const auto it = std::lower_bound(q.begin(), q.end(), x, [](CGPoint a, CGFloat v) { return a.x < v; });
    const CGPoint b = *it, a = *(it - 1);
    // With samples (0, 100) and (16, 108), x = 4 gives 100 + 8 * 4 / 16 = 102. The width test
    // keeps two samples at one x from causing a division by zero.
    return b.x > a.x ? a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) : b.y;
}

// The line runs on level far past both edges, so that strokes along it never end inside the picture.
PaintPath Ground::crest() const {
    PaintPath p;
    if (q.empty()) return p;
    p.moveTo({q.front().x - 1200, q.front().y});
    for (const CGPoint c : q) p.lineTo(c);
    p.lineTo({q.back().x + 1200, q.back().y});
    return p;
}

PaintPath Ground::area(CGFloat bottom) const {
    PaintPath p = crest();
    // An empty ground has no first or last sample to drop the sides from, so the empty path goes
    // back as it is.
    if (q.empty()) return p;
    p.lineTo({q.back().x + 1200, bottom});
    p.lineTo({q.front().x - 1200, bottom});
    p.close();
    return p;
}

// Works on a copy, so the original ground keeps its height. A positive dy moves the line down the
// picture.
Ground Ground::lowered(CGFloat dy) const {
    Ground g;
    g.q = q;
    for (CGPoint& c : g.q) c.y += dy;
    return g;
}

// ---- Snow

void snowBank(PaintContext& g, const Ground& ground, const Plane& p, const SnowTone& s, CGFloat reach) {
    const PaintPath area = ground.area(), crest = ground.crest();
    const CGRect b = area.bounds();
    g.save();
    g.clip(area);
    g.linearGradient(Gradient{{{0, p.tint(s.base)}, {1, p.tint(s.shade)}}}, {0, b.minY()},
                     {0, b.minY() + reach * 2.6}, {true, true});
    // The light gathers on the crest and fades down the slope.
    constexpr int steps = 30;
    // Thirty faint strokes, widest first, add up where they overlap: a point on the crest lies
    // under all of them and ends about 87 percent covered, while the outer edge gets one layer.
    // Each is centred on the crest, so the light reaches down the slope by reach, and the clip
    // removes the half above the snow.
    for (int k = steps; k >= 1; --k) g.stroke(crest, p.tint(s.lit).withAlpha(0.065f), 2 * reach * k / steps);
    // Slopes that fall away to the right turn from the light.
    for (int k = 1; k <= 3; ++k) {
        // Taking away the area moved left by d and up by 0.12 d leaves the places where the ground
        // falls by more than 0.12 per unit toward the right. Gentler slopes and those rising to
        // the right stay untouched. The three shifts overlap near the surface, so the shade is
        // deepest there.
        const CGFloat d = reach * 0.3 * k;
        g.fill(area.subtracted(area.translated(-d, -d * 0.12)), p.tint(s.shade).withAlpha(0.16f));
    }
    // The clip has to be lifted before the outline is drawn, or it would cut off the half of the
    // line that lies above the crest.
    g.restore();
    if (p.line > 0) g.stroke(crest, p.ink(), p.line);
}

void glitter(PaintContext& g, const Ground& ground, const Plane& p, uint64_t seed, int count, CGFloat depth,
             CGFloat size, CGFloat x0, CGFloat x1) {
    Seeded r{seed};
    const float fade = float(1 - 0.7 * p.veil);
    for (int i = 0; i < count; ++i) {
        // Squaring t crowds the sparkles near the crest: t = 0.5 lands only a quarter of the way
        // down. The extra 2 * size keeps them off the crest line itself.
        const CGFloat x = r.range(x0, x1), t = r.next(), y = ground.at(x) + size * 2 + depth * t * t;
        const CGFloat sz = size * r.range(0.35, 1.0) * (1 - 0.5 * t);
        const float a = float(r.range(0.5, 0.95)) * fade;
        g.fill(circle({x, y}, sz), RGBA(1, 1, 1, a));
        // About one sparkle in fourteen also gets a cross of thin rays, its upright shorter than
        // its crossbar.
        if (r.next() < 0.07) {
            const CGFloat l = sz * 5;
            g.stroke(openLine(std::array{CGPoint{x - l, y}, CGPoint{x + l, y}}), RGBA(1, 1, 1, a * 0.6f),
                     sz * 0.5);
            g.stroke(openLine(std::array{CGPoint{x, y - l * 0.7}, CGPoint{x, y + l * 0.7}}),
                     RGBA(1, 1, 1, a * 0.6f), sz * 0.5);
        }
    }
}

void ripples(PaintContext& g, const Ground& ground, const Plane& p, const SnowTone& s, uint64_t seed,
             int count, CGFloat depth, CGFloat x0, CGFloat x1) {
    Seeded r{seed};
    for (int i = 0; i < count; ++i) {
        const CGFloat t = r.next(), dy = depth * (0.08 + 0.92 * t);
        // Ripples further down the slope, with a larger t, are longer and wider, as if nearer the
        // viewer. Moving the range of x left by half the length keeps the middle of each ripple,
        // not its start, between x0 and x1.
        const CGFloat len = r.range(90, 300) * p.scale * (0.5 + t),
                      x = r.range(x0 - len * 0.5, x1 - len * 0.5);
        const CGFloat wave = r.range(2, 6) * p.scale, phase = r.range(0, 2 * pi);
        std::vector<CGPoint> q;
        for (CGFloat u = 0; u <= len; u += 16)
            q.push_back({x + u, ground.at(x + u) + dy + wave * std::sin(u / len * pi * 1.4 + phase)});
        // A ripple shorter than the sampling step has only its first point, too few for a line.
        if (q.size() < 2) continue;
        const CGFloat wdt = (3 + 5 * t) * p.scale;
        const float a = float(0.07 + 0.06 * t);
        const PaintPath line = smoothOpen(q);
        // The wide faint stroke under the narrower one softens the edge of the hollow, and the
        // light stroke shifted up gives it a lit lip.
        g.stroke(line, p.tint(s.shade).withAlpha(a), wdt * 2.2);
        g.stroke(line, p.tint(s.shade).withAlpha(a), wdt);
        g.stroke(line.translated(0, -wdt * 0.9), p.tint(s.lit).withAlpha(0.3f), wdt * 0.6);
    }
}

void footprints(PaintContext& g, std::span<const CGPoint> path, CGFloat size, const SnowTone& s) {
    // Prints are laid between neighbouring points, so a path of fewer than two points leaves none.
    for (size_t i = 1; i < path.size(); ++i) {
        const CGPoint a = path[i - 1], b = path[i];
        const CGFloat len = distance(a, b), angle = std::atan2(b.y - a.y, b.x - a.x);
        // Prints shrink and close up toward the top of the picture, as if further away. The
        // spacing uses the size at the segment's start, while each print is sized again where it
        // falls.
        const CGFloat grow0 = 0.5 + 0.5 * a.y / H;
        // With size 10 and a start at y = H, a segment of 200 holds 200 / 26, that is 7 steps. A
        // segment too short for one step still gets a print. The size must be above zero because
        // it divides the length.
        const int steps = std::max(1, int(len / (size * 2.6 * grow0)));
        for (int k = 0; k < steps; ++k) {
            // The half step keeps prints away from the ends of a segment, so two do not fall
            // together where segments meet.
            const CGPoint c = lerp(a, b, (k + 0.5) / steps);
            const CGFloat grow = 0.4 + 0.6 * c.y / H, side = (k % 2 ? 1 : -1) * size * 0.55 * grow;
            // Alternate steps go to opposite sides of the path, at right angles to its direction.
            const CGPoint f = polar(c, angle + pi / 2, side);
            softSpot(g, f, size * 0.5 * grow, size * 0.28 * grow, coolShadow, 0.32);
            g.fill(ellipse(offset(f, 0, size * 0.12 * grow), size * 0.34 * grow, size * 0.1 * grow),
                   s.lit.withAlpha(0.6f));
        }
    }
}

void sledTracks(PaintContext& g, std::span<const CGPoint> path, CGFloat gauge, const SnowTone& s) {
    for (int side : {-1, 1}) {
        std::vector<CGPoint> q;
        // The runners draw together with distance: at y = H they are a full gauge apart, at y = 0
        // only 0.3 of it. With a gauge of 40 halfway down the picture the factor is 0.65, so each
        // runner lies 13 from the middle.
        for (const CGPoint c : path) q.push_back({c.x + side * gauge * (0.3 + 0.7 * c.y / H) / 2, c.y});
        const PaintPath line = smoothOpen(q);
        g.stroke(line, coolShadow.withAlpha(0.18f), gauge * 0.16);
        g.stroke(line.translated(0, gauge * 0.05), s.lit.withAlpha(0.5f), gauge * 0.05);
    }
}

// ---- Shadows and light

void contactShadow(PaintContext& g, CGPoint c, CGFloat rx, CGFloat ry, CGFloat alpha) {
    softSpot(g, c, rx, ry, coolShadow, alpha);
}

void castShadow(PaintContext& g, CGPoint foot, CGFloat length, CGFloat width, CGFloat alpha) {
    g.save();
    // Moving the origin to the foot before rotating makes the shadow turn about the foot, so it
    // tilts down to the right without coming loose from it.
    g.translate(foot.x, foot.y);
    g.rotate(0.08);
    // The spot is centred at 0.42 of the length with a radius of 0.58, so it ends exactly at
    // length and starts a little behind the foot, leaving no gap at the base.
    softSpot(g, {length * 0.42, width * 0.12}, length * 0.58, width * 0.5, coolShadow, alpha);
    g.restore();
}

void lightPool(PaintContext& g, CGPoint c, CGFloat rx, CGFloat ry, const RGBA& color, CGFloat alpha) {
    softSpot(g, c, rx, ry, color, alpha);
    // A smaller, whiter spot over the first makes the middle of the pool look brighter than its
    // rim.
    softSpot(g, c, rx * 0.45, ry * 0.45, mix(color, RGBA::white, 0.45), alpha * 0.55);
}

// ---- Trees, bushes and fences

void pine(PaintContext& g, const Plane& p, CGPoint foot, CGFloat h, uint64_t seed, const Tone& needles,
          const SnowTone& snow) {
    Seeded r{seed};
    // Taller trees get more tiers: a height of 200 gives four, and anything up to 110 gives three.
    const int tiers = h > 320 ? 5 : h > 110 ? 4 : 3;
    const CGFloat top = foot.y - h, bottom = foot.y - h * 0.1, span = bottom - top;
    const CGFloat widest = h * 0.34 * r.range(0.88, 1.1);
    const Tone t = p.tone(needles), st = p.tone(snow.tone());
    // The snow's outline is thinner than that of the needles.
    const Shade ts = p.shade(0.45, 0.2), ss = p.lined(p.line * 0.8).shade(0.25, 0.45);
    const CGFloat shadow = 1 - p.veil;
    contactShadow(g, offset(foot, widest * 0.1, 0), widest * 0.85, std::max(3.0, h * 0.03), 0.4 * shadow);
    castShadow(g, foot, h * 0.75, widest * 0.8, 0.2 * shadow);
    const CGFloat tw = h * 0.03 + 1.5;
    paintShape(g, rect(foot.x - tw, bottom - span * 0.2, foot.x + tw, foot.y + 2), p.tone(Tone::of(0x6a4028)),
               ts);
    // Painted from the lowest tier up, so each tier overlaps the one beneath it.
    for (int i = tiers - 1; i >= 0; --i) {
        const CGFloat f0 = CGFloat(i) / tiers, f1 = CGFloat(i + 1) / tiers;
        // Scaling only the top by 0.74 starts a tier inside the one above, so no trunk shows
        // between them. With four tiers, the second starts at 0.185 of the span while the first
        // reaches down to 0.25.
        const CGFloat ya = top + span * f0 * 0.74, yb = top + span * f1;
        // The half width grows toward the ground: with four tiers the factor goes from 0.46 at the
        // top tier to 1 at the bottom, before the random variation.
        const CGFloat hw = widest * (0.28 + 0.72 * f1) * r.range(0.92, 1.08);
        const CGPoint apex{foot.x + (i == 0 ? r.range(-0.01, 0.01) * h : 0), ya};
        const CGPoint rt{foot.x + hw, yb - hw * 0.2}, lt{foot.x - hw, yb - hw * 0.16};
        const CGPoint cr{foot.x + hw * 0.3, ya + (yb - ya) * 0.62},
            cl{foot.x - hw * 0.3, ya + (yb - ya) * 0.62};
        PaintPath tier;
        tier.moveTo(apex);
        tier.quadTo(cr, rt);
        const int k = hw > 60 ? 4 : 3;
        CGPoint from = rt;
        // The lower edge runs from the right tip to the left in scallops. The last one ends
        // exactly on the left tip, where the curve back to the apex begins.
        for (int j = 1; j <= k; ++j) {
            const CGPoint to =
                j == k ? lt : CGPoint{rt.x + (lt.x - rt.x) * j / k, yb - hw * r.range(0.03, 0.1)};
            tier.quadTo({(from.x + to.x) / 2, yb + hw * 0.14}, to);
            from = to;
        }
        tier.quadTo(cl, apex);
        tier.close();
        paintShape(g, tier, t, ts);
        // Snow along the tier's top, lying lower on the lit side, its edge hanging in lumps.
        auto side = [&](CGFloat s, int dir) {
            // Finds a point on the tier's own side curve, using the same control points as the
            // path above, then moves it slightly outward and up. That keeps the snow resting on
            // the needles however the tier was shaped. Here s is 0 at the apex and 1 at the tip,
            // and dir picks the right or the left side.
            const CGPoint c = dir > 0 ? cr : cl, e = dir > 0 ? rt : lt;
            const CGFloat m = 1 - s;
            return CGPoint{m * m * apex.x + 2 * m * s * c.x + s * s * e.x + dir * 2.5 * p.scale,
                           m * m * apex.y + 2 * m * s * c.y + s * s * e.y - 2 * p.scale};
        };
        const CGFloat reachR = r.range(0.42, 0.62), reachL = r.range(0.55, 0.8);
        PaintPath cap;
        cap.moveTo(offset(apex, 0, -3 * p.scale));
        for (int j = 1; j <= 10; ++j) cap.lineTo(side(reachR * j / 10, 1));
        const CGPoint a = side(reachR, 1), b = side(reachL, -1);
        const int lumps = hw > 50 ? 4 : 2;
        CGPoint prev = a;
        for (int j = 1; j <= lumps; ++j) {
            // The last lump ends exactly on b, where the climb back up the left side starts; only
            // the lumps between are moved up or down.
            const CGPoint next =
                j == lumps ? b : offset(lerp(a, b, CGFloat(j) / lumps), 0, hw * r.range(-0.04, 0.06));
            cap.quadTo({(prev.x + next.x) / 2, std::max(prev.y, next.y) + hw * r.range(0.1, 0.18)}, next);
            prev = next;
        }
        // Starts at 9 because the tenth point is b, already reached, and follows the left side
        // back to the apex.
        for (int j = 9; j >= 0; --j) cap.lineTo(side(reachL * j / 10, -1));
        cap.close();
        paintShape(g, cap, st, ss);
        if (hw > 24 && r.next() < 0.7)
            paintShape(g, ellipse(offset(rt, -hw * 0.1, -hw * 0.03), hw * 0.17, hw * 0.07), st, ss);
        if (hw > 24 && r.next() < 0.7)
            paintShape(g, ellipse(offset(lt, hw * 0.1, -hw * 0.02), hw * 0.19, hw * 0.075), st, ss);
    }
    // Painted last so the snow covers the foot of the trunk.
    mound(g, p, offset(foot, 0, 2), tw * 3.4 + 4, tw * 1.1 + 2, snow);
}

namespace {

struct Limb {
    // The two lists run in step: radii[i] is the half thickness at spine[i], and both must keep
    // the same length for tube.
    std::vector<CGPoint> spine;
    std::vector<CGFloat> radii;
};

// Adds one limb, then calls itself for its side branches and for a thinner continuation from its
// tip. The limb goes in before its children, so the first entry in out is the trunk. The depth
// falls by one with each call, which bounds the recursion, and thin limbs end it sooner.
void grow(std::vector<Limb>& out, Seeded& r, CGPoint start, CGFloat angle, CGFloat length, CGFloat radius,
          int depth, bool trunk = false) {
    Limb l;
    constexpr int n = 4;
    CGFloat a = angle;
    CGPoint at = start;
    l.spine.push_back(at);
    l.radii.push_back(radius);
    for (int i = 1; i <= n; ++i) {
        // Each piece wanders a little from the last. Angles open toward the ground on the right,
        // so the cosine term bends limbs on both sides downward and hardly touches an upright one.
        a += r.range(-0.15, 0.15);
        // Long branches sag a little toward the ground.
        a += 0.04 * std::cos(a);
        at = polar(at, a, length / n);
        l.spine.push_back(at);
        // The radius falls evenly to half at the tip: 1, 0.875, 0.75, 0.625 and 0.5 of the start.
        l.radii.push_back(radius * (1 - 0.5 * i / n));
    }
    // The list gets a copy, and the local limb is used from here on. The calls below add to the
    // same list and may move its contents, so a reference into it would not last.
    out.push_back(l);
    if (depth == 0 || radius < 1.2) return;
    // The trunk forks near its top; branches fork all along.
    const int kids = trunk ? 2 : depth >= 3 ? 2 : r.next() < 0.5 ? 2 : 3;
    for (int k = 0; k < kids; ++k) {
        // Limiting the index to 1 through 3 keeps side branches off both ends, since the tip has
        // its own continuation. For the trunk the range gives 2 or 3, the upper half; other limbs
        // may also fork at 1.
        const size_t i = size_t(std::clamp(int(r.range(trunk ? 0.7 : 0.35, 0.95) * n), 1, n - 1));
        const CGFloat side = k % 2 ? 1 : -1, spread = trunk ? r.range(0.35, 0.6) : r.range(0.45, 0.95);
        grow(out, r, l.spine[i], a + side * spread, length * r.range(0.55, 0.75), l.radii[i] * 0.7,
             depth - 1);
    }
    // The continuation starts almost as thick as the tip it grows from, so the join does not show
    // as a step.
    grow(out, r, at, a + r.range(-0.25, 0.25), length * 0.7, l.radii.back() * 0.95, depth - 1);
}

// Gives the limb's outline after shifting it by dx and dy, scaling its radii by k and then
// widening them by extra. The limb itself is left unchanged, so one limb serves for outline, fill
// and highlights.
PaintPath limbPath(const Limb& l, CGFloat extra, CGFloat dx = 0, CGFloat dy = 0, CGFloat k = 1) {
    std::vector<CGPoint> s = l.spine;
    std::vector<CGFloat> rr = l.radii;
    for (CGPoint& c : s) c = offset(c, dx, dy);
    for (CGFloat& v : rr) v = v * k + extra;
    return tube(s, rr);
}

} // namespace

void bareTree(PaintContext& g, const Plane& p, CGPoint foot, CGFloat h, uint64_t seed, const Tone& bark,
              const SnowTone& snow) {
    Seeded r{seed};
    std::vector<Limb> limbs;
    const CGFloat girth = h * 0.045;
    // Starts straight up, give or take a slight lean. The trunk is the first limb that grow adds,
    // which is why the flare below changes limbs[0].
    grow(limbs, r, foot, -pi / 2 + r.range(-0.06, 0.06), h * 0.42, girth, 4, true);
    // The trunk flares into its roots.
    limbs[0].radii[0] *= 1.35;
    limbs[0].radii[1] *= 1.05;
    const CGFloat shadow = 1 - p.veil;
    contactShadow(g, offset(foot, girth, 0), girth * 5, girth * 1.1, 0.42 * shadow);
    castShadow(g, foot, h * 0.9, girth * 5, 0.18 * shadow);
    const Tone t = p.tone(bark);
    // Every outline under every fill: only the silhouette is drawn.
    for (const Limb& l : limbs) g.fill(limbPath(l, p.line / 2), p.ink());
    // The limbs are first filled in the darkest colour; the lighter layers that follow are shifted
    // up and to the left, so the dark stays along the lower right.
    for (const Limb& l : limbs) g.fill(limbPath(l, 0), t.dark);
    for (const Limb& l : limbs) {
        const CGFloat m = l.radii[l.radii.size() / 2];
        // Limbs this thin keep the single dark fill, as the shifted layers would hardly show.
        if (m < 1.5) continue;
        const PaintPath body = limbPath(l, 0);
        g.save();
        // The lighter layers are shifted, so without the clip they would spill past the limb on
        // its upper left.
        g.clip(body);
        g.fill(limbPath(l, 0, -m * 0.35, -m * 0.25, 0.95), t.base);
        g.fill(limbPath(l, 0, -m * 0.7, -m * 0.45, 0.45), t.light.withAlpha(0.6f));
        g.restore();
    }
    // Snow along the top of every branch that is not too steep.
    std::vector<PaintPath> strips;
    for (const Limb& l : limbs) {
        const CGPoint a = l.spine.front(), b = l.spine.back();
        // Compares rise with run from one end to the other, and the run counts as at least 1 so an
        // upright limb does not divide by zero. A limit of 1.4 is about 54 degrees: 10 across and
        // 20 up gives 2 and carries no snow.
        const CGFloat steep = std::abs(b.y - a.y) / std::max(1.0, std::abs(b.x - a.x));
        const CGFloat m = l.radii[l.radii.size() / 2];
        if (steep > 1.4 || m < 1.2) continue;
        Limb s = l;
        for (size_t i = 0; i < s.spine.size(); ++i) {
            // The line is raised by the bark's radius, so this has to come before the radius is
            // cut down to the snow's own in the next step.
            s.spine[i].y -= s.radii[i] * 0.75;
            s.radii[i] = s.radii[i] * 0.62 + 0.8 * p.scale;
        }
        strips.push_back(limbPath(s, 0));
    }
    if (p.line > 0)
        for (const PaintPath& s : strips) g.stroke(s, p.ink(), p.line * 0.7);
    // The fills come after the outlines of the whole set, so where strips meet no line runs across
    // the snow.
    for (const PaintPath& s : strips) vertical(g, s, {p.tint(snow.lit), p.tint(snow.base)});
    mound(g, p.lined(p.line * 0.7), offset(foot, 0, 3), girth * 2, girth * 0.8, snow);
}

void bush(PaintContext& g, const Plane& p, CGPoint foot, CGFloat w, uint64_t seed, const Tone& leaves,
          const SnowTone& snow, const RGBA* berries) {
    Seeded r{seed};
    contactShadow(g, offset(foot, w * 0.05, 0), w * 0.62, w * 0.09, 0.4 * (1 - p.veil));
    PaintPath body;
    for (int i = 0; i < 5; ++i) {
        // The five lobes stand at u = -1, -0.5, 0, 0.5 and 1; the outer ones are up to a quarter
        // narrower and sit lower, which rounds the bush off.
        const CGFloat u = (i - 2) / 2.0, rx = w * r.range(0.2, 0.26) * (1 - 0.25 * std::abs(u));
        const PaintPath lobe = lumpy({foot.x + u * w * 0.3, foot.y - rx * 0.8 - w * 0.1 * (1 - std::abs(u))},
                                     rx, rx * 0.9, 9, r, 0.12);
        // The first lobe starts the outline, and the rest are merged into it, so the bush gets one
        // contour without inner lines.
        body = body.isEmpty() ? lobe : body.united(lobe);
    }
    // Cuts the lobes off just below the foot, giving the bush a flat base.
    body = body.intersected(rect(foot.x - w, foot.y - w, foot.x + w, foot.y + w * 0.03));
    paintShape(g, body, p.tone(leaves), p.shade(0.45, 0.22));
    g.save();
    g.clip(body);
    for (int i = 0; i < 14; ++i) {
        const CGPoint c{foot.x + r.range(-0.45, 0.45) * w, foot.y - r.range(0.05, 0.5) * w};
        PaintPath leaf;
        leaf.moveTo(offset(c, -w * 0.05, 0));
        leaf.quadTo(offset(c, 0, -w * 0.04), offset(c, w * 0.05, 0));
        g.stroke(leaf, p.tint(leaves.dark).withAlpha(0.7f), std::max(1.5, w * 0.012));
    }
    g.restore();
    // The berries are optional: a null pointer leaves them out and takes no random values. They
    // are painted before the snow, so the cap hides those near the top.
    if (berries)
        for (int i = 0; i < 7; ++i) {
            const CGPoint c{foot.x + r.range(-0.36, 0.36) * w, foot.y - r.range(0.12, 0.34) * w};
            paintShape(
                g, circle(c, w * 0.035),
                p.tone(Tone{mix(*berries, RGBA::white, 0.45), *berries, mix(*berries, coolShadow, 0.45)}),
                p.lined(p.line * 0.6).shade(0.2, 0.6));
        }
    // Removing the bush moved right and mostly down from the bush itself leaves a strip along its
    // top, thickest where the outline faces up.
    const PaintPath cap = body.subtracted(body.translated(w * 0.03, w * 0.12));
    paintShape(g, cap, p.tone(snow.tone()), p.lined(p.line * 0.8).shade(0.2, 0.45));
}

void fence(PaintContext& g, const Plane& p, const Ground& ground, CGFloat x0, CGFloat x1, CGFloat spacing,
           CGFloat height, CGFloat sink, const Tone& wood, const SnowTone& snow) {
    const Tone wt = p.tone(wood), st = p.tone(snow.tone());
    const Shade ws = p.shade(0.3, 0.25), ss = p.lined(p.line * 0.8).shade(0.2, 0.4);
    const CGFloat pw = spacing * 0.3, rh = height * 0.11;
    // Posts, rails and drift take their footing from here, so the fence follows the ground, moved
    // down by sink.
    auto foot = [&](CGFloat x) { return ground.at(x) + sink; };
    // The fence's shadow on the snow behind it, to the lower right.
    for (CGFloat x = x0; x <= x1 + 0.5; x += spacing)
        castShadow(g, {x, foot(x)}, height * 0.7, pw * 1.4, 0.16);
    for (CGFloat v : {0.32, 0.72}) {
        std::vector<CGPoint> top, under;
        // The rails are sampled every 20 so they bend with the ground, and they reach one picket
        // width beyond the end posts. The 0.5 in the limit allows for rounding in the repeated
        // additions.
        for (CGFloat x = x0 - pw; x <= x1 + pw + 0.5; x += 20) {
            top.push_back({x, foot(x) - height * v - rh / 2});
            under.push_back({x, foot(x) - height * v + rh / 2});
        }
        std::vector<CGPoint> ring = top;
        // The lower edge is added backwards so the outline goes round the rail instead of crossing
        // itself.
        ring.insert(ring.end(), under.rbegin(), under.rend());
        // The rails are darkened a little to set them back behind the pickets, which are painted
        // later in the plain wood colour.
        paintShape(g, polygon(ring), turned(wt, 0.15), ws);
        std::vector<CGPoint> cap = top;
        for (auto it = top.rbegin(); it != top.rend(); ++it) cap.push_back(offset(*it, 0, -rh * 0.45));
        // The snow strip is lowered slightly so that it overlaps the rail's upper edge and no gap
        // shows between them.
        for (CGPoint& c : cap) c.y += rh * 0.12;
        paintShape(g, polygon(cap), st, ss);
    }
    for (CGFloat x = x0; x <= x1 + 0.5; x += spacing) {
        // The picket runs 6 below its foot; the drift painted at the end covers that part.
        const CGFloat by = foot(x) + 6, ty = foot(x) - height;
        const PaintPath picket = roundedPolygon(
            std::array{CGPoint{x - pw / 2, by}, CGPoint{x - pw / 2, ty + pw * 0.55}, CGPoint{x, ty},
                       CGPoint{x + pw / 2, ty + pw * 0.55}, CGPoint{x + pw / 2, by}},
            3);
        paintShape(g, picket, wt, ws);
        g.save();
        g.clip(picket);
        g.stroke(openLine(std::array{CGPoint{x + pw * 0.18, ty + pw}, CGPoint{x + pw * 0.18, by}}),
                 wt.dark.withAlpha(0.35f), std::max(1.5, pw * 0.06));
        g.restore();
        paintShape(g, ellipse({x, ty + pw * 0.2}, pw * 0.6, pw * 0.3), st, ss);
    }
    // The drift along its foot buries the pickets' feet.
    std::vector<CGPoint> drift;
    Seeded r{uint64_t(x0 * 7 + x1)};
    for (CGFloat x = x0 - spacing * 0.6; x <= x1 + spacing * 0.6; x += spacing / 3) {
        // This is 0 at the drift's two tips and reaches 1 one spacing further in, so the heap
        // tapers off. With a spacing of 60 the tip lies 36 left of x0, and at x0 the value is 36 /
        // 60 = 0.6.
        const CGFloat end =
            std::clamp(std::min(x - x0 + spacing * 0.6, x1 + spacing * 0.6 - x) / spacing, 0.0, 1.0);
        drift.push_back({x, foot(x) + 8 - (8 + height * r.range(0.06, 0.13)) * end});
    }
    PaintPath top = smoothOpen(drift);
    PaintPath body = top;
    // The fill is closed 14 below the fence's footing, while the outline uses only the upper
    // curve, so the drift merges into the snow in front.
    body.lineTo({drift.back().x, foot(drift.back().x) + 14});
    body.lineTo({drift.front().x, foot(drift.front().x) + 14});
    body.close();
    vertical(g, body, {p.tint(snow.lit), p.tint(snow.base)});
    if (p.line > 0) g.stroke(top, p.ink(), p.line * 0.8);
}

void lampPost(PaintContext& g, const Plane& p, CGPoint foot, CGFloat h, const RGBA& light, const Tone& iron,
              const SnowTone& snow) {
    // Sizes are given for a lamp 400 high and scaled by s. The ball on top reaches 435 s above the
    // foot, so the finished lamp stands slightly taller than h.
    const CGFloat s = h / 400, x = foot.x;
    const Tone it = p.tone(iron);
    const Shade sh = p.shade(0.3, 0.35);
    lightPool(g, offset(foot, 0, 10 * s), 230 * s, 56 * s, light, 0.5);
    contactShadow(g, foot, 44 * s, 10 * s);
    const CGFloat head = foot.y - h + 100 * s; // the lantern's bottom
    paintShape(g, rect(x - 7 * s, head, x + 7 * s, foot.y - 40 * s), it, sh);
    paintShape(
        g,
        roundedPolygon(std::array{CGPoint{x - 28 * s, foot.y + 3 * s}, CGPoint{x - 17 * s, foot.y - 52 * s},
                                  CGPoint{x + 17 * s, foot.y - 52 * s}, CGPoint{x + 28 * s, foot.y + 3 * s}},
                       5 * s),
        it, sh);
    for (const CGFloat y : {foot.y - 56 * s, head + 14 * s})
        paintShape(g,
                   roundedPolygon(std::array{CGPoint{x - 13 * s, y - 6 * s}, CGPoint{x + 13 * s, y - 6 * s},
                                             CGPoint{x + 13 * s, y + 6 * s}, CGPoint{x - 13 * s, y + 6 * s}},
                                  3 * s),
                   it, sh);
    const CGPoint glass{x, head - 44 * s};
    // This glow goes under the lantern, and a smaller white one is laid over it near the end, so
    // the light spreads both behind the ironwork and across it.
    softSpot(g, glass, 190 * s, light, 0.42);
    // The lantern: its glass between a base and a cap, the cap under a lump of snow.
    const PaintPath cage = polygon(std::array{CGPoint{x - 24 * s, head}, CGPoint{x - 34 * s, head - 88 * s},
                                              CGPoint{x + 34 * s, head - 88 * s}, CGPoint{x + 24 * s, head}});
    paintShape(g, cage, it, sh);
    const PaintPath pane =
        polygon(std::array{CGPoint{x - 18 * s, head - 6 * s}, CGPoint{x - 26 * s, head - 82 * s},
                           CGPoint{x + 26 * s, head - 82 * s}, CGPoint{x + 18 * s, head - 6 * s}});
    g.save();
    g.clip(pane);
    g.radialGradient(Gradient{{{0, RGBA::white}, {0.45, mix(light, RGBA::white, 0.3)}, {1, light}}}, glass, 0,
                     60 * s, {true, true});
    g.restore();
    // The upright bar is drawn after the clip is lifted, over the bright pane, splitting it in
    // two.
    g.stroke(openLine(std::array{CGPoint{x, head - 4 * s}, CGPoint{x, head - 86 * s}}), it.dark, 4 * s);
    paintShape(g,
               polygon(std::array{CGPoint{x - 46 * s, head - 86 * s}, CGPoint{x, head - 124 * s},
                                  CGPoint{x + 46 * s, head - 86 * s}}),
               it, sh);
    paintShape(g, circle({x, head - 128 * s}, 7 * s), it, sh);
    PaintPath cap;
    cap.moveTo({x - 48 * s, head - 84 * s});
    cap.quadTo({x - 30 * s, head - 112 * s}, {x, head - 126 * s});
    cap.quadTo({x + 26 * s, head - 112 * s}, {x + 40 * s, head - 92 * s});
    cap.quadTo({x + 20 * s, head - 96 * s}, {x + 6 * s, head - 104 * s});
    cap.quadTo({x - 20 * s, head - 84 * s}, {x - 48 * s, head - 84 * s});
    cap.close();
    paintShape(g, cap, p.tone(snow.tone()), p.lined(p.line * 0.8).shade(0.2, 0.45));
    softSpot(g, glass, 52 * s, RGBA::white, 0.5);
    mound(g, p, offset(foot, 0, 4 * s), 40 * s, 12 * s, snow);
}

void smoke(PaintContext& g, CGPoint from, CGFloat height, CGFloat drift, uint64_t seed, const RGBA& color,
           CGFloat alpha) {
    Seeded r{seed};
    constexpr int n = 9;
    for (int k = 0; k < n; ++k) {
        // Puffs are spread up the column in nine steps with a random shift of up to 0.6 of a step,
        // so they keep their order and t stays below 0.96.
        const CGFloat t = (k + r.range(0, 0.6)) / n;
        // The power makes the smoke rise almost straight at first and bend later: halfway up it
        // has covered only a third of the drift.
        const CGPoint c{from.x + drift * std::pow(t, 1.6) + r.range(-0.06, 0.06) * height,
                        from.y - height * t};
        const CGFloat rad = height * (0.07 + 0.2 * t);
        // The opacity starts at about 0.45 of its sine peak, swells, and falls to nothing once t
        // reaches 0.85, so the column has no hard top.
        softSpot(g, c, rad * 1.3, rad, color, alpha * std::sin(pi * std::min(1.0, 0.15 + t)) * (1.1 - t));
    }
}

void mountains(PaintContext& g, const Plane& p, std::span<const Peak> peaks, CGFloat base, const SnowTone& s,
               uint64_t seed) {
    Seeded r{seed};
    const RGBA lit = p.tint(s.lit), body = p.tint(s.base), dark = p.tint(s.shade);
    // Peaks are painted in the order given, so the further ones must come first.
    for (const Peak& k : peaks) {
        // The ridges down both sides, jagged; the spine from the summit divides the lit face from the shaded.
        auto ridge = [&](int side) {
            std::vector<CGPoint> q;
            for (int i = 0; i <= 7; ++i) {
                const CGFloat t = i / 7.0, bend = std::pow(t, 0.8);
                // The remainder is 0 at i = 0 and i = 7, so the summit and the foot keep their
                // exact places and only the points between are jagged. Both ridges therefore start
                // at the same summit and end at base, k.w to either side.
                q.push_back({k.x + side * k.w * bend + (i % 7 ? r.range(-0.03, 0.03) * k.w : 0),
                             k.y + (base - k.y) * (t * t * 0.35 + t * 0.65) +
                                 (i % 7 ? r.range(-0.03, 0.03) * k.w : 0)});
            }
            return q;
        };
        const auto left = ridge(-1), right = ridge(1);
        std::vector<CGPoint> outlineQ(left.rbegin(), left.rend());
        // The left ridge goes up reversed and the right one comes down without its first point,
        // which is the summit already added.
        outlineQ.insert(outlineQ.end(), right.begin() + 1, right.end());
        const PaintPath shape = polygon(outlineQ);
        std::vector<CGPoint> spine;
        for (int i = 0; i <= 6; ++i) {
            const CGFloat t = i / 6.0;
            // The spine leaves the summit exactly and drifts to the right as it descends; the
            // random shift grows with t for the same reason, so the shaded face starts in a clean
            // point.
            spine.push_back({k.x + k.w * (0.12 * t + r.range(-0.03, 0.03) * t), k.y + (base - k.y) * t});
        }
        std::vector<CGPoint> shadeQ = spine;
        // Going down the spine and back up the right ridge encloses the shaded face.
        shadeQ.insert(shadeQ.end(), right.rbegin(), right.rend());
        g.save();
        g.clip(shape);
        g.linearGradient(Gradient{{{0, lit}, {0.55, body}, {1, mix(body, dark, 0.5)}}}, {k.x, k.y},
                         {k.x, base}, {true, true});
        const PaintPath shaded = polygon(shadeQ);
        g.save();
        g.clip(shaded);
        g.linearGradient(Gradient{{{0, mix(body, dark, 0.45)}, {1, dark}}}, {k.x, k.y}, {k.x + k.w, base},
                         {true, true});
        g.restore();
        // Spurs running down from the ridges break the faces.
        for (int i = 0; i < 4; ++i) {
            const int side = i % 2 ? 1 : -1;
            const auto& q = side < 0 ? left : right;
            // With next() between 0 and 1 the index stays between 2 and 5, inside the eight ridge
            // points and away from both the summit and the foot.
            const CGPoint top = q[size_t(2 + i / 2 + r.next() * 2)];
            const CGFloat spread = k.w * r.range(0.12, 0.22), foot = top.x + side * k.w * r.range(0.05, 0.2);
            const PaintPath spur =
                polygon(std::array{top, CGPoint{foot - spread, base}, CGPoint{foot + spread, base}});
            // Spurs on the lit left face darken it, and those on the shaded right face lighten it,
            // so they show on both.
            g.fill(spur, side < 0 ? dark.withAlpha(0.16f) : lit.withAlpha(0.12f));
        }
        g.restore();
        if (p.line > 0) g.stroke(shape, p.ink(), p.line);
    }
}

// The centre line runs from far to near, because the width grows from farWidth at its first point
// to nearWidth at its last. Fewer than two points draw nothing.
void trail(PaintContext& g, const Plane& p, std::span<const CGPoint> centre, CGFloat farWidth,
           CGFloat nearWidth, const SnowTone& s) {
    const long n = long(centre.size());
    if (n < 2) return;
    auto P = [&](long i) { return centre[size_t(std::clamp(i, 0L, n - 1))]; };
    std::vector<CGPoint> mid;
    for (long i = 0; i + 1 < n; ++i)
        for (int k = 0; k < 12; ++k) mid.push_back(catmullRom(P(i - 1), P(i), P(i + 1), P(i + 2), k / 12.0));
    mid.push_back(centre.back());
    std::vector<CGPoint> left, right;
    for (size_t i = 0; i < mid.size(); ++i) {
        // The direction at a point is taken from its two neighbours; at either end the point
        // itself stands in for the missing one.
        const CGPoint a = mid[i == 0 ? 0 : i - 1], b = mid[std::min(i + 1, mid.size() - 1)];
        // The floor on d avoids a division by zero where points coincide. Two centre points
        // already give 13 samples, so the divisor of t is not zero.
        const CGFloat d = std::max(1e-6, distance(a, b)), t = CGFloat(i) / CGFloat(mid.size() - 1);
        const CGFloat half = (farWidth + (nearWidth - farWidth) * t) / 2;
        // The sides are named as seen by someone walking the path. For a path heading straight
        // down the picture the normal is (-1, 0), so left lies on the picture's right.
        const CGVector nrm{-(b.y - a.y) / d, (b.x - a.x) / d};
        left.push_back({mid[i].x - nrm.dx * half, mid[i].y - nrm.dy * half});
        right.push_back({mid[i].x + nrm.dx * half, mid[i].y + nrm.dy * half});
    }
    std::vector<CGPoint> ring = left;
    ring.insert(ring.end(), right.rbegin(), right.rend());
    const PaintPath band = polygon(ring);
    g.fill(band, p.tint(s.shade).withAlpha(0.18f));
    g.save();
    // The bank strokes are centred on the band's edges, and the clip keeps just their inner
    // halves.
    g.clip(band);
    // Its banks: the one facing the light lit, the other in its own shadow.
    const CGFloat grow = nearWidth / 20;
    g.stroke(smoothOpen(left), coolShadow.withAlpha(0.12f), grow * 2);
    g.stroke(smoothOpen(right), p.tint(s.lit).withAlpha(0.45f), grow * 1.4);
    g.restore();
}

void stars(PaintContext& g, uint64_t seed, int n, CGFloat top, CGFloat bottom, CGFloat brightness) {
    Seeded r{seed};
    for (int i = 0; i < n; ++i) {
        // The power crowds the stars toward the top: a draw of 0.5 lands at 0.41 of the way down.
        // The same u dims them, to a quarter of their brightness at the bottom.
        const CGFloat u = std::pow(r.next(), 1.3);
        const CGPoint c{r.range(0, W), top + (bottom - top) * u};
        const CGFloat s = r.range(1.0, 3.0);
        const float a = float(r.range(0.4, 1.0) * (1 - 0.75 * u) * brightness);
        g.fill(circle(c, s), RGBA(1, 1, 0.94f, a));
        // Sizes run from 1 to 3, so about one star in five is large enough for a halo and a cross.
        if (s > 2.6) {
            softSpot(g, c, s * 7, rgbHex(0xcfe0ff), 0.3 * a);
            const CGFloat l = s * 4.5;
            g.stroke(openLine(std::array{CGPoint{c.x - l, c.y}, CGPoint{c.x + l, c.y}}),
                     RGBA(1, 1, 1, a * 0.5f), 1.2);
            g.stroke(openLine(std::array{CGPoint{c.x, c.y - l}, CGPoint{c.x, c.y + l}}),
                     RGBA(1, 1, 1, a * 0.5f), 1.2);
        }
    }
}

void snowfall(PaintContext& g, uint64_t seed, int n, CGFloat size, CGFloat alpha, CGFloat top,
              CGFloat bottom) {
    Seeded r{seed};
    for (int i = 0; i < n; ++i) {
        const CGPoint c{r.range(0, W), r.range(top, bottom)};
        // About a tenth of the flakes are large and blurred, as if close to the viewer; the rest
        // are small and sharp.
        if (r.next() < 0.1)
            softSpot(g, c, size * r.range(2.2, 3.6), RGBA::white, alpha * 0.45);
        else
            g.fill(circle(c, size * r.range(0.3, 1.0)), RGBA(1, 1, 1, float(alpha * r.range(0.5, 1.0))));
    }
}

void snowAlong(PaintContext& g, const Plane& p, CGPoint a, CGPoint b, CGFloat depth, uint64_t seed,
               const SnowTone& snow) {
    Seeded r{seed};
    PaintPath s;
    s.moveTo(offset(a, 0, depth * 0.3));
    s.cubicTo(offset(a, 0, -depth), offset(b, 0, -depth), offset(b, 0, depth * 0.3));
    // One lump hangs for each 2.5 depths of length, and at least two: a length of 200 with a depth
    // of 10 gives 8. The depth must not be zero.
    const int n = std::max(2, int(distance(a, b) / (depth * 2.5)));
    CGPoint prev = offset(b, 0, depth * 0.3);
    for (int i = 1; i <= n; ++i) {
        // The lower edge goes back from b to a, and at i = n it lands on the point where the path
        // began.
        const CGPoint next = offset(lerp(b, a, CGFloat(i) / n), 0, depth * 0.3);
        s.quadTo(offset(lerp(prev, next, 0.5), 0, depth * r.range(0.5, 0.9)), next);
        prev = next;
    }
    s.close();
    paintShape(g, s, p.tone(snow.tone()), p.lined(p.line * 0.8).shade(0.2, 0.45));
}

// ---- Windows and houses

namespace {

PaintPath windowShape(const std::array<CGPoint, 4>& q, bool arched) {
    if (!arched) return polygon(q);
    PaintPath p;
    // The corners go round from the upper left: 0 and 1 are the top, 2 and 3 the bottom. The arch
    // rises above the top pair by about 0.41 of the width, so an arched window is taller than its
    // corners say: one 40 wide gains 16.5.
    const CGFloat rise = distance(q[0], q[1]) * 0.5;
    p.moveTo(q[3]);
    p.lineTo(q[0]);
    p.cubicTo(offset(q[0], 0, -rise * 1.1), offset(q[1], 0, -rise * 1.1), q[1]);
    p.lineTo(q[2]);
    p.close();
    return p;
}

std::array<CGPoint, 4> inset(const std::array<CGPoint, 4>& q, CGFloat d) {
    std::array<CGPoint, 4> out{};
    const CGPoint c{(q[0].x + q[1].x + q[2].x + q[3].x) / 4, (q[0].y + q[1].y + q[2].y + q[3].y) / 4};
    for (size_t i = 0; i < 4; ++i) {
        const CGFloat l = std::max(1e-6, distance(q[i], c));
        // Each corner moves toward the middle by 1.3 d, which on a square shifts the sides in by
        // about 0.92 d. The cap of 0.45 keeps the corners of a small window from meeting, and the
        // floor on l avoids a division by zero.
        out[i] = lerp(q[i], c, std::min(0.45, d * 1.3 / l));
    }
    return out;
}

} // namespace

void window(PaintContext& g, const Plane& p, const Window& w, const Tone& frame, const RGBA& light,
            const SnowTone& snow, const RGBA& night) {
    const auto& q = w.corners;
    const CGFloat width = distance(q[0], q[1]), height = distance(q[0], q[3]);
    const CGFloat fw = std::max(2.5, width * 0.09);
    const CGPoint c{(q[0].x + q[1].x + q[2].x + q[3].x) / 4, (q[0].y + q[1].y + q[2].y + q[3].y) / 4};
    // The glow is laid down first, so the frame covers its middle and it shows only around the
    // window.
    if (w.lit) softSpot(g, c, width * 1.25, height * 0.95, light, 0.2);
    const PaintPath outer = windowShape(q, w.arched);
    paintShape(g, outer, p.tone(frame), p.shade(0.2, 0.3));
    const auto in = inset(q, fw);
    const PaintPath glass = windowShape(in, w.arched);
    g.save();
    g.clip(glass);
    if (w.lit) {
        // The brightest point lies between the sill and the middle, as if a lamp stood low in the
        // room.
        const CGPoint hot = lerp(lerp(in[3], in[2], 0.5), c, 0.45);
        g.radialGradient(
            Gradient{
                {{0, mix(light, RGBA::white, 0.55)}, {0.5, light}, {1, mix(light, rgbHex(0xa8401a), 0.4)}}},
            hot, 0, std::max(width, height) * 0.85, {true, true});
    } else {
        g.linearGradient(Gradient{{{0, p.tint(mix(night, RGBA::white, 0.25))}, {1, p.tint(night)}}}, in[0],
                         in[2], {true, true});
        // A pale slanting strip imitates a reflection, so a dark pane still looks like glass.
        g.fill(polygon(std::array{lerp(in[0], in[1], 0.2), lerp(in[0], in[1], 0.45), lerp(in[3], in[2], 0.2),
                                  lerp(in[3], in[2], 0.0)}),
               RGBA(1, 1, 1, 0.12f));
    }
    g.restore();
    // The bars: outline under the wood.
    std::vector<std::array<CGPoint, 2>> bars;
    // Two panes mean one upright bar, four add a crossbar slightly above the middle, and one means
    // no bars.
    if (w.panes >= 2) bars.push_back({lerp(in[0], in[1], 0.5), lerp(in[3], in[2], 0.5)});
    if (w.panes >= 4) bars.push_back({lerp(in[0], in[3], 0.45), lerp(in[1], in[2], 0.45)});
    const Tone ft = p.tone(frame);
    // The outlines of both bars are drawn before the wood of either, so no dark line crosses the
    // joint.
    for (const auto& b : bars) g.stroke(openLine(b), p.ink(), fw * 0.55 + p.line * 0.7);
    for (const auto& b : bars) g.stroke(openLine(b), ft.base, fw * 0.55);
    if (p.line > 0) g.stroke(glass, p.ink(), p.line * 0.6);
    // Snow on the sill.
    const CGPoint l = offset(q[3], -(q[2].x - q[3].x) * 0.08, 0),
                  r = offset(q[2], (q[2].x - q[3].x) * 0.08, 0);
    PaintPath sill;
    sill.moveTo(offset(l, 0, fw * 0.4));
    sill.cubicTo(offset(l, width * 0.05, -fw * 1.4), offset(lerp(l, r, 0.4), 0, -fw * 1.6), lerp(l, r, 0.55));
    sill.cubicTo(offset(lerp(l, r, 0.7), 0, -fw * 1.2), offset(r, -width * 0.05, -fw * 1.1),
                 offset(r, 0, fw * 0.4));
    sill.close();
    paintShape(g, sill, p.tone(snow.tone()), p.lined(p.line * 0.7).shade(0.2, 0.4));
}

namespace {

// The oblique view of a house's own space: X along the front, Y up, Z away from the viewer, receding up and
// toward the side the house shows.
struct Oblique {
    CGFloat ox, base, s;
    static constexpr CGFloat kx = 0.6, ky = 0.3;
    // Depth moves a point sideways by 0.6 and up by 0.3 of Z, and s = -1 mirrors the house. With
    // ox = 100, base = 500 and s = 1, the point (50, 20, 10) lands at x = 100 + 50 + 6 = 156 and y
    // = 500 - 20 - 3 = 477.
    CGPoint at(CGFloat X, CGFloat Y, CGFloat Z) const { return {ox + s * (X + Z * kx), base - Y - Z * ky}; }
};

using FaceMap = std::function<CGPoint(CGFloat, CGFloat)>;

// Corners are given in wall coordinates, and the map places them in the picture, so the same code
// serves the front and the slanted side.
PaintPath faceQuad(const FaceMap& at, CGFloat u0, CGFloat v0, CGFloat u1, CGFloat v1) {
    return polygon(std::array{at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)});
}

// The wall's material over a face (u along it, v up from the ground), clipped to the face by the caller.
void paintSkin(PaintContext& g, const Plane& p, House::Skin kind, const FaceMap& at, CGFloat len, CGFloat top,
               const Tone& t, CGFloat unit, Seeded& r) {
    auto hline = [&](CGFloat v, const RGBA& c, CGFloat width) {
        g.stroke(openLine(std::array{at(-4, v), at(len + 4, v)}), c, width);
    };
    // Plaster, bricks, stone and gingerbread take random values while planks, logs and timber take
    // none. Changing a house's skin therefore also changes later choices from the same generator,
    // such as which windows are lit.
    switch (kind) {
    case House::Skin::plaster:
        for (int i = 0; i < 5; ++i)
            softSpot(g, at(r.range(0, len), r.range(0, top)), r.range(20, 60) * unit, r.range(14, 40) * unit,
                     t.dark, 0.08);
        g.fill(faceQuad(at, -4, -10, len + 4, 16 * unit), mix(t.dark, rgbHex(0x6a6a78), 0.5));
        hline(16 * unit, p.ink().withAlpha(0.6f), std::max(1.5, 2 * unit));
        break;
    case House::Skin::planks:
        for (CGFloat v = 14 * unit; v < top; v += 14 * unit) {
            hline(v, t.dark.withAlpha(0.6f), std::max(1.2, 2 * unit));
            hline(v - 2.4 * unit, t.light.withAlpha(0.3f), std::max(1.0, 1.4 * unit));
        }
        break;
    case House::Skin::logs:
        for (CGFloat v = 0; v < top; v += 22 * unit) {
            // Each log is 22 units high, with light on its upper part, shade near its lower edge
            // and a dark seam beneath. The log ends that house() paints at the corners use the
            // same height and must change with it.
            hline(v + 15 * unit, t.light.withAlpha(0.32f), 7 * unit);
            hline(v + 4 * unit, t.dark.withAlpha(0.4f), 6 * unit);
            hline(v, p.ink().withAlpha(0.75f), std::max(1.5, 2.4 * unit));
        }
        break;
    case House::Skin::bricks: {
        const CGFloat bh = 14 * unit, bw = 32 * unit;
        // The mortar is painted over the face first, and the bricks are laid on it with gaps that
        // let it show. Odd rows start half a brick to the left, outside the wall, to break the
        // joints.
        g.fill(faceQuad(at, -4, -4, len + 4, top + 4), mix(t.base, t.light, 0.6));
        int row = 0;
        for (CGFloat v = 0; v < top; v += bh, ++row)
            for (CGFloat u = (row % 2 ? -bw / 2 : 0); u < len; u += bw) {
                const CGFloat gap = 1.6 * unit;
                g.fill(faceQuad(at, u + gap / 2, v + gap / 2, u + bw - gap / 2, v + bh - gap / 2),
                       mix(t.base, r.next() < 0.5 ? t.dark : t.light, r.range(0, 0.2)));
            }
        break;
    }
    case House::Skin::stone: {
        g.fill(faceQuad(at, -4, -4, len + 4, top + 4), mix(t.dark, coolShadow, 0.2));
        const CGFloat sh = 18 * unit;
        for (CGFloat v = 0; v < top; v += sh)
            for (CGFloat u = -r.range(0, 20) * unit; u < len; u += r.range(22, 40) * unit) {
                // The width of a stone and the step to the next are drawn separately, so gaps vary
                // and a wide stone may be partly covered by its neighbour.
                const CGFloat w = r.range(18, 34) * unit, gap = 2.4 * unit;
                const PaintPath stone =
                    roundedPolygon(std::array{at(u + gap, v + gap), at(u + w, v + gap * r.range(0.5, 1.5)),
                                              at(u + w - gap * 0.5, v + sh - gap),
                                              at(u + gap * 1.5, v + sh - gap * r.range(0.6, 1.4))},
                                   4 * unit);
                g.fill(stone, mix(t.base, r.next() < 0.5 ? t.light : t.dark, r.range(0, 0.3)));
                g.stroke(stone, p.ink().withAlpha(0.2f), std::max(1.0, 1.4 * unit));
            }
        break;
    }
    case House::Skin::timber: {
        const RGBA beam = mix(rgbHex(0x4a2e1e), p.haze, p.veil);
        const CGFloat bw = 9 * unit;
        auto post = [&](CGPoint a, CGPoint b) {
            // Each beam gets its outline and wood together, so later beams lie over earlier ones:
            // first the uprights, then the sill and middle rail, then the two braces rising to the
            // centre post.
            g.stroke(openLine(std::array{a, b}), p.ink(), bw + p.line);
            g.stroke(openLine(std::array{a, b}), beam, bw);
        };
        post(at(bw * 0.4, 0), at(bw * 0.4, top));
        post(at(len - bw * 0.4, 0), at(len - bw * 0.4, top));
        post(at(len / 2, 0), at(len / 2, top));
        post(at(0, bw * 0.5), at(len, bw * 0.5));
        post(at(0, top * 0.5), at(len, top * 0.5));
        post(at(0, top * 0.5), at(len / 2, top * 0.95));
        post(at(len, top * 0.5), at(len / 2, top * 0.95));
        break;
    }
    case House::Skin::gingerbread:
        for (int i = 0; i < 30; ++i)
            g.fill(circle(at(r.range(0, len), r.range(0, top)), r.range(1.2, 2.6) * unit),
                   t.dark.withAlpha(0.35f));
        break;
    }
}

// A wavy line of piped icing between two points.
void icing(PaintContext& g, const Plane& p, CGPoint a, CGPoint b, CGFloat size) {
    const CGFloat len = distance(a, b);
    const int n = std::max(2, int(len / (size * 2.2)));
    PaintPath line;
    line.moveTo(a);
    for (int i = 0; i < n; ++i) {
        const CGPoint m = lerp(a, b, (i + 0.5) / n), e = lerp(a, b, CGFloat(i + 1) / n);
        // A control point 1.5 sizes below the line makes each scallop sag by 0.75 of the size.
        line.quadTo(offset(m, 0, size * 1.5), e);
    }
    g.stroke(line, p.ink(), size * 0.8 + p.line);
    g.stroke(line, p.tint(RGBA::white), size * 0.8);
}

void icicles(PaintContext& g, const Plane& p, CGPoint a, CGPoint b, CGFloat length, Seeded& r) {
    const CGFloat len = distance(a, b), step = std::max(6.0, length * 0.55);
    const RGBA ice = p.tint(rgbHex(0xe4f2ff));
    // A length of 27 gives a step of about 15, varied at each move. Skipping three in ten leaves
    // irregular gaps, and the step is still taken then.
    for (CGFloat u = step * 0.5; u < len; u += step * r.range(0.7, 1.4)) {
        if (r.next() < 0.3) continue;
        const CGPoint c = lerp(a, b, u / len);
        const CGFloat l = length * r.range(0.3, 1.0), hw = std::max(1.5, length * 0.12);
        const PaintPath icicle = polygon(std::array{offset(c, -hw, -1), offset(c, hw, -1), offset(c, 0, l)});
        g.fill(icicle, ice);
        if (p.line > 0) g.stroke(icicle, p.ink().withAlpha(0.7f), p.line * 0.45);
    }
}

} // namespace

// Paints from back to front: ground shadows, far roof, side wall, front wall with its windows and
// door, near roof, and last the snow at the foot. Shapes are laid out in the house's own space and
// mapped by Oblique. A stepped gable changes the order, since its front stands before the near
// roof.
void house(PaintContext& g, const Plane& p, const House& hs, const SnowTone& snow, const Lights& lights) {
    // One generator serves roof lumps, wall skins, lit windows and snow heaps in painting order.
    // The smoke and the awning's snow start from seeds of their own and do not disturb it.
    Seeded r{hs.seed};
    const CGFloat s = hs.facing >= 0 ? 1 : -1;
    // A house showing its left side starts from its right edge and counts X leftward, so the front
    // covers hs.x to hs.x + hs.w either way and the code below needs no second case.
    const Oblique O{s > 0 ? hs.x : hs.x + hs.w, hs.base, s};
    auto at = [&](CGFloat X, CGFloat Y, CGFloat Z) { return O.at(X, Y, Z); };
    const CGFloat w = hs.w, h = hs.h, d = hs.depth, unit = w / 300;
    // A stepped front is a gable too, so tests that apply to plain gables alone must rule it out.
    const bool stepped = hs.front == House::Front::stepped, gable = hs.front != House::Front::eaves;
    // The roof slopes across the width behind a gable and across the depth behind an eaves front.
    // A gable 300 wide with a pitch of 1 rises by 150.
    const CGFloat half = (gable ? w : d) / 2, rise = hs.pitch * half, slope = hs.pitch;
    // Snow slides off a spire: only a rim of it stays along the eaves.
    const bool spire = hs.pitch > 2;
    const CGFloat o = w * 0.07, t = std::max(5.0, 8 * unit), T = spire ? 0 : std::max(8.0, 17 * unit);
    const Tone wall = p.tone(Tone::of(hs.wall)), roof = p.tone(Tone::of(hs.roof)),
               trim = p.tone(Tone::of(hs.trim));
    // The light comes from the left, so a side facing right is darkened and one facing left is
    // brightened.
    const Tone sideTone = turned(wall, s > 0 ? 0.32 : -0.25);
    const Tone st = p.tone(snow.tone());
    const Shade wallShade = p.shade(0.28, 0.22), snowShade = p.lined(p.line * 0.9).shade(0.22, 0.45);
    const CGFloat shadow = 1 - p.veil;

    // Shadows on the ground: right under the walls, and the house's own toward the lower right.
    contactShadow(g, offset(at(w / 2, 0, 0), 0, 4 * unit), w * 0.64, 18 * unit, 0.45 * shadow);
    contactShadow(g, at(w, 0, d * 0.5), d * 0.55, 14 * unit, 0.35 * shadow);
    if (s > 0) castShadow(g, at(w, 0, d * 0.3), (d + w) * 0.55, 60 * unit, 0.22 * shadow);

    // A roof plane: its slab shows along the eave under the snow, the snow lies on it T deep and hangs
    // over the eave in lumps, icicles under it. Corners: ridge, ridge, eave, eave.
    auto roofPlane = [&](std::array<CGPoint, 4> c, bool lumps) {
        // The corners must come with c[0] above c[3] and c[1] above c[2]. Dropping the two eave
        // corners by t gives the slab its visible thickness.
        std::vector<CGPoint> slab(c.begin(), c.end());
        slab.push_back(offset(c[2], 0, t));
        slab.push_back(offset(c[3], 0, t));
        paintShape(g, hull(slab), roof, p.shade(0.3, 0.2));
        if (spire) {
            // Slates in rows, and a little snow caught along the eave.
            g.save();
            g.clip(hull(slab));
            for (int i = 1; i < 9; ++i)
                g.stroke(openLine(std::array{lerp(c[0], c[3], i / 9.0), lerp(c[1], c[2], i / 9.0)}),
                         roof.light.withAlpha(0.35f), std::max(1.0, 1.5 * unit));
            g.restore();
            paintShape(
                g,
                hull({lerp(c[2], c[1], 0.1), lerp(c[3], c[0], 0.1), offset(c[3], 0, t), offset(c[2], 0, t)}),
                st, snowShade);
            return;
        }
        std::vector<CGPoint> cover(c.begin(), c.end());
        // The hull of the corners and the same corners raised by T is the outline of a layer T
        // deep.
        for (const CGPoint q : c) cover.push_back(offset(q, 0, -T));
        PaintPath snowy = hull(cover);
        if (lumps) {
            const CGFloat len = distance(c[2], c[3]);
            const int n = std::max(2, int(len / (T * 2.2)));
            for (int i = 0; i < n; ++i) {
                const CGPoint m = offset(lerp(c[2], c[3], (i + 0.5) / n), 0, T * r.range(0.0, 0.25));
                // The lumps are merged into the snow before painting, so the outline follows their
                // lower edge without crossing the layer. Each is wider than its share of the eave,
                // so neighbours overlap.
                snowy = snowy.united(ellipse(m, len / n * 0.62, T * r.range(0.45, 0.7)));
            }
        }
        paintShape(g, snowy, st, snowShade);
        icicles(g, p, offset(c[2], 0, t * 0.8), offset(c[3], 0, t * 0.8), T * 1.6, r);
    };

    // A chimney standing on the roof at (cx, cz), its foot at `footY(X, Z)` on the snow.
    auto chimney = [&](CGFloat cx, CGFloat cz, const std::function<CGFloat(CGFloat, CGFloat)>& footY) {
        // The top stands 34 units above the ridge wherever the chimney is placed, so it clears the
        // roof on either slope.
        const CGFloat cw = w * 0.13, cd = cw * 0.8, top = h + rise + 34 * unit;
        const CGFloat x0 = cx - cw / 2, x1 = cx + cw / 2, z0 = cz - cd / 2, z1 = cz + cd / 2;
        const Tone brick = p.tone(Tone::of(0x9a4a3a));
        // Each lower corner asks footY for the height of the roof at its own place, so the base
        // follows the slope.
        const PaintPath front = polygon(std::array{at(x0, footY(x0, z0), z0), at(x1, footY(x1, z0), z0),
                                                   at(x1, top, z0), at(x0, top, z0)});
        const PaintPath sideFace = polygon(std::array{at(x1, footY(x1, z0), z0), at(x1, footY(x1, z1), z1),
                                                      at(x1, top, z1), at(x1, top, z0)});
        paintShape(g, sideFace, turned(brick, 0.3), wallShade);
        paintShape(g, front, brick, wallShade);
        g.save();
        g.clip(front);
        for (CGFloat v = top - 9 * unit; v > footY(x0, z0) - 20 * unit; v -= 9 * unit)
            g.stroke(openLine(std::array{at(x0, v, z0), at(x1, v, z0)}), brick.light.withAlpha(0.5f),
                     1.5 * unit);
        g.restore();
        const PaintPath lid =
            hull({at(x0 - 4 * unit, top, z0 - 4 * unit), at(x1 + 4 * unit, top, z0 - 4 * unit),
                  at(x1 + 4 * unit, top, z1 + 4 * unit), at(x0 - 4 * unit, top, z1 + 4 * unit),
                  at(x0 - 4 * unit, top - 7 * unit, z0 - 4 * unit),
                  at(x1 + 4 * unit, top - 7 * unit, z0 - 4 * unit),
                  at(x1 + 4 * unit, top - 7 * unit, z1 + 4 * unit)});
        paintShape(g, lid, p.tone(Tone::of(0x5a5060)), wallShade);
        paintShape(g, ellipse(at(cx, footY(cx, z0) + T * 0.7, z0), cw * 0.75, T * 0.55), st, snowShade);
        const CGPoint cap = at(cx, top + 4 * unit, cz);
        paintShape(g, ellipse(cap, cw * 0.78, 9 * unit), st, snowShade);
        smoke(g, at(cx, top + 16 * unit, cz), 260 * unit, 90 * unit * s, hs.seed + 3,
              p.tint(rgbHex(0xe8ecf4)), 0.4 * shadow);
    };

    // The walls: the side first, then the front.
    const FaceMap frontAt = [&](CGFloat u, CGFloat v) { return at(u, v, 0); };
    const FaceMap sideAt = [&](CGFloat u, CGFloat v) { return at(w, v, u); };
    // Behind an eaves front the side wall carries the triangle up to the ridge; behind a gable it
    // ends level at h.
    const PaintPath sideWall =
        gable
            ? polygon(std::array{at(w, 0, 0), at(w, 0, d), at(w, h, d), at(w, h, 0)})
            : polygon(std::array{at(w, 0, 0), at(w, 0, d), at(w, h, d), at(w, h + rise, d / 2), at(w, h, 0)});
    // A stepped gable: three steps up each side to a block on top, each step under its cap of snow.
    constexpr int steps = 3;
    // Three steps on each side leave 1.6 step widths for the block on top: a width of 304 gives
    // steps of 40 and a block of 64.
    const CGFloat stepW = w / (2 * steps + 1.6);
    std::vector<std::array<CGPoint, 2>> stepTops;
    std::vector<CGPoint> frontQ = {at(0, 0, 0), at(w, 0, 0), at(w, h, 0)};
    if (stepped) {
        for (int k = 0; k < steps; ++k) {
            // Each step climbs a quarter of the rise, so a rise of 120 puts the steps 30, 60 and
            // 90 above h and the block at 120.
            const CGFloat y = h + rise * (k + 1) / (steps + 1), u = w - k * stepW;
            frontQ.push_back(at(u, y, 0));
            frontQ.push_back(at(u - stepW, y, 0));
            stepTops.push_back({at(u, y, 0), at(u - stepW, y, 0)});
        }
        frontQ.push_back(at(w - steps * stepW, h + rise, 0));
        frontQ.push_back(at(steps * stepW, h + rise, 0));
        stepTops.push_back({at(w - steps * stepW, h + rise, 0), at(steps * stepW, h + rise, 0)});
        // Comes down the left side through the same heights in reverse, so the outline stays
        // symmetrical. The pairs in stepTops keep the larger X first throughout, which the snow
        // caps rely on.
        for (int k = steps - 1; k >= 0; --k) {
            const CGFloat y = h + rise * (k + 1) / (steps + 1), u = k * stepW;
            frontQ.push_back(at(u + stepW, y, 0));
            frontQ.push_back(at(u, y, 0));
            stepTops.push_back({at(u + stepW, y, 0), at(u, y, 0)});
        }
    } else if (gable && !spire) {
        frontQ.push_back(at(w / 2, h + rise, 0));
    }
    frontQ.push_back(at(0, h, 0));
    const PaintPath frontWall = polygon(frontQ);
    const CGFloat pitchTop = gable && !spire ? h + rise : h;
    // Kept as a function because the moment of painting differs: a stepped front has to cover this
    // roof, while other fronts lie under its overhang.
    auto nearRoof = [&] {
        if (spire) return;
        if (gable) {
            // The eave continues the slope past the wall: an overhang of 21 at pitch 1 puts it 21
            // below h.
            roofPlane({at(w / 2, h + rise, -o * 0.6), at(w / 2, h + rise, d + o * 0.6),
                       at(w + o, h - o * slope, d + o * 0.6), at(w + o, h - o * slope, -o * 0.6)},
                      true);
            // The sign of hs.chimney picks the slope: positive stands on the near one, negative on
            // the far one, and zero means no chimney.
            if (hs.chimney > 0)
                chimney(w * 0.74, d * 0.55,
                        [&](CGFloat X, CGFloat) { return h + rise - (X - w / 2) * slope; });
        } else {
            roofPlane({at(-o, h + rise, d / 2), at(w + o, h + rise, d / 2), at(w + o, h - o * slope, -o),
                       at(-o, h - o * slope, -o)},
                      true);
            if (hs.chimney > 0)
                chimney(w * 0.72, d * 0.28,
                        [&](CGFloat, CGFloat Z) { return h + rise - (d / 2 - Z) * slope; });
        }
    };

    // What lies behind: the far roof slope (and a chimney on it).
    if (spire) {
    } else if (gable) {
        roofPlane({at(w / 2, h + rise, -o * 0.6), at(w / 2, h + rise, d + o * 0.6),
                   at(-o, h - o * slope, d + o * 0.6), at(-o, h - o * slope, -o * 0.6)},
                  false);
        if (hs.chimney < 0)
            chimney(w * 0.3, d * 0.45, [&](CGFloat X, CGFloat) { return h + rise - (w / 2 - X) * slope; });
    } else {
        roofPlane({at(w + o, h + rise, d / 2), at(-o, h + rise, d / 2), at(-o, h - o * slope, d + o),
                   at(w + o, h - o * slope, d + o)},
                  false);
        if (hs.chimney < 0)
            chimney(w * 0.25, d * 0.72, [&](CGFloat, CGFloat Z) { return h + rise - (Z - d / 2) * slope; });
    }

    auto wallWindows = [&](const FaceMap& map, CGFloat len, int count, bool front) {
        const CGFloat hf = h / hs.floors;
        for (int f = 0; f < hs.floors; ++f)
            for (int i = 0; i < count; ++i) {
                // On the ground floor the door's slot stays free, and a shop takes the whole
                // front. Skipped windows take no random value.
                if (front && f == 0 && (i == hs.doorSlot || hs.shop)) continue;
                // A tower's clock takes its top floor.
                if (front && spire && hs.gableWindow && f == hs.floors - 1) continue;
                // The width is limited by both the slot and the floor height. With slots of 100
                // and floors of 150 a window is 46 wide and 59.8 high.
                const CGFloat slot = len / count, ww = std::min(slot * 0.46, hf * 0.46),
                              wh = std::min(ww * 1.3, hf * 0.6);
                const CGFloat u = slot * (i + 0.5), v = hf * f + hf * 0.54;
                Window win;
                win.corners = {map(u - ww / 2, v + wh / 2), map(u + ww / 2, v + wh / 2),
                               map(u + ww / 2, v - wh / 2), map(u - ww / 2, v - wh / 2)};
                // hs.lit is the share of windows that glow, tested for each window separately; 0
                // leaves the house dark.
                win.lit = r.next() < hs.lit;
                win.arched = hs.skin == House::Skin::stone || hs.skin == House::Skin::gingerbread;
                win.panes = ww > 40 * unit ? 4 : 2;
                // The trim goes in without haze because window() applies the plane itself; passing
                // the tinted trim would fade it twice.
                window(g, p, win, Tone::of(hs.trim), lights.window, snow, lights.night);
                if (win.lit && f == 0 && front)
                    lightPool(g, offset(at(u, 0, 0), 0, 36 * unit), ww * 1.5, 26 * unit, lights.window,
                              0.42 * shadow);
            }
    };

    paintShape(g, sideWall, sideTone, wallShade);
    g.save();
    g.clip(sideWall);
    paintSkin(g, p, hs.skin, sideAt, d, gable ? h : h + rise, sideTone, unit, r);
    lightOver(g, sideWall, {0.25, 0.1, 0});
    g.restore();
    // Outlined again because the skin and the light were painted over the inner half of the first
    // line.
    if (p.line > 0) outline(g, sideWall, p.line, p.ink());
    // A shallow side stays blank, and a deeper one gets a window for each 150 units of depth, at
    // least one.
    if (d > 110 * unit) wallWindows(sideAt, d, std::max(1, int(d / (150 * unit))), false);

    if (stepped) nearRoof();
    paintShape(g, frontWall, wall, wallShade);
    g.save();
    g.clip(frontWall);
    paintSkin(g, p, hs.skin, frontAt, w, pitchTop, wall, unit, r);
    lightOver(g, frontWall, {0.25, 0.25, 0});
    g.restore();
    if (p.line > 0) outline(g, frontWall, p.line, p.ink());
    if (hs.skin == House::Skin::logs)
        // The log ends cross at both front corners.
        for (CGFloat v = 11 * unit; v < h; v += 22 * unit)
            for (CGFloat u : {0.0, w}) {
                // The centres start at 11 and go up by 22 units, which puts each end at mid height
                // of a log drawn by paintSkin.
                const PaintPath end = ellipse(frontAt(u, v), 9 * unit, 10 * unit);
                paintShape(g, end, turned(wall, -0.4), p.lined(p.line * 0.7).shade(0.2, 0.3));
                g.stroke(ellipse(frontAt(u, v), 4.5 * unit, 5 * unit), wall.dark.withAlpha(0.6f), 1.4 * unit);
            }
    if (spire) {
        if (hs.gableWindow) {
            // A clock high on the tower.
            const CGFloat cr = std::min(w * 0.34, h / hs.floors * 0.42);
            // The clock sits in the middle of the top floor, which wallWindows leaves empty for
            // it.
            const CGPoint cc = frontAt(w / 2, h - h / hs.floors * 0.5);
            paintShape(g, circle(cc, cr), trim, p.shade(0.2, 0.4));
            g.fill(circle(cc, cr * 0.8), p.tint(rgbHex(0xfff4d8)));
            if (p.line > 0) g.stroke(circle(cc, cr * 0.8), p.ink(), p.line * 0.6);
            for (int i = 0; i < 12; ++i) g.fill(circle(polar(cc, i * pi / 6, cr * 0.66), cr * 0.05), p.ink());
            // A minute to midnight.
            g.stroke(openLine(std::array{cc, polar(cc, -pi / 2 - 0.1, cr * 0.62)}), p.ink(), cr * 0.08);
            // The hour hand turns half a degree in a minute, about 0.01 radians, against 6 degrees
            // or about 0.1 for the minute hand.
            g.stroke(openLine(std::array{cc, polar(cc, -pi / 2 - 0.01, cr * 0.42)}), p.ink(), cr * 0.12);
        }
    } else if (gable && !stepped) {
        // The bargeboards along the gable.
        const CGPoint l = at(-o, h - o * slope, 0), m = at(w / 2, h + rise, 0),
                      rr = at(w + o, h - o * slope, 0);
        paintShape(g,
                   polygon(std::array{l, m, rr, offset(rr, 0, t * 1.6), offset(m, 0, t * 1.6),
                                      offset(l, 0, t * 1.6)}),
                   roof, p.shade(0.25, 0.2));
        if (hs.gableWindow) {
            const CGFloat gr = spire ? w * 0.3 : rise * 0.2;
            const CGPoint gc = spire ? frontAt(w / 2, h - w * 0.45) : frontAt(w / 2, h + rise * 0.36);
            const bool lit = r.next() < hs.lit;
            if (lit) softSpot(g, gc, gr * 2.2, lights.window, 0.2);
            paintShape(g, circle(gc, gr), trim, p.shade(0.2, 0.3));
            g.save();
            g.clip(circle(gc, gr * 0.74));
            if (lit)
                g.radialGradient(Gradient{{{0, mix(lights.window, RGBA::white, 0.5)}, {1, lights.window}}},
                                 gc, 0, gr, {true, true});
            else
                g.fill(circle(gc, gr), p.tint(lights.night));
            g.restore();
            g.stroke(openLine(std::array{offset(gc, -gr * 0.74, 0), offset(gc, gr * 0.74, 0)}), trim.base,
                     gr * 0.16);
            g.stroke(openLine(std::array{offset(gc, 0, -gr * 0.74), offset(gc, 0, gr * 0.74)}), trim.base,
                     gr * 0.16);
            if (p.line > 0) g.stroke(circle(gc, gr * 0.74), p.ink(), p.line * 0.6);
        }
    }
    if (stepped && hs.gableWindow) {
        Window win;
        const CGFloat gw = stepW * 0.7, gy = h + rise * 0.45;
        win.corners = {frontAt(w / 2 - gw / 2, gy + gw * 0.7), frontAt(w / 2 + gw / 2, gy + gw * 0.7),
                       frontAt(w / 2 + gw / 2, gy - gw * 0.7), frontAt(w / 2 - gw / 2, gy - gw * 0.7)};
        win.arched = true, win.panes = 2, win.lit = r.next() < hs.lit;
        window(g, p, win, Tone::of(hs.trim), lights.window, snow, lights.night);
    }
    if (hs.shop) {
        // The shop window, lit, under a striped awning.
        const CGFloat slot = w / hs.windows, hf = h / hs.floors;
        // The door splits the shop front into u0 to u1 on its left and u2 to u3 on its right.
        // Without a door the first part spans the front and the second comes out negative.
        const CGFloat u0 = slot * 0.12,
                      u1 = hs.doorSlot >= 0 ? slot * hs.doorSlot - slot * 0.1 : w - slot * 0.12;
        const CGFloat u2 = hs.doorSlot >= 0 ? slot * (hs.doorSlot + 1) + slot * 0.1 : w, u3 = w - slot * 0.12;
        for (const auto& [a, b] : {std::pair{u0, u1}, std::pair{u2, u3}}) {
            // Drops a part too narrow for a window, which also removes the negative ones: with the
            // door in slot 0, u1 lies left of u0.
            if (b - a < slot * 0.5) continue;
            Window win;
            win.corners = {frontAt(a, hf * 0.7), frontAt(b, hf * 0.7), frontAt(b, hf * 0.16),
                           frontAt(a, hf * 0.16)};
            win.panes = 2;
            window(g, p, win, Tone::of(hs.trim), lights.window, snow, lights.night);
            lightPool(g, offset(at((a + b) / 2, 0, 0), 0, 40 * unit), (b - a) * 0.8, 34 * unit, lights.window,
                      0.5 * shadow);
        }
        const PaintPath awning = polygon(std::array{
            frontAt(-6 * unit, hf * 0.86), frontAt(w + 6 * unit, hf * 0.86),
            offset(frontAt(w + 14 * unit, hf * 0.7), 0, 0), offset(frontAt(-14 * unit, hf * 0.7), 0, 0)});
        paintShape(g, awning, p.tone(Tone::of(hs.awning)), p.shade(0.3, 0.3));
        g.save();
        g.clip(awning);
        // Stripes and gaps are 18 units each. They extend above and below the awning and are
        // trimmed by the clip.
        for (CGFloat u = 0; u < w + 20 * unit; u += 36 * unit)
            g.fill(polygon(std::array{frontAt(u, hf * 0.9), frontAt(u + 18 * unit, hf * 0.9),
                                      frontAt(u + 22 * unit, hf * 0.66), frontAt(u + 4 * unit, hf * 0.66)}),
                   p.tint(rgbHex(0xf4efe6)));
        g.restore();
        snowAlong(g, p, frontAt(-8 * unit, hf * 0.87), frontAt(w + 8 * unit, hf * 0.87), 10 * unit,
                  hs.seed + 9, snow);
    }
    wallWindows(frontAt, w, hs.windows, true);

    // A negative slot, or one beyond the windows, means no door.
    if (hs.doorSlot >= 0 && hs.doorSlot < hs.windows) {
        // With slots of 100, units of 1 and floors of 150 the door is 50 wide and 105 high; the
        // limit of 0.74 of the floor, here 111, takes over on low floors.
        const CGFloat slot = w / hs.windows, dw = std::min(slot * 0.5, 62 * unit),
                      dh = std::min(h / hs.floors * 0.74, dw * 2.1);
        const CGFloat du = slot * (hs.doorSlot + 0.5);
        // The frame is painted as a larger panel, and the door covers all but 6 units at the sides
        // and top.
        paintShape(g, faceQuad(frontAt, du - dw / 2 - 6 * unit, 0, du + dw / 2 + 6 * unit, dh + 6 * unit),
                   trim, p.shade(0.2, 0.3));
        const PaintPath door = faceQuad(frontAt, du - dw / 2, 0, du + dw / 2, dh);
        paintShape(g, door, p.tone(Tone::of(hs.door)), p.shade(0.3, 0.3));
        g.save();
        g.clip(door);
        for (CGFloat v : {dh * 0.12, dh * 0.56})
            g.stroke(faceQuad(frontAt, du - dw * 0.32, v, du + dw * 0.32, v + dh * 0.3),
                     p.tint(mix(rgbHex(hs.door), coolShadow, 0.4)), 2 * unit);
        g.restore();
        paintShape(g, circle(frontAt(du + dw * 0.3, dh * 0.45), 3.4 * unit), p.tone(Tone::of(0xe8b830)),
                   p.lined(p.line * 0.5).shade(0.1, 0.6));
        if (hs.wreath) {
            const CGPoint wc = frontAt(du, dh * 0.7);
            const Tone green = p.tone(Tone::of(0x2e7a44));
            for (int i = 0; i < 10; ++i)
                paintShape(g, circle(polar(wc, i * pi / 5, dw * 0.22), dw * 0.1), green,
                           p.lined(p.line * 0.5).shade(0.3, 0.3));
            paintShape(g, circle(offset(wc, 0, dw * 0.22), dw * 0.07), p.tone(Tone::of(0xd02a36)),
                       p.lined(p.line * 0.5).shade(0.2, 0.4));
        }
        // The lamp beside it and its light on the step.
        const CGPoint lamp = frontAt(du + dw * 0.5 + 16 * unit, dh * 0.82);
        softSpot(g, lamp, 70 * unit, lights.window, 0.4);
        paintShape(
            g,
            roundedPolygon(std::array{offset(lamp, -6 * unit, -9 * unit), offset(lamp, 6 * unit, -9 * unit),
                                      offset(lamp, 5 * unit, 9 * unit), offset(lamp, -5 * unit, 9 * unit)},
                           2 * unit),
            p.tone(Tone{mix(lights.window, RGBA::white, 0.6), lights.window,
                        mix(lights.window, coolShadow, 0.3)}),
            p.lined(p.line * 0.6).shade(0.1, 0.5));
        lightPool(g, offset(at(du, 0, 0), 0, 40 * unit), dw * 1.8, 30 * unit, lights.window, 0.45 * shadow);
    }
    if (hs.skin == House::Skin::gingerbread) {
        const CGFloat sz = 7 * unit;
        icing(g, p, at(0, h - 6 * unit, 0), at(w, h - 6 * unit, 0), sz);
        icing(g, p, at(w, h - 6 * unit, 0), at(w, h - 6 * unit, d), sz);
        for (CGFloat u : {0.0, w}) icing(g, p, at(u, h - 10 * unit, 0), at(u, 8 * unit, 0), sz * 0.6);
    }

    // The near roof and what stands on it (a stepped gable stands in front of it).
    if (stepped) {
        for (const auto& [a, b] : stepTops) {
            PaintPath cap;
            // The first point of a pair has the larger X, so multiplying by s makes the cap stick
            // out beyond both ends of the step, whichever way the house faces.
            cap.moveTo(offset(a, s * 4 * unit, 3 * unit));
            cap.cubicTo(offset(a, 0, -T * 0.9), offset(b, 0, -T * 0.9), offset(b, -s * 4 * unit, 3 * unit));
            cap.close();
            paintShape(g, cap, st, snowShade);
        }
    } else if (spire) {
        // A pyramid of slates over the tower: its front face lit, its side in shade.
        const CGFloat oo = w * 0.08;
        const CGPoint apex = at(w / 2, h + rise, d / 2), fl = at(-oo, h, -oo), fr = at(w + oo, h, -oo),
                      br = at(w + oo, h, d + oo);
        // The side face goes first, so the front face covers the edge they share.
        for (const auto& [a, b, k] : {std::tuple{fr, br, 0.3}, std::tuple{fl, fr, 0.0}}) {
            const PaintPath face = polygon(std::array{a, b, apex});
            const Tone tone = turned(roof, k);
            paintShape(g, face, tone, p.shade(0.3, 0.25));
            g.save();
            g.clip(face);
            for (int i = 1; i < 10; ++i)
                g.stroke(openLine(std::array{lerp(a, apex, i / 10.0), lerp(b, apex, i / 10.0)}),
                         tone.light.withAlpha(0.35f), std::max(1.0, 1.5 * unit));
            g.restore();
            paintShape(g,
                       polygon(std::array{offset(a, 0, 2), offset(b, 0, 2), lerp(b, apex, 0.07),
                                          lerp(a, apex, 0.07)}),
                       st, snowShade);
        }
        paintShape(g, circle(offset(apex, 0, -6 * unit), 7 * unit), p.tone(Tone::of(0xe8b830)),
                   p.shade(0.2, 0.5));
    } else {
        nearRoof();
    }
    if (hs.skin == House::Skin::gingerbread) {
        // Gumdrops along the ridge.
        const uint32_t drops[] = {0xe0303c, 0x3aa85a, 0xf2b632, 0x3a7ae0, 0xe060a0};
        const int n = 4;
        for (int i = 0; i < n; ++i) {
            // The drops stand along the depth on a gabled house and along the width on an eaves
            // front, following the ridge in both cases.
            const CGFloat z = d * (i + 0.5) / n;
            const CGPoint c = gable ? at(w / 2, h + rise + T, z) : at(w * (i + 0.5) / n, h + rise + T, d / 2);
            paintShape(g, ellipse(c, 9 * unit, 8 * unit),
                       p.tone(Tone::of(drops[(hs.seed + uint64_t(i)) % 5])),
                       p.lined(p.line * 0.6).shade(0.2, 0.6));
        }
    }
    // Snow heaped along the foot of the front, shovelled away before the door.
    const CGFloat slot = w / std::max(1, hs.windows);
    // With a width of 300 and the door in the middle of three slots, the path to it runs from 120
    // to 180. Without a door both limits lie at twice the width, so the first heap spans the whole
    // front and the second is skipped as negative.
    const CGFloat gap0 =
        hs.doorSlot >= 0 ? slot * (hs.doorSlot + 0.5) - std::min(slot * 0.3, 40 * unit) : w * 2;
    const CGFloat gap1 =
        hs.doorSlot >= 0 ? slot * (hs.doorSlot + 0.5) + std::min(slot * 0.3, 40 * unit) : w * 2;
    for (const auto& [u0, u1] :
         std::array{std::pair{-0.05 * w, std::min(gap0, 1.04 * w)}, std::pair{gap1, 1.04 * w}}) {
        if (u1 - u0 < 20 * unit) continue;
        std::vector<CGPoint> heap;
        const int n = std::max(2, int((u1 - u0) / (26 * unit)));
        for (int i = 0; i <= n; ++i) {
            // The two end points get three tenths of the height, so each heap tapers off toward
            // the door and the corners.
            const CGFloat u = u0 + (u1 - u0) * i / n, edge = std::min(i, n - i) == 0 ? 0.3 : 1;
            heap.push_back(offset(at(u, 0, 0), 0, -r.range(6, 13) * unit * edge));
        }
        PaintPath drift = smoothOpen(heap);
        PaintPath body = drift;
        // The fill is closed 10 units below, but the outline follows only the upper curve, so the
        // heap runs into the snow before it.
        body.lineTo(offset(heap.back(), 0, 10 * unit));
        body.lineTo(offset(heap.front(), 0, 10 * unit));
        body.close();
        vertical(g, body, {st.light, st.base});
        if (p.line > 0) g.stroke(drift, p.ink(), p.line * 0.8);
    }
}

} // namespace kestrove::artwork::scenery
