/*
 * Paints two sprites from vector shapes and hands each to the bank as a painting callback with its
 * pixel size. The heart is drawn in 16 units and scaled by three to fill 48 pixels, while the note
 * is drawn in pixels. `heart` strokes with the line cap and join its caller has set; `note` sets
 * its own.
 */
#include "render/FolkArt.h"

#include "render/SpriteBank.h"

namespace kestrove::FolkArt {

void Brush::fill(const PaintPath& p, uint32_t rgb, CGFloat alpha) const {
    g.fill(p, rgbHex(rgb, float(alpha)), FillRule::nonZero);
}

void heart(const Brush& brush) {
    PaintContext& g = brush.g;
    PaintPath shape;
    shape.moveTo({8, 14.7});
    shape.cubicTo({-6, 5}, {4, -2}, {8, 4.1});
    shape.cubicTo({12, -2}, {22, 5}, {8, 14.7});
    shape.close();
    g.save();
    // The clip holds the gradient inside the heart. It is undone before the outline is stroked,
    // which would otherwise lose the half of its width that lies outside the shape.
    g.clip(shape);
    const RGBA colors[] = {RGBA::rgb8(255, 179, 152), RGBA::rgb8(255, 83, 107), RGBA::rgb8(207, 18, 73)};
    // Extended at both ends: the tip at y 14.7 lies past the gradient's end and would stay
    // unpainted.
    g.linearGradient(Gradient::even(colors), {7, 1.7}, {9, 14}, {true, true});
    g.restore();
    g.stroke(shape, RGBA::rgb8(168, 40, 70), 0.85);
    PaintPath shine;
    shine.addEllipse({2.95, 3.47, 3.3, 2.06});
    brush.fill(shine, 0xffffff, 0.9);
    PaintPath glint;
    glint.addEllipse({2.58, 5.75, 1.24, 1.3});
    brush.fill(glint, 0xffeadc);
}

void note(const Brush& brush) {
    PaintContext& g = brush.g;
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);
    static constexpr CGFloat stem[] = {21, 45, 21, 14, 48, 9, 48, 40};
    static constexpr CGFloat beam[] = {22, 17, 47, 12};
    const PaintPath stems = PaintPath::polyline(stem, false), beams = PaintPath::polyline(beam, false);
    struct Layer {
        uint32_t color;
        CGRect heads[2];
        CGFloat stem, beam;
    } layers[] = {{0x1b3350, {{5.5, 37.5, 20, 17}, {32.5, 32.5, 20, 17}}, 10, 13},
                  {0xfff3cf, {{8, 40, 15, 12}, {35, 35, 15, 12}}, 5, 8}};
    // The dark layer goes first and the pale one over it, 2.5 pixels smaller on each side, which
    // leaves a dark rim: stems 10 wide under 5, heads 20 x 17 under 15 x 12.
    for (const Layer& l : layers) {
        for (const CGRect& r : l.heads) {
            PaintPath head;
            head.addEllipse(r);
            brush.fill(head, l.color);
        }
        g.stroke(stems, rgbHex(l.color), l.stem);
        g.stroke(beams, rgbHex(l.color), l.beam);
    }
}

void registerSprites(SpriteBank& bank) {
    bank.paint("folk.heart", 48, 48, [](PaintContext& g) {
        g.scale(3, 3);
        g.setLineCap(LineCap::round);
        g.setLineJoin(LineJoin::round);
        heart(Brush{g});
    });
    bank.paint("folk.note", 60, 60, [](PaintContext& g) { note(Brush{g}); });
}

} // namespace kestrove::FolkArt
