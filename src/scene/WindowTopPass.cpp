#include "scene/WindowTopPass.h"

#include <array>
#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/folk/Hearth.h"

namespace kestrove {
namespace {

constexpr CGFloat maxLean = 0.17453292519943295; // 10 degrees

struct Glow {
    RGBA wall, halo, core;
};

Glow glowOf(int color) {
    switch (color) {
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

constexpr std::array<CGPoint, 6> clipOutline{
    {{-0.1, 2.5}, {0.95, 1.5}, {1.25, 0.2}, {0.6, -0.95}, {-0.6, -0.95}, {-1.2, -0.1}}};

CGSize square(CGFloat d) {
    return {d, d};
}

// One frame of a sheet clip as a textured quad: centre, size, angle counter-clockwise.
void frameQuad(Canvas& canvas, const Clip::Frame& frame, CGPoint c, CGSize s, CGFloat angle, float alpha) {
    if (!(alpha > 0.0008f) || !(s.width > 0) || !(s.height > 0)) return;
    const CGFloat cs = std::cos(angle), sn = std::sin(angle);
    const CGVector r{s.width / 2 * cs, s.width / 2 * sn};
    const CGVector u{-s.height / 2 * sn, s.height / 2 * cs};
    const CGPoint ll = c - r - u, lr = c + r - u, ul = c - r + u, ur = c + r + u;
    const RGBA tint = RGBA::white.withAlpha(std::min(alpha, 1.f));
    canvas.append({float(ll.x), float(ll.y), float(lr.x), float(lr.y)},
                  {float(ul.x), float(ul.y), float(ur.x), float(ur.y)}, frame.uv, tint, tint);
}

} // namespace

void WindowTopPass::operator()(const Shelf& shelf) const {
    if (shelf.kind != ShelfKind::window) return;
    const int saved = canvas.depthLimit;
    const Hearth& h = hearth;
    const CGFloat u = 0.155 * h.scale;
    const CGFloat G = h.gentle ? 0.8 : 1.0;
    for (const Hearth::Swag& swag : h.swags) {
        if (!swag.id || *swag.id != shelf.id) continue;
        const Clip& lamp = cast.clip("lamp");
        canvas.depthLimit = swag.depth;
        const size_t start = canvas.commands.size();
        const Hearth::Garland& g = swag.layout;
        const CGPoint o = swag.origin;
        const ClosedRange span = swag.span;
        const CGFloat k = 1.7 * std::sin(std::clamp(swag.lean, -maxLean, maxLean));
        auto place = [&](CGPoint p) { return CGPoint{o.x + p.x + (-1.2 - p.y) * k, o.y + p.y}; };
        auto reach = [&](CGPoint p) {
            const CGFloat x = o.x + p.x;
            return x >= span.lower - 32 && x <= span.upper + 32;
        };
        auto edge = [&](CGFloat x) { return smooth(std::min(span.upper - x, x - span.lower) * 0.125); };
        auto on = [&](CGFloat px) {
            return swag.lit >= 1 ? 1.0 : smooth((1.4 * swag.lit - px / std::max<CGFloat>(g.length, 1)) / 0.4);
        };

        // Wall light under each bulb.
        for (const Hearth::Bulb& b : g.lamps) {
            if (!reach(b.pin)) continue;
            const CGFloat x = o.x + b.pin.x;
            const CGFloat a =
                clamp01((0.32 + 0.16 * h.night) * on(b.pin.x) * edge(x) * G * swag.alpha * swag.alpha);
            const CGFloat half =
                std::min(std::max(std::min(g.length + 13 - b.pin.x, b.pin.x - 7), 6.0), 32 * h.scale);
            canvas.sprite("@glow", {x, o.y - 0.5}, {2 * half, 19 * h.scale}, 0,
                          glowOf(b.color).wall.withAlpha(float(a)));
        }

        // The wire: shadow, wire and highlight through the hearth's scratch list.
        std::vector<CGPoint>& wire = hearth.wirePoints;
        wire.clear();
        for (CGPoint p : g.wire)
            if (reach(p)) wire.push_back(place(p));
        auto shift = [&](CGFloat dy) {
            for (CGPoint& p : wire) p.y += dy;
        };
        shift(-1.3);
        canvas.ribbon(wire, 1.3, RGBA::rgb8(16, 24, 32, float(std::min(0.13 * G, 1.0))));
        shift(1.3);
        canvas.ribbon(wire, 1.05, RGBA::rgb8(31, 66, 52, float(std::min(0.96 * G, 1.0))));
        shift(0.4);
        canvas.ribbon(wire, 0.15, RGBA::rgb8(141, 184, 159, float(std::min(0.62 * G, 1.0))));

        // Brass clips on the pins.
        const CGFloat cs = std::min<CGFloat>(h.scale, 1.1);
        for (CGPoint pin : g.pins) {
            if (!reach(pin)) continue;
            const CGPoint at = place(pin);
            std::array<CGPoint, clipOutline.size()> loop;
            for (size_t i = 0; i < loop.size(); ++i)
                loop[i] = {clipOutline[i].x * cs + at.x, clipOutline[i].y * cs + at.y};
            canvas.ribbon(loop, 0.5, RGBA::rgb8(185, 138, 62, float(G)));
        }

        // Bulbs with their glows.
        for (const Hearth::Bulb& b : g.lamps) {
            if (!reach(b.pin)) continue;
            const CGFloat x = o.x + b.pin.x;
            const CGFloat f = edge(x) * G;
            if (!(f > 0)) continue;
            const CGFloat tw =
                h.still ? 0 : std::sin(0.4 * std::sin(2 * b.phase + 0.37 * h.t) + 0.94 * h.t + b.phase);
            const CGFloat B = std::min(0.72 + 0.12 * h.night + 0.1 * tw + 0.26 * h.pulse, 1.0) * on(b.pin.x);
            const CGFloat U =
                std::clamp(0.014 * tw + (0.86 + 0.14 * std::cos(b.phase)) * swag.lean, -maxLean, maxLean);
            const CGPoint P = place(b.pin);
            const CGPoint Q{P.x + 41 * u * std::sin(U), P.y - 41 * u * std::cos(U)};
            const Glow glow = glowOf(b.color);
            canvas.sprite("@glow", Q, square(2 * (15 + 4 * B + 3 * h.pulse) * h.scale), 0,
                          glow.halo.withAlpha(float(clamp01((0.3 + 0.24 * h.night) * B * f))));
            canvas.sprite("@glow", Q, square(15 * h.scale), 0,
                          glow.core.withAlpha(float(clamp01(0.46 * B * f))));
            if (!lamp.frames.empty()) {
                const size_t last = lamp.frames.size() - 1;
                const size_t i = b.color >= 0 ? std::min<size_t>(size_t(b.color), last) : last;
                const Clip::Frame& fr = lamp.frames[i];
                const CGFloat w = fr.size.width, hh = fr.size.height;
                const CGVector d{(w / 2 - fr.foot.x) * u, (fr.foot.y - hh / 2) * u};
                const CGFloat cu = std::cos(U), su = std::sin(U);
                const CGPoint c{P.x + d.dx * cu - d.dy * su, P.y + d.dx * su + d.dy * cu};
                frameQuad(canvas, fr, c, {w * u, hh * u}, U, float(clamp01((0.9 + 0.1 * B) * f)));
            }
            if (b.color == 4)
                canvas.sprite("@glow", Q, square(12 * h.scale), 0,
                              RGBA::rgb8(255, 166, 50, float(clamp01(0.42 * B * f))));
            canvas.sprite("@glow", Q, square(2 * (b.color == 4 ? 4.6 : 3.4) * h.scale), 0,
                          RGBA::rgb8(255, 248, 228, float(clamp01(0.95 * B * f))));
        }

        canvas.clip(start, span);
        canvas.fade(start, swag.alpha);
    }
    canvas.depthLimit = saved;
}

} // namespace kestrove
