// The five Yeti sheets: a big shaggy snow creature in knitwear (0 Crimson: a striped pompom beanie; 1 Forest:
// an earflap hat with braided ties; 2 Midnight: a starry stocking cap with a tassel; 3 Cocoa: a cable-knit
// beanie with a big pompom; 4 Glacier: a peaked snowflake hat), a scarf knitted to match. Frames are 460 x
// 448 canvases with the foot at (200, 436) between the feet; 286 pixels make the Yeti's 118 points. It faces
// right, three-quarters toward the viewer; its far limbs are a shade darker than the near ones. Hanging
// frames put the hand on the rope line straight above the foot; climbing frames stand on a foot 49 pixels
// higher, so that the body is drawn where the hanging frames draw it.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Artwork.h"
#include "Costumes.h"
#include "Rig.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;

// Lengths in sheet pixels, y up from the foot point.
constexpr CGFloat pelvisRest = 86;             // the pelvis above the ground standing
constexpr CGFloat hipDrop = 6, hipSide = 30;   // the hips below and beside the pelvis
constexpr CGFloat thigh = 40, shin = 38;       // the legs
constexpr CGFloat upperArm = 64, foreArm = 62; // the long arms
constexpr CGFloat shoulderUp = 64;             // the shoulders above the pelvis, under the big head
constexpr CGFloat headRadius = 70;
constexpr CGFloat pawR = 21;

// The hand's height on the rope while hanging, and the climb's grip heights (above the climb's own foot).
constexpr CGFloat hangHand = 364, climbTop = 343, climbDrop = 56, climbFootUp = 49;
constexpr CGFloat ropeAhead = 72; // the hand on the rope ahead of the feet, standing beside it
const CGPoint punchFist{140, 121};

enum class Hat { pompom, earflap, stocking, cable, peaked };

struct Fur {
    Tone fur, face, knit, stripe, pompom;
    Hat hat;
    Tone far; // the fur of the far arm and leg, turned from the light
};

// The coat turned away from the light: the same ramp a step toward the shadow blue.
Tone shaded(const Tone& t) {
    return {mix(t.light, coolShadow, 0.2), mix(t.base, coolShadow, 0.26), mix(t.dark, coolShadow, 0.26)};
}

Fur furOf(int k) {
    Fur f;
    switch (k) {
    case 1: // Forest: a sage-white coat, a pine-green earflap hat with a cream fir-tree band
        f = {Tone::of(0xffffff, 0xe6f0e2, 0x9cb5a6),
             Tone::of(0x8fa6b8, 0x6d8598, 0x465a6c),
             Tone::of(0x5cbf7a, 0x2e8a4e, 0x175c34),
             Tone::of(0xfffbf0, 0xf3ead2, 0xc4b594),
             Tone::of(0xfffbf0, 0xf3ead2, 0xc4b594),
             Hat::earflap,
             {}};
        break;
    case 2: // Midnight: a lavender-blue coat, a navy stocking cap sprinkled with gold stars
        f = {Tone::of(0xffffff, 0xe4e8f8, 0x9ca6cc),
             Tone::of(0x8a92c0, 0x676fa2, 0x424878),
             Tone::of(0x5a6cb8, 0x2c3a80, 0x161e4c),
             Tone::of(0xfff0a8, 0xf0c448, 0xa87a1c),
             Tone::of(0xfff0a8, 0xf0c448, 0xa87a1c),
             Hat::stocking,
             {}};
        break;
    case 3: // Cocoa: a warm cream coat, a chocolate cable knit with a caramel cuff and a cream pompom
        f = {Tone::of(0xfffaf0, 0xf1e2cc, 0xb9a288),
             Tone::of(0xa4958e, 0x857470, 0x5a4a48),
             Tone::of(0xa8704a, 0x774428, 0x4a2614),
             Tone::of(0xffd8a0, 0xe6a860, 0xa86c30),
             Tone::of(0xfff6e6, 0xf0e0c8, 0xbca88a),
             Hat::cable,
             {}};
        break;
    case 4: // Glacier: an icy coat, an ice-blue peaked hat with white snowflakes and a tassel
        f = {Tone::of(0xffffff, 0xe0f1fa, 0x98c0d8),
             Tone::of(0x86a8c8, 0x6688aa, 0x41607e),
             Tone::of(0x9adcf6, 0x4fb2dc, 0x23789e),
             Tone::of(0xffffff, 0xf4fbff, 0xbcd8ea),
             Tone::of(0xffffff, 0xf4fbff, 0xbcd8ea),
             Hat::peaked,
             {}};
        break;
    default: // Crimson: a snow-white coat, a red pompom beanie with white stripes
        f = {Tone::of(0xffffff, 0xeef3fa, 0xa6b8d0),
             Tone::of(0x8ea2c2, 0x6f84a6, 0x485c7c),
             Tone::of(0xff7a7a, 0xd02a3c, 0x86142a),
             Tone::of(0xffffff, 0xf5f2ee, 0xc4c2cc),
             Tone::of(0xffffff, 0xf5f2ee, 0xc4c2cc),
             Hat::pompom,
             {}};
        break;
    }
    f.far = shaded(f.fur);
    return f;
}

// One pose, from the foot point with y up. Every field blends.
struct YetiPose {
    CGFloat bx = 0, by = 0; // the pelvis moved from its rest
    CGFloat lean = 0;       // the body turned forward (clockwise on screen) about the pelvis
    CGFloat squash = 0;     // flattened (landing) or stretched (negative)
    CGFloat chest = 0;      // puffed up
    CGFloat shrug = 0;      // the shoulders raised
    CGFloat headX = 0, headY = 0, headTilt = 0;
    CGFloat look = 0.25;   // where the face turns: -1 back (left), 1 forward
    CGFloat lookUp = 0;    // the eyes up (positive) or down
    CGFloat glance = 0;    // the eyes alone turned: -1 back, 1 forward
    CGFloat eyes = 1;      // 1 open, 0 shut
    CGFloat lid = 0;       // the upper lids lowered over open eyes: 1 half shut
    CGFloat happy = 0;     // shut eyes curved up
    CGFloat wide = 0;      // eyes wide
    CGFloat swirl = 0;     // dizzy eyes
    CGFloat brows = 0;     // 1 fierce, -1 worried
    CGFloat browRaise = 0; // the far brow raised and the near one lowered: a knowing look
    CGFloat mouth = 0;     // open, a roar
    CGFloat grin = 0.4;    // the smile
    CGFloat smirk = 0;     // the smile drawn up on the near side only
    CGFloat scarfBlow = 0; // the scarf's end flying back
    // Hands (paw centres) and feet (ankles), near and far; feet turn toe down by their tilt.
    CGFloat nhX = 80, nhY = 64, fhX = -84, fhY = 68;
    CGFloat fist = 0;      // the near paw balled
    CGFloat droop = 0;     // both paws hanging from the wrists, fingers down (creeping)
    bool reachUp = false;  // both arms up behind the head (hanging, climbing)
    bool armUnder = false; // the near arm under the lowered head (hunched)
    CGFloat nfX = 16, nfY = 18, ffX = -20, ffY = 18;
    CGFloat nfTilt = 0, ffTilt = 0;
};

// ---- Painting

struct Stage {
    CGPoint foot;
    CGPoint at(CGFloat x, CGFloat y) const { return {foot.x + x, foot.y - y}; }
    CGPoint at(CGPoint p) const { return at(p.x, p.y); }
};

// A point of the body's own frame (from the pelvis, y up) turned by the lean and squashed.
struct Body {
    CGPoint pelvis;
    CGFloat lean, sx, sy;
    CGPoint map(CGFloat x, CGFloat y) const {
        const CGFloat u = x * sx, v = y * sy, c = std::cos(lean), s = std::sin(lean);
        return {pelvis.x + u * c + v * s, pelvis.y + u * s - v * c};
    }
};

CGVector unit(CGVector v) {
    const CGFloat d = std::max(std::hypot(v.dx, v.dy), 1e-9);
    return {v.dx / d, v.dy / d};
}

CGFloat dot(CGVector a, CGVector b) {
    return a.dx * b.dx + a.dy * b.dy;
}

// The points of an ellipse turned by `turn`, starting on its turned x axis, so that the locks grown on it
// turn with the shape.
std::vector<CGPoint> ellipseRing(CGPoint c, CGFloat rx, CGFloat ry, CGFloat turn, int n = 40) {
    std::vector<CGPoint> q;
    const CGFloat ct = std::cos(turn), st = std::sin(turn);
    for (int i = 0; i < n; ++i) {
        const CGFloat a = 2 * pi * i / n, x = rx * std::cos(a), y = ry * std::sin(a);
        q.push_back({c.x + x * ct - y * st, c.y + x * st + y * ct});
    }
    return q;
}

// The outline of a limb of two bones (root, joint, end) with radii at the three, as a ring of points: along
// one side, round the end, back along the other side and round the root. Its weights say how much fur grows
// at each point: none where the limb meets the body.
struct Ring {
    std::vector<CGPoint> points;
    std::vector<CGFloat> weights;
};

Ring limbRing(CGPoint a, CGPoint m, CGPoint b, CGFloat ra, CGFloat rm, CGFloat rb, CGFloat endFur) {
    const CGVector d1 = unit({m.x - a.x, m.y - a.y}), d2 = unit({b.x - m.x, b.y - m.y});
    const CGVector dm = unit({d1.dx + d2.dx, d1.dy + d2.dy});
    auto side = [](CGPoint p, CGVector d, CGFloat r, CGFloat s) {
        return CGPoint{p.x - d.dy * r * s, p.y + d.dx * r * s};
    };
    Ring q;
    constexpr int steps = 8;
    for (CGFloat s : {1.0, -1.0}) {
        std::vector<CGPoint> run;
        std::vector<CGFloat> grow;
        for (int i = 0; i <= steps; ++i) {
            const CGFloat t = CGFloat(i) / steps;
            run.push_back(side(lerp(a, m, t), i == steps ? dm : d1, ra + (rm - ra) * t, s));
            grow.push_back(std::clamp((t - 0.12) / 0.35, 0.0, 1.0));
        }
        for (int i = 1; i <= steps; ++i) {
            const CGFloat t = CGFloat(i) / steps;
            run.push_back(side(lerp(m, b, t), d2, rm + (rb - rm) * t, s));
            grow.push_back(1 + (endFur - 1) * std::clamp((t - 0.5) / 0.5, 0.0, 1.0));
        }
        if (s < 0) {
            std::reverse(run.begin(), run.end());
            std::reverse(grow.begin(), grow.end());
        }
        const CGPoint cap = s > 0 ? b : a;
        const CGVector d = s > 0 ? d2 : CGVector{-d1.dx, -d1.dy};
        const CGFloat r = s > 0 ? rb : ra, a0 = std::atan2(d.dy, d.dx);
        q.points.insert(q.points.end(), run.begin(), run.end());
        q.weights.insert(q.weights.end(), grow.begin(), grow.end());
        // Round the end: from the side just left to the other one, through the tip.
        for (int i = 1; i < 10; ++i) {
            q.points.push_back(polar(cap, a0 + pi / 2 - pi * i / 10, r));
            q.weights.push_back(s > 0 ? endFur : 0);
        }
    }
    return q;
}

// The ring with its loops cut out: where the inside of a bent limb folds over itself, the outline goes
// straight through the crossing. A shape filled even-odd would show the fold as a hole.
Ring untangled(Ring ring) {
    std::vector<CGPoint>& q = ring.points;
    std::vector<CGFloat>& w = ring.weights;
    auto cross = [](CGVector a, CGVector b) { return a.dx * b.dy - a.dy * b.dx; };
    bool cut = true;
    while (cut && q.size() > 4) {
        cut = false;
        const size_t n = q.size();
        for (size_t i = 0; i < n && !cut; ++i) {
            const CGPoint a = q[i], b = q[(i + 1) % n];
            // Loops are short: look a third of the way round at most.
            for (size_t k = 2; k < n / 3 && !cut; ++k) {
                const size_t j = (i + k) % n;
                const CGPoint c = q[j], d = q[(j + 1) % n];
                const CGVector r{b.x - a.x, b.y - a.y}, s{d.x - c.x, d.y - c.y}, ac{c.x - a.x, c.y - a.y};
                const CGFloat den = cross(r, s);
                if (std::abs(den) < 1e-9) continue;
                const CGFloat t = cross(ac, s) / den, u = cross(ac, r) / den;
                if (t <= 0 || t >= 1 || u <= 0 || u >= 1) continue;
                // The crossing, then d onward round to a.
                std::vector<CGPoint> out{{a.x + r.dx * t, a.y + r.dy * t}};
                std::vector<CGFloat> weights{w[i]};
                for (size_t m = (j + 1) % n; m != (i + 1) % n; m = (m + 1) % n) {
                    out.push_back(q[m]);
                    weights.push_back(w[m]);
                }
                q = std::move(out);
                w = std::move(weights);
                cut = true;
            }
        }
    }
    return ring;
}

// Fur: the ring's outline grown into locks every `spacing` pixels or so, each pointing outward and swept
// along `flow`, about `depth` long (seeded, so every frame grows the same locks). Locks on the side facing
// against the flow lie flatter.
PaintPath furRing(std::span<const CGPoint> ring, CGFloat spacing, CGFloat depth, CGVector flow, uint64_t seed,
                  std::span<const CGFloat> weights = {}) {
    const size_t n = ring.size();
    PaintPath p;
    if (n < 3) return p;
    std::vector<CGFloat> arc(n + 1, 0);
    CGFloat area = 0;
    for (size_t i = 0; i < n; ++i) {
        const CGPoint a = ring[i], b = ring[(i + 1) % n];
        arc[i + 1] = arc[i] + distance(a, b);
        area += a.x * b.y - b.x * a.y;
    }
    const CGFloat total = arc[n];
    if (!(total > 0)) return p;
    const int m = std::max(6, int(std::lround(total / spacing)));
    std::vector<CGPoint> base(static_cast<size_t>(m));
    std::vector<CGFloat> weight(static_cast<size_t>(m), 1);
    size_t seg = 0;
    Seeded random{seed};
    for (int k = 0; k < m; ++k) {
        // The locks' roots a little uneven along the outline.
        const CGFloat s = total * (k + 0.5 + random.range(-0.18, 0.18)) / m;
        while (seg + 1 < n && arc[seg + 1] < s) ++seg;
        const CGFloat len = arc[seg + 1] - arc[seg], u = len > 0 ? (s - arc[seg]) / len : 0;
        base[size_t(k)] = lerp(ring[seg], ring[(seg + 1) % n], u);
        if (weights.size() == n)
            weight[size_t(k)] = weights[seg] + (weights[(seg + 1) % n] - weights[seg]) * u;
    }
    const CGFloat out = area > 0 ? 1 : -1;
    const CGVector f = unit(flow);
    p.moveTo(base[0]);
    for (int k = 0; k < m; ++k) {
        const CGPoint a = base[size_t(k)], b = base[size_t((k + 1) % m)];
        const CGFloat L = distance(a, b);
        const CGVector t = unit({b.x - a.x, b.y - a.y});
        const CGVector normal{t.dy * out, -t.dx * out};
        // In the lock's own frame: x along the outline from a to b, y outward.
        auto at = [&](CGFloat x, CGFloat y) {
            return CGPoint{a.x + t.dx * x + normal.dx * y, a.y + t.dy * x + normal.dy * y};
        };
        const CGFloat along = dot(f, normal), lean = dot(f, t);
        // Where the outline bends inward (inside a bent knee) the locks would cross: they shrink away.
        const CGPoint before = base[size_t((k + m - 1) % m)], after = base[size_t((k + 2) % m)];
        const CGVector t0 = unit({a.x - before.x, a.y - before.y}), t2 = unit({after.x - b.x, after.y - b.y});
        const CGFloat turn = (t0.dx * t2.dy - t0.dy * t2.dx) * out;
        const CGFloat open = std::clamp(1 + 3 * turn, 0.0, 1.0);
        // Locks come in clumps: now and then a long one among shorter ones.
        const CGFloat clump = random.next() < 0.3 ? 1.3 : 0.85;
        const CGFloat h = depth * clump * random.range(0.6, 1.25) * (0.6 + 0.4 * (along + 1) / 2) *
                          std::min(weight[size_t(k)], weight[size_t((k + 1) % m)]) * open;
        const CGFloat tx = L * (0.55 + 0.4 * lean + random.range(-0.12, 0.12));
        // Round valleys between the locks, leaving and meeting the outline along its own direction, so that
        // where the locks shrink away it stays a smooth curve; soft points at the tips.
        const CGVector ta = unit({b.x - before.x, b.y - before.y}), tb = unit({after.x - a.x, after.y - a.y});
        const CGPoint c1{a.x + ta.dx * L * 0.3, a.y + ta.dy * L * 0.3},
            c4{b.x - tb.dx * L * 0.2, b.y - tb.dy * L * 0.2};
        p.cubicTo(c1, at(tx - L * 0.22 * (1 + lean), h * 0.82), at(tx, h));
        p.cubicTo(at(tx + L * 0.08, h * 0.55), c4, b);
    }
    p.close();
    return p;
}

// A few strokes of fur inside a shape: short locks in the coat's shade, following the flow.
void furStrokes(PaintContext& g, std::span<const CGPoint> roots, CGVector flow, CGFloat length,
                const RGBA& color, CGFloat width) {
    const CGVector f = unit(flow);
    for (size_t i = 0; i < roots.size(); ++i) {
        const CGPoint r = roots[i];
        const CGFloat bend = i % 2 ? 0.3 : -0.3;
        const CGPoint tip{r.x + (f.dx - f.dy * bend) * length, r.y + (f.dy + f.dx * bend) * length};
        const CGPoint mid =
            lerp(r, tip, 0.5) + CGVector{-f.dy * bend * length * 0.3, f.dx * bend * length * 0.3};
        g.stroke(smoothOpen(std::array{r, mid, tip}), color, width);
    }
}

// A two-bone limb from root to end as a furry shape, stretched a little when the end is out of reach.
struct LimbShape {
    PaintPath shape;
    CGPoint joint;
};

LimbShape furLimb(CGPoint root, CGPoint end, CGFloat a, CGFloat b, CGFloat bend, CGFloat r0, CGFloat r1,
                  CGFloat r2, CGFloat endFur, uint64_t seed) {
    const CGFloat d = distance(root, end);
    const CGFloat k = d > (a + b) * 0.98 ? d / ((a + b) * 0.98) : 1;
    const CGPoint mid = reach(root, end, a * k, b * k, bend);
    const Ring ring = untangled(limbRing(root, mid, end, r0, r1, r2, endFur));
    return {furRing(ring.points, 21, 9, {end.x - root.x, end.y - root.y + d * 0.5}, seed, ring.weights), mid};
}

void paintPaw(PaintContext& g, CGPoint c, CGFloat angle, CGFloat fist, const Tone& fur, const Tone& pad) {
    g.save();
    g.translate(c.x, c.y);
    g.rotate(angle);
    PaintPath paw = ellipse({0, 0}, pawR * (1.12 - 0.1 * fist), pawR * (0.95 + 0.05 * fist));
    // Three fingers on an open paw.
    if (fist < 0.5)
        for (int i = -1; i <= 1; ++i) paw = paw.united(circle({pawR * 0.9, i * pawR * 0.5}, pawR * 0.36));
    paintShape(g, paw, fur, {0.32, 0.35, inkWidth});
    g.fill(ellipse({pawR * 0.1, pawR * 0.25}, pawR * 0.45, pawR * 0.3), pad.base.withAlpha(0.55f));
    if (fist >= 0.5) {
        // The knuckles of the balled paw.
        for (int i = -1; i <= 1; ++i)
            g.stroke(smoothOpen(std::array{CGPoint{pawR * 0.55, i * pawR * 0.42 - pawR * 0.16},
                                           CGPoint{pawR * 0.78, i * pawR * 0.42}}),
                     fur.dark.withAlpha(0.7f), 2.2);
    }
    g.restore();
}

void paintFoot(PaintContext& g, CGPoint ankle, CGFloat tilt, const Tone& fur, const Tone& pad) {
    g.save();
    g.translate(ankle.x, ankle.y);
    g.rotate(tilt);
    // A big flat foot with three toes in front; the leg's fur hangs over its top.
    PaintPath foot = ellipse({10, 6}, 31, 15);
    for (int i = 0; i < 3; ++i) foot = foot.united(circle({32 + 3.0 * i, 1 + 5.5 * i}, 8.5));
    paintShape(g, foot, fur, {0.34, 0.3, inkWidth});
    // The grey sole and toe pads underneath.
    PaintPath sole;
    sole.moveTo({-18, 17});
    sole.quadTo({12, 24}, {42, 15});
    g.stroke(sole, pad.dark, 4);
    g.restore();
}

struct Placed {
    Body body;
    CGPoint hips[2], ankles[2], shoulders[2], paws[2];
    CGPoint head;
    CGFloat headR = headRadius;
    CGPoint torso;
    CGFloat torsoRx = 88, torsoRy = 78;
};

Placed place(const YetiPose& p, const Stage& st) {
    Placed q;
    const CGPoint pelvis = st.at(p.bx, pelvisRest + p.by);
    q.body = {pelvis, p.lean, 1 + 0.45 * p.squash + 0.05 * p.chest, 1 - p.squash};
    q.torso = q.body.map(-6, 56 + 6 * p.chest);
    q.torsoRx = 88 * (1 + 0.07 * p.chest) * (1 + 0.45 * p.squash);
    q.torsoRy = 78 * (1 - p.squash) * (1 + 0.03 * p.chest);
    q.head = q.body.map(20 + p.headX, 128 + p.headY + 4 * p.chest);
    for (int i = 0; i < 2; ++i) {
        const CGFloat side = i == 0 ? 1 : -1;
        q.hips[i] = q.body.map(side * hipSide - 4, -hipDrop);
        q.shoulders[i] = q.body.map(i == 0 ? 62 : -70, shoulderUp + 18 * p.shrug + 4 * p.chest);
    }
    q.ankles[0] = st.at(p.nfX, p.nfY);
    q.ankles[1] = st.at(p.ffX, p.ffY);
    q.paws[0] = st.at(p.nhX, p.nhY);
    q.paws[1] = st.at(p.fhX, p.fhY);
    return q;
}

void paintLeg(PaintContext& g, const Placed& q, int i, CGFloat tilt, const Fur& f) {
    const Tone& tone = i == 0 ? f.fur : f.far;
    paintFoot(g, q.ankles[i], tilt, tone, f.face);
    const LimbShape leg =
        furLimb(q.hips[i], q.ankles[i], thigh, shin, -1, 31, 28, 21, 0.35, 8100 + uint64_t(i));
    // The fur over the foot ends at its sole.
    const CGPoint a = q.ankles[i];
    const std::array<CGPoint, 4> below = {
        rotated({a.x - 80, a.y + 14}, a, tilt), rotated({a.x + 80, a.y + 14}, a, tilt),
        rotated({a.x + 80, a.y + 90}, a, tilt), rotated({a.x - 80, a.y + 90}, a, tilt)};
    paintShape(g, leg.shape.subtracted(polygon(below)), tone, {0.32, 0.3, inkWidth});
}

void paintArm(PaintContext& g, const Placed& q, int i, const YetiPose& p, const Fur& f, bool nearArm) {
    const CGPoint s = q.shoulders[i], h = q.paws[i];
    const Tone& tone = nearArm ? f.fur : f.far;
    // Elbows bend outward and down.
    const CGFloat bend = (h.x > s.x) == nearArm ? 1 : -1;
    const LimbShape arm =
        furLimb(s, h, upperArm, foreArm, nearArm ? bend : -bend, 28, 24, 19, 0.6, 8200 + uint64_t(i));
    paintShape(g, arm.shape, tone, {0.3, 0.3, inkWidth});
    // A lock at the elbow.
    g.save();
    g.clip(arm.shape);
    furStrokes(g, std::array{lerp(s, arm.joint, 0.6), lerp(arm.joint, h, 0.35)}, {h.x - s.x, h.y - s.y}, 13,
               tone.dark.withAlpha(0.45f), 2.2);
    g.restore();
    const CGFloat a = std::atan2(h.y - arm.joint.y, h.x - arm.joint.x);
    // A creeping paw hangs from the wrist, its fingers down and a little forward.
    const CGFloat hang = 0.42 * pi, droop = std::clamp(p.droop, 0.0, 1.0);
    paintPaw(g, h, a + std::remainder(hang - a, 2 * pi) * droop, nearArm ? p.fist : 0, tone, f.face);
}

void paintTorso(PaintContext& g, const Placed& q, const YetiPose& p, const Fur& f) {
    // The shaggy body with the big head grown into it, its fur hanging down and back.
    const std::vector<CGPoint> bodyRing = ellipseRing(q.torso, q.torsoRx, q.torsoRy, p.lean, 44);
    const std::vector<CGPoint> headRing = ellipseRing(q.head, q.headR * 1.02, q.headR * 0.98, p.headTilt, 40);
    PaintPath body = furRing(bodyRing, 25, 15, {-0.35, 1}, 8300);
    // The head's locks, shorter, hanging down its sides.
    body = body.united(furRing(headRing, 22, 12, {-0.2, 1}, 8301));
    paintShape(g, body, f.fur, {0.34, 0.32, 0});
    g.save();
    g.clip(body);
    // The paler belly and locks of fur over the chest and the flanks.
    const CGPoint belly = q.body.map(14, 44);
    softSpot(g, belly, q.torsoRx * 0.6, q.torsoRy * 0.55, RGBA::white, 0.55);
    std::vector<CGPoint> roots;
    for (int i = 0; i < 7; ++i)
        roots.push_back(q.body.map(-64 + 22 * i, 12 + (i % 2) * 26 + (i == 3 ? 14 : 0)));
    furStrokes(g, roots, {-0.25, 1}, 16, f.fur.dark.withAlpha(0.42f), 2.4);
    // The underside of the head's ruff casts a cool shadow on the chest.
    softSpot(g, q.body.map(14, 74), q.headR * 0.95, q.headR * 0.28, coolShadow, 0.18);
    g.restore();
    outline(g, body, inkWidth);
}

void paintEye(PaintContext& g, CGPoint c, const YetiPose& p, CGFloat r, const RGBA& skin, int side) {
    const RGBA dark = rgbHex(0x1a2030);
    if (p.swirl > 0.5) {
        PaintPath s;
        for (int i = 0; i <= 24; ++i) {
            const CGFloat a = i * pi / 5, rr = r * 1.2 * i / 24;
            const CGPoint q{c.x + rr * std::cos(a), c.y + rr * std::sin(a)};
            if (i == 0)
                s.moveTo(q);
            else
                s.lineTo(q);
        }
        g.stroke(s, dark, 2.6);
        return;
    }
    if (p.eyes < 0.2 || p.happy > 0.5) {
        PaintPath lid;
        const CGFloat bow = p.happy > 0.5 ? -r * 0.8 : r * 0.5;
        lid.moveTo({c.x - r * 1.1, c.y});
        lid.quadTo({c.x, c.y + bow}, {c.x + r * 1.1, c.y});
        g.stroke(lid, dark, 3.6);
        return;
    }
    const CGFloat rx = r * (0.78 + 0.25 * p.wide), ry = r * (1.08 + 0.25 * p.wide) * std::min(1.0, p.eyes);
    const CGPoint e{c.x + r * (0.18 * p.look + 0.55 * p.glance), c.y - r * 0.25 * p.lookUp};
    // White round the dark when wide or glancing aside, so the look shows.
    const bool whites = p.wide > 0.3 || std::abs(p.glance) > 0.2;
    const PaintPath ball = ellipse(c, rx * 1.55, ry * 1.35);
    if (whites) g.fill(ball, RGBA::white);
    g.save();
    if (whites) g.clip(ball);
    g.fill(ellipse(e, rx, ry), dark);
    g.fillEllipse({e.x - rx * 0.6, e.y - ry * 0.65, rx * 0.8, ry * 0.7}, RGBA::white);
    g.fillEllipse({e.x + rx * 0.15, e.y + ry * 0.3, rx * 0.34, ry * 0.26}, RGBA(1, 1, 1, 0.75f));
    // Heavy lids: the face's skin laid over the top, its edge slanting down toward the nose.
    if (p.lid > 0.02) {
        const CGFloat top = c.y - ry * 1.5, edge = c.y - ry * 1.35 + ry * 1.5 * p.lid;
        const CGFloat slant = side * ry * 0.25 * p.lid;
        const CGPoint lidLine[] = {{c.x - rx * 2, top},
                                   {c.x + rx * 2, top},
                                   {c.x + rx * 2, edge + slant},
                                   {c.x - rx * 2, edge - slant}};
        g.fill(polygon(lidLine), skin);
        g.stroke(smoothOpen(std::array{CGPoint{c.x - rx * 1.5, edge - slant * 0.75},
                                       CGPoint{c.x + rx * 1.5, edge + slant * 0.75}}),
                 dark, 3.2);
    }
    g.restore();
    if (whites) outline(g, ball, 2);
}

void paintFace(PaintContext& g, const Placed& q, const YetiPose& p, const Fur& f) {
    const CGFloat r = q.headR, turn = std::clamp(p.look, -1.0, 1.0);
    // The bare face turns with the look: forward shows it to the right of the head's middle.
    const CGPoint c{q.head.x + r * (0.12 + 0.28 * turn), q.head.y + r * 0.02};
    const CGFloat w = r * (0.68 - 0.14 * std::abs(turn)), h = r * 0.6;
    g.save();
    g.translate(c.x, c.y);
    g.rotate(p.headTilt);
    // The bare face: round cheeks under a widow's peak of fur dipping into its top.
    std::vector<CGPoint> mask;
    for (int i = 0; i < 24; ++i) {
        const CGFloat a = 2 * pi * i / 24 - pi / 2, peak = 0.2 * std::exp(-std::pow((a + pi / 2) / 0.35, 2));
        mask.push_back({w * std::cos(a), h * std::sin(a) * (1 - peak)});
    }
    const PaintPath face = roundedPolygon(mask, r * 0.12);
    paintShape(g, face, f.face, {0.25, 0.25, 2.4});
    // Brows: fur tufts over the eyes.
    const CGFloat ey = -h * 0.2, ex = w * 0.44;
    for (int side : {-1, 1}) {
        const CGPoint eye{side * ex - turn * w * 0.06, ey};
        paintEye(g, eye, p, r * 0.13, f.face.base, side);
        PaintPath brow;
        const CGFloat tilt = side * p.brows * 6;
        // The knowing look: the far brow (left) up, the near one down.
        const CGFloat raise = -side * p.browRaise * 7;
        brow.moveTo({eye.x - r * 0.17, eye.y - r * 0.2 - tilt - raise});
        brow.quadTo({eye.x, eye.y - r * 0.31 - 2 * p.wide - raise * 1.4},
                    {eye.x + r * 0.17, eye.y - r * 0.2 + tilt - raise});
        g.stroke(brow, ink, 7.4);
        g.stroke(brow, f.fur.base, 4.2);
    }
    // The nose and the mouth.
    const CGPoint nose{turn * w * 0.12, h * 0.1};
    paintShape(g, ellipse(nose, r * 0.12, r * 0.085), Tone::of(0x4a5468, 0x222a3c, 0x10141e), {0.1, 0.4, 2});
    const CGPoint m{nose.x, h * 0.44};
    if (p.mouth > 0.08) {
        const CGFloat mw = r * (0.2 + 0.16 * p.mouth), mh = r * (0.08 + 0.3 * p.mouth);
        const PaintPath open = ellipse({m.x, m.y + mh * 0.3}, mw, mh);
        g.fill(open, rgbHex(0x5a1a2a));
        g.save();
        g.clip(open);
        g.fill(ellipse({m.x, m.y + mh * 1.1}, mw * 0.7, mh * 0.6), rgbHex(0xd8606e));
        // Two small fangs.
        for (int side : {-1, 1}) {
            const CGPoint t[] = {{m.x + side * mw * 0.55, m.y + mh * 0.3 - mh},
                                 {m.x + side * mw * 0.3, m.y + mh * 0.3 - mh},
                                 {m.x + side * mw * 0.44, m.y + mh * 0.3 - mh * 0.45}};
            g.fill(polygon(t), RGBA::white);
        }
        g.restore();
        outline(g, open, 2.6);
    } else {
        // The smile; a smirk lifts only its near corner and dimples the cheek there.
        PaintPath smile;
        const CGFloat mw = r * 0.25, k = std::clamp(p.smirk, 0.0, 1.0);
        const CGPoint left{m.x - mw * (1 - 0.25 * k), m.y - r * 0.05 * p.grin + r * 0.04 * k};
        const CGPoint right{m.x + mw * (1 + 0.1 * k), m.y - r * 0.05 * p.grin - r * 0.16 * k};
        smile.moveTo(left);
        smile.quadTo({m.x - mw * 0.1 * k, m.y + r * 0.16 * p.grin * (1 - 0.4 * k)}, right);
        g.stroke(smile, rgbHex(0x222a3c), 3.4);
        if (k > 0.2) {
            PaintPath dimple;
            dimple.moveTo(offset(right, r * 0.02, -r * 0.07));
            dimple.quadTo(offset(right, r * 0.07, -r * 0.01), offset(right, r * 0.04, r * 0.05));
            g.stroke(dimple, rgbHex(0x222a3c), 2.6);
        }
    }
    // Rosy cheeks.
    for (int side : {-1, 1})
        softSpot(g, {side * w * 0.62, h * 0.2}, r * 0.12, r * 0.08, rgbHex(0xff8a9a), 0.45);
    g.restore();
}

// ---- Knitwear

// Lines across a knitted piece at even steps from `from` to `to`, the width of the piece.
void across(PaintContext& g, const PaintPath& shape, CGPoint from, CGPoint to, CGFloat t, const RGBA& color,
            CGFloat width) {
    const CGRect b = shape.bounds();
    const CGFloat dx = to.x - from.x, dy = to.y - from.y, len = std::max(std::hypot(dx, dy), 1.0);
    const CGFloat nx = -dy / len, ny = dx / len, span = std::max(b.width(), b.height());
    const CGPoint c{from.x + dx * t, from.y + dy * t};
    g.stroke(smoothOpen(std::array{CGPoint{c.x - nx * span, c.y - ny * span},
                                   CGPoint{c.x + nx * span, c.y + ny * span}}),
             color, width);
}

// A five-pointed star.
PaintPath star(CGPoint c, CGFloat r, CGFloat turn) {
    std::vector<CGPoint> q;
    for (int i = 0; i < 10; ++i) q.push_back(polar(c, turn - pi / 2 + pi * i / 5, i % 2 ? r * 0.45 : r));
    return roundedPolygon(q, r * 0.08);
}

// A six-armed snowflake of little strokes.
void snowflake(PaintContext& g, CGPoint c, CGFloat r, const RGBA& color, CGFloat width) {
    for (int i = 0; i < 6; ++i) {
        const CGFloat a = pi * i / 3;
        g.stroke(smoothOpen(std::array{c, polar(c, a, r)}), color, width);
        const CGPoint m = polar(c, a, r * 0.55);
        g.stroke(smoothOpen(std::array{polar(m, a + 2.2, r * 0.32), m, polar(m, a - 2.2, r * 0.32)}), color,
                 width * 0.85);
    }
}

// The costume's pattern over a knitted piece that runs from `from` to `to` (along a scarf, up a hat), then
// the rib of the stitches and the light.
void knit(PaintContext& g, const PaintPath& shape, CGPoint from, CGPoint to, const Fur& f, int bands) {
    g.save();
    g.clip(shape);
    const CGFloat dx = to.x - from.x, dy = to.y - from.y, len = std::max(std::hypot(dx, dy), 1.0);
    const CGVector n{-dy / len, dx / len};
    auto at = [&](CGFloat t, CGFloat s) {
        return CGPoint{from.x + dx * t + n.dx * s, from.y + dy * t + n.dy * s};
    };
    const CGFloat wide = std::max(shape.bounds().width(), shape.bounds().height());
    for (int i = 1; i <= bands; ++i) {
        const CGFloat t = CGFloat(i) / (bands + 1);
        switch (f.hat) {
        case Hat::pompom: // stripes
            across(g, shape, from, to, t, f.stripe.base, 7);
            break;
        case Hat::earflap: { // a band of little fir trees between two rows
            across(g, shape, from, to, t - 0.09, f.stripe.base, 2.6);
            across(g, shape, from, to, t + 0.09, f.stripe.base, 2.6);
            for (CGFloat s = -wide; s < wide; s += 15) {
                const CGPoint tree[] = {at(t - 0.06, s - 5), at(t + 0.06, s), at(t - 0.06, s + 5)};
                g.stroke(polygon(tree), f.stripe.base, 2.4);
            }
            break;
        }
        case Hat::stocking: // gold stars scattered in rows
            for (CGFloat s = -wide + (i % 2) * 11; s < wide; s += 22)
                g.fill(star(at(t, s), 5.2, 0.3 * i), f.stripe.base);
            break;
        case Hat::cable: { // a twisted cable: a chain of crossing strands down the piece
            for (CGFloat s = -wide; s < wide; s += 26) {
                for (int k = 0; k < 8; ++k) {
                    const CGFloat t0 = CGFloat(k) / 8, t1 = CGFloat(k + 1) / 8;
                    const CGFloat w0 = (k % 2 ? -1 : 1) * 6, w1 = -w0;
                    g.stroke(smoothOpen(std::array{at(t0, s + w0), at((t0 + t1) / 2, s), at(t1, s + w1)}),
                             f.knit.dark.withAlpha(0.7f), 3.2);
                    g.stroke(smoothOpen(std::array{at(t0, s + w0), at((t0 + t1) / 2, s), at(t1, s + w1)})
                                 .translated(-0.8, -0.8),
                             f.knit.light.withAlpha(0.55f), 1.4);
                }
            }
            break;
        }
        case Hat::peaked: // white snowflakes in a row between two thin lines
            across(g, shape, from, to, t - 0.12, f.stripe.base, 2.2);
            across(g, shape, from, to, t + 0.12, f.stripe.base, 2.2);
            for (CGFloat s = -wide + 8; s < wide; s += 24) snowflake(g, at(t, s), 7, f.stripe.base, 2);
            break;
        }
        if (f.hat == Hat::cable) break; // the cables run the whole length
    }
    // Ribs: fine darker lines along the knit.
    for (CGFloat t = 0.04; t < 1; t += 0.08) across(g, shape, from, to, t, f.knit.dark.withAlpha(0.22f), 1.4);
    g.restore();
    lightOver(g, shape, {0.3, 0.3, inkWidth});
}

void paintScarf(PaintContext& g, const Placed& q, const YetiPose& p, const Fur& f, bool endOnly) {
    const Body& B = q.body;
    if (endOnly) {
        // The loose end, hanging down the front or flying back.
        const CGFloat blow = std::clamp(p.scarfBlow, 0.0, 1.0);
        const CGPoint a = B.map(-18, 72);
        const CGPoint tip = lerp(B.map(-8, 8), B.map(-112, 68), blow);
        const CGPoint mid = lerp(B.map(-26, 44), B.map(-66, 80), blow);
        const CGPoint spine[] = {a, mid, tip};
        const CGFloat radii[] = {17, 15, 14};
        const PaintPath end = tube(spine, radii);
        paintFlat(g, end, f.knit.base, 0);
        knit(g, end, a, tip, f, 2);
        // The fringe.
        const CGFloat ang = std::atan2(tip.y - mid.y, tip.x - mid.x);
        for (int i = -2; i <= 2; ++i) {
            const CGPoint root = polar(tip, ang + pi / 2, i * 5.5);
            g.stroke(smoothOpen(std::array{root, polar(root, ang + 0.1 * i, 14)}), ink, 5);
            g.stroke(smoothOpen(std::array{root, polar(root, ang + 0.1 * i, 14)}), f.knit.base, 2.6);
        }
        return;
    }
    // The wrap round the neck, under the chin.
    const CGPoint l = B.map(-62, 80 + 6 * p.shrug), r = B.map(76, 76 + 6 * p.shrug);
    const CGPoint c = B.map(12, 62 + 6 * p.shrug);
    PaintPath wrap;
    wrap.moveTo({l.x, l.y - 16});
    wrap.quadTo({c.x, c.y - 16}, {r.x, r.y - 16});
    wrap.quadTo({r.x + 12, r.y + 2}, {r.x, r.y + 16});
    wrap.quadTo({c.x, c.y + 22}, {l.x, l.y + 14});
    wrap.quadTo({l.x - 12, l.y - 1}, {l.x, l.y - 16});
    wrap.close();
    paintFlat(g, wrap, f.knit.base, 0);
    knit(g, wrap, l, r, f, 3);
}

// A tassel of yarn hanging from `at` toward `to`.
void tassel(PaintContext& g, CGPoint at, CGPoint to, const Tone& yarn) {
    const CGFloat a = std::atan2(to.y - at.y, to.x - at.x), len = distance(at, to);
    for (int i = -3; i <= 3; ++i) {
        const CGPoint end = polar(at, a + 0.09 * i, len * (1 - 0.04 * std::abs(i)));
        g.stroke(smoothOpen(std::array{at, lerp(at, end, 0.5) + CGVector{0, 1.5}, end}), ink, 5);
    }
    for (int i = -3; i <= 3; ++i) {
        const CGPoint end = polar(at, a + 0.09 * i, len * (1 - 0.04 * std::abs(i)));
        g.stroke(smoothOpen(std::array{at, lerp(at, end, 0.5) + CGVector{0, 1.5}, end}),
                 i < 0 ? yarn.light : (i > 1 ? yarn.dark : yarn.base), 2.6);
    }
    paintShape(g, ellipse(at, 6, 5), yarn, {0.2, 0.4, 2.4});
}

// A knitted cuff round the head from `top` to `bottom` (y in the head's frame, radius r): a band with ribs
// across it.
void cuff(PaintContext& g, CGFloat r, CGFloat top, CGFloat bottom, const Tone& tone) {
    const PaintPath band = roundedPolygon(std::array{CGPoint{-r * 0.99, top}, CGPoint{r * 1.01, top},
                                                     CGPoint{r * 1.03, bottom}, CGPoint{-r * 1.01, bottom}},
                                          8);
    paintShape(g, band, tone, {0.3, 0.3, inkWidth});
    g.save();
    g.clip(band);
    for (CGFloat x = -r * 1.2; x < r * 1.2; x += 7.5)
        g.stroke(polygon(std::array{CGPoint{x, -r * 1.5}, CGPoint{x, r * 0.5}}), tone.dark.withAlpha(0.4f),
                 1.6);
    g.restore();
}

// A knitted piece of the hat in the costume's yarn and pattern, from `from` up to `to`.
void knitted(PaintContext& g, const PaintPath& shape, CGPoint from, CGPoint to, const Fur& f, int bands) {
    paintShape(g, shape, f.knit, {0.3, 0.35, 0});
    knit(g, shape, from, to, f, bands);
}

// A crown from (x0, y0) over to (x1, y1), rising to about `height` above them.
PaintPath crown(CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1, CGFloat height) {
    PaintPath p;
    p.moveTo({x0, y0});
    p.cubicTo({x0, y0 - height}, {x1, y1 - height}, {x1, y1});
    p.close();
    return p;
}

// The hat, in the head's turned frame (y down, the head's centre at the origin, radius r).
void paintHat(PaintContext& g, CGFloat r, const YetiPose& p, const Fur& f) {
    switch (f.hat) {
    case Hat::pompom: {
        knitted(g, crown(-r * 0.88, -r * 0.42, r * 0.9, -r * 0.42, r * 0.9), {0, -r * 0.4}, {0, -r * 1.1}, f,
                2);
        cuff(g, r, -r * 0.58, -r * 0.3, f.knit);
        paintPompom(g, {r * 0.04, -r * 1.2}, r * 0.27, f.pompom, 8400);
        break;
    }
    case Hat::earflap: {
        // Flaps over both ears, tied with braids that swing a little with the head.
        for (int side : {-1, 1}) {
            const CGFloat x = side * r * 0.86;
            const CGPoint flap[] = {{x - r * 0.2, -r * 0.5},
                                    {x + r * 0.2, -r * 0.5},
                                    {x + r * 0.17, r * 0.08},
                                    {x, r * 0.24},
                                    {x - r * 0.17, r * 0.08}};
            const PaintPath shape = roundedPolygon(flap, r * 0.12);
            const CGPoint tip{x, r * 0.22}, end{x + side * r * 0.04 - p.headTilt * r * 0.5, r * 0.72};
            PaintPath braid;
            braid.moveTo(tip);
            braid.quadTo({x - side * r * 0.02, r * 0.48}, end);
            g.stroke(braid, ink, 8.4);
            g.stroke(braid, f.knit.base, 5);
            for (int k = 1; k < 5; ++k) {
                const CGPoint b = lerp(tip, end, k / 5.0);
                g.stroke(smoothOpen(std::array{offset(b, -2.5, -1.5), offset(b, 2.5, 1.5)}), f.knit.dark,
                         1.6);
            }
            paintPompom(g, end, r * 0.11, f.pompom, 8410 + uint64_t(side + 1));
            knitted(g, shape, {x, -r * 0.5}, {x, r * 0.24}, f, 1);
        }
        PaintPath dome;
        dome.moveTo({-r * 0.96, -r * 0.32});
        dome.cubicTo({-r * 0.96, -r * 1.3}, {r * 0.96, -r * 1.3}, {r * 0.98, -r * 0.32});
        dome.quadTo({0, -r * 0.46}, {-r * 0.96, -r * 0.32});
        dome.close();
        knitted(g, dome, {0, -r * 0.3}, {0, -r * 1.1}, f, 1);
        // A little knot of yarn on top.
        paintPompom(g, {r * 0.02, -r * 1.1}, r * 0.12, f.knit, 8412);
        break;
    }
    case Hat::stocking: {
        // A long cap that flops over to the back, its tassel swinging behind the head; running, it streams.
        const CGFloat blow = std::clamp(p.scarfBlow, 0.0, 1.0);
        const CGPoint tip{-r * (1.05 + 0.5 * blow), -r * (0.55 + 0.55 * blow)};
        PaintPath cap;
        cap.moveTo({-r * 0.92, -r * 0.48});
        cap.cubicTo({-r * 0.96, -r * 1.2}, {-r * 0.1, -r * 1.55}, {r * 0.4, -r * 1.3});
        cap.cubicTo({r * 0.8, -r * 1.1}, {r * 0.92, -r * 0.8}, {r * 0.92, -r * 0.48});
        cap.close();
        PaintPath tail;
        tail.moveTo({r * 0.2, -r * 1.34});
        tail.cubicTo({-r * 0.5, -r * 1.6}, {tip.x - r * 0.1, tip.y - r * 0.5}, tip);
        tail.lineTo({tip.x + r * 0.16, tip.y + r * 0.06});
        tail.cubicTo({-r * 0.75, -r * 1.0}, {-r * 0.4, -r * 1.2}, {-r * 0.1, -r * 1.1});
        tail.close();
        const PaintPath whole = cap.united(tail);
        knitted(g, whole, {r * 0.3, -r * 0.5}, {-r * 0.6, -r * 1.4}, f, 3);
        cuff(g, r, -r * 0.6, -r * 0.32, f.stripe);
        tassel(g, tip, {tip.x - r * 0.1 * (1 + blow), tip.y + r * (0.42 - 0.2 * blow)}, f.stripe);
        break;
    }
    case Hat::cable: {
        // A slouchy beanie, cables up its crown, a deep turned-up cuff and a big pompom.
        knitted(g, crown(-r * 0.92, -r * 0.5, r * 0.92, -r * 0.5, r * 0.98), {0, -r * 0.5}, {0, -r * 1.35}, f,
                1);
        cuff(g, r, -r * 0.7, -r * 0.28, f.stripe);
        paintPompom(g, {-r * 0.06, -r * 1.38}, r * 0.36, f.pompom, 8420);
        break;
    }
    case Hat::peaked: {
        // A hat rising to a point, a snowflake band round it and a tassel from the peak.
        PaintPath cone;
        cone.moveTo({-r * 0.94, -r * 0.4});
        cone.cubicTo({-r * 0.9, -r * 1.05}, {-r * 0.4, -r * 1.35}, {r * 0.06, -r * 1.62});
        cone.cubicTo({r * 0.5, -r * 1.3}, {r * 0.94, -r * 1.0}, {r * 0.96, -r * 0.4});
        cone.close();
        knitted(g, cone, {0, -r * 0.38}, {0, -r * 1.28}, f, 1);
        cuff(g, r, -r * 0.58, -r * 0.3, f.knit);
        // The tassel flops back from the peak; running, it streams out behind.
        const CGFloat blow = std::clamp(p.scarfBlow, 0.0, 1.0);
        tassel(g, {r * 0.06, -r * 1.6}, {-r * (0.32 + 0.28 * blow), -r * (1.18 + 0.32 * blow)}, f.stripe);
        break;
    }
    }
}

void paintHeadwear(PaintContext& g, const Placed& q, const YetiPose& p, const Fur& f) {
    g.save();
    g.translate(q.head.x, q.head.y);
    g.rotate(p.headTilt - 0.08 + 0.04 * p.look);
    paintHat(g, q.headR, p, f);
    g.restore();
}

void paintYeti(PaintContext& g, const YetiPose& p, const Fur& f, CGPoint foot) {
    const Stage st{foot};
    const Placed q = place(p, st);
    paintArm(g, q, 1, p, f, false);
    if (p.reachUp) paintArm(g, q, 0, p, f, true);
    paintLeg(g, q, 1, p.ffTilt, f);
    paintScarf(g, q, p, f, true);
    // The near leg too comes out from under the belly's fur.
    paintLeg(g, q, 0, p.nfTilt, f);
    paintTorso(g, q, p, f);
    paintScarf(g, q, p, f, false);
    if (p.armUnder) paintArm(g, q, 0, p, f, true);
    paintFace(g, q, p, f);
    paintHeadwear(g, q, p, f);
    if (!p.reachUp && !p.armUnder) paintArm(g, q, 0, p, f, true);
}

// ---- Poses

YetiPose stand() {
    return {};
}

// Hanging from the rope above the foot: the near paw at `nearUp` and the far paw at `farUp` on the rope
// line, the body behind it, the feet dangling.
YetiPose hang(CGFloat nearUp, CGFloat farUp, CGFloat swing = 0) {
    YetiPose p;
    p.bx = -52;
    p.by = 24;
    p.lean = 0.08 + 0.03 * swing;
    p.shrug = 1;
    p.reachUp = true;
    p.look = 0.45;
    p.lookUp = 0.5;
    p.nhX = 0;
    p.nhY = nearUp;
    p.fhX = 0;
    p.fhY = farUp;
    p.nfX = -4 + 8 * swing;
    p.nfY = 42;
    p.ffX = -30 - 6 * swing;
    p.ffY = 48;
    p.nfTilt = 0.9;
    p.ffTilt = 0.8;
    p.fist = 1;
    return p;
}

// The climb keeps the hanging body still in the canvas; its foot point is 49 pixels higher.
YetiPose climbing(CGFloat nearUp, CGFloat farUp, CGFloat kick) {
    YetiPose p = hang(nearUp + climbFootUp, farUp + climbFootUp, 0);
    p.by -= climbFootUp;
    p.nhY = nearUp;
    p.fhY = farUp;
    // Legs drawn up, feet pressing on the rope.
    p.nfX = -2;
    p.nfY = 34 + 12 * kick;
    p.ffX = -16;
    p.ffY = 30 - 10 * kick;
    p.nfTilt = 0.35;
    p.ffTilt = 0.45;
    p.brows = 0.5;
    p.grin = 0.1;
    return p;
}

YetiPose slidePose(int f) {
    if (f < 4) {
        // Sliding down hand under hand.
        const bool nearTop = f % 2 == 0;
        YetiPose p =
            hang(nearTop ? hangHand : hangHand - 34, nearTop ? hangHand - 34 : hangHand, f % 2 ? -1 : 1);
        p.mouth = 0.3;
        p.wide = 0.4;
        p.scarfBlow = 0.25;
        return p;
    }
    if (f < 6) {
        // Braking: both paws clamped high, legs gripping the rope.
        YetiPose p = hang(hangHand, hangHand - 22, 0);
        p.nfX = -2;
        p.nfY = 62;
        p.ffX = -16;
        p.ffY = 58;
        p.nfTilt = p.ffTilt = 0.3;
        p.brows = f == 4 ? 0.8 : 0.4;
        p.grin = f == 4 ? -0.4 : 0.2;
        p.squash = f == 4 ? 0.03 : 0;
        return p;
    }
    YetiPose p = stand();
    switch (f) {
    case 6: // beside the rope, a paw still on it
        p.nhX = ropeAhead;
        p.nhY = 252;
        p.fist = 1;
        p.look = 0.6;
        p.lookUp = 0.6;
        p.lean = -0.04;
        p.by = 4;
        break;
    case 7: // landing squat
    case 8:
        p.by = f == 7 ? -22 : -28;
        p.squash = f == 7 ? 0.08 : 0.1;
        p.nfX = 26;
        p.ffX = -32;
        p.nhX = 96;
        p.nhY = 128;
        p.fhX = -100;
        p.fhY = 124;
        p.eyes = f == 8 ? 0.1 : 1;
        p.wide = f == 7 ? 0.6 : 0;
        p.mouth = f == 7 ? 0.3 : 0;
        break;
    case 9: // rising
    case 10:
        p.by = f == 9 ? -14 : -6;
        p.squash = f == 9 ? 0.05 : 0.02;
        p.nhX = 82;
        p.nhY = f == 9 ? 120 : 112;
        p.fhX = -86;
        p.nhX = 76;
        p.grin = 0.6;
        break;
    default: // standing
        p.grin = 0.6;
        break;
    }
    return p;
}

YetiPose climbPose(int f) {
    // Cumulative rise within a grip: the gripping paw slides down the canvas by each frame's rise.
    const CGFloat sums[] = {0, 16, 34, 48, 56};
    const int i = f % 4;
    const CGFloat gripUp = climbTop - sums[i];
    const CGFloat reachUp = climbTop - climbDrop + climbDrop * ease(CGFloat(i) / 4);
    const bool nearGrips = f < 4;
    YetiPose p = climbing(nearGrips ? gripUp : reachUp, nearGrips ? reachUp : gripUp, std::sin(pi * f / 4));
    // The free paw swings out a little from the rope as it reaches.
    const CGFloat out = 14 * std::sin(pi * i / 4);
    (nearGrips ? p.fhX : p.nhX) += out;
    return p;
}

YetiPose lookPose(int f) {
    YetiPose p = stand();
    switch (f) {
    case 1: // a step
        p.nfX = 30;
        p.bx = 6;
        break;
    case 2: // turning
        p.look = -0.3;
        p.headX = -4;
        p.nfX = 24;
        break;
    case 3: // looks back, paw over the eyes
    case 4:
        p.look = -1;
        p.headX = -8;
        p.headTilt = -0.06;
        p.nhX = f == 3 ? -4 : -8;
        p.nhY = 236;
        p.lean = -0.04;
        p.brows = -0.3;
        p.grin = 0.2;
        break;
    case 5: // startled, looking down
        p.wide = 1;
        p.lookUp = -1;
        p.mouth = 0.45;
        p.by = 6;
        p.shrug = 1;
        p.nhX = 92;
        p.nhY = 178;
        p.fhX = -96;
        p.fhY = 176;
        p.headY = 4;
        break;
    case 6: // looks forward, paw over the eyes
        p.look = 1;
        p.headX = 6;
        p.headTilt = 0.06;
        p.nhX = 66;
        p.nhY = 238;
        p.lean = 0.04;
        p.grin = 0.2;
        break;
    case 7: // between
        p.look = 0.2;
        p.grin = 0.2;
        break;
    case 8: // scratching the head
        p.nhX = 48;
        p.nhY = 268;
        p.headTilt = 0.12;
        p.look = 0.4;
        p.brows = -0.6;
        p.grin = 0;
        break;
    case 9: // shrug
    case 10:
        p.shrug = f == 9 ? 0.7 : 1;
        p.nhX = 104;
        p.nhY = 150;
        p.fhX = -108;
        p.fhY = 148;
        p.headTilt = f == 9 ? 0.08 : 0.14;
        p.brows = -0.8;
        p.grin = 0.1;
        break;
    case 11: // arms crossed
        p.nhX = -26;
        p.nhY = 150;
        p.fhX = 40;
        p.fhY = 142;
        p.fist = 1;
        p.grin = 0.8;
        p.lookUp = 0.2;
        p.headTilt = -0.05;
        break;
    default:
        break;
    }
    return p;
}

YetiPose roarPose(int f) {
    YetiPose p = stand();
    const CGFloat up = f <= 2 ? 0 : (f <= 4 ? (f - 2) / 3.0 : (f <= 6 ? 1 : 0));
    switch (f) {
    case 1: // inhale
        p.chest = 0.35;
        p.lean = -0.05;
        p.mouth = 0.15;
        p.lookUp = 0.3;
        break;
    case 2: // chest up
        p.chest = 0.7;
        p.lean = -0.1;
        p.lookUp = 0.4;
        p.shrug = 0.5;
        break;
    case 3:
    case 4: // arms rising
        p.chest = 0.8;
        p.lean = -0.08;
        p.shrug = 0.8;
        p.brows = 0.6;
        p.mouth = 0.3;
        break;
    case 5:
    case 6: // the roar
        p.chest = 0.6;
        p.lean = 0.06;
        p.shrug = 1;
        p.brows = 1;
        p.mouth = f == 5 ? 1 : 0.9;
        p.eyes = 0.15;
        p.headY = 4;
        p.scarfBlow = 0.5;
        break;
    case 7:
    case 8: // beating the chest
        p.chest = 0.8;
        p.fist = 1;
        p.mouth = 0.6;
        p.brows = 0.8;
        p.nhX = f == 7 ? 34 : 58;
        p.nhY = f == 7 ? 168 : 150;
        p.fhX = f == 7 ? -40 : -14;
        p.fhY = f == 7 ? 150 : 170;
        return p;
    case 9: // fading
        p.chest = 0.4;
        p.mouth = 0.3;
        p.brows = 0.4;
        p.nhX = 80;
        p.nhY = 150;
        p.fhX = -84;
        p.fhY = 148;
        return p;
    case 10: // arms lowering
        p.chest = 0.15;
        p.nhX = 72;
        p.nhY = 122;
        p.fhX = -76;
        p.fhY = 122;
        p.grin = 0.7;
        return p;
    default:
        break;
    }
    if (up > 0) {
        p.nhX = 64 + 44 * up;
        p.nhY = 104 + 170 * up;
        p.fhX = -70 - 8 * up;
        p.fhY = 108 + 160 * up;
        p.fist = up;
    }
    return p;
}

YetiPose punchPose(int f) {
    YetiPose p = stand();
    switch (f) {
    case 1:
    case 2: // the wind-up
        p.lean = f == 1 ? -0.05 : -0.1;
        p.bx = f == 1 ? -4 : -8;
        p.nhX = f == 1 ? 10 : -24;
        p.nhY = 150;
        p.fist = 1;
        p.fhX = 40;
        p.fhY = 150;
        p.brows = 1;
        p.grin = 0;
        p.nfX = 22;
        break;
    case 3: // lunge
    case 4: // fist out
    case 5: {
        const CGFloat k = f == 3 ? 0.7 : 1;
        p.lean = 0.12 * k + 0.04;
        p.bx = 12 * k;
        p.nhX = 40 + (punchFist.x - 40) * k;
        p.nhY = 150 + (punchFist.y - 150) * k;
        p.fist = 1;
        p.fhX = -60;
        p.fhY = 150;
        p.nfX = 40;
        p.ffX = -30;
        p.brows = 1;
        p.mouth = f == 4 ? 0.5 : 0.3;
        p.scarfBlow = 0.4;
        break;
    }
    case 6: // recoil
        p.lean = 0.04;
        p.bx = 6;
        p.nhX = 100;
        p.nhY = 136;
        p.fist = 1;
        p.nfX = 30;
        break;
    case 7: // return
        p.nhX = 80;
        p.nhY = 120;
        p.fist = 0.6;
        break;
    case 8: // settle
        p.grin = 0.6;
        break;
    case 9: // smug
        p.grin = 1;
        p.happy = 1;
        p.eyes = 0;
        p.headTilt = -0.08;
        p.lookUp = 0.3;
        p.nhX = 56;
        p.nhY = 96;
        p.fhX = -60;
        p.fhY = 96;
        break;
    case 10: // dusting the paws
        p.nhX = 48;
        p.nhY = 136;
        p.fhX = 22;
        p.fhY = 126;
        p.grin = 0.8;
        p.lookUp = -0.4;
        break;
    default:
        p.grin = 0.6;
        break;
    }
    return p;
}

YetiPose dizzyPose(int f) {
    YetiPose p = stand();
    p.grin = 0;
    switch (f) {
    case 0: // recoil
        p.lean = -0.16;
        p.bx = -8;
        p.wide = 1;
        p.mouth = 0.4;
        p.nhX = 90;
        p.nhY = 150;
        p.fhX = -96;
        p.fhY = 154;
        break;
    case 1: // stagger
        p.lean = 0.1;
        p.bx = -14;
        p.ffX = -44;
        p.eyes = 0.5;
        break;
    case 2:
    case 3: // wobbling
        p.lean = f == 2 ? -0.12 : 0.12;
        p.headTilt = f == 2 ? -0.15 : 0.15;
        p.eyes = 0.4;
        p.nhX = 84;
        p.fhX = -88;
        p.nhY = p.fhY = 130;
        break;
    case 4: // eyes swirling
        p.swirl = 1;
        p.headTilt = 0.1;
        p.mouth = 0.2;
        break;
    case 5: // shaking the head
        p.swirl = 1;
        p.headTilt = -0.2;
        p.headX = -6;
        break;
    case 6: // swaying
        p.lean = 0.08;
        p.headTilt = 0.12;
        p.eyes = 0.6;
        break;
    case 7:
    case 8: // recovering
        p.lean = f == 7 ? -0.05 : 0.03;
        p.eyes = f == 7 ? 0.6 : 0.9;
        p.brows = -0.5;
        break;
    case 9: // rubbing the head
        p.nhX = 40;
        p.nhY = 262;
        p.brows = -0.7;
        p.eyes = 0.2;
        p.headTilt = 0.08;
        break;
    default: // upright
        p.grin = 0.3;
        break;
    }
    return p;
}

// A gait at phase 0...1 over a stride of `stride` pixels: footfalls at 0 (near) and 1/2 (far).
YetiPose gaitPose(CGFloat phase, CGFloat stride, bool run) {
    YetiPose p = stand();
    const CGFloat step = stride / 2;
    auto foot = [&](CGFloat ph, CGFloat& x, CGFloat& y, CGFloat& tilt) {
        const CGFloat u = ph - std::floor(ph);
        const CGFloat stance = run ? 0.36 : 0.55;
        const CGFloat reachX = run ? 50 : std::min(step * 0.55, 42.0);
        if (u < stance) {
            // Planted, moving back under the body.
            x = reachX - 2 * reachX * u / stance;
            y = run ? 18 : 27;     // the tiptoe stands on its toes, the heel up
            tilt = run ? 0 : 0.25; // the tiptoe rolls on the toes
        } else {
            const CGFloat v = (u - stance) / (1 - stance);
            x = -reachX + 2 * reachX * ease(v);
            y = 18 + (run ? 46 : 30) * std::sin(pi * v);
            tilt = run ? 0.6 * std::sin(pi * v) : 0.7;
        }
    };
    foot(phase, p.nfX, p.nfY, p.nfTilt);
    foot(phase + 0.5, p.ffX, p.ffY, p.ffTilt);
    p.nfX += 12;
    p.ffX -= 16;
    const CGFloat w = 2 * pi * phase;
    if (run) {
        p.lean = 0.22;
        p.bx = 18;
        p.by = -4 + 10 * std::abs(std::sin(w));
        p.nhX = 40 - 56 * std::cos(w);
        p.nhY = 132 + 20 * std::cos(w);
        p.fhX = -40 + 56 * std::cos(w);
        p.fhY = 132 - 20 * std::cos(w);
        p.fist = 1;
        p.mouth = 0.4;
        p.wide = 0.6;
        p.scarfBlow = 1;
        p.look = 0.8;
    } else {
        // Tiptoe: hunched and creeping, the head low and forward, both paws held up before the chest and
        // hanging from the wrists; under heavy lids the eyes slide sideways toward the quarry, one brow up,
        // a smirk at one corner.
        p.lean = 0.16;
        p.by = -12 + 4 * std::abs(std::sin(w));
        p.shrug = 0.7;
        p.headX = 10;
        p.headY = -10;
        p.headTilt = 0.07 + 0.02 * std::sin(w);
        p.nhX = 138 + 6 * std::sin(w);
        p.nhY = 128 + 5 * std::cos(w);
        p.fhX = 108 - 6 * std::sin(w);
        p.fhY = 146 - 5 * std::cos(w);
        p.droop = 0.9;
        p.armUnder = true;
        p.look = 0.55;
        p.glance = 0.8;
        p.lid = 0.55;
        p.browRaise = 0.8;
        p.grin = 0.5;
        p.smirk = 1;
        p.scarfBlow = 0.2;
    }
    return p;
}

YetiPose gloatPose(int f) {
    YetiPose p = stand();
    if (f < 4) { // laughing
        p.lean = -0.08 - 0.03 * (f % 2);
        p.by = 2 * (f % 2);
        p.happy = 1;
        p.eyes = 0;
        p.mouth = 0.55 + 0.15 * (f % 2);
        p.nhX = 50;
        p.nhY = 112;
        p.fhX = -40;
        p.fhY = 116;
        p.headTilt = -0.06;
    } else if (f < 8) { // pointing
        p.nhX = 130;
        p.nhY = 196 + 4 * (f % 2);
        p.grin = 1;
        p.lean = 0.04;
        p.look = 0.9;
        p.mouth = f % 2 ? 0.3 : 0;
        p.brows = 0.4;
    } else { // chest puffed, fists on the hips
        p.chest = 0.8;
        p.lean = -0.06;
        p.nhX = 60;
        p.nhY = 92;
        p.fhX = -66;
        p.fhY = 92;
        p.fist = 1;
        p.grin = 1;
        p.lookUp = 0.5;
        p.headY = 4 + (f % 2) * 2;
        p.happy = f >= 10 ? 1 : 0;
        p.eyes = f >= 10 ? 0 : 1;
    }
    return p;
}

// ---- The sheet

const CGPoint canvasFoot{200, 436}, climbFoot{200, 436 - climbFootUp};

ClipArt clipOf(const std::string& name, int count, CGPoint foot, const Fur& fur,
               const std::function<YetiPose(int)>& pose,
               std::function<std::vector<CGPoint>(int)> marks = {}) {
    ClipArt clip{name, Trim::keepTop, {}, {}};
    for (int f = 0; f < count; ++f) {
        const YetiPose p = pose(f);
        clip.frames.push_back(paintFrame(
            460, 448, foot, [&](PaintContext& g) { paintYeti(g, p, fur, foot); },
            marks ? marks(f) : std::vector<CGPoint>{}));
    }
    return clip;
}

} // namespace

void paintYetiWaving(PaintContext& g, int theme, CGPoint foot) {
    YetiPose p = stand();
    p.nhX = 150;
    p.nhY = 250;
    p.shrug = 0.4;
    p.grin = 1;
    p.look = 0.35;
    p.lookUp = 0.2;
    p.headTilt = 0.06;
    p.fhX = -60;
    p.fhY = 120;
    paintYeti(g, p, furOf(std::clamp(theme, 0, 4)), foot);
}

SheetArt yetiSheet(int theme) {
    const Fur fur = furOf(std::clamp(theme, 0, 4));
    SheetArt sheet{"yeti-sheet-" + std::to_string(theme), 4096, {}};
    const CGPoint foot = canvasFoot;
    auto mark = [](CGPoint from, CGFloat x, CGFloat up) { return CGPoint{from.x + x, from.y - up}; };
    ClipArt slide = clipOf("yeti.slide", 12, foot, fur, slidePose, [&](int f) {
        if (f < 6) return std::vector<CGPoint>{mark(foot, 0, hangHand)};
        if (f == 6) return std::vector<CGPoint>{mark(foot, ropeAhead, 252)};
        return std::vector<CGPoint>{};
    });
    slide.meta["rope"] = {ropeAhead};
    sheet.clips.push_back(std::move(slide));
    ClipArt climb = clipOf("yeti.climb", 8, climbFoot, fur, climbPose, [&](int) {
        return std::vector<CGPoint>{mark(climbFoot, 0, climbTop - climbDrop / 2)};
    });
    climb.meta["rope"] = {60};
    climb.meta["rise"] = {16, 18, 14, 8, 16, 18, 14, 8};
    sheet.clips.push_back(std::move(climb));
    sheet.clips.push_back(clipOf("yeti.look", 12, foot, fur, lookPose));
    sheet.clips.push_back(clipOf("yeti.roar", 12, foot, fur, roarPose));
    sheet.clips.push_back(clipOf("yeti.punch", 12, foot, fur, punchPose, [&](int f) {
        return f == 4 || f == 5 ? std::vector<CGPoint>{mark(foot, punchFist.x, punchFist.y)}
                                : std::vector<CGPoint>{};
    }));
    sheet.clips.push_back(clipOf("yeti.dizzy", 11, foot, fur, dizzyPose));
    // Strides in sheet pixels: 54 and 137 points at 118 points per 286 pixels.
    const CGFloat sneak = 54 * 286.0 / 118, run = 137 * 286.0 / 118;
    sheet.clips.push_back(
        clipOf("yeti.sneak", 8, foot, fur, [&](int f) { return gaitPose(f / 8.0, sneak, false); }));
    sheet.clips.push_back(
        clipOf("yeti.run", 8, foot, fur, [&](int f) { return gaitPose(f / 8.0, run, true); }));
    sheet.clips.push_back(clipOf("yeti.gloat", 12, foot, fur, gloatPose));
    return sheet;
}

} // namespace kestrove::artwork
