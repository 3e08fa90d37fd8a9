// The five Yeti sheets: a big shaggy snow creature in a knit scarf and beanie (0 Crimson, 1 Forest,
// 2 Midnight, 3 Cocoa, 4 Glacier). Frames are 400 x 448 canvases with the foot at (160, 436) between the
// feet; 286 pixels make the Yeti's 118 points. It faces right, three-quarters toward the viewer. Hanging
// frames put the hand on the rope line straight above the foot; climbing frames stand on a foot 49 pixels
// higher, so that the body is drawn where the hanging frames draw it.
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "Artwork.h"
#include "Rig.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;

// Lengths in sheet pixels, y up from the foot point.
constexpr CGFloat pelvisRest = 86;             // the pelvis above the ground standing
constexpr CGFloat hipDrop = 6, hipSide = 30;   // the hips below and beside the pelvis
constexpr CGFloat thigh = 40, shin = 38;       // the legs
constexpr CGFloat upperArm = 62, foreArm = 60; // the long arms
constexpr CGFloat shoulderUp = 80;             // the shoulders above the pelvis
constexpr CGFloat pawR = 21;

// The hand's height on the rope while hanging, and the climb's grip heights (above the climb's own foot).
constexpr CGFloat hangHand = 364, climbTop = 343, climbDrop = 56, climbFootUp = 49;
constexpr CGFloat ropeAhead = 72; // the hand on the rope ahead of the feet, standing beside it
const CGPoint punchFist{140, 121};

struct Fur {
    Tone fur, face, knit, stripe, pompom;
};

Fur furOf(int k) {
    switch (k) {
    case 1: // Forest: a sage-white coat, a pine-green knit with cream stripes
        return {Tone::of(0xffffff, 0xe6f0e2, 0x9cb5a6), Tone::of(0x8fa6b8, 0x6d8598, 0x465a6c),
                Tone::of(0x5cbf7a, 0x2e8a4e, 0x175c34), Tone::of(0xfffbf0, 0xf3ead2, 0xc4b594),
                Tone::of(0xfffbf0, 0xf3ead2, 0xc4b594)};
    case 2: // Midnight: a lavender-blue coat, a navy knit with gold stripes
        return {Tone::of(0xffffff, 0xe4e8f8, 0x9ca6cc), Tone::of(0x8a92c0, 0x676fa2, 0x424878),
                Tone::of(0x5a6cb8, 0x2c3a80, 0x161e4c), Tone::of(0xfff0a8, 0xf0c448, 0xa87a1c),
                Tone::of(0xfff0a8, 0xf0c448, 0xa87a1c)};
    case 3: // Cocoa: a warm cream coat, a chocolate knit with caramel stripes
        return {Tone::of(0xfffaf0, 0xf1e2cc, 0xb9a288), Tone::of(0xa4958e, 0x857470, 0x5a4a48),
                Tone::of(0xa8704a, 0x774428, 0x4a2614), Tone::of(0xffd8a0, 0xe6a860, 0xa86c30),
                Tone::of(0xfff6e6, 0xf0e0c8, 0xbca88a)};
    case 4: // Glacier: an icy coat, an ice-blue knit with white stripes
        return {Tone::of(0xffffff, 0xe0f1fa, 0x98c0d8), Tone::of(0x86a8c8, 0x6688aa, 0x41607e),
                Tone::of(0x9adcf6, 0x4fb2dc, 0x23789e), Tone::of(0xffffff, 0xf4fbff, 0xbcd8ea),
                Tone::of(0xffffff, 0xf4fbff, 0xbcd8ea)};
    default: // Crimson: a snow-white coat, a red knit with white stripes
        return {Tone::of(0xffffff, 0xeef3fa, 0xa6b8d0), Tone::of(0x8ea2c2, 0x6f84a6, 0x485c7c),
                Tone::of(0xff7a7a, 0xd02a3c, 0x86142a), Tone::of(0xffffff, 0xf5f2ee, 0xc4c2cc),
                Tone::of(0xffffff, 0xf5f2ee, 0xc4c2cc)};
    }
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
    CGFloat eyes = 1;      // 1 open, 0 shut
    CGFloat happy = 0;     // shut eyes curved up
    CGFloat wide = 0;      // eyes wide
    CGFloat swirl = 0;     // dizzy eyes
    CGFloat brows = 0;     // 1 fierce, -1 worried
    CGFloat mouth = 0;     // open, a roar
    CGFloat grin = 0.4;    // the smile
    CGFloat scarfBlow = 0; // the scarf's end flying back
    // Hands (paw centres) and feet (ankles), near and far; feet turn toe down by their tilt.
    CGFloat nhX = 80, nhY = 64, fhX = -84, fhY = 68;
    CGFloat fist = 0;     // the near paw balled
    bool reachUp = false; // both arms up behind the head (hanging, climbing)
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

// A shaggy outline: an ellipse of tufts, each a soft point.
PaintPath shaggy(CGPoint c, CGFloat rx, CGFloat ry, int tufts, CGFloat depth, CGFloat turn = 0,
                 CGFloat from = 0, CGFloat to = 2 * pi) {
    std::vector<CGPoint> q;
    const int n = tufts * 2;
    for (int i = 0; i < n; ++i) {
        const CGFloat a = turn + 2 * pi * i / n;
        CGFloat k = 1;
        CGFloat m = std::fmod(a - turn + 4 * pi, 2 * pi);
        if (m >= from && m <= to && i % 2 == 1) k = 1 + depth;
        q.push_back({c.x + rx * k * std::cos(a), c.y + ry * k * std::sin(a)});
    }
    return roundedPolygon(q, std::min(rx, ry) * 0.09);
}

// A two-bone limb from root to end, stretched a little when the end is out of reach.
PaintPath furLimb(CGPoint root, CGPoint end, CGFloat a, CGFloat b, CGFloat bend, CGFloat r0, CGFloat r1,
                  CGFloat r2) {
    const CGFloat d = distance(root, end);
    const CGFloat k = d > (a + b) * 0.98 ? d / ((a + b) * 0.98) : 1;
    const CGPoint mid = reach(root, end, a * k, b * k, bend);
    return limb(root, mid, r0, r1).united(limb(mid, end, r1, r2));
}

void paintPaw(PaintContext& g, CGPoint c, CGFloat angle, CGFloat fist, const Fur& f) {
    g.save();
    g.translate(c.x, c.y);
    g.rotate(angle);
    PaintPath paw = ellipse({0, 0}, pawR * (1.12 - 0.1 * fist), pawR * (0.95 + 0.05 * fist));
    // Three fingers on an open paw.
    if (fist < 0.5)
        for (int i = -1; i <= 1; ++i) paw = paw.united(circle({pawR * 0.9, i * pawR * 0.5}, pawR * 0.36));
    paintShape(g, paw, f.fur, {0.32, 0.35, inkWidth});
    g.fill(ellipse({pawR * 0.1, pawR * 0.25}, pawR * 0.45, pawR * 0.3), f.face.base.withAlpha(0.55f));
    g.restore();
}

void paintFoot(PaintContext& g, CGPoint ankle, CGFloat tilt, const Fur& f) {
    g.save();
    g.translate(ankle.x, ankle.y);
    g.rotate(tilt);
    const PaintPath foot = shaggy({12, 6}, 32, 15, 5, 0.1, pi, 0, pi);
    paintShape(g, foot, f.fur, {0.34, 0.3, inkWidth});
    // The grey sole and toe pads underneath.
    PaintPath sole;
    sole.moveTo({-18, 17});
    sole.quadTo({12, 24}, {42, 15});
    g.stroke(sole, f.face.dark, 4);
    g.restore();
}

struct Placed {
    Body body;
    CGPoint hips[2], ankles[2], shoulders[2], paws[2];
    CGPoint head;
    CGFloat headR = 58;
    CGPoint torso;
    CGFloat torsoRx = 92, torsoRy = 88;
};

Placed place(const YetiPose& p, const Stage& st) {
    Placed q;
    const CGPoint pelvis = st.at(p.bx, pelvisRest + p.by);
    q.body = {pelvis, p.lean, 1 + 0.45 * p.squash + 0.05 * p.chest, 1 - p.squash};
    q.torso = q.body.map(-6, 58 + 6 * p.chest);
    q.torsoRx = 86 * (1 + 0.07 * p.chest) * (1 + 0.45 * p.squash);
    q.torsoRy = 80 * (1 - p.squash) * (1 + 0.03 * p.chest);
    q.head = q.body.map(18 + p.headX, 134 + p.headY + 4 * p.chest);
    for (int i = 0; i < 2; ++i) {
        const CGFloat side = i == 0 ? 1 : -1;
        q.hips[i] = q.body.map(side * hipSide - 4, -hipDrop);
        q.shoulders[i] = q.body.map(i == 0 ? 58 : -68, shoulderUp + 18 * p.shrug + 4 * p.chest);
    }
    q.ankles[0] = st.at(p.nfX, p.nfY);
    q.ankles[1] = st.at(p.ffX, p.ffY);
    q.paws[0] = st.at(p.nhX, p.nhY);
    q.paws[1] = st.at(p.fhX, p.fhY);
    return q;
}

void paintLeg(PaintContext& g, const Placed& q, int i, CGFloat tilt, const Fur& f) {
    paintShape(g, furLimb(q.hips[i], q.ankles[i], thigh, shin, -1, 30, 27, 23), f.fur, {0.32, 0.3, inkWidth});
    paintFoot(g, q.ankles[i], tilt, f);
}

void paintArm(PaintContext& g, const Placed& q, int i, CGFloat fist, const Fur& f, bool nearArm) {
    const CGPoint s = q.shoulders[i], h = q.paws[i];
    // Elbows bend outward and down.
    const CGFloat bend = (h.x > s.x) == nearArm ? 1 : -1;
    const PaintPath arm = furLimb(s, h, upperArm, foreArm, nearArm ? bend : -bend, 27, 23, 19);
    paintShape(g, arm, f.fur, {nearArm ? 0.3 : 0.45, 0.3, inkWidth});
    const CGFloat a = std::atan2(h.y - s.y, h.x - s.x);
    paintPaw(g, h, a, nearArm ? fist : 0, f);
}

void paintTorso(PaintContext& g, const Placed& q, const YetiPose& p, const Fur& f) {
    // The shaggy body with the head grown into it.
    PaintPath body = shaggy(q.torso, q.torsoRx, q.torsoRy, 11, 0.07, -pi / 2 + p.lean, 0.35 * pi, 1.65 * pi);
    body = body.united(shaggy(q.head, q.headR * 1.04, q.headR, 8, 0.08, p.headTilt));
    paintShape(g, body, f.fur, {0.34, 0.32, 0});
    g.save();
    g.clip(body);
    // The paler belly and a few strands of fur.
    const CGPoint belly = q.body.map(14, 52);
    softSpot(g, belly, q.torsoRx * 0.6, q.torsoRy * 0.55, RGBA::white, 0.55);
    for (int i = 0; i < 6; ++i) {
        const CGPoint c = q.body.map(-60 + 24 * i, 20 + (i % 2) * 30);
        PaintPath strand;
        strand.moveTo({c.x - 6, c.y - 10});
        strand.quadTo({c.x - 2, c.y}, {c.x + 2, c.y + 10});
        g.stroke(strand, f.fur.dark.withAlpha(0.45f), 2.4);
    }
    g.restore();
    outline(g, body, inkWidth);
}

void paintEye(PaintContext& g, CGPoint c, const YetiPose& p, CGFloat r) {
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
    const CGPoint e{c.x + r * 0.18 * p.look, c.y - r * 0.25 * p.lookUp};
    if (p.wide > 0.3)
        g.fill(ellipse(c, rx * 1.55, ry * 1.35), RGBA::white),
            outline(g, ellipse(c, rx * 1.55, ry * 1.35), 2);
    g.fill(ellipse(e, rx, ry), dark);
    g.fillEllipse({e.x - rx * 0.6, e.y - ry * 0.65, rx * 0.8, ry * 0.7}, RGBA::white);
    g.fillEllipse({e.x + rx * 0.15, e.y + ry * 0.3, rx * 0.34, ry * 0.26}, RGBA(1, 1, 1, 0.75f));
}

void paintFace(PaintContext& g, const Placed& q, const YetiPose& p, const Fur& f) {
    const CGFloat r = q.headR, turn = std::clamp(p.look, -1.0, 1.0);
    // The bare face turns with the look: forward shows it to the right of the head's middle.
    const CGPoint c{q.head.x + r * (0.14 + 0.3 * turn), q.head.y - r * 0.02};
    const CGFloat w = r * (0.7 - 0.14 * std::abs(turn)), h = r * 0.62;
    g.save();
    g.translate(c.x, c.y);
    g.rotate(p.headTilt);
    const PaintPath face = shaggy({0, 0}, w, h, 7, -0.08, -pi / 2, 0, 2 * pi);
    paintShape(g, face, f.face, {0.25, 0.25, 2.4});
    // Brows: fur tufts over the eyes.
    const CGFloat ey = -h * 0.22, ex = w * 0.42;
    for (int side : {-1, 1}) {
        const CGPoint eye{side * ex - turn * w * 0.06, ey};
        paintEye(g, eye, p, r * 0.13);
        PaintPath brow;
        const CGFloat tilt = side * p.brows * 6;
        brow.moveTo({eye.x - r * 0.16, eye.y - r * 0.2 - tilt});
        brow.quadTo({eye.x, eye.y - r * 0.3 - 2 * p.wide}, {eye.x + r * 0.16, eye.y - r * 0.2 + tilt});
        g.stroke(brow, f.fur.dark.withAlpha(0.95f), 5);
    }
    // The nose and the mouth.
    const CGPoint nose{turn * w * 0.12, h * 0.08};
    g.fill(ellipse(nose, r * 0.1, r * 0.07), rgbHex(0x222a3c));
    g.fillEllipse({nose.x - r * 0.05, nose.y - r * 0.05, r * 0.06, r * 0.035}, RGBA(1, 1, 1, 0.6f));
    const CGPoint m{nose.x, h * 0.42};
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
        PaintPath smile;
        const CGFloat mw = r * 0.24;
        smile.moveTo({m.x - mw, m.y - r * 0.05 * p.grin});
        smile.quadTo({m.x, m.y + r * 0.16 * p.grin}, {m.x + mw, m.y - r * 0.05 * p.grin});
        g.stroke(smile, rgbHex(0x222a3c), 3.4);
    }
    // Rosy cheeks.
    for (int side : {-1, 1})
        softSpot(g, {side * w * 0.62, h * 0.18}, r * 0.12, r * 0.08, rgbHex(0xff8a9a), 0.45);
    g.restore();
}

// The knit: a band of ribbing with stripes across it.
void knitPattern(PaintContext& g, const PaintPath& shape, CGPoint from, CGPoint to, const Fur& f,
                 int stripes) {
    g.save();
    g.clip(shape);
    const CGRect b = shape.bounds();
    const CGFloat dx = to.x - from.x, dy = to.y - from.y, len = std::max(std::hypot(dx, dy), 1.0);
    for (int i = 1; i <= stripes; ++i) {
        const CGFloat t = CGFloat(i) / (stripes + 1);
        const CGPoint c{from.x + dx * t, from.y + dy * t};
        PaintPath band;
        const CGFloat nx = -dy / len, ny = dx / len, w = std::max(b.width(), b.height());
        band.moveTo({c.x - nx * w, c.y - ny * w});
        band.lineTo({c.x + nx * w, c.y + ny * w});
        g.stroke(band, f.stripe.base, 7);
    }
    // Ribs: fine darker lines along the knit.
    for (CGFloat t = 0.04; t < 1; t += 0.08) {
        const CGPoint c{from.x + dx * t, from.y + dy * t};
        PaintPath rib;
        const CGFloat nx = -dy / len, ny = dx / len, w = std::max(b.width(), b.height());
        rib.moveTo({c.x - nx * w, c.y - ny * w});
        rib.lineTo({c.x + nx * w, c.y + ny * w});
        g.stroke(rib, f.knit.dark.withAlpha(0.25f), 1.4);
    }
    g.restore();
    lightOver(g, shape, {0.3, 0.3, inkWidth});
}

void paintScarf(PaintContext& g, const Placed& q, const YetiPose& p, const Fur& f, bool endOnly) {
    const Body& B = q.body;
    if (endOnly) {
        // The loose end, hanging down the front or flying back.
        const CGFloat blow = std::clamp(p.scarfBlow, 0.0, 1.0);
        const CGPoint a = B.map(-18, 80);
        const CGPoint tip = lerp(B.map(-8, 16), B.map(-112, 76), blow);
        const CGPoint mid = lerp(B.map(-26, 52), B.map(-66, 88), blow);
        const CGPoint spine[] = {a, mid, tip};
        const CGFloat radii[] = {17, 15, 14};
        const PaintPath end = tube(spine, radii);
        paintFlat(g, end, f.knit.base, 0);
        knitPattern(g, end, a, tip, f, 2);
        // The fringe.
        const CGFloat ang = std::atan2(tip.y - mid.y, tip.x - mid.x);
        for (int i = -2; i <= 2; ++i) {
            const CGPoint root = polar(tip, ang + pi / 2, i * 5.5);
            g.stroke(smoothOpen(std::array{root, polar(root, ang + 0.1 * i, 14)}), ink, 5);
            g.stroke(smoothOpen(std::array{root, polar(root, ang + 0.1 * i, 14)}), f.knit.base, 2.6);
        }
        return;
    }
    // The wrap round the neck.
    const CGPoint l = B.map(-58, 90 + 6 * p.shrug), r = B.map(70, 86 + 6 * p.shrug);
    const CGPoint c = B.map(10, 72 + 6 * p.shrug);
    PaintPath wrap;
    wrap.moveTo({l.x, l.y - 16});
    wrap.quadTo({c.x, c.y - 16}, {r.x, r.y - 16});
    wrap.quadTo({r.x + 12, r.y + 2}, {r.x, r.y + 16});
    wrap.quadTo({c.x, c.y + 22}, {l.x, l.y + 14});
    wrap.quadTo({l.x - 12, l.y - 1}, {l.x, l.y - 16});
    wrap.close();
    paintFlat(g, wrap, f.knit.base, 0);
    knitPattern(g, wrap, l, r, f, 3);
}

void paintBeanie(PaintContext& g, const Placed& q, const YetiPose& p, const Fur& f) {
    const CGFloat r = q.headR;
    g.save();
    g.translate(q.head.x, q.head.y);
    g.rotate(p.headTilt - 0.08 + 0.04 * p.look);
    // The dome and the folded cuff.
    PaintPath dome;
    dome.moveTo({-r * 0.86, -r * 0.42});
    dome.cubicTo({-r * 0.86, -r * 1.3}, {r * 0.86, -r * 1.3}, {r * 0.88, -r * 0.42});
    dome.close();
    paintShape(g, dome, f.knit, {0.3, 0.35, inkWidth});
    knitPattern(g, dome, {0, -r * 0.4}, {0, -r * 1.08}, f, 1);
    const PaintPath cuff =
        roundedPolygon(std::array{CGPoint{-r * 0.96, -r * 0.56}, CGPoint{r * 0.98, -r * 0.56},
                                  CGPoint{r * 1.0, -r * 0.28}, CGPoint{-r * 0.98, -r * 0.28}},
                       8);
    paintShape(g, cuff, f.stripe, {0.3, 0.3, inkWidth});
    g.save();
    g.clip(cuff);
    for (CGFloat x = -r; x < r; x += 8)
        g.stroke(polygon(std::array{CGPoint{x, -r}, CGPoint{x, 0}}), f.stripe.dark.withAlpha(0.4f), 1.6);
    g.restore();
    // The pompom.
    const PaintPath pom = shaggy({r * 0.05, -r * 1.2}, 13, 12, 7, 0.18);
    paintShape(g, pom, f.pompom, {0.3, 0.4, inkWidth});
    g.restore();
}

void paintYeti(PaintContext& g, const YetiPose& p, const Fur& f, CGPoint foot) {
    const Stage st{foot};
    const Placed q = place(p, st);
    paintArm(g, q, 1, 0, f, false);
    if (p.reachUp) paintArm(g, q, 0, p.fist, f, true);
    paintLeg(g, q, 1, p.ffTilt, f);
    paintScarf(g, q, p, f, true);
    paintTorso(g, q, p, f);
    paintScarf(g, q, p, f, false);
    paintFace(g, q, p, f);
    paintBeanie(g, q, p, f);
    paintLeg(g, q, 0, p.nfTilt, f);
    if (!p.reachUp) paintArm(g, q, 0, p.fist, f, true);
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
            y = 18;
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
        // Tiptoe: crouched, paws raised before the chest, eyes sly.
        p.lean = 0.1;
        p.by = -10 + 4 * std::abs(std::sin(w));
        p.nhX = 104;
        p.nhY = 150 + 6 * std::sin(w);
        p.fhX = 58;
        p.fhY = 160 - 6 * std::sin(w);
        p.eyes = 0.55;
        p.grin = 0.7;
        p.look = 0.9;
        p.brows = 0.4;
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

const CGPoint canvasFoot{160, 436}, climbFoot{160, 436 - climbFootUp};

ClipArt clipOf(const std::string& name, int count, CGPoint foot, const Fur& fur,
               const std::function<YetiPose(int)>& pose,
               std::function<std::vector<CGPoint>(int)> marks = {}) {
    ClipArt clip{name, Trim::keepTop, {}, {}};
    for (int f = 0; f < count; ++f) {
        const YetiPose p = pose(f);
        clip.frames.push_back(paintFrame(
            400, 448, foot, [&](PaintContext& g) { paintYeti(g, p, fur, foot); },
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
