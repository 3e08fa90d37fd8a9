// The shared sheet: the snowman's balls, arms and scarves, the pointer's snow cap, snow puffs, chunks and
// the plow's heap, the string-light bulbs, and the reindeer and the sleigh (in their own files).
// Canvas sizes follow the drawing scales: the snowman's parts at about 0.42 points per pixel, the bulbs at
// 0.155, the reindeer 210 pixels nose to tail at 98 points, the sleigh 340 pixels at 160 points.
#include <array>
#include <cmath>
#include <numbers>

#include "Artwork.h"
#include "Costumes.h"
#include "Rig.h"
#include "Snow.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;

ClipArt one(std::string name, Trim trim, Frame frame) {
    ClipArt clip{std::move(name), trim, {}, {}};
    clip.frames.push_back(std::move(frame));
    return clip;
}

// ---- The snowman

// The ball is drawn turned by 0.4 radians (and rolls), so its light sits nearer the top of the art.
Frame ball() {
    return paintFrame(206, 200, {103, 100}, [](PaintContext& g) {
        Seeded random{5101};
        const PaintPath shape = lumpy({103, 100}, 98, 95, 15, random, 0.008);
        paintSnow(g, shape, 5102, {-0.24, -0.86});
    });
}

Frame belly() {
    return paintFrame(164, 164, {82, 82}, [](PaintContext& g) {
        Seeded random{5111};
        const PaintPath shape = lumpy({82, 82}, 77, 77, 13, random, 0.008);
        paintSnow(g, shape, 5112);
        // Three coal buttons down the front, turned a little toward the right like the face.
        const CGPoint buttons[] = {{89, 96}, {91, 119}, {89, 142}};
        for (size_t i = 0; i < 3; ++i) paintCoal(g, buttons[i], 8.5 - CGFloat(i) * 0.4, 5113 + i);
    });
}

// The right arm: a twig from its base at the left (behind the body) to a three-fingered fork.
Frame arm() {
    return paintFrame(148, 72, {74, 36}, [](PaintContext& g) {
        PaintPath twig = limb({11, 41}, {62, 38}, 6.5, 5.4);
        twig = twig.united(limb({62, 38}, {118, 32}, 5.4, 4.2));
        twig = twig.united(limb({58, 38}, {80, 13}, 3.6, 2.2));
        twig = twig.united(limb({114, 33}, {140, 12}, 3.4, 2.1));
        twig = twig.united(limb({116, 32}, {143, 36}, 3.4, 2.1));
        twig = twig.united(limb({112, 34}, {132, 58}, 3.2, 2.0));
        const Tone bark = Tone::of(0xb07a4c, 0x7a4a2a, 0x3e2416);
        paintShape(g, twig, bark, {0.3, 0.28, 0, ink, {-0.2, -0.95}});
        g.save();
        g.clip(twig);
        // Bark: a few dark nicks and a lit ridge along the top.
        for (CGFloat x : {24.0, 44.0, 78.0, 98.0}) {
            PaintPath nick;
            nick.moveTo({x, 37});
            nick.quadTo({x + 3, 40}, {x + 1, 44});
            g.stroke(nick, RGBA::rgb8(52, 30, 18, 0.7f), 1.6);
        }
        PaintPath ridge;
        ridge.moveTo({12, 37});
        ridge.quadTo({60, 33.5}, {116, 29});
        g.stroke(ridge, RGBA::rgb8(214, 170, 120, 0.55f), 1.6);
        g.restore();
        outline(g, twig);
    });
}

// The snow cap that grows on a resting pointer.
Frame clump() {
    return paintFrame(56, 31, {28, 15.5}, [](PaintContext& g) {
        const CGPoint outlinePoints[] = {{5, 21},  {8, 12},    {16, 6},  {28, 3.5}, {40, 5.5},
                                         {49, 11}, {52, 19},   {49, 24}, {43, 25},  {39, 28},
                                         {34, 25}, {23, 25.5}, {17, 28}, {12, 25}};
        const PaintPath shape = smoothClosed(outlinePoints);
        paintSnow(g, shape, 5121, {-0.55, -0.7}, 2.4, 0.5);
    });
}

// ---- Scarves

void knitPattern(PaintContext& g, const PaintPath& piece, const Costume& c, bool across) {
    const CGRect b = piece.bounds();
    g.save();
    g.clip(piece);
    g.fill(piece, c.main.base);
    auto band = [&](CGFloat at, CGFloat width, const RGBA& color) {
        if (across)
            g.fillRect({at, b.minY() - 2, width, b.height() + 4}, color);
        else
            g.fillRect({b.minX() - 2, at, b.width() + 4, width}, color);
    };
    const CGFloat from = across ? b.minX() : b.minY(), length = across ? b.width() : b.height();
    switch (c.knit) {
    case Knit::stripes:
        for (CGFloat t = from + 10; t < from + length; t += 26) band(t, 9, c.trim.base);
        break;
    case Knit::bands:
        for (CGFloat t = from + 6; t < from + length; t += 30) {
            band(t, 7, c.trim.base);
            band(t + 10, 3, c.accent.base);
        }
        break;
    case Knit::pinstripe:
        for (CGFloat t = from + 8; t < from + length; t += 20) {
            band(t, 2.5, c.trim.base);
            band(t + 5, 2.5, c.trim.base);
        }
        break;
    case Knit::candy:
        for (CGFloat t = b.minX() - b.height() - 10; t < b.maxX() + 10; t += 22) {
            const CGPoint stripe[] = {{t, b.maxY() + 2},
                                      {t + 10, b.maxY() + 2},
                                      {t + 10 + b.height() + 4, b.minY() - 2},
                                      {t + b.height() + 4, b.minY() - 2}};
            g.fill(polygon(stripe), c.trim.base);
        }
        break;
    case Knit::plaid:
        for (CGFloat t = b.minX() + 4; t < b.maxX(); t += 18) {
            g.fillRect({t, b.minY(), 6, b.height()}, c.extra.dark.withAlpha(0.55f));
            g.fillRect({t + 9, b.minY(), 1.6, b.height()}, c.trim.base);
        }
        for (CGFloat t = b.minY() + 3; t < b.maxY(); t += 18) {
            g.fillRect({b.minX(), t, b.width(), 6}, c.extra.dark.withAlpha(0.55f));
            g.fillRect({b.minX(), t + 9, b.width(), 1.6}, c.trim.base);
        }
        break;
    }
    // Knitted rows: fine lines along the piece.
    for (CGFloat t = (across ? b.minY() : b.minX()) + 3; t < (across ? b.maxY() : b.maxX()); t += 5) {
        if (across)
            g.fillRect({b.minX(), t, b.width(), 1}, c.main.dark.withAlpha(0.14f));
        else
            g.fillRect({t, b.minY(), 1, b.height()}, c.main.dark.withAlpha(0.14f));
    }
    g.restore();
    lightOver(g, piece, {0.32, 0.4, inkWidth});
}

// A scarf seen from the front: the wrap under the chin, a knot at the front (right) and two hanging ends.
Frame scarf(int k) {
    const Costume c = costume(k);
    return paintFrame(172, 96, {86, 48}, [&c](PaintContext& g) {
        // The wrap: between an upper and a lower arc, round at both ends.
        std::vector<CGPoint> wrap;
        for (int i = 0; i <= 16; ++i) {
            const CGFloat x = 14 + 144.0 * i / 16, u = (x - 86) / 78;
            wrap.push_back({x, 20 + 36 * (1 - u * u)});
        }
        for (int i = 16; i >= 0; --i) {
            const CGFloat x = 14 + 144.0 * i / 16, u = (x - 86) / 78;
            wrap.push_back({x + (i == 0    ? -3
                                 : i == 16 ? 3
                                           : 0),
                            20 + 36 * (1 - u * u) + 22 + 4 * (1 - u * u)});
        }
        const PaintPath band = smoothClosed(wrap);
        const CGPoint backEnd[] = {{118, 66}, {130, 64}, {141, 84}, {139, 89}, {125, 89}};
        const CGPoint frontEnd[] = {{108, 64}, {124, 66}, {123, 88}, {117, 91}, {104, 88}};
        const PaintPath back = smoothClosed(backEnd), front = smoothClosed(frontEnd);
        knitPattern(g, back, c, false);
        knitPattern(g, band, c, true);
        knitPattern(g, front, c, false);
        // Fringes at the ends.
        for (int i = 0; i < 5; ++i) {
            PaintPath fringe;
            fringe.moveTo({106.5 + 3.4 * i, 88.5 + 0.5 * i});
            fringe.lineTo({106 + 3.4 * i, 92 + 0.4 * i});
            g.stroke(fringe, c.main.dark, 1.8);
        }
        const PaintPath knot = ellipse({119, 64}, 12, 10);
        knitPattern(g, knot, c, true);
    });
}

// ---- Puffs, chunks and the heap

// A billowing cloud: round lumps all round an ellipse, flatter underneath.
PaintPath billows(Seeded& random, CGPoint c, CGFloat rx, CGFloat ry, int n, CGFloat lump) {
    PaintPath p = ellipse(c, rx * 0.88, ry * 0.84);
    for (int i = 0; i < n; ++i) {
        const CGFloat a = 2 * pi * (i + random.range(-0.2, 0.2)) / n;
        const CGFloat r = lump * random.range(0.78, 1.15) * (std::sin(a) > 0.3 ? 0.72 : 1);
        p = p.united(circle({c.x + (rx - r * 0.7) * std::cos(a), c.y + (ry - r * 0.7) * std::sin(a)}, r));
    }
    return p;
}

void flyingBits(PaintContext& g, Seeded& random, CGPoint from, int n, CGFloat reach, CGFloat size) {
    for (int i = 0; i < n; ++i) {
        const CGFloat a = -pi * (0.08 + 0.84 * (i + random.range(0.2, 0.8)) / n);
        const CGFloat r = size * random.range(0.6, 1.1);
        const PaintPath bit = circle(polar(from, a, reach * random.range(0.75, 1.0)), r);
        paintSnow(g, bit, 5200 + uint64_t(i), {-0.55, -0.7}, 2, 0);
    }
}

// Puff frames: 0 a burst, 1 billowing (leaning right), 2 full, 3 to 5 thinning to wisps that drift up, each
// with a haze along the ground so the frame still stands on its foot.
Frame puff(int f) {
    Frame frame = paintFrame(160, 128, {80, 124}, [f](PaintContext& g) {
        Seeded random{5300 + uint64_t(f)};
        const RGBA soft = ink.withAlpha(0.55f);
        auto snow = [&](const PaintPath& shape, uint64_t seed) {
            paintSnow(g, shape, seed, {-0.55, -0.7}, 0, 0.3);
            outline(g, shape, 2.6, soft);
        };
        auto haze = [&](CGFloat w, CGFloat a) {
            const PaintPath h = billows(random, {80, 117}, w, 5, 6, 4.5);
            g.fill(h, RGBA(0.93f, 0.96f, 1, float(a)));
            outline(g, h, 2, soft.withAlpha(float(0.5 * a)));
        };
        switch (f) {
        case 0:
            snow(billows(random, {80, 99}, 36, 19, 7, 13), 5310);
            flyingBits(g, random, {80, 100}, 7, 50, 5);
            break;
        case 1:
            snow(billows(random, {88, 83}, 56, 34, 9, 18), 5311);
            flyingBits(g, random, {96, 80}, 4, 62, 4.5);
            break;
        case 2:
            snow(billows(random, {80, 66}, 66, 50, 12, 24), 5312);
            break;
        default: {
            haze(f == 3 ? 60 : f == 4 ? 52 : 40, 0.8);
            if (f == 3) {
                // Breaking up: a smaller cloud with puffs coming loose round it.
                snow(billows(random, {80, 64}, 46, 34, 9, 17), 5313);
                for (int i = 0; i < 4; ++i) {
                    const CGFloat a = pi * (1.05 + 0.9 * (i + 0.5) / 4);
                    const CGPoint c{80 + 58 * std::cos(a), 74 + 40 * std::sin(a)};
                    snow(billows(random, c, 15, 11, 5, 8), 5314 + uint64_t(i));
                }
            } else {
                const int n = f == 4 ? 5 : 4;
                for (int i = 0; i < n; ++i) {
                    const CGFloat a = pi * (1.1 + 0.8 * (i + 0.5) / n);
                    const CGFloat r = (f == 4 ? 17 : 11) * random.range(0.8, 1.15);
                    const CGPoint c{80 + 52 * std::cos(a), (f == 4 ? 78 : 70) + 34 * std::sin(a)};
                    snow(billows(random, c, r * 1.3, r, 5, r * 0.55), 5340 + uint64_t(f * 10 + i));
                }
            }
            break;
        }
        }
    });
    if (f >= 3) frame.picture = faded(frame.picture, f == 3 ? 0.85 : f == 4 ? 0.6 : 0.36);
    return frame;
}

// A broken chunk of snow: a rounded polygon with a lit top face.
Frame lump(int k) {
    return paintFrame(90, 90, {45, 45}, [k](PaintContext& g) {
        Seeded random{5400 + uint64_t(k)};
        const int corners = 6 + k % 3;
        std::vector<CGPoint> q;
        const CGFloat turn = random.range(0, 2 * pi);
        for (int i = 0; i < corners; ++i) {
            const CGFloat a = turn + 2 * pi * (i + random.range(-0.22, 0.22)) / corners;
            const CGFloat r = random.range(31, 38);
            q.push_back({45 + r * std::cos(a), 45 + r * 0.88 * std::sin(a)});
        }
        const PaintPath chunk = roundedPolygon(q, 9);
        paintSnow(g, chunk, 5410 + uint64_t(k), {-0.55, -0.7}, 0, 0.5);
        // The top face, catching the light, and the break along its edge.
        g.save();
        g.clip(chunk);
        const CGFloat tilt = random.range(-0.25, 0.25), y = 45 + random.range(-14, -4);
        const CGPoint face[] = {{0, y - 40 * tilt - 6}, {90, y + 40 * tilt + 6}, {90, 0}, {0, 0}};
        g.fill(polygon(face), RGBA(1, 1, 1, 0.55f));
        PaintPath edge;
        edge.moveTo({0, y - 40 * tilt - 6});
        edge.lineTo({90, y + 40 * tilt + 6});
        g.stroke(edge, coolShadow.withAlpha(0.28f), 2.4);
        g.restore();
        outline(g, chunk);
    });
}

// The snow pushed ahead of the plow's blade: its flat face left against the blade, rolling over to the
// right in lobes. Frame 2, the full heap, spans the whole canvas.
Frame heap(int k) {
    const CGFloat kh = k == 0 ? 0.46 : k == 1 ? 0.74 : 1, kw = k == 0 ? 0.58 : k == 1 ? 0.8 : 1;
    return paintFrame(226, 112, {113, 110}, [kh, kw, k](PaintContext& g) {
        const CGFloat y0 = 108.5; // the outline stands on the foot's row
        auto at = [&](CGFloat x, CGFloat y) { return CGPoint{1 + (x - 1) * kw, y0 - (y0 - y) * kh}; };
        const CGPoint top[] = {at(1, 24),   at(6, 12),   at(30, 7),   at(62, 9),   at(88, 19),
                               at(102, 33), at(116, 40), at(138, 47), at(152, 61), at(166, 69),
                               at(186, 77), at(200, 89), at(212, 99), at(224, y0)};
        PaintPath body;
        body.moveTo(at(1, y0));
        body.lineTo(top[0]);
        for (size_t i = 0; i + 1 < std::size(top); ++i) {
            const CGPoint p0 = top[i == 0 ? 0 : i - 1], p1 = top[i], p2 = top[i + 1],
                          p3 = top[std::min(i + 2, std::size(top) - 1)];
            body.cubicTo({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
                         {p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}, p2);
        }
        body.close();
        paintSnow(g, body, 5500 + uint64_t(k), {-0.55, -0.7}, 0, 1);
        // The folds between the rolls.
        g.save();
        g.clip(body);
        for (const auto& [a, b, c] : {std::array<CGPoint, 3>{at(100, 34), at(92, 60), at(70, 86)},
                                      std::array<CGPoint, 3>{at(150, 62), at(142, 84), at(124, 104)},
                                      std::array<CGPoint, 3>{at(198, 90), at(192, 100), at(180, 110)}}) {
            PaintPath fold;
            fold.moveTo(a);
            fold.quadTo(b, c);
            g.stroke(fold, coolShadow.withAlpha(0.2f), 5);
            g.stroke(fold.translated(-3, -2), RGBA(1, 1, 1, 0.5f), 2.5);
        }
        g.restore();
        outline(g, body);
        // Chunks tumbling down the front.
        Seeded random{5510 + uint64_t(k)};
        const int chunks = 2 + k;
        for (int i = 0; i < chunks; ++i) {
            const CGFloat x = 150 + 64.0 * (i + 0.5) / chunks, r = random.range(8, 11) * (0.6 + 0.4 * kh);
            const CGPoint c = at(x, std::min(y0 - r / kh - 1, 40 + (x - 100) * 0.62));
            paintSnow(g, lumpy(c, r * 1.2, r, 6, random, 0.15), 5520 + uint64_t(k * 10 + i), {-0.55, -0.7},
                      2.4, 0.4);
        }
    });
}

// ---- String-light bulbs

struct Bulb {
    uint32_t core, glass, deep;
};
// Frame order fixes the colours: 0 amber, 1 red, 2 green, 3 blue, 4 warm white, 5 pink, 6 violet, 7 teal,
// 8 gold, 9 cold blue-white.
constexpr std::array<Bulb, 10> bulbs{{
    {0xfff0b0, 0xffa526, 0xc8620c},
    {0xffb4a0, 0xf0302a, 0x9a1020},
    {0xd4ffc4, 0x3ccc5a, 0x137a36},
    {0xc8e4ff, 0x3a7cf0, 0x1a3aa0},
    {0xfff0c8, 0xffd690, 0xe09a48},
    {0xffe0ee, 0xff6eb0, 0xb82a6e},
    {0xeed8ff, 0xa468ee, 0x5a2aa8},
    {0xc8fff4, 0x22c4b4, 0x0c7670},
    {0xfff6c0, 0xf2c43c, 0xa47414},
    {0xffffff, 0xd6ecff, 0x86b4e4},
}};

// A glass bulb hanging from its pin at (24, 2): the wire clip, the socket and the lit glass, its centre 41
// pixels below the pin.
Frame lamp(int k) {
    const Bulb b = bulbs[size_t(k)];
    return paintFrame(48, 88, {24, 2}, [b](PaintContext& g) {
        // Glass: a rounded drop, widest around its centre (24, 43).
        const CGPoint drop[] = {{24, 17},   {33, 20.5}, {40, 32}, {40.5, 43}, {35, 56}, {27.5, 70},
                                {24, 72.5}, {20.5, 70}, {13, 56}, {7.5, 43},  {8, 32},  {15, 20.5}};
        const PaintPath glass = smoothClosed(drop);
        g.save();
        g.clip(glass);
        // Lit from inside: the glass's own colour, brightest a little above its middle.
        g.radialGradient(Gradient{{{0, mix(rgbHex(b.core), rgbHex(b.glass), 0.35)},
                                   {0.5, rgbHex(b.glass)},
                                   {1, rgbHex(b.deep)}}},
                         {22, 38}, 0, 36, {true, true});
        softSpot(g, {22, 32}, 8, 9, rgbHex(b.core), 0.7);
        // The highlight on the glass toward the light.
        PaintPath streak;
        streak.moveTo({14.5, 32});
        streak.quadTo({14, 43}, {18, 54});
        g.stroke(streak, RGBA(1, 1, 1, 0.85f), 3.2);
        g.fillEllipse({29, 25, 4, 5}, RGBA(1, 1, 1, 0.6f));
        g.restore();
        outline(g, glass, 2.6);
        // Socket.
        PaintPath socket;
        socket.addRoundedRect({14.5, 9, 19, 17}, 4);
        // A gunmetal socket with two ribs.
        paintShape(g, socket, Tone::of(0x585e68, 0x464c56, 0x363c46), {0.15, 0, 2.6});
        for (CGFloat y : {14.5, 19.5}) g.fillRect({16.5, y, 15, 1.6}, RGBA::rgb8(40, 44, 52, 0.6f));
        g.fillRect({16.5, 11, 2.5, 12}, RGBA::rgb8(120, 128, 140, 0.5f));
        // The clip on the wire.
        PaintPath hook;
        hook.addEllipse({20.5, 3.6, 7, 7.5});
        g.stroke(hook, ink, 3.6);
        g.stroke(hook, RGBA::rgb8(212, 168, 84), 1.6);
    });
}

} // namespace

SheetArt sharedSheet() {
    SheetArt sheet{"shared", 2048, {}};
    sheet.clips.push_back(one("snowman.ball", Trim::none, ball()));
    sheet.clips.push_back(one("snowman.belly", Trim::none, belly()));
    sheet.clips.push_back(one("snowman.arm", Trim::none, arm()));
    sheet.clips.push_back(one("snowman.clump", Trim::none, clump()));
    for (int k = 0; k < 5; ++k) sheet.clips.push_back(one("scarf" + std::to_string(k), Trim::none, scarf(k)));

    ClipArt puffs{"puff", Trim::tight, {}, {}};
    for (int f = 0; f < 6; ++f) puffs.frames.push_back(puff(f));
    sheet.clips.push_back(std::move(puffs));
    ClipArt lumps{"lump", Trim::tight, {}, {}};
    for (int k = 0; k < 5; ++k) lumps.frames.push_back(lump(k));
    sheet.clips.push_back(std::move(lumps));
    ClipArt heaps{"heap", Trim::keepWidth, {}, {}};
    for (int k = 0; k < 3; ++k) heaps.frames.push_back(heap(k));
    sheet.clips.push_back(std::move(heaps));
    ClipArt lamps{"lamp", Trim::tight, {}, {}};
    for (int k = 0; k < 10; ++k) {
        lamps.frames.push_back(lamp(k));
        lamps.frames.back().marks = {{24, 43}};
    }
    sheet.clips.push_back(std::move(lamps));
    sheet.clips.push_back(deerClip());
    sheet.clips.push_back(sleighClip());
    return sheet;
}

} // namespace kestrove::artwork
