// The reindeer: a flying gallop of eight frames on 240 x 200 canvases, facing right, 210 pixels from nose
// to tail. The foot is the harness point in the middle of the body at (118, 104): the reins from behind
// meet at the harness ring 8.5 pixels behind it, the trace to the next reindeer leaves the collar 30 pixels
// ahead of it, and the collar bell hangs 34 pixels ahead of it.
#include <array>
#include <cmath>

#include "Artwork.h"
#include "Rig.h"

namespace kestrove::artwork {

namespace {

constexpr CGPoint foot{118, 104};

enum Bone : int {
    torso,
    neck,
    head,
    frontNear,
    frontNearShin,
    frontFar,
    frontFarShin,
    backNear,
    backNearShin,
    backFar,
    backFarShin,
    tail,
    bones
};

Rig deerRig() {
    Rig r;
    r.bone(-1, {0, 0});            // torso, about the harness point
    r.bone(torso, {24, -8}, -0.7); // neck, up and forward from the chest
    r.bone(neck, {50, 0}, 0.9);    // head, nearly level
    r.bone(torso, {22, 12});       // near foreleg from the shoulder
    r.bone(frontNear, {38, 0});    //   its shin from the knee
    r.bone(torso, {14, 10});       // far foreleg
    r.bone(frontFar, {38, 0});
    r.bone(torso, {-58, 2});   // near hind leg from the hip
    r.bone(backNear, {38, 0}); //   its shank from the hock
    r.bone(torso, {-60, 0});   // far hind leg
    r.bone(backFar, {38, 0});
    r.bone(torso, {-86, -15}, -2.5); // tail
    return r;
}

// One pose: torso pitch, neck and head turns, the upper and lower angle of each leg (the legs' upper
// angles measured from pointing forward, 0, to pointing down, pi/2), and the tail.
Pose pose(CGFloat pitch, CGFloat neckTurn, CGFloat headTurn, CGFloat fu, CGFloat fl, CGFloat bu, CGFloat bl,
          CGFloat tailTurn) {
    Pose p(bones, 0);
    p[torso] = pitch;
    p[neck] = neckTurn;
    p[head] = headTurn;
    p[frontNear] = fu;
    p[frontNearShin] = fl;
    p[backNear] = bu;
    p[backNearShin] = bl;
    p[tail] = tailTurn;
    return p;
}

// The flying gallop in four keys: stretched out, gathering, tucked up, reaching again.
const std::array<Pose, 4> gallop = {
    pose(0.03, 0.06, -0.05, 0.5, -0.1, 2.05, 0.1, 0.15),
    pose(-0.02, -0.02, 0.0, 1.3, 1.15, 1.45, -0.6, 0.0),
    pose(-0.05, -0.08, 0.05, 1.25, 1.85, 1.15, -0.3, -0.2),
    pose(-0.02, 0.0, 0.02, 0.7, 0.6, 1.85, 0.3, -0.05),
};

const Tone fur = Tone::of(0xc88a56, 0x93603a, 0x52321e);
const Tone farFur = Tone::of(0x9c6a44, 0x6e4629, 0x3c2416);
const Tone cream = Tone::of(0xfff6e6, 0xeedcc0, 0xb89c7c);
const Tone antler = Tone::of(0xf4e2be, 0xd4b487, 0x8c6c44);
const Tone hoof = Tone::of(0x6a5a58, 0x3a2e2e, 0x1c1616);
const Tone red = Tone::of(0xff7a70, 0xd42c3a, 0x861426);
const Tone gold = Tone::of(0xfff0a0, 0xefbe3a, 0x9c6a14);

// A leg: a muscled upper part (the thigh, `bulk` times thicker at the top) and a slim lower one.
PaintPath legShape(const Rig::Joint& upper, const Rig::Joint& lower, CGFloat thick, CGFloat bulk) {
    PaintPath p = limb(upper.at, lower.at, thick * bulk, thick * 0.62);
    p = p.united(limb(lower.at, lower.along(32), thick * 0.6, thick * 0.48));
    return p;
}

void paintLeg(PaintContext& g, const Rig::Joint& upper, const Rig::Joint& lower, CGFloat thick, CGFloat bulk,
              const Tone& tone) {
    paintShape(g, legShape(upper, lower, thick, bulk), tone, {0.25, 0.25});
    // The hoof at the end of the shin.
    const CGPoint corners[] = {lower.map({28, -thick * 0.58}), lower.map({39, -thick * 0.52}),
                               lower.map({40, thick * 0.48}), lower.map({28, thick * 0.58})};
    paintShape(g, polygon(corners), hoof, {0.2, 0.3, 2.4});
}

// An antler: a beam curving back and up with three tines toward the front.
PaintPath antlerShape(const Rig::Joint& h, CGPoint base, CGFloat scale) {
    const CGPoint b0 = h.map(base);
    const CGFloat a = h.angle;
    auto at = [&](CGFloat x, CGFloat y) {
        return CGPoint{b0.x + (x * std::cos(a) - y * std::sin(a)) * scale,
                       b0.y + (x * std::sin(a) + y * std::cos(a)) * scale};
    };
    PaintPath p = limb(at(0, 0), at(-12, -17), 3.6 * scale, 3.0 * scale);
    p = p.united(limb(at(-12, -17), at(-28, -32), 3.0 * scale, 2.4 * scale));
    p = p.united(limb(at(-28, -32), at(-40, -40), 2.4 * scale, 1.6 * scale));
    p = p.united(limb(at(-8, -12), at(4, -27), 2.4 * scale, 1.5 * scale));
    p = p.united(limb(at(-22, -27), at(-14, -42), 2.2 * scale, 1.4 * scale));
    p = p.united(limb(at(-32, -35), at(-30, -48), 1.8 * scale, 1.2 * scale));
    return p;
}

Frame deerFrame(CGFloat phase) {
    const Rig rig = deerRig();
    Pose p = cycle(gallop, phase);
    // The far legs run a little behind the near ones.
    const Pose lag = cycle(gallop, phase - 0.09);
    p[frontFar] = lag[frontNear];
    p[frontFarShin] = lag[frontNearShin];
    p[backFar] = lag[backNear] - 0.06;
    p[backFarShin] = lag[backNearShin];
    const std::vector<Rig::Joint> j = rig.solve(p, foot);

    const std::vector<CGPoint> marks = {{foot.x + 34, foot.y},
                                        {foot.x - 8.5, foot.y + 4.25},
                                        {foot.x - 8.5, foot.y - 6.4},
                                        {foot.x + 29.75, foot.y}};
    return paintFrame(
        240, 200, foot,
        [&](PaintContext& g) {
            const Rig::Joint& t = j[torso];
            // Far side first: legs and antler behind the body.
            paintLeg(g, j[backFar], j[backFarShin], 8.5, 1.5, farFur);
            paintLeg(g, j[frontFar], j[frontFarShin], 8, 1.15, farFur);
            paintShape(g, antlerShape(j[head], {-9, -13}, 0.64), Tone::of(0xd8c096, 0xb08c60, 0x6a4c2e),
                       {0.2, 0.2, 2.4});

            // The tail, a white tuft.
            const Rig::Joint& tl = j[tail];
            const CGPoint tuft[] = {tl.along(-2, -7), tl.along(10, -8), tl.along(20, -3),
                                    tl.along(22, 3),  tl.along(12, 8),  tl.along(-2, 7)};
            paintShape(g, smoothClosed(tuft), cream, {0.2, 0.4});

            // Body and neck as one shape.
            const CGPoint bodyLine[] = {t.map({-86, -6}),  t.map({-80, -22}), t.map({-50, -26}),
                                        t.map({-10, -23}), t.map({20, -22}),  t.map({38, -10}),
                                        t.map({42, 6}),    t.map({30, 22}),   t.map({0, 26}),
                                        t.map({-36, 24}),  t.map({-70, 20}),  t.map({-88, 8})};
            PaintPath body = smoothClosed(bodyLine);
            const Rig::Joint& n = j[neck];
            body = body.united(limb(n.at, n.along(50), 19, 12.5));
            paintShape(g, body, fur, {0.28, 0.3, 0});
            g.save();
            g.clip(body);
            // The pale chest and belly.
            const CGPoint chestLine[] = {t.map({44, -4}), t.map({34, 30}), t.map({-40, 34}), t.map({-30, 16}),
                                         t.map({10, 14}), n.along(30, 12), n.along(50, 13)};
            g.fill(smoothClosed(chestLine), cream.base.withAlpha(0.9f));
            softSpot(g, t.map({-40, -14}), 40, 12, fur.light, 0.35);
            g.restore();
            lightOver(g, body, {0.18, 0.15, inkWidth});

            // Harness: a red girth band with a gold ring where the reins meet, and the collar with its bell.
            const CGPoint girthLine[] = {t.map({-2, -25}), t.map({8, -25}), t.map({10, 26}), t.map({0, 27})};
            g.save();
            g.clip(body);
            paintShape(g, polygon(girthLine), red, {0.2, 0.3, 2.4});
            g.restore();
            const CGPoint ring = t.map({-8.5, -1});
            g.stroke(circle(ring, 5.3), ink, 4.6);
            g.stroke(circle(ring, 5.3), gold.base, 2.2);
            const CGPoint bell = t.map({34, 1});
            PaintPath collar;
            collar.moveTo(n.along(8, -19));
            collar.quadTo(n.along(16, -2), bell);
            g.stroke(collar, ink, 9);
            g.stroke(collar, red.base, 5.6);
            paintShape(g, circle(bell, 6.2), gold, {0.25, 0.6, 2.4});
            g.fillEllipse({bell.x - 1.6, bell.y + 1.5, 3.2, 3.2}, ink);

            // Head: skull and muzzle, ear, eye, nose, near antler.
            const Rig::Joint& h = j[head];
            const CGPoint headLine[] = {h.along(-12, -10), h.along(4, -15), h.along(22, -9),
                                        h.along(40, -5),   h.along(46, 2),  h.along(40, 9),
                                        h.along(20, 11),   h.along(0, 13),  h.along(-12, 6)};
            const PaintPath skull = smoothClosed(headLine);
            paintShape(g, skull, fur, {0.25, 0.35, 0});
            g.save();
            g.clip(skull);
            g.fill(ellipse(h.along(30, 7), 16, 6), cream.base.withAlpha(0.85f));
            g.restore();
            lightOver(g, skull, {0.15, 0.1, inkWidth});
            const CGPoint earLine[] = {h.along(-4, -11), h.along(-18, -24), h.along(-26, -22),
                                       h.along(-14, -8)};
            paintShape(g, smoothClosed(earLine), fur, {0.25, 0.3, 2.6});
            const CGPoint eye = h.along(12, -4);
            g.fillEllipse({eye.x - 3.6, eye.y - 4.2, 7.2, 8.4}, rgbHex(0x1e1a1c));
            g.fillEllipse({eye.x - 1.8, eye.y - 3, 2.6, 2.6}, RGBA::white);
            const CGPoint nose = h.along(45, 0);
            paintShape(g, ellipse(nose, 6.2, 5.2), Tone::of(0x5a4a4e, 0x2a2024, 0x120c0e), {0.1, 0.5, 2.2});
            paintShape(g, antlerShape(h, {0, -12}, 0.74), antler, {0.2, 0.3, 2.6});

            // Near legs over the body.
            paintLeg(g, j[backNear], j[backNearShin], 9, 1.55, fur);
            paintLeg(g, j[frontNear], j[frontNearShin], 8.5, 1.15, fur);
        },
        marks);
}

} // namespace

ClipArt deerClip() {
    ClipArt clip{"deer", Trim::tight, {}, {}};
    for (int f = 0; f < 8; ++f) clip.frames.push_back(deerFrame(f / 8.0));
    return clip;
}

} // namespace kestrove::artwork
