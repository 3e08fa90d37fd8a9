// Drawing the snow pack: ghosts, drifts shelf by shelf, and the flurries in the air.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "core/WordHash.h"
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

// Where a drift runs straight it is drawn in longer pieces, and only where that leaves the picture as it
// was. A piece a .. b stands for the pairs of sections inside it when
//  - every point of its sections that a soft edge (a line, a fading glaze or shadow) passes through lies
//    within `straightPoints` of the straight edge from a to b, far less than one channel step of the
//    fade;
//  - no pixel centre lies between the hard edges (the bottom and the crest of the body) of its pairs and
//    its own, at one pixel per point, so every pixel is covered as before;
//  - each pair's alphas, shadow depth and glaze are those of the piece within `sameAlpha` and
//    `straightPoints`;
//  - the bands whose colour or alpha runs across them (body, glaze, glow) are as tall at both ends of the
//    piece within `sameDepth` of their height, so the piece's two triangles blend as its pairs did.
constexpr float straightPoints = 0.006f;
constexpr CGFloat sameAlpha = 0.002;
constexpr float sameDepth = 0.012f;
constexpr size_t longestPiece = 24; // sections
// Pixel centres nearer than this to an edge count as on it: vertices are snapped to 1/256 of a pixel.
constexpr float snap = 1.f / 128;

// What the records of the pair p, q take from its two sections: the draw makes them from it, and a piece
// stands for its pairs only where theirs match its own.
struct PairLook {
    CGFloat half, thick, glaze, line, glow, lip;
    explicit PairLook(const Vertex& p, const Vertex& q) {
        half = (p.shown + q.shown) / 2;
        thick = std::min(0.45 * std::max(p.height, q.height), 5.0);
        const CGFloat G = (1 - smoothstep((p.height + q.height) / 9)) * half * 0.42;
        glaze = G > 0.004 ? std::min(G, 1.0) : 0;
        const CGFloat R = p.rim + q.rim;
        line = R * half / 2;
        const CGFloat E = (1 - R / 2) * half;
        glow = E > 0.004 ? std::min(E, 1.0) : 0;
        lip = line * std::min((p.height + q.height) / 5, 1.0);
    }
    bool near(const PairLook& o) const {
        return std::abs(half - o.half) <= sameAlpha && std::abs(glaze - o.glaze) <= sameAlpha &&
               std::abs(line - o.line) <= sameAlpha && std::abs(glow - o.glow) <= sameAlpha &&
               std::abs(lip - o.lip) <= sameAlpha && std::abs(thick - o.thick) <= straightPoints;
    }
};

// Whether section m lies on the soft edges of the piece from a to b.
bool between(const Vertex& a, const Vertex& m, const Vertex& b) {
    const float t = (m.bx - a.bx) / (b.bx - a.bx);
    auto on = [t](float p, float q, float v) { return std::abs(p + (q - p) * t - v) <= straightPoints; };
    return on(a.by, b.by, m.by) && on(a.sy, b.sy, m.sy) && on(a.cy, b.cy, m.cy) && on(a.gy, b.gy, m.gy) &&
           on(a.lx0, b.lx0, m.lx0) && on(a.ly0, b.ly0, m.ly0) && on(a.lx1, b.lx1, m.lx1) &&
           on(a.ly1, b.ly1, m.ly1) && on(a.ex, b.ex, m.ex) && on(a.ey, b.ey, m.ey) &&
           on(a.px0, b.px0, m.px0) && on(a.py0, b.py0, m.py0) && on(a.px1, b.px1, m.px1) &&
           on(a.py1, b.py1, m.py1);
}

// Whether the straight edge from a to b and the edge through the sections a ..= b, heights `y` of each,
// leave the same pixel centres below them.
bool sameCover(const Vertex* V, size_t a, size_t b, float Vertex::*y) {
    const float x0 = V[a].bx, x1 = V[b].bx, y0 = V[a].*y, y1 = V[b].*y;
    size_t k = a;
    for (float cx = std::ceil(x0 - 0.5f) + 0.5f; cx <= x1; cx += 1) {
        while (k + 1 < b && V[k + 1].bx < cx) ++k;
        const Vertex &p = V[k], &q = V[k + 1];
        if (!(q.bx > p.bx)) return false;
        const float along = p.*y + (q.*y - p.*y) * (cx - p.bx) / (q.bx - p.bx);
        const float chord = y0 + (y1 - y0) * (cx - x0) / (x1 - x0);
        const float lo = std::min(along, chord) - snap, hi = std::max(along, chord) + snap;
        if (std::floor(hi - 0.5f) >= std::ceil(lo - 0.5f)) return false; // a row centre in between
    }
    return true;
}

// Whether the sections a ..= b can be drawn as one piece.
bool onePiece(const Vertex* V, size_t a, size_t b) {
    auto even = [](float low0, float high0, float low1, float high1) {
        const float h0 = high0 - low0, h1 = high1 - low1;
        return std::abs(h1 - h0) <= sameDepth * std::min(std::abs(h0), std::abs(h1));
    };
    const Vertex &A = V[a], &B = V[b];
    if (!even(A.by, A.sy, B.by, B.sy) || !even(A.sy, A.cy, B.sy, B.cy) || !even(A.sy, A.gy, B.sy, B.gy) ||
        !even(A.cy, A.ey, B.cy, B.ey))
        return false;
    const PairLook look(A, B);
    for (size_t k = a; k < b; ++k)
        if (!PairLook(V[k], V[k + 1]).near(look)) return false;
    for (size_t m = a + 1; m < b; ++m)
        if (!between(V[a], V[m], V[b])) return false;
    return sameCover(V, a, b, &Vertex::by) && sameCover(V, a, b, &Vertex::cy);
}

// Adds every value of a drawn point to `h` (not its padding).
void hashVertex(WordHash& h, const Vertex& v) {
    static_assert(offsetof(Vertex, py1) == 14 * sizeof(float) &&
                  offsetof(Vertex, rim) == offsetof(Vertex, shown) + 16);
    h.add(&v, 7);
    h.add(v.py1);
    h.add(&v.shown, 3);
}

int64_t stretchOf(float x) {
    return static_cast<int64_t>(std::floor(x / SnowPack::stretchWidth));
}

// The sections of lower ..< upper that are drawn: the ends, every section a longer piece could not stand
// for and, `stretched`, the first section of each stretch, so that a stretch's pieces follow from its own
// sections and the first of the next alone.
std::span<const uint32_t> pickSections(const Vertex* V, size_t lower, size_t upper, bool stretched,
                                       std::vector<uint32_t>& out) {
    out.clear();
    size_t a = lower;
    out.push_back(static_cast<uint32_t>(a));
    while (a + 1 < upper) {
        const int64_t stretch = stretched ? stretchOf(V[a].bx) : 0;
        size_t b = a + 1;
        while (b + 1 < upper && b + 1 - a <= longestPiece && (!stretched || stretchOf(V[b].bx) == stretch) &&
               onePiece(V, a, b + 1))
            ++b;
        out.push_back(static_cast<uint32_t>(b));
        a = b;
    }
    return out;
}

// Appends records straight into the canvas with the canvas's own rules: only finite geometry, alphas
// clamped to 0...1 and the depth limit stamped into color1's alpha.
class Records {
public:
    explicit Records(Canvas& c) : canvas(c), out(c.commands) {
        depth = 4.f * static_cast<float>(std::clamp(c.depthLimit, 0, 255));
    }

    // A quad between two sections: lower edge a0 -> b0, upper edge a1 -> b1. Invisible ones are left out;
    // sections are finite by construction (SnowPack.cpp), so their quads need no check.
    void quad(float ax0, float ay0, float bx0, float by0, float ax1, float ay1, float bx1, float by1,
              const Float4& uv, const RGBA& c0, CGFloat alpha0, const RGBA& c1, CGFloat alpha1) {
        const float x0 = clamp01f(alpha0), x1 = clamp01f(alpha1);
        if (!(x0 > 0) && !(x1 > 0)) return;
        out.push_back(Instance{{ax0, ay0, bx0, by0},
                               {ax1, ay1, bx1, by1},
                               uv,
                               {c0.r(), c0.g(), c0.b(), x0},
                               {c1.r(), c1.g(), c1.b(), x1 + depth},
                               {0, 0},
                               {0, 0}});
    }

    // A square, unrotated sprite; a key the bank lacks goes through the canvas, which notes it once.
    void square(std::string_view key, const std::optional<Float4>& uv, CGPoint at, CGFloat size,
                const RGBA& tint, CGFloat alpha) {
        if (!(size > 0) || !(alpha > 0.0008)) return;
        if (!uv) {
            canvas.sprite(key, at, {size, size}, 0, tint.withAlpha(static_cast<float>(alpha)));
            return;
        }
        const CGFloat h = size / 2;
        const float q[4] = {f32(at.x - h), f32(at.y - h), f32(at.x + h), f32(at.y + h)};
        if (!std::isfinite(q[0] + q[1] + q[2] + q[3])) return;
        const float a = clamp01f(alpha);
        out.push_back(Instance{{q[0], q[1], q[2], q[1]},
                               {q[0], q[3], q[2], q[3]},
                               *uv,
                               {tint.r(), tint.g(), tint.b(), a},
                               {tint.r(), tint.g(), tint.b(), a + depth},
                               {0, 0},
                               {0, 0}});
    }

private:
    static float clamp01f(CGFloat v) { return static_cast<float>(clamp01(v)); }

    Canvas& canvas;
    std::vector<Instance>& out;
    float depth = 0;
};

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
            const CGFloat veil = smoothstep(B->veil);
            WordHash fade;
            fade.add(veil);
            draw(canvas, *B, 0, fade.h);
            canvas.fade(mark, veil);
        }
        if (after) after(shelf);
    }

    // Flurries.
    const std::optional<Float4> glow = canvas.bank.lookup("@glow"), dot = canvas.bank.lookup("@dot");
    int limit = -1;
    std::optional<Records> records;
    for (const Flurry& f : falling) {
        const int want = behind ? f.zIndex : 0;
        if (want != limit || !records) {
            canvas.depthLimit = limit = want;
            records.emplace(canvas);
        }
        Records& out = *records;
        const CGFloat r = f.radius, x = f.point.x, y = f.point.y;
        if (f.soft) {
            const CGFloat a = smoothstep(*f.soft / 0.7);
            out.square("@glow", glow, f.point, 4.6 * r, farewellTint, clamp01(0.9 * a));
            if (r > 1.3)
                out.square("@glow", glow, {x + 0.85 * r * std::cos(9 * r), y + 0.6 * r * std::sin(9 * r)},
                           3 * r, white, clamp01(0.8 * a));
        } else if (f.fine) {
            out.square("@glow", glow, f.point, 4.2 * r, grainTint, 0.88);
        } else {
            out.square("@dot", dot, f.point, 2 * r, clumpTint, 0.97);
            if (r > 2) {
                out.square("@dot", dot, {x - 0.2 * r, y + 0.45 * r}, 1.6 * r, white, 0.98);
                out.square("@dot", dot, {x + 1.5 * r, y}, 0.66 * r, white, 0.84);
            }
        }
    }
    canvas.depthLimit = background;
}

uint64_t SnowPack::driftKey(uint64_t shelf, int64_t stretch) {
    WordHash h;
    h.add(shelf);
    h.add(uint64_t(stretch));
    return h.h;
}

void SnowPack::draw(Canvas& canvas, const Bank& B, CGFloat gone, uint64_t version) {
    const Shelf& shelf = B.shelf;
    const CGFloat x0 = shelf.x, y0 = shelf.y;
    const bool edged = shelf.kind != ShelfKind::floor;
    const CGFloat g = std::isfinite(gone) ? clamp01(gone) : 0;
    Records out(canvas);
    const bool stretched = g == 0 && version != 0 && B.touched.has_value();
    // Its drift's drawn points and the sections of each run it is drawn from.
    auto drift = [&] {
        // A fading bank sinks and crumbles from noise-chosen places first.
        std::span<const Section> S(B.sections);
        const CGFloat* presence = nullptr;
        if (g > 0) {
            const CGFloat sink = 12 * g * g + 4 * g;
            const uint64_t seed = shelf.id * 31 + 5;
            sunk.assign(B.sections.begin(), B.sections.end());
            kept.resize(sunk.size());
            for (size_t k = 0; k < sunk.size(); ++k) {
                Section& s = sunk[k];
                const CGFloat n = ripple((s.bottom.x - x0) / 38, seed);
                const CGFloat p = 1 - smoothstep(1.6 * g - 0.3 * (1 + clampTo(n, -1, 1)));
                const CGFloat keep = 0.25 + 0.75 * p;
                s.bottom.y = y0 + (s.bottom.y - y0) * keep - sink;
                s.shoulder.y = y0 + (s.shoulder.y - y0) * keep - sink;
                s.crest.y = y0 + (s.crest.y - y0) * keep - sink;
                kept[k] = p;
            }
            S = sunk;
            presence = kept.data();
        }
        // The sections each run is drawn from: those a live bank picked when first drawn after its rebuild,
        // or picked now from every section's drawn points.
        const bool picked = g == 0 && !B.pieces.empty();
        if (verts.size() < S.size()) verts.resize(S.size());
        auto vertexAt = [&](size_t k) {
            const Section& s = S[k];
            const CGFloat lineY = s.crest.y - 0.35, lipY = s.bottom.y + 0.4;
            const CGVector n = s.crestNormal, m = s.lipNormal;
            verts[k] = {f32(s.bottom.x),
                        f32(s.bottom.y),
                        f32(s.shoulder.y),
                        f32(s.crest.y),
                        f32(s.crest.y + std::min(s.height, 1.7)),
                        f32(s.crest.x + n.dx),
                        f32(lineY + n.dy),
                        f32(s.crest.x - n.dx),
                        f32(lineY - n.dy),
                        f32(s.crest.x - 0.5 * n.dx),
                        f32(s.crest.y - 0.5 * n.dy),
                        f32(s.bottom.x + m.dx),
                        f32(lipY + m.dy),
                        f32(s.bottom.x - m.dx),
                        f32(lipY - m.dy),
                        presence ? s.cover * presence[k] : s.cover,
                        s.height,
                        s.rim};
        };
        if (picked) {
            for (size_t at = 0; at < B.pieces.size(); at += B.pieces[at] + 1)
                for (size_t j = 1; j <= B.pieces[at]; ++j) vertexAt(B.pieces[at + j]);
        } else {
            for (const Run& run : B.runs) {
                const auto lower = static_cast<size_t>(run.lower), upper = static_cast<size_t>(run.upper);
                if (upper > S.size() || upper < lower + 2) continue;
                for (size_t k = lower; k < upper; ++k) vertexAt(k);
            }
        }

        if (!picked) {
            std::vector<uint32_t>& list = g == 0 ? B.pieces : fading;
            list.clear();
            for (const Run& run : B.runs) {
                const auto lower = static_cast<size_t>(run.lower), upper = static_cast<size_t>(run.upper);
                if (upper > S.size() || upper < lower + 2) continue;
                const std::span<const uint32_t> K =
                    pickSections(verts.data(), lower, upper, stretched, picks);
                list.push_back(static_cast<uint32_t>(K.size()));
                list.insert(list.end(), K.begin(), K.end());
            }
        }
    };

    // The pairs of run r (sections K) that a stretch draws: c ..< end begin in it, l0 ..< l1 end in it; all
    // of them without a stretch. Stretches are asked for in ascending order (each once or more).
    struct Pairs {
        size_t c, end, l0, l1;
    };
    auto pairsOf = [&](size_t r, std::span<const uint32_t> K, std::optional<int64_t> at) {
        const Vertex* V = verts.data();
        const size_t pairs = K.size() - 1;
        if (!at) return Pairs{0, pairs, 0, pairs};
        size_t &c0 = cursors[2 * r], &e0 = cursors[2 * r + 1];
        while (c0 < pairs && stretchOf(V[K[c0]].bx) < *at) ++c0;
        Pairs p{c0, c0, 0, 0};
        while (p.end < pairs && stretchOf(V[K[p.end]].bx) == *at) ++p.end;
        while (e0 < pairs && stretchOf(V[K[e0 + 1]].bx) < *at) ++e0;
        p.l0 = p.l1 = e0;
        while (p.l1 < pairs && stretchOf(V[K[p.l1 + 1]].bx) == *at) ++p.l1;
        return p;
    };
    // Its records, run by run: lip shadows, bodies and glazes, then the lines. Drawn stretch by stretch
    // (`at`), each stretch's records keep the order of the whole drift's where they share pixels: the
    // shadows, bodies and glazes of the pairs that begin in the stretch, then the lines of the pairs that
    // end in it (a pair's lines reach beyond its sections' x, over its neighbours' bodies).
    auto records = [&](std::span<const uint32_t> list, std::optional<int64_t> at) {
        const Vertex* V = verts.data();
        size_t r = 0;
        for (size_t a = 0; a < list.size(); a += list[a] + 1, ++r) {
            const std::span<const uint32_t> K = list.subspan(a + 1, list[a]);
            const auto [c, end, l0, l1] = pairsOf(r, K, at);

            // Lip shadow under the overhang.
            if (edged) {
                for (size_t k = c; k < end; ++k) {
                    const Vertex &P = V[K[k]], &Q = V[K[k + 1]];
                    const auto thick = static_cast<float>(PairLook(P, Q).thick);
                    out.quad(P.bx, P.by - thick, Q.bx, Q.by - thick, P.bx, P.by, Q.bx, Q.by, Canvas::plain,
                             lipShade, 0, lipShade, 0.085 * (Q.shown + P.shown));
                }
            }
            // Body: two bands and a glaze on thin snow.
            for (size_t k = c; k < end; ++k) {
                const Vertex &P = V[K[k]], &Q = V[K[k + 1]];
                const PairLook look(P, Q);
                out.quad(P.bx, P.by, Q.bx, Q.by, P.bx, P.sy, Q.bx, Q.sy, Canvas::plain, bodyLow, look.half,
                         bodyMid, look.half);
                out.quad(P.bx, P.sy, Q.bx, Q.sy, P.bx, P.cy, Q.bx, Q.cy, Canvas::plain, bodyMid, look.half,
                         white, look.half);
                if (look.glaze > 0)
                    out.quad(P.bx, P.sy, Q.bx, Q.sy, P.bx, P.gy, Q.bx, Q.gy, Canvas::plain, white, look.glaze,
                             white, 0);
            }
            // Lines: the crest line, the soft glow where it fades at the ends, the lip highlight.
            for (size_t k = l0; k < l1; ++k) {
                const Vertex &P = V[K[k]], &Q = V[K[k + 1]];
                const PairLook look(P, Q);
                out.quad(P.lx0, P.ly0, Q.lx0, Q.ly0, P.lx1, P.ly1, Q.lx1, Q.ly1, ribbonUV, white, look.line,
                         white, look.line);
                if (look.glow > 0)
                    out.quad(P.bx, P.cy, Q.bx, Q.cy, P.ex, P.ey, Q.ex, Q.ey, Canvas::plain, white, look.glow,
                             white, 0);
                if (edged)
                    out.quad(P.px0, P.py0, Q.px0, Q.py0, P.px1, P.py1, Q.px1, Q.py1, ribbonUV, lipLine,
                             look.lip, lipLine, look.lip);
            }
        }
    };
    auto list = [&] { return std::span<const uint32_t>(g == 0 ? B.pieces : fading); };

    // A live bank's drift (not its glints) is drawn the same way until it is laid out again: its records
    // follow from the layout, the shelf's kind and the depth limit, and what the caller names.
    uint64_t drawn = 0;
    if (version != 0) {
        WordHash h;
        h.add(version);
        h.add(B.layout);
        h.add(uint64_t(shelf.kind));
        h.add(uint64_t(int64_t(canvas.depthLimit)));
        drawn = h.h | 1;
    }
    if (!stretched) {
        const bool held = g == 0 && canvas.holdGroup(shelf.id, drawn);
        if (g == 0 && !held) canvas.beginGroup(shelf.id, drawn);
        if (!held) {
            drift();
            records(list(), std::nullopt);
        }
        if (g == 0) canvas.endGroup();
    } else {
        // The stretches the runs reach, from the sections' own x as drawn.
        int64_t first = 0, last = -1;
        size_t runs = 0;
        for (const Run& run : B.runs) {
            const auto lower = static_cast<size_t>(run.lower), upper = static_cast<size_t>(run.upper);
            if (upper > B.sections.size() || upper < lower + 2) continue;
            const int64_t lo = stretchOf(f32(B.sections[lower].bottom.x));
            const int64_t hi = stretchOf(f32(B.sections[upper - 1].bottom.x));
            first = runs == 0 ? lo : std::min(first, lo);
            last = runs == 0 ? hi : std::max(last, hi);
            ++runs;
        }
        cursors.assign(2 * runs, 0);
        // A stretch's records follow from the points of the pairs it draws alone, so its version names
        // those: a layout that moved none of them leaves the stretch's group held. Worked out once a layout.
        const size_t count = static_cast<size_t>(last - first + 1);
        const bool known = B.stretchesDrawn == drawn && B.stretchVersions.size() == count;
        bool ready = false;
        if (!known) {
            drift();
            ready = true;
            WordHash base;
            base.add(version);
            base.add(uint64_t(shelf.kind));
            base.add(uint64_t(int64_t(canvas.depthLimit)));
            const std::span<const uint32_t> L = list();
            B.stretchVersions.clear();
            for (int64_t at = first; at <= last; ++at) {
                WordHash h = base;
                h.add(uint64_t(at));
                size_t r = 0;
                for (size_t a = 0; a < L.size(); a += L[a] + 1, ++r) {
                    const std::span<const uint32_t> K = L.subspan(a + 1, L[a]);
                    const auto [c, end, l0, l1] = pairsOf(r, K, at);
                    if (end == c && l1 == l0) continue; // no record of the stretch
                    h.add(uint64_t(end - c));
                    for (size_t k = c; k < end + (end > c ? 1 : 0); ++k) hashVertex(h, verts[K[k]]);
                    h.add(uint64_t(l1 - l0));
                    for (size_t k = l0; k < l1 + (l1 > l0 ? 1 : 0); ++k) hashVertex(h, verts[K[k]]);
                }
                B.stretchVersions.push_back(h.h | 1);
            }
            B.stretchesDrawn = drawn;
            cursors.assign(2 * runs, 0);
        }
        for (int64_t at = first; at <= last; ++at) {
            const uint64_t key = driftKey(shelf.id, at);
            const uint64_t stretchVersion = B.stretchVersions[static_cast<size_t>(at - first)];
            if (canvas.holdGroup(key, stretchVersion)) continue;
            canvas.beginGroup(key, stretchVersion);
            if (!ready) drift();
            ready = true;
            records(list(), at);
            canvas.endGroup();
        }
    }

    // Glints on deep snow, only on a live bank.
    if (g == 0 && !quiet) {
        const std::optional<Float4> dot = canvas.bank.lookup("@dot");
        for (const Speck& s : B.specks) {
            if (s.bright)
                out.square("@dot", dot, s.at, 1.4, white, clamp01(0.9 * s.shine));
            else
                out.square("@dot", dot, s.at, 1.0, dimGlint, clamp01(0.5 * s.shine));
        }
    }
}

} // namespace kestrove
