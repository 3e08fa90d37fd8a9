// The nine scene pictures: painted winter landscapes of 2560 x 1600 behind the desktop and on the scene
// cards. The subject sits in the middle band, the top band is calm sky, the lower corners stay quiet (the
// cards lay a folder icon and the pet over them). Pictures 3 (day) and 5 (night) share one horizon and one
// hill outline, so the one blends into the other.
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

#include "Artwork.h"
#include "Rig.h"

namespace kestrove::artwork {

namespace {

constexpr CGFloat pi = std::numbers::pi;
constexpr int W = 2560, H = 1600;

PaintPath rect(CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1) {
    PaintPath p;
    p.addRect({x0, y0, x1 - x0, y1 - y0});
    return p;
}

void sky(PaintContext& g, std::initializer_list<RGBA> colors, CGFloat bottom = H) {
    vertical(g, rect(0, 0, W, bottom), colors);
}

// A ridge of hills: the height above `base` at x from a few seeded waves; filled down to the bottom.
PaintPath ridge(CGFloat base, CGFloat amplitude, uint64_t seed, int waves = 4) {
    Seeded r{seed};
    std::array<CGFloat, 8> phase{}, freq{}, amp{};
    for (int k = 0; k < waves; ++k) {
        phase[size_t(k)] = r.range(0, 2 * pi);
        freq[size_t(k)] = (k + 1) * r.range(0.8, 1.3) * 2 * pi / W;
        amp[size_t(k)] = amplitude / (k + 1);
    }
    std::vector<CGPoint> q;
    q.push_back({-20, H + 20});
    for (int x = -20; x <= W + 20; x += 40) {
        CGFloat y = base;
        for (int k = 0; k < waves; ++k)
            y -= amp[size_t(k)] * std::sin(freq[size_t(k)] * x + phase[size_t(k)]);
        q.push_back({CGFloat(x), y});
    }
    q.push_back({W + 20, H + 20});
    PaintPath p;
    p.moveTo(q[0]);
    for (size_t i = 1; i < q.size(); ++i) p.lineTo(q[i]);
    p.close();
    return p;
}

void hill(PaintContext& g, const PaintPath& shape, const RGBA& top, const RGBA& bottom) {
    vertical(g, shape, {bottom, top});
}

void glow(PaintContext& g, CGPoint c, CGFloat r, const RGBA& color, CGFloat alpha) {
    softSpot(g, c, r, color, alpha);
}

void pine(PaintContext& g, CGFloat x, CGFloat base, CGFloat h, const RGBA& color, const RGBA& snow) {
    const CGFloat w = h * 0.42;
    for (int t = 0; t < 3; ++t) {
        const CGFloat top = base - h + t * h * 0.24, bot = base - h * 0.12 - (2 - t) * h * 0.22;
        const CGFloat hw = w * (0.55 + 0.25 * t);
        g.fill(polygon(std::array{CGPoint{x, top}, CGPoint{x + hw, bot}, CGPoint{x - hw, bot}}), color);
        g.fill(polygon(std::array{CGPoint{x, top}, CGPoint{x + hw * 0.45, top + (bot - top) * 0.45},
                                  CGPoint{x, top + (bot - top) * 0.35},
                                  CGPoint{x - hw * 0.45, top + (bot - top) * 0.45}}),
               snow);
    }
    g.fill(rect(x - w * 0.06, base - h * 0.14, x + w * 0.06, base), color);
}

void specks(PaintContext& g, uint64_t seed, int n, CGFloat fromY, CGFloat toY, CGFloat size, float alpha) {
    Seeded r{seed};
    for (int i = 0; i < n; ++i) {
        const CGPoint c{r.range(0, W), r.range(fromY, toY)};
        const CGFloat s = size * r.range(0.4, 1.0);
        g.fill(circle(c, s), RGBA(1, 1, 1, alpha * float(r.range(0.5, 1.0))));
    }
}

void stars(PaintContext& g, uint64_t seed, int n, CGFloat toY) {
    Seeded r{seed};
    for (int i = 0; i < n; ++i) {
        const CGPoint c{r.range(0, W), r.range(110, toY)};
        const CGFloat s = r.range(1.2, 3.4);
        g.fill(circle(c, s), RGBA(1, 1, 0.94f, float(r.range(0.5, 1.0))));
        if (s > 3) glow(g, c, s * 6, rgbHex(0xcfe0ff), 0.35);
    }
}

// A house with a snowy roof and lit windows, standing on `base`.
void house(PaintContext& g, CGFloat x, CGFloat base, CGFloat w, CGFloat h, const RGBA& wall, const RGBA& roof,
           const RGBA& snow, const RGBA& light, int windows, bool timber = false) {
    const CGFloat roofH = h * 0.55;
    g.fill(rect(x, base - h, x + w, base), wall);
    if (timber) {
        const RGBA beam = mix(wall, rgbHex(0x1a1008), 0.6);
        for (CGFloat bx = x; bx <= x + w; bx += w / 3) g.fill(rect(bx - 5, base - h, bx + 5, base), beam);
        g.fill(rect(x, base - h * 0.52, x + w, base - h * 0.46), beam);
    }
    g.fill(polygon(std::array{CGPoint{x - w * 0.08, base - h}, CGPoint{x + w / 2, base - h - roofH},
                              CGPoint{x + w * 1.08, base - h}}),
           roof);
    g.fill(
        polygon(std::array{CGPoint{x - w * 0.1, base - h + 4}, CGPoint{x + w / 2, base - h - roofH - 6},
                           CGPoint{x + w * 1.1, base - h + 4}, CGPoint{x + w * 0.92, base - h + 18},
                           CGPoint{x + w / 2, base - h - roofH + 26}, CGPoint{x + w * 0.08, base - h + 18}}),
        snow);
    const CGFloat ww = w / (windows * 2 + 1);
    for (int i = 0; i < windows; ++i) {
        const CGFloat wx = x + ww * (2 * i + 1), wy = base - h * 0.8;
        glow(g, {wx + ww / 2, wy + h * 0.18}, ww * 2.2, light, 0.35);
        g.fill(rect(wx, wy, wx + ww, wy + h * 0.34), light);
        g.fill(rect(wx + ww / 2 - 2, wy, wx + ww / 2 + 2, wy + h * 0.34), mix(wall, rgbHex(0x000000), 0.4));
    }
}

void lanternPost(PaintContext& g, CGFloat x, CGFloat base, CGFloat h, const RGBA& post, const RGBA& light) {
    g.fill(rect(x - 7, base - h, x + 7, base), post);
    g.fill(rect(x - 16, base - 20, x + 16, base), post);
    glow(g, {x, base - h - 24}, 200, light, 0.5);
    g.fill(roundedPolygon(std::array{CGPoint{x - 24, base - h - 52}, CGPoint{x + 24, base - h - 52},
                                     CGPoint{x + 18, base - h + 2}, CGPoint{x - 18, base - h + 2}},
                          5),
           light);
    softSpot(g, {x, base - h - 26}, 14, 22, RGBA::white, 0.7);
    g.fill(polygon(std::array{CGPoint{x - 32, base - h - 50}, CGPoint{x, base - h - 78},
                              CGPoint{x + 32, base - h - 50}}),
           post);
    g.fill(ellipse({x, base - h - 76}, 22, 7), rgbHex(0xf4f8ff));
}

void haze(PaintContext& g, CGFloat y, CGFloat h, const RGBA& color, float alpha) {
    vertical(g, rect(0, y - h, W, y + h), {color.withAlpha(0), color.withAlpha(alpha), color.withAlpha(0)});
}

// The shared horizon and hill outline of the garden by day and the northern lights by night.
constexpr CGFloat gardenHorizon = 1010;
PaintPath gardenHills() {
    return ridge(gardenHorizon, 70, 7003, 3);
}

void garden(PaintContext& g) {
    sky(g, {rgbHex(0x5aa2e6), rgbHex(0x8cc4f2), rgbHex(0xd8ecfa)}, gardenHorizon + 80);
    glow(g, {1950, 300}, 260, rgbHex(0xfff4d0), 0.5);
    hill(g, ridge(gardenHorizon - 120, 90, 7001), rgbHex(0xc4d8ee), rgbHex(0xa4bcda));
    hill(g, gardenHills(), rgbHex(0xf8fbff), rgbHex(0xd2e0ee));
    g.stroke(gardenHills(), rgbHex(0x8eaad0).withAlpha(0.8f), 5);
    // A fence across the garden, holly at its foot, a birdhouse and a robin on a branch.
    const RGBA wood = rgbHex(0x8a5a34), woodDark = rgbHex(0x5a3418), snow = rgbHex(0xffffff);
    for (CGFloat x = 420; x <= 2140; x += 110) {
        g.fill(roundedPolygon(std::array{CGPoint{x - 18, 1240}, CGPoint{x - 18, 1020}, CGPoint{x, 1000},
                                         CGPoint{x + 18, 1020}, CGPoint{x + 18, 1240}},
                              4),
               wood);
        g.fill(ellipse({x, 1004}, 22, 9), snow);
    }
    g.fill(rect(400, 1060, 2160, 1082), woodDark);
    g.fill(rect(400, 1160, 2160, 1182), woodDark);
    g.fill(rect(400, 1054, 2160, 1062), snow);
    for (CGFloat x : {760.0, 1620.0}) {
        for (int i = 0; i < 9; ++i) {
            const CGFloat a = i * pi / 8;
            g.fill(ellipse({x + 90 * std::cos(a), 1210 - 60 * std::sin(a)}, 40, 24), rgbHex(0x1f6a3a));
        }
        for (int i = 0; i < 6; ++i)
            g.fill(circle({x - 50 + 20 * i, CGFloat(1176 - (i % 2) * 18)}, 11), rgbHex(0xd8283a));
    }
    g.fill(rect(1262, 800, 1278, 1240), woodDark);
    g.fill(roundedPolygon(
               std::array{CGPoint{1210, 800}, CGPoint{1330, 800}, CGPoint{1330, 690}, CGPoint{1210, 690}}, 6),
           rgbHex(0xd09858));
    g.fill(polygon(std::array{CGPoint{1190, 700}, CGPoint{1270, 620}, CGPoint{1350, 700}}), rgbHex(0xc8323c));
    g.fill(polygon(std::array{CGPoint{1186, 704}, CGPoint{1270, 616}, CGPoint{1354, 704}, CGPoint{1330, 710},
                              CGPoint{1270, 646}, CGPoint{1210, 710}}),
           snow);
    g.fill(circle({1270, 748}, 22), rgbHex(0x2a1a10));
    // A bare tree at the right, the robin on its low branch.
    PaintPath trunk;
    trunk.moveTo({2010, 1120});
    trunk.cubicTo({1990, 900}, {2030, 700}, {1990, 420});
    g.stroke(trunk, woodDark, 56);
    for (const auto& [from, to] : std::array<std::pair<CGPoint, CGPoint>, 4>{{{{2000, 520}, {2200, 380}},
                                                                              {{1995, 700}, {2240, 600}},
                                                                              {{1998, 480}, {1880, 330}},
                                                                              {{2010, 820}, {2260, 760}}}}) {
        g.stroke(smoothOpen(std::array{from, to}), woodDark, 20);
        g.stroke(smoothOpen(std::array{from, to}).translated(0, -10), snow, 8);
    }
    g.fill(ellipse({2010, 1120}, 90, 20), snow);
    PaintPath branch;
    branch.moveTo({2000, 640});
    branch.cubicTo({1860, 600}, {1760, 660}, {1560, 610});
    g.stroke(branch, woodDark, 18);
    g.stroke(branch.translated(0, -9), snow, 8);
    const CGPoint r{1700, 596};
    g.fill(ellipse(r, 52, 40), rgbHex(0x7a4a2a));
    g.fill(circle({r.x + 40, r.y - 30}, 28), rgbHex(0x7a4a2a));
    g.fill(ellipse({r.x + 22, r.y - 2}, 30, 28), rgbHex(0xe8582a));
    g.fill(polygon(std::array{CGPoint{r.x - 44, r.y - 6}, CGPoint{r.x - 96, r.y - 24},
                              CGPoint{r.x - 86, r.y + 14}}),
           rgbHex(0x6a3a1c));
    g.fill(polygon(std::array{CGPoint{r.x + 64, r.y - 36}, CGPoint{r.x + 86, r.y - 30},
                              CGPoint{r.x + 64, r.y - 24}}),
           rgbHex(0xf2b632));
    g.fill(circle({r.x + 48, r.y - 36}, 5.5), rgbHex(0x100a06));
    specks(g, 31, 260, 110, H, 5, 0.8f);
}

void northernLights(PaintContext& g) {
    sky(g, {rgbHex(0x050a1e), rgbHex(0x0e1c44), rgbHex(0x1e3660)}, gardenHorizon + 80);
    stars(g, 51, 420, gardenHorizon - 100);
    // Aurora curtains: soft bands of green and violet.
    for (int band = 0; band < 3; ++band) {
        const RGBA c = band == 1 ? rgbHex(0xa070f0) : rgbHex(0x50f0a0);
        for (int i = 0; i < 60; ++i) {
            const CGFloat x = 300 + i * 34, y = 420 + band * 90 + 90 * std::sin(i * 0.18 + band * 1.7);
            softSpot(g, {x, y}, 46, 150 + 40 * std::sin(i * 0.3 + band), c, 0.16);
        }
    }
    hill(g, ridge(gardenHorizon - 120, 90, 7001), rgbHex(0x34507a), rgbHex(0x22385a));
    hill(g, gardenHills(), rgbHex(0xb4c8e4), rgbHex(0x6c86ae));
    g.stroke(gardenHills(), rgbHex(0xdce8ff).withAlpha(0.7f), 5);
    const RGBA dark = rgbHex(0x0e1c30), snow = rgbHex(0xc8d8f0);
    for (const auto& [x, h] : std::array<std::pair<CGFloat, CGFloat>, 9>{{{520, 300},
                                                                          {600, 240},
                                                                          {700, 340},
                                                                          {1820, 320},
                                                                          {1900, 260},
                                                                          {1990, 360},
                                                                          {2100, 280},
                                                                          {380, 260},
                                                                          {2210, 240}}})
        pine(g, x, gardenHorizon + 40, h, dark, snow);
    // One lit cabin.
    house(g, 1140, gardenHorizon + 30, 280, 170, rgbHex(0x3a2a22), rgbHex(0x24181a), snow, rgbHex(0xffc460),
          2, true);
    glow(g, {1280, gardenHorizon - 60}, 360, rgbHex(0xffb050), 0.25);
    specks(g, 52, 200, 110, H, 4, 0.7f);
}

void lanternLane(PaintContext& g) {
    sky(g, {rgbHex(0x1c2452), rgbHex(0x4a3a78), rgbHex(0xc87a8a), rgbHex(0xf4b488)}, 1080);
    stars(g, 11, 90, 500);
    hill(g, ridge(900, 60, 1001), rgbHex(0x6a6a9a), rgbHex(0x4a4a7a));
    const RGBA snow = rgbHex(0xeef2fa), light = rgbHex(0xffc660);
    const CGFloat base = 1110;
    // Pines behind the houses.
    for (CGFloat x = 120; x < W; x += 210)
        pine(g, x + 60 * std::sin(x * 0.01), base - 60, 260 + 60 * std::sin(x * 0.37), rgbHex(0x2a2a52),
             rgbHex(0x9a9ac4));
    const std::array<std::array<CGFloat, 3>, 6> houses{{{360, 300, 260},
                                                        {700, 280, 320},
                                                        {1020, 260, 240},
                                                        {1340, 300, 300},
                                                        {1680, 260, 260},
                                                        {1980, 320, 330}}};
    const uint32_t walls[] = {0x8a5a3a, 0x6a4a5a, 0x9a6a44, 0x5a4a6a, 0x8a6040, 0x6a4a3a};
    for (size_t i = 0; i < houses.size(); ++i)
        house(g, houses[i][0], base, houses[i][1], houses[i][2], rgbHex(walls[i]), rgbHex(0x3a2430), snow,
              light, 2, true);
    // The lane: snow with a soft path, lanterns along it.
    vertical(g, rect(0, base - 6, W, H), {rgbHex(0xb8c4e0), rgbHex(0xe8eef8)});
    // Soft drifts across the foreground.
    hill(g, ridge(base + 90, 24, 1002), rgbHex(0xf2f6fc), rgbHex(0xc4cee6));
    hill(g, ridge(base + 260, 30, 1003), rgbHex(0xf8faff), rgbHex(0xd4dcee));
    PaintPath lane;
    lane.moveTo({1100, base});
    lane.cubicTo({1200, 1300}, {1000, 1450}, {1160, H});
    lane.lineTo({1500, H});
    lane.cubicTo({1340, 1450}, {1500, 1300}, {1320, base});
    lane.close();
    g.fill(lane, rgbHex(0xd4dcee));
    for (CGFloat x : {640.0, 1260.0, 1900.0}) lanternPost(g, x, base + 120, 330, rgbHex(0x24202e), light);
    haze(g, base - 40, 80, rgbHex(0xf8d8c8), 0.25f);
    specks(g, 12, 320, 110, H, 5, 0.8f);
}

void byTheFire(PaintContext& g) {
    // Log walls.
    vertical(g, rect(0, 0, W, H), {rgbHex(0x3a2214), rgbHex(0x5a3820)});
    for (int i = 0; i < 14; ++i) {
        const CGFloat y = i * 120;
        g.fill(rect(0, y + 100, W, y + 120), rgbHex(0x2a180c).withAlpha(0.6f));
        g.fill(rect(0, y + 10, W, y + 22), rgbHex(0x8a5a34).withAlpha(0.35f));
    }
    // The snowy window at the left, at night.
    const PaintPath win = roundedPolygon(
        std::array{CGPoint{260, 380}, CGPoint{700, 380}, CGPoint{700, 900}, CGPoint{260, 900}}, 10);
    g.save();
    g.clip(win);
    vertical(g, win, {rgbHex(0x8aa2c8), rgbHex(0x1e2a50)});
    pine(g, 420, 900, 300, rgbHex(0x14203a), rgbHex(0xc8d8f0));
    pine(g, 600, 900, 220, rgbHex(0x14203a), rgbHex(0xc8d8f0));
    specks(g, 21, 60, 380, 900, 5, 0.9f);
    g.restore();
    g.stroke(win, rgbHex(0x2a180c), 26);
    g.fill(rect(480 - 8, 380, 480 + 8, 900), rgbHex(0x2a180c));
    g.fill(rect(260, 640 - 8, 700, 640 + 8), rgbHex(0x2a180c));
    g.fill(rect(236, 896, 724, 930), rgbHex(0xf4f8ff));
    // The stone fireplace in the middle with its fire.
    const RGBA stone = rgbHex(0x8a8490), stoneDark = rgbHex(0x5a5462);
    g.fill(rect(1000, 300, 1640, 1280), stone);
    Seeded r{22};
    for (int row = 0; row < 12; ++row)
        for (int k = 0; k < 5; ++k) {
            const CGFloat x = 1000 + k * 130 + (row % 2) * 60, y = 300 + row * 82;
            g.fill(roundedPolygon(std::array{CGPoint{x + 6, y + 6}, CGPoint{x + 120, y + 6},
                                             CGPoint{x + 120, y + 76}, CGPoint{x + 6, y + 76}},
                                  16),
                   mix(stone, stoneDark, r.range(0, 0.6)));
        }
    g.fill(rect(940, 740, 1700, 790), rgbHex(0x5a3418));
    const PaintPath hearth =
        roundedPolygon(std::array{CGPoint{1110, 1280}, CGPoint{1110, 940}, CGPoint{1320, 860},
                                  CGPoint{1530, 940}, CGPoint{1530, 1280}},
                       30);
    g.fill(hearth, rgbHex(0x1a0c06));
    glow(g, {1320, 1180}, 520, rgbHex(0xff9a30), 0.45);
    for (int i = 0; i < 5; ++i) {
        const CGFloat x = 1220 + i * 50;
        PaintPath flame;
        flame.moveTo({x - 40, 1250});
        flame.cubicTo({x - 50, 1150}, {x - 10, 1100}, {x, CGFloat(1010 + (i % 2) * 50)});
        flame.cubicTo({x + 10, 1100}, {x + 50, 1150}, {x + 40, 1250});
        g.fill(flame, i % 2 ? rgbHex(0xffc040) : rgbHex(0xff7a20));
    }
    g.fill(rect(1160, 1240, 1480, 1270), rgbHex(0x5a3418));
    // Stockings on the mantel.
    const uint32_t colors[] = {0xd8323e, 0x2e9a4e, 0xd8323e, 0x2e9a4e};
    for (int i = 0; i < 4; ++i) {
        const CGFloat x = 1060 + i * 150;
        g.fill(roundedPolygon(std::array{CGPoint{x, 790}, CGPoint{x + 60, 790}, CGPoint{x + 60, 900},
                                         CGPoint{x + 100, 930}, CGPoint{x + 90, 970}, CGPoint{x, 960}},
                              14),
               rgbHex(colors[i]));
        g.fill(rect(x - 6, 786, x + 66, 820), rgbHex(0xf6f2ea));
    }
    // The floor and a rug; the corners stay plain.
    vertical(g, rect(0, 1280, W, H), {rgbHex(0x4a2a14), rgbHex(0x2a160a)});
    g.fill(ellipse({1320, 1440}, 560, 110), rgbHex(0x8a2a2a).withAlpha(0.85f));
    g.fill(ellipse({1320, 1440}, 470, 80), rgbHex(0xb84040).withAlpha(0.7f));
    glow(g, {1320, 1000}, 1200, rgbHex(0xff9a40), 0.12);
}

void firstTrain(PaintContext& g) {
    sky(g, {rgbHex(0x4a5aa0), rgbHex(0xd888a0), rgbHex(0xffc88a), rgbHex(0xfff0c8)}, 1200);
    glow(g, {1600, 880}, 420, rgbHex(0xfff0b0), 0.6);
    // Peaks.
    const RGBA far = rgbHex(0x8a86b8), near = rgbHex(0x6a6aa0), snow = rgbHex(0xfff4f4);
    for (const auto& [x, h, w, c] :
         std::array<std::tuple<CGFloat, CGFloat, CGFloat, bool>, 6>{{{300, 560, 520, true},
                                                                     {820, 700, 640, false},
                                                                     {1400, 520, 520, true},
                                                                     {1980, 760, 700, false},
                                                                     {2460, 560, 520, true},
                                                                     {1100, 420, 480, true}}}) {
        const RGBA col = c ? far : near;
        g.fill(polygon(std::array{CGPoint{x - w, 1100}, CGPoint{x, 1100 - h}, CGPoint{x + w, 1100}}), col);
        g.fill(
            polygon(std::array{CGPoint{x, 1100 - h}, CGPoint{x - w * 0.22, 1100 - h * 0.78},
                               CGPoint{x - w * 0.08, 1100 - h * 0.82}, CGPoint{x + w * 0.05, 1100 - h * 0.74},
                               CGPoint{x + w * 0.22, 1100 - h * 0.8}}),
            snow);
    }
    // The snowy valley under the viaduct.
    hill(g, ridge(1120, 30, 2001), rgbHex(0xf4eef6), rgbHex(0xc8c0d8));
    for (CGFloat x = 80; x < W; x += 190)
        pine(g, x, 1260 + 40 * std::sin(x), 200, rgbHex(0x4a4a78), rgbHex(0xf0e8f4));
    haze(g, 1080, 140, rgbHex(0xffe0d0), 0.4f);
    // The stone viaduct.
    const RGBA stone = rgbHex(0x7a6a78), dark = rgbHex(0x4a3a4a);
    g.fill(rect(0, 900, W, 960), stone);
    for (int i = 0; i < 8; ++i) {
        const CGFloat x = 60 + i * 340;
        g.fill(rect(x, 960, x + 70, H), stone);
        PaintPath arch = rect(x + 70, 960, x + 340, H);
        arch = arch.subtracted(
            roundedPolygon(std::array{CGPoint{x + 70, H + 10}, CGPoint{x + 70, 1080}, CGPoint{x + 205, 980},
                                      CGPoint{x + 340, 1080}, CGPoint{x + 340, H + 10}},
                           90));
        g.fill(arch, stone);
    }
    g.fill(rect(0, 890, W, 906), dark);
    vertical(g, rect(0, 1380, W, H), {rgbHex(0xf8f0f4).withAlpha(0), rgbHex(0xf0e8f0)});
    // The little red train with lit windows, steam rising.
    const CGFloat y = 890;
    for (int c = 0; c < 3; ++c) {
        const CGFloat x = 820 + c * 260;
        g.fill(roundedPolygon(std::array{CGPoint{x, y - 10}, CGPoint{x + 240, y - 10},
                                         CGPoint{x + 240, y - 150}, CGPoint{x, y - 150}},
                              16),
               rgbHex(0xc8303a));
        g.fill(rect(x - 6, y - 162, x + 246, y - 146), rgbHex(0x3a2030));
        for (int w = 0; w < 3; ++w) {
            const CGFloat wx = x + 24 + w * 72;
            glow(g, {wx + 26, y - 96}, 60, rgbHex(0xffd070), 0.4);
            g.fill(rect(wx, y - 124, wx + 52, y - 72), rgbHex(0xffd070));
        }
        for (int k = 0; k < 2; ++k) g.fill(circle({x + 50 + k * 140, y - 8}, 22), rgbHex(0x2a1a20));
    }
    const CGFloat lx = 1600;
    g.fill(roundedPolygon(std::array{CGPoint{lx, y - 10}, CGPoint{lx + 280, y - 10},
                                     CGPoint{lx + 280, y - 120}, CGPoint{lx, y - 120}},
                          40),
           rgbHex(0xc8303a));
    g.fill(rect(lx, y - 200, lx + 110, y - 10), rgbHex(0xa82030));
    g.fill(rect(lx + 190, y - 210, lx + 236, y - 110), rgbHex(0x2a1a20));
    g.fill(circle({lx + 290, y - 70}, 20), rgbHex(0xfff2b0));
    glow(g, {lx + 300, y - 70}, 120, rgbHex(0xfff2b0), 0.6);
    for (int k = 0; k < 3; ++k) g.fill(circle({lx + 60 + k * 90, y - 16}, 30), rgbHex(0x2a1a20));
    for (int k = 0; k < 6; ++k)
        softSpot(g, {lx + 200 - k * 110, y - 260 - k * 36}, 70 + k * 24, RGBA::white, 0.7 - 0.08 * k);
    specks(g, 32, 160, 110, H, 4, 0.6f);
}

void cocoaBreak(PaintContext& g) {
    // The snowy street beyond the window, soft and dim.
    sky(g, {rgbHex(0x283a6a), rgbHex(0x5a6a9a), rgbHex(0x9aa8c8)}, 1000);
    for (int i = 0; i < 6; ++i)
        house(g, 160 + i * 400, 1000, 300, 260, rgbHex(0x6a5a7a), rgbHex(0x3a3050), rgbHex(0xdce4f4),
              rgbHex(0xffc070), 2);
    vertical(g, rect(0, 990, W, 1100), {rgbHex(0xdce4f4), rgbHex(0xb8c4dc)});
    for (CGFloat x : {360.0, 1200.0, 2040.0})
        lanternPost(g, x, 1040, 220, rgbHex(0x2a2438), rgbHex(0xffc868));
    specks(g, 41, 300, 110, 1100, 6, 0.85f);
    haze(g, 900, 300, rgbHex(0xfff0e0), 0.18f);
    // The window frame and the sill with mugs and cookies.
    const RGBA frame = rgbHex(0x6a3e22), frameLight = rgbHex(0x8a5a34);
    g.fill(rect(0, 0, W, 90), frame);
    g.fill(rect(0, 0, 110, 1100), frame);
    g.fill(rect(W - 110, 0, W, 1100), frame);
    g.fill(rect(1270, 90, 1290, 1100), frame);
    vertical(g, rect(0, 1100, W, H), {rgbHex(0x4a2a14), rgbHex(0x8a5a34)});
    g.fill(rect(0, 1090, W, 1130), frameLight);
    for (int i = 0; i < 3; ++i) {
        const CGFloat x = 900 + i * 300, base = 1300 - (i == 1 ? 30 : 0);
        const uint32_t colors[] = {0xd8323e, 0xf4f0e8, 0x2e7a4a};
        g.stroke(ellipse({x + 110, base - 110}, 42, 52), rgbHex(colors[i]), 22);
        g.fill(roundedPolygon(std::array{CGPoint{x - 100, base - 220}, CGPoint{x + 100, base - 220},
                                         CGPoint{x + 90, base}, CGPoint{x - 90, base}},
                              30),
               rgbHex(colors[i]));
        g.fill(ellipse({x, base - 220}, 96, 22), rgbHex(0x6a3a1c));
        for (int k = -1; k <= 1; ++k)
            softSpot(g, {x + k * 40.0, base - 330 - std::abs(k) * 20}, 40, 110, RGBA::white, 0.45);
    }
    for (const auto& [x, y] : std::array<std::pair<CGFloat, CGFloat>, 4>{
             {{780, 1320}, {1660, 1330}, {1740, 1300}, {1580, 1300}}}) {
        g.fill(circle({x, y}, 56), rgbHex(0xc8843c));
        g.fill(circle({x, y}, 44), rgbHex(0xd89a54));
        for (int k = 0; k < 5; ++k) g.fill(circle(polar({x, y}, k * 1.3, 24), 7), rgbHex(0x3a1a0a));
    }
    glow(g, {1280, 1200}, 900, rgbHex(0xffb060), 0.12);
}

void oldTown(PaintContext& g) {
    sky(g, {rgbHex(0x060a20), rgbHex(0x101a40), rgbHex(0x2a3060)});
    stars(g, 61, 200, 700);
    // Fireworks overhead, in the middle band.
    Seeded r{62};
    const std::array<std::pair<CGPoint, uint32_t>, 4> bursts{
        {{{700, 420}, 0xffd060}, {{1280, 300}, 0xff6a8a}, {{1860, 440}, 0x7ae0ff}, {{1000, 560}, 0xa0ff90}}};
    for (const auto& [c, color] : bursts) {
        glow(g, c, 260, rgbHex(color), 0.25);
        for (int k = 0; k < 24; ++k) {
            const CGFloat a = 2 * pi * k / 24 + r.range(-0.05, 0.05), l = r.range(120, 190);
            g.stroke(smoothOpen(std::array{polar(c, a, l * 0.35), polar(c, a, l)}),
                     rgbHex(color).withAlpha(0.85f), 5);
            g.fill(circle(polar(c, a, l + 8), 6), rgbHex(color));
        }
    }
    // Rooftops and the clock tower.
    const RGBA roof = rgbHex(0x141a30), wall = rgbHex(0x1e2644), snow = rgbHex(0xb8c4e0),
               light = rgbHex(0xffc060);
    Seeded h{63};
    for (CGFloat x = -40; x < W; x += 230) {
        const CGFloat hh = h.range(260, 420), w = h.range(200, 240);
        if (std::abs(x + w / 2 - 1280) < 260) continue;
        house(g, x, 1300, w, hh, wall, roof, snow, light, 2);
    }
    g.fill(rect(1180, 620, 1380, 1300), rgbHex(0x262e50));
    g.fill(polygon(std::array{CGPoint{1160, 620}, CGPoint{1280, 420}, CGPoint{1400, 620}}), roof);
    g.fill(polygon(std::array{CGPoint{1160, 624}, CGPoint{1280, 416}, CGPoint{1400, 624}, CGPoint{1370, 632},
                              CGPoint{1280, 470}, CGPoint{1190, 632}}),
           snow);
    glow(g, {1280, 740}, 180, rgbHex(0xfff0c0), 0.4);
    g.fill(circle({1280, 740}, 80), rgbHex(0xfff4d8));
    g.stroke(circle({1280, 740}, 80), rgbHex(0x8a7a5a), 8);
    g.stroke(smoothOpen(std::array{CGPoint{1280, 740}, CGPoint{1280, 676}}), rgbHex(0x2a2030), 9);
    g.stroke(smoothOpen(std::array{CGPoint{1280, 740}, CGPoint{1284, 690}}), rgbHex(0x2a2030), 6);
    for (int w = 0; w < 3; ++w) g.fill(rect(1250, 900 + w * 120, 1310, 970 + w * 120), light);
    vertical(g, rect(0, 1290, W, H), {rgbHex(0x8a9ac0), rgbHex(0xc8d4ec)});
    specks(g, 64, 240, 110, H, 4, 0.7f);
}

void toyWorkshop(PaintContext& g) {
    vertical(g, rect(0, 0, W, H), {rgbHex(0x5a3a22), rgbHex(0x7a5230)});
    for (CGFloat x = 0; x < W; x += 160) g.fill(rect(x, 0, x + 8, H), rgbHex(0x3a2212).withAlpha(0.5f));
    // The snowy window.
    const PaintPath win = roundedPolygon(
        std::array{CGPoint{1900, 260}, CGPoint{2300, 260}, CGPoint{2300, 760}, CGPoint{1900, 760}}, 12);
    g.save();
    g.clip(win);
    vertical(g, win, {rgbHex(0x9ab0d4), rgbHex(0x2a3a64)});
    specks(g, 71, 50, 260, 760, 6, 0.9f);
    g.restore();
    g.stroke(win, rgbHex(0x3a2212), 24);
    g.fill(rect(2092, 260, 2108, 760), rgbHex(0x3a2212));
    g.fill(rect(1880, 750, 2320, 780), rgbHex(0xf4f8ff));
    // Shelves with toys.
    const RGBA shelf = rgbHex(0x3a2212);
    for (CGFloat y : {420.0, 700.0}) {
        g.fill(rect(300, y, 1700, y + 26), shelf);
        for (int k = 0; k < 6; ++k) {
            const CGFloat x = 360 + k * 220;
            const uint32_t c[] = {0xd8323e, 0x2e9a4e, 0xf2b632, 0x3a6ad8, 0xe87a2a, 0x8a4a9a};
            if (k % 3 == 0) {
                g.fill(rect(x, y - 110, x + 110, y), rgbHex(c[k]));
                g.fill(rect(x + 30, y - 170, x + 90, y - 110), rgbHex(c[(k + 2) % 6]));
            } else if (k % 3 == 1) {
                g.fill(circle({x + 60, y - 60}, 60), rgbHex(0xa8743c));
                g.fill(circle({x + 60, y - 140}, 40), rgbHex(0xa8743c));
                g.fill(circle({x + 30, y - 170}, 16), rgbHex(0xa8743c));
                g.fill(circle({x + 90, y - 170}, 16), rgbHex(0xa8743c));
            } else {
                g.fill(roundedPolygon(std::array{CGPoint{x, y - 10}, CGPoint{x + 150, y - 10},
                                                 CGPoint{x + 150, y - 90}, CGPoint{x, y - 90}},
                                      12),
                       rgbHex(c[k]));
                g.fill(circle({x + 30, y - 10}, 18), rgbHex(0x2a1a10));
                g.fill(circle({x + 120, y - 10}, 18), rgbHex(0x2a1a10));
            }
        }
    }
    // The lamp and the workbench with wooden toys.
    glow(g, {1100, 820}, 700, rgbHex(0xffc070), 0.35);
    g.stroke(smoothOpen(std::array{CGPoint{1100, 0}, CGPoint{1100, 760}}), rgbHex(0x2a1a10), 8);
    g.fill(polygon(std::array{CGPoint{1020, 820}, CGPoint{1100, 760}, CGPoint{1180, 820}}), rgbHex(0x2e6a4a));
    g.fill(ellipse({1100, 824}, 40, 12), rgbHex(0xfff0c0));
    g.fill(rect(500, 1120, 1900, 1180), rgbHex(0x8a5a34));
    g.fill(rect(560, 1180, 620, 1500), rgbHex(0x5a3418));
    g.fill(rect(1780, 1180, 1840, 1500), rgbHex(0x5a3418));
    g.fill(
        roundedPolygon(
            std::array{CGPoint{800, 1120}, CGPoint{1060, 1120}, CGPoint{1060, 1000}, CGPoint{800, 1000}}, 20),
        rgbHex(0xd8323e));
    g.fill(rect(960, 920, 1040, 1000), rgbHex(0xd8323e));
    for (CGFloat x : {850.0, 1010.0}) g.fill(circle({x, 1120}, 30), rgbHex(0x2a1a10));
    g.fill(rect(1240, 1000, 1360, 1120), rgbHex(0x3a6ad8));
    g.fill(rect(1370, 1040, 1470, 1120), rgbHex(0xf2b632));
    g.fill(rect(1300, 920, 1400, 1000), rgbHex(0x2e9a4e));
    vertical(g, rect(0, 1460, W, H), {rgbHex(0x3a2212), rgbHex(0x2a180c)});
}

void gingerbreadTown(PaintContext& g) {
    sky(g, {rgbHex(0x8a7ac8), rgbHex(0xe8a0c8), rgbHex(0xffd0d8)}, 1100);
    glow(g, {1280, 900}, 600, rgbHex(0xfff0e8), 0.4);
    hill(g, ridge(960, 50, 8001), rgbHex(0xfbe8f4), rgbHex(0xe8cce0));
    const RGBA icing = rgbHex(0xffffff), dough = rgbHex(0xb8703a), light = rgbHex(0xffd890);
    const uint32_t buttons[] = {0xe0303c, 0x3aa85a, 0x3a7ae0, 0xf2b632, 0xe060a0, 0x8a4ad0};
    const CGFloat base = 1180;
    for (int i = 0; i < 6; ++i) {
        const CGFloat x = 200 + i * 370, w = 300, h = 240 + (i % 2) * 60;
        house(g, x, base, w, h, dough, rgbHex(0x8a4a24), icing, light, 2);
        // Icing trim and candy buttons.
        for (int k = 0; k < 6; ++k) g.fill(circle({x + 25 + k * 50, base - h - 2}, 10), icing);
        g.fill(circle({x + w / 2, base - h * 0.28}, 14), rgbHex(buttons[i]));
    }
    vertical(g, rect(0, base - 4, W, H), {rgbHex(0xfff4fa), rgbHex(0xf4dcec)});
    for (CGFloat x : {560.0, 1280.0, 2000.0}) {
        const CGFloat h = 300, top = base + 40 - h;
        PaintPath cane;
        cane.moveTo({x, base + 40});
        cane.lineTo({x, top + 40});
        cane.cubicTo({x, top - 20}, {x + 80, top - 20}, {x + 80, top + 30});
        const PaintPath shape = cane.stroked(22);
        g.fill(shape, RGBA::white);
        g.save();
        g.clip(shape);
        for (int k = 0; k < 14; ++k)
            g.stroke(smoothOpen(std::array{CGPoint{x - 60, top - 40 + k * 32.0},
                                           CGPoint{x + 100, top + 20 + k * 32.0}}),
                     rgbHex(0xe0303c), 10);
        g.restore();
        glow(g, {x + 80, top + 60}, 140, light, 0.55);
        g.fill(circle({x + 80, top + 54}, 18), light);
    }
    specks(g, 81, 260, 110, H, 5, 0.8f);
}

} // namespace

Picture paintScene(int n) {
    PaintContext g(W, H);
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);
    switch (std::clamp(n, 0, 8)) {
    case 0:
        lanternLane(g);
        break;
    case 1:
        byTheFire(g);
        break;
    case 2:
        firstTrain(g);
        break;
    case 3:
        garden(g);
        break;
    case 4:
        cocoaBreak(g);
        break;
    case 5:
        northernLights(g);
        break;
    case 6:
        oldTown(g);
        break;
    case 7:
        toyWorkshop(g);
        break;
    default:
        gingerbreadTown(g);
        break;
    }
    return g.picture();
}

} // namespace kestrove::artwork
