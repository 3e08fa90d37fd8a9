// The four-legged pets, each with its own build: the fox lean and long-legged with a deep chest, a tucked
// waist and a long brush; the puppy round, short-legged and big-pawed with floppy ears; the raccoon low and
// stocky, high in the hips, with hand-like paws and a ringed tail. The torso is a chain of balls along a
// spine that bows and stretches; every leg has three bones (the hind leg bends forward at the knee and back
// at the hock, the front leg back at the elbow) and ends in a paw; the head is a globe whose face, ears and
// markings turn with it, so one rig shows the pet side-on, three-quarter and facing the viewer.
#include "Quadruped.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;
constexpr CGFloat sheetPerPoint = 190.0 / 62;

enum class Ears { pointed, floppy, round };
enum class Tail { brush, wag, ringed };

// What makes each species look itself beyond its build: the palette, the head and the tail.
struct Look {
    Tone fur, farFur, pale, dark, nose, inner;
    CGFloat headRx, headRy;
    CGFloat muzzle, muzzleR, tipR; // the snout's length and its radii at the face and the tip (head radii)
    Ears ears;
    CGFloat earLen, earWide; // in head radii
    Tail tail;
    CGFloat tailLen, tailThick;
    bool stockings; // dark lower legs
    bool socks;     // pale paws
    bool mask;      // the raccoon's band across the eyes
    bool collar;    // the puppy's collar and tag
    bool bib;       // a pale throat, chest and belly
    bool eyePatch;  // a darker patch round the near eye
};

Look lookOf(Species s) {
    switch (s) {
    case Species::puppy:
        return {.fur = Tone::of(0xf8d8a4, 0xe4ac66, 0xa06c3c),
                .farFur = Tone::of(0xd8ac72, 0xc08c4e, 0x7c542e),
                .pale = Tone::of(0xfffcf4, 0xfaeeda, 0xd2bea0),
                .dark = Tone::of(0xb8784a, 0x8a5430, 0x4e2c18),
                .nose = Tone::of(0x6a5054, 0x2e2226, 0x120c0e),
                .inner = Tone::of(0xffc4c0, 0xf29a98, 0xb86468),
                .headRx = 43,
                .headRy = 39,
                .muzzle = 0.42,
                .muzzleR = 0.5,
                .tipR = 0.42,
                .ears = Ears::floppy,
                .earLen = 1.02,
                .earWide = 0.56,
                .tail = Tail::wag,
                .tailLen = 40,
                .tailThick = 7.5,
                .stockings = false,
                .socks = true,
                .mask = false,
                .collar = true,
                .bib = true,
                .eyePatch = true};
    case Species::raccoon:
        return {.fur = Tone::of(0xc6ccd6, 0x9aa2b0, 0x5c6270),
                .farFur = Tone::of(0x9aa2b0, 0x7a8290, 0x484e5a),
                .pale = Tone::of(0xffffff, 0xf0f2f6, 0xbcc4d2),
                .dark = Tone::of(0x5a5e6a, 0x33363f, 0x16181e),
                .nose = Tone::of(0x5a5e6a, 0x24262c, 0x0e0f12),
                .inner = Tone::of(0xf4c0c8, 0xd8949e, 0x9a5e68),
                .headRx = 41,
                .headRy = 35,
                .muzzle = 0.52,
                .muzzleR = 0.44,
                .tipR = 0.26,
                .ears = Ears::round,
                .earLen = 0.58,
                .earWide = 0.62,
                .tail = Tail::ringed,
                .tailLen = 74,
                .tailThick = 15,
                .stockings = true,
                .socks = false,
                .mask = true,
                .collar = false,
                .bib = false,
                .eyePatch = false};
    default:
        return {.fur = Tone::of(0xffb060, 0xf07a2a, 0xa84418),
                .farFur = Tone::of(0xe08a44, 0xc8621e, 0x843410),
                .pale = Tone::of(0xffffff, 0xfff3e2, 0xd4bda2),
                .dark = Tone::of(0x6a4a44, 0x3c2622, 0x1a0e0c),
                .nose = Tone::of(0x5a4a4e, 0x2a2024, 0x120c0e),
                .inner = Tone::of(0xfff0e4, 0xf4d2c0, 0xc49a84),
                .headRx = 38,
                .headRy = 33,
                .muzzle = 0.7,
                .muzzleR = 0.4,
                .tipR = 0.17,
                .ears = Ears::pointed,
                .earLen = 1.08,
                .earWide = 0.64,
                .tail = Tail::brush,
                .tailLen = 90,
                .tailThick = 19,
                .stockings = true,
                .socks = false,
                .mask = false,
                .collar = false,
                .bib = true,
                .eyePatch = false};
    }
}

const RGBA eyeDark = rgbHex(0x1e1614);

Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 lerp3(Vec3 a, Vec3 b, CGFloat t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

CGFloat dist3(Vec3 a, Vec3 b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

CGPoint unit(CGPoint from, CGPoint to) {
    const CGFloat d = std::max(distance(from, to), 1e-9);
    return {(to.x - from.x) / d, (to.y - from.y) / d};
}

// The spine in the figure's side plane (y up): its middle, half its length, pitched front up and bowed up in
// the middle by `arch` (the ends turning down with it).
struct Spine {
    Vec3 mid;
    CGFloat half, pitch, arch;

    // The point at u (0 the rump, 1 the breast), `up` along the normal above the spine line.
    Vec3 at(CGFloat u, CGFloat up = 0, CGFloat z = 0) const {
        const CGFloat s = 2 * u - 1;
        const CGFloat a = half * s, b = arch * half * 0.5 * (1 - s * s);
        const CGFloat nl = std::hypot(arch * s, 1.0), nx = arch * s / nl, ny = 1 / nl;
        const CGFloat x = a + nx * up, y = b + ny * up, c = std::cos(pitch), si = std::sin(pitch);
        return {mid.x + x * c - y * si, mid.y + x * si + y * c, z};
    }
    // The direction toward the breast at u.
    Vec3 along(CGFloat u) const {
        const CGFloat s = 2 * u - 1, nl = std::hypot(1.0, arch * s);
        const CGFloat x = 1 / nl, y = -arch * s / nl, c = std::cos(pitch), si = std::sin(pitch);
        return {x * c - y * si, x * si + y * c, 0};
    }
};

struct Ball {
    Vec3 c;
    CGFloat r;
};

struct Leg {
    Vec3 root, mid, low, paw; // shoulder or hip, elbow or knee, wrist or hock, and the paw on the ground
    CGFloat rootR;            // the shoulder's or the haunch's radius
    bool front, near;
};

enum class TailAt { behind, between, wrapped };

// Everything placed for one pose.
struct Body {
    View view;
    Spine spine;
    std::array<Ball, 6> torso;
    Globe head;
    Vec3 neckBase;
    std::array<Leg, 4> legs; // near front, far front, near hind, far hind
    std::vector<CGPoint> tail;
    std::vector<CGFloat> tailR;
    TailAt tailAt = TailAt::behind;
};

// A measure of the torso at u (its radius or its lift), between its balls.
CGFloat torsoAt(const Build& B, CGFloat u, CGFloat Station::*measure) {
    const auto& t = B.torso;
    if (u <= t.front().u) return t.front().*measure;
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (u <= t[i + 1].u)
            return t[i].*measure + (t[i + 1].*measure - t[i].*measure) * (u - t[i].u) / (t[i + 1].u - t[i].u);
    return t.back().*measure;
}

CGFloat radiusAt(const Build& B, CGFloat u) {
    return torsoAt(B, u, &Station::r);
}

CGFloat liftAt(const Build& B, CGFloat u) {
    return torsoAt(B, u, &Station::lift);
}

// Where a leg is set: the shoulder low on the front of the chest, the hip low in the haunch.
Vec3 legRoot(const Build& B, const Spine& sp, bool front, CGFloat z) {
    const CGFloat u = front ? B.shoulderU : B.hipU;
    return sp.at(u, liftAt(B, u) - (front ? 0.42 : 0.12) * radiusAt(B, u), z);
}

// The middle joint of two bones a and b from root to end in the side plane (y up), bent forward (the knee) or
// back (the elbow).
Vec3 joint(Vec3 root, Vec3 end, CGFloat a, CGFloat b, bool forward) {
    const CGFloat dx = end.x - root.x, dy = end.y - root.y;
    const CGFloat d = std::clamp(std::hypot(dx, dy), std::abs(a - b) + 1e-6, a + b - 1e-6);
    const CGFloat inner = std::acos(std::clamp((a * a + d * d - b * b) / (2 * a * d), -1.0, 1.0));
    const CGFloat angle = std::atan2(dy, dx) + (forward ? inner : -inner);
    return {root.x + a * std::cos(angle), root.y + a * std::sin(angle), root.z};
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

Leg placeLeg(const Build& B, const Spine& sp, const PetPose& p, int i) {
    const bool front = i < 2, near = i % 2 == 0;
    const CGFloat r = radiusAt(B, front ? B.shoulderU : B.hipU);
    const Vec3 root = legRoot(B, sp, front, (near ? 1 : -1) * r * 0.42);
    const CGFloat z = root.z;
    const CGFloat fx[] = {p.nfX, p.ffX, p.nhX, p.fhX}, fy[] = {p.nfY, p.ffY, p.nhY, p.fhY};
    const CGFloat leans[] = {p.nfA, p.ffA, p.nhA, p.fhA};
    // Standing feet are placed on the ground; hanging ones from their shoulder or hip.
    const CGFloat hang = std::clamp(front ? p.hangFront : p.hangHind, 0.0, 1.0);
    Vec3 paw = lerp3({fx[i], fy[i], z}, {root.x + fx[i], root.y + fy[i], z}, hang);
    CGFloat lean = leans[i];
    if (!front) lean += (pi / 2 - lean) * std::clamp(p.fold, 0.0, 1.0);
    CGFloat k = p.reach;
    const CGFloat a0 = front ? B.arm : B.thigh, b0 = front ? B.forearm : B.shin,
                  low0 = front ? B.pastern : B.meta;
    const Vec3 reachFor = add(paw, {-low0 * std::sin(lean), low0 * std::cos(lean), 0});
    // A planted leg a little short of the ground straightens and stretches to stay on it.
    if (hang < 0.5 && p.ground > 0.5) k = std::max(k, std::min(dist3(root, reachFor) / (a0 + b0 - 1), 1.12));
    const CGFloat a = a0 * k, b = b0 * k, low = low0 * k;
    Vec3 wrist = add(paw, {-low * std::sin(lean), low * std::cos(lean), 0});
    // Out of reach, the leg goes straight toward its foot and the paw comes along.
    const CGFloat d = dist3(root, wrist), most = a + b - 0.5;
    if (d > most) {
        const CGFloat t = 1 - most / d;
        const Vec3 back{(root.x - wrist.x) * t, (root.y - wrist.y) * t, 0};
        wrist = add(wrist, back);
        paw = add(paw, back);
    }
    Vec3 mid = joint(root, wrist, a, b, !front);
    // Joints pressed to the ground stay on it.
    if (p.ground > 0.5) {
        mid.y = std::max(mid.y, B.leg);
        wrist.y = std::max(wrist.y, B.leg * 0.8);
    }
    const CGFloat rootR = front ? 0.6 * r : 0.74 * r;
    return {root, mid, wrist, paw, rootR, front, near};
}

Body place(const Build& B, const Look& L, const PetPose& p, CGPoint foot) {
    Body b;
    b.view = {foot, p.yaw};
    b.spine = {{p.x, p.y, 0}, B.length * 0.5 * p.length, p.pitch, p.arch};
    const CGFloat swell = 1 + 0.06 * p.bristle;
    for (size_t i = 0; i < b.torso.size(); ++i) {
        const Station& s = B.torso[i];
        const CGFloat breath = i >= 3 ? 1 + 0.05 * p.breath : 1;
        b.torso[i] = {b.spine.at(s.u, s.lift), s.r * swell * breath};
    }
    // The body never sinks into the ground.
    if (p.ground > 0.5) {
        CGFloat bottom = 1e9;
        for (const Ball& ball : b.torso) bottom = std::min(bottom, ball.c.y - ball.r);
        if (bottom < 1) {
            b.spine.mid.y += 1 - bottom;
            for (Ball& ball : b.torso) ball.c.y += 1 - bottom;
        }
    }
    const Spine& sp = b.spine;
    const Ball& breast = b.torso[4];

    // The head above and ahead of the breast; it turns with the body and on its own.
    Vec3 headAt = add(breast.c, {B.headX + p.headX, B.headY + p.headY, 0});
    // A head laid down rests on the ground, not in it.
    if (p.ground > 0.5) headAt.y = std::max(headAt.y, L.headRy * 1.02);
    b.head = {b.view.at(headAt),        L.headRx,    L.headRy,
              p.yaw + 0.72 + p.headYaw, p.headPitch, p.headRoll + p.lean};
    b.neckBase = sp.at(0.9, liftAt(B, 0.9) + 0.25 * breast.r);

    for (int i = 0; i < 4; ++i) b.legs[size_t(i)] = placeLeg(B, sp, p, i);

    // The tail from the rump, back and up by its lift and curling; wrapped, it runs down behind the haunch
    // and forward along the ground in front of the feet.
    const Ball& rumpBall = b.torso[0];
    const Vec3 back = sp.along(0);
    const Vec3 rump = add(rumpBall.c, {-back.x * rumpBall.r * 0.7 - back.y * rumpBall.r * 0.3,
                                       -back.y * rumpBall.r * 0.7 + back.x * rumpBall.r * 0.3, 0});
    constexpr int n = 9;
    const CGFloat seg = L.tailLen / (n - 1);
    const CGFloat wrap = std::clamp(p.tailWrap, 0.0, 1.0);
    // Coming round toward the viewer, the tail shows more of its length.
    const CGFloat wrapLen = L.tailLen * (1 + 0.3 * wrap);
    CGFloat a = pi - p.tailLift * pi / 2 + 0.5 * p.pitch + p.tailWag;
    std::array<Vec3, n> free;
    free[0] = rump;
    for (int i = 1; i < n; ++i) {
        free[size_t(i)] = add(free[size_t(i) - 1], {seg * std::cos(a), seg * std::sin(a), 0});
        a -= p.tailCurl * 0.22;
    }
    const Vec3 hips = b.torso[1].c, chest = b.torso[4].c;
    const CGFloat rh = b.torso[1].r, rc = b.torso[4].r;
    const CGFloat low = L.tailThick * 0.8;
    const CGPoint around[] = {{rump.x, rump.y},
                              {hips.x - rh * 1.05, hips.y - rh * 0.4},
                              {hips.x - rh * 0.5, low + 2},
                              {hips.x + rh * 0.5, low},
                              {chest.x + rc * 0.3, low + 1},
                              {chest.x + rc * 0.3 + L.tailLen * 0.45, low + 6 + 10 * p.tailCurl}};
    const std::vector<CGPoint> wrapped = resample(around, n, wrapLen);
    const CGFloat side = b.torso[2].r * 0.9;
    for (int i = 0; i < n; ++i) {
        const CGFloat u = CGFloat(i) / (n - 1);
        CGFloat r = L.tailThick * (1 + 0.12 * p.bristle);
        if (L.tail == Tail::brush) r *= 0.42 + 0.72 * std::sin(pi * (0.12 + 0.8 * u));
        // Lying on the ground round the feet, the tail is seen from its side, pressed flat.
        r *= 1 - 0.22 * wrap * std::min(u * 2, 1.0);
        if (L.tail == Tail::wag) r *= 1 - 0.55 * u;
        if (L.tail == Tail::ringed) r *= 0.66 + 0.38 * std::sin(pi * (0.1 + 0.75 * u));
        const Vec3 f = free[size_t(i)];
        // Wrapped, the tail comes round the near side of the body toward the viewer.
        const Vec3 w{wrapped[size_t(i)].x, wrapped[size_t(i)].y,
                     side * std::sin(pi * std::min(u * 1.4, 1.0))};
        Vec3 q = lerp3(f, w, wrap);
        if (p.ground > 0.5) q.y = std::max(q.y, r * 0.85);
        b.tail.push_back(b.view.at(q));
        b.tailR.push_back(r);
    }
    b.tailAt = wrap > 0.5 ? TailAt::wrapped : p.tailLift < -0.5 ? TailAt::between : TailAt::behind;
    return b;
}

// ---- Body pieces

// An oval of half axes rx (along `angle`) and ry, as a smooth closed path.
PaintPath oval(CGPoint c, CGFloat rx, CGFloat ry, CGFloat angle) {
    std::array<CGPoint, 12> q;
    const CGFloat ca = std::cos(angle), sa = std::sin(angle);
    for (size_t i = 0; i < q.size(); ++i) {
        const CGFloat t = 2 * pi * CGFloat(i) / CGFloat(q.size());
        const CGFloat x = rx * std::cos(t), y = ry * std::sin(t);
        q[i] = {c.x + x * ca - y * sa, c.y + x * sa + y * ca};
    }
    return smoothClosed(q);
}

// A leg; over the body (`over`, when given) its outline softens to a contour, so the haunch and the shoulder
// grow out of the torso instead of sitting on it.
void paintLeg(PaintContext& g, const Build& B, const Look& L, const Body& b, const Leg& leg, const PetPose& p,
              const PaintPath* over, const RGBA* marker) {
    const Tone& tone = leg.near ? L.fur : L.farFur;
    const CGFloat t = B.leg * (leg.near ? 1 : 0.94);
    const View& v = b.view;
    const CGPoint R = v.at(leg.root), M = v.at(leg.mid), W = v.at(leg.low), P = v.at(leg.paw);
    const CGFloat across = std::abs(std::sin(p.yaw)), along = std::abs(std::cos(p.yaw));
    // The paw: flat on the ground pointing forward, or hanging on from the pastern and curled in.
    const CGFloat hang = std::clamp(leg.front ? p.hangFront : p.hangHind, 0.0, 1.0);
    const CGPoint down = unit(W, P);
    const CGFloat hangAngle = std::atan2(down.y, down.x) - (v.at({1, 0, 0}).x >= v.origin.x ? 1 : -1) *
                                                               (pi / 2) *
                                                               (1 - 0.8 * std::clamp(p.tuck, 0.0, 1.0));
    const CGFloat pawH = t * 0.92, pawLen = B.paw * std::hypot(along, 0.8 * across);
    CGPoint pawAt{P.x + (v.at({B.paw * 0.3, 0, 0}).x - v.origin.x), P.y - pawH};
    CGFloat pawAngle = 0;
    if (hang > 0.5) {
        pawAngle = hangAngle;
        pawAt = {W.x + down.x * distance(W, P), W.y + down.y * distance(W, P)};
    }
    const PaintPath paw = oval(pawAt, pawLen, pawH, pawAngle);
    // The lowest bone meets the paw at its heel.
    const CGPoint heel = hang > 0.5 ? pawAt : CGPoint{P.x, P.y - pawH * 1.1};
    PaintPath whole;
    PaintPath lower;
    if (leg.front) {
        const PaintPath upper = limb(R, M, leg.rootR, t * 1.2);
        lower = limb(M, W, t * 1.12, t * 0.86).united(limb(W, heel, t * 0.86, t * 0.8));
        whole = upper.united(lower);
    } else {
        // The haunch: a round thigh from over the hip to the knee; the shin back to the hock and its point.
        const CGPoint hip = v.at(add(leg.root, {-leg.rootR * 0.15, leg.rootR * 0.25, 0}));
        // Folded under a seated or lying pet, it swells into a round haunch.
        const CGFloat fold = std::clamp(p.fold, 0.0, 1.0);
        // Hanging free it is slimmer, so the knee of a leg drawn up shows.
        const CGFloat slim = 1 - 0.25 * std::clamp(p.hangHind, 0.0, 1.0);
        // A knee on the ground does not bulge into it.
        CGFloat knee = t * (1.25 + 0.9 * fold);
        if (p.ground > 0.5) knee = std::max(t * 1.2, std::min(knee, v.origin.y - M.y - 1));
        const PaintPath thigh = limb(hip, M, leg.rootR * (1 + 0.2 * fold) * slim, knee);
        const CGPoint point = offset(W, (W.x - M.x) * 0.12, (W.y - M.y) * 0.12);
        lower = limb(M, W, t * 1.18, t * 0.82)
                    .united(circle(point, t * 0.78))
                    .united(limb(W, heel, t * 0.8, t * 0.76));
        whole = thigh.united(lower);
    }
    lower = lower.united(paw);
    whole = whole.united(paw);
    if (marker) {
        paintShape(g, whole, tone, {0.3, 0.25, 0});
        g.fill(lower, *marker);
        return;
    }
    paintShape(g, whole, tone, {0.3, 0.25, 0});
    g.save();
    g.clip(whole);
    if (L.stockings) {
        // Dark stockings from above the wrist or the hock, blending into the fur.
        const CGPoint s0 = lerp(M, W, leg.front ? 0.05 : 0.35), s1 = lerp(M, W, leg.front ? 0.55 : 0.85);
        const RGBA sock = leg.near ? L.dark.base : L.dark.dark;
        g.save();
        g.clip(lower);
        g.linearGradient(Gradient{{{0, sock.withAlpha(0)}, {1, sock}}}, s0, s1, {false, true});
        softSpot(g, lerp(M, W, 0.7), t * 0.7, t * 1.6, L.dark.light, 0.22);
        g.restore();
    }
    if (L.socks) {
        // Pale paws.
        g.save();
        g.clip(paw.united(limb(W, heel, t * 0.9, t * 0.9)));
        const RGBA sock = leg.near ? L.pale.base : L.pale.dark;
        g.linearGradient(Gradient{{{0, sock.withAlpha(0)}, {0.35, sock}, {1, sock}}}, W, heel, {false, true});
        g.restore();
    }
    // The cool shadow where the leg goes under the body.
    innerShadow(g, whole, t * 0.5, 0.2);
    g.restore();
    if (over) {
        // Soft only near the shoulder or the hip, where the leg grows out of the body.
        // A folded haunch keeps its whole outline: it is what shows the pet seated.
        const CGFloat soft = leg.front ? 1.35 : 0.9 * (1 - std::clamp(p.fold, 0.0, 1.0));
        const PaintPath near = over->intersected(circle(R, leg.rootR * soft + 0.01));
        const CGRect r = whole.bounds().unionWith(over->bounds());
        PaintPath all;
        all.addRect({r.minX() - 8, r.minY() - 8, r.width() + 16, r.height() + 16});
        g.save();
        g.clip(all.subtracted(near));
        outline(g, whole);
        g.restore();
        g.save();
        g.clip(near);
        outline(g, whole, 2.2, ink.withAlpha(0.4f));
        g.restore();
    } else {
        outline(g, whole);
    }
    // Toes on the paw's front.
    g.save();
    g.clip(paw);
    const CGFloat toward = pawAngle + (hang > 0.5 ? 0 : 0);
    const CGPoint f{std::cos(toward), std::sin(toward)};
    const CGPoint nrm{-f.y, f.x};
    const CGFloat sideways = hang > 0.5 ? 1 : along;
    for (int s : {-1, 1}) {
        const CGPoint base = offset(pawAt, f.x * pawLen * (0.25 + 0.18 * s * sideways) + nrm.x * pawH * 0.2,
                                    f.y * pawLen * (0.25 + 0.18 * s * sideways) + nrm.y * pawH * 0.2);
        PaintPath toe;
        toe.moveTo(offset(base, -nrm.x * pawH * 0.9, -nrm.y * pawH * 0.9));
        toe.lineTo(offset(base, nrm.x * pawH * 0.9, nrm.y * pawH * 0.9));
        g.stroke(toe, ink.withAlpha(0.5f), 1.6);
    }
    g.restore();
}

void paintTail(PaintContext& g, const Look& L, const Body& b) {
    PaintPath tail = tube(b.tail, b.tailR);
    const size_t n = b.tail.size();
    if (L.tail == Tail::brush || L.tail == Tail::ringed) {
        // A soft, tufted edge: the tail outlined through twice the points, every other one a little out.
        const std::vector<CGPoint> spine = resample(b.tail, 17, 1e9);
        std::vector<CGFloat> radii;
        for (size_t i = 0; i < spine.size(); ++i) {
            const CGFloat f = CGFloat(i) / 16 * CGFloat(n - 1);
            const size_t k = std::min(size_t(f), n - 2);
            const CGFloat r = b.tailR[k] + (b.tailR[k + 1] - b.tailR[k]) * (f - CGFloat(k));
            radii.push_back(r * (i % 2 ? 1.07 : 0.95));
        }
        // Joined ball by ball, so a tail bent hard round the feet keeps a clean outline.
        tail = limb(spine[0], spine[1], radii[0], radii[1]);
        for (size_t i = 1; i + 1 < spine.size(); ++i)
            tail = tail.united(limb(spine[i], spine[i + 1], radii[i], radii[i + 1]));
    }
    paintShape(g, tail, L.fur, {0.3, 0.3, 0});
    g.save();
    g.clip(tail);
    if (L.tail == Tail::brush) {
        // The white tip.
        const CGPoint tip = b.tail[n - 1], before = b.tail[n - 3];
        const CGFloat d = distance(tip, before);
        const CGPoint c = lerp(before, tip, 0.45);
        g.fill(circle(c, d * 0.5 + b.tailR[n - 2]), L.pale.base);
        softSpot(g, c, d, L.pale.light, 0.5);
        // Fur strokes along the brush.
        for (size_t i = 1; i + 2 < n; ++i) {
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
                const CGPoint d = unit(b.tail[i], b.tail[i + 1]);
                const CGFloat r = 3 * L.tailThick;
                return CGPoint{m.x - d.y * r * side, m.y + d.x * r * side};
            };
            const CGPoint band[] = {at(u0, -1), at(u1, -1), at(u1, 1), at(u0, 1)};
            g.fill(polygon(band), L.dark.base);
        }
        g.fill(circle(b.tail[n - 1], b.tailR[n - 1] * 1.6), L.dark.base);
    }
    g.restore();
    lightOver(g, tail, {0.22, 0.28, inkWidth});
}

PaintPath earShape(const Globe& h, const Look& L, CGFloat side, CGFloat back, Vec3* normal,
                   CGFloat scale = 1) {
    if (L.ears == Ears::floppy) {
        // Hanging from the top of the head; laid back, they swing out behind and lift. The flap is turned a
        // little outward, so it keeps its breadth seen from the side and from the front.
        const Vec3 base = Globe::surface(side * 1.3, 0.6, 0.98);
        const Vec3 dir{-0.3 - 0.75 * back, -0.95 + 0.8 * back, side * (0.35 + 0.15 * back)};
        const CGFloat dl = std::hypot(dir.x, dir.y), len = L.earLen, w = L.earWide * 0.9;
        const Vec3 across{-dir.y / dl * 0.8, dir.x / dl * 0.8, -side * 0.6};
        auto at = [&](CGFloat u, CGFloat s) {
            return h.at({base.x + dir.x * len * u + across.x * w * s,
                         base.y + dir.y * len * u + across.y * w * s,
                         base.z + dir.z * len * u + across.z * w * s});
        };
        const CGPoint q[] = {at(0, -0.5),   at(0.35, -0.64), at(0.8, -0.54), at(1.0, 0),
                             at(0.8, 0.54), at(0.35, 0.64),  at(0, 0.5)};
        *normal = {0, 0, side};
        return smoothClosed(q);
    }
    const bool round = L.ears == Ears::round;
    const Vec3 base = Globe::surface(side * (round ? 1.05 : 0.98), round ? 0.72 : 0.66, 0.9);
    const Vec3 dir{-0.12 - 0.95 * back, 1 - 0.62 * back, side * (0.32 + 0.15 * back)};
    // The ear is drawn flat toward the viewer: its width lies across its length on screen, a little
    // narrower where it turns edge-on.
    *normal = {0.8, 0.1, side * 0.6};
    const CGFloat len = L.earLen * (0.3 + 0.7 * scale) * (1 - 0.15 * std::max(back, 0.0));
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
        const CGFloat facing =
            std::clamp(h.depth(normal) * 1.3, 0.0, 1.0) * (1 - 0.6 * std::clamp(back, 0.0, 1.0));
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
            PaintPath tip;
            tip.addRect({e.minX() - 4, e.minY() - 4, e.width() + 8, e.height() * 0.3 + 4});
            g.fill(tip, L.dark.base.withAlpha(0.9f));
        }
        if (L.ears == Ears::round) g.stroke(ear, L.pale.base, 5);
    }
    g.restore();
    lightOver(g, ear, {0.25, 0.25, inkWidth});
}

void paintEye(PaintContext& g, const Globe& h, CGFloat lon, CGFloat open, const PetPose& p) {
    const Vec3 at = Globe::surface(lon, 0.16, 1.0);
    const CGFloat d = h.depth(at);
    if (d < 0.12) return;
    const CGPoint c = h.at(at);
    const CGFloat squash = std::clamp(0.25 + 0.85 * d, 0.0, 1.0);
    const CGFloat wide = std::clamp(p.wide, 0.0, 1.0);
    const CGFloat rx = h.rx * 0.135 * squash * (1 + 0.3 * wide), ry = h.ry * 0.2 * (1 + 0.22 * wide);
    if (wide > 0.3) {
        // Worried brows: raised toward the middle of the face.
        const CGFloat inward = lon > 0 ? -1 : 1;
        const Vec3 outer = Globe::surface(lon - inward * 0.2, 0.5, 1),
                   inner = Globe::surface(lon + inward * 0.16, 0.6, 1);
        if (h.depth(outer) > 0.05 && h.depth(inner) > 0.05) {
            PaintPath brow;
            brow.moveTo(h.at(outer));
            brow.quadTo(h.at(Globe::surface(lon, 0.6, 1)), h.at(inner));
            g.stroke(brow, eyeDark.withAlpha(float(wide)), 2.8);
        }
    }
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
    if (wide > 0.05) {
        // Wide open: the white shows round a small pupil.
        g.fill(eye, rgbHex(0xfbfaf4));
        g.save();
        g.clip(eye);
        softSpot(g, {c.x - rx * 0.2, c.y + ry * 0.8}, rx * 1.2, ry * 0.6, coolShadow, 0.3);
        g.restore();
        const CGFloat k = 1 - 0.45 * wide;
        const CGPoint pc{c.x + rx * 0.12, c.y + ry * 0.05};
        g.fill(ellipse(pc, rx * k * 0.95, ry * k), eyeDark);
        g.fillEllipse({pc.x - rx * k * 0.6, pc.y - ry * k * 0.62, rx * k * 0.7, ry * k * 0.55}, RGBA::white);
        g.restore();
        outline(g, eye, 2.2);
        return;
    }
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
    // Blush, but not in fright.
    const Vec3 blush = Globe::surface(0.75, -0.22, 1);
    const CGFloat warm = 0.4 * (1 - std::clamp(p.wide, 0.0, 1.0));
    if (h.depth(blush) > 0.2) softSpot(g, h.at(blush), h.rx * 0.2, h.ry * 0.12, rgbHex(0xff8a8a), warm);
    g.restore();
    lightOver(g, head, {0.26, 0.32, inkWidth});

    if (floppy) paintEar(g, L, h, nearSide, nearSide > 0 ? p.earNear : p.earFar);

    // Eyes: the near one (toward the viewer) and the far one where it shows.
    const CGFloat lonNear = 0.42 * nearSide;
    paintEye(g, h, -lonNear, nearSide > 0 ? p.eyeFar : p.eyeNear, p);
    paintEye(g, h, lonNear, nearSide > 0 ? p.eyeNear : p.eyeFar, p);

    // The nose at the tip, and the mouth under it: its corners up in a smile, down in a frown.
    const Vec3 noseAt{snoutTip.x + L.tipR * 0.55, snoutTip.y + L.tipR * 0.35, 0};
    const CGPoint nc = h.at(noseAt);
    const CGFloat nr = h.rx * 0.12;
    const CGPoint noseLine[] = {{nc.x - nr, nc.y - nr * 0.5},
                                {nc.x + nr * 0.9, nc.y - nr * 0.6},
                                {nc.x + nr * 0.5, nc.y + nr * 0.5},
                                {nc.x - nr * 0.3, nc.y + nr * 0.7}};
    paintShape(g, roundedPolygon(noseLine, nr * 0.6), L.nose, {0.1, 0.5, 2.2});
    const CGFloat smile = p.smile;
    const CGPoint m0 = h.at({noseAt.x - 0.02, noseAt.y - 0.22, 0});
    const CGPoint m1 = h.at({noseAt.x - 0.42, noseAt.y - 0.3 + 0.02 * smile, 0.02});
    const CGPoint m2 = h.at({noseAt.x - 0.62, noseAt.y - 0.3 + 0.16 * smile, 0.04});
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

// The scruff's skin from the back of the neck (at 0) to where it is held (at 1), pulled up by `p.scruff`.
Vec3 scruffAt(const Build& B, const Body& b, const PetPose& p, CGFloat at) {
    const CGFloat u = 0.88, r = radiusAt(B, u);
    return add(b.spine.at(u, liftAt(B, u) + r * 0.95), {0, r * 0.9 * std::max(p.scruff, 0.0) * at, 0});
}

// The torso's balls from..to joined smoothly, with the neck when the breast is among them.
PaintPath torsoShape(const Body& b, const Build& B, const PetPose& p, size_t from, size_t to) {
    const View& v = b.view;
    PaintPath shape;
    for (size_t i = from; i < to; ++i) {
        const Ball &a = b.torso[i], &c = b.torso[i + 1];
        const PaintPath piece = limb(v.at(a.c), v.at(c.c), a.r, c.r);
        shape = shape.isEmpty() ? piece : shape.united(piece);
    }
    if (to == b.torso.size() - 1) {
        // The neck up into the head.
        const CGPoint base = v.at(b.neckBase), top = lerp(b.head.centre, base, 0.3);
        shape = shape.united(limb(base, top, b.torso[4].r * 0.72, b.head.rx * 0.52));
        if (p.scruff > 0.05) {
            // The scruff pulled up in a fold of fur.
            const CGPoint root = v.at(scruffAt(B, b, p, 0)), held = v.at(scruffAt(B, b, p, 1));
            shape = shape.united(limb(root, held, b.torso[4].r * 0.55, B.leg * 0.9));
        }
    }
    if (p.bristle > 0.05) {
        // Fur standing up along the back: a row of tufts.
        for (int i = 0; i < 6; ++i) {
            const CGFloat u = 0.08 + 0.16 * i;
            if (u < B.torso[from].u || u > B.torso[to].u) continue;
            const Vec3 top = b.spine.at(u, liftAt(B, u) + radiusAt(B, u) * (0.9 + 0.1 * p.bristle));
            const Vec3 dir = b.spine.along(u);
            const CGPoint c = v.at(top), tip = v.at(add(top, {-dir.x * 4 - dir.y * 9 * p.bristle,
                                                              -dir.y * 4 + dir.x * 9 * p.bristle, 0}));
            const CGPoint q[] = {offset(c, -dir.x * 7, dir.y * 7), tip, offset(c, dir.x * 7, -dir.y * 7)};
            shape = shape.united(roundedPolygon(q, 2));
        }
    }
    return shape;
}

PaintPath paintTorso(PaintContext& g, const Build& B, const Look& L, const Body& b, const PetPose& p,
                     size_t from, size_t to) {
    const View& v = b.view;
    const PaintPath torso = torsoShape(b, B, p, from, to);
    paintShape(g, torso, L.fur, {0.3, 0.3, 0});
    g.save();
    g.clip(torso);
    const Ball& breast = b.torso[4];
    if (L.bib) {
        // The pale throat and chest, its lower edge in tufts, and a pale belly line.
        const Vec3 along = b.spine.along(0.9);
        const Vec3 front = add(breast.c, {along.x * breast.r * 0.5 + along.y * breast.r * 0.25,
                                          along.y * breast.r * 0.5 - along.x * breast.r * 0.25, 0});
        const CGPoint f = v.at(front);
        g.fill(ellipse(f, breast.r * 0.7, breast.r * 1.05), L.pale.base);
        const CGPoint throat = lerp(v.at(b.neckBase), b.head.centre, 0.45);
        g.fill(limb(f, throat, breast.r * 0.55, b.head.rx * 0.35), L.pale.base);
        const Vec3 belly = b.spine.at(0.55, liftAt(B, 0.55) - radiusAt(B, 0.55) * 1.05);
        g.fill(ellipse(v.at(belly), B.length * 0.34, radiusAt(B, 0.55) * 0.32), L.pale.base.withAlpha(0.9f));
    }
    if (L.mask) {
        // A darker back.
        const CGPoint top = v.at(b.spine.at(0.45, liftAt(B, 0.45) + radiusAt(B, 0.45) * 1.1));
        softSpot(g, top, B.length * 0.75, radiusAt(B, 0.45) * 0.6, L.fur.dark, 0.55);
    }
    innerShadow(g, torso, B.leg * 0.9, 0.22);
    g.restore();
    lightOver(g, torso, {0.22, 0.28, inkWidth});
    if (L.collar && to == b.torso.size() - 1) {
        // A red collar round the neck with a gold tag.
        const CGPoint base = v.at(b.neckBase), a = lerp(base, b.head.centre, 0.32);
        const CGFloat r = breast.r * 0.7;
        PaintPath band;
        band.moveTo({a.x - r * 0.75, a.y - r * 0.35});
        band.quadTo({a.x + r * 0.1, a.y + r * 0.35}, {a.x + r * 0.95, a.y - r * 0.05});
        g.stroke(band, ink, 11);
        g.stroke(band, rgbHex(0xd8323e), 7);
        g.stroke(band.translated(0, -1.5), rgbHex(0xff7a78), 2);
        const CGPoint tag{a.x + r * 0.35, a.y + r * 0.22};
        paintShape(g, circle(tag, 5.5), Tone::of(0xfff0a0, 0xefbe3a, 0x9c6a14), {0.25, 0.6, 2.2});
    }
    return torso;
}

} // namespace

const Build& buildOf(Species s) {
    static const Build fox{
        .length = 66,
        .torso = {{{0, 19, 4}, {0.17, 23, 2}, {0.45, 19, 4}, {0.72, 25, -2}, {0.9, 26, -3}, {1, 20, -1}}},
        .hipU = 0.14,
        .shoulderU = 0.9,
        .thigh = 30,
        .shin = 30,
        .meta = 23,
        .arm = 24,
        .forearm = 32,
        .pastern = 11,
        .leg = 6,
        .paw = 8.5,
        .height = 70,
        .headX = 22,
        .headY = 46,
        .step = 30 * sheetPerPoint,
        .scale = 1};
    static const Build puppy{
        .length = 52,
        .torso = {{{0, 24, 2}, {0.2, 28, 1}, {0.5, 29, 0}, {0.78, 28, -1}, {0.92, 26, 0}, {1, 21, 1}}},
        .hipU = 0.15,
        .shoulderU = 0.88,
        .thigh = 21,
        .shin = 19,
        .meta = 14,
        .arm = 17,
        .forearm = 21,
        .pastern = 8,
        .leg = 9,
        .paw = 11,
        .height = 54,
        .headX = 14,
        .headY = 42,
        .step = 29 * sheetPerPoint,
        .scale = 1.12};
    static const Build raccoon{
        .length = 58,
        .torso = {{{0, 26, 6}, {0.2, 31, 5}, {0.5, 31, 2}, {0.76, 27, -1}, {0.92, 23, -1}, {1, 18, 0}}},
        .hipU = 0.18,
        .shoulderU = 0.88,
        .thigh = 21,
        .shin = 19,
        .meta = 16,
        .arm = 16,
        .forearm = 20,
        .pastern = 8,
        .leg = 7.5,
        .paw = 9,
        .height = 49,
        .headX = 14,
        .headY = 30,
        .step = 30 * sheetPerPoint,
        .scale = 1.1};
    switch (s) {
    case Species::puppy:
        return puppy;
    case Species::raccoon:
        return raccoon;
    default:
        return fox;
    }
}

CGFloat legRootX(const Build& B, const PetPose& p, bool front) {
    return legRoot(B, {{p.x, p.y, 0}, B.length * 0.5 * p.length, p.pitch, p.arch}, front, 0).x;
}

CGPoint quadrupedScruff(Species species, const PetPose& p, CGPoint foot) {
    const Build& B = buildOf(species);
    const Body b = place(B, lookOf(species), p, {0, 0});
    // The loose skin at the top of the neck, behind the head, and pulled up above it.
    const CGPoint at = b.view.at(scruffAt(B, b, p, 1));
    return {foot.x + at.x * B.scale, foot.y + at.y * B.scale};
}

void paintQuadruped(PaintContext& g, Species species, const PetPose& p, CGPoint foot, unsigned marked) {
    const Build& B = buildOf(species);
    const Look L = lookOf(species);
    g.save();
    g.translate(foot.x, foot.y);
    g.scale(B.scale, B.scale);
    const Body b = place(B, L, p, {0, 0});
    const Leg &nearFront = b.legs[0], &farFront = b.legs[1], &nearHind = b.legs[2], &farHind = b.legs[3];
    // Turned toward the viewer, the chest comes in front of the near haunch.
    const bool turned = std::abs(std::sin(p.yaw)) > 0.4;
    const size_t last = b.torso.size() - 1, split = turned ? 2 : last;
    auto mark = [marked](unsigned bit, int i) { return marked & bit ? &legMarkers[i] : nullptr; };
    paintLeg(g, B, L, b, farHind, p, nullptr, mark(LegMark::farHind, 3));
    paintLeg(g, B, L, b, farFront, p, nullptr, mark(LegMark::farFront, 1));
    if (b.tailAt == TailAt::behind) paintTail(g, L, b);
    PaintPath torso = paintTorso(g, B, L, b, p, 0, split);
    if (b.tailAt == TailAt::between) paintTail(g, L, b);
    paintLeg(g, B, L, b, nearHind, p, &torso, mark(LegMark::nearHind, 2));
    if (split < last) torso = torso.united(paintTorso(g, B, L, b, p, split, last));
    if (b.tailAt == TailAt::wrapped && !turned) paintTail(g, L, b);
    paintLeg(g, B, L, b, nearFront, p, &torso, mark(LegMark::nearFront, 0));
    if (b.tailAt == TailAt::wrapped && turned) paintTail(g, L, b);
    paintHead(g, L, b, p);
    g.restore();
}

} // namespace kestrove::artwork
