// The cable car's sprites: the cabin picture, and the hanger and trolley wheel painted in code.
#include <array>
#include <cmath>

#include "render/Paint.h"
#include "render/SpriteBank.h"
#include "visitors/holiday/AlpineLift.h"

namespace kestrove {

namespace {

constexpr CGFloat pi = 3.141592653589793;

RGBA rgb(int r, int g, int b, float a = 1) {
    return RGBA::rgb8(r, g, b, a);
}

// Strokes `path` dark, fills the outline of it stroked at `inner` with a three-colour gradient running past
// both ends, and lays a thin highlight along it, shifted up and to the left.
void bar(PaintContext& g, const PaintPath& path, CGFloat outer, CGFloat inner,
         const std::array<RGBA, 3>& ramp, CGVector shine, CGFloat shineWidth) {
    g.stroke(path, rgb(74, 26, 22, 0.75f), outer);
    g.save();
    g.clip(path.stroked(inner, LineCap::round, LineJoin::round));
    g.linearGradient(Gradient::even(ramp), {-10, 0}, {13, 26}, {true, true});
    g.restore();
    g.stroke(path.translated(shine.dx, shine.dy), rgb(255, 243, 220, 0.55f), shineWidth);
}

void disc(PaintContext& g, CGPoint c, CGFloat r, const RGBA& color) {
    g.fillEllipse({c.x - r, c.y - r, 2 * r, 2 * r}, color);
}

} // namespace

void AlpineLift::registerSprites(SpriteBank& bank) {
    bank.addImage("lift.cabin", "lift-cabin");
    bank.paint("lift.hanger", 336, 304, paintHanger);
    bank.paint("lift.wheel", 112, 112, paintWheel);
}

// One unit is 8 pixels; the picture spans x -21...21 and y -4...34, the hanging point at the stem's top (0,
// 0).
void AlpineLift::paintHanger(PaintContext& g) {
    g.scale(8, 8);
    g.translate(21, 4);
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);

    PaintPath yoke;
    yoke.moveTo({-15.5, 31});
    yoke.cubicTo({-14, 21}, {-4, 20}, {0, 13});
    yoke.cubicTo({4, 20}, {14, 21}, {15.5, 31});
    bar(g, yoke, 4, 3.3, {rgb(224, 74, 60), rgb(184, 31, 34), rgb(118, 14, 24)}, {-0.66, -0.528}, 0.66);

    PaintPath stem;
    stem.moveTo({0, 0});
    stem.lineTo({0, 14});
    bar(g, stem, 5.1, 4.4, {rgb(255, 221, 147), rgb(217, 155, 63), rgb(140, 84, 32)}, {-0.88, -0.704}, 0.88);

    disc(g, {0, 14}, 3.7, rgb(107, 59, 28));
    disc(g, {0, 14}, 3.4, rgb(184, 116, 40));
    disc(g, {0, 14}, 2.5, rgb(242, 194, 104));
    disc(g, {0, 14}, 1.1, rgb(255, 240, 196));
}

void AlpineLift::paintWheel(PaintContext& g) {
    g.translate(56, 56);
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);
    disc(g, {0, 0}, 51, rgb(90, 44, 24));
    disc(g, {0, 0}, 47, rgb(201, 138, 54));
    disc(g, {0, 0}, 43, rgb(243, 201, 116));
    disc(g, {0, 0}, 35, rgb(107, 59, 28));
    for (int k = 0; k < 5; ++k) {
        const CGFloat a = k * 2 * pi / 5;
        PaintPath spoke;
        spoke.moveTo({0, 0});
        spoke.lineTo({36 * std::cos(a), 36 * std::sin(a)});
        g.stroke(spoke, rgb(229, 175, 85), 11);
    }
    disc(g, {0, 0}, 15, rgb(140, 84, 32));
    disc(g, {0, 0}, 12, rgb(196, 39, 42));
    g.fillEllipse({-6, -6, 8, 8}, rgb(255, 156, 134));
}

} // namespace kestrove
