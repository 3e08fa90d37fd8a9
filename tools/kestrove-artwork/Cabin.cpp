// The cable car's cabin, 384 x 296 pixels: a red gondola with two lit windows and a passenger in the left
// one. The passenger's raised arm lies inside pixels 142...171 across and 147...177 down, pivoting on the
// shoulder at (152, 174), so the drawing can swing that patch to wave; the lamps glow behind the window
// centres.
#include "Artwork.h"

namespace kestrove::artwork {

namespace {
constexpr int width = 384, height = 296;

PaintPath rounded(CGRect r, CGFloat radius) {
    PaintPath p;
    p.addRoundedRect(r, radius);
    return p;
}

void window(PaintContext& g, CGRect r) {
    const PaintPath frame = rounded(r.insetBy(-7, -7), 16);
    g.fill(frame, RGBA::rgb8(246, 230, 196));
    g.stroke(frame, RGBA::rgb8(120, 70, 40), 3);
    const PaintPath glass = rounded(r, 11);
    vertical(g, glass, {RGBA::rgb8(255, 238, 188), RGBA::rgb8(255, 214, 140), RGBA::rgb8(236, 170, 96)});
}

void passenger(PaintContext& g) {
    const RGBA coat = RGBA::rgb8(40, 88, 170), coatDark = RGBA::rgb8(24, 56, 118);
    const RGBA skin = RGBA::rgb8(250, 212, 180), hat = RGBA::rgb8(214, 34, 52);
    g.save();
    g.clip(rounded({86, 92, 114, 96}, 11)); // inside the left window
    // Body and shoulders, ending left of the arm's patch.
    PaintPath body;
    body.moveTo({92, 200});
    body.cubicTo({92, 176}, {104, 166}, {122, 166});
    body.cubicTo({138, 166}, {148, 172}, {150, 180});
    body.lineTo({150, 200});
    body.close();
    vertical(g, body, {coat, coatDark});
    // Scarf.
    g.fill(rounded({108, 160, 30, 10}, 5), RGBA::rgb8(250, 250, 250));
    g.restore();
    // Head with a bobble hat.
    g.fillEllipse({104, 128, 34, 34}, skin);
    g.fillEllipse({111, 143, 5, 5}, RGBA::rgb8(60, 40, 40));
    g.fillEllipse({124, 143, 5, 5}, RGBA::rgb8(60, 40, 40));
    g.fillEllipse({108, 151, 6, 4}, RGBA::rgb8(255, 150, 150, 0.7f));
    g.fillEllipse({126, 151, 6, 4}, RGBA::rgb8(255, 150, 150, 0.7f));
    PaintPath smile;
    smile.moveTo({115, 154});
    smile.quadTo({120, 158}, {125, 154});
    g.stroke(smile, RGBA::rgb8(120, 50, 50), 1.6);
    PaintPath cap;
    cap.moveTo({102, 140});
    cap.cubicTo({102, 118}, {140, 116}, {140, 140});
    cap.close();
    g.fill(cap, hat);
    g.fill(rounded({100, 136, 42, 8}, 4), RGBA::rgb8(250, 250, 250));
    g.fillEllipse({114, 112, 12, 12}, RGBA::rgb8(250, 250, 250));
    // The waving arm: from the shoulder (152, 174) up to a mitten near (162, 153).
    PaintPath arm;
    arm.moveTo({152, 173});
    arm.quadTo({158, 166}, {161, 157});
    g.stroke(arm, coatDark, 9);
    g.stroke(arm, coat, 6.5);
    g.fillEllipse({156.5, 148.5, 11, 11}, hat);
    g.fillEllipse({158.5, 150, 4, 3}, RGBA(1, 1, 1, 0.5f));
}
} // namespace

Picture paintLiftCabin() {
    PaintContext g(width, height);
    if (!g.isValid()) return {};
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);

    // Roof with snow, where the hanger's yoke comes down.
    const PaintPath roof = rounded({70, 30, 244, 44}, 20);
    vertical(g, roof, {RGBA::rgb8(96, 60, 48), RGBA::rgb8(60, 34, 28)});
    PaintPath snow;
    snow.moveTo({74, 46});
    snow.cubicTo({80, 22}, {304, 22}, {310, 46});
    snow.cubicTo({290, 40}, {270, 52}, {250, 44});
    snow.cubicTo({220, 54}, {190, 40}, {160, 50});
    snow.cubicTo({130, 56}, {100, 40}, {74, 46});
    snow.close();
    vertical(g, snow, {RGBA::rgb8(255, 255, 255), RGBA::rgb8(214, 230, 246)});

    // Body.
    const PaintPath body = rounded({26, 62, 332, 214}, 34);
    vertical(g, body, {RGBA::rgb8(236, 72, 64), RGBA::rgb8(196, 32, 44), RGBA::rgb8(132, 16, 32)});
    g.stroke(body, RGBA::rgb8(92, 14, 24), 4);
    g.save();
    g.clip(body);
    g.fillRect({20, 206, 344, 16}, RGBA::rgb8(240, 196, 90)); // gold band
    g.fillRect({20, 222, 344, 3}, RGBA::rgb8(150, 96, 30, 0.7f));
    g.fillRect({20, 62, 344, 10}, RGBA(1, 1, 1, 0.16f)); // top sheen
    g.restore();

    window(g, {86, 92, 114, 96});
    window(g, {224, 92, 114, 96});
    passenger(g);
    // A warm lamp hanging in the right window.
    g.fillEllipse({262, 112, 16, 16}, RGBA::rgb8(255, 250, 220));

    // Floor and runners.
    const PaintPath floor = rounded({40, 268, 304, 18}, 9);
    vertical(g, floor, {RGBA::rgb8(80, 46, 36), RGBA::rgb8(44, 24, 20)});
    for (CGFloat x : {60.0, 300.0}) g.fillEllipse({x, 240, 24, 24}, RGBA::rgb8(250, 220, 140, 0.9f));
    return g.picture();
}

} // namespace kestrove::artwork
