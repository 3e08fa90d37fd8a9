// The cable car's cabin, 384 x 296 pixels, centred on its middle (192, 148) and drawn at 94/384 points per
// pixel. The hanger is drawn before it: the yoke's two ends come down onto the roof at about (129, 66) and
// (255, 66), and everything above the roof keeps clear of the yoke. The window lamps sit at (270, 124) and
// (151, 119); the passenger in the left window raises an arm inside pixels 142...171 across and 147...177
// down, about the shoulder at (152, 174), on plain glass, so the drawing can turn that patch to wave.
#include <cmath>
#include <numbers>

#include "Artwork.h"
#include "Rig.h"
#include "Snow.h"

namespace kestrove::artwork {

namespace {

constexpr int width = 384, height = 296;
constexpr CGFloat pi = std::numbers::pi;
const RGBA glass = rgbHex(0xffe2a4);

PaintPath rounded(CGRect r, CGFloat radius) {
    PaintPath p;
    p.addRoundedRect(r, radius);
    return p;
}

// The hanger's yoke in picture pixels: one hanger unit is a point, 384/94 pixels, and the hanging point
// sits 51 points above the cabin's middle.
PaintPath yoke() {
    const CGFloat k = 384.0 / 94;
    auto at = [k](CGFloat x, CGFloat y) { return CGPoint{192 + x * k, 148 - (51 - y) * k}; };
    PaintPath p;
    p.moveTo(at(-15.5, 31));
    p.cubicTo(at(-14, 21), at(-4, 20), at(0, 13));
    p.cubicTo(at(4, 20), at(14, 21), at(15.5, 31));
    return p;
}

void window(PaintContext& g, CGRect r) {
    const PaintPath frame = rounded(r.insetBy(-8, -8), 18);
    paintShape(g, frame, Tone::of(0xfff8ea, 0xf4e4c4, 0xc8ac84), {0.2, 0.3, inkWidth});
    const PaintPath pane = rounded(r, 12);
    g.fill(pane, glass);
    outline(g, pane, 2.4, rgbHex(0x8a5a3a));
}

void passenger(PaintContext& g) {
    const Tone coat = Tone::of(0x6aa0ea, 0x2c64c0, 0x16387a);
    const Tone skin = Tone::of(0xffeadc, 0xffcfb0, 0xd89478);
    const Tone hat = Tone::of(0xff8a7a, 0xdc2c3c, 0x8a1426);
    const Tone white = Tone::of(0xffffff, 0xf2f6fb, 0xb8c8de);
    g.save();
    g.clip(rounded({78, 90, 124, 104}, 12));
    // Body and shoulders: the right shoulder ends at the arm's pivot.
    const CGPoint bodyLine[] = {{88, 200},  {92, 184},  {104, 175}, {122, 172},
                                {134, 177}, {146, 184}, {154, 184}, {158, 200}};
    const PaintPath body = smoothClosed(bodyLine);
    paintShape(g, body, coat, {0.25, 0.3, 2.6});
    // Scarf.
    const PaintPath scarf = rounded({104, 166, 33, 11}, 5.5);
    paintShape(g, scarf, white, {0.2, 0.3, 2.2});
    g.restore();
    // Head, face and bobble hat.
    const PaintPath head = circle({120, 149}, 19);
    paintShape(g, head, skin, {0.2, 0.4, 2.6});
    g.fillEllipse({113.5, 148, 4.6, 5.6}, rgbHex(0x3a2a2a));
    g.fillEllipse({125.5, 148, 4.6, 5.6}, rgbHex(0x3a2a2a));
    softSpot(g, {110, 157}, 5, 3.5, rgbHex(0xff7c8a), 0.6);
    softSpot(g, {132, 157}, 5, 3.5, rgbHex(0xff7c8a), 0.6);
    PaintPath smile;
    smile.moveTo({115, 158});
    smile.quadTo({121, 163}, {127, 158});
    g.stroke(smile, rgbHex(0x7a3236), 2);
    PaintPath cap;
    cap.moveTo({100, 141});
    cap.cubicTo({100, 117}, {140, 115}, {140, 141});
    cap.close();
    paintShape(g, cap, hat, {0.25, 0.35, 2.6});
    paintShape(g, rounded({98, 135, 44, 9}, 4.5), white, {0.2, 0.3, 2.4});
    paintShape(g, circle({121, 116}, 7), white, {0.2, 0.4, 2.4});
    // The waving arm: from the shoulder (152, 174) up to a mitten near (161, 156), all inside its patch.
    const PaintPath sleeve = limb({152, 175}, {159, 161}, 5.6, 4.6);
    paintShape(g, sleeve, coat, {0.2, 0.25, 2.2});
    paintShape(g, circle({161, 156}, 5), hat, {0.2, 0.5, 2.2});
}

// A small lantern hanging from the top of a window, lit.
void lantern(PaintContext& g, CGPoint at, CGFloat top) {
    PaintPath cord;
    cord.moveTo({at.x, top});
    cord.lineTo({at.x, at.y - 7});
    g.stroke(cord, rgbHex(0x6a4a30), 1.6);
    softSpot(g, at, 22, rgbHex(0xfff4c4), 0.8);
    PaintPath cage;
    cage.addRoundedRect({at.x - 5.5, at.y - 8, 11, 15}, 3);
    g.fill(cage, rgbHex(0xfffbe8));
    outline(g, cage, 2, rgbHex(0x7a4a22));
    g.fillRect({at.x - 6.5, at.y - 10, 13, 3}, rgbHex(0x7a4a22));
}

} // namespace

Picture paintLiftCabin() {
    PaintContext g(width, height);
    if (!g.isValid()) return {};
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);
    const Tone red = Tone::of(0xff6a5c, 0xd42a34, 0x7e1224);
    const Tone gold = Tone::of(0xfff0a8, 0xeab848, 0x94621c);
    const Tone roofTone = Tone::of(0x8a5a4a, 0x5a2e26, 0x2c1410);
    const PaintPath yokeArea = yoke().stroked(4.4 * 384 / 94 + 6);

    // Snow on the roof, kept clear of the yoke.
    {
        g.save();
        PaintPath open;
        open.addRect({0, 0, CGFloat(width), CGFloat(height)});
        g.clip(open.subtracted(yokeArea));
        Seeded random{6900};
        const struct {
            CGPoint c;
            CGFloat rx, ry;
        } heaps[] = {{{88, 62}, 30, 15}, {{192, 62}, 38, 12}, {{296, 62}, 28, 13}};
        for (const auto& h : heaps)
            paintSnow(g, lumpy(h.c, h.rx, h.ry, 9, random, 0.08), 6901, {-0.55, -0.7}, inkWidth, 0.5);
        g.restore();
    }
    // Body.
    const PaintPath body = rounded({26, 72, 332, 212}, 36);
    paintShape(g, body, red, {0.25, 0.3, 0});
    g.save();
    g.clip(body);
    const PaintPath band = rounded({10, 208, 364, 16}, 0);
    paintShape(g, band, gold, {0.2, 0.4, 2.4});
    for (CGFloat x = 46; x < 350; x += 24) g.fillEllipse({x - 2.2, 213.8, 4.4, 4.4}, gold.dark);
    PaintPath skirt;
    skirt.addRect({10, 262, 364, 30});
    paintShape(g, skirt, Tone::of(0x9a3a3a, 0x6a1a24, 0x380c14), {0.2, 0.2, 2.4});
    g.restore();
    outline(g, body, 4);
    // A snowflake badge on the side.
    for (int i = 0; i < 3; ++i) {
        const CGFloat a = pi * i / 3;
        PaintPath spoke;
        spoke.moveTo(polar({192, 243}, a, -11));
        spoke.lineTo(polar({192, 243}, a, 11));
        g.stroke(spoke, ink, 5.4);
        g.stroke(spoke, RGBA::white, 2.6);
    }

    // Roof cap with a gold rim; the yoke's sockets sit on it.
    PaintPath roof;
    roof.moveTo({36, 88});
    roof.cubicTo({40, 70}, {90, 62}, {192, 61});
    roof.cubicTo({294, 62}, {344, 70}, {348, 88});
    roof.quadTo({192, 80}, {36, 88});
    roof.close();
    paintShape(g, roof, roofTone, {0.25, 0.3, inkWidth});
    for (CGFloat x : {129.0, 255.0}) paintShape(g, rounded({x - 14, 60, 28, 12}, 5), gold, {0.2, 0.6, 2.6});

    window(g, {78, 90, 124, 104});
    window(g, {218, 90, 124, 104});
    lantern(g, {151, 119}, 90);
    lantern(g, {270, 124}, 90);
    passenger(g);
    // A reflection across the right-hand panes.
    g.save();
    g.clip(rounded({218, 90, 124, 104}, 12));
    const CGPoint shine[] = {{300, 90}, {318, 90}, {262, 194}, {244, 194}};
    g.fill(polygon(shine), RGBA(1, 1, 1, 0.28f));
    g.restore();
    g.save();
    g.clip(rounded({78, 90, 124, 104}, 12));
    const CGPoint shineLeft[] = {{186, 90}, {198, 90}, {184, 120}, {176, 120}};
    g.fill(polygon(shineLeft), RGBA(1, 1, 1, 0.3f));
    g.restore();
    return g.picture();
}

} // namespace kestrove::artwork
