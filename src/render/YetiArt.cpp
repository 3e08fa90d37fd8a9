/*
 * Draws two speech bubbles and a star as vector paths and registers them as sprites. Each sprite's
 * callback first calls inUnits(), so that the shapes can be written in design units and every
 * stroke gets round ends, then paints from back to front. The outline and letter functions only
 * build paths; bubble() and dizzyStar() decide colours, widths and layering.
 */
#include "render/YetiArt.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "render/SpriteBank.h"

namespace kestrove::YetiArt {

namespace {
constexpr uint32_t navy = 0x1a2940; // (26, 41, 64)
constexpr CGFloat unit = 3;

// Each call starts a new subpath, so one path can collect all the separate strokes of a word. A
// trailing odd number is ignored.
void polyline(PaintPath& p, std::initializer_list<CGFloat> xy) {
    const CGFloat* v = xy.begin();
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        if (i == 0)
            p.moveTo({v[0], v[1]});
        else
            p.lineTo({v[i], v[i + 1]});
    }
}

// The letter R with its stem at x.
void letterR(PaintPath& p, CGFloat x) {
    // The letter is laid out with its stem at 10 and shifted by d: a stem at 69 shifts everything
    // by 59.
    const CGFloat d = x - 10;
    polyline(p, {10 + d, 26, 10 + d, 11});
    p.moveTo({10 + d, 11});
    p.lineTo({15 + d, 11});
    p.cubicTo({21 + d, 11}, {21 + d, 19}, {15 + d, 19});
    p.lineTo({10 + d, 19});
    polyline(p, {14 + d, 19, 19 + d, 26});
}

PaintPath roarOutline() {
    PaintPath p;
    p.moveTo({18, 2.7});
    p.lineTo({78, 2.7});
    // The control points lie beyond the visible edge: this end bulges only to x 93.75, a quarter
    // of 78 plus three quarters of 99, which fits the sprite's 96 units with its stroke.
    p.cubicTo({99, 2.7}, {99, 33}, {78, 33});
    p.lineTo({49, 33});
    p.quadTo({44, 39}, {34, 40});
    p.quadTo({38, 36}, {37.5, 33});
    p.lineTo({18, 33});
    p.cubicTo({-2, 33}, {-2, 2.7}, {18, 2.7});
    p.close();
    return p;
}

PaintPath swatOutline() {
    static constexpr CGFloat xy[] = {3,  9,    14, 9,  12, 3,    25, 6,  32, 1.9, 40, 6,  55, 2,    54, 7,
                                     68, 5,    65, 14, 70, 18,   64, 22, 67, 29,  51, 27, 47, 31.5, 38, 28,
                                     30, 34.2, 30, 29, 17, 31.5, 18, 28, 3,  29,  7,  22, 2,  17,   7,  15};
    return PaintPath::polyline(xy, true);
}

PaintPath roarLetters() {
    PaintPath p;
    letterR(p, 10);
    polyline(p, {23, 26, 28, 11, 33, 26});
    polyline(p, {24.8, 21.6, 31.2, 21.6});
    polyline(p, {38, 26, 43, 11, 48, 26});
    polyline(p, {39.8, 21.6, 46.2, 21.6});
    polyline(p, {50, 11, 53, 26, 57, 15, 61, 26, 64, 11});
    letterR(p, 69);
    polyline(p, {85, 10, 84, 19.5});
    // A line only 0.4 long, which the round caps turn into the dot of the exclamation mark.
    polyline(p, {83.5, 25.4, 83.5, 25.8});
    return p;
}

PaintPath swatLetters() {
    PaintPath p;
    polyline(p, {21, 11, 14, 11, 14, 24, 21, 24});
    polyline(p, {14, 17.4, 19.4, 17.4});
    polyline(p, {34, 11, 27, 11, 27, 24, 34, 24});
    polyline(p, {27, 17.4, 32.4, 17.4});
    polyline(p, {40, 11, 40, 24});
    // One stroke for both arms of the K: down to the stem, back up along the arm, then out to the
    // foot.
    polyline(p, {48.5, 10.8, 40, 18.7, 42.5, 16.6, 49, 24});
    polyline(p, {57, 10, 56, 18.1});
    polyline(p, {55.5, 23.5, 55.5, 23.8});
    return p;
}

void inUnits(PaintContext& g) {
    g.scale(unit, unit);
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);
}
} // namespace

PaintPath Paint::path(std::span<const CGFloat> xy) const {
    return PaintPath::polyline(xy, false);
}

void Paint::wash(const PaintPath& p, std::span<const uint32_t> colors) const {
    const CGRect b = p.bounds();
    if (b.isNull() || colors.empty()) return;
    std::vector<RGBA> list;
    for (uint32_t c : colors) list.push_back(rgbHex(c));
    // The clip would otherwise stay in force and cut off the outline stroked afterwards.
    g.save();
    g.clip(p);
    g.linearGradient(Gradient::even(list), {b.midX(), b.minY()}, {b.midX(), b.maxY()}, {true, true});
    g.restore();
}

void Paint::fill(const PaintPath& p) const {
    g.fill(p, RGBA::white);
}

void bubble(const Paint& paint, bool swat) {
    PaintContext& g = paint.g;
    const PaintPath outline = swat ? swatOutline() : roarOutline();
    // The shadow goes first, 1.6 units lower, so the wash covers its inner part and a strip shows
    // only below the outline's lower edges.
    g.stroke(outline.translated(0, 1.6), rgbHex(navy, 0.24f), 2.4);
    if (swat) {
        const uint32_t colors[] = {0xffffff, 0xfff2ac};
        paint.wash(outline, colors);
    } else {
        const uint32_t colors[] = {0xffffff, 0xffffff, 0xe5f4ff};
        paint.wash(outline, colors);
    }
    g.stroke(outline, rgbHex(navy), 2.2);
    const PaintPath letters = swat ? swatLetters() : roarLetters();
    // The wide navy stroke lies under the narrower coloured one and leaves a rim of (4.55 - 2.55)
    // / 2 = 1 unit on each side.
    g.stroke(letters, rgbHex(navy), 4.55);
    g.stroke(letters, swat ? RGBA::rgb8(255, 103, 36) : RGBA::rgb8(234, 32, 61), 2.55);
}

void dizzyStar(const Paint& paint) {
    PaintContext& g = paint.g;
    PaintPath star;
    for (int i = 0; i < 10; ++i) {
        // Tips and notches alternate every 36 degrees, clockwise from the top. The first tip is at
        // (10, 1.1) and the first notch near (12.9, 6.3).
        const CGFloat r = i % 2 == 0 ? 9.2 : 4.9;
        const CGFloat a = i * std::numbers::pi / 5;
        const CGPoint p{10 + r * std::sin(a), 10.3 - r * std::cos(a)};
        if (i == 0)
            star.moveTo(p);
        else
            star.lineTo(p);
    }
    star.close();
    const uint32_t colors[] = {0xfffac0, 0xffdf30, 0xf88b16};
    paint.wash(star, colors);
    g.stroke(star, RGBA::rgb8(134, 64, 22), 1.4);
    static constexpr CGFloat shine[] = {5.2, 9.2, 8.4, 8.6, 9.9, 5.4};
    g.stroke(paint.path(shine), RGBA::white, 1.55);
    PaintPath dot;
    dot.addEllipse({6.8, 7.9, 2.2, 2.2});
    paint.fill(dot);
}

void registerSprites(SpriteBank& bank) {
    // Sizes here are pixels, three to a unit: 288 x 132 gives the bubble 96 x 44 units. The lowest
    // shadow reaches 40 + 1.6 + 1.2 = 42.8, so a longer tail would need a taller sprite.
    bank.paint("yetiArt.roarBubble", 288, 132, [](PaintContext& g) {
        inUnits(g);
        bubble(Paint{g}, false);
    });
    bank.paint("yetiArt.swatBubble", 216, 114, [](PaintContext& g) {
        inUnits(g);
        bubble(Paint{g}, true);
    });
    bank.paint("yetiArt.dizzyStar", 60, 60, [](PaintContext& g) {
        inUnits(g);
        dizzyStar(Paint{g});
    });
}

} // namespace kestrove::YetiArt
