/*
 * Paints snow and coal onto a canvas and fades finished pictures. paintSnow works in layers: the
 * shaded body first, then, clipped to the shape, the bounced light, the dimples and the glints,
 * and last the outline. The marks are scattered by a generator started from the caller's seed, so
 * the same arguments repeat the same marks. Dimples and glints share that generator, so changing
 * the draws for one moves the marks that follow.
 */
#include "Snow.h"

#include <cmath>

namespace kestrove::artwork {

Tone snowTone() {
    return Tone::of(0xffffff, 0xe8f0fa, 0xa9bfdc);
}

void paintSnow(PaintContext& g, const PaintPath& shape, uint64_t seed, CGVector light, CGFloat width,
               CGFloat texture) {
    const CGRect b = shape.bounds();
    if (b.isNull()) return;
    const CGFloat size = std::min(b.width(), b.height());
    paintShape(g, shape, snowTone(), {0.24, 0.55, 0, ink, light});
    g.save();
    g.clip(shape);
    // Light thrown back from the snow below, along the rim turned away from the sun.
    const CGFloat d = size * 0.07;
    g.fill(shape.subtracted(shape.translated(light.dx * d, light.dy * d)), RGBA(0.93f, 0.97f, 1, 0.3f));
    Seeded random{seed};
    // One dimple is tried per 900 square pixels of the bounds: at a texture of 1, a 90 x 100 shape
    // gets 10 tries and a 20 x 20 shape none.
    const int dimples = int(texture * b.width() * b.height() / 900);
    for (int i = 0; i < dimples; ++i) {
        const CGPoint p{random.range(b.minX(), b.maxX()), random.range(b.minY(), b.maxY())};
        const CGFloat r = random.range(0.03, 0.08) * size, a = random.range(0.025, 0.055);
        // More of them, and stronger, on the shaded side.
        const CGFloat side = ((p.x - b.midX()) * -light.dx + (p.y - b.midY()) * -light.dy) / size;
        // A point on the shaded side with side at 0.25 is kept up to a draw of 0.8, its mirror
        // point toward the light only up to 0.3.
        if (!shape.contains(p) || random.next() > 0.55 + side) continue;
        softSpot(g, p, r * 1.3, r, coolShadow, a);
        softSpot(g, offset(p, light.dx * r * 0.5, light.dy * r * 0.5), r * 0.9, r * 0.6, RGBA::white,
                 a * 1.6);
    }
    const int glints = int(texture * 5);
    for (int i = 0; i < glints; ++i) {
        const CGPoint p{
            b.midX() + b.width() * (light.dx * random.range(0.1, 0.45) + random.range(-0.18, 0.18)),
            b.midY() + b.height() * (light.dy * random.range(0.1, 0.45) + random.range(-0.18, 0.18))};
        if (!shape.contains(p)) continue;
        const CGFloat r = random.range(0.008, 0.016) * size + 0.6;
        g.fillEllipse({p.x - r, p.y - r, 2 * r, 2 * r}, RGBA::white);
    }
    g.restore();
    if (width > 0) outline(g, shape, width);
}

Picture faded(const Picture& picture, CGFloat k) {
    if (picture.isEmpty()) return picture;
    std::vector<uint8_t> bytes(picture.bytes(),
                               picture.bytes() + size_t(picture.width()) * size_t(picture.height()) * 4);
    const double f = std::clamp(k, 0.0, 1.0);
    // Colour and alpha shrink by the same factor, so a premultiplied colour still never exceeds
    // its alpha.
    for (uint8_t& v : bytes) v = uint8_t(std::lround(v * f));
    return Picture(picture.width(), picture.height(), std::move(bytes));
}

void paintCoal(PaintContext& g, CGPoint c, CGFloat r, uint64_t seed) {
    Seeded random{seed};
    const PaintPath lump = lumpy(c, r, r * 0.9, 7, random, 0.16);
    paintShape(g, lump, Tone::of(0x6a7088, 0x2c2f3c, 0x12141c), {0.2, 0.25, std::max(1.5, r * 0.16)});
    g.fillEllipse({c.x - r * 0.55, c.y - r * 0.55, r * 0.45, r * 0.32}, RGBA(1, 1, 1, 0.75f));
}

} // namespace kestrove::artwork
