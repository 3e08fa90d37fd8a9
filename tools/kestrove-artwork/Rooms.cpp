// The scene pictures indoors: by the fire in a log cabin, cocoa on a window sill, the toy workshop. The same
// house style as the landscapes: navy outlines, light from the upper left (and from the fire and the lamps),
// cool shadows.
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>
#include <vector>

#include "SceneKit.h"

namespace kestrove::artwork::scenery {

namespace {

// Paints three indoor pictures entirely from code, layer upon layer: a hearth, a window sill with
// mugs, and a workbench under a lamp. Small helpers draw one piece each (wall, floor, window, mug,
// toy) at a given place and size, and the three functions at the end call them from back to front,
// so whatever is drawn later hides what lies beneath and the order of calls is part of the
// picture. The shared state is the paint context, where a clip set after a save lasts until the
// matching restore. y grows downward, so heights above a foot are subtracted. Random variation
// comes from generators started with fixed seeds and read in sequence, so adding or dropping one
// draw shifts the ones after it.
constexpr CGFloat pi = std::numbers::pi;

// A wall of round logs from y0 to y1, each lit along its top and dark along its underside.
void logWall(PaintContext& g, CGFloat y0, CGFloat y1, CGFloat log, const Tone& wood, uint64_t seed) {
    // The wall is not clipped to y0 and y1. The first log may begin up to one log height above y0
    // and the last may run past y1, so whatever borders the wall has to be painted afterwards to
    // cover the overrun.
    Seeded r{seed};
    // This dark ground shows through the 4 units left between neighbouring logs, since a band
    // stops 2 short of its log at top and bottom.
    g.fill(rect(0, y0, W, y1), wood.dark);
    // Starting a random part of a log above y0 makes the top one look cut off. With y0 = 0, log =
    // 112 and a draw of 50, the logs start at -50, 62, 174 and so on.
    for (CGFloat y = y0 - r.range(0, log); y < y1; y += log) {
        const PaintPath band = rect(-10, y + 2, W + 10, y + log - 2);
        g.save();
        g.clip(band);
        g.linearGradient(Gradient{{{0, wood.light}, {0.35, wood.base}, {1, mix(wood.dark, coolShadow, 0.2)}}},
                         {0, y}, {0, y + log});
        // Grain along the log.
        for (int i = 0; i < 5; ++i) {
            // Grain lines keep to the middle of the log, 25 to 80 percent down, away from the edge
            // strokes. x0 may be as low as -200, so some lines enter from beyond the left edge.
            const CGFloat gy = y + log * r.range(0.25, 0.8), x0 = r.range(-200, W), len = r.range(300, 900);
            g.stroke(smoothOpen(std::array{CGPoint{x0, gy}, CGPoint{x0 + len * 0.5, gy + r.range(-4, 4)},
                                           CGPoint{x0 + len, gy}}),
                     wood.dark.withAlpha(0.25f), 2.5);
        }
        // The clip has to go before the edge lines are drawn: they run exactly along the band's
        // border, and the clip would cut off half their width.
        g.restore();
        g.stroke(smoothOpen(std::array{CGPoint{-10, y + 2}, CGPoint{W + 10, y + 2}}), ink.withAlpha(0.8f), 3);
        g.stroke(smoothOpen(std::array{CGPoint{-10, y + log - 2}, CGPoint{W + 10, y + log - 2}}),
                 ink.withAlpha(0.6f), 2);
    }
}

// Floorboards from the wall's foot at `top` to the bottom, running toward the vanishing point.
void floorBoards(PaintContext& g, CGFloat top, CGPoint vanish, const Tone& wood, uint64_t seed) {
    // Needs vanish.y above `top` and `top` above H. If vanish.y equalled H, the perspective
    // fraction below would divide by zero.
    Seeded r{seed};
    g.save();
    g.clip(rect(0, top, W, H));
    g.linearGradient(Gradient{{{0, wood.dark}, {0.4, wood.base}, {1, mix(wood.base, wood.dark, 0.5)}}},
                     {0, top}, {0, H});
    // Gives 29 seams, 190 apart along the bottom edge, reaching 2660 to either side of the
    // vanishing point so that the slanting outer ones still fill the corners.
    for (int i = -14; i <= 14; ++i) {
        const CGFloat x = vanish.x + i * 190;
        // b is the seam's end at the bottom; a is where the line from b to the vanishing point
        // crosses `top`. If `top` lies halfway between vanish.y and H, the fraction is 0.5, and
        // the seam for i = 1 stands 95 from vanish.x at the wall and 190 at the bottom.
        const CGPoint a{vanish.x + (x - vanish.x) * (top - vanish.y) / (H - vanish.y), top}, b{x, H};
        g.stroke(smoothOpen(std::array{a, b}), ink.withAlpha(0.55f), 2.6);
        // The highlight sits 3 beside the seam at the wall and 6 at the bottom, widening toward
        // the viewer as the boards do.
        g.stroke(smoothOpen(std::array{offset(a, 3, 0), offset(b, 6, 0)}), wood.light.withAlpha(0.25f), 2);
        // Board ends, staggered.
        for (int k = 0; k < 3; ++k) {
            // The same t is used on this seam and on the next one 190 further right. Both run from
            // height `top` to height H, so equal t means equal height and the board's end comes
            // out level.
            const CGFloat t = r.range(0.1, 0.95);
            const CGPoint e0 = lerp(a, b, t),
                          e1 =
                              lerp({vanish.x + (x + 190 - vanish.x) * (top - vanish.y) / (H - vanish.y), top},
                                   {x + 190, H}, t);
            g.stroke(smoothOpen(std::array{e0, e1}), ink.withAlpha(0.35f), 2);
        }
    }
    // The line at the wall's foot waits for the restore, because the clip begins at `top` and
    // would remove its upper half.
    g.restore();
    g.stroke(smoothOpen(std::array{CGPoint{-10, top}, CGPoint{W + 10, top}}), ink, 4);
}

// A snowy night as seen through a window: hills, pines and falling snow inside `frame`.
void nightView(PaintContext& g, CGRect frame, uint64_t seed, const RGBA& top, const RGBA& bottom) {
    // Nothing here clips to `frame`. The hills start 20 outside it and the trees may stick out, so
    // the caller must have set a clip first, as roomWindow does before it calls its view.
    const CGFloat x0 = frame.minX(), y0 = frame.minY(), w = frame.width(), h = frame.height();
    // CGRect holds an origin and a size, while rect() takes two opposite corners, hence the sums.
    // The flat fill covers the bottom fifth, which the sky gradient on the next line leaves out.
    g.fill(rect(x0, y0, x0 + w, y0 + h), bottom);
    vertical(g, rect(x0, y0, x0 + w, y0 + h * 0.8), {top, bottom});
    Seeded r{seed};
    for (int i = 0; i < 30; ++i)
        g.fill(circle({x0 + r.range(0, w), y0 + r.range(0, h * 0.5)}, r.range(1, 2.4)), RGBA(1, 1, 1, 0.7f));
    // The glow goes down before the disc so that the disc keeps a crisp edge. In a frame at (1960,
    // 330) measuring 400 by 520, the moon stands at (2240, 434) with a radius of 20.
    softSpot(g, {x0 + w * 0.7, y0 + h * 0.2}, w * 0.25, rgbHex(0xfff4d8), 0.35);
    g.fill(circle({x0 + w * 0.7, y0 + h * 0.2}, w * 0.05), rgbHex(0xfff4dc));
    const RGBA haze = mix(bottom, RGBA::white, 0.3);
    const SnowTone snow{rgbHex(0xe8f0ff), rgbHex(0xa8b8dc), rgbHex(0x5a6a98)};
    const Plane far{haze, 0.45, 1.2, 0.4}, near{haze, 0.15, 2, 0.6};
    // The far skyline: nine points from 20 left of the frame to 20 right of it, between 56 and 68
    // percent of the way down. The seed is added to the sine's phase, so another seed gives other
    // hills.
    std::vector<CGPoint> q;
    for (int i = 0; i <= 8; ++i)
        q.push_back({x0 - 20 + (w + 40) * i / 8, y0 + h * (0.62 + 0.06 * std::sin(i * 1.3 + seed))});
    // The Ground spans the picture; draw it clipped to the window.
    const Ground hills(q);
    snowBank(g, hills, far, snow, h * 0.12);
    // The pines come after their bank and are rooted 2 to 10 percent of the height below its
    // crest, so they stand on the snow rather than hover over its edge.
    for (int i = 0; i < 7; ++i) {
        const CGFloat x = x0 + w * r.range(0.02, 0.98);
        pine(g, far, {x, hills.at(x) + h * r.range(0.02, 0.1)}, h * r.range(0.16, 0.26), seed + uint64_t(i),
             Tone::of(0x2a4a5a), snow);
    }
    // The near bank lies lower, 79 to 89 percent down, and is painted after the far pines so that
    // it overlaps whatever reaches down to it.
    std::vector<CGPoint> n;
    for (int i = 0; i <= 6; ++i)
        n.push_back({x0 - 20 + (w + 40) * i / 6, y0 + h * (0.84 + 0.05 * std::cos(i * 1.7 + seed))});
    const Ground bank(n);
    snowBank(g, bank, near, snow, h * 0.1);
    // One large pine at either side leaves the middle of the view open. Adding 10 to their seeds
    // keeps them apart from the far pines: seed 111 gives 111 to 117 behind and 121 and 122 in
    // front.
    for (int i = 0; i < 2; ++i) {
        const CGFloat x = x0 + w * (i ? 0.82 : 0.2);
        pine(g, near, {x, bank.at(x) + h * 0.08}, h * 0.5, seed + 10 + uint64_t(i), Tone::of(0x1e4a44), snow);
    }
    // The flakes come last and spread over the whole frame, so they also fall in front of the near
    // trees.
    for (int i = 0; i < 90; ++i)
        g.fill(circle({x0 + r.range(0, w), y0 + r.range(0, h)}, r.range(1.5, 4.5)),
               RGBA(1, 1, 1, float(r.range(0.5, 0.9))));
}

// A window frame of wood round `glass`, with its cross of bars, snow heaped on the outer sill and frost in
// the corners of the panes; `view` paints what lies outside.
void roomWindow(PaintContext& g, CGRect glass, const Tone& wood, const std::function<void()>& view,
                bool arched) {
    const CGFloat x0 = glass.minX(), y0 = glass.minY(), x1 = glass.maxX(), y1 = glass.maxY();
    PaintPath pane;
    if (arched) {
        // The arch is a half circle as wide as the glass, so the glass must be taller than half
        // its width. For 400 by 500 at y = 280 the radius is 200: the straight sides end at y =
        // 480 and the crown touches 280.
        const CGFloat rad = (x1 - x0) / 2;
        pane.moveTo({x0, y1});
        pane.lineTo({x0, y0 + rad});
        // With y pointing down, the angles from pi to 2 pi run from the left side over the top to
        // the right, joining the two straight sides.
        addArc(pane, {(x0 + x1) / 2, y0 + rad}, rad, pi, 2 * pi, false);
        pane.lineTo({x1, y1});
        pane.close();
    } else {
        pane = rect(x0, y0, x1, y1);
    }
    g.save();
    g.clip(pane);
    // The view runs inside the pane's clip, so it may paint past the glass. It must leave its own
    // saves and restores balanced, or the restore further down would undo the wrong state.
    view();
    // The outer sill's snow and frost creeping in from the corners.
    PaintPath heap;
    // The heap begins and ends 10 beyond the sides and 4 below the glass, so the clip cuts off its
    // lower edge and it seems to rise from behind the frame.
    heap.moveTo({x0 - 10, y1 + 4});
    heap.cubicTo({x0 + 40, y1 - 50}, {x0 + (x1 - x0) * 0.3, y1 - 30}, {x0 + (x1 - x0) * 0.5, y1 - 36});
    heap.cubicTo({x0 + (x1 - x0) * 0.7, y1 - 44}, {x1 - 30, y1 - 40}, {x1 + 10, y1 + 4});
    heap.close();
    paintShape(g, heap, Tone::of(0xf4f8ff, 0xd8e2f4, 0x8a9ac8), {0.2, 0.4, 3});
    for (const CGPoint c : {CGPoint{x0, y1}, CGPoint{x1, y1}, CGPoint{x0, y0}, CGPoint{x1, y0}})
        softSpot(g, c, (x1 - x0) * 0.3, (y1 - y0) * 0.22, rgbHex(0xe8f4ff), 0.55);
    // A very faint white patch in the upper left of the pane, laid over the view, gives the glass
    // a slight sheen.
    softSpot(g, {x0 + (x1 - x0) * 0.3, y0 + (y1 - y0) * 0.3}, (x1 - x0) * 0.5, (y1 - y0) * 0.35, RGBA::white,
             0.08);
    g.restore();
    // The frame's thickness follows the width of the glass: 400 wide gives fw = 28, so the band is
    // 28 deep on either side of the pane's edge and the bars are 19.6 thick.
    const CGFloat fw = (x1 - x0) * 0.07;
    // The band round the edge and the two bars are joined into one path so that they share a
    // single outline with no lines across the joints. The final intersection trims anything that
    // would stick out past the frame's outer edge, which matters under an arch.
    const PaintPath frame =
        pane.stroked(fw * 2)
            .united(rect((x0 + x1) / 2 - fw * 0.35, y0, (x0 + x1) / 2 + fw * 0.35, y1))
            .united(rect(x0, y0 + (y1 - y0) * 0.45 - fw * 0.35, x1, y0 + (y1 - y0) * 0.45 + fw * 0.35))
            .intersected(pane.united(pane.stroked(fw * 2)));
    // Painted after the restore, since the outer half of the frame lies outside the pane's clip.
    paintShape(g, frame, wood, {0.3, 0.3, 4});
    // The inner sill.
    paintShape(g,
               roundedPolygon(
                   std::array{CGPoint{x0 - fw * 2, y1 + fw * 0.6}, CGPoint{x1 + fw * 2, y1 + fw * 0.6},
                              CGPoint{x1 + fw * 2.4, y1 + fw * 1.8}, CGPoint{x0 - fw * 2.4, y1 + fw * 1.8}},
                   6),
               turned(wood, -0.2), {0.3, 0.35, 4});
}

// A curtain hanging from `top` to `bottom`, `half` wide either side of x at the rail and drawn back to the
// side `side` (-1 left, +1 right): its folds and, when asked, a soft red check.
void curtain(PaintContext& g, CGFloat x, CGFloat top, CGFloat bottom, CGFloat half, int side,
             const Tone& cloth, bool checked) {
    const CGFloat h = bottom - top;
    PaintPath c;
    c.moveTo({x - half, top});
    c.lineTo({x + half, top});
    c.cubicTo({x + (0.7 * side + 0.3) * half, top + 0.34 * h}, {x - 0.2 * side * half, top + 0.7 * h},
              {x + 0.45 * side * half, bottom});
    c.lineTo({x - 0.85 * side * half, bottom});
    c.cubicTo({x - 1.2 * side * half, top + 0.6 * h}, {x - 1.05 * side * half, top + 0.34 * h},
              {x - half, top});
    c.close();
    paintShape(g, c, cloth, {0.38, 0.3, 4});
    // The check and the folds are drawn as plain bands and lines larger than the cloth; the clip
    // gives them the curtain's shape.
    g.save();
    g.clip(c);
    if (checked) {
        // Bands 32 wide repeat every 70 in both directions at 20 percent opacity. Where two cross,
        // the red builds up to 1 - 0.8 * 0.8 = 36 percent, which makes the darker squares of a
        // woven check.
        for (CGFloat y = top; y < bottom; y += 70)
            g.fill(rect(x - 2 * half, y, x + 2 * half, y + 32), rgbHex(0xc8323c).withAlpha(0.2f));
        // The range reaches two half widths either side of x, because the side curves bulge past
        // the width at the rail.
        for (CGFloat u = x - 2 * half; u < x + 2 * half; u += 70)
            g.fill(rect(u, top, u + 32, bottom), rgbHex(0xc8323c).withAlpha(0.2f));
    }
    // Four fold lines, closer together at the bottom than at the rail (0.34 against 0.4 of `half`)
    // and shifted toward `side`. Their width is 6 percent of `half` but at least 5: half = 60
    // gives 5, half = 150 gives 9.
    for (int i = 0; i < 4; ++i)
        g.stroke(smoothOpen(
                     std::array{CGPoint{x - half * 0.7 + i * half * 0.4, top + 10},
                                CGPoint{x - half * 0.55 + i * half * 0.34 + half * 0.3 * side, bottom - 10}}),
                 cloth.dark.withAlpha(0.25f), std::max(5.0, half * 0.06));
    // Shading goes on after the check so that the pattern is lit along with the cloth instead of
    // lying flat on top.
    lightOver(g, c, {0.35, 0.2, 0});
    g.restore();
}

// A stocking hanging from the mantel at `top`: its knit, its cuff and its pattern.
void stocking(PaintContext& g, CGPoint top, CGFloat k, uint32_t body, uint32_t trim, int pattern) {
    // All measures are multiples of k from the middle of the top edge, so the stocking scales
    // about the point it hangs from. The foot always points right.
    PaintPath sock;
    sock.moveTo({top.x - 40 * k, top.y});
    sock.lineTo({top.x + 40 * k, top.y});
    sock.lineTo({top.x + 42 * k, top.y + 150 * k});
    sock.cubicTo({top.x + 44 * k, top.y + 190 * k}, {top.x + 110 * k, top.y + 180 * k},
                 {top.x + 118 * k, top.y + 214 * k});
    sock.cubicTo({top.x + 124 * k, top.y + 250 * k}, {top.x + 60 * k, top.y + 262 * k},
                 {top.x + 20 * k, top.y + 250 * k});
    sock.cubicTo({top.x - 30 * k, top.y + 240 * k}, {top.x - 44 * k, top.y + 210 * k},
                 {top.x - 42 * k, top.y + 170 * k});
    sock.close();
    const Tone t = Tone::of(body), tt = Tone::of(trim);
    paintShape(g, sock, t, {0.35, 0.3, 3});
    g.save();
    g.clip(sock);
    // Pattern 0 is stripes, 1 is dots, and any other value gets the crosses with a coloured toe.
    // The stripes start 70k down, clear of the cuff that ends at 52k, and fall at 70, 114, 158,
    // 202 and 246k.
    if (pattern == 0)
        for (CGFloat y = top.y + 70 * k; y < top.y + 270 * k; y += 44 * k)
            g.fill(rect(top.x - 60 * k, y, top.x + 140 * k, y + 18 * k), tt.base);
    else if (pattern == 1)
        for (int i = 0; i < 12; ++i)
            g.fill(circle({top.x - 30 * k + (i % 3) * 32 * k + (i / 3 % 2) * 16 * k,
                           top.y + 80 * k + (i / 3) * 40 * k},
                          7 * k),
                   tt.base);
    else {
        // A knitted band of little crosses.
        for (int i = 0; i < 4; ++i) {
            // Four crosses in a row, 20k apart with arms 6k long, so there is a gap between
            // neighbours. The row sits 120k down, in the straight part of the leg.
            const CGPoint c{top.x - 24 * k + i * 20 * k, top.y + 120 * k};
            g.stroke(smoothOpen(std::array{offset(c, -6 * k, -6 * k), offset(c, 6 * k, 6 * k)}), tt.base,
                     4 * k);
            g.stroke(smoothOpen(std::array{offset(c, -6 * k, 6 * k), offset(c, 6 * k, -6 * k)}), tt.base,
                     4 * k);
        }
        // The ellipse is larger than the toe and relies on the clip, so its edge forms the seam
        // across the foot while the sock's own curve bounds the rest.
        paintShape(g, ellipse({top.x + 70 * k, top.y + 226 * k}, 50 * k, 34 * k), tt, {0.2, 0.2, 0});
    }
    lightOver(g, sock, {0.3, 0.25, 0});
    g.restore();
    // The outline is drawn a second time because the pattern has covered the inner half of the
    // first one.
    outline(g, sock, 3);
    // The cuff comes last, 10k wider than the leg on each side and starting 6k above the top, so
    // it hides the sock's flat upper edge.
    paintShape(g,
               roundedPolygon(std::array{CGPoint{top.x - 50 * k, top.y - 6 * k},
                                         CGPoint{top.x + 50 * k, top.y - 6 * k},
                                         CGPoint{top.x + 50 * k, top.y + 52 * k},
                                         CGPoint{top.x - 50 * k, top.y + 52 * k}},
                              12 * k),
               Tone::of(0xfffaf2, 0xf2ece2, 0xc0b4a8), {0.25, 0.4, 3});
}

// A flame of the fire, from its foot at `base` up to `tip`.
PaintPath flame(CGPoint base, CGFloat w, CGPoint tip) {
    // w is half the width at the foot. Each side swells to a control point 1.2w out before closing
    // on the tip, and the two sides use slightly different heights so the tongue is not
    // symmetrical. From (1320, 1190) to a tip at (1330, 1000) the height is 190, which puts the
    // left swelling's control point at y = 1095.
    PaintPath f;
    f.moveTo({base.x - w, base.y});
    f.cubicTo({base.x - w * 1.2, base.y - (base.y - tip.y) * 0.5},
              {tip.x - w * 0.3, tip.y + (base.y - tip.y) * 0.3}, tip);
    f.cubicTo({tip.x + w * 0.5, tip.y + (base.y - tip.y) * 0.35},
              {base.x + w * 1.2, base.y - (base.y - tip.y) * 0.45}, {base.x + w, base.y});
    f.close();
    return f;
}

// By the Fire: a log cabin's hearth, stockings on the mantel, snow at the window.
void steam(PaintContext& g, CGPoint from, CGFloat h, CGFloat k, uint64_t seed) {
    // Makes two wisps, i = -1 and i = 1, placed 18k either side of the start. The jitter is at
    // most 6k, so they begin 12k to 24k from the middle and never start on the same spot.
    Seeded r{seed};
    for (int i = -1; i <= 1; i += 2) {
        PaintPath s;
        const CGFloat x = from.x + i * 18 * k + r.range(-6, 6) * k;
        s.moveTo({x, from.y});
        // Control points 30k to the left and then 30k to the right bend the wisp into an S that
        // ends h above its start.
        s.cubicTo({x - 30 * k, from.y - h * 0.3}, {x + 30 * k, from.y - h * 0.6},
                  {x + r.range(-10, 10) * k, from.y - h});
        // The same path is stroked twice, wide and faint and then narrow and stronger, which
        // softens the edge without any blur.
        g.stroke(s, RGBA(1, 1, 1, 0.16f), 26 * k);
        g.stroke(s, RGBA(1, 1, 1, 0.35f), 10 * k);
    }
}

// A mug standing with its foot's middle at `foot`: its handle, pattern, the cocoa in it and what floats on
// it.
void mug(PaintContext& g, CGPoint foot, CGFloat k, uint32_t colour, int pattern, int topping, uint64_t seed) {
    // The mug's size follows from k alone: k = 1.2 gives a body 228 wide and 240 high, so a foot
    // at y = 1140 puts the rim at 900.
    const CGFloat w = 190 * k, h = 200 * k;
    const Tone t = Tone::of(colour), white = Tone::of(0xffffff, 0xf6f2ec, 0xc8bcb0);
    contactShadow(g, offset(foot, 10 * k, 0), w * 0.7, 16 * k, 0.5);
    // The handle is a full ring centred just outside the body's right side. The body is painted
    // over it afterwards and hides the inner part, so the handle has to come first.
    const PaintPath handle = ellipse({foot.x + w * 0.55, foot.y - h * 0.5}, 46 * k, 56 * k);
    // Ink 30k wide beneath colour 22k wide leaves a 4k outline on both edges of the ring.
    g.stroke(handle, ink, 30 * k);
    g.stroke(handle, t.base, 22 * k);
    const PaintPath body =
        roundedPolygon(std::array{CGPoint{foot.x - w / 2, foot.y - h}, CGPoint{foot.x + w / 2, foot.y - h},
                                  CGPoint{foot.x + w * 0.46, foot.y}, CGPoint{foot.x - w * 0.46, foot.y}},
                       22 * k);
    // The body is shaded with no line of its own here; the outline call after the pattern supplies
    // it, so the pattern cannot run over it.
    paintShape(g, body, t, {0.35, 0.35, 0});
    g.save();
    g.clip(body);
    // Pattern 0 is dots in rows of five, every second row moved half a step. For i = 7 the column
    // is 2 and the row 1, which lands 0.1w right of the middle and 0.48h above the foot. Fourteen
    // dots leave the top row one short.
    if (pattern == 0) {
        for (int i = 0; i < 14; ++i)
            g.fill(circle({foot.x - w * 0.4 + (i % 5) * w * 0.2 + (i / 5 % 2) * w * 0.1,
                           foot.y - h * 0.2 - (i / 5) * h * 0.28},
                          11 * k),
                   white.base);
    } else if (pattern == 1) {
        // The band is drawn twice as wide as the mug and trimmed by the clip, so it always meets
        // both sloping sides.
        g.fill(rect(foot.x - w, foot.y - h * 0.62, foot.x + w, foot.y - h * 0.42), rgbHex(0xc8323c));
        const CGPoint c{foot.x, foot.y - h * 0.25};
        // Six strokes from one centre, 60 degrees apart, form a simple snowflake below the band.
        for (int i = 0; i < 6; ++i)
            g.stroke(smoothOpen(std::array{c, polar(c, i * pi / 3, 26 * k)}), rgbHex(0x3a6ab8), 5 * k);
    } else {
        // Any other pattern value gives stripes. With a height of 200k they begin 30, 74, 118 and
        // 162k below the rim.
        for (CGFloat y = foot.y - h + 30 * k; y < foot.y; y += 44 * k)
            g.fill(rect(foot.x - w, y, foot.x + w, y + 18 * k), white.base);
    }
    lightOver(g, body, {0.35, 0.3, 0});
    g.restore();
    outline(g, body, 4);
    const CGPoint top{foot.x, foot.y - h};
    paintShape(g, ellipse(top, w / 2, 20 * k), turned(t, -0.3), {0.2, 0.3, 4});
    // The cocoa's ellipse is smaller than the rim and 3k lower, so it leaves 10k of inner wall
    // showing at the back and only 4k at the front. That difference makes the mug look hollow.
    const PaintPath cocoa = ellipse(offset(top, 0, 3 * k), w / 2 - 12 * k, 13 * k);
    paintShape(g, cocoa, Tone::of(0xa86a3a, 0x6a3a1a, 0x3a1a0a), {0.2, 0.5, 2.5});
    // 0 floats five small white cubes, 1 piles up cream with a striped cane, and any other value
    // leaves the cocoa bare.
    if (topping == 0) {
        Seeded r{seed};
        for (int i = 0; i < 5; ++i) {
            // The cubes stay within 50k of the middle and are 16k to a side, so they reach 66k at
            // most, inside the cocoa's half width of 83k.
            const CGPoint m = offset(top, r.range(-50, 50) * k, r.range(-8, 6) * k);
            paintShape(g,
                       roundedPolygon(std::array{offset(m, -16 * k, -14 * k), offset(m, 16 * k, -14 * k),
                                                 offset(m, 16 * k, 8 * k), offset(m, -16 * k, 8 * k)},
                                      7 * k),
                       white, {0.25, 0.4, 2.5});
        }
    } else if (topping == 1) {
        // Four ellipses painted from the bottom up, each 18k higher and 16k narrower: half widths
        // of 70, 54, 38 and 22k build the heap.
        for (int i = 0; i < 4; ++i)
            paintShape(g, ellipse(offset(top, 0, -i * 18 * k), (70 - i * 16) * k, 22 * k), white,
                       {0.25, 0.45, 3});
        PaintPath cane;
        cane.moveTo(offset(top, 30 * k, 0));
        cane.lineTo(offset(top, 50 * k, -130 * k));
        cane.cubicTo(offset(top, 56 * k, -170 * k), offset(top, 100 * k, -160 * k),
                     offset(top, 98 * k, -130 * k));
        // stroked() turns the cane's centre line into an area. That area is needed as a clip,
        // which keeps the red stripes inside the bent stick.
        const PaintPath cb = cane.stroked(14 * k);
        g.stroke(cane, ink, 20 * k);
        g.fill(cb, RGBA::white);
        g.save();
        g.clip(cb);
        // The stripes start 180k above the rim, beyond the top of the hook, and slant down 24k on
        // their way across, so they wind round the cane.
        for (CGFloat y = top.y - 180 * k; y < top.y; y += 20 * k)
            g.stroke(smoothOpen(std::array{CGPoint{top.x + 10 * k, y}, CGPoint{top.x + 120 * k, y + 24 * k}}),
                     rgbHex(0xe0303c), 7 * k);
        g.restore();
    }
    // Drawn last so that the steam passes in front of the topping. It uses the same seed as the
    // cubes but its own generator, so changing the topping does not alter the wisps.
    steam(g, offset(top, 0, -40 * k), 220 * k, k, seed);
}

// Cocoa Break: mugs of cocoa and cookies on the sill of a big window, snow falling on the street outside.
// ---- Toys, each standing with its foot's middle at `at`, k its size.

const Shade toyShade{0.35, 0.35, 3.4};

// Built from back to front: legs, body, ears and arms, then the head over the ears' lower halves,
// the face, and the bow under the chin. The legs' lowest point is exactly at.y, which lets the
// bear sit on a shelf given by its top edge. The ears reach 204k above it.
void teddy(PaintContext& g, CGPoint at, CGFloat k) {
    const Tone fur = Tone::of(0xd8a060, 0xa8703a, 0x5a3414), muzzle = Tone::of(0xfff0d8, 0xf0d8b0, 0xb0946a);
    for (const int s : {-1, 1})
        paintShape(g, ellipse({at.x + s * 38 * k, at.y - 18 * k}, 26 * k, 18 * k), fur, toyShade);
    paintShape(g, ellipse({at.x, at.y - 62 * k}, 52 * k, 56 * k), fur, toyShade);
    paintShape(g, ellipse({at.x, at.y - 56 * k}, 28 * k, 32 * k), muzzle, {0.2, 0.3, 0});
    for (const int s : {-1, 1}) {
        paintShape(g, circle({at.x + s * 38 * k, at.y - 186 * k}, 18 * k), fur, toyShade);
        paintShape(g, ellipse({at.x + s * 52 * k, at.y - 84 * k}, 16 * k, 30 * k), fur, toyShade);
    }
    paintShape(g, circle({at.x, at.y - 150 * k}, 46 * k), fur, toyShade);
    paintShape(g, ellipse({at.x, at.y - 134 * k}, 22 * k, 17 * k), muzzle, toyShade);
    g.fill(ellipse({at.x, at.y - 142 * k}, 8 * k, 6 * k), ink);
    for (const int s : {-1, 1}) g.fill(circle({at.x + s * 17 * k, at.y - 162 * k}, 5.5 * k), ink);
    // The bow is two triangles that meet at one point 108k up; the second is the mirror image of
    // the first.
    paintShape(g,
               polygon(std::array{CGPoint{at.x, at.y - 108 * k}, CGPoint{at.x - 30 * k, at.y - 124 * k},
                                  CGPoint{at.x - 30 * k, at.y - 92 * k}}),
               Tone::of(0xd8323e), {0.2, 0.3, 2.4});
    paintShape(g,
               polygon(std::array{CGPoint{at.x, at.y - 108 * k}, CGPoint{at.x + 30 * k, at.y - 124 * k},
                                  CGPoint{at.x + 30 * k, at.y - 92 * k}}),
               Tone::of(0xd8323e), {0.2, 0.3, 2.4});
}

// Stacked from the boots upward, about 314k tall with the knob on the hat. Neighbouring parts
// overlap by a few units (the hat's brim reaches 4k below the top of the head), so no gap opens
// between them at other sizes.
void nutcracker(PaintContext& g, CGPoint at, CGFloat k) {
    const Tone red = Tone::of(0xd8323e), blue = Tone::of(0x2a4a8a), skin = Tone::of(0xf8dcc0),
               black = Tone::of(0x2a2a34), gold = Tone::of(0xe8b830);
    paintShape(g, rect(at.x - 30 * k, at.y - 12 * k, at.x + 30 * k, at.y), black, toyShade);
    // Legs 22k wide set 14k either side of the middle leave a 6k gap. Their tops disappear under
    // the coat, which is painted next.
    for (const int s : {-1, 1})
        paintShape(g,
                   rect(at.x + s * 14 * k - 11 * k, at.y - 90 * k, at.x + s * 14 * k + 11 * k, at.y - 10 * k),
                   blue, toyShade);
    paintShape(g,
               roundedPolygon(
                   std::array{CGPoint{at.x - 34 * k, at.y - 180 * k}, CGPoint{at.x + 34 * k, at.y - 180 * k},
                              CGPoint{at.x + 32 * k, at.y - 88 * k}, CGPoint{at.x - 32 * k, at.y - 88 * k}},
                   10 * k),
               red, toyShade);
    for (int i = 0; i < 3; ++i) g.fill(circle({at.x, at.y - 160 * k + i * 24 * k}, 5 * k), gold.base);
    paintShape(g, rect(at.x - 34 * k, at.y - 104 * k, at.x + 34 * k, at.y - 92 * k), gold, {0.2, 0.4, 2.4});
    paintShape(g,
               roundedPolygon(
                   std::array{CGPoint{at.x - 26 * k, at.y - 236 * k}, CGPoint{at.x + 26 * k, at.y - 236 * k},
                              CGPoint{at.x + 26 * k, at.y - 180 * k}, CGPoint{at.x - 26 * k, at.y - 180 * k}},
                   10 * k),
               skin, toyShade);
    paintShape(g, rect(at.x - 26 * k, at.y - 200 * k, at.x + 26 * k, at.y - 180 * k), Tone::of(0xf4f4f4),
               {0.2, 0.3, 2.4});
    for (const int s : {-1, 1}) g.fill(circle({at.x + s * 11 * k, at.y - 218 * k}, 4 * k), ink);
    paintShape(g,
               roundedPolygon(
                   std::array{CGPoint{at.x - 30 * k, at.y - 300 * k}, CGPoint{at.x + 30 * k, at.y - 300 * k},
                              CGPoint{at.x + 28 * k, at.y - 232 * k}, CGPoint{at.x - 28 * k, at.y - 232 * k}},
                   8 * k),
               black, toyShade);
    paintShape(g, circle({at.x, at.y - 304 * k}, 10 * k), gold, {0.2, 0.4, 2.4});
}

void drum(PaintContext& g, CGPoint at, CGFloat k) {
    const Tone red = Tone::of(0xd8323e), white = Tone::of(0xfffaf2, 0xf2ece2, 0xc0b4a8),
               gold = Tone::of(0xe8b830);
    const PaintPath body = rect(at.x - 70 * k, at.y - 110 * k, at.x + 70 * k, at.y - 8 * k);
    paintShape(g, body, red, toyShade);
    g.save();
    g.clip(body);
    // Each V is 70k wide and starts 35k after the one before, so neighbours cross and form the
    // lattice of cords. Those running past the right side are cut by the clip.
    for (int i = 0; i < 5; ++i) {
        const CGFloat x = at.x - 70 * k + i * 35 * k;
        g.stroke(smoothOpen(std::array{CGPoint{x, at.y - 104 * k}, CGPoint{x + 35 * k, at.y - 14 * k},
                                       CGPoint{x + 70 * k, at.y - 104 * k}}),
                 gold.base, 4 * k);
    }
    g.restore();
    outline(g, body, 3.4);
    // Both rims go on after the body and its outline, covering the straight top and bottom edges
    // so that the rectangle reads as a cylinder.
    paintShape(g, ellipse({at.x, at.y - 8 * k}, 72 * k, 14 * k), white, toyShade);
    paintShape(g, ellipse({at.x, at.y - 112 * k}, 72 * k, 16 * k), white, toyShade);
    for (const int s : {-1, 1})
        paintShape(
            g, limb({at.x + s * 20 * k, at.y - 124 * k}, {at.x + s * 70 * k, at.y - 170 * k}, 5 * k, 5 * k),
            Tone::of(0xe8c890), {0.2, 0.3, 2.4});
}

void jackBox(PaintContext& g, CGPoint at, CGFloat k) {
    const Tone box = Tone::of(0x3a7ad8), lid = Tone::of(0xf2b632), clown = Tone::of(0xfff0e0);
    PaintPath spring;
    spring.moveTo({at.x, at.y - 110 * k});
    // The spring is a zigzag of eight steps, 12k each, swinging 20k to either side. It ends 206k
    // up, inside the head, whose lower edge is at 200k, so the loose end is hidden.
    for (int i = 1; i <= 8; ++i) spring.lineTo({at.x + (i % 2 ? 20 : -20) * k, at.y - 110 * k - i * 12 * k});
    g.stroke(spring, ink, 6 * k);
    g.stroke(spring, Tone::of(0xc8c8d8).base, 3 * k);
    paintShape(g, circle({at.x, at.y - 230 * k}, 30 * k), clown, toyShade);
    g.fill(circle({at.x, at.y - 226 * k}, 8 * k), rgbHex(0xe0303c));
    for (const int s : {-1, 1}) g.fill(circle({at.x + s * 10 * k, at.y - 238 * k}, 4 * k), ink);
    paintShape(
        g,
        polygon(std::array{CGPoint{at.x - 28 * k, at.y - 250 * k}, CGPoint{at.x + 28 * k, at.y - 250 * k},
                           CGPoint{at.x + 6 * k, at.y - 300 * k}}),
        Tone::of(0x2e9a4e), toyShade);
    paintShape(g, circle({at.x + 6 * k, at.y - 304 * k}, 8 * k), Tone::of(0xf2b632), {0.2, 0.3, 2.4});
    // The box and then the lid are painted after the spring. The lid covers its lowest part, so
    // the spring seems to come up from behind the open flap.
    paintShape(g, rect(at.x - 60 * k, at.y - 110 * k, at.x + 60 * k, at.y), box, toyShade);
    g.fill(circle({at.x, at.y - 55 * k}, 22 * k), rgbHex(0xf2b632));
    paintShape(
        g,
        polygon(std::array{CGPoint{at.x - 62 * k, at.y - 110 * k}, CGPoint{at.x + 62 * k, at.y - 110 * k},
                           CGPoint{at.x + 90 * k, at.y - 160 * k}, CGPoint{at.x - 30 * k, at.y - 160 * k}}),
        lid, toyShade);
}

// `at` lies between the two vehicles: the wagon spans 150k to 10k on the left, the engine 0 to
// 120k on the right. Wheels come last and their centres are one radius above at.y, so they touch
// the ground and overlap the bodies' lower edges.
void toyTrain(PaintContext& g, CGPoint at, CGFloat k) {
    const Tone red = Tone::of(0xd8403a), green = Tone::of(0x2e8a4e), dark = Tone::of(0x2e2a3a),
               wood = Tone::of(0xe8c890);
    paintShape(g, rect(at.x - 150 * k, at.y - 90 * k, at.x - 10 * k, at.y - 24 * k), green, toyShade);
    paintShape(g, rect(at.x, at.y - 70 * k, at.x + 120 * k, at.y - 24 * k), red, toyShade);
    paintShape(g, rect(at.x + 20 * k, at.y - 130 * k, at.x + 70 * k, at.y - 70 * k), red, toyShade);
    paintShape(g, rect(at.x + 90 * k, at.y - 110 * k, at.x + 112 * k, at.y - 70 * k), dark, toyShade);
    paintShape(g, rect(at.x + 12 * k, at.y - 140 * k, at.x + 78 * k, at.y - 128 * k), dark, toyShade);
    for (const CGFloat x : {-120.0, -40.0, 30.0, 95.0}) {
        paintShape(g, circle({at.x + x * k, at.y - 18 * k}, 18 * k), wood, toyShade);
        g.fill(circle({at.x + x * k, at.y - 18 * k}, 5 * k), ink);
    }
}

void blocks(PaintContext& g, CGPoint at, CGFloat k) {
    // Each entry is an offset from `at` in units of k and a colour. The third block rests on the
    // first two, 110k up and midway between them. The fourth overlaps the second by 14k and comes
    // later in the list, so it stands in front.
    const std::array<std::tuple<CGFloat, CGFloat, uint32_t>, 4> stack{
        {{-60, 0, 0xd8323e}, {60, 0, 0x3a7ad8}, {0, -110, 0xf2b632}, {150, 0, 0x2e9a4e}}};
    for (const auto& [dx, dy, c] : stack) {
        const CGPoint b{at.x + dx * k, at.y + dy * k};
        const PaintPath face = roundedPolygon(
            std::array{CGPoint{b.x - 52 * k, b.y - 104 * k}, CGPoint{b.x + 52 * k, b.y - 104 * k},
                       CGPoint{b.x + 52 * k, b.y}, CGPoint{b.x - 52 * k, b.y}},
            8 * k);
        paintShape(g, face, Tone::of(c), toyShade);
        paintShape(g,
                   roundedPolygon(
                       std::array{CGPoint{b.x - 34 * k, b.y - 86 * k}, CGPoint{b.x + 34 * k, b.y - 86 * k},
                                  CGPoint{b.x + 34 * k, b.y - 18 * k}, CGPoint{b.x - 34 * k, b.y - 18 * k}},
                       6 * k),
                   Tone::of(0xfffaf0), {0.15, 0.2, 2.4});
    }
    // Letters on the faces: A, B and a star.
    g.stroke(
        smoothOpen(std::array{CGPoint{at.x - 78 * k, at.y - 28 * k}, CGPoint{at.x - 60 * k, at.y - 78 * k},
                              CGPoint{at.x - 42 * k, at.y - 28 * k}}),
        rgbHex(0xd8323e), 8 * k);
    g.stroke(
        smoothOpen(std::array{CGPoint{at.x - 70 * k, at.y - 46 * k}, CGPoint{at.x - 50 * k, at.y - 46 * k}}),
        rgbHex(0xd8323e), 7 * k);
    g.stroke(circle({at.x + 60 * k, at.y - 52 * k}, 20 * k), rgbHex(0x3a7ad8), 8 * k);
    std::vector<CGPoint> star;
    // Ten points 36 degrees apart alternate between radius 28k and 12k. The first is at -pi/2,
    // straight up because y points down. The centre, 162k up, is the middle of the upper block:
    // 110k plus half of its 104k height.
    for (int i = 0; i < 10; ++i)
        star.push_back(polar({at.x, at.y - 162 * k}, -pi / 2 + i * pi / 5, i % 2 ? 12 * k : 28 * k));
    g.fill(polygon(star), rgbHex(0xd8903a));
}

void ball(PaintContext& g, CGPoint at, CGFloat k) {
    // The centre is one radius above `at`, so the ball rests on the given point.
    const PaintPath b = circle({at.x, at.y - 62 * k}, 62 * k);
    paintShape(g, b, Tone::of(0xd8323e), toyShade);
    g.save();
    g.clip(b);
    // Both ellipses are 70k long against the ball's radius of 62k. Their ends fall outside the
    // clip, which makes the stripes look as if they continue round the back.
    g.stroke(ellipse({at.x, at.y - 62 * k}, 24 * k, 70 * k), rgbHex(0xfffaf0), 22 * k);
    g.stroke(ellipse({at.x, at.y - 62 * k}, 70 * k, 22 * k), rgbHex(0x3a7ad8), 18 * k);
    lightOver(g, b, {0.35, 0.45, 0});
    g.restore();
    outline(g, b, 3.4);
}

// The rocking horse on the bench, half painted.
void rockingHorse(PaintContext& g, CGPoint at, CGFloat k) {
    const Tone body = Tone::of(0xf8f0e4, 0xe8dcc8, 0xa8987e), red = Tone::of(0xd8323e),
               wood = Tone::of(0xd8a060, 0xa8703a, 0x5a3414);
    // The quadratic curve does not reach its control point. At the middle its height is -60k / 2 +
    // 40k / 2 = -10k, and the 26k stroke adds 13k below that, so the rocker just touches the
    // surface at at.y.
    PaintPath rocker;
    rocker.moveTo({at.x - 230 * k, at.y - 60 * k});
    rocker.quadTo({at.x, at.y + 40 * k}, {at.x + 230 * k, at.y - 60 * k});
    g.stroke(rocker, ink, 26 * k);
    g.stroke(rocker, wood.base, 18 * k);
    // A leg's top stands at 0.6 of its foot's distance, so the legs splay outward: x = 120 joins
    // the body at 72k and ends at 120k. The body is painted next and hides the tops.
    for (const CGFloat x : {-120.0, -60.0, 60.0, 120.0})
        paintShape(g,
                   limb({at.x + x * 0.6 * k, at.y - 170 * k},
                        {at.x + x * k, at.y - 24 * k + std::abs(x) * 0.1 * k}, 14 * k, 11 * k),
                   body, toyShade);
    paintShape(g, ellipse({at.x, at.y - 190 * k}, 140 * k, 60 * k), body, toyShade);
    PaintPath neck;
    neck.moveTo({at.x + 80 * k, at.y - 220 * k});
    neck.lineTo({at.x + 130 * k, at.y - 330 * k});
    neck.quadTo({at.x + 190 * k, at.y - 350 * k}, {at.x + 220 * k, at.y - 290 * k});
    neck.lineTo({at.x + 190 * k, at.y - 270 * k});
    neck.lineTo({at.x + 150 * k, at.y - 180 * k});
    neck.close();
    paintShape(g, neck, body, toyShade);
    g.fill(circle({at.x + 160 * k, at.y - 316 * k}, 7 * k), ink);
    // The mane is six overlapping ellipses, each 8k further right and 22k lower than the last,
    // following the back of the neck.
    for (int i = 0; i < 6; ++i)
        paintShape(g, ellipse({at.x + 110 * k + i * 8 * k, at.y - 320 * k + i * 22 * k}, 18 * k, 12 * k), red,
                   {0.2, 0.3, 2.4});
    paintShape(g,
               roundedPolygon(
                   std::array{CGPoint{at.x - 40 * k, at.y - 250 * k}, CGPoint{at.x + 40 * k, at.y - 250 * k},
                              CGPoint{at.x + 50 * k, at.y - 190 * k}, CGPoint{at.x - 50 * k, at.y - 190 * k}},
                   10 * k),
               red, toyShade);
    PaintPath tail;
    tail.moveTo({at.x - 130 * k, at.y - 200 * k});
    tail.cubicTo({at.x - 200 * k, at.y - 200 * k}, {at.x - 190 * k, at.y - 120 * k},
                 {at.x - 170 * k, at.y - 100 * k});
    // Ink 22k wide under red 14k wide leaves a 4k outline on each side; an open path has no area
    // for paintShape to fill.
    g.stroke(tail, ink, 22 * k);
    g.stroke(tail, red.base, 14 * k);
}

// Toy Workshop: the bench under its lamp, toys on the shelves, snow at the window.
} // namespace

// Works from the wall forward: window, chimney, fire, mantel, floor, rug, armchair. The y value
// 1250 recurs as the foot of the wall, the chimney and the hearth and as the top of the floor, so
// those numbers must change together.
void byTheFire(PaintContext& g) {
    const Tone logs = Tone::of(0xb07a4a, 0x7a4a28, 0x3a2010);
    logWall(g, 0, 1250, 112, logs, 101);
    // The fire's warm light over the wall, the corners in shadow.
    softSpot(g, {1320, 1050}, 1500, 1000, rgbHex(0xff9a40), 0.3);
    softSpot(g, {0, 0}, 900, 700, coolShadow, 0.35);
    softSpot(g, {W, 0}, 900, 700, coolShadow, 0.3);

    // The window at the right, snow outside.
    roomWindow(
        g, {{1960, 330}, {400, 520}}, Tone::of(0xa87a4a, 0x6a4426, 0x341c0c),
        [&] {
            nightView(g, {{1960, 330}, {400, 520}}, 111, rgbHex(0x1a2450), rgbHex(0x4a5a8a));
        },
        false);
    // Curtains drawn back to either side.
    for (int side : {-1, 1})
        curtain(g, side < 0 ? 1900 : 2420, 260, 960, 60, side, Tone::of(0xe05a4a, 0xa82a2a, 0x5a1014), false);
    // The rail is painted over the curtains. It ends at 268 and they begin at 260, so their cut
    // upper edges are hidden.
    paintShape(
        g,
        roundedPolygon(
            std::array{CGPoint{1800, 244}, CGPoint{2520, 244}, CGPoint{2520, 268}, CGPoint{1800, 268}}, 8),
        Tone::of(0x5a4a4a), {0.3, 0.4, 3});

    // The stone chimney breast, its stones laid inside its outline, even on both sides.
    const Tone stone = Tone::of(0xd8c4b4, 0xa08c88, 0x544650);
    const PaintPath breast = rect(960, -10, 1680, 1250);
    paintShape(g, breast, stone, {0.2, 0.2, 0});
    // The clip is needed because the rows of stones start to the left of the breast and run past
    // its right side and foot.
    g.save();
    g.clip(breast);
    // This dark fill covers the shading just painted and becomes the mortar seen between the
    // stones.
    g.fill(breast, mix(stone.dark, coolShadow, 0.3));
    Seeded r{102};
    // Rows are 78 apart and a stone is about 68 high, which leaves roughly 10 of mortar between
    // them.
    for (CGFloat y = -20; y < 1250; y += 78) {
        // Every row begins a different distance, 20 to 80, left of the breast, and the step is
        // random too, so the upright joints do not line up from row to row.
        for (CGFloat x = 960 - r.range(20, 80); x < 1680; x += r.range(100, 150)) {
            const CGFloat w = r.range(84, 136);
            const PaintPath s = roundedPolygon(
                std::array{CGPoint{x + 6, y + 6 + r.range(-3, 3)}, CGPoint{x + w, y + 6 + r.range(-3, 3)},
                           CGPoint{x + w - 2, y + 74 + r.range(-3, 3)}, CGPoint{x + 4, y + 74}},
                18);
            // Each stone is lightened by a random amount, up to 20 percent toward white in the
            // light tone and 40 percent toward the light tone in the base, so the wall does not
            // look printed.
            paintShape(g, s,
                       Tone{mix(stone.light, RGBA::white, r.range(0, 0.2)),
                            mix(stone.base, stone.light, r.range(0, 0.4)), stone.dark},
                       {0.3, 0.3, 2.4});
        }
    }
    // The glow lies inside the clip and falls on the stones alone; the log wall received its own
    // before.
    softSpot(g, {1320, 1100}, 700, 600, rgbHex(0xff9a40), 0.3);
    g.restore();
    outline(g, breast, 4);
    // The hearth's opening with the fire.
    const PaintPath mouth =
        roundedPolygon(std::array{CGPoint{1090, 1250}, CGPoint{1090, 1040}, CGPoint{1160, 990},
                                  CGPoint{1480, 990}, CGPoint{1550, 1040}, CGPoint{1550, 1250}},
                       40);
    // The surround is a band 22 deep on each side of the opening's edge. Its inner half is covered
    // by the dark interior painted next, so it has to come first.
    paintShape(g, mouth.stroked(44), stone, {0.25, 0.3, 3});
    g.save();
    g.clip(mouth);
    g.linearGradient(Gradient{{{0, rgbHex(0x140806)}, {1, rgbHex(0x3a1a0a)}}}, {1320, 990}, {1320, 1250});
    softSpot(g, {1320, 1180}, 360, 260, rgbHex(0xff8a20), 0.7);
    g.restore();
    outline(g, mouth, 4);
    // Logs on the grate.
    for (const auto& [a, b] : std::array<std::pair<CGPoint, CGPoint>, 3>{
             {{{1150, 1210}, {1420, 1170}}, {{1230, 1180}, {1500, 1214}}, {{1200, 1150}, {1440, 1140}}}}) {
        // The log runs from a to b, and the pale ellipse at b is its sawn end, painted afterwards
        // to cover the rounded tip.
        const PaintPath l = limb(a, b, 24, 22);
        paintShape(g, l, Tone::of(0xa8683a, 0x6a3a1c, 0x2a140a), {0.3, 0.3, 3});
        paintShape(g, ellipse(b, 12, 20), Tone::of(0xf0c890, 0xd09858, 0x8a5a2a), {0.2, 0.3, 2});
    }
    // Each entry holds a flame's x, its half width and the y of its tip. Their feet are all at y =
    // 1190.
    const std::array<std::tuple<CGFloat, CGFloat, CGFloat>, 7> tongues{{{1200, 36, 1080},
                                                                        {1260, 50, 1030},
                                                                        {1320, 56, 1000},
                                                                        {1390, 50, 1020},
                                                                        {1450, 38, 1070},
                                                                        {1290, 30, 1070},
                                                                        {1360, 28, 1060}}};
    // All the flames are painted in one colour before the next colour begins, so one flame's
    // orange never covers its neighbour's bright core. The flame at 1320 shrinks from 56 wide with
    // its tip at 1000 to 33.6 at 1060 and then 16.8 at 1120.
    for (const auto& [x, w, top] : tongues) g.fill(flame({x, 1190}, w, {x + 10, top}), rgbHex(0xff6a1a));
    for (const auto& [x, w, top] : tongues)
        g.fill(flame({x, 1190}, w * 0.6, {x + 6, top + 60}), rgbHex(0xffb030));
    for (const auto& [x, w, top] : tongues)
        g.fill(flame({x, 1190}, w * 0.3, {x + 2, top + 120}), rgbHex(0xfff0a0));
    softSpot(g, {1320, 1130}, 420, 260, rgbHex(0xffc060), 0.35);
    // The front log hides the flames' feet; its end glows.
    paintShape(g, limb({1140, 1214}, {1500, 1204}, 26, 24), Tone::of(0xa8683a, 0x6a3a1c, 0x2a140a),
               {0.3, 0.3, 3});
    paintShape(g, ellipse({1500, 1204}, 13, 22), Tone::of(0xffc070, 0xe07a2a, 0x8a3a10), {0.2, 0.3, 2});
    // The mantel, its garland and the stockings.
    const PaintPath mantel = roundedPolygon(
        std::array{CGPoint{900, 660}, CGPoint{1740, 660}, CGPoint{1740, 720}, CGPoint{900, 720}}, 8);
    paintShape(g, mantel, Tone::of(0xb07a48, 0x7a4a26, 0x3a200e), {0.3, 0.35, 4});
    // The garland has its own generator, so changes to the stonework do not move it. Circles of
    // radius 22 set 22 apart overlap by half and hide the mantel's upper edge.
    Seeded gr{103};
    for (CGFloat x = 910; x < 1740; x += 22)
        paintShape(g, circle({x, 656 + gr.range(-6, 6)}, 22), Tone::of(0x4a9a5a, 0x1e6a3a, 0x0e3a22),
                   {0.35, 0.2, 2});
    static const uint32_t lights[] = {0xffd060, 0xff5a5a, 0x6ae07a, 0x5ab0ff};
    // Eighteen lights, 46 apart from x = 930 to 1712, stay within the mantel's span and swing 14
    // above and below y = 660. i % 4 repeats the four colours in order.
    for (int i = 0; i < 18; ++i) {
        const CGPoint c{930 + i * 46.0, 660 + 14 * std::sin(i * 0.9)};
        softSpot(g, c, 22, rgbHex(lights[i % 4]), 0.5);
        g.fill(circle(c, 6), mix(rgbHex(lights[i % 4]), RGBA::white, 0.4));
    }
    const std::array<std::tuple<uint32_t, uint32_t, int>, 4> socks{
        {{0xc8323c, 0xf4efe6, 0}, {0x2e7a4a, 0xf4efe6, 1}, {0x3a5aa8, 0xf4efe6, 2}, {0xe8a030, 0xc8323c, 1}}};
    // The stockings hang from y = 720, the mantel's lower edge, at x = 1020, 1200, 1380 and 1560.
    // At a size of 0.95 they are less than 250 long and so stay above the hearth's opening at 990.
    // The cast lets the unsigned index be used inside the braces, where an implicit conversion to
    // floating point would be rejected as narrowing.
    for (size_t i = 0; i < socks.size(); ++i) {
        const auto& [b, t, pat] = socks[i];
        stocking(g, {1020 + CGFloat(i) * 180, 720}, 0.95, b, t, pat);
    }
    // Candles on the mantel.
    for (const CGFloat x : {960.0, 1680.0}) {
        // The candle's lower end stands in front of the garland, which is already painted. The
        // glow comes before the flame so that the flame stays sharp.
        paintShape(g, rect(x - 16, 560, x + 16, 650), Tone::of(0xfff8ec, 0xf2e8d8, 0xb8a890), {0.3, 0.4, 3});
        softSpot(g, {x, 540}, 60, rgbHex(0xffd070), 0.6);
        g.fill(flame({x, 560}, 8, {x, 516}), rgbHex(0xffc040));
    }

    // The floor, the rug and the hearthstone.
    floorBoards(g, 1250, {1280, 640}, Tone::of(0xa06a3a, 0x6a4224, 0x341c0c), 104);
    softSpot(g, {1320, 1300}, 900, 260, rgbHex(0xffa040), 0.3);
    paintShape(
        g,
        roundedPolygon(
            std::array{CGPoint{1000, 1250}, CGPoint{1640, 1250}, CGPoint{1700, 1310}, CGPoint{940, 1310}}, 8),
        stone, {0.3, 0.3, 3.5});
    const PaintPath rug = ellipse({1320, 1450}, 600, 120);
    paintShape(g, rug, Tone::of(0xe05a4a, 0xa82a2a, 0x5a1014), {0.3, 0.3, 3.5});
    // Four rings inside the rug, with radii 490 by 98, 380 by 76, 270 by 54 and 160 by 32. Each
    // keeps the rug's 5 to 1 ratio, so they look like circles lying on the same floor. Odd ones
    // are gold and even ones green.
    for (int i = 1; i < 5; ++i)
        g.stroke(ellipse({1320, 1450}, 600 - i * 110.0, 120 - i * 22.0),
                 i % 2 ? rgbHex(0xf2c24a).withAlpha(0.8f) : rgbHex(0x2e6a4a).withAlpha(0.8f), 12);
    // The armchair at the left, turned to the fire, a blanket over its arm.
    const Tone cloth = Tone::of(0x6a9ac8, 0x3a6a9a, 0x1a3458);
    const Shade soft{0.35, 0.3, 4};
    contactShadow(g, {430, 1470}, 400, 44, 0.5);
    // The chair is built feet first, then back, seat, arms and blanket, so each part hides the
    // joint with the one behind it.
    for (const CGFloat x : {190.0, 660.0})
        paintShape(g, rect(x - 14, 1390, x + 14, 1470), Tone::of(0x7a4a26), {0.3, 0.3, 3});
    PaintPath back;
    back.moveTo({170, 1220});
    back.lineTo({180, 960});
    back.cubicTo({190, 860}, {300, 830}, {410, 840});
    back.cubicTo({520, 830}, {630, 860}, {640, 960});
    back.lineTo({650, 1220});
    back.close();
    paintShape(g, back, cloth, soft);
    g.save();
    g.clip(back);
    for (const CGFloat x : {300.0, 410.0, 520.0}) {
        g.stroke(smoothOpen(std::array{CGPoint{x, 880}, CGPoint{x, 1200}}), cloth.dark.withAlpha(0.35f), 6);
        g.fill(circle({x, 1000}, 8), cloth.dark);
    }
    g.restore();
    // The seat starts at 1180, above the back's lower edge at 1220, so the two overlap without a
    // gap.
    paintShape(
        g,
        roundedPolygon(
            std::array{CGPoint{150, 1180}, CGPoint{670, 1180}, CGPoint{690, 1400}, CGPoint{130, 1400}}, 46),
        turned(cloth, -0.15), soft);
    // Each pair is the left and right limit of one arm. The darker ellipse near the top gives its
    // rolled front and scales with the arm's width.
    for (const auto& [x0, x1] : {std::pair{80.0, 230.0}, std::pair{590.0, 740.0}}) {
        PaintPath arm;
        arm.moveTo({x0, 1410});
        arm.lineTo({x0 + 6, 1120});
        arm.cubicTo({x0, 1050}, {x1, 1040}, {x1 - 6, 1120});
        arm.lineTo({x1, 1410});
        arm.close();
        paintShape(g, arm, cloth, soft);
        paintShape(g, ellipse({(x0 + x1) / 2, 1110}, (x1 - x0) * 0.42, 36), turned(cloth, -0.3),
                   {0.3, 0.4, 3});
    }
    PaintPath blanket;
    blanket.moveTo({600, 1070});
    blanket.cubicTo({690, 1040}, {780, 1070}, {770, 1140});
    blanket.lineTo({760, 1440});
    blanket.cubicTo({720, 1460}, {650, 1450}, {620, 1420});
    blanket.close();
    paintShape(g, blanket, Tone::of(0xf4e4c8, 0xe0c89a, 0x9a7a4a), {0.3, 0.3, 3.5});
    // The woven bands are straight rectangles wider than the blanket; the clip bends their ends to
    // its outline. They are slightly transparent, so colours mix where they cross.
    g.save();
    g.clip(blanket);
    for (CGFloat y = 1090; y < 1460; y += 64)
        g.fill(rect(580, y, 800, y + 18), rgbHex(0xc8323c).withAlpha(0.85f));
    for (CGFloat x = 630; x < 800; x += 56)
        g.fill(rect(x, 1040, x + 14, 1460), rgbHex(0x2e6a4a).withAlpha(0.6f));
    g.restore();
    // A basket of logs by the hearth.
    paintShape(g,
               roundedPolygon(std::array{CGPoint{1780, 1200}, CGPoint{2040, 1200}, CGPoint{2010, 1360},
                                         CGPoint{1810, 1360}},
                              20),
               Tone::of(0xd8a860, 0xa87a3a, 0x5a3a14), {0.3, 0.3, 3.5});
    // These logs are painted after the basket and begin at or just above its rim, alternating by
    // 20 in height so that they do not lie in a row.
    for (int i = 0; i < 3; ++i)
        paintShape(g, limb({1800 + i * 70.0, 1190 - (i % 2) * 20.0}, {1860 + i * 60.0, 1120}, 22, 20),
                   Tone::of(0xa8683a, 0x6a3a1c, 0x2a140a), {0.3, 0.3, 3});
    softSpot(g, {W / 2.0, H / 2.0}, 1700, 1100, rgbHex(0x000000), 0.0);
}

// Steam curling up from `from`.
void cocoaBreak(PaintContext& g) {
    // The room's wall.
    g.fill(rect(0, 0, W, H), rgbHex(0xe8d4b4));
    softSpot(g, {1280, 1100}, 1800, 900, rgbHex(0xffc070), 0.25);
    // The street outside the window: houses veiled by the falling snow and the glass.
    const CGRect glass{{220, 110}, {2120, 860}};
    // The glass spans x from 220 to 2340 and y from 110 to 970. The pane is the same area as a
    // path, which the clip and the gradient need.
    const PaintPath pane = rect(glass.minX(), glass.minY(), glass.maxX(), glass.maxY());
    // Everything out of doors is painted under this clip, since the houses and the lane reach well
    // beyond the glass.
    g.save();
    g.clip(pane);
    sky(g, {rgbHex(0x26346a), rgbHex(0x56609a), rgbHex(0x9aa4c8)}, 900);
    const RGBA haze = rgbHex(0xb4bcd8);
    const SnowTone snow{rgbHex(0xeef2ff), rgbHex(0xb0b8d8), rgbHex(0x6a74a4)};
    const Lights lights{rgbHex(0xffc060), rgbHex(0x3a4068)};
    const Plane far{haze, 0.55, 1.6, 0.5}, street{haze, 0.36, 2.4, 0.7};
    Seeded r{401};
    // The back row is placed by random steps of 170 to 230 with houses 140 to 190 wide, so the
    // gaps vary and some houses stand close together. It must come before the street's own houses,
    // which overlap it.
    for (CGFloat x = 180; x < 2400; x += r.range(170, 230)) {
        House h;
        h.x = x, h.w = r.range(140, 190), h.h = r.range(110, 150), h.depth = 90, h.pitch = r.range(0.8, 1.2);
        // The seed is the house's x cut to a whole number, so it follows the position instead of
        // needing a counter.
        h.wall = 0x8a7a9a, h.roof = 0x3a3050, h.windows = 2, h.chimney = r.next() < 0.5 ? 1 : 0,
        h.seed = uint64_t(x);
        // Houses to the left of x = 1280 face one way and those to the right the other, which
        // gives the street a middle.
        h.base = 990, h.facing = x < 1280 ? 1 : -1;
        house(g, far, h, snow, lights);
    }
    const std::array<std::tuple<CGFloat, CGFloat, House::Front, House::Skin, uint32_t>, 4> homes{
        {{260, 330, House::Front::gable, House::Skin::bricks, 0xa8553c},
         {700, 380, House::Front::eaves, House::Skin::timber, 0xeadcc0},
         {1500, 340, House::Front::gable, House::Skin::planks, 0x5a7aa8},
         {1900, 320, House::Front::stepped, House::Skin::plaster, 0xc89a5a}}};
    // This counter gives each of the four homes its own seed, 410 to 413, and also decides where
    // its door goes.
    uint64_t seed = 410;
    for (const auto& [x, w, front, skin, wall] : homes) {
        House h;
        h.x = x, h.w = w, h.h = w * 0.62, h.depth = 140, h.pitch = front == House::Front::eaves ? 0.6 : 0.9;
        // The door slot is read before the seed is increased two lines below. Seed 410 gives slot
        // 1, 411 gives 0, 412 gives 1 and 413 gives 0, so neighbours differ; moving the increment
        // up would swap them all.
        h.front = front, h.skin = skin, h.wall = wall, h.roof = 0x3a2a40, h.windows = 2,
        h.doorSlot = seed % 2 ? 0 : 1;
        h.facing = x < 1280 ? 1 : -1, h.seed = seed++, h.base = 1170, h.wreath = true;
        house(g, street, h, snow, lights);
    }
    const Ground lane{{-40, 1176}, {2600, 1170}};
    // The snow comes after the houses so that it lies against their feet, and before the lamp
    // post, which stands in front of it.
    snowBank(g, lane, street, snow, 120);
    lampPost(g, street, {1220, 1240}, 360, lights.window, Tone::of(0x2a2a3e), snow);
    snowfall(g, 402, 260, 5, 0.85f, glass.minY(), glass.maxY());
    // A thin white veil over the whole street, 4 percent at the top and 16 at the bottom, sets it
    // behind glass. It has to follow the snowfall to cover it too.
    vertical(g, pane, {RGBA(1, 1, 1, 0.04f), RGBA(1, 1, 1, 0.16f)});
    g.restore();
    // The window's frame, frost in its corners, curtains tied back.
    const Tone wood = Tone::of(0xc89a6a, 0x8a5a34, 0x4a2a14);
    // The street's clip ended with the restore, so the frost needs the pane's clip again to stay
    // off the wall.
    g.save();
    g.clip(pane);
    for (const CGPoint c : {CGPoint{glass.minX(), glass.maxY()}, CGPoint{glass.maxX(), glass.maxY()},
                            CGPoint{glass.minX(), glass.minY()}, CGPoint{glass.maxX(), glass.minY()},
                            CGPoint{1280, glass.maxY()}})
        softSpot(g, c, 360, 220, rgbHex(0xeef6ff), 0.6);
    g.restore();
    // The frame as a union of its bars (no holes, which the fill would close).
    PaintPath frame = rect(glass.minX() - 60, glass.minY() - 60, glass.maxX() + 60, glass.minY());
    // The outer bars overlap at the corners, and joining them into one path keeps lines from
    // appearing across the corners when the frame is outlined.
    frame = frame.united(rect(glass.minX() - 60, glass.maxY(), glass.maxX() + 60, glass.maxY() + 40));
    frame = frame.united(rect(glass.minX() - 60, glass.minY() - 60, glass.minX(), glass.maxY() + 40));
    frame = frame.united(rect(glass.maxX(), glass.minY() - 60, glass.maxX() + 60, glass.maxY() + 40));
    // The two uprights divide the glass into thirds: 2120 / 3 is about 707, so they stand at 220 +
    // 707 = 927 and 220 + 1413 = 1633.
    for (const CGFloat x : {927.0, 1633.0})
        frame = frame.united(rect(x - 18, glass.minY(), x + 18, glass.maxY()));
    frame = frame.united(rect(glass.minX(), 440 - 14, glass.maxX(), 440 + 14));
    paintShape(g, frame, wood, {0.3, 0.3, 4});
    // The curtains hang outside the glass at either end and cover the frame's sides. The red tie
    // is moved 30 further outward, in the direction of `side`.
    for (int side : {-1, 1}) {
        const CGFloat x = side < 0 ? 150 : 2410;
        curtain(g, x, 40, 1040, 150, side, Tone::of(0xfff0e8, 0xecc8c0, 0xa88888), true);
        paintShape(g, ellipse({x + 30 * side, 830}, 90, 26), Tone::of(0xd8323e), {0.3, 0.3, 3});
    }
    // Painted after the curtains. It reaches down to 48 while they start at 40, which hides their
    // upper edges.
    paintShape(g, rect(0, 20, W, 48), Tone::of(0x8a7060), {0.3, 0.4, 3});

    // The sill as a counter, with the mugs, the cookies and a candle in a jar.
    const PaintPath top = polygon(
        std::array{CGPoint{-20, 1060}, CGPoint{W + 20, 1060}, CGPoint{W + 20, 1230}, CGPoint{-20, 1230}});
    paintShape(g, top, Tone::of(0xd8a870, 0xa8703e, 0x5a3414), {0.25, 0.3, 4});
    g.save();
    g.clip(top);
    // The grain lines fall by 6 across the whole width, so they do not look ruled.
    for (CGFloat y = 1090; y < 1230; y += 34)
        g.stroke(smoothOpen(std::array{CGPoint{-20, y}, CGPoint{W + 20, y + 6}}),
                 rgbHex(0x5a3414).withAlpha(0.25f), 3);
    softSpot(g, {1280, 1150}, 1200, 100, rgbHex(0xffd8a0), 0.25);
    g.restore();
    paintShape(g, rect(-20, 1230, W + 20, H + 20), Tone::of(0x8a5a30, 0x6a4222, 0x341c0c), {0.3, 0.2, 4});
    g.save();
    g.clip(rect(-20, 1230, W + 20, H + 20));
    // Panels 260 wide repeat every 320, leaving 60 between them along the counter's front.
    for (CGFloat x = 0; x < W; x += 320)
        g.stroke(rect(x + 30, 1290, x + 290, 1560), rgbHex(0x341c0c).withAlpha(0.5f), 5);
    g.restore();
    // The feet stand at different heights, all between the counter's edges at 1060 and 1230, so
    // the mugs are not in a straight row. Each has its own seed, or the steam would curl alike.
    mug(g, {980, 1170}, 1.15, 0xc8323c, 0, 0, 421);
    mug(g, {1300, 1140}, 1.2, 0xf4efe6, 1, 1, 422);
    mug(g, {1640, 1180}, 1.1, 0x2e7a4a, 2, 0, 423);
    // Cookies on a plate.
    const CGPoint plate{2020, 1170};
    // The shadow, plate, ring and cookies lie on one another in this order. The third cookie is
    // higher and painted last, so it rests on the other two.
    contactShadow(g, offset(plate, 8, 4), 230, 22, 0.5);
    paintShape(g, ellipse(plate, 220, 50), Tone::of(0xffffff, 0xf2f4f8, 0xb8c0d0), {0.2, 0.4, 4});
    g.stroke(ellipse(plate, 180, 38), rgbHex(0x3a6ab8).withAlpha(0.6f), 5);
    for (const auto& [c, rad] : std::array<std::pair<CGPoint, CGFloat>, 3>{
             {{{1950, 1150}, 64}, {{2080, 1140}, 60}, {{2020, 1110}, 58}}}) {
        paintShape(g, ellipse(c, rad, rad * 0.5), Tone::of(0xe8b070, 0xc8843c, 0x7a4a18), {0.3, 0.35, 3});
        // Seeding from the cookie's x gives each its own scatter of chips, because the three x
        // values differ. Two cookies with the same x would get identical chips.
        Seeded cr{uint64_t(c.x)};
        // A chip's centre is at most 0.6 of the radius sideways and 0.3 upward, while the cookie
        // is half as high as wide. Even that corner gives 0.36 + 0.36 = 0.72, below 1, so every
        // centre falls inside the ellipse.
        for (int k = 0; k < 6; ++k)
            g.fill(circle(offset(c, cr.range(-0.6, 0.6) * rad, cr.range(-0.3, 0.2) * rad), 7),
                   rgbHex(0x3a1a0a));
    }
    // A little gingerbread man leaning on the plate.
    PaintPath man = circle({2200, 1030}, 34);
    // Head, body and limbs are merged into one path before painting, so the figure gets one
    // outline and one shading with no lines at the neck or shoulders.
    man = man.united(roundedPolygon(
        std::array{CGPoint{2170, 1054}, CGPoint{2230, 1054}, CGPoint{2226, 1130}, CGPoint{2174, 1130}}, 16));
    man =
        man.united(limb({2176, 1070}, {2134, 1100}, 15, 13)).united(limb({2224, 1070}, {2266, 1096}, 15, 13));
    man =
        man.united(limb({2186, 1120}, {2172, 1166}, 16, 15)).united(limb({2214, 1120}, {2230, 1166}, 16, 15));
    paintShape(g, man, Tone::of(0xe0a060, 0xb8702e, 0x6e3a12), {0.3, 0.35, 3.5});
    g.fill(circle({2188, 1024}, 5), ink);
    g.fill(circle({2212, 1024}, 5), ink);
    PaintPath smile;
    smile.moveTo({2186, 1040});
    smile.quadTo({2200, 1050}, {2214, 1040});
    g.stroke(smile, RGBA::white, 4);
    for (const CGFloat y : {1076.0, 1100.0}) g.fill(circle({2200, y}, 7), rgbHex(0xe03a4a));
    // A candle in a jar.
    const CGPoint jar{560, 1170};
    // The jar is filled solid and the candle and flame are painted on top of it, which makes them
    // seem to stand inside. The flame's tip is 176 above the foot, below the jar's top at 190.
    contactShadow(g, offset(jar, 6, 2), 90, 14, 0.5);
    softSpot(g, offset(jar, 0, -110), 220, rgbHex(0xffc060), 0.4);
    paintShape(g,
               roundedPolygon(std::array{CGPoint{jar.x - 70, jar.y - 190}, CGPoint{jar.x + 70, jar.y - 190},
                                         CGPoint{jar.x + 70, jar.y}, CGPoint{jar.x - 70, jar.y}},
                              22),
               Tone{rgbHex(0xfff0d8), rgbHex(0xf0c890), rgbHex(0xb0804a)}, {0.2, 0.5, 4});
    paintShape(g, rect(jar.x - 40, jar.y - 120, jar.x + 40, jar.y - 10),
               Tone::of(0xfff4e4, 0xf0e0c8, 0xc0a888), {0.2, 0.4, 3});
    g.fill(flame({jar.x, jar.y - 120}, 10, {jar.x, jar.y - 176}), rgbHex(0xffc040));
    softSpot(g, {jar.x, jar.y - 150}, 40, RGBA::white, 0.7);
    // The lid is centred 30 to the right of the jar, so it looks pushed aside rather than closed.
    paintShape(g, ellipse({jar.x + 30, jar.y - 196}, 60, 12), Tone::of(0xe0303c), {0.2, 0.3, 3});
}

// Works from the wall forward: shelves and toys, window, tools, lamp, then floor, bench and the
// things on it. Toys are placed by their feet, so their y repeats the top edge of the board
// beneath.
void toyWorkshop(PaintContext& g) {
    // The plank wall, warm under the lamp.
    const Tone plank = Tone::of(0xc89060, 0x9a663a, 0x5a3618);
    g.fill(rect(0, 0, W, H), plank.base);
    Seeded r{701};
    // Each plank leans toward the light or the dark tone with even odds, by no more than a
    // quarter, so they differ without forming stripes.
    for (CGFloat x = 0; x < W; x += 150) {
        g.fill(rect(x, 0, x + 150, H),
               mix(plank.base, r.next() < 0.5 ? plank.light : plank.dark, r.range(0, 0.25)));
        g.stroke(smoothOpen(std::array{CGPoint{x, 0}, CGPoint{x, H}}), ink.withAlpha(0.6f), 3);
        g.stroke(smoothOpen(std::array{CGPoint{x + 5, 0}, CGPoint{x + 5, H}}), plank.light.withAlpha(0.3f),
                 2);
        for (int k = 0; k < 2; ++k) {
            // Knots keep 30 from both seams. Being 6 to a side, they never cross from one plank to
            // the next.
            const CGPoint c{x + r.range(30, 120), r.range(0, H)};
            g.stroke(ellipse(c, 6, 12), plank.dark.withAlpha(0.3f), 2.5);
        }
    }
    softSpot(g, {1420, 900}, 1300, 900, rgbHex(0xffc070), 0.35);
    softSpot(g, {0, 0}, 1000, 800, coolShadow, 0.35);
    softSpot(g, {W, H}, 900, 700, coolShadow, 0.3);
    // The beam under the ceiling.
    paintShape(g, rect(-10, 0, W + 10, 70), Tone::of(0x8a5a34, 0x6a4020, 0x341c0c), {0.3, 0.3, 4});

    // Shelves at the left with a different row of toys on each; the space between them stays bare.
    const Tone board = Tone::of(0xb07a48, 0x7a4a26, 0x3a200e);
    for (const CGFloat y : {470.0, 1010.0}) {
        // The board's upper edge is y itself, which is why the toys below are given 470 and 1010
        // as their ground.
        paintShape(g, rect(100, y, 980, y + 34), board, {0.3, 0.35, 4});
        for (const CGFloat x : {180.0, 900.0})
            paintShape(g,
                       polygon(std::array{CGPoint{x - 14, y + 34}, CGPoint{x + 14, y + 34},
                                          CGPoint{x + 14, y + 110}}),
                       board, {0.3, 0.3, 3});
        contactShadow(g, {540, y + 4}, 460, 10, 0.4);
    }
    // The sizes even out the row: the bear reaches 204 above the shelf, the nutcracker at 0.68
    // about 214 and the box at 0.66 about 206. Enlarging one toy may need its neighbours moved as
    // well.
    teddy(g, {240, 470}, 1.0);
    nutcracker(g, {420, 470}, 0.68);
    drum(g, {590, 470}, 0.9);
    jackBox(g, {800, 470}, 0.66);
    toyTrain(g, {320, 1010}, 1.0);
    blocks(g, {600, 1010}, 0.82);
    ball(g, {900, 1010}, 0.9);

    // The window at the right.
    roomWindow(
        g, {{1960, 280}, {400, 500}}, Tone::of(0xa87a4a, 0x6a4426, 0x341c0c),
        [&] {
            nightView(g, {{1960, 280}, {400, 500}}, 711, rgbHex(0x1a2450), rgbHex(0x4a5a8a));
        },
        true);

    // A saw and a hammer hanging on pegs by the window.
    for (const CGPoint peg : {CGPoint{1640, 360}, CGPoint{1800, 380}})
        paintShape(g, circle(peg, 9), board, {0.3, 0.3, 3});
    const PaintPath blade =
        polygon(std::array{CGPoint{1600, 372}, CGPoint{1680, 372}, CGPoint{1676, 640}, CGPoint{1632, 640}});
    paintShape(g, blade, Tone::of(0xeef0f6, 0xb8bccc, 0x6a6e84), {0.3, 0.5, 3});
    // Eighteen teeth of 14 fill the edge exactly from 384 to 636. Their bases are at x = 1676, on
    // or just inside the blade's slanting side, so no gap shows between tooth and blade.
    for (CGFloat y = 384; y < 636; y += 14)
        g.fill(polygon(std::array{CGPoint{1676, y}, CGPoint{1690, y + 7}, CGPoint{1676, y + 14}}),
               Tone::of(0xb8bccc).dark);
    // The handle ends at 380 and the blade starts at 372, so painting it second hides the joint.
    paintShape(
        g,
        roundedPolygon(
            std::array{CGPoint{1592, 320}, CGPoint{1690, 320}, CGPoint{1690, 380}, CGPoint{1592, 380}}, 18),
        Tone::of(0xd8a060, 0xa8703a, 0x5a3414), {0.3, 0.3, 3});
    // Filling the grip with the wall's dark tone makes it look like a hole without cutting the
    // shape.
    g.fill(ellipse({1641, 350}, 26, 12), plank.dark);
    paintShape(g, limb({1800, 390}, {1800, 600}, 9, 8), Tone::of(0xe8c890), {0.2, 0.3, 3});
    paintShape(
        g,
        roundedPolygon(
            std::array{CGPoint{1762, 370}, CGPoint{1850, 370}, CGPoint{1850, 410}, CGPoint{1762, 410}}, 6),
        Tone::of(0x6a6a78), {0.3, 0.4, 3});
    // The lamp hangs on its cord straight down from the beam, clear of the shelves.
    const CGPoint lamp{1420, 760};
    // The cord runs from the beam's lower edge at 70 to 690. The lampshade painted later begins at
    // 688 and covers its end.
    g.stroke(smoothOpen(std::array{CGPoint{lamp.x, 70}, CGPoint{lamp.x, lamp.y - 70}}), ink, 7);
    g.save();
    // The cone of light widens from 80 either side under the lamp to 520 at y = 1130, just below
    // the bench's upper edge at 1120, so the bench painted later hides its lower end.
    PaintPath cone;
    cone.moveTo({lamp.x - 80, lamp.y + 10});
    cone.lineTo({lamp.x + 80, lamp.y + 10});
    cone.lineTo({lamp.x + 520, 1130});
    cone.lineTo({lamp.x - 520, 1130});
    cone.close();
    g.clip(cone);
    // The light fades from 35 percent at the lamp to 5 percent at the bench, so the cone has no
    // hard end.
    g.linearGradient(
        Gradient{{{0, rgbHex(0xffe0a0).withAlpha(0.35f)}, {1, rgbHex(0xffe0a0).withAlpha(0.05f)}}}, lamp,
        {lamp.x, 1130});
    g.restore();
    paintShape(g,
               polygon(std::array{CGPoint{lamp.x - 26, lamp.y - 72}, CGPoint{lamp.x + 26, lamp.y - 72},
                                  CGPoint{lamp.x + 120, lamp.y + 10}, CGPoint{lamp.x - 120, lamp.y + 10}}),
               Tone::of(0x4aaa7a, 0x2e7a54, 0x14402a), {0.35, 0.4, 4});
    softSpot(g, {lamp.x, lamp.y + 14}, 120, rgbHex(0xffe8b0), 0.8);
    g.fill(ellipse({lamp.x, lamp.y + 14}, 34, 18), rgbHex(0xfff8e0));

    // The workbench and the work on it.
    floorBoards(g, 1470, {1280, 700}, Tone::of(0xa06a3a, 0x6a4224, 0x341c0c), 702);
    const Tone bench = Tone::of(0xd8a468, 0xa8743e, 0x5a3814);
    contactShadow(g, {1360, 1480}, 820, 40, 0.5);
    // Legs and crossbar come before the top, which spans 1120 to 1196 and hides the legs' upper
    // ends at 1190.
    for (const CGFloat x : {640.0, 2080.0})
        paintShape(g, rect(x - 36, 1190, x + 36, 1480), turned(bench, 0.2), {0.3, 0.3, 4});
    paintShape(g, rect(640, 1340, 2080, 1370), turned(bench, 0.2), {0.3, 0.3, 3.5});
    paintShape(g, rect(560, 1120, 2160, 1196), bench, {0.3, 0.3, 4});
    softSpot(g, {lamp.x, 1130}, 560, 60, rgbHex(0xffe0a0), 0.45);
    // The y of 1120 is the bench's upper edge. The horse comes after the pool of light, so it is
    // not washed out by it.
    rockingHorse(g, {1360, 1120}, 0.95);
    // Paint pots and a brush, a hammer, curls of shavings.
    for (const auto& [x, c] : std::array<std::pair<CGFloat, uint32_t>, 3>{
             {{1720, 0xd8323e}, {1820, 0x3a7ad8}, {1920, 0xf2b632}}}) {
        // Each pot stands on the bench at 1120, and the coloured ellipse sits exactly on its upper
        // edge as the surface of the paint.
        paintShape(g, rect(x - 34, 1040, x + 34, 1120), Tone::of(0xd0d4dc), toyShade);
        paintShape(g, ellipse({x, 1040}, 34, 10), Tone::of(c), {0.2, 0.4, 3});
    }
    paintShape(g, limb({1780, 1110}, {1660, 980}, 6, 5), Tone::of(0xe8c890), {0.2, 0.3, 3});
    paintShape(g, limb({900, 1108}, {1080, 1080}, 9, 8), Tone::of(0xe8c890), {0.2, 0.3, 3});
    // The head is painted over the end of the handle, which stops at x = 1080 inside it.
    paintShape(g,
               roundedPolygon(std::array{CGPoint{1060, 1050}, CGPoint{1110, 1050}, CGPoint{1110, 1112},
                                         CGPoint{1060, 1112}},
                              6),
               Tone::of(0x6a6a78), {0.3, 0.4, 3});
    for (int i = 0; i < 8; ++i) {
        // The first five curls lie on the bench and the last three on the floor in front. r is
        // still the generator that coloured the planks, so altering the number of draws in the
        // wall moves these curls too.
        const CGPoint c{r.range(760, 2000), i < 5 ? r.range(1102, 1114) : r.range(1500, 1570)};
        PaintPath curl;
        curl.moveTo(c);
        // The spiral takes 24 steps of 0.36 radians, about 1.4 turns, while its radius grows from
        // 3.7 to 19.8.
        for (int k = 1; k <= 24; ++k) curl.lineTo(polar(c, k * 0.36, 3 + k * 0.7));
        // Ink 7 wide beneath wood colour 4 wide leaves a 1.5 outline on either side of the
        // shaving.
        g.stroke(curl, ink.withAlpha(0.8f), 7);
        g.stroke(curl, rgbHex(0xf4dcb0), 4);
    }
}

} // namespace kestrove::artwork::scenery
