// The reindeer: a flying gallop of eight frames on 240 x 200 canvases, facing right, about 150 pixels from
// nose to tail, so that a team hitched at its spacing leaves a gap between one deer and the next. The foot is
// the harness point in the middle of the body at (118, 104): the reins from behind meet at the harness ring
// 8.5 pixels behind it, the trace to the next reindeer leaves the collar 30 pixels ahead of it, and the
// collar bell hangs 34 pixels ahead of it. The chest carries the harness and stays put; the back flexes at
// the loin, so the hindquarters tuck under as the legs gather and swing out as they stretch; the neck pumps,
// the ears and the tail lag behind.
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "Artwork.h"
#include "Rig.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;
constexpr CGPoint foot{118, 104};
// The loin: the hindquarters turn about it.
constexpr CGPoint loin{-26, -18};

// One pose, in the body's own frame (x forward, y down from the harness point); leg angles are absolute,
// 0 pointing straight down and positive swung forward.
struct DeerPose {
    CGFloat flex = 0;  // the hindquarters turned under (positive: the back arches)
    CGFloat reach = 0; // the hindquarters moved back along the spine (positive: stretched)
    CGFloat neck = 0;  // the neck's angle above the horizontal
    CGFloat head = 0;  // the head's angle below the neck's line
    CGFloat ears = 0;  // laid back
    CGFloat tail = 0;  // raised
    // Foreleg: forearm, cannon, pastern; hind leg: gaskin, cannon, pastern (the thigh is in the body).
    std::array<CGFloat, 3> fore{}, hind{};
};

DeerPose mixPose(const DeerPose& a, const DeerPose& b, CGFloat t) {
    auto m = [t](CGFloat x, CGFloat y) { return x + (y - x) * t; };
    DeerPose p;
    p.flex = m(a.flex, b.flex);
    p.reach = m(a.reach, b.reach);
    p.neck = m(a.neck, b.neck);
    p.head = m(a.head, b.head);
    p.ears = m(a.ears, b.ears);
    p.tail = m(a.tail, b.tail);
    for (size_t i = 0; i < 3; ++i) p.fore[i] = m(a.fore[i], b.fore[i]), p.hind[i] = m(a.hind[i], b.hind[i]);
    return p;
}

// The gallop in four keys: stretched out in the air, the hind legs swinging in, gathered up under a round
// back, the forelegs unfolding to reach again.
const std::array<DeerPose, 4> keys = {
    // stretched: the back long and a little hollow, the neck low and forward, ears back, tail streaming
    DeerPose{-0.08, 5, 0.62, 1.0, 0.9, 0.05, {1.25, 1.4, 1.5}, {-1.0, -1.2, -1.35}},
    // the hinds swing in, the forelegs fold back
    DeerPose{0.12, 1, 0.8, 1.05, 0.5, 0.35, {0.35, -0.55, -0.8}, {-0.15, 0.25, 0.1}},
    // gathered: the back round, the hind hooves under the belly, the fore hooves tucked, the head up
    DeerPose{0.3, -4, 1.0, 1.15, -0.1, 0.75, {-0.35, -1.9, -2.2}, {0.6, 1.05, 0.75}},
    // the forelegs unfold forward, the hinds push back
    DeerPose{0.1, 1, 0.82, 1.05, 0.35, 0.4, {0.85, 0.45, 0.15}, {-0.55, -0.7, -0.95}},
};

// A pose at phase 0...1 of the cycle, eased through the keys (a smooth loop).
DeerPose poseAt(CGFloat phase) {
    const CGFloat x = (phase - std::floor(phase)) * 4;
    const int i = int(x) % 4;
    const CGFloat u = x - std::floor(x);
    return mixPose(keys[size_t(i)], keys[size_t((i + 1) % 4)], ease(u));
}

const Tone fur = Tone::of(0xc88a56, 0x93603a, 0x52321e);
const Tone farFur = Tone::of(0x9c6a44, 0x6e4629, 0x3c2416);
const Tone shank = Tone::of(0x8a5e40, 0x5e3c26, 0x301c10);
const Tone farShank = Tone::of(0x6e4a32, 0x4a2e1c, 0x26160c);
const Tone cream = Tone::of(0xfff6e6, 0xeedcc0, 0xb89c7c);
const Tone antler = Tone::of(0xf4e2be, 0xd4b487, 0x8c6c44);
const Tone farAntler = Tone::of(0xd8c096, 0xb08c60, 0x6a4c2e);
const Tone hoof = Tone::of(0x6a5a58, 0x3a2e2e, 0x1c1616);
const Tone red = Tone::of(0xff7a70, 0xd42c3a, 0x861426);
const Tone gold = Tone::of(0xfff0a0, 0xefbe3a, 0x9c6a14);

CGPoint down(CGPoint from, CGFloat angle, CGFloat length) {
    return {from.x + std::sin(angle) * length, from.y + std::cos(angle) * length};
}

// Everything placed for one pose, in canvas pixels.
struct Placed {
    DeerPose pose;
    // The body frame: the chest part is fixed at the harness; the hindquarters turn about the loin.
    CGPoint chest(CGFloat x, CGFloat y) const { return {foot.x + x, foot.y + y}; }
    CGPoint haunch(CGFloat x, CGFloat y) const {
        const CGPoint p = rotated({x - pose.reach, y}, loin, -pose.flex);
        return {foot.x + p.x, foot.y + p.y};
    }
    // A point of the body outline: the chest's frame in front, the haunch's behind, blended over the loin.
    CGPoint body(CGFloat x, CGFloat y) const {
        const CGFloat w = ease((x + 40) / 34);
        return lerp(haunch(x, y), chest(x, y), w);
    }
    CGPoint neckBase, poll, nose;
    CGFloat headAngle = 0;
};

Placed place(const DeerPose& p) {
    Placed q;
    q.pose = p;
    q.neckBase = q.chest(24, -12);
    q.poll = polar(q.neckBase, -p.neck, 33);
    q.headAngle = -p.neck + p.head;
    q.nose = polar(q.poll, q.headAngle, 33);
    return q;
}

// A point of the head: x along it from the poll toward the nose, y square to it (down on a level head).
CGPoint headAt(const Placed& q, CGFloat x, CGFloat y) {
    const CGFloat c = std::cos(q.headAngle), s = std::sin(q.headAngle);
    return {q.poll.x + x * c - y * s, q.poll.y + x * s + y * c};
}

// A leg from its root through three joints to the hoof: a muscled top, slim shanks, knobbly joints, a
// dark cloven hoof with the dewclaw above it.
void paintLeg(PaintContext& g, CGPoint root, CGPoint top, const std::array<CGFloat, 3>& angles,
              const std::array<CGFloat, 3>& lengths, CGFloat muscle, const Tone& coat, const Tone& lower) {
    const CGPoint j1 = down(top, angles[0], lengths[0]);
    const CGPoint j2 = down(j1, angles[1], lengths[1]);
    const CGPoint j3 = down(j2, angles[2], lengths[2]);
    // The upper leg: from inside the body to the knee or hock, thick at the top.
    PaintPath upper = limb(root, top, muscle, muscle * 0.8).united(limb(top, j1, muscle * 0.72, 4.6));
    upper = upper.united(circle(j1, 5.2));
    const PaintPath shin = limb(j1, j2, 4.4, 3.6).united(circle(j2, 4.3)).united(limb(j2, j3, 3.8, 3.4));
    paintShape(g, shin, lower, {0.25, 0.25, 2.6});
    paintShape(g, upper, coat, {0.28, 0.3, 2.6});
    // The dewclaw at the back of the fetlock, and the hoof: a dark wedge split at the front.
    const CGFloat a = angles[2];
    const CGPoint back = polar(j2, std::atan2(std::cos(a), std::sin(a)) + pi / 2, 4);
    g.fill(circle(back, 1.9), hoof.dark);
    const CGPoint tip = down(j3, a, 6.5);
    const CGVector across{std::cos(a) * 4.2, -std::sin(a) * 4.2};
    const CGPoint corners[] = {j3 + CGVector{-across.dx, -across.dy}, j3 + across,
                               tip + CGVector{across.dx * 1.25, across.dy * 1.25},
                               tip + CGVector{-across.dx * 1.1, -across.dy * 1.1}};
    paintShape(g, roundedPolygon(corners, 1.6), hoof, {0.2, 0.35, 2.2});
    g.stroke(smoothOpen(std::array{lerp(j3, tip, 0.35), tip}), hoof.light.withAlpha(0.5f), 1.1);
}

constexpr std::array<CGFloat, 3> foreLengths{23, 19, 8}, hindLengths{24, 20, 8};

void paintForeleg(PaintContext& g, const Placed& q, bool nearSide) {
    const CGFloat lag = nearSide ? 0 : 0.18;
    const CGPoint root = q.chest(nearSide ? 20 : 14, -4), elbow = q.chest(nearSide ? 22 : 15, 14);
    std::array<CGFloat, 3> a = q.pose.fore;
    for (CGFloat& v : a) v -= lag;
    paintLeg(g, root, elbow, a, foreLengths, nearSide ? 10 : 9, nearSide ? fur : farFur,
             nearSide ? shank : farShank);
}

void paintHindleg(PaintContext& g, const Placed& q, bool nearSide) {
    const CGFloat lag = nearSide ? 0 : 0.2, turn = -q.pose.flex;
    const CGPoint root = q.haunch(nearSide ? -46 : -50, -6), stifle = q.haunch(nearSide ? -34 : -38, 14);
    std::array<CGFloat, 3> a = q.pose.hind;
    for (CGFloat& v : a) v = v - lag - turn;
    paintLeg(g, root, stifle, a, hindLengths, nearSide ? 15 : 13, nearSide ? fur : farFur,
             nearSide ? shank : farShank);
}

// An antler: a beam curving back and up with three tines toward the front, from the head's base point.
PaintPath antlerShape(const Placed& q, CGPoint base, CGFloat scale) {
    const CGPoint b0 = headAt(q, base.x, base.y);
    // The beam rises from the skull, leaning back as the head tips up.
    const CGFloat a = q.headAngle * 0.5 - 0.2;
    auto at = [&](CGFloat x, CGFloat y) {
        return CGPoint{b0.x + (x * std::cos(a) - y * std::sin(a)) * scale,
                       b0.y + (x * std::sin(a) + y * std::cos(a)) * scale};
    };
    PaintPath p = limb(at(0, 0), at(-10, -17), 3.4 * scale, 2.9 * scale);
    p = p.united(limb(at(-10, -17), at(-24, -31), 2.9 * scale, 2.3 * scale));
    p = p.united(limb(at(-24, -31), at(-36, -38), 2.3 * scale, 1.5 * scale));
    p = p.united(limb(at(-6, -11), at(5, -24), 2.3 * scale, 1.4 * scale));
    p = p.united(limb(at(-19, -26), at(-12, -40), 2.1 * scale, 1.3 * scale));
    p = p.united(limb(at(-29, -34), at(-28, -46), 1.7 * scale, 1.1 * scale));
    return p;
}

// An ear from the side of the head below the antler: pricked up and back, or laid flat back by `back`.
PaintPath earShape(const Placed& q, CGFloat back, CGFloat size) {
    const CGPoint root = headAt(q, -3, -4);
    const CGFloat a = q.headAngle + pi + 0.95 - 0.85 * back;
    const CGPoint tip = polar(root, a, 20 * size);
    const CGPoint mid = lerp(root, tip, 0.5);
    const CGPoint pts[] = {polar(root, a - pi / 2, 3.5 * size), polar(mid, a - pi / 2, 5.5 * size), tip,
                           polar(mid, a + pi / 2, 4.5 * size), polar(root, a + pi / 2, 3.5 * size)};
    return smoothClosed(pts);
}

void paintDeer(PaintContext& g, const DeerPose& p) {
    const Placed q = place(p);
    // Far side first: legs, antler and ear behind the body.
    paintHindleg(g, q, false);
    paintForeleg(g, q, false);
    paintShape(g, earShape(q, p.ears + 0.15, 0.9), farFur, {0.2, 0.2, 2.4});
    paintShape(g, antlerShape(q, {-2, -9}, 0.62), farAntler, {0.2, 0.2, 2.3});

    // The tail: a short white flag on the rump, raised as the hindquarters gather.
    const CGPoint tr = q.haunch(-60, -12);
    const CGFloat ta = pi - 0.1 + 1.6 * p.tail - 0.6 * p.flex;
    const CGPoint tuft[] = {polar(tr, ta - 1.2, 5), polar(tr, ta - 0.25, 11), polar(tr, ta + 0.05, 14),
                            polar(tr, ta + 0.35, 11), polar(tr, ta + 1.3, 5)};
    paintShape(g, smoothClosed(tuft), cream, {0.2, 0.4, 2.4});

    // Body and neck as one shape: chest and rump, the back flexing between them.
    const CGPoint outline[] = {q.body(-66, -4), q.body(-60, -19), q.body(-40, -24), q.body(-14, -22),
                               q.body(12, -22), q.body(30, -14),  q.body(40, 2),    q.body(33, 17),
                               q.body(10, 22),  q.body(-18, 19),  q.body(-44, 17),  q.body(-62, 8)};
    PaintPath body = smoothClosed(outline);
    const PaintPath neck = limb(q.neckBase, q.poll, 15, 9.5);
    body = body.united(neck);
    // The haunch's round muscle.
    body = body.united(circle(q.haunch(-44, 0), 21));
    paintShape(g, body, fur, {0.28, 0.3, 0});
    g.save();
    g.clip(body);
    // The pale belly and the cream ruff down the front of the neck.
    const CGPoint bellyLine[] = {q.body(38, 6), q.body(30, 26), q.body(-40, 30), q.body(-34, 16),
                                 q.body(4, 14)};
    g.fill(smoothClosed(bellyLine), cream.base.withAlpha(0.9f));
    const CGPoint ruffLine[] = {polar(q.poll, -q.pose.neck + pi / 2, 7),
                                polar(q.neckBase, -q.pose.neck + pi / 2, 13), q.chest(38, 6), q.chest(30, -2),
                                lerp(q.neckBase, q.poll, 0.5)};
    g.fill(smoothClosed(ruffLine), cream.light.withAlpha(0.85f));
    softSpot(g, q.body(-30, -14), 34, 10, fur.light, 0.35);
    // The fold of the flank where the hindquarters turn.
    g.stroke(smoothOpen(std::array{q.body(-24, -16), q.body(-30, 0), q.body(-26, 14)}),
             fur.dark.withAlpha(0.45f), 2.2);
    g.restore();
    lightOver(g, body, {0.18, 0.15, inkWidth});

    // Harness: a red girth band with a gold ring where the reins meet, and the collar with its bell.
    const CGPoint girthLine[] = {q.chest(-4, -26), q.chest(6, -26), q.chest(8, 26), q.chest(-2, 27)};
    g.save();
    g.clip(body);
    paintShape(g, polygon(girthLine), red, {0.2, 0.3, 2.4});
    g.restore();
    const CGPoint ring = q.chest(-8.5, -1);
    g.stroke(circle(ring, 5.3), ink, 4.6);
    g.stroke(circle(ring, 5.3), gold.base, 2.2);
    const CGPoint bell = q.chest(34, 1);
    PaintPath collar;
    collar.moveTo(polar(q.neckBase, -p.neck - pi / 2, 13));
    collar.quadTo(polar(q.neckBase, -p.neck + 0.2, 8), bell);
    g.stroke(collar, ink, 9);
    g.stroke(collar, red.base, 5.6);
    paintShape(g, circle(bell, 6.2), gold, {0.25, 0.6, 2.4});
    g.fillEllipse({bell.x - 1.6, bell.y + 1.5, 3.2, 3.2}, ink);

    // Head: skull and muzzle, eye, nose, then the near ear and antler.
    const CGPoint headLine[] = {headAt(q, -9, -10), headAt(q, 6, -12), headAt(q, 20, -8),
                                headAt(q, 33, -4),  headAt(q, 37, 2),  headAt(q, 32, 8),
                                headAt(q, 16, 10),  headAt(q, 0, 12),  headAt(q, -10, 5)};
    const PaintPath skull = smoothClosed(headLine);
    paintShape(g, skull, fur, {0.25, 0.35, 0});
    g.save();
    g.clip(skull);
    g.fill(ellipse(headAt(q, 24, 6), 13, 5), cream.base.withAlpha(0.85f));
    g.restore();
    lightOver(g, skull, {0.15, 0.1, inkWidth});
    const CGPoint eye = headAt(q, 11, -3);
    g.fillEllipse({eye.x - 3.2, eye.y - 3.8, 6.4, 7.6}, rgbHex(0x1e1a1c));
    g.fillEllipse({eye.x - 1.6, eye.y - 2.7, 2.4, 2.4}, RGBA::white);
    paintShape(g, ellipse(headAt(q, 36, 0), 5.4, 4.6), Tone::of(0x5a4a4e, 0x2a2024, 0x120c0e),
               {0.1, 0.5, 2.2});
    const PaintPath ear = earShape(q, p.ears, 1);
    paintShape(g, ear, fur, {0.25, 0.3, 2.4});
    g.save();
    g.clip(ear);
    g.fill(earShape(q, p.ears, 0.62).translated(1, 1), cream.dark.withAlpha(0.7f));
    g.restore();
    paintShape(g, antlerShape(q, {2, -9}, 0.72), antler, {0.2, 0.3, 2.5});

    // Near legs over the body.
    paintHindleg(g, q, true);
    paintForeleg(g, q, true);
}

Frame deerFrame(CGFloat phase) {
    // The ears and the tail lag a little behind the body's swing.
    DeerPose p = poseAt(phase);
    const DeerPose late = poseAt(phase - 0.12);
    p.ears = late.ears;
    p.tail = late.tail;
    const std::vector<CGPoint> marks = {{foot.x + 34, foot.y},
                                        {foot.x - 8.5, foot.y + 4.25},
                                        {foot.x - 8.5, foot.y - 6.4},
                                        {foot.x + 29.75, foot.y}};
    return paintFrame(
        240, 200, foot, [&](PaintContext& g) { paintDeer(g, p); }, marks);
}

} // namespace

ClipArt deerClip() {
    ClipArt clip{"deer", Trim::tight, {}, {}};
    for (int f = 0; f < 8; ++f) clip.frames.push_back(deerFrame(f / 8.0));
    return clip;
}

} // namespace kestrove::artwork
