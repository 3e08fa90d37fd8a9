// The cable car's cabin, 384 x 296 pixels, centred on its middle (192, 148) and drawn at 94/384 points per
// pixel: a rounded gondola seen three-quarters from above, its lit front to the left, its side turning away
// to the right in shadow, a domed roof under snow, panoramic windows with the warm inside showing through.
// The hanger is drawn before it: the yoke's two ends come down onto the roof at about (129, 66) and
// (255, 66), and everything above the roof keeps clear of the yoke. The window lamps sit at (270, 124) and
// (151, 119); the passenger in the front window raises an arm inside pixels 142...171 across and 147...177
// down, about the shoulder at (152, 174), on plain glass, so the drawing can turn that patch to wave.
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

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

// The corners of the body, in perspective: the front face from the left edge to the near corner, the side
// face from the corner to the right edge; the top edges and the bottom edges both fall toward the corner.
constexpr CGPoint topLeft{30, 84}, topCorner{212, 94}, topRight{356, 82};
constexpr CGPoint bottomLeft{60, 266}, bottomCorner{212, 291}, bottomRight{338, 260};

// A pane of glass given by its corners (top left, top right, bottom right, bottom left), with its frame.
PaintPath pane(std::array<CGPoint, 4> q, CGFloat r) {
    return roundedPolygon(q, r);
}

void windowFrame(PaintContext& g, const PaintPath& glassShape, const Tone& frame) {
    const PaintPath rim = glassShape.stroked(16);
    paintShape(g, rim.united(glassShape), frame, {0.2, 0.3, inkWidth});
}

// The front window, where the passenger sits, and the side window.
PaintPath frontPane() {
    return pane({CGPoint{80, 100}, CGPoint{202, 106}, CGPoint{202, 198}, CGPoint{80, 192}}, 12);
}

PaintPath sidePane() {
    return pane({CGPoint{226, 107}, CGPoint{340, 98}, CGPoint{340, 188}, CGPoint{226, 200}}, 12);
}

void passenger(PaintContext& g) {
    const Tone coat = Tone::of(0x6aa0ea, 0x2c64c0, 0x16387a);
    const Tone skin = Tone::of(0xffeadc, 0xffcfb0, 0xd89478);
    const Tone hat = Tone::of(0xff8a7a, 0xdc2c3c, 0x8a1426);
    const Tone white = Tone::of(0xffffff, 0xf2f6fb, 0xb8c8de);
    g.save();
    g.clip(frontPane());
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
    const Tone shadeRed{mix(red.light, coolShadow, 0.3), mix(red.base, coolShadow, 0.34),
                        mix(red.dark, coolShadow, 0.3)};
    const Tone gold = Tone::of(0xfff0a8, 0xeab848, 0x94621c);
    const Tone roofTone = Tone::of(0x8a5a4a, 0x5a2e26, 0x2c1410);
    const Tone frameTone = Tone::of(0xfff8ea, 0xf4e4c4, 0xc8ac84);
    const Tone skirtTone = Tone::of(0x9a3a3a, 0x6a1a24, 0x380c14);
    const PaintPath yokeArea = yoke().stroked(4.4 * 384 / 94 + 6);

    // The body: the lit front and the side turning away, rounded like a gondola's, fuller at the windows
    // and tucked in toward the floor.
    PaintPath front;
    front.moveTo(topLeft);
    front.lineTo(topCorner);
    front.lineTo(bottomCorner);
    front.cubicTo({140, 290}, {84, 284}, bottomLeft);
    front.cubicTo({30, 236}, {20, 140}, topLeft);
    front.close();
    PaintPath side;
    side.moveTo(topCorner);
    side.lineTo(topRight);
    side.cubicTo({364, 130}, {360, 224}, bottomRight);
    side.cubicTo({300, 282}, {250, 290}, bottomCorner);
    side.close();
    const PaintPath body = front.united(side);
    paintShape(g, front, red, {0.22, 0.35, 0});
    paintShape(g, side, shadeRed, {0.3, 0.12, 0});
    // The rounded corner catches the light.
    g.save();
    g.clip(body);
    g.stroke(smoothOpen(std::array{CGPoint{topCorner.x - 3, topCorner.y},
                                   CGPoint{bottomCorner.x - 3, bottomCorner.y}}),
             RGBA(1, 0.8f, 0.75f, 0.35f), 7);
    // The gold band round the waist, following both faces, with its rivets.
    const PaintPath band = polygon(std::array{CGPoint{20, 206}, CGPoint{212, 216}, CGPoint{364, 204},
                                              CGPoint{364, 220}, CGPoint{212, 232}, CGPoint{20, 222}});
    paintShape(g, band, gold, {0.2, 0.4, 2.4});
    for (CGFloat x = 44; x < 350; x += 24) {
        const CGFloat y = x < 212 ? 214 + (x - 20) / 192 * 10 : 224 - (x - 212) / 152 * 12;
        g.fillEllipse({x - 2.2, y - 2.2, 4.4, 4.4}, gold.dark);
    }
    // The skirt, and the side's door below its window with a handle.
    const PaintPath skirt = polygon(std::array{CGPoint{10, 256}, CGPoint{212, 272}, CGPoint{374, 250},
                                               CGPoint{374, 300}, CGPoint{10, 300}});
    paintShape(g, skirt, skirtTone, {0.2, 0.2, 2.4});
    g.stroke(polygon(std::array{CGPoint{290, 198}, CGPoint{290, 268}}), shadeRed.dark, 2.4);
    paintShape(g,
               roundedPolygon(
                   std::array{CGPoint{297, 236}, CGPoint{303, 235}, CGPoint{303, 250}, CGPoint{297, 251}}, 2),
               gold, {0.2, 0.5, 2});
    g.restore();
    outline(g, body, 4);
    g.stroke(smoothOpen(std::array{topCorner, bottomCorner}), ink, 2.4);
    // A snowflake badge on the front.
    for (int i = 0; i < 3; ++i) {
        const CGFloat a = pi * i / 3;
        PaintPath spoke;
        spoke.moveTo(polar({126, 248}, a, -11));
        spoke.lineTo(polar({126, 248}, a, 11));
        g.stroke(spoke, ink, 5.4);
        g.stroke(spoke, RGBA::white, 2.6);
    }

    // The roof: an eave a little wider than the body along both faces, its top seen from above, and a low
    // dome in the middle of it carrying the yoke's sockets.
    const CGPoint eaveLeft{20, 86}, eaveCorner{212, 98}, eaveRight{366, 84};
    const CGFloat eave = 9;
    const CGPoint backCorner{eaveLeft.x + eaveRight.x - eaveCorner.x,
                             eaveLeft.y + eaveRight.y - eaveCorner.y - eave - 2};
    const PaintPath roofTop =
        roundedPolygon(std::array{offset(eaveLeft, 0, -eave), offset(eaveCorner, 0, -eave),
                                  offset(eaveRight, 0, -eave), backCorner},
                       16);
    paintShape(g, roofTop, Tone::of(0xb07a66, 0x7a4436, 0x3c1a14), {0.2, 0.45, inkWidth});
    const PaintPath eaveFront =
        polygon(std::array{offset(eaveLeft, 0, -eave), offset(eaveCorner, 0, -eave), eaveCorner, eaveLeft});
    const PaintPath eaveSide =
        polygon(std::array{offset(eaveCorner, 0, -eave), offset(eaveRight, 0, -eave), eaveRight, eaveCorner});
    paintShape(g, eaveFront, roofTone, {0.2, 0.3, 2.6});
    paintShape(g, eaveSide,
               Tone{mix(roofTone.light, coolShadow, 0.3), mix(roofTone.base, coolShadow, 0.3), roofTone.dark},
               {0.2, 0.2, 2.6});
    g.stroke(smoothOpen(std::array{offset(eaveLeft, 1, -1.5), offset(eaveCorner, 0, -1.5),
                                   offset(eaveRight, -1, -1.5)}),
             gold.base, 2.6);
    PaintPath dome;
    dome.moveTo({112, 80});
    dome.cubicTo({118, 58}, {266, 58}, {272, 80});
    dome.quadTo({192, 88}, {112, 80});
    dome.close();
    // Snow lying on the roof's top, kept clear of the yoke, then the dome over it.
    {
        g.save();
        PaintPath open;
        open.addRect({0, 0, CGFloat(width), CGFloat(height)});
        g.clip(open.subtracted(yokeArea));
        Seeded random{6900};
        std::vector<CGPoint> edge;
        const CGPoint corners[] = {offset(eaveLeft, 2, -eave + 1), offset(eaveCorner, 0, -eave + 3),
                                   offset(eaveRight, -2, -eave + 1), offset(backCorner, 0, 1)};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 6; ++k) {
                const CGPoint a = corners[i], b = corners[(i + 1) % 4];
                // The front edges droop a little over the eave.
                const CGFloat sag =
                    i < 2 ? 2.5 * std::sin(pi * k / 6) + random.range(0, 2) : random.range(-1, 1);
                edge.push_back(offset(lerp(a, b, k / 6.0), 0, sag));
            }
        paintSnow(g, smoothClosed(edge), 6901, {-0.55, -0.7}, inkWidth, 0.5);
        g.restore();
    }
    paintShape(g, dome, roofTone, {0.25, 0.45, inkWidth});
    for (CGFloat x : {129.0, 255.0}) paintShape(g, rounded({x - 14, 60, 28, 12}, 5), gold, {0.2, 0.6, 2.6});

    // The windows: the front one with the passenger, a narrow one round the front's left corner, and the
    // side's, through which the far wall and the benches show in the warm light.
    const PaintPath frontGlass = frontPane(), sideGlass = sidePane();
    const PaintPath cornerGlass =
        pane({CGPoint{42, 104}, CGPoint{64, 102}, CGPoint{64, 190}, CGPoint{46, 188}}, 8);
    for (const PaintPath* w : {&frontGlass, &sideGlass, &cornerGlass}) windowFrame(g, *w, frameTone);
    for (const PaintPath* w : {&frontGlass, &sideGlass, &cornerGlass}) g.fill(*w, glass);
    g.save();
    g.clip(sideGlass);
    // The far side's windows, cool night glass in the warm room, and the back of a bench.
    const Tone night = Tone::of(0x9cb8d8, 0x6a86aa, 0x3a5270);
    for (const auto& q :
         {std::array{CGPoint{236, 112}, CGPoint{278, 108}, CGPoint{278, 160}, CGPoint{236, 164}},
          std::array{CGPoint{288, 107}, CGPoint{332, 103}, CGPoint{332, 152}, CGPoint{288, 156}}})
        g.fill(roundedPolygon(q, 6), night.base.withAlpha(0.55f));
    g.fill(roundedPolygon(
               std::array{CGPoint{226, 172}, CGPoint{340, 162}, CGPoint{340, 200}, CGPoint{226, 200}}, 4),
           rgbHex(0xc8864a, 0.75f));
    g.stroke(smoothOpen(std::array{CGPoint{226, 172}, CGPoint{340, 162}}), rgbHex(0x8a4a22, 0.8f), 2.4);
    g.restore();
    g.save();
    g.clip(cornerGlass);
    g.fill(cornerGlass, night.base.withAlpha(0.3f));
    g.restore();
    for (const PaintPath* w : {&frontGlass, &sideGlass, &cornerGlass}) outline(g, *w, 2.4, rgbHex(0x8a5a3a));
    lantern(g, {151, 119}, 103);
    lantern(g, {270, 124}, 104);
    passenger(g);
    // Reflections: a broad one across the side's glass, a slim one on the front's, clear of the arm.
    g.save();
    g.clip(sideGlass);
    const CGPoint shine[] = {{304, 86}, {322, 84}, {268, 202}, {250, 202}};
    g.fill(polygon(shine), RGBA(1, 1, 1, 0.28f));
    g.restore();
    g.save();
    g.clip(frontGlass);
    const CGPoint shineFront[] = {{186, 90}, {198, 90}, {184, 124}, {176, 124}};
    g.fill(polygon(shineFront), RGBA(1, 1, 1, 0.3f));
    g.restore();
    g.save();
    g.clip(cornerGlass);
    g.fill(polygon(std::array{CGPoint{48, 92}, CGPoint{56, 92}, CGPoint{52, 190}, CGPoint{46, 190}}),
           RGBA(1, 1, 1, 0.35f));
    g.restore();
    return g.picture();
}

} // namespace kestrove::artwork
