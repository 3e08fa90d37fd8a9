// The upright pets on one rig: the gingerbread cookie (a flat iced biscuit with a thick baked edge) and the
// penguin (a round body with its head, flippers and webbed feet). The body turns and leans about the pelvis;
// the legs reach their feet; the heads are globes whose faces turn with them.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Pets.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;

// Sizes in sheet pixels, in the body's own space (x forward, y up from the pelvis, z to the side).
struct Build {
    CGFloat hipZ, upper, lower, legR;
    CGFloat shoulderY, shoulderZ, armUpper, armLower, armR;
    CGFloat headY, headX, headR;
    CGFloat bodyY, bodyRx, bodyRy;     // the penguin's round body
    CGFloat spread, sitSpread, armOut; // feet apart standing and seated, hands out from the shoulders
    CGFloat footLift;                  // the foot's centre above the ground
};

Build buildOf(Species s) {
    if (s == Species::penguin)
        return {15, 13, 12, 9, 78, 42, 26, 26, 11, 128, 6, 38, 52, 50, 60, 4, 6, 14, 5};
    return {17, 21, 21, 17, 56, 31, 21, 20, 14.5, 96, 0, 40, 32, 0, 0, 10, 30, 26, 19};
}

// Everything placed for one pose, on screen.
struct Placed {
    Globe frame; // the body's turn, lean forward and lean to the side, about the pelvis
    Globe head;
    CGPoint hips[2], knees[2], feet[2];        // near, far
    CGPoint shoulders[2], elbows[2], hands[2]; // near, far
};

Vec3 plus(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 mix3(Vec3 a, Vec3 b, CGFloat t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Placed place(Species s, const PetPose& p, CGPoint foot) {
    const Build B = buildOf(s);
    Placed q;
    // Everything is placed in view space from the foot point (x right, y up, z toward the viewer), then
    // drawn. The body turns by yaw, leans forward by pitch (top toward its front) and rolls by lean.
    const CGPoint pelvis{foot.x + p.x, foot.y - p.y};
    q.frame = {pelvis, 1, 1, p.yaw, -p.pitch, p.lean};
    const Vec3 pelvisView{p.x, p.y, 0};
    auto body = [&](Vec3 local) { return plus(pelvisView, q.frame.view(local)); };
    const Globe ground{foot, 1, 1, p.yaw, 0, 0};
    const Globe base{foot, 1, 1, 0, 0, 0};
    auto screen = [&](Vec3 v) { return base.project(v); };
    const Vec3 forward = q.frame.view({1, 0, 0});
    for (int i = 0; i < 2; ++i) {
        const CGFloat side = i == 0 ? 1 : -1;
        const Vec3 hip = body({0, -2, side * B.hipZ});
        // Feet on the ground (figure space from the foot point), or hanging from the hips in the body's
        // own frame; a little apart, spread wide when seated.
        const CGFloat fx = i == 0 ? p.nhX : p.fhX, fy = i == 0 ? p.nhY : p.fhY;
        const CGFloat fz = side * (B.hipZ + B.spread + B.sitSpread * std::clamp(p.fold, 0.0, 1.0));
        const Vec3 footAt = mix3(ground.view({fx, fy + B.footLift, fz}), body({fx, fy - 2, fz}),
                                 std::clamp(p.hangHind, 0.0, 1.0));
        const Vec3 knee = reach3(hip, footAt, B.upper * p.reach, B.lower * p.reach, forward);
        q.hips[i] = screen(hip);
        q.knees[i] = screen(knee);
        q.feet[i] = screen(footAt);
        // Arms from the shoulders to the hands, always given from the shoulder; elbows bend back and out.
        const Vec3 shoulder = body({0, B.shoulderY, side * B.shoulderZ});
        const CGFloat hx = i == 0 ? p.nfX : p.ffX, hy = i == 0 ? p.nfY : p.ffY;
        const Vec3 hand = body({hx, B.shoulderY + hy, side * (B.shoulderZ + B.armOut)});
        const Vec3 out = q.frame.view({-0.6, 0, side});
        const Vec3 elbow = reach3(shoulder, hand, B.armUpper, B.armLower, out);
        q.shoulders[i] = screen(shoulder);
        q.elbows[i] = screen(elbow);
        q.hands[i] = screen(hand);
    }
    const CGPoint hc = screen(body({B.headX + p.headX, B.headY + p.headY, 0}));
    q.head = {hc, B.headR, B.headR, p.yaw + p.headYaw, -p.pitch + p.headPitch, p.lean + p.headRoll};
    return q;
}

// ---- Eyes and mouths shared by both

const RGBA eyeDark = rgbHex(0x1e1614);

void bead(PaintContext& g, CGPoint c, CGFloat rx, CGFloat ry, CGFloat open, const PetPose& p) {
    if (open <= 0.08 || p.happy > 0.5) {
        PaintPath lid;
        const CGFloat bow = p.happy > 0.5 ? -ry * 0.75 : ry * 0.55;
        lid.moveTo({c.x - rx * 1.2, c.y});
        lid.quadTo({c.x, c.y + bow}, {c.x + rx * 1.2, c.y});
        g.stroke(lid, eyeDark, 3.4);
        return;
    }
    g.save();
    if (open < 0.95) {
        PaintPath lower;
        lower.addRect({c.x - rx * 2, c.y + ry * (1 - 2 * open), rx * 4, ry * 4});
        g.clip(lower);
    }
    g.fill(ellipse(c, rx, ry), eyeDark);
    g.fillEllipse({c.x - rx * 0.75, c.y - ry * 0.72, rx * 0.95, ry * 0.72}, RGBA::white);
    g.fillEllipse({c.x + rx * 0.15, c.y + ry * 0.28, rx * 0.38, ry * 0.26}, RGBA(1, 1, 1, 0.8f));
    g.restore();
}

// A face's eyes at longitude ±lon, latitude lat on the head.
void eyes(PaintContext& g, const Globe& h, CGFloat lon, CGFloat lat, CGFloat rx, CGFloat ry,
          const PetPose& p) {
    for (int side : {-1, 1}) {
        const Vec3 at = Globe::surface(side * lon, lat, 1);
        const CGFloat d = h.depth(at);
        if (d < 0.15) continue;
        const CGFloat open = side > 0 ? p.eyeNear : p.eyeFar;
        const CGFloat wide = 1 + 0.25 * p.wide;
        bead(g, h.at(at), rx * std::clamp(0.3 + 0.8 * d, 0.0, 1.0) * wide, ry * wide, open, p);
    }
}

// ---- The gingerbread cookie

const Tone dough = Tone::of(0xeaa666, 0xc97a3c, 0x8a4a1e);
const Tone crust = Tone::of(0xa8602c, 0x86461c, 0x4e2610);
const RGBA icing = rgbHex(0xfffaf2);

// The far arm and leg of the cookie, behind its body.
PaintPath farLimbs(const Placed& q, const Build& B) {
    PaintPath shape = limb(q.shoulders[1], q.elbows[1], B.armR, B.armR * 0.95);
    shape = shape.united(limb(q.elbows[1], q.hands[1], B.armR * 0.95, B.armR * 1.05));
    shape = shape.united(limb(q.hips[1], q.knees[1], B.legR, B.legR * 0.95));
    return shape.united(limb(q.knees[1], q.feet[1], B.legR * 0.95, B.legR * 1.08));
}

// The cookie's outline: head, body and the near arm and leg as one flat shape in its turned plane.
PaintPath cookieShape(const Placed& q, const Build& B) {
    const Globe& f = q.frame;
    // The body: a rounded slab from the hips to the shoulders.
    const CGPoint corners[] = {f.at({0, -8, 36}), f.at({0, -8, -36}), f.at({0, B.shoulderY + 6, -30}),
                               f.at({0, B.shoulderY + 6, 30})};
    PaintPath shape = roundedPolygon(corners, 18);
    // The head with a short neck.
    shape = shape.united(circle(q.head.centre, B.headR));
    shape = shape.united(limb(f.at({0, B.shoulderY - 4, 0}), q.head.centre, 20, 22));
    shape = shape.united(limb(q.shoulders[0], q.elbows[0], B.armR, B.armR * 0.95));
    shape = shape.united(limb(q.elbows[0], q.hands[0], B.armR * 0.95, B.armR * 1.05));
    shape = shape.united(limb(q.hips[0], q.knees[0], B.legR, B.legR * 0.95));
    return shape.united(limb(q.knees[0], q.feet[0], B.legR * 0.95, B.legR * 1.08));
}

// A zigzag of icing across a limb at `at`, across the direction from `from`, kept on the limb (the capsule
// from `from` to `to`).
void zigzag(PaintContext& g, CGPoint from, CGPoint to, CGFloat t, CGFloat halfWidth) {
    const CGPoint at = lerp(from, to, t);
    const CGFloat dx = at.x - from.x, dy = at.y - from.y, d = std::max(std::hypot(dx, dy), 1e-6);
    const CGVector across{-dy / d, dx / d}, along{dx / d, dy / d};
    PaintPath z;
    constexpr int n = 6;
    for (int k = 0; k <= n; ++k) {
        const CGFloat u = -1 + 2.0 * k / n, v = (k % 2 ? 1 : -1) * 3.2;
        const CGPoint p{at.x + across.dx * u * halfWidth + along.dx * v,
                        at.y + across.dy * u * halfWidth + along.dy * v};
        if (k == 0)
            z.moveTo(p);
        else
            z.lineTo(p);
    }
    g.save();
    g.clip(limb(from, to, halfWidth / 0.95 - 1.5, halfWidth / 0.95 * 1.08 - 1.5));
    g.stroke(z, icing, 3.4);
    g.restore();
}

// Scattered freckles of spice inside the shape.
void spice(PaintContext& g, const PaintPath& shape, uint64_t seed, int count) {
    Seeded random{seed};
    const CGRect b = shape.bounds();
    for (int i = 0; i < count; ++i) {
        const CGPoint at{random.range(b.minX(), b.maxX()), random.range(b.minY(), b.maxY())};
        const CGFloat r = random.range(0.7, 1.4);
        if (shape.contains(at))
            g.fillEllipse({at.x - r, at.y - r, 2 * r, 2 * r}, crust.dark.withAlpha(0.35f));
    }
}

void paintCookie(PaintContext& g, const PetPose& p, CGPoint foot) {
    const Build B = buildOf(Species::gingerbread);
    const Placed q = place(Species::gingerbread, p, foot);
    const PaintPath shape = cookieShape(q, B);
    // The baked edge shows on the side turned away, a few pixels behind the face.
    const CGFloat edge = 7 * std::cos(q.frame.yaw);
    // The far arm and leg first, a shade darker and outlined on their own, so that a leg crossing the other
    // in a stride stays a leg of its own.
    const PaintPath far = farLimbs(q, B);
    paintShape(g, far.translated(-edge, 2.5), crust, {0.2, 0.1, inkWidth});
    const Tone farDough{mix(dough.light, crust.base, 0.38), mix(dough.base, crust.base, 0.38),
                        mix(dough.dark, crust.dark, 0.38)};
    paintShape(g, far, farDough, {0.26, 0.25, inkWidth});
    g.save();
    g.clip(far);
    spice(g, far, 7310, 24);
    g.restore();
    zigzag(g, q.elbows[1], q.hands[1], 0.62, B.armR * 0.95);
    zigzag(g, q.knees[1], q.feet[1], 0.62, B.legR * 0.95);

    const PaintPath back = shape.translated(-edge, 2.5);
    paintShape(g, back, crust, {0.2, 0.1, inkWidth});
    paintShape(g, shape, dough, {0.26, 0.3, 0});
    g.save();
    g.clip(shape);
    // Darker baked rim, freckles of spice.
    innerShadow(g, shape, 7, 0.32);
    g.fill(shape.subtracted(shape.translated(1.5, 2)), crust.base.withAlpha(0.25f));
    spice(g, shape, 7300, 60);
    g.restore();
    outline(g, shape);

    // Icing: zigzags at the near wrist and ankle, three gumdrop buttons, a wavy line over the brow.
    zigzag(g, q.elbows[0], q.hands[0], 0.62, B.armR * 0.95);
    zigzag(g, q.knees[0], q.feet[0], 0.62, B.legR * 0.95);
    const Globe& f = q.frame;
    const Tone drops[3] = {Tone::of(0xff8a8a, 0xe2343e, 0x8e1424), Tone::of(0x9aee9a, 0x3cb85a, 0x16703a),
                           Tone::of(0xfff4a0, 0xf2c230, 0xa8701a)};
    for (int k = 0; k < 3; ++k) {
        const CGPoint c = f.at({2, B.shoulderY - 12 - 20 * k, 0});
        paintShape(g, ellipse(c, 6.5 * std::max(std::sin(q.frame.yaw), 0.5), 6), drops[k], {0.2, 0.6, 2.2});
    }
    const Globe& h = q.head;
    // A scalloped line of icing round the top of the head.
    PaintPath border;
    for (int k = 0; k <= 36; ++k) {
        const CGFloat a = pi * (1.08 + 0.84 * k / 36.0);
        const CGFloat r = B.headR - 8 + 1.6 * std::cos(k * pi / 2);
        const CGPoint at{h.centre.x + r * std::cos(a + h.roll), h.centre.y + r * std::sin(a + h.roll)};
        if (k == 0)
            border.moveTo(at);
        else
            border.lineTo(at);
    }
    g.stroke(border, icing, 3.2);
    eyes(g, h, 0.36, 0.1, 6.5, 8.5, p);
    const Vec3 cheek[2] = {Globe::surface(0.78, -0.2, 1), Globe::surface(-0.78, -0.2, 1)};
    for (const Vec3& c : cheek)
        if (h.depth(c) > 0.2) softSpot(g, h.at(c), 8, 6, rgbHex(0xff6a7a), 0.55);
    if (p.mouth > 0.05) {
        const PaintPath m = ellipse(h.at(Globe::surface(0, -0.42, 1)), 7, 5 + 7 * p.mouth);
        paintShape(g, m, Tone::of(0x8a3a44, 0x5a1c26, 0x2c0a10), {0.1, 0, 2.4});
    } else {
        PaintPath smile;
        for (int k = 0; k <= 8; ++k) {
            const CGFloat lon = -0.38 + 0.76 * k / 8.0,
                          lat = -0.3 - (0.1 + 0.1 * p.smile) * std::sin(pi * k / 8) + 0.1 * (1 - p.smile);
            const Vec3 v = Globe::surface(lon, lat, 1);
            if (k == 0)
                smile.moveTo(h.at(v));
            else
                smile.lineTo(h.at(v));
        }
        g.stroke(smile, icing, 3.6);
    }
}

// ---- The penguin

const Tone black = Tone::of(0x5a6478, 0x262c3a, 0x0e1118);
const Tone white = Tone::of(0xffffff, 0xf2f4f8, 0xb8c4d6);
const Tone orange = Tone::of(0xffc060, 0xf59a22, 0xb0600c);
const Tone scarf = Tone::of(0x8ad8e8, 0x2aa2c2, 0x12607a);

void paintPenguin(PaintContext& g, const PetPose& p, CGPoint foot) {
    const Build B = buildOf(Species::penguin);
    const Placed q = place(Species::penguin, p, foot);
    const Globe& f = q.frame;
    const Globe body{
        f.at({0, B.bodyY, 0}), B.bodyRx * (1 + 0.03 * p.breath), B.bodyRy, f.yaw, f.pitch, f.roll};
    const Globe& h = q.head;

    // Far flipper and foot behind the body.
    auto flipper = [&](int i) {
        const CGPoint r = q.shoulders[i], e = q.hands[i];
        const CGFloat dx = e.x - r.x, dy = e.y - r.y, d = std::max(std::hypot(dx, dy), 1e-6);
        const CGVector n{-dy / d, dx / d};
        const CGPoint pts[] = {offset(r, n.dx * 9, n.dy * 9),
                               lerp(r, e, 0.5) + CGVector{n.dx * 12, n.dy * 12},
                               offset(e, n.dx * 2, n.dy * 2),
                               offset(e, -n.dx * 4, -n.dy * 4),
                               lerp(r, e, 0.5) + CGVector{-n.dx * 8, -n.dy * 8},
                               offset(r, -n.dx * 9, -n.dy * 9)};
        const PaintPath shape = smoothClosed(pts);
        paintShape(g, shape, black, {0.3, 0.35, inkWidth});
    };
    auto webbedFoot = [&](int i) {
        const CGPoint a = q.feet[i];
        const CGFloat dir = std::cos(q.frame.yaw) >= 0 ? 1 : -1;
        const CGFloat len = 14 + 10 * std::abs(std::cos(q.frame.yaw));
        const CGPoint pts[] = {{a.x - 8 * dir, a.y - 2},
                               {a.x + len * dir, a.y - 3},
                               {a.x + (len + 4) * dir, a.y + 3},
                               {a.x + len * 0.5 * dir, a.y + 6},
                               {a.x - 9 * dir, a.y + 5}};
        const PaintPath shape = smoothClosed(pts);
        paintShape(g, shape, orange, {0.25, 0.45, inkWidth});
        const PaintPath leg = limb(q.hips[i], a, 7, 5);
        (void)leg;
    };
    const int nearI = 0, farI = 1;
    webbedFoot(farI);
    flipper(farI);

    // The body: black back, white front, with the head as one shape.
    PaintPath whole = body.outline().united(h.outline());
    whole = whole.united(limb(body.at({0, 0.55, 0}), h.centre, body.rx * 0.72, h.rx * 0.86));
    paintShape(g, whole, black, {0.28, 0.3, 0});
    g.save();
    g.clip(whole);
    // The white belly on the front of the body, and the white face.
    const CGPoint bellyLine[] = {{-0.95, 0.5}, {-0.6, 0.75}, {0, 0.8},  {0.6, 0.75},   {0.95, 0.5},
                                 {1.05, -0.3}, {0.6, -0.95}, {0, -1.2}, {-0.6, -0.95}, {-1.05, -0.3}};
    const PaintPath belly = body.patch(bellyLine, 1);
    paintShape(g, belly, white, {0.22, 0.4, 0});
    const CGPoint faceLine[] = {{-0.95, 0.0}, {-0.65, 0.42}, {-0.25, 0.44}, {0, 0.36}, {0.25, 0.44},
                                {0.65, 0.42}, {0.95, 0.0},   {0.7, -0.6},   {0, -0.8}, {-0.7, -0.6}};
    const PaintPath face = h.patch(faceLine, 1);
    paintShape(g, face, white, {0.18, 0.4, 0});
    g.restore();
    lightOver(g, whole, {0.2, 0.25, inkWidth});
    g.save();
    g.clip(whole);
    outline(g, belly, 2);
    g.restore();

    // A knitted scarf round the neck with its end hanging down the side.
    const CGPoint n0 = body.at({0.1, 0.72, -0.95}), n1 = body.at({0.75, 0.6, 0}),
                  n2 = body.at({0.1, 0.72, 0.95});
    PaintPath wrap;
    wrap.moveTo(n0);
    wrap.quadTo(n1, n2);
    g.stroke(wrap, ink, 15);
    g.stroke(wrap, scarf.base, 10.5);
    g.stroke(wrap.translated(0, -3), scarf.light, 3);
    const Vec3 knotAt{0.55, 0.62, 0.55};
    if (body.depth(knotAt) > 0) {
        const CGPoint k = body.at(knotAt);
        const CGPoint tail[] = {offset(k, -6, -2), offset(k, 6, -2), offset(k, 9 + 3 * p.lean * 10, 34),
                                offset(k, -1 + 3 * p.lean * 10, 36)};
        paintShape(g, roundedPolygon(tail, 4), scarf, {0.25, 0.35, inkWidth});
        for (int s : {0, 1}) {
            PaintPath stripe;
            stripe.moveTo(offset(k, -2 + 3 * p.lean * 10 * (0.5 + s * 0.3), 18 + 9 * s));
            stripe.lineTo(offset(k, 8 + 3 * p.lean * 10 * (0.5 + s * 0.3), 18 + 9 * s));
            g.stroke(stripe, RGBA::white, 3);
        }
    }

    // Face: eyes, cheeks, the beak.
    eyes(g, h, 0.36, 0.14, 5.8, 8, p);
    for (CGFloat side : {0.8, -0.8}) {
        const Vec3 c = Globe::surface(side, -0.22, 1);
        if (h.depth(c) > 0.2) softSpot(g, h.at(c), 8, 5.5, rgbHex(0xff7a8a), 0.6);
    }
    // The beak: a short cone from the face.
    const CGPoint top = h.at({0.92, 0.06, 0}), left = h.at({0.9, -0.16, 0.26}),
                  right = h.at({0.9, -0.16, -0.26});
    const CGPoint tip = h.at({1.45, -0.2 - 0.06 * p.mouth, 0}),
                  chin = h.at({0.92, -0.34 - 0.25 * p.mouth, 0});
    if (p.mouth > 0.05) {
        const CGPoint lower[] = {left, chin, right, lerp(tip, chin, 0.4)};
        paintShape(g, roundedPolygon(lower, 3), Tone::of(0xffb060, 0xe07a18, 0x9a4a08), {0.2, 0.2, 2.4});
    }
    const CGPoint upper[] = {top, right, tip, left};
    paintShape(g, roundedPolygon(upper, 4), orange, {0.2, 0.55, 2.4});

    flipper(nearI);
    webbedFoot(nearI);
}

} // namespace

CGPoint bipedScruff(Species s, const PetPose& p, CGPoint foot) {
    const Placed q = place(s, p, foot);
    // The cookie is pinched by the back of its head, the penguin by the nape.
    if (s == Species::gingerbread) return q.head.at({-0.3, 0.5, 0});
    return q.head.at({-0.55, 0.62, 0});
}

void paintBiped(PaintContext& g, Species s, const PetPose& pose, CGPoint foot) {
    PetPose p = pose;
    if (p.ground > 0.5) {
        // Nothing goes below the ground: the lowest part of the figure is lifted onto it.
        const Placed q = place(s, p, foot);
        const Build B = buildOf(s);
        CGFloat low = q.head.centre.y + B.headR;
        for (int i = 0; i < 2; ++i) {
            low = std::max({low, q.feet[i].y + (s == Species::penguin ? 7 : B.legR * 1.08 + 2.5),
                            q.knees[i].y + B.legR, q.hands[i].y + B.armR});
        }
        if (s == Species::penguin) {
            const Globe body{
                q.frame.at({0, B.bodyY, 0}), B.bodyRx, B.bodyRy, q.frame.yaw, q.frame.pitch, q.frame.roll};
            low = std::max(low, body.outline().bounds().maxY());
        } else {
            low = std::max(low, q.frame.at({0, -8, 36}).y + 18);
            low = std::max(low, q.frame.at({0, -8, -36}).y + 18);
        }
        if (low > foot.y - 1) p.y += low - (foot.y - 1);
    }
    if (s == Species::penguin)
        paintPenguin(g, p, foot);
    else
        paintCookie(g, p, foot);
}

} // namespace kestrove::artwork
