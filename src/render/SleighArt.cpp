/*
 * Paints a star and, for each gift paper, a box and a lid from fixed coordinates, and hands them
 * to the sprite bank as tiles. registerSprites has the bank create each bitmap, inUnits sets the
 * drawing scale, and the shape functions layer fills and strokes through Ink, later shapes
 * covering earlier ones. It has to run before the bank is finished, because painting is ignored
 * once the atlas exists.
 */
#include "render/SleighArt.h"

#include <cmath>
#include <numbers>
#include <string>

#include "render/SpriteBank.h"

namespace kestrove::SleighArt {

namespace {
struct Papers {
    Palette paper, ribbon;
};
// Indexed in step with `boxes`: entry i colours key i, so a new key needs an entry at the same
// place here.
constexpr Papers palettes[] = {
    {{0xfffcf0, 0xffebcd, 0xdbab7e}, {0xff5d49, 0xd81433, 0x82082c}},
    {{0x4cd9ab, 0x00857a, 0x004052}, {0xffffb2, 0xffbe38, 0xd06013}},
    {{0xff7060, 0xc20c34, 0x760025}, {0xfffdf1, 0xfff1cb, 0xd8966c}},
};

PaintPath rounded(CGFloat x, CGFloat y, CGFloat w, CGFloat h, CGFloat r) {
    PaintPath p;
    p.addRoundedRect({x, y, w, h}, r);
    return p;
}

PaintPath poly(std::initializer_list<CGFloat> xy, bool closed) {
    return PaintPath::polyline(std::span<const CGFloat>(xy.begin(), xy.size()), closed);
}

// One unit is 3 pixels, so a 108 x 108 bitmap is 36 x 36 units and a 120 x 66 one is 40 x 22.
// Stroke widths scale too: 1.7 units give 5.1 pixels.
void inUnits(PaintContext& g) {
    g.scale(3, 3);
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);
}
} // namespace

void Ink::fill(const PaintPath& p, uint32_t rgb, CGFloat alpha) const {
    g.fill(p, rgbHex(rgb, float(alpha)), FillRule::nonZero);
}

void Ink::line(const PaintPath& p, uint32_t rgb, CGFloat width) const {
    g.stroke(p, rgbHex(rgb), width);
}

void Ink::shade(const PaintPath& p, const Palette& colors) const {
    const CGRect b = p.bounds();
    // An empty path has no bounds to run the gradient across.
    if (b.isNull()) return;
    const RGBA list[] = {rgbHex(colors[0]), rgbHex(colors[1]), rgbHex(colors[2])};
    // A clip can only be narrowed, so restoring the saved state is what frees later drawing from
    // this path.
    g.save();
    g.clip(p);
    g.linearGradient(Gradient::even(list), {b.midX(), b.minY()}, {b.midX(), b.maxY()}, {true, true});
    g.restore();
}

PaintPath star(CGFloat cx, CGFloat cy, CGFloat outer, CGFloat inner) {
    PaintPath p;
    for (int i = 0; i < 10; ++i) {
        const CGFloat r = i % 2 == 0 ? outer : inner;
        // Angles run clockwise from straight up, since y points down. For star(18, 19, 17, 9), i =
        // 0 gives (18, 2) and i = 1, at 36 degrees on the inner radius, about (23.3, 11.7).
        const CGFloat a = i * std::numbers::pi / 5;
        const CGPoint q{cx + r * std::sin(a), cy - r * std::cos(a)};
        if (i == 0)
            p.moveTo(q);
        else
            p.lineTo(q);
    }
    p.close();
    return p;
}

void wish(const Ink& ink) {
    const PaintPath s = star(18, 19, 17, 9);
    ink.shade(s, {0xfff0c4, 0xffea70, 0xff9723});
    ink.line(s, 0xfffcbd, 1.7);
    // The three translucent facets share the corner (18, 20), just below the star's centre.
    ink.fill(poly({18, 4, 18, 20, 15, 12}, true), 0xffffee, 0.92);
    ink.fill(poly({18, 20, 33, 14, 27, 22, 28, 32}, true), 0xff9033, 0.63);
    ink.fill(poly({18, 20, 8, 32, 10, 21}, true), 0xfff7ce, 0.72);
    ink.line(poly({5, 14, 13, 13, 17, 5}, false), 0xffffff, 1.8);
}

void box(const Ink& ink, const Palette& paper, const Palette& ribbon) {
    const PaintPath body = rounded(4, 0, 32, 18.5, 2);
    ink.shade(body, paper);
    ink.line(body, 0x6c313b, 1.2);
    ink.fill(rounded(30, 1, 5.5, 16.7, 1), 0x430f25, 0.17);
    ink.shade(rounded(15.5, 0, 8.5, 18.5, 0.7), ribbon);
    ink.fill(rounded(17, 1, 1.6, 16, 0.3), 0xfff5d1, 0.6);
    // Drawn after the ribbon, so this dark strip shades the paper and the ribbon alike.
    ink.fill(rounded(4, 0, 32, 4, 1), 0x4a1620, 0.25);
    ink.fill(star(9, 9, 2.7, 1.3), 0xffffff, 0.8);
    ink.fill(star(28, 9, 2.7, 1.3), 0xffffff, 0.8);
}

void lid(const Ink& ink, const Palette& paper, const Palette& ribbon) {
    // The bow comes first so that the band, from y = 12 down, and then the knot cover its lower
    // middle, where its curves meet.
    PaintPath bow;
    bow.moveTo({20, 13});
    bow.cubicTo({17, 1}, {4, -2}, {5, 7});
    bow.quadTo({6, 15}, {20, 14});
    bow.cubicTo({35, 14}, {38, 5}, {32, 2});
    bow.quadTo({25, 0}, {20, 13});
    bow.close();
    ink.shade(bow, ribbon);
    ink.line(bow, 0x763121, 1.2);

    PaintPath loops;
    loops.moveTo({16, 11});
    loops.quadTo({11, 4}, {8, 7});
    loops.quadTo({7, 10}, {16, 11});
    loops.close();
    // Starts a second subpath, so both loops are filled in one call.
    loops.moveTo({24, 11});
    loops.quadTo({30, 4}, {32, 7});
    loops.quadTo({33, 10}, {24, 11});
    loops.close();
    ink.fill(loops, 0x690926, 0.71);

    const PaintPath band = rounded(1.5, 12, 37, 9, 1.8);
    ink.shade(band, paper);
    ink.line(band, 0x542239, 1.1);
    const PaintPath knot = rounded(15, 9, 10, 12, 1.8);
    ink.shade(knot, ribbon);
    ink.line(knot, 0x77312b, 0.7);
    PaintPath shine;
    for (auto [x0, y0, x1, y1] :
         {std::array<CGFloat, 4>{4, 14, 12, 14}, {17, 11, 21, 11}, {27, 14, 34, 14}}) {
        // Each highlight begins with its own moveTo, which keeps the three strokes unconnected.
        // The middle one sits higher, at y = 11, because the knot rises above the band.
        shine.moveTo({x0, y0});
        shine.lineTo({x1, y1});
    }
    ink.line(shine, 0xfffad6, 1.15);
}

void registerSprites(SpriteBank& bank) {
    bank.paint("sleigh.wish", 108, 108, [](PaintContext& g) {
        inUnits(g);
        wish(Ink{g});
    });
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Papers& p = palettes[i];
        // The bank runs the lambda before paint returns, so capturing `p` by reference is enough.
        bank.paint(boxes[i], 120, 60, [&](PaintContext& g) {
            inUnits(g);
            box(Ink{g}, p.paper, p.ribbon);
        });
        bank.paint(std::string(boxes[i]) + ".lid", 120, 66, [&](PaintContext& g) {
            inUnits(g);
            lid(Ink{g}, p.paper, p.ribbon);
        });
    }
}

} // namespace kestrove::SleighArt
