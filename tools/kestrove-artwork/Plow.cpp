// The five plow sheets, clip "plow": 0 Lantern (a red village plow truck with a brass lantern), 1 Garden (a
// green tractor), 2 Express (a little locomotive, funnel forward), 3 Cocoa (a brown and cream truck with a
// mug for a chimney), 4 Arctic (a white and ice-blue snowcat on tracks). Frames 0-5 drive, the wheels
// turning 60 degrees a frame with a small bob; frame 6 is in the air, the wheels hanging low. Each frame is
// the whole 470 x 440 canvas wide, because the drawing scales the vehicle by its width over 470; the foot
// (235, 428) is on the ground under the middle and the vehicle faces right. Lamp, beacon and pipe sit where
// the drawing puts their glows and smoke.
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "Artwork.h"
#include "Rig.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;

// Anchors from the foot, y up.
const CGPoint lampAt{122, 157}, beaconAt{-61, 360};
constexpr CGFloat bladeFront = 216;
const CGPoint pipeTops[5] = {{-207, 291}, {-197, 310}, {103, 310}, {-160, 291}, {-212, 301}};

enum class Wheels { truck, tractor, engine, tracks };

struct Livery {
    Tone body, trim, blade, rim;
    Wheels wheels;
};

Livery liveryOf(int k) {
    switch (k) {
    case 1:
        return {Tone::of(0x74cf6e, 0x34934a, 0x1b5c30), Tone::of(0xfff2a0, 0xf2c230, 0xa8781a),
                Tone::of(0xe4eaf2, 0xa8b4c4, 0x616e82), Tone::of(0xfff2a0, 0xf2c230, 0xa8781a),
                Wheels::tractor};
    case 2:
        return {Tone::of(0xff7a70, 0xc8303a, 0x7c1426), Tone::of(0x5a6070, 0x2c303c, 0x14161e),
                Tone::of(0xff8a70, 0xd23a30, 0x801a1a), Tone::of(0xff7a70, 0xc8303a, 0x7c1426),
                Wheels::engine};
    case 3:
        return {Tone::of(0xb07a50, 0x7a4a2a, 0x48280f), Tone::of(0xfffaf0, 0xf1e2c6, 0xbba684),
                Tone::of(0xffd8a0, 0xe2a55a, 0x9c6428), Tone::of(0xfffaf0, 0xf1e2c6, 0xbba684),
                Wheels::truck};
    case 4:
        return {Tone::of(0xffffff, 0xf1f6fb, 0xb2c6da), Tone::of(0x9adcf6, 0x4fb2dc, 0x23789e),
                Tone::of(0xbfeaff, 0x7ccbee, 0x3a8ab4), Tone::of(0xc8d2de, 0x8e9aac, 0x4e5a6c),
                Wheels::tracks};
    default:
        return {Tone::of(0xff7a6c, 0xd2362e, 0x861820), Tone::of(0xfffaf0, 0xf3e8d2, 0xc2b08c),
                Tone::of(0xffe08a, 0xf2b632, 0xa8701a), Tone::of(0xe6ebf2, 0xb4bdca, 0x6a7486),
                Wheels::truck};
    }
}

const Tone rubber = Tone::of(0x4a4e5a, 0x2a2d36, 0x15171c);
const Tone steel = Tone::of(0xf2f5fa, 0xb8c2d0, 0x6c788a);
const Tone brass = Tone::of(0xfff0a8, 0xe0aa3a, 0x8e5a14);
const Tone glass = Tone::of(0xe8f6ff, 0x9cc8e8, 0x4c7aa6);
const Tone amber = Tone::of(0xffe6a0, 0xffa424, 0xc05a08);

struct Stage {
    CGPoint foot;
    CGFloat lift = 0; // the body above its rest (the bob)
    CGPoint at(CGFloat x, CGFloat y) const { return {foot.x + x, foot.y - y - lift}; }
    CGPoint ground(CGFloat x, CGFloat y) const { return {foot.x + x, foot.y - y}; }
};

PaintPath box(const Stage& s, CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1, CGFloat r) {
    const std::array<CGPoint, 4> q{s.at(x0, y0), s.at(x1, y0), s.at(x1, y1), s.at(x0, y1)};
    return roundedPolygon(q, r);
}

PaintPath shape(const Stage& s, std::initializer_list<CGPoint> pts, CGFloat r) {
    std::vector<CGPoint> q;
    for (CGPoint p : pts) q.push_back(s.at(p.x, p.y));
    return roundedPolygon(q, r);
}

// A wheel turning clockwise by `turn`: tyre with tread, a rim with a bar across it and one bolt, so the turn
// reads forward.
void wheel(PaintContext& g, CGPoint c, CGFloat r, CGFloat turn, const Tone& rim, bool spoked = false) {
    paintShape(g, circle(c, r), rubber, {0.3, 0.2, inkWidth});
    for (int i = 0; i < 16; ++i) {
        const CGFloat a = turn + 2 * pi * i / 16;
        g.stroke(smoothOpen(std::array{polar(c, a, r * 0.86), polar(c, a, r * 0.99)}),
                 rubber.light.withAlpha(0.5f), 3);
    }
    const CGFloat rr = r * (spoked ? 0.86 : 0.58);
    paintShape(g, circle(c, rr), rim, {0.3, 0.4, 2.4});
    if (spoked) {
        for (int i = 0; i < 8; ++i) {
            const CGFloat a = turn + 2 * pi * i / 8;
            g.stroke(smoothOpen(std::array{polar(c, a, rr * 0.25), polar(c, a, rr * 0.92)}), rim.dark, 4);
        }
        // The crank pin: one per wheel, the mark the turn is read by.
        paintShape(g, circle(polar(c, turn, rr * 0.55), rr * 0.16), steel, {0.2, 0.4, 2});
    } else {
        g.stroke(smoothOpen(std::array{polar(c, turn, rr * 0.8), polar(c, turn + pi, rr * 0.8)}), rim.dark,
                 rr * 0.28);
        g.fill(circle(polar(c, turn, rr * 0.62), rr * 0.12), rgbHex(0xe04040));
    }
    paintShape(g, circle(c, rr * 0.3), steel, {0.2, 0.5, 2});
}

void headlight(PaintContext& g, const Stage& s) {
    const CGPoint c = s.at(lampAt.x, lampAt.y);
    paintShape(g, ellipse({c.x - 4, c.y}, 14, 19), steel, {0.25, 0.4, inkWidth});
    const PaintPath lens = ellipse({c.x + 1, c.y}, 10, 15);
    g.fill(lens, rgbHex(0xfff6c8));
    softSpot(g, {c.x + 3, c.y - 3}, 8, 11, RGBA::white, 0.9);
    outline(g, lens, 2);
}

void beacon(PaintContext& g, const Stage& s) {
    const CGPoint c = s.at(beaconAt.x, beaconAt.y);
    paintShape(g, box(s, beaconAt.x - 22, beaconAt.y - 22, beaconAt.x + 22, beaconAt.y - 12, 3), steel,
               {0.2, 0.3, 2.4});
    PaintPath dome;
    dome.moveTo({c.x - 17, c.y + 10});
    dome.cubicTo({c.x - 17, c.y - 20}, {c.x + 17, c.y - 20}, {c.x + 17, c.y + 10});
    dome.close();
    paintShape(g, dome, amber, {0.2, 0.6, inkWidth});
    g.save();
    g.clip(dome);
    g.stroke(smoothOpen(std::array{CGPoint{c.x - 17, c.y}, CGPoint{c.x + 17, c.y}}),
             amber.dark.withAlpha(0.5f), 2);
    g.restore();
}

// The blade: a curved mouldboard ahead of the front, its cutting edge on the ground at bladeFront, its lip
// curling forward to the canvas's right end.
void blade(PaintContext& g, const Stage& s, const Livery& L, bool wedge) {
    // Push arms back to the chassis.
    paintShape(g, box(s, 120, 44, 178, 62, 6), steel, {0.3, 0.3, inkWidth});
    paintShape(g, box(s, 120, 96, 172, 110, 6), steel, {0.3, 0.3, inkWidth});
    PaintPath b;
    if (wedge) {
        // The locomotive's wedge plough, low and pointed.
        b = shape(s, {{150, 4}, {bladeFront, 2}, {233, 34}, {205, 130}, {150, 140}}, 6);
    } else {
        b.moveTo(s.at(bladeFront, 2));
        b.cubicTo(s.at(200, 60), s.at(196, 130), s.at(233, 176));
        b.lineTo(s.at(224, 192));
        b.cubicTo(s.at(184, 184), s.at(154, 140), s.at(150, 80));
        b.lineTo(s.at(150, 6));
        b.close();
    }
    paintShape(g, b, L.blade, {0.35, 0.4, inkWidth});
    g.save();
    g.clip(b);
    // Diagonal warning stripes and a steel edge.
    for (int i = 0; i < 6; ++i) {
        const CGPoint a = s.at(140 + 30 * i, 0), c = s.at(100 + 30 * i, 200);
        g.stroke(smoothOpen(std::array{a, c}), L.blade.dark.withAlpha(0.35f), 9);
    }
    g.restore();
    g.stroke(smoothOpen(std::array{s.at(bladeFront - 56, 5), s.at(bladeFront, 5)}), steel.dark, 7);
}

// ---- The driver

enum class Headgear { bobble, cap, engineer, flatCap, hood };

struct Driver {
    Tone coat, hat, trim;
    Headgear gear;
};

Driver driverOf(int k) {
    switch (k) {
    case 1: // the gardener: a green jacket, a straw-yellow cap
        return {Tone::of(0x8ad27a, 0x3e8a44, 0x1e5228), Tone::of(0xfff0a0, 0xeec450, 0xa8801e),
                Tone::of(0xff8a7a, 0xd8323c, 0x8c1426), Headgear::cap};
    case 2: // the engine driver: a blue jacket, a striped cap, a red neckerchief
        return {Tone::of(0x7a9ae0, 0x2e56a8, 0x162e66), Tone::of(0xc8d8f0, 0x8aa6d0, 0x4a6490),
                Tone::of(0xff7a70, 0xd42c3a, 0x861426), Headgear::engineer};
    case 3: // the cocoa man: a cream jumper, a brown flat cap
        return {Tone::of(0xfffaf0, 0xf0e0c4, 0xbca684), Tone::of(0xb07a50, 0x7a4a2a, 0x48280f),
                Tone::of(0xe6a860, 0xc07a30, 0x7a4814), Headgear::flatCap};
    case 4: // the arctic driver: an orange parka, its fur-trimmed hood up
        return {Tone::of(0xffb060, 0xf07a1e, 0xa8460a), Tone::of(0xffb060, 0xf07a1e, 0xa8460a),
                Tone::of(0xffffff, 0xf2f6fb, 0xb8c8de), Headgear::hood};
    default: // the lantern lighter: a navy coat, a red bobble hat
        return {Tone::of(0x6a86c8, 0x2c447e, 0x16244a), Tone::of(0xff8a7a, 0xd8323c, 0x8c1426),
                Tone::of(0xffffff, 0xf5f2ee, 0xc4c2cc), Headgear::bobble};
    }
}

const Tone skin = Tone::of(0xffe6d4, 0xffc8a6, 0xd88a6e);

// The driver from the waist up, facing the way the vehicle goes: the head at `head` (radius 23), the
// hands on a wheel at `wheel`. `nod` tips the head (the ride's bumps).
void paintDriver(PaintContext& g, const Driver& d, CGPoint head, CGPoint wheel, CGFloat nod) {
    constexpr CGFloat r = 23;
    // The far arm to the wheel, behind the body.
    const CGPoint farShoulder = offset(head, -14, 42), nearShoulder = offset(head, 6, 44);
    paintShape(g, limb(farShoulder, offset(wheel, -6, -4), 8, 7), Tone{d.coat.dark, d.coat.dark, d.coat.dark},
               {0.2, 0.2, 2.6});
    // The body: round shoulders in a coat, a scarf or collar at the neck.
    const CGPoint torsoLine[] = {offset(head, -34, 96), offset(head, -36, 50), offset(head, -22, 30),
                                 offset(head, 8, 28),   offset(head, 24, 44),  offset(head, 28, 96)};
    paintShape(g, smoothClosed(torsoLine), d.coat, {0.3, 0.3, inkWidth});
    paintShape(g,
               roundedPolygon(std::array{offset(head, -16, 22), offset(head, 14, 22), offset(head, 16, 34),
                                         offset(head, -18, 34)},
                              6),
               d.trim, {0.2, 0.35, 2.4});
    g.save();
    g.translate(head.x, head.y);
    g.rotate(nod);
    // Head, ear, nose, eye, cheek, smile.
    paintShape(g, circle({0, 0}, r), skin, {0.25, 0.35, inkWidth});
    // The ear at the back of the head, the eye toward the front.
    g.fill(ellipse({-r * 0.34, 3}, 4, 5.5), skin.dark.withAlpha(0.6f));
    g.stroke(smoothOpen(std::array{CGPoint{-r * 0.3, -1}, CGPoint{-r * 0.42, 3}, CGPoint{-r * 0.3, 7}}),
             skin.dark, 1.8);
    paintShape(g, circle({r * 0.95, 3}, 6.5), Tone::of(0xffc2a6, 0xf59a82, 0xc0664e), {0.15, 0.45, 2.4});
    g.fillEllipse({r * 0.48 - 3.2, -8, 6.4, 8}, rgbHex(0x2a2024));
    g.fillEllipse({r * 0.48 - 1.8, -7, 2.4, 2.4}, RGBA::white);
    softSpot(g, {r * 0.45, 8}, 7, 5, rgbHex(0xff7c8a), 0.55);
    PaintPath smile;
    smile.moveTo({r * 0.35, 13});
    smile.quadTo({r * 0.55, 17}, {r * 0.78, 12});
    g.stroke(smile, rgbHex(0x7a3236), 2.2);
    // The headgear.
    switch (d.gear) {
    case Headgear::bobble: {
        PaintPath cap;
        cap.moveTo({-r * 1.02, -r * 0.2});
        cap.cubicTo({-r * 1.0, -r * 1.3}, {r * 0.96, -r * 1.3}, {r * 1.0, -r * 0.2});
        cap.close();
        paintShape(g, cap, d.hat, {0.3, 0.35, inkWidth});
        paintShape(g,
                   roundedPolygon(std::array{CGPoint{-r * 1.08, -r * 0.46}, CGPoint{r * 1.06, -r * 0.46},
                                             CGPoint{r * 1.08, -r * 0.12}, CGPoint{-r * 1.1, -r * 0.12}},
                                  5),
                   d.trim, {0.2, 0.3, 2.4});
        paintShape(g, circle({-r * 0.05, -r * 1.05}, r * 0.32), d.trim, {0.3, 0.4, 2.4});
        break;
    }
    case Headgear::cap:
    case Headgear::engineer: {
        PaintPath crown;
        crown.moveTo({-r * 1.0, -r * 0.25});
        crown.cubicTo({-r * 1.0, -r * 1.15}, {r * 0.9, -r * 1.2}, {r * 0.95, -r * 0.3});
        crown.close();
        paintShape(g, crown, d.hat, {0.3, 0.35, inkWidth});
        if (d.gear == Headgear::engineer) {
            g.save();
            g.clip(crown);
            for (CGFloat x = -r; x < r; x += 7) g.fillRect({x, -r * 1.3, 2.6, r * 1.2}, RGBA(1, 1, 1, 0.75f));
            g.restore();
            outline(g, crown, inkWidth);
        }
        PaintPath visor;
        visor.moveTo({r * 0.4, -r * 0.42});
        visor.quadTo({r * 1.3, -r * 0.5}, {r * 1.55, -r * 0.22});
        visor.quadTo({r * 1.1, -r * 0.12}, {r * 0.4, -r * 0.2});
        visor.close();
        paintShape(g, visor, d.gear == Headgear::engineer ? d.hat : d.trim, {0.2, 0.4, 2.4});
        break;
    }
    case Headgear::flatCap: {
        PaintPath cap;
        cap.moveTo({-r * 1.05, -r * 0.3});
        cap.cubicTo({-r * 1.0, -r * 1.05}, {r * 0.7, -r * 1.15}, {r * 1.5, -r * 0.5});
        cap.quadTo({r * 1.2, -r * 0.25}, {r * 0.5, -r * 0.3});
        cap.close();
        paintShape(g, cap, d.hat, {0.3, 0.35, inkWidth});
        g.stroke(smoothOpen(std::array{CGPoint{-r * 0.6, -r * 0.75}, CGPoint{r * 0.4, -r * 0.85},
                                       CGPoint{r * 1.1, -r * 0.55}}),
                 d.hat.dark.withAlpha(0.6f), 2);
        break;
    }
    case Headgear::hood: {
        // The hood round the face, its fur trim framing it.
        PaintPath hood;
        hood.addEllipse({-r * 1.35, -r * 1.3, r * 2.5, r * 2.5});
        const PaintPath face = ellipse({r * 0.3, r * 0.08}, r * 0.85, r * 0.92);
        paintShape(g, hood.subtracted(face), d.hat, {0.3, 0.35, inkWidth});
        g.stroke(ellipse({r * 0.3, r * 0.08}, r * 0.92, r * 0.98), ink, 9);
        g.stroke(ellipse({r * 0.3, r * 0.08}, r * 0.92, r * 0.98), d.trim.base, 6);
        break;
    }
    }
    g.restore();
    // The near arm over the body, its mitten on the wheel.
    paintShape(g, limb(nearShoulder, wheel, 8.5, 7.5), d.coat, {0.25, 0.3, 2.6});
    paintShape(g, circle(wheel, 7.5), d.trim, {0.2, 0.4, 2.4});
}

// A window with the driver behind the glass: the glass, the cab's dark inside and the driver clipped to the
// pane, then the glass's shine over them.
void window(PaintContext& g, const PaintPath& w, const std::function<void(PaintContext&)>& inside = {}) {
    paintShape(g, w, glass, {0.2, 0.55, inkWidth});
    const CGRect b = w.bounds();
    g.save();
    g.clip(w);
    if (inside) {
        g.fill(w, glass.dark.withAlpha(0.45f));
        inside(g);
        // The glass tints what is behind it.
        g.fill(w, glass.light.withAlpha(0.18f));
    }
    g.stroke(smoothOpen(std::array{CGPoint{b.minX() + b.width() * 0.25, b.maxY()},
                                   CGPoint{b.minX() + b.width() * 0.75, b.minY()}}),
             RGBA(1, 1, 1, inside ? 0.38f : 0.55f), b.width() * 0.16);
    g.restore();
    outline(g, w, inkWidth);
}

void stack(PaintContext& g, const Stage& s, CGPoint top, CGFloat from, CGFloat r) {
    paintShape(g, box(s, top.x - r, from, top.x + r, top.y - 10, 3), steel, {0.3, 0.45, inkWidth});
    paintShape(g, box(s, top.x - r - 4, top.y - 12, top.x + r + 4, top.y + 3, 3), steel,
               {0.3, 0.45, inkWidth});
    g.fill(ellipse(s.at(top.x, top.y - 1), r, 3), rgbHex(0x22252e));
}

// ---- The five vehicles

void truck(PaintContext& g, const Stage& st, const Livery& L, int k, CGFloat turn, CGFloat nod) {
    // Chassis, rear bumper and the bed behind the cab.
    paintShape(g, box(st, -233, 40, 150, 74, 6), rubber, {0.2, 0.2, inkWidth});
    paintShape(g, box(st, -226, 74, -168, 150, 8), L.trim, {0.3, 0.35, inkWidth});
    stack(g, st, pipeTops[k], 150, 9);
    // Hood and cab.
    paintShape(g, shape(st, {{-24, 74}, {140, 74}, {142, 196}, {100, 214}, {-24, 220}}, 14), L.body,
               {0.3, 0.4, inkWidth});
    paintShape(g, shape(st, {{-172, 74}, {-18, 74}, {-18, 300}, {-40, 340}, {-158, 340}, {-172, 310}}, 16),
               L.body, {0.3, 0.4, inkWidth});
    if (k == 3) {
        // Cocoa: a cream upper cab and hood stripe.
        const PaintPath upper =
            shape(st, {{-172, 230}, {-18, 230}, {-18, 300}, {-40, 340}, {-158, 340}, {-172, 310}}, 16);
        paintShape(g, upper, L.trim, {0.3, 0.4, inkWidth});
        paintShape(g, box(st, -24, 150, 141, 176, 6), L.trim, {0.3, 0.3, inkWidth});
    } else {
        paintShape(g, box(st, -172, 196, -18, 212, 4), L.trim, {0.3, 0.3, 2.4});
        paintShape(g, box(st, -24, 176, 141, 190, 4), L.trim, {0.3, 0.3, 2.4});
    }
    window(g, shape(st, {{-150, 238}, {-36, 238}, {-36, 292}, {-52, 322}, {-150, 322}}, 10),
           [&](PaintContext& c) { paintDriver(c, driverOf(k), st.at(-90, 276), st.at(-42, 242), nod); });
    // Grille and the door handle.
    paintShape(g, box(st, 128, 84, 146, 140, 4), steel, {0.2, 0.4, 2.4});
    paintShape(g, box(st, -70, 206, -44, 214, 3), steel, {0.2, 0.4, 2});
    // Fenders over the wheels.
    for (CGFloat x : {-130.0, 70.0})
        paintShape(g, shape(st, {{x - 70, 74}, {x - 58, 128}, {x + 58, 128}, {x + 70, 74}}, 18), rubber,
                   {0.25, 0.3, inkWidth});
    wheel(g, st.ground(-130, 58), 58, turn, L.rim);
    wheel(g, st.ground(70, 58), 58, turn, L.rim);
    if (k == 0) {
        // The brass lantern hung from the cab's front corner.
        const CGPoint hook = st.at(-6, 300);
        g.stroke(smoothOpen(std::array{st.at(-18, 300), hook}), ink, 6);
        g.stroke(smoothOpen(std::array{st.at(-18, 300), hook}), brass.base, 3);
        const PaintPath cage = shape(st, {{-16, 290}, {4, 290}, {8, 254}, {-20, 254}}, 5);
        g.fill(cage, rgbHex(0xffd870));
        softSpot(g, st.at(-6, 272), 9, 14, RGBA::white, 0.8);
        outline(g, cage, 2.4);
        paintShape(g, box(st, -24, 246, 12, 256, 3), brass, {0.2, 0.4, 2.4});
        paintShape(g, shape(st, {{-22, 288}, {10, 288}, {-6, 302}}, 3), brass, {0.2, 0.4, 2.4});
    }
    if (k == 3) {
        // The mug chimney: a cream mug with a handle, the steam rising from its rim.
        const CGPoint t = pipeTops[3];
        paintShape(g, box(st, t.x - 8, 150, t.x + 8, t.y - 40, 3), steel, {0.3, 0.4, inkWidth});
        PaintPath handle;
        handle.addEllipse({st.at(t.x - 44, 0).x, st.at(0, t.y - 8).y, 26, 30});
        g.stroke(handle, ink, 12);
        g.stroke(handle, L.trim.base, 7);
        paintShape(
            g,
            shape(st, {{t.x - 26, t.y - 46}, {t.x + 26, t.y - 46}, {t.x + 28, t.y + 3}, {t.x - 28, t.y + 3}},
                  8),
            L.trim, {0.3, 0.45, inkWidth});
        g.fill(ellipse(st.at(t.x, t.y - 1), 24, 5), rgbHex(0x6a3a1c));
        paintShape(g, box(st, t.x - 27, t.y - 30, t.x + 27, t.y - 22, 3), L.body, {0.2, 0.3, 2});
    }
    beacon(g, st);
    headlight(g, st);
}

void tractor(PaintContext& g, const Stage& st, const Livery& L, CGFloat turn, CGFloat nod) {
    paintShape(g, box(st, -233, 60, -190, 86, 6), rubber, {0.2, 0.2, inkWidth}); // the drawbar
    stack(g, st, pipeTops[1], 190, 8);
    // The canopy on its posts over the seat.
    for (CGFloat x : {-176.0, -30.0})
        paintShape(g, box(st, x - 5, 150, x + 5, 336, 3), rubber, {0.2, 0.3, 2.4});
    paintShape(g, shape(st, {{-192, 330}, {-14, 330}, {-22, 348}, {-184, 348}}, 6), L.body,
               {0.3, 0.45, inkWidth});
    paintShape(g, box(st, -130, 150, -90, 200, 8), rubber, {0.2, 0.3, 2.4});    // the seat
    g.stroke(smoothOpen(std::array{st.at(-40, 170), st.at(-64, 236)}), ink, 8); // the steering column
    paintShape(g, ellipse(st.at(-66, 238), 20, 6), rubber, {0.2, 0.3, 2.4});
    // The driver in the open seat, under the canopy, the cushion over the waist.
    paintDriver(g, driverOf(1), st.at(-106, 290), st.at(-60, 240), nod);
    paintShape(g, box(st, -150, 196, -84, 212, 6), rubber, {0.2, 0.3, 2.4});
    // The long hood and the body over the rear axle.
    paintShape(g, shape(st, {{-200, 100}, {-20, 100}, {-20, 180}, {-196, 180}}, 16), L.body,
               {0.3, 0.4, inkWidth});
    paintShape(g, shape(st, {{-40, 80}, {140, 80}, {142, 196}, {120, 214}, {-40, 214}}, 16), L.body,
               {0.3, 0.4, inkWidth});
    g.save();
    g.clip(shape(st, {{-40, 80}, {140, 80}, {142, 196}, {120, 214}, {-40, 214}}, 16));
    for (int i = 0; i < 5; ++i)
        g.fill(box(st, 10 + 22 * i, 110, 22 + 22 * i, 150, 4), L.body.dark.withAlpha(0.6f));
    g.restore();
    paintShape(g, box(st, 128, 90, 146, 150, 4), steel, {0.2, 0.4, 2.4});
    // The big rear fender and wheel, the small front wheel.
    paintShape(g, shape(st, {{-232, 110}, {-200, 200}, {-60, 200}, {-28, 110}}, 30), L.body,
               {0.3, 0.4, inkWidth});
    wheel(g, st.ground(-130, 86), 86, turn, L.rim);
    wheel(g, st.ground(84, 46), 46, turn, L.rim);
    beacon(g, st);
    headlight(g, st);
}

void engine(PaintContext& g, const Stage& st, const Livery& L, CGFloat turn, CGFloat nod) {
    // The buffer beam, the running board and the cab at the back.
    paintShape(g, box(st, -233, 50, 150, 86, 6), L.trim, {0.2, 0.25, inkWidth});
    paintShape(g, box(st, -233, 86, -210, 120, 4), L.trim, {0.2, 0.25, inkWidth});
    paintShape(
        g,
        shape(
            st,
            {{-200, 86}, {-20, 86}, {-20, 320}, {-4, 330}, {-4, 344}, {-212, 344}, {-212, 330}, {-196, 320}},
            10),
        L.body, {0.3, 0.4, inkWidth});
    window(g, box(st, -120, 230, -40, 300, 12),
           [&](PaintContext& c) { paintDriver(c, driverOf(2), st.at(-76, 272), st.at(-36, 236), nod); });
    window(g, box(st, -186, 230, -136, 300, 12));
    paintShape(g, box(st, -200, 200, -20, 214, 3), L.trim, {0.2, 0.3, 2.2});
    // The boiler, its bands, the dome, the smokebox and the funnel forward.
    const PaintPath boiler = shape(st, {{-24, 110}, {132, 110}, {132, 238}, {-24, 238}}, 40);
    paintShape(g, boiler, L.body, {0.3, 0.45, inkWidth});
    for (CGFloat x : {18.0, 66.0}) paintShape(g, box(st, x - 4, 112, x + 4, 236, 2), brass, {0.2, 0.4, 2});
    paintShape(g, box(st, 94, 106, 140, 242, 12), L.trim, {0.3, 0.4, inkWidth});
    PaintPath dome;
    const CGPoint d = st.at(30, 238);
    dome.moveTo({d.x - 24, d.y + 2});
    dome.cubicTo({d.x - 22, d.y - 40}, {d.x + 22, d.y - 40}, {d.x + 24, d.y + 2});
    dome.close();
    paintShape(g, dome, brass, {0.25, 0.5, inkWidth});
    const CGPoint f = pipeTops[2];
    paintShape(g, shape(st, {{f.x - 14, 236}, {f.x + 14, 236}, {f.x + 24, f.y}, {f.x - 24, f.y}}, 4), L.trim,
               {0.3, 0.4, inkWidth});
    paintShape(g, box(st, f.x - 28, f.y - 14, f.x + 28, f.y + 3, 4), brass, {0.25, 0.5, inkWidth});
    g.fill(ellipse(st.at(f.x, f.y - 1), 22, 3), rgbHex(0x22252e));
    // Three coupled driving wheels and their rod.
    const CGFloat xs[] = {-160, -70, 20};
    for (CGFloat x : xs) wheel(g, st.ground(x, 44), 44, turn, L.rim, true);
    const CGPoint a = polar(st.ground(xs[0], 44), turn, 44 * 0.86 * 0.55);
    const CGPoint b = polar(st.ground(xs[2], 44), turn, 44 * 0.86 * 0.55);
    paintShape(g, limb(a, b, 5, 5), steel, {0.2, 0.4, 2.4});
    paintShape(g, circle(st.ground(100, 30), 30), rubber, {0.2, 0.3, inkWidth}); // the pony truck
    paintShape(g, circle(st.ground(100, 30), 14), L.rim, {0.2, 0.3, 2});
    beacon(g, st);
    headlight(g, st);
}

void snowcat(PaintContext& g, const Stage& st, const Livery& L, int frame, CGFloat nod) {
    // The engine deck behind the cabin with its pipe.
    paintShape(g, shape(st, {{-234, 108}, {-150, 108}, {-150, 226}, {-226, 226}}, 14), L.body,
               {0.3, 0.4, inkWidth});
    stack(g, st, pipeTops[4], 200, 9);
    // The cabin: big windows under a rounded roof, an ice-blue stripe.
    const PaintPath cab = shape(
        st, {{-190, 108}, {140, 108}, {142, 200}, {40, 220}, {-4, 330}, {-20, 342}, {-170, 342}, {-190, 310}},
        18);
    paintShape(g, cab, L.body, {0.3, 0.4, inkWidth});
    g.save();
    g.clip(cab);
    g.fill(box(st, -240, 150, 160, 176, 0), L.trim.base);
    g.fill(box(st, -240, 176, 160, 182, 0), L.trim.dark.withAlpha(0.6f));
    g.restore();
    outline(g, cab, inkWidth);
    window(g, shape(st, {{-168, 218}, {-104, 218}, {-104, 318}, {-160, 318}, {-168, 300}}, 10));
    window(g, shape(st, {{-92, 218}, {26, 218}, {-12, 318}, {-92, 318}}, 10),
           [&](PaintContext& c) { paintDriver(c, driverOf(4), st.at(-46, 276), st.at(0, 236), nod); });
    paintShape(g, box(st, 124, 118, 144, 146, 4), steel, {0.2, 0.4, 2.4});
    // The tracks round their wheels; the links move a sixth of their spacing each frame.
    const PaintPath belt =
        shape(st, {{-214, 4}, {126, 4}, {150, 50}, {126, 104}, {-214, 104}, {-234, 54}}, 34);
    paintShape(g, belt.translated(0, st.lift), rubber, {0.25, 0.25, inkWidth});
    g.save();
    g.clip(belt.translated(0, st.lift));
    const CGFloat shift = 6.0 * frame;
    for (CGFloat x = -260 + shift; x < 180; x += 36) {
        g.stroke(smoothOpen(std::array{st.ground(x, 0), st.ground(x + 6, 14)}), rubber.light, 5);
        g.stroke(smoothOpen(std::array{st.ground(x + 12, 92), st.ground(x + 6, 106)}), rubber.light, 5);
    }
    g.restore();
    for (int i = 0; i < 5; ++i) wheel(g, st.ground(-178 + 70 * i, 52), 34, pi / 3 * frame, L.rim);
    beacon(g, st);
    headlight(g, st);
}

} // namespace

void paintPlow(PaintContext& g, int theme, int frame, CGPoint foot) {
    const int k = std::clamp(theme, 0, 4);
    const Livery L = liveryOf(k);
    // Driving: a small bob. In the air the body stays and the wheels hang 8 pixels lower.
    const bool air = frame == 6;
    const Stage s = air ? Stage{{foot.x, foot.y + 8}, 8} : Stage{foot, 1.5 * std::sin(pi * frame / 3)};
    const CGFloat turn = air ? 0 : pi / 3 * frame;
    // The driver's head rides the bumps a little behind the body; in the air it tips back.
    const CGFloat nod = air ? -0.1 : 0.04 * std::sin(pi / 3 * frame + 1.2);
    blade(g, s, L, L.wheels == Wheels::engine);
    switch (L.wheels) {
    case Wheels::truck:
        truck(g, s, L, k, turn, nod);
        break;
    case Wheels::tractor:
        tractor(g, s, L, turn, nod);
        break;
    case Wheels::engine:
        engine(g, s, L, turn, nod);
        break;
    case Wheels::tracks:
        snowcat(g, s, L, frame, nod);
        break;
    }
}

SheetArt plowSheet(int theme) {
    const int k = std::clamp(theme, 0, 4);
    SheetArt sheet{"plow-sheet-" + std::to_string(theme), 4096, {}};
    ClipArt clip{"plow", Trim::keepWidth, {}, {}};
    const CGPoint foot{235, 428};
    for (int f = 0; f < 7; ++f) {
        const CGFloat lift = f == 6 ? 0 : 1.5 * std::sin(pi * f / 3);
        const Stage s{foot, lift};
        std::vector<CGPoint> marks = {s.at(lampAt.x, lampAt.y), s.at(beaconAt.x, beaconAt.y),
                                      s.at(pipeTops[k].x, pipeTops[k].y), s.ground(bladeFront, 0)};
        clip.frames.push_back(paintFrame(
            470, 440, foot, [&](PaintContext& g) { paintPlow(g, theme, f, foot); }, marks));
    }
    sheet.clips.push_back(std::move(clip));
    return sheet;
}

} // namespace kestrove::artwork
