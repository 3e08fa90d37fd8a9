// The four-legged pets: the fox, the puppy and the raccoon on one rig. The torso is a chest and a hip ball
// joined smoothly; legs reach their feet with two bones; the head is a globe whose face, ears and markings
// turn with it, so one rig shows the pet side-on, three-quarter, facing the viewer and looking back.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "Pets.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;

enum class Ears { pointed, floppy, round };
enum class Tail { brush, wag, ringed };

// What makes each species itself: its shapes and its palette.
struct Look {
    Tone fur, farFur, pale, dark, nose, inner;
    CGFloat chestR, hipR, half; // the torso's balls and half the distance between them
    CGFloat headRx, headRy;
    CGFloat muzzle, muzzleR, tipR; // the snout's length and its radii at the face and the tip (head radii)
    Ears ears;
    CGFloat earLen, earWide; // in head radii
    CGFloat legThick, upper, lower;
    Tail tail;
    CGFloat tailLen, tailThick;
    bool socks;    // dark lower legs
    bool mask;     // the raccoon's band across the eyes
    bool collar;   // the puppy's collar and tag
    bool bib;      // a pale chest
    bool eyePatch; // a darker patch round the near eye
};

Look lookOf(Species s) {
    switch (s) {
    case Species::puppy:
        return {Tone::of(0xf6d29a, 0xe0a862, 0x9c6a3a),
                Tone::of(0xd8ac72, 0xbd8a4c, 0x7c542e),
                Tone::of(0xfffaf0, 0xf8ead2, 0xcdb89a),
                Tone::of(0xb8784a, 0x8a5430, 0x4e2c18),
                Tone::of(0x6a5054, 0x2e2226, 0x120c0e),
                Tone::of(0xffc4c0, 0xf29a98, 0xb86468),
                36,
                32,
                27,
                43,
                39,
                0.55,
                0.5,
                0.42,
                Ears::floppy,
                0.95,
                0.5,
                10.5,
                27,
                25,
                Tail::wag,
                46,
                7.5,
                false,
                false,
                true,
                true,
                true};
    case Species::raccoon:
        return {Tone::of(0xc2c8d2, 0x98a0ae, 0x5c6270),
                Tone::of(0x9aa2b0, 0x7a8290, 0x484e5a),
                Tone::of(0xffffff, 0xf0f2f6, 0xbcc4d2),
                Tone::of(0x5a5e6a, 0x33363f, 0x16181e),
                Tone::of(0x5a5e6a, 0x24262c, 0x0e0f12),
                Tone::of(0xf4c0c8, 0xd8949e, 0x9a5e68),
                36,
                34,
                27,
                44,
                38,
                0.5,
                0.44,
                0.3,
                Ears::round,
                0.6,
                0.62,
                10,
                26,
                24,
                Tail::ringed,
                74,
                15,
                true,
                true,
                false,
                false,
                false};
    default:
        return {Tone::of(0xffb060, 0xf07a2a, 0xa84418),
                Tone::of(0xe08a44, 0xc8621e, 0x843410),
                Tone::of(0xffffff, 0xfff3e2, 0xd4bda2),
                Tone::of(0x6a4a44, 0x3c2622, 0x1a0e0c),
                Tone::of(0x5a4a4e, 0x2a2024, 0x120c0e),
                Tone::of(0xfff0e4, 0xf4d2c0, 0xc49a84),
                34,
                30,
                28,
                42,
                37,
                0.62,
                0.42,
                0.2,
                Ears::pointed,
                1.0,
                0.62,
                9.5,
                27,
                25,
                Tail::brush,
                82,
                19,
                true,
                false,
                false,
                true,
                false};
    }
}

const RGBA eyeDark = rgbHex(0x1e1614);

struct Leg {
    Vec3 root, knee, ankle;
    bool front, near;
};

// Everything placed for one pose.
struct Body {
    View view;
    Vec3 chest, hips;
    CGFloat rc, rh;
    Globe head;
    std::array<Leg, 4> legs; // near front, far front, near hind, far hind
    std::vector<CGPoint> tail;
    std::vector<CGFloat> tailR;
    bool tailInFront = false;
};

Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 lerp3(Vec3 a, Vec3 b, CGFloat t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// A vector in the torso's frame (u along it toward the chest, v up from it) in the figure's space.
Vec3 torsoOffset(CGFloat pitch, CGFloat u, CGFloat v, CGFloat z = 0) {
    const CGFloat c = std::cos(pitch), s = std::sin(pitch);
    return {u * c - v * s, u * s + v * c, z};
}

// n points spaced evenly along a smooth curve through the control points, at most `length` along it.
std::vector<CGPoint> resample(std::span<const CGPoint> control, int n, CGFloat length) {
    std::vector<CGPoint> dense;
    const size_t m = control.size();
    for (size_t i = 0; i + 1 < m; ++i) {
        const CGPoint p0 = control[i == 0 ? 0 : i - 1], p1 = control[i], p2 = control[i + 1],
                      p3 = control[std::min(i + 2, m - 1)];
        for (int k = 0; k < 16; ++k) {
            const CGFloat t = k / 16.0, t2 = t * t, t3 = t2 * t;
            auto c = [&](CGFloat a, CGFloat b, CGFloat cc, CGFloat d) {
                return 0.5 * (2 * b + (cc - a) * t + (2 * a - 5 * b + 4 * cc - d) * t2 +
                              (3 * b - a - 3 * cc + d) * t3);
            };
            dense.push_back({c(p0.x, p1.x, p2.x, p3.x), c(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    dense.push_back(control[m - 1]);
    std::vector<CGFloat> along(dense.size(), 0);
    for (size_t i = 1; i < dense.size(); ++i) along[i] = along[i - 1] + distance(dense[i - 1], dense[i]);
    const CGFloat total = std::min(along.back(), length);
    std::vector<CGPoint> out;
    size_t j = 0;
    for (int i = 0; i < n; ++i) {
        const CGFloat want = total * i / (n - 1);
        while (j + 2 < dense.size() && along[j + 1] < want) ++j;
        const CGFloat span = along[j + 1] - along[j];
        out.push_back(
            lerp(dense[j], dense[j + 1], span > 0 ? std::clamp((want - along[j]) / span, 0.0, 1.0) : 0));
    }
    return out;
}

Body place(const Look& L, const PetPose& p, CGPoint foot) {
    Body b;
    b.view = {foot, p.yaw};
    const CGFloat half = L.half * p.length;
    b.rc = L.chestR * (1 + 0.05 * p.breath) * (1 + 0.06 * p.bristle);
    b.rh = L.hipR * (1 + 0.06 * p.bristle);
    Vec3 mid{p.x, p.y, 0};
    // The body never sinks into the ground.
    const CGFloat bottom =
        std::min(torsoOffset(p.pitch, half, 0).y - b.rc, torsoOffset(p.pitch, -half, 0).y - b.rh);
    mid.y = std::max(mid.y, 1 - bottom);
    b.chest = add(mid, torsoOffset(p.pitch, half, 0));
    b.hips = add(mid, torsoOffset(p.pitch, -half, 0));

    // The head above and ahead of the chest; it turns with the body and on its own.
    const Vec3 headAt = add(b.chest, {22 + p.headX, 50 + p.headY, 0});
    const CGPoint hc = b.view.at(headAt);
    b.head = {hc, L.headRx, L.headRy, p.yaw + 0.72 + p.headYaw, p.headPitch, p.headRoll + p.lean};

    // Legs: shoulders low in the chest, hips low in the hip ball; each reaches its foot's ankle.
    const CGFloat side = L.chestR * 0.42;
    struct LegAt {
        CGFloat fx, fy;
        bool front, near;
    } legs[4] = {{p.nfX, p.nfY, true, true},
                 {p.ffX, p.ffY, true, false},
                 {p.nhX, p.nhY, false, true},
                 {p.fhX, p.fhY, false, false}};
    for (size_t i = 0; i < 4; ++i) {
        const LegAt& s = legs[i];
        const CGFloat z = s.near ? side : -side;
        const Vec3 root = s.front ? add(b.chest, torsoOffset(p.pitch, 0.18 * b.rc, -0.42 * b.rc, z))
                                  : add(b.hips, torsoOffset(p.pitch, 0.05 * b.rh, -0.25 * b.rh, z));
        const CGFloat pawH = 6.5;
        // Standing feet are placed on the ground; hanging ones from their shoulder or hip.
        const CGFloat hang = std::clamp(s.front ? p.hangFront : p.hangHind, 0.0, 1.0);
        const Vec3 ground{s.fx - 3, s.fy + pawH, z}, free{root.x + s.fx, root.y + s.fy, z};
        const Vec3 ankle = lerp3(ground, free, hang);
        // The front legs bend backward at the elbow, the hind legs forward at the knee.
        const CGPoint k = reach({root.x, -root.y}, {ankle.x, -ankle.y}, L.upper * p.reach, L.lower * p.reach,
                                s.front ? 1 : -1);
        // A knee pressed to the ground stays on it.
        const CGFloat kneeY = hang > 0.5 ? -k.y : std::max(-k.y, L.legThick);
        b.legs[i] = {root, {k.x, kneeY, z}, ankle, s.front, s.near};
    }

    // The tail from the rump, back and up by its lift and curling; wrapped, it runs down behind the haunch
    // and forward along the ground in front of the feet.
    const Vec3 rump = add(b.hips, torsoOffset(p.pitch, -0.82 * b.rh, 0.3 * b.rh));
    constexpr int n = 9;
    const CGFloat seg = L.tailLen / (n - 1);
    // Coming round toward the viewer, the tail shows more of its length.
    const CGFloat wrapLen = L.tailLen * (1 + 0.4 * std::clamp(p.tailWrap, 0.0, 1.0));
    CGFloat a = pi - p.tailLift * pi / 2 + 0.5 * p.pitch + p.tailWag;
    const CGFloat wrap = std::clamp(p.tailWrap, 0.0, 1.0);
    std::array<Vec3, n> free;
    free[0] = rump;
    for (int i = 1; i < n; ++i) {
        free[size_t(i)] = add(free[size_t(i) - 1], {seg * std::cos(a), seg * std::sin(a), 0});
        a -= p.tailCurl * 0.22;
    }
    const CGFloat low = L.tailThick * 0.75;
    const CGPoint around[] = {{rump.x, rump.y},
                              {b.hips.x - b.rh * 1.05, b.hips.y - b.rh * 0.35},
                              {b.hips.x - b.rh * 0.55, low + 2},
                              {b.hips.x + b.rh * 0.5, low},
                              {b.chest.x + b.rc * 0.2, low + 1},
                              {b.chest.x + b.rc * 0.2 + L.tailLen * 0.45, low + 8 + 12 * p.tailCurl}};
    const std::vector<CGPoint> wrapped = resample(around, n, wrapLen);
    b.tail.clear();
    b.tailR.clear();
    for (int i = 0; i < n; ++i) {
        const CGFloat u = CGFloat(i) / (n - 1);
        CGFloat r = L.tailThick * (1 + 0.1 * p.bristle);
        if (L.tail == Tail::brush) r *= 0.38 + 0.75 * std::sin(pi * (0.12 + 0.8 * u));
        if (L.tail == Tail::wag) r *= 1 - 0.55 * u;
        if (L.tail == Tail::ringed) r *= 0.62 + 0.4 * std::sin(pi * (0.1 + 0.75 * u));
        const Vec3 f = free[size_t(i)];
        const Vec3 w{wrapped[size_t(i)].x, wrapped[size_t(i)].y, L.chestR * 0.6 * u};
        Vec3 q = lerp3(f, w, wrap);
        if (wrap > 0 || p.hangHind < 0.5) q.y = std::max(q.y, r * 0.85);
        b.tail.push_back(b.view.at(q));
        b.tailR.push_back(r);
    }
    b.tailInFront = p.tailWrap > 0.5;
    return b;
}

// ---- Body pieces

void paintLeg(PaintContext& g, const Look& L, const Body& b, const Leg& leg, const PetPose& p) {
    const Tone& tone = leg.near ? L.fur : L.farFur;
    const CGFloat t = L.legThick * (leg.near ? 1 : 0.94);
    const CGPoint r = b.view.at(leg.root), k = b.view.at(leg.knee), a = b.view.at(leg.ankle);
    const CGFloat flat = 1 - 0.45 * std::abs(std::sin(p.yaw));
    PaintPath upper = limb(r, k, leg.front ? t * 1.25 : t * 1.5, t * 0.95);
    PaintPath lower = limb(k, a, t * 0.95, t * 0.82);
    // The paw points forward, flat on the ground, or curls in when tucked.
    const CGFloat curl = std::clamp(p.tuck, 0.0, 1.0);
    const CGPoint pawAt{a.x + (5 - 3 * curl) * flat, a.y + 1 + 1.5 * curl};
    PaintPath paw = ellipse(pawAt, (t * 1.12) * (0.75 + 0.25 * flat) * (1 - 0.2 * curl), t * 0.72);
    if (!leg.front) {
        // The haunch: a round thigh over the hip.
        const CGFloat fold = std::clamp(p.fold, 0.0, 1.0);
        CGPoint mid = lerp(lerp(r, k, 0.5), lerp(r, k, 0.35), fold);
        const CGFloat rx = t * (2.3 + 0.4 * fold) + 0.2 * L.hipR, ry = t * (2.0 + 0.5 * fold) + 0.15 * L.hipR;
        mid.y = std::min(mid.y, b.view.origin.y - ry - 1);
        upper = upper.united(ellipse(mid, rx, ry));
    }
    const PaintPath whole = upper.united(lower).united(paw);
    paintShape(g, whole, tone, {0.3, 0.25, 0});
    if (L.socks) {
        // Dark socks from below the knee, blending into the fur.
        g.save();
        g.clip(leg.front ? whole : lower.united(paw).subtracted(upper));
        const CGPoint s0 = lerp(k, a, 0.1), s1 = lerp(k, a, 0.45);
        const RGBA sock = leg.near ? L.dark.base : L.dark.dark;
        g.linearGradient(Gradient{{{0, sock.withAlpha(0)}, {1, sock}}}, s0, s1, {false, true});
        softSpot(g, lerp(k, a, 0.6), t * 0.8, t * 1.4, L.dark.light, 0.25);
        g.restore();
    }
    outline(g, whole);
    // Two toe lines.
    for (int s : {-1, 1}) {
        PaintPath toe;
        toe.moveTo({pawAt.x + 3 + s * 3 * flat + 2, pawAt.y - 1});
        toe.lineTo({pawAt.x + 4 + s * 3 * flat + 2, pawAt.y + t * 0.45});
        g.stroke(toe, ink.withAlpha(0.55f), 1.6);
    }
}

void paintTail(PaintContext& g, const Look& L, const Body& b) {
    PaintPath tail = tube(b.tail, b.tailR);
    if (L.tail == Tail::brush) {
        // A soft, tufted edge: the brush outlined through twice the points, every other one a little out.
        const std::vector<CGPoint> spine = resample(b.tail, 17, 1e9);
        std::vector<CGFloat> radii;
        for (size_t i = 0; i < spine.size(); ++i) {
            const CGFloat f = CGFloat(i) / 16 * CGFloat(b.tail.size() - 1);
            const size_t k = std::min(size_t(f), b.tail.size() - 2);
            const CGFloat r = b.tailR[k] + (b.tailR[k + 1] - b.tailR[k]) * (f - CGFloat(k));
            radii.push_back(r * (i % 2 ? 1.05 : 0.97));
        }
        tail = tube(spine, radii);
    }
    paintShape(g, tail, L.fur, {0.3, 0.3, 0});
    g.save();
    g.clip(tail);
    const size_t n = b.tail.size();
    if (L.tail == Tail::brush) {
        // The white tip.
        const CGPoint tip = b.tail[n - 1], before = b.tail[n - 3];
        const CGFloat d = distance(tip, before);
        const CGPoint c = lerp(before, tip, 0.35);
        g.fill(ellipse(c, d * 0.5 + b.tailR[n - 2], d * 0.5 + b.tailR[n - 2]).translated(0, 0), L.pale.base);
        softSpot(g, c, d, L.pale.light, 0.5);
        // Fur strokes along the brush.
        for (size_t i = 1; i + 1 < n; ++i) {
            PaintPath hair;
            const CGPoint m = b.tail[i];
            hair.moveTo(offset(m, 0, -b.tailR[i] * 0.3));
            hair.quadTo(lerp(m, b.tail[i + 1], 0.5), offset(b.tail[i + 1], 0, -b.tailR[i + 1] * 0.2));
            g.stroke(hair, L.fur.dark.withAlpha(0.28f), 1.6);
        }
    }
    if (L.tail == Tail::ringed) {
        for (int k = 0; k < 4; ++k) {
            const CGFloat u0 = 0.2 + 0.2 * k, u1 = u0 + 0.1;
            auto at = [&](CGFloat u, CGFloat side) {
                const CGFloat f = u * CGFloat(n - 1);
                const size_t i = std::min(size_t(f), n - 2);
                const CGFloat w = f - CGFloat(i);
                const CGPoint m = lerp(b.tail[i], b.tail[i + 1], w);
                const CGFloat dx = b.tail[i + 1].x - b.tail[i].x, dy = b.tail[i + 1].y - b.tail[i].y;
                const CGFloat d = std::max(std::hypot(dx, dy), 1e-6);
                const CGFloat r = 3 * L.tailThick;
                return CGPoint{m.x - dy / d * r * side, m.y + dx / d * r * side};
            };
            const CGPoint band[] = {at(u0, -1), at(u1, -1), at(u1, 1), at(u0, 1)};
            g.fill(polygon(band), L.dark.base);
        }
        const CGPoint tip = b.tail[n - 1];
        g.fill(circle(tip, b.tailR[n - 1] * 1.6), L.dark.base);
    }
    g.restore();
    lightOver(g, tail, {0.22, 0.28, inkWidth});
}

PaintPath earShape(const Globe& h, const Look& L, CGFloat side, CGFloat back, Vec3* normal,
                   CGFloat scale = 1) {
    if (L.ears == Ears::floppy) {
        const Vec3 base = Globe::surface(side * 1.25, 0.62, 0.98);
        const Vec3 dir{-0.35 + 0.2 * back, -0.95 + 0.4 * back, side * (0.45 + 0.25 * back)};
        const CGFloat len = L.earLen, w = L.earWide;
        auto at = [&](CGFloat u, CGFloat s) {
            return h.at({base.x + dir.x * len * u + w * s * 0.9, base.y + dir.y * len * u + 0.08 * s,
                         base.z + dir.z * len * u});
        };
        const CGPoint q[] = {at(0, -0.5),  at(0.35, -0.62), at(0.8, -0.5), at(1.0, 0),
                             at(0.8, 0.5), at(0.35, 0.62),  at(0, 0.5)};
        *normal = {0, 0, side};
        return smoothClosed(q);
    }
    const bool round = L.ears == Ears::round;
    const Vec3 base = Globe::surface(side * (round ? 1.05 : 0.98), round ? 0.72 : 0.68, 0.9);
    const Vec3 dir{-0.12 - 0.85 * back, 1 - 0.55 * back, side * (0.32 + 0.15 * back)};
    // The ear is drawn flat toward the viewer: its width lies across its length on screen, a little
    // narrower where it turns edge-on.
    *normal = {0.8, 0.1, side * 0.6};
    const CGFloat len = L.earLen * (0.3 + 0.7 * scale);
    const CGPoint b0 = h.at(base),
                  tip = h.at({base.x + dir.x * len, base.y + dir.y * len, base.z + dir.z * len});
    const CGFloat dx = tip.x - b0.x, dy = tip.y - b0.y, d = std::max(std::hypot(dx, dy), 1e-6);
    const CGFloat facing = std::abs(h.depth(*normal));
    const CGFloat w = L.earWide * 0.5 * h.rx * (0.72 + 0.28 * facing) * scale;
    const CGVector across{-dy / d * w, dx / d * w};
    auto at = [&](CGFloat u, CGFloat s) {
        return CGPoint{b0.x + dx * u + across.dx * s, b0.y + dy * u + across.dy * s};
    };
    if (round) {
        const CGPoint q[] = {at(0, -1), at(0.55, -1.05), at(1, -0.4), at(1.05, 0.3), at(0.6, 1.0), at(0, 1)};
        return smoothClosed(q);
    }
    const CGPoint q[] = {at(0, -1), at(0.5, -0.8), at(1, 0), at(0.5, 0.72), at(0, 1)};
    PaintPath p;
    p.moveTo(q[0]);
    p.quadTo(q[1], q[2]);
    p.quadTo(q[3], q[4]);
    p.close();
    return p;
}

void paintEar(PaintContext& g, const Look& L, const Globe& h, CGFloat side, CGFloat back) {
    Vec3 normal;
    const PaintPath ear = earShape(h, L, side, back, &normal);
    const bool floppy = L.ears == Ears::floppy;
    const Tone& tone = floppy ? L.dark : L.fur;
    paintShape(g, ear, tone, {0.3, 0.3, 0});
    g.save();
    g.clip(ear);
    const CGRect e = ear.bounds();
    if (!floppy) {
        // The inside of the ear, where it faces the viewer.
        const CGFloat facing = std::clamp(h.depth(normal) * 1.3, 0.0, 1.0);
        if (facing > 0.05) {
            Vec3 unused;
            const PaintPath in = earShape(h, L, side, back, &unused, 0.55);
            g.fill(in.translated(0, e.height() * 0.04), L.inner.base.withAlpha(float(0.35 + 0.6 * facing)));
            g.save();
            g.clip(in);
            softSpot(g, {e.midX(), e.maxY()}, e.width() * 0.5, e.height() * 0.35, L.pale.light, 0.7);
            g.restore();
        }
        if (L.ears == Ears::pointed) {
            // Dark tips.
            const CGFloat top = e.minY();
            PaintPath tip;
            tip.addRect({e.minX() - 4, top - 4, e.width() + 8, e.height() * 0.3 + 4});
            g.fill(tip, L.dark.base.withAlpha(0.9f));
        }
        if (L.ears == Ears::round) g.stroke(ear, L.pale.base, 5);
    }
    g.restore();
    lightOver(g, ear, {0.25, 0.25, inkWidth});
}

void paintEye(PaintContext& g, const Globe& h, CGFloat lon, CGFloat open, const PetPose& p, bool nearEye) {
    const Vec3 at = Globe::surface(lon, 0.16, 1.0);
    const CGFloat d = h.depth(at);
    if (d < 0.12) return;
    const CGPoint c = h.at(at);
    const CGFloat squash = std::clamp(0.25 + 0.85 * d, 0.0, 1.0);
    const CGFloat rx = h.rx * 0.135 * squash * (1 + 0.25 * p.wide), ry = h.ry * 0.2 * (1 + 0.2 * p.wide);
    if (open <= 0.08 || p.happy > 0.5) {
        // Shut: an arc, bowed down at rest, up when happy.
        PaintPath lid;
        const CGFloat bow = p.happy > 0.5 ? -ry * 0.7 : ry * 0.5;
        lid.moveTo({c.x - rx * 1.2, c.y + ry * 0.1});
        lid.quadTo({c.x, c.y + ry * 0.1 + bow}, {c.x + rx * 1.2, c.y + ry * 0.1});
        g.stroke(lid, eyeDark, 3.4);
        return;
    }
    g.save();
    if (open < 0.95) {
        PaintPath lower;
        lower.addRect({c.x - rx * 2, c.y + ry * (1 - 2 * open), rx * 4, ry * 4});
        g.clip(lower);
    }
    const PaintPath eye = ellipse(c, rx, ry);
    g.fill(eye, eyeDark);
    g.save();
    g.clip(eye);
    softSpot(g, {c.x + rx * 0.2, c.y + ry * 0.55}, rx * 0.9, ry * 0.5, rgbHex(0x7a5040), 0.8);
    g.restore();
    g.fillEllipse({c.x - rx * 0.75, c.y - ry * 0.7, rx * 0.95, ry * 0.72}, RGBA::white);
    g.fillEllipse({c.x + rx * 0.15, c.y + ry * 0.28, rx * 0.38, ry * 0.26}, RGBA(1, 1, 1, 0.8f));
    g.restore();
    if (open < 0.95) {
        PaintPath lid;
        const CGFloat y = c.y + ry * (1 - 2 * open);
        lid.moveTo({c.x - rx * 1.1, y});
        lid.quadTo({c.x, y - ry * 0.25}, {c.x + rx * 1.1, y});
        g.stroke(lid, eyeDark, 3);
    }
    (void)nearEye;
}

void paintHead(PaintContext& g, const Look& L, const Body& b, const PetPose& p) {
    const Globe& h = b.head;
    // Ears behind the skull, but a floppy ear on the near side hangs over it.
    const bool floppy = L.ears == Ears::floppy;
    const CGFloat nearSide = h.depth({0, 0, 1}) >= 0 ? 1 : -1;
    paintEar(g, L, h, -nearSide, nearSide > 0 ? p.earFar : p.earNear);
    if (!floppy) paintEar(g, L, h, nearSide, nearSide > 0 ? p.earNear : p.earFar);

    // The skull with fluffy cheeks, and the snout.
    PaintPath skull = h.outline();
    if (L.ears == Ears::pointed || L.ears == Ears::round) {
        // Cheek ruffs: pointed tufts on the rim below the ears, swept back.
        for (CGFloat side : {-1.0, 1.0}) {
            const Vec3 v = Globe::surface(side * 1.6, -0.42, 1);
            if (h.depth(v) < -0.25) continue;
            const CGPoint c = h.at(v);
            const CGFloat at = std::atan2((c.y - h.centre.y) / h.ry, (c.x - h.centre.x) / h.rx);
            const CGFloat sweep = c.x < h.centre.x ? 1 : -1;
            for (int k = 0; k < 2; ++k) {
                const CGFloat m = at + sweep * (0.05 + 0.36 * k);
                auto rim = [&](CGFloat a, CGFloat r) {
                    return CGPoint{h.centre.x + h.rx * r * std::cos(a), h.centre.y + h.ry * r * std::sin(a)};
                };
                const CGPoint q[] = {rim(m - 0.3, 0.92), rim(m + sweep * 0.22, 1.2 - 0.06 * k),
                                     rim(m + 0.3, 0.92)};
                skull = skull.united(roundedPolygon(q, 3));
            }
        }
    }
    const Vec3 snoutBase{0.45, -0.32, 0}, snoutTip{0.45 + L.muzzle, -0.38 - 0.05 * L.muzzle, 0};
    const CGPoint sb = h.at(snoutBase), st = h.at(snoutTip);
    const PaintPath snout = limb(sb, st, L.muzzleR * h.ry, L.tipR * h.ry);
    const PaintPath head = skull.united(snout);
    paintShape(g, head, L.fur, {0.28, 0.35, 0});
    g.save();
    g.clip(head);
    // Pale cheeks and muzzle.
    if (L.bib || L.mask) {
        const CGPoint cheek[] = {{0.05, -0.05}, {0.7, 0.02}, {1.1, -0.2}, {1.35, -0.7},
                                 {0.7, -1.2},   {0, -1.3},   {-0.5, -0.9}};
        std::vector<CGPoint> near, far;
        for (const CGPoint& c : cheek) {
            near.push_back(c);
            far.push_back({-c.x, c.y});
        }
        g.fill(h.patch(near), L.pale.base);
        g.fill(h.patch(far), L.pale.base);
    }
    const PaintPath snoutPale = limb(lerp(sb, st, 0.25), st, L.muzzleR * h.ry * 0.9, L.tipR * h.ry * 0.95);
    g.fill(snoutPale.translated(0, L.tipR * h.ry * 0.25), L.pale.base);
    if (L.mask) {
        // The raccoon's mask across the eyes and a dark stripe down the brow.
        const CGPoint band[] = {{-1.3, 0.32}, {-0.6, 0.38}, {0, 0.28}, {0.6, 0.38},   {1.3, 0.32},
                                {1.5, -0.1},  {0.7, -0.12}, {0, 0.02}, {-0.7, -0.12}, {-1.5, -0.1}};
        g.fill(h.patch(band), L.dark.base);
        const CGPoint stripe[] = {{-0.12, 0.95}, {0.12, 0.95}, {0.1, 0.3}, {-0.1, 0.3}};
        g.fill(h.patch(stripe), L.dark.base.withAlpha(0.85f));
    }
    if (L.eyePatch) {
        const CGPoint patch[] = {{0.2, 0.5}, {0.7, 0.55}, {0.85, 0.1}, {0.55, -0.15}, {0.15, 0}};
        g.fill(h.patch(patch), L.dark.base.withAlpha(0.55f));
    }
    // Blush.
    const Vec3 blush = Globe::surface(0.75, -0.22, 1);
    if (h.depth(blush) > 0.2) softSpot(g, h.at(blush), h.rx * 0.2, h.ry * 0.12, rgbHex(0xff8a8a), 0.4);
    g.restore();
    lightOver(g, head, {0.26, 0.32, inkWidth});

    if (floppy) paintEar(g, L, h, nearSide, nearSide > 0 ? p.earNear : p.earFar);

    // Eyes: the near one (toward the viewer) and the far one where it shows.
    const CGFloat lonNear = 0.42 * nearSide;
    paintEye(g, h, -lonNear, nearSide > 0 ? p.eyeFar : p.eyeNear, p, false);
    paintEye(g, h, lonNear, nearSide > 0 ? p.eyeNear : p.eyeFar, p, true);

    // The nose at the tip, and the mouth under it.
    const Vec3 noseAt{snoutTip.x + L.tipR * 0.55, snoutTip.y + L.tipR * 0.35, 0};
    const CGPoint nc = h.at(noseAt);
    const CGFloat nr = h.rx * 0.12;
    const CGPoint noseLine[] = {{nc.x - nr, nc.y - nr * 0.5},
                                {nc.x + nr * 0.9, nc.y - nr * 0.6},
                                {nc.x + nr * 0.5, nc.y + nr * 0.5},
                                {nc.x - nr * 0.3, nc.y + nr * 0.7}};
    paintShape(g, roundedPolygon(noseLine, nr * 0.6), L.nose, {0.1, 0.5, 2.2});
    const CGPoint m0 = h.at({noseAt.x - 0.02, noseAt.y - 0.22, 0});
    const CGPoint m1 = h.at({noseAt.x - 0.42, noseAt.y - 0.3 + 0.1 * p.smile, 0.02});
    const CGPoint m2 = h.at({noseAt.x - 0.62, noseAt.y - 0.16 + 0.1 * p.smile, 0.04});
    if (p.mouth > 0.05) {
        // Open: the jaw drops, the inside dark red with a tongue.
        const CGFloat drop = p.mouth * h.ry * 0.45;
        PaintPath mouth;
        mouth.moveTo(h.at({noseAt.x - 0.05, noseAt.y - 0.2, 0}));
        mouth.quadTo({m1.x + 4, m1.y + drop * 1.2}, m2);
        mouth.quadTo({m1.x - 2, m1.y - 2}, h.at({noseAt.x - 0.05, noseAt.y - 0.2, 0}));
        mouth.close();
        paintShape(g, mouth, Tone::of(0x8a3a44, 0x5a1c26, 0x2c0a10), {0.1, 0, 2.6});
        g.save();
        g.clip(mouth);
        g.fill(ellipse({m1.x + 2, m1.y + drop * 0.9}, h.rx * 0.22, drop * 0.45), rgbHex(0xf0707c));
        g.restore();
        outline(g, mouth, 2.6);
    } else {
        PaintPath mouth;
        mouth.moveTo(h.at({noseAt.x - 0.01, noseAt.y - 0.08, 0}));
        mouth.lineTo(m0);
        mouth.quadTo(m1, m2);
        g.stroke(mouth, ink, 2.4);
        if (p.tongue > 0.05) {
            const CGPoint t0 = lerp(m0, m1, 0.4);
            const PaintPath tongue = ellipse({t0.x + 1, t0.y + 4 * p.tongue + 2}, 4.5, 3 + 4 * p.tongue);
            paintShape(g, tongue, Tone::of(0xff9aa6, 0xf0707c, 0xb04050), {0.15, 0.4, 2.2});
        }
    }
}

void paintTorso(PaintContext& g, const Look& L, const Body& b, const PetPose& p) {
    const CGPoint c = b.view.at(b.chest), h = b.view.at(b.hips);
    PaintPath torso = limb(h, c, b.rh, b.rc);
    // The neck up into the head.
    const CGPoint neckTop = lerp(b.head.centre, c, 0.35);
    torso = torso.united(limb(c, neckTop, b.rc * 0.7, b.head.rx * 0.55));
    if (p.bristle > 0.05) {
        // Fur standing up along the back: a row of tufts.
        for (int i = 0; i < 5; ++i) {
            const CGPoint m = lerp(h, c, 0.1 + 0.2 * i);
            const CGFloat r = lerp({b.rh, 0}, {b.rc, 0}, 0.1 + 0.2 * i).x;
            const CGPoint top = {m.x, m.y - r * (0.92 + 0.16 * p.bristle)};
            const CGPoint q[] = {
                {top.x - 7, top.y + 10}, {top.x + 1, top.y - 6 * p.bristle}, {top.x + 7, top.y + 10}};
            torso = torso.united(roundedPolygon(q, 2));
        }
    }
    paintShape(g, torso, L.fur, {0.3, 0.3, 0});
    g.save();
    g.clip(torso);
    if (L.bib) {
        // The pale chest and belly.
        const CGPoint front = b.view.at(add(b.chest, torsoOffset(p.pitch, b.rc * 0.55, -b.rc * 0.2)));
        g.fill(ellipse(front, b.rc * 0.62, b.rc * 0.95), L.pale.base);
        const CGPoint belly =
            b.view.at(add(lerp3(b.hips, b.chest, 0.5), torsoOffset(p.pitch, 0, -b.rc * 1.05)));
        g.fill(ellipse(belly, b.rc * 1.1, b.rc * 0.42), L.pale.base.withAlpha(0.9f));
    }
    if (L.mask) {
        // A darker back.
        const CGPoint top = b.view.at(add(lerp3(b.hips, b.chest, 0.45), torsoOffset(p.pitch, 0, b.rc * 1.1)));
        softSpot(g, top, b.rc * 1.6, b.rc * 0.6, L.fur.dark, 0.5);
    }
    // Fur strokes on the haunch side and the shoulder.
    g.restore();
    lightOver(g, torso, {0.22, 0.28, inkWidth});
    if (L.collar) {
        // A red collar round the neck with a gold tag.
        const CGPoint a = lerp(c, neckTop, 0.55);
        const CGFloat r = b.rc * 0.66;
        PaintPath band;
        band.moveTo({a.x - r * 0.75, a.y - r * 0.35});
        band.quadTo({a.x + r * 0.1, a.y + r * 0.35}, {a.x + r * 0.95, a.y - r * 0.05});
        g.stroke(band, ink, 11);
        g.stroke(band, rgbHex(0xd8323e), 7);
        g.stroke(band.translated(0, -1.5), rgbHex(0xff7a78), 2);
        const CGPoint tag{a.x + r * 0.35, a.y + r * 0.22};
        paintShape(g, circle(tag, 5.5), Tone::of(0xfff0a0, 0xefbe3a, 0x9c6a14), {0.25, 0.6, 2.2});
    }
}

} // namespace

CGPoint quadrupedScruff(Species species, const PetPose& p, CGPoint foot) {
    const Body b = place(lookOf(species), p, foot);
    // The loose skin at the top of the neck, behind the head.
    return b.view.at(add(b.chest, torsoOffset(p.pitch, 0.92 * b.rc, 0.3 * b.rc)));
}

void paintQuadruped(PaintContext& g, Species species, const PetPose& p, CGPoint foot) {
    const Look L = lookOf(species);
    const Body b = place(L, p, foot);
    // Far legs, the tail behind, the body, the near legs, a wrapped tail, the head.
    std::vector<const Leg*> behind, before;
    for (const Leg& leg : b.legs) (b.view.depth(leg.root) < 0 ? behind : before).push_back(&leg);
    for (const Leg* leg : behind) paintLeg(g, L, b, *leg, p);
    if (!b.tailInFront) paintTail(g, L, b);
    paintTorso(g, L, b, p);
    // Hind legs before front legs; a wrapped tail lies between them.
    for (const Leg* leg : before)
        if (!leg->front) paintLeg(g, L, b, *leg, p);
    if (b.tailInFront) paintTail(g, L, b);
    for (const Leg* leg : before)
        if (leg->front) paintLeg(g, L, b, *leg, p);
    paintHead(g, L, b, p);
}

} // namespace kestrove::artwork
