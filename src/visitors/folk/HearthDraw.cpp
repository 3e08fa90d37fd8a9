// One piece of a string on the canvas: wall glows, the wire, its hooks and the bulbs with their glows.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/WordHash.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/folk/FolkDrawing.h"
#include "visitors/folk/Hearth.h"

namespace kestrove {

namespace {

constexpr CGFloat maxLean = 0.17453292519943295; // pi / 18

// The glows of a bulb by its colour code.
struct Glow {
    RGBA edge, glow, halo;
};

Glow glowOf(int code) {
    switch (code) {
    case 0:
        return {RGBA::rgb8(255, 221, 178), RGBA::rgb8(255, 179, 71), RGBA::rgb8(240, 138, 28)};
    case 1:
        return {RGBA::rgb8(255, 200, 168), RGBA::rgb8(255, 122, 82), RGBA::rgb8(226, 64, 44)};
    case 9:
        return {RGBA::rgb8(230, 244, 255), RGBA::rgb8(214, 235, 250), RGBA::rgb8(127, 180, 222)};
    default:
        return {RGBA::rgb8(255, 221, 178), RGBA::rgb8(255, 215, 154), RGBA::rgb8(238, 159, 60)};
    }
}

// A hook around a pin, in points before scaling.
constexpr std::array<CGPoint, 6> hookOutline{
    {{-0.1, 2.5}, {0.95, 1.5}, {1.25, 0.2}, {0.6, -0.95}, {-0.6, -0.95}, {-1.2, -0.1}}};

// The group of a piece of string: its window and where the piece begins, apart from the window's snow.
uint64_t groupKey(uint64_t id, CGFloat lower) {
    uint64_t h = (id ^ 0x6C69676874730000ull) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    return (h ^ uint64_t(int64_t(std::floor(lower)))) * 0xBF58476D1CE4E5B9ull;
}

// The radius of a bulb's glow at `level` (at most 1) and beat `pulse` (at most 1), `scale` points a point.
CGFloat bulbGlowRadius(CGFloat level, CGFloat pulse, CGFloat scale) {
    return (15 + 4 * level + 3 * pulse) * scale;
}

} // namespace

CGFloat Hearth::frameReach(const Clip& lamp) const {
    CGFloat r = 0;
    for (const Clip::Frame& f : lamp.frames)
        r = std::max(r, std::hypot(std::max(f.foot.x, f.size.width - f.foot.x),
                                   std::max(f.foot.y, f.size.height - f.foot.y)));
    return r * 0.155 * scale;
}

Hearth::Extent Hearth::extent(const Swag& swag, const Clip& lamp) const {
    const CGFloat frame = frameReach(lamp);
    return {reach(swag, frame), frame};
}

CGRect Hearth::reach(const Swag& swag, const Clip& lamp) const {
    return reach(swag, frameReach(lamp));
}

CGRect Hearth::reach(const Swag& swag, CGFloat frame) const {
    if (!swag.layout) return {};
    const Garland& g = *swag.layout;
    const CGFloat s = scale, k = 0.155 * s;
    // The lowest point of the wire and of the pins the bulbs hang from, below the window's top.
    CGFloat low = -1.2;
    for (const CGPoint& p : g.wire) low = std::min(low, p.y);
    for (const Bulb& b : g.lamps) low = std::min(low, b.pin.y);
    // Above the top: the wall glows, the hooks, a glow around a glass (which hangs 41k below its pin) and
    // a frame; below the lowest pin: the wire's shadow, a glass's glow and a frame.
    const CGFloat glow = bulbGlowRadius(1, 1, s);
    const CGFloat up = std::max({9.5 * s, 2.5 * std::min(s, 1.1) + 0.75, glow, frame}) + 1;
    const CGFloat down = std::max({2.45, 41 * k + glow, frame, 9.5 * s + 0.5}) + 1;
    const CGPoint o = swag.origin;
    return CGRect(swag.span.lower - 0.5, o.y + low - down, swag.span.upper - swag.span.lower + 1,
                  up - low + down);
}

void Hearth::drawSwag(Canvas& canvas, const Swag& swag, const Clip& lamp) {
    drawSwag(canvas, swag, lamp, extent(swag, lamp));
}

void Hearth::drawSwag(Canvas& canvas, const Swag& swag, const Clip& lamp, const Extent& within) {
    if (!swag.layout) return;
    const Garland& g = *swag.layout;
    const CGFloat s = scale, k = 0.155 * s, I = gentle ? 0.8 : 1;
    const CGFloat L = g.length, A = swag.alpha, lit = swag.lit;
    const CGPoint o = swag.origin;
    const ClosedRange span = swag.span;
    const size_t first = canvas.commands.size();

    // The swing shears the loops; the pins stay on the window edge. A sway that moves no point of the wire
    // by more than 1/32 point (a breeze's) leaves the wire drawn hanging straight; the bulbs sway on.
    CGFloat sag = 0;
    for (const CGPoint& p : g.wire) sag = std::max(sag, -1.2 - p.y);
    const CGFloat shear = 1.7 * std::sin(std::clamp(swag.lean, -maxLean, maxLean));
    const bool hangs = std::abs(shear) * sag <= 1.0 / 32;
    const CGFloat sigma = hangs ? 0 : shear;

    // A string at rest draws its wall glows the same frame after frame, its wire and hooks too while it
    // hangs straight, and its bulbs' glows while they hold still without a beat: one group, which the
    // renderer may keep as a picture.
    const bool steady = swag.id && A >= 1 && lit >= 1;
    const bool straight = steady && hangs;
    const bool quiet = straight && still && pulse == 0;
    auto place = [&](CGPoint p, CGFloat by) { return CGPoint{o.x + p.x + (-1.2 - p.y) * by, o.y + p.y}; };
    auto inWindow = [&](CGPoint p) {
        const CGFloat x = o.x + p.x;
        return x >= span.lower - 32 && x <= span.upper + 32;
    };
    auto edge = [&](CGFloat x) { return clamp01(std::min(span.upper - x, x - span.lower) * 0.125); };
    auto on = [&](CGFloat px) {
        return lit < 1 ? smoothstep((1.4 * lit - px / std::max(L, 1.0)) / 0.4) : 1.0;
    };
    auto twinkle = [&](CGFloat phi) {
        return still ? 0.0 : std::sin(0.4 * std::sin(2 * phi + 0.37 * t) + 0.94 * t + phi);
    };

    // The group's records follow from the garland, where and how it hangs, its light and fade, and the
    // depth limit; the bulbs' place (in it while they hold still) from the swing too.
    uint64_t version = 0;
    if (steady) {
        WordHash h;
        h.add(g.serial.value());
        for (CGFloat v : {o.x, o.y, span.lower, span.upper, s, night, A, lit, quiet ? swag.lean : 0.0})
            h.add(v);
        h.add(uint64_t(gentle) | uint64_t(straight) << 1 | uint64_t(quiet) << 2);
        h.add(uint64_t(int64_t(canvas.depthLimit)));
        version = h.h | 1;
    }
    const uint64_t key = steady ? groupKey(*swag.id, span.lower) : 0;
    const bool held = steady && canvas.holdGroup(key, version);
    if (steady && !held) canvas.beginGroup(key, version);

    // Edge glows on the window under each bulb.
    for (const Bulb& b : g.lamps) {
        if (held || !inWindow(b.pin)) continue;
        const CGFloat x = o.x + b.pin.x;
        const CGFloat r = std::max(std::min(L + 13 - b.pin.x, b.pin.x - 7), 6.0);
        const CGFloat e = edge(x);
        const CGFloat a = clamp01((0.32 + 0.16 * night) * on(b.pin.x) * e * e * (3 - 2 * e) * I * A * A);
        canvas.glow({x, o.y - 0.5}, {2 * std::min(r, 32 * s), 19 * s}, 0,
                    glowOf(b.color).edge.withAlpha(float(a)));
    }

    if (steady && !straight) canvas.endGroup();

    if (!(held && straight)) {
        // The wire, with its shadow and highlight.
        wirePoints.clear();
        for (size_t j = 0; j < g.wire.size(); ++j)
            if ((j % 2 == 0 || j + 1 == g.wire.size()) && inWindow(g.wire[j]))
                wirePoints.push_back(place(g.wire[j], sigma));
        canvas.wire(wirePoints, RGBA::rgb8(31, 66, 52, float(std::min(0.96 * I, 1.0))));

        // Brass hooks at the pins.
        const CGFloat hs = std::min(s, 1.1);
        for (const CGPoint& pin : g.pins) {
            if (!inWindow(pin)) continue;
            const CGPoint at = place(pin, sigma);
            std::array<CGPoint, hookOutline.size()> hook;
            for (size_t i = 0; i < hook.size(); ++i)
                hook[i] = {hookOutline[i].x * hs + at.x, hookOutline[i].y * hs + at.y};
            canvas.ribbon(hook, 0.5, RGBA::rgb8(185, 138, 62, float(I)));
        }
    }
    if (straight && !quiet) canvas.endGroup();

    // Bulbs: glow and halo, the lamp's frame, an amber glow for warm white, the core; each glow with the
    // one over it as one record, and the frame with the glows over it as one. The glows and halos are drawn
    // for every bulb before the frames, so a string is two runs of one program each rather than two per
    // bulb; a neighbour's glow is faint where it reaches a frame (the bulbs are 20 points apart), and no
    // core's glow reaches another frame.
    litBulbs.clear();
    for (const Bulb& b : g.lamps) {
        if (!inWindow(b.pin)) continue;
        const CGFloat x = o.x + b.pin.x;
        const CGFloat e = edge(x), E = e * e * (3 - 2 * e) * I;
        if (!(E > 0)) continue;
        const CGFloat tw = twinkle(b.phase);
        const CGFloat level = std::min(0.72 + 0.12 * night + 0.1 * tw + 0.26 * pulse, 1.0) * on(b.pin.x);
        const CGPoint P = place(b.pin, shear);
        const CGFloat U =
            std::clamp((0.86 + 0.14 * std::cos(b.phase)) * swag.lean + 0.014 * tw, -maxLean, maxLean);
        const CGPoint C{P.x + 41 * k * std::sin(U), P.y - 41 * k * std::cos(U)};
        litBulbs.push_back({P, C, U, level, E, b.color});
    }
    // A bulb a window in front hides is not drawn outside the group (in it, it is drawn as the group is).
    front_.clear();
    const CGRect& all = within.reach;
    const size_t windows = std::min(canvas.occluders.size(), size_t(std::max(canvas.depthLimit, 0)));
    for (size_t w = 0; w < windows; ++w) {
        const Canvas::Occluder& c = canvas.occluders[w];
        if (c[0] + c[2] > all.minX() && c[0] - c[2] < all.maxX() && c[1] + c[3] > all.minY() &&
            c[1] - c[3] < all.maxY())
            front_.push_back(c);
    }
    if (!front_.empty()) {
        const CGFloat frame = within.frame;
        for (LitBulb& b : litBulbs) {
            const CGFloat glow = bulbGlowRadius(b.level, pulse, s);
            const CGFloat x0 = std::min(b.C.x - glow, b.P.x - frame),
                          x1 = std::max(b.C.x + glow, b.P.x + frame);
            const CGFloat y0 = std::min(b.C.y - glow, b.P.y - frame),
                          y1 = std::max(b.C.y + glow, b.P.y + frame);
            b.hidden = Canvas::hides(CGRect(x0, y0, x1 - x0, y1 - y0), front_);
        }
    }
    for (const LitBulb& b : litBulbs) {
        if (held && quiet) break;
        if (b.hidden && !quiet) continue;
        const Glow glow = glowOf(b.color);
        canvas.glowPair(b.C, 2 * bulbGlowRadius(b.level, pulse, s),
                        glow.glow.withAlpha(float(clamp01((0.3 + 0.24 * night) * b.level * b.E))), 15 * s,
                        glow.halo.withAlpha(float(clamp01(0.46 * b.level * b.E))));
    }
    if (quiet) canvas.endGroup();
    for (const LitBulb& b : litBulbs) {
        if (b.hidden) continue;
        const RGBA core = RGBA::rgb8(255, 248, 228, float(clamp01(0.95 * b.level * b.E)));
        const bool warm = b.color == 4;
        const CGFloat outer = (warm ? 12 : 6.8) * s, inner = warm ? 9.2 * s : 0;
        const RGBA glow = warm ? RGBA::rgb8(255, 166, 50, float(clamp01(0.42 * b.level * b.E))) : core;
        if (const Clip::Frame* f = folkdraw::frameAt(lamp, b.color))
            folkdraw::litFrame(canvas, *f, b.P, k, b.U, clamp01((0.9 + 0.1 * b.level) * b.E), b.C, outer,
                               glow, inner, core);
        else
            canvas.glowPair(b.C, outer, glow, inner, core);
    }

    canvas.clip(first, span);
    canvas.fade(first, A);
}

} // namespace kestrove
