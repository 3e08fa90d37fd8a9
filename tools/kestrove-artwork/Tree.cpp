// The toy Christmas tree, 169 x 260 pixels, standing on pixel (84.5, 250). Its boughs, ornaments, star and
// pot are painted on exactly the outlines the tree's pieces are later cut along. The tree's twelve lights
// are the star and eleven lit glass baubles, where the tree's drawing lays its glows; the other ornaments
// are plain baubles. Below row 236 there is nothing but the pot.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Artwork.h"
#include "Rig.h"
#include "core/Seeded.h"
#include "render/TreeArt.h"

namespace kestrove::artwork {

namespace {
using namespace TreeArt;

const RGBA ornamentColors[][2] = {
    {RGBA::rgb8(255, 120, 120), RGBA::rgb8(170, 16, 40)},   // red
    {RGBA::rgb8(255, 236, 150), RGBA::rgb8(196, 128, 20)},  // gold
    {RGBA::rgb8(150, 200, 255), RGBA::rgb8(24, 70, 160)},   // blue
    {RGBA::rgb8(255, 255, 255), RGBA::rgb8(150, 160, 180)}, // silver
    {RGBA::rgb8(255, 160, 230), RGBA::rgb8(150, 30, 120)},  // plum
};

// A stroke kept inside the shape, so that the outline belongs to the piece cut along it.
void innerLine(PaintContext& g, const PaintPath& shape, const RGBA& color, CGFloat width) {
    g.save();
    g.clip(shape);
    g.stroke(shape, color, 2 * width);
    g.restore();
}

void paintBough(PaintContext& g, int n, const Ellipse& e) {
    const PaintPath shape = boughShape(n, e);
    vertical(g, shape, {RGBA::rgb8(92, 178, 96), RGBA::rgb8(30, 122, 64), RGBA::rgb8(12, 74, 48)});
    innerLine(g, shape, RGBA::rgb8(8, 58, 40), 0.9);
    // Needles: short strokes fanning out from the bough's middle, inside its outline.
    Seeded rng{uint64_t(9100 + n)};
    g.save();
    g.clip(shape);
    const int count = int((e.rx + e.ry) * 1.4);
    for (int i = 0; i < count; ++i) {
        const CGFloat a = rng.range(0, 2 * std::numbers::pi);
        const CGFloat s = rng.range(0.35, 0.95);
        const CGFloat len = rng.range(4, 8);
        const CGPoint p{e.cx + s * e.rx * std::cos(a), e.cy + s * e.ry * std::sin(a)};
        const CGFloat out = std::atan2(p.y - e.cy + 4, p.x - e.cx);
        PaintPath needle;
        needle.moveTo(p);
        needle.lineTo({p.x + len * std::cos(out), p.y + len * std::sin(out)});
        const bool light = std::sin(a) < 0; // upper half catches the light
        g.stroke(needle, light ? RGBA::rgb8(140, 214, 130, 0.8f) : RGBA::rgb8(10, 60, 40, 0.6f), 1.1);
    }
    // A little snow on the upper rim.
    PaintPath snow;
    snow.addEllipse({e.cx - e.rx * 0.55, e.cy - e.ry * 0.95, e.rx * 1.1, e.ry * 0.55});
    g.fill(snow.intersected(shape), RGBA::rgb8(240, 248, 255, 0.55f));
    g.restore();
}

// The ornaments that are the tree's lit bulbs (the star is the twelfth).
constexpr int litRows[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 13, 16};
const RGBA litColors[][2] = {
    {RGBA::rgb8(255, 250, 214), RGBA::rgb8(246, 170, 40)},  // amber
    {RGBA::rgb8(255, 236, 220), RGBA::rgb8(236, 60, 70)},   // red
    {RGBA::rgb8(255, 252, 230), RGBA::rgb8(250, 206, 70)},  // gold
    {RGBA::rgb8(255, 240, 246), RGBA::rgb8(246, 110, 170)}, // pink
};

bool lit(int row) {
    return std::find(std::begin(litRows), std::end(litRows), row) != std::end(litRows);
}

// A lit glass bulb: a bright core fading to its colour, glowing onto the needles around it.
void paintLitOrnament(PaintContext& g, int row, int k) {
    const Ornament& o = ornaments[size_t(row)];
    PaintPath hanger;
    hanger.addRect({o.x - 1.3, o.hook, 2.6, o.y - o.hook});
    g.fill(hanger, RGBA::rgb8(214, 170, 70));
    const RGBA* c = litColors[size_t(k) % std::size(litColors)];
    softSpot(g, {o.x, o.y}, o.radius * 2.3, c[1], 0.45);
    PaintPath ball;
    ball.addEllipse({o.x - o.radius, o.y - o.radius, 2 * o.radius, 2 * o.radius});
    g.save();
    g.clip(ball);
    const RGBA stops[] = {RGBA::white, c[0], c[1]};
    g.radialGradient(Gradient::even(stops), {o.x - o.radius * 0.15, o.y - o.radius * 0.2}, 0, o.radius * 1.15,
                     {true, true});
    g.restore();
    innerLine(g, ball, c[1].withAlpha(0.9f), 0.5);
    g.fillEllipse({o.x - o.radius * 0.55, o.y - o.radius * 0.6, o.radius * 0.45, o.radius * 0.35},
                  RGBA(1, 1, 1, 0.95f));
}

void paintOrnament(PaintContext& g, int row) {
    const Ornament& o = ornaments[size_t(row)];
    PaintPath hanger;
    hanger.addRect({o.x - 1.3, o.hook, 2.6, o.y - o.hook});
    g.fill(hanger, RGBA::rgb8(214, 170, 70));
    const RGBA* c = ornamentColors[size_t(row) % std::size(ornamentColors)];
    PaintPath ball;
    ball.addEllipse({o.x - o.radius, o.y - o.radius, 2 * o.radius, 2 * o.radius});
    g.save();
    g.clip(ball);
    const RGBA stops[] = {c[0], c[1]};
    g.radialGradient(Gradient::even(stops), {o.x - o.radius * 0.35, o.y - o.radius * 0.4}, 0, o.radius * 1.5,
                     {true, true});
    g.restore();
    innerLine(g, ball, c[1].withAlpha(0.8f), 0.5);
    g.fillEllipse({o.x - o.radius * 0.55, o.y - o.radius * 0.6, o.radius * 0.5, o.radius * 0.4},
                  RGBA(1, 1, 1, 0.85f));
}

void paintStar(PaintContext& g) {
    const PaintPath shape = path(starLine);
    vertical(g, shape, {RGBA::rgb8(255, 246, 190), RGBA::rgb8(255, 206, 60), RGBA::rgb8(226, 132, 20)});
    innerLine(g, shape, RGBA::rgb8(150, 84, 16), 0.9);
    static constexpr CGFloat shine[] = {75, 33, 80, 31, 82.5, 24};
    g.save();
    g.clip(shape);
    g.stroke(PaintPath::polyline(shine, false), RGBA(1, 1, 1, 0.85f), 1.6);
    g.restore();
}

void paintPot(PaintContext& g) {
    const PaintPath shape = path(potLine);
    vertical(g, shape, {RGBA::rgb8(226, 76, 64), RGBA::rgb8(176, 30, 40), RGBA::rgb8(110, 16, 30)});
    g.save();
    g.clip(shape);
    g.fillRect({50, 210, 70, 15}, RGBA::rgb8(236, 104, 84)); // the rim
    g.fillRect({50, 224, 70, 1.4}, RGBA::rgb8(90, 14, 24, 0.7f));
    g.fillRect({50, 232, 70, 4}, RGBA::rgb8(232, 186, 80)); // a gold band
    g.fillRect({62, 214, 4, 32}, RGBA(1, 1, 1, 0.18f));     // a highlight
    g.restore();
    innerLine(g, shape, RGBA::rgb8(90, 14, 24), 0.9);
}
} // namespace

Picture paintToyTree() {
    PaintContext g(pictureWidth, pictureHeight);
    if (!g.isValid()) return {};
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);
    // The outer boughs' needles stop short of the picture's sides.
    PaintPath inside;
    inside.addRect({2, 0, pictureWidth - 4.0, CGFloat(pictureHeight)});
    g.clip(inside);
    // The trunk, hidden by the boughs but for a glimpse above the pot.
    g.fillRect({78, 190, 13, 24}, RGBA::rgb8(110, 66, 34));
    // Boughs from the top tier down, the middle one of each tier last, so lower tiers overlap upper ones.
    static constexpr int order[] = {0, 1, 2, 3, 5, 4, 6, 8, 7, 9, 11, 10, 12, 15, 13, 14};
    for (int n : order) paintBough(g, n, boughEllipses[size_t(n)]);
    int litCount = 0;
    for (size_t row = 0; row < ornaments.size(); ++row) {
        if (lit(int(row)))
            paintLitOrnament(g, int(row), litCount++);
        else
            paintOrnament(g, int(row));
    }
    paintStar(g);
    paintPot(g);
    return g.picture();
}

} // namespace kestrove::artwork
