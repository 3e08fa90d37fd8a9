// Drawing the snow pack: ghosts, drifts shelf by shelf, and the flurries in the air.
#include <algorithm>
#include <cmath>

#include "render/Canvas.h"
#include "world/SnowPack.h"
#include "world/SnowPackMath.h"

namespace kestrove {

using namespace snowmath;

namespace {

const RGBA lipShade = RGBA::rgb8(11, 35, 64);
const RGBA bodyLow = RGBA::rgb8(185, 210, 238);
const RGBA bodyMid = RGBA::rgb8(227, 239, 252);
const RGBA lipLine = RGBA::rgb8(189, 213, 239);
const RGBA dimGlint = RGBA::rgb8(169, 198, 228);
const RGBA farewellTint = RGBA::rgb8(241, 248, 255);
const RGBA grainTint = RGBA::rgb8(245, 251, 255);
const RGBA clumpTint = RGBA::rgb8(211, 234, 255);
const RGBA white = RGBA::white;
const Float4 ribbonUV{-5, 2.3f, 0, 0};

float f32(CGFloat v) {
    return static_cast<float>(v);
}
RGBA tinted(const RGBA& c, CGFloat a) {
    return c.withAlpha(static_cast<float>(a));
}

// A section as drawn: sunk and crumbled while its bank fades.
struct Drawn {
    CGPoint bottom, shoulder, crest;
    CGFloat height, rim, cover, presence;
    CGVector crestNormal, lipNormal;
};

// One quad between two sections: lower edge a0 -> b0, upper edge a1 -> b1.
void quad(Canvas& canvas, CGPoint a0, CGPoint b0, CGPoint a1, CGPoint b1, const Float4& uv, const RGBA& c0,
          const RGBA& c1) {
    if (!(c0.a() > 0) && !(c1.a() > 0)) return;
    canvas.append({f32(a0.x), f32(a0.y), f32(b0.x), f32(b0.y)}, {f32(a1.x), f32(a1.y), f32(b1.x), f32(b1.y)},
                  uv, c0, c1);
}

CGPoint lifted(CGPoint p, CGFloat dy) {
    return {p.x, p.y + dy};
}

void square(Canvas& canvas, std::string_view key, CGPoint at, CGFloat size, const RGBA& tint) {
    if (!(size > 0)) return;
    canvas.sprite(key, at, {size, size}, 0, tint);
}

} // namespace

void SnowPack::draw(Canvas& canvas, bool behind, std::optional<std::span<const Shelf>> ledges,
                    const std::function<void(const Shelf&)>& after) {
    const int background = behind ? static_cast<int>(canvas.occluders.size()) : 0;

    // Ghosts, oldest first.
    for (Ghost& ghost : ghosts) {
        Bank& B = *ghost.bank;
        const size_t mark = canvas.commands.size();
        canvas.depthLimit = B.shelf.zIndex;
        const CGFloat g = ghost.age / ghostLife;
        if (B.dirty) rebuild(B);
        draw(canvas, B, std::max((2 - g) * g, 0.001));
        canvas.fade(mark, (1 - g) * B.veil);
    }

    // Shelves, deepest first; equal depths keep their order.
    const std::span<const Shelf> list = ledges ? *ledges : std::span<const Shelf>(shelves);
    order.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const auto k = static_cast<uint32_t>(i);
        size_t at = order.size();
        order.push_back(k);
        while (at > 0 && list[order[at - 1]].zIndex < list[k].zIndex) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = k;
    }
    for (uint32_t k : order) {
        const Shelf& shelf = list[k];
        canvas.depthLimit = shelf.kind == ShelfKind::floor ? background : shelf.zIndex;
        if (Bank* B = banks.find(shelf.id); B && !B->minimized) {
            if (B->dirty) rebuild(*B);
            const size_t mark = canvas.commands.size();
            draw(canvas, *B, 0);
            canvas.fade(mark, ease(B->veil));
        }
        if (after) after(shelf);
    }

    // Flurries.
    for (const Flurry& f : falling) {
        canvas.depthLimit = behind ? f.zIndex : 0;
        const CGFloat r = f.radius, x = f.point.x, y = f.point.y;
        if (f.soft) {
            const CGFloat a = ease(*f.soft / 0.7);
            const CGFloat a1 = clamp01(0.9 * a);
            if (a1 > 0.0008) square(canvas, "@glow", f.point, 4.6 * r, tinted(farewellTint, a1));
            if (r > 1.3) {
                const CGFloat a2 = clamp01(0.8 * a);
                if (a2 > 0.0008)
                    square(canvas, "@glow", {x + 0.85 * r * std::cos(9 * r), y + 0.6 * r * std::sin(9 * r)},
                           3 * r, tinted(white, a2));
            }
        } else if (f.fine) {
            square(canvas, "@glow", f.point, 4.2 * r, tinted(grainTint, 0.88));
        } else {
            square(canvas, "@dot", f.point, 2 * r, tinted(clumpTint, 0.97));
            if (r > 2) {
                square(canvas, "@dot", {x - 0.2 * r, y + 0.45 * r}, 1.6 * r, tinted(white, 0.98));
                square(canvas, "@dot", {x + 1.5 * r, y}, 0.66 * r, tinted(white, 0.84));
            }
        }
    }
    canvas.depthLimit = background;
}

void SnowPack::draw(Canvas& canvas, const Bank& B, CGFloat gone) {
    const Shelf& shelf = B.shelf;
    const CGFloat x0 = shelf.x, y0 = shelf.y;
    const bool edged = shelf.kind != ShelfKind::floor;
    const CGFloat g = std::isfinite(gone) ? clamp01(gone) : 0;
    const CGFloat sink = 12 * g * g + 4 * g;
    const uint64_t seed = shelf.id * 31 + 5;

    auto drawn = [&](size_t k) {
        const Section& s = B.sections[k];
        Drawn d{s.bottom, s.shoulder, s.crest, s.height, s.rim, s.cover, 1, s.crestNormal, s.lipNormal};
        if (g > 0) {
            const CGFloat n = ripple((s.bottom.x - x0) / 38, seed);
            d.presence = 1 - ease(1.6 * g - 0.3 * (1 + clampTo(n, -1, 1)));
            const CGFloat keep = 0.25 + 0.75 * d.presence;
            auto place = [&](CGPoint& p) { p.y = y0 + (p.y - y0) * keep - sink; };
            place(d.bottom);
            place(d.shoulder);
            place(d.crest);
        }
        return d;
    };

    for (const Run& run : B.runs) {
        const auto lower = static_cast<size_t>(run.lower), upper = static_cast<size_t>(run.upper);
        if (upper > B.sections.size() || upper < lower + 2) continue;

        // Lip shadow under the overhang.
        if (edged) {
            for (size_t k = lower; k + 1 < upper; ++k) {
                const Drawn P = drawn(k), Q = drawn(k + 1);
                const CGFloat thick = std::min(0.45 * std::max(P.height, Q.height), 5.0);
                quad(canvas, lifted(P.bottom, -thick), lifted(Q.bottom, -thick), P.bottom, Q.bottom,
                     Canvas::plain, tinted(lipShade, 0),
                     tinted(lipShade, clamp01(0.085 * (Q.cover * Q.presence + P.cover * P.presence))));
            }
        }
        // Body: two bands and a glaze on thin snow.
        for (size_t k = lower; k + 1 < upper; ++k) {
            const Drawn P = drawn(k), Q = drawn(k + 1);
            const CGFloat S = Q.cover * Q.presence + P.cover * P.presence;
            const CGFloat a = clamp01(S / 2);
            quad(canvas, P.bottom, Q.bottom, P.shoulder, Q.shoulder, Canvas::plain, tinted(bodyLow, a),
                 tinted(bodyMid, a));
            quad(canvas, P.shoulder, Q.shoulder, P.crest, Q.crest, Canvas::plain, tinted(bodyMid, a),
                 tinted(white, a));
            const CGFloat G = (1 - ease((P.height + Q.height) / 9)) * (S / 2) * 0.42;
            if (G > 0.004)
                quad(canvas, P.shoulder, Q.shoulder, lifted(P.crest, std::min(P.height, 1.7)),
                     lifted(Q.crest, std::min(Q.height, 1.7)), Canvas::plain, tinted(white, std::min(G, 1.0)),
                     tinted(white, 0));
        }
        // Lines: the crest line, the soft glow where it fades at the ends, the lip highlight.
        for (size_t k = lower; k + 1 < upper; ++k) {
            const Drawn P = drawn(k), Q = drawn(k + 1);
            const CGFloat C = (Q.cover * Q.presence + P.cover * P.presence) / 2;
            const CGFloat R = P.rim + Q.rim;
            const CGFloat line = R * C / 2;
            const CGPoint pc = lifted(P.crest, -0.35), qc = lifted(Q.crest, -0.35);
            const RGBA crestColor = tinted(white, clamp01(line));
            quad(canvas, pc + P.crestNormal, qc + Q.crestNormal, pc - P.crestNormal, qc - Q.crestNormal,
                 ribbonUV, crestColor, crestColor);
            const CGFloat E = (1 - R / 2) * C;
            if (E > 0.004)
                quad(canvas, P.crest, Q.crest, P.crest - P.crestNormal * 0.5, Q.crest - Q.crestNormal * 0.5,
                     Canvas::plain, tinted(white, std::min(E, 1.0)), tinted(white, 0));
            if (edged) {
                const CGPoint pb = lifted(P.bottom, 0.4), qb = lifted(Q.bottom, 0.4);
                const RGBA lipColor =
                    tinted(lipLine, clamp01(line * std::min((P.height + Q.height) / 5, 1.0)));
                quad(canvas, pb + P.lipNormal, qb + Q.lipNormal, pb - P.lipNormal, qb - Q.lipNormal, ribbonUV,
                     lipColor, lipColor);
            }
        }
    }

    // Glints on deep snow, only on a live bank.
    if (g == 0 && !quiet) {
        for (const Speck& s : B.specks) {
            if (s.bright)
                square(canvas, "@dot", s.at, 1.4, tinted(white, clamp01(0.9 * s.shine)));
            else
                square(canvas, "@dot", s.at, 1.0, tinted(dimGlint, clamp01(0.5 * s.shine)));
        }
    }
}

} // namespace kestrove
