// The tree's drawing: the tree with its shadow, bulb glows and twinkles, its pieces, puffs and sparks.
#include <algorithm>
#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/holiday/ChristmasTree.h"
#include "visitors/holiday/HolidayQuads.h"

namespace kestrove {

using State = ChristmasTree::State;

namespace {

constexpr CGFloat pi = 3.141592653589793;

CGSize square(CGFloat d) {
    return {d, d};
}

RGBA tint8(int r, int g, int b, CGFloat a) {
    return RGBA::rgb8(r, g, b, float(clamp01(a)));
}

} // namespace

// Draws back to front: rear puffs, the tree, debris, front puffs, sparks. Only the tree needs a
// foot, so the pieces of a shattered tree go on being drawn after `shatter` has reset it.
void ChristmasTree::draw(Canvas& canvas) {
    const int saved = canvas.depthLimit;
    // The limit belongs to the canvas, so the old value is put back at the end; otherwise later
    // drawing would inherit the tree's layer.
    if (layer) canvas.depthLimit = *layer;
    const CGFloat s = scale, u = unit;

    for (const Puff& p : puffs)
        if (!p.front) drawPuff(canvas, p.at, p.age, p.size, p.angle);

    if (foot && veil > 0) {
        // Marks where the tree's own commands begin, so that the fade below covers the shadow,
        // tree, glows and twinkles together but leaves the rear puffs alone.
        const size_t first = canvas.commands.size();
        // The floor keeps sizes above zero when the grow spring starts at or swings below zero.
        const CGFloat c = std::max(grow.value, 0.01) * u;
        // Squashing widens the tree by less than it flattens it: q = 0.12 gives 1.072 of the width
        // and 0.88 of the height.
        const CGFloat q = std::clamp(squash.value, -0.09, 0.12);
        const CGFloat th = state == State::home ? std::clamp(sway.value, -0.13, 0.13) : sway.value;
        if (state == State::home) {
            // The shadow stays at the foot and fades in as the drawn tree eases in from elsewhere.
            const CGFloat a = 0.5 * std::max(0.0, 1 - length(slip) / (14 * s));
            // With a slip of 7 * s the shadow has alpha 0.25; from 14 * s on it has none.
            canvas.sprite("@glow", {foot->x, foot->y + 0.5 * s}, {78 * c, 13 * c}, 0, tint8(20, 35, 63, a));
        }
        canvas.sprite("toy-tree", world({84.5, 130}), {169 * c * (1 + 0.6 * q), 260 * c * (1 - q)}, th);
        for (size_t i = 0; i < bulbs.size(); ++i) {
            const CGFloat n = CGFloat(i);
            const CGFloat w = still ? 0 : std::sin(2.4 * n + 1.85 * time);
            const CGFloat t = still ? 0 : flare * 0.2 * std::sin(1.7 * n + 7.3 * time);
            // A strong flare can push the sum below zero, and such a glow is skipped. With `still`
            // set only 0.42 + 0.21 * pulse remains.
            const CGFloat glow = 0.42 + 0.16 * w + 0.21 * pulse + t;
            if (glow >= 0) {
                const CGFloat half = (i == 0 ? 27 + 4 * w : 12) * c;
                canvas.sprite("@glow", world(bulbs[i]), square(2 * half), 0,
                              tint8(255, 227, 152, std::min(glow, 1.0)));
            }
            if (still) continue;
            const CGFloat k = i == 0 ? 1.3 : 0.9, e = i == 0 ? 5 : 16, f = i == 0 ? 21 : 10;
            // The high power turns a slow sine into brief flashes: for a bulb, a sine of 0.8 gives
            // 0.8^16 = 0.028, which is under the 0.03 cut. The star's power of 5 gives 0.33 there,
            // so it shines longer.
            const CGFloat g = std::pow(std::max(std::sin(2.1 * n + k * time), 0.0), e);
            if (!(g > 0.03)) continue;
            const CGPoint at = i == 0 ? CGPoint{80, 31} : CGPoint{bulbs[i].x - 1, bulbs[i].y - 1};
            canvas.sprite("@star", world(at), square(2 * (0.5 + 0.5 * g) * f * c), th,
                          tint8(255, 251, 230, std::min(0.92 * g, 1.0)));
        }
        canvas.fade(first, smooth(2.5 * grow.value) * veil);
    }

    for (const Debris& d : debris) {
        if (!d.piece) continue;
        const CGFloat k = d.size();
        canvas.sprite(d.piece->key, d.p, {d.piece->box.width() * k, d.piece->box.height() * k}, d.angle,
                      RGBA::white.withAlpha(float(smooth(2 * d.life))));
    }
    for (const Puff& p : puffs)
        if (p.front) drawPuff(canvas, p.at, p.age, p.size, p.angle);
    for (const Spark& k : sparks) {
        // The power 0.6 moves the peak forward to about 31% of the spark's life, giving a quick
        // flash and a slower fade.
        const CGFloat env = std::sin(std::pow(std::min(k.age / k.life, 1.0), 0.6) * pi);
        canvas.sprite("@glow", k.p, square(4.2 * k.r), 0, tint8(255, 198, 90, 0.42 * env));
        canvas.sprite("@star", k.p, square(2 * k.r * (0.5 + 0.5 * env)), 2.4 * k.age,
                      k.pale ? tint8(255, 245, 198, env) : tint8(255, 220, 126, env));
    }
    canvas.depthLimit = saved;
}

void ChristmasTree::drawPuff(Canvas& canvas, CGPoint at, CGFloat age, CGFloat size, CGFloat angle) const {
    if (!cast) return;
    const Clip& clip = cast->clip("puff");
    const size_t n = clip.frames.size();
    if (n == 0) return;
    // Spreads the clip over 0.6 s: with 12 frames, age 0.3 shows frame 6. The clamp holds the last
    // frame at or past the end.
    const CGFloat i = std::clamp(std::floor(CGFloat(n) * age / 0.6), 0.0, CGFloat(n - 1));
    Clip::Frame f = clip.frames[size_t(i)];
    // `f` is a copy, so the crop leaves the shared clip as it is. The foot is measured from the
    // top and must move by the same 60, or the puff would shift against its anchor.
    if (f.size.height > 300) {
        // A tall frame loses its top 60 pixels.
        f.uv[1] += (f.uv[3] - f.uv[1]) * float(60 / f.size.height);
        f.size.height -= 60;
        f.foot.y -= 60;
        f.inset[1] = std::max(0.f, f.inset[1] - 60);
    }
    const CGFloat k = size * scale;
    holiday::frame(canvas, f, at, k, k, angle, false, 1);
}

} // namespace kestrove
