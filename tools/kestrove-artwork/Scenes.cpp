// The nine scene pictures: painted winter pictures of 2560 x 1600 behind the desktop and on the scene cards,
// in the characters' style, each in depth planes from the veiled far hills to the snow in front. The left of
// the middle band stays calm (the settings header's title lies over it); the lower corners stay quiet (the
// cards lay a folder icon and the pet over them). Pictures 3 (day) and 5 (night) share one horizon and one
// hill outline, so the one blends into the other. The three rooms are in Rooms.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <tuple>
#include <vector>

#include "Artwork.h"
#include "Rig.h"
#include "SceneKit.h"

namespace kestrove::artwork {

namespace {

using namespace scenery;
constexpr CGFloat pi = std::numbers::pi;

// A wooden sled with red runners, its rope trailing on the snow; `at` is the middle of its runners.
void sled(PaintContext& g, const Plane& p, CGPoint at, CGFloat k, const SnowTone& snow) {
    // The size factor k scales the geometry, while outline widths come from p.line and do not grow
    // with k. A sled drawn at another size therefore keeps the line weight of the plane it stands
    // on.
    const Tone wood = p.tone(Tone::of(0xc08a50)), red = p.tone(Tone::of(0xc8323c));
    const Shade sh = p.shade(0.3, 0.3);
    contactShadow(g, offset(at, 10 * k, 4 * k), 170 * k, 18 * k);
    // Side 0 is the runner at `at` itself. Side 1 is the same curve moved 40k to the right and 26k
    // up, which puts it farther back on the snow, and it takes a darker, cooler red. Three short
    // struts rise 34k from each runner toward the deck.
    for (int side : {0, 1}) {
        const CGFloat dy = side * -26 * k, dx = side * 40 * k;
        PaintPath runner;
        runner.moveTo({at.x - 140 * k + dx, at.y + dy});
        runner.lineTo({at.x + 110 * k + dx, at.y + dy});
        runner.cubicTo({at.x + 170 * k + dx, at.y + dy}, {at.x + 176 * k + dx, at.y - 40 * k + dy},
                       {at.x + 140 * k + dx, at.y - 46 * k + dy});
        // A runner is an open curve, so its outline is made from two strokes: ink first, wider by
        // p.line, then the colour at 12k. What stays visible is p.line / 2 on each side, 1.7
        // pixels where p.line is 3.4. In the other order the ink would cover the red.
        g.stroke(runner, p.ink(), 12 * k + p.line);
        g.stroke(runner, side ? mix(red.dark, coolShadow, 0.2) : red.base, 12 * k);
        for (CGFloat u : {-90.0, 0.0, 80.0})
            g.stroke(smoothOpen(std::array{CGPoint{at.x + u * k + dx, at.y + dy},
                                           CGPoint{at.x + u * k + dx, at.y - 34 * k + dy}}),
                     p.ink(), 7 * k);
    }
    // The deck of slats.
    for (int i = 0; i < 4; ++i) {
        // Each slat is 10k high but lies only 7k above the one before, so a later slat covers the
        // top 3k of its neighbour. The shift of 10k to the right per slat gives the deck the same
        // slant as the pair of runners.
        const CGFloat y = at.y - 38 * k - i * 7 * k, x0 = at.x - 130 * k + i * 10 * k,
                      x1 = at.x + 130 * k + i * 10 * k;
        paintShape(g,
                   roundedPolygon(std::array{CGPoint{x0, y - 8 * k}, CGPoint{x1, y - 8 * k},
                                             CGPoint{x1, y + 2 * k}, CGPoint{x0, y + 2 * k}},
                                  3 * k),
                   wood, sh);
    }
    // The heap of snow is centred 66k above the runners. The top slat reaches 67k, so the ellipse
    // overlaps the deck and does not float above it.
    paintShape(g, ellipse({at.x - 20 * k, at.y - 66 * k}, 90 * k, 12 * k), p.tone(snow.tone()),
               p.lined(p.line * 0.8).shade(0.2, 0.4));
    PaintPath rope;
    rope.moveTo({at.x + 150 * k, at.y - 44 * k});
    rope.cubicTo({at.x + 230 * k, at.y - 10 * k}, {at.x + 200 * k, at.y + 30 * k},
                 {at.x + 290 * k, at.y + 26 * k});
    // The same ink-then-colour pair as on the runners, but with half the plane's line added, which
    // leaves a rim of only a quarter of p.line on each side of the thin rope.
    g.stroke(rope, p.ink(), 5 * k + p.line * 0.5);
    g.stroke(rope, p.tone(Tone::of(0xe8d8b0)).base, 5 * k);
}

// Lantern Lane: a village street at dusk, lanterns along the lane, the hills and the mountains behind.
void lanternLane(PaintContext& g) {
    // The picture is painted from back to front, and each step covers what lies under it. The
    // order of calls is therefore the depth order: sky, mountains, upper village, street, banks,
    // drifts, flakes. Something that must stand behind a bank has to be drawn before that bank.
    sky(g, {rgbHex(0x161c48), rgbHex(0x33346f), rgbHex(0x6e5490), rgbHex(0xc47e92), rgbHex(0xf4b98e)}, 1000);
    stars(g, 11, 150, 60, 640);
    // The young moon.
    const CGPoint moon{1990, 250};
    softSpot(g, moon, 260, rgbHex(0xffe8d0), 0.22);
    // The crescent is a disc of radius 44 with a disc of radius 40 cut out of it. The cutter is
    // moved by (20, -12), about 23 pixels, so it passes the upper right edge completely and leaves
    // a sickle at the lower left, about 27 pixels thick at its widest (44 + 23 - 40).
    g.fill(circle(moon, 44).subtracted(circle({moon.x + 20, moon.y - 12}, 40)), rgbHex(0xfff4dc));

    const RGBA haze = rgbHex(0xe8a69a);
    const SnowTone farSnow{rgbHex(0xffe6e0), rgbHex(0xc0a8c8), rgbHex(0x8a7aaa)};
    // The mountains, far off in the pink air.
    const Plane far{haze, 0.55, 0};
    // The order in this list is the painting order, back to front, not left to right. The last
    // peak, at x 1780, is the nearest one and covers parts of its neighbours.
    const std::array<Peak, 6> range{{{1120, 650, 420},
                                     {1560, 600, 460},
                                     {2000, 590, 520},
                                     {2420, 660, 420},
                                     {700, 780, 380},
                                     {1780, 700, 300}}};
    mountains(g, far, range, 900, farSnow, 1003);
    // A flat band of haze laid over the feet of the mountains. It veils only what is already
    // painted, so it must come after them and before the wooded hill, which should stay clearer.
    softSpot(g, {1280, 880}, 1700, 150, haze, 0.35);
    // The wooded hill, with the church and the houses of the upper village.
    const Plane hill{haze, 0.38, 1.6, 0.5};
    // Four plain numbers choose the wave constructor and mean base, amplitude, seed and number of
    // waves. A braced list of points, as for the lane further down, chooses the constructor that
    // runs a smooth line through them.
    const Ground wood{900, 30, 1004, 3};
    snowBank(g, wood, hill, farSnow, 80);
    Seeded r{1005};
    for (CGFloat x = -20; x < W + 40; x += r.range(30, 64)) {
        // The gap keeps trees out of the stretch from 1420 to 1780. `continue` still runs the
        // loop's step, so a spacing is drawn from r for every skipped place, but no height and no
        // foot. Moving the gap therefore also changes the trees to the right of it.
        if (x > 1420 && x < 1780) continue;
        const CGFloat h = r.range(70, 130);
        pine(g, hill, {x, wood.at(x) + r.range(6, 40)}, h, uint64_t(x) + 7, Tone::of(0x3a5a5a), farSnow);
    }
    const Plane upper{haze, 0.3, 2, 0.55};
    const Lights upLights{rgbHex(0xffc35a), rgbHex(0x4a4a78)};
    {
        // The church at the end of the lane.
        House nave;
        // The base is read from the ground line near the middle of the wall and then lowered by 40
        // pixels. The building so stands within the snow of the slope and not on the very crest.
        nave.x = 1300, nave.w = 190, nave.h = 100, nave.depth = 120, nave.pitch = 0.9, nave.facing = -1;
        nave.front = House::Front::eaves, nave.skin = House::Skin::stone, nave.wall = 0xc0b0b4;
        nave.roof = 0x3a3450, nave.windows = 3, nave.chimney = 0, nave.seed = 31,
        nave.base = wood.at(1400) + 40;
        house(g, upper, nave, farSnow, upLights);
        House tower;
        // The steep pitch makes the spire: half of the 82 pixel span is 41, and 41 * 4.4 gives a
        // roof about 180 pixels high on a wall of 240. The tower reaches to x 1308 and is painted
        // after the nave, which starts at 1300, so it covers the joint.
        tower.x = 1226, tower.w = 82, tower.h = 240, tower.depth = 82, tower.pitch = 4.4, tower.facing = -1;
        tower.skin = House::Skin::stone, tower.wall = 0xc0b0b4, tower.roof = 0x3a3450, tower.floors = 2;
        tower.windows = 1, tower.chimney = 0, tower.lit = 0.6, tower.seed = 32,
        tower.base = wood.at(1270) + 42;
        house(g, upper, tower, farSnow, upLights);
        House small;
        small.x = 1040, small.w = 140, small.h = 90, small.depth = 90, small.pitch = 0.9;
        small.skin = House::Skin::planks, small.wall = 0x9a5a4a, small.roof = 0x3a2a3a, small.windows = 1;
        small.seed = 33, small.base = wood.at(1100) + 38;
        house(g, upper, small, farSnow, upLights);
    }
    // A second veil, between the upper village and the street. The houses drawn after it stay free
    // of it, and that sets them apart from the hill behind.
    softSpot(g, {1280, 1010}, 1600, 90, haze, 0.28);

    // The street and its houses.
    const Plane street{haze, 0.1, 3};
    const SnowTone snow{rgbHex(0xfff2ee), rgbHex(0xd4d2ea), rgbHex(0x9a9cce)};
    const Lights lights{rgbHex(0xffc35a), rgbHex(0x3a3a6a)};
    // The points run from -40 to 2600, past both edges of the picture. Beyond the end points the
    // line is held level, and here that level part stays out of sight.
    const Ground lane{{-40, 1070}, {600, 1078}, {1280, 1062}, {1900, 1080}, {2600, 1072}};
    snowBank(g, lane, street, snow, 220);
    // The houses are collected first without a base, because their ground height follows from the
    // lane. The ones at the left keep the default facing of 1 and those at the right set -1, so
    // the visible side walls turn toward the lane in the middle.
    std::vector<House> homes;
    {
        House a;
        a.x = 60, a.w = 250, a.h = 170, a.depth = 140, a.pitch = 0.8, a.skin = House::Skin::planks;
        a.wall = 0xb04a3a, a.roof = 0x3a2a3a, a.windows = 2, a.doorSlot = -1, a.chimney = 1, a.seed = 21;
        homes.push_back(a);
        House b;
        b.x = 380, b.w = 340, b.h = 230, b.depth = 170, b.pitch = 0.7, b.front = House::Front::eaves;
        b.skin = House::Skin::timber, b.wall = 0xeadcc0, b.roof = 0x5a3040, b.floors = 2, b.windows = 3;
        b.doorSlot = 1, b.wreath = true, b.chimney = -1, b.seed = 22;
        homes.push_back(b);
        House c;
        c.x = 790, c.w = 220, c.h = 190, c.depth = 150, c.pitch = 1.3, c.skin = House::Skin::stone;
        c.wall = 0xb0a8a4, c.roof = 0x40384a, c.windows = 1, c.doorSlot = 0, c.chimney = 0, c.seed = 23;
        homes.push_back(c);
        House d;
        d.x = 1400, d.w = 300, d.h = 220, d.depth = 150, d.pitch = 0.85, d.facing = -1;
        d.skin = House::Skin::bricks, d.wall = 0xa8553c, d.roof = 0x2e3448, d.windows = 2, d.doorSlot = 0;
        d.wreath = true, d.chimney = 1, d.seed = 24;
        homes.push_back(d);
        House e;
        e.x = 1760, e.w = 250, e.h = 170, e.depth = 130, e.pitch = 0.75, e.facing = -1;
        e.skin = House::Skin::logs, e.wall = 0x8a5a34, e.roof = 0x3a2a2a, e.windows = 2, e.chimney = 1;
        e.seed = 25;
        homes.push_back(e);
        House f;
        f.x = 2080, f.w = 380, f.h = 260, f.depth = 160, f.pitch = 0.6, f.facing = -1;
        f.front = House::Front::eaves, f.skin = House::Skin::plaster, f.wall = 0x7a9ac0, f.roof = 0x3a2440;
        f.floors = 2, f.windows = 3, f.doorSlot = 1, f.chimney = 1, f.seed = 26;
        homes.push_back(f);
    }
    for (const House& h : homes) {
        House placed = h;
        // The list is read only, so the base goes into a copy. It is taken under the middle of the
        // front wall, x 185 for the first house (60 + 250 / 2), and 10 pixels deeper, so that a
        // small slope of the lane does not show a gap under a corner.
        placed.base = lane.at(h.x + h.w / 2) + 10;
        house(g, street, placed, snow, lights);
    }
    const Tone iron = Tone::of(0x2e2a3e);
    for (const auto& [x, y, h] :
         std::array<std::tuple<CGFloat, CGFloat, CGFloat>, 2>{{{1210, 1128, 200}, {1370, 1122, 190}}})
        lampPost(g, street, {x, y}, h, lights.window, iron, snow);

    // The lane runs down to the viewer, trodden and tracked.
    const Plane near{haze, 0, 4};
    // The last point lies 80 pixels below the picture, so the end of the path is never seen. The
    // trail goes down before the sled tracks and the footprints, which are pressed into it, and
    // before the banks, which close over its sides.
    trail(g, street,
          std::array{CGPoint{1290, 1084}, CGPoint{1250, 1220}, CGPoint{1190, 1400}, CGPoint{1220, H + 80}},
          110, 560, snow);
    sledTracks(
        g, std::array{CGPoint{1284, 1100}, CGPoint{1240, 1240}, CGPoint{1180, 1400}, CGPoint{1200, H + 20}},
        70, snow);
    footprints(g, std::array{CGPoint{1316, 1110}, CGPoint{1296, 1270}, CGPoint{1290, 1430}, CGPoint{1340, H}},
               40, snow);
    // Front gardens: a fence before the timbered house, bushes by the doors.
    const Ground yard = lane.lowered(70);
    // The lowered copy of the lane puts the fence 70 pixels down the snow and so in front of the
    // houses. Its span from 330 to 720 covers the front of the timbered house, which runs from 380
    // to 720.
    fence(g, street, yard, 330, 720, 52, 70, 0, Tone::of(0x8a5a34), snow);
    const RGBA berry = rgbHex(0xd8283a);
    // The berries go in by address and a bush without them leaves the argument out, as the next
    // call does. The colour must live until the call returns, which a local does.
    bush(g, street, {300, yard.at(300) + 16}, 150, 1020, Tone::of(0x2e5a44), snow, &berry);
    bush(g, street, {2020, yard.at(2020) + 10}, 170, 1021, Tone::of(0x2e5a44), snow);
    // Banks on both sides of the lane, the near lanterns on them.
    const Plane mid{haze, 0.04, 3.4};
    // The bank falls past the lower edge of the picture between x 900 and 1060 and is held at 1720
    // from there on. To the right of that it is out of sight, which leaves the lane open. The
    // right bank mirrors this, coming up into the picture between 1480 and 1620.
    const Ground bankL{{-40, 1236}, {300, 1246}, {650, 1290}, {900, 1370}, {1060, 1720}};
    const Ground bankR{{1480, 1720}, {1620, 1420}, {1900, 1318}, {2300, 1276}, {2600, 1266}};
    snowBank(g, bankL, mid, snow, 160);
    // The last two numbers limit the ripples to the stretch where the bank's crest is still in the
    // picture. They have to move along when the points of the bank are changed.
    ripples(g, bankL, mid, snow, 1022, 8, 160, 0, 900);
    glitter(g, bankL, mid, 1023, 90, 200, 2.6, 0, 980);
    snowBank(g, bankR, mid, snow, 160);
    ripples(g, bankR, mid, snow, 1024, 8, 160, 1600, W);
    glitter(g, bankR, mid, 1025, 90, 200, 2.6, 1560, W);
    // Lamps and sled take their height from the bank's own line plus 60 or 70 pixels, so they stay
    // on the snow if its points change. They come after both banks, otherwise the snow would cover
    // their feet.
    lampPost(g, mid, {820, bankL.at(820) + 60}, 430, lights.window, iron, snow);
    lampPost(g, mid, {1760, bankR.at(1760) + 60}, 440, lights.window, iron, snow);
    sled(g, mid, {420, bankL.at(420) + 70}, 1.0, snow);

    // The drifts in front.
    const Ground driftL{{-40, 1470}, {200, 1480}, {500, 1530}, {760, 1610}, {900, 1700}};
    const Ground driftR{{1900, 1700}, {2050, 1580}, {2300, 1520}, {2600, 1500}};
    snowBank(g, driftL, near, snow, 200);
    ripples(g, driftL, near, snow, 1011, 10, 120, 0, 900);
    glitter(g, driftL, near, 1012, 60, 140, 3, 0, 900);
    snowBank(g, driftR, near, snow, 200);
    ripples(g, driftR, near, snow, 1013, 10, 120, 1700, W);
    glitter(g, driftR, near, 1014, 60, 140, 3, 1700, W);
    // These glints start from the lane's line but reach 420 pixels down, to about y 1490, across
    // the full width. Since they come after the banks and the drifts, they also sparkle on the
    // snow that covers the lane.
    glitter(g, lane, street, 1015, 160, 420, 2.4, 0, W);
    const RGBA holly = rgbHex(0xd8283a);
    bush(g, near, {2380, 1540}, 300, 1016, Tone::of(0x2e5a44), snow, &holly);

    // The flakes fall in front of everything, so this call stays last.
    snowfall(g, 1017, 140, 3.2, 0.8f, 60, H);
}

// The shared horizon and hill outline of the garden by day and the northern lights by night.
constexpr CGFloat gardenHorizon = 1010;
// Both the garden by day and the northern lights build their near hill here. The line depends only
// on its numbers, so equal calls give equal outlines. Changing the seed, the amplitude or the wave
// count here keeps the two pictures matched; a change in only one of the scenes would make the
// hill jump during the blend.
Ground gardenHill() {
    return Ground(gardenHorizon, 70, 7003, 3);
}
// The hill behind, 120 pixels higher at a base of 890. It is shared for the same reason as the
// near one and uses the default number of waves.
Ground gardenBackHill() {
    return Ground(gardenHorizon - 120, 90, 7001);
}

// A soft cloud: lobes lit from above with a cool underside, soft at every edge (it is far away).
void cloud(PaintContext& g, CGPoint c, CGFloat w, uint64_t seed, const RGBA& lit, const RGBA& shade,
           CGFloat alpha) {
    // The cloud is built in three layers: a flat spot of shade as the underside, four wide lobes
    // tinted 30% toward the shade, then three smaller fully lit ones. The lit lobes sit higher and
    // a little to the left, the side the light comes from.
    Seeded r{seed};
    softSpot(g, c, w * 0.55, w * 0.12, shade, alpha * 0.8);
    for (int i = 0; i < 4; ++i) {
        // Here u runs over -1, -1/3, 1/3 and 1, and the last factor shrinks the outer lobes to
        // 0.70 against about 0.93 for the inner ones. For a cloud 420 wide the outer radii come
        // out between about 59 and 76 pixels, so it tapers toward its ends.
        const CGFloat u = (i - 1.5) / 1.5, rad = w * r.range(0.2, 0.26) * (1.05 - 0.35 * std::abs(u));
        softSpot(g, {c.x + u * w * 0.3, c.y - rad * 0.45}, rad * 1.15, rad * 0.85, mix(lit, shade, 0.3),
                 alpha * 0.8);
    }
    for (int i = 0; i < 3; ++i) {
        const CGFloat u = (i - 1) / 1.0, rad = w * r.range(0.14, 0.19) * (1.05 - 0.3 * std::abs(u));
        softSpot(g, {c.x + u * w * 0.24 - w * 0.04, c.y - w * 0.12 - rad * 0.4}, rad, rad * 0.8, lit, alpha);
    }
}

// The robin: a round brown bird with its red breast, perched with its feet at `feet`, facing right.
void robin(PaintContext& g, const Plane& p, CGPoint feet, CGFloat k) {
    const Tone brown = p.tone(Tone::of(0xc09068, 0x8a5a36, 0x4e3018)),
               breast = p.tone(Tone::of(0xffa070, 0xe4572a, 0x9a2c10));
    const Tone cream = p.tone(Tone::of(0xfff6e8, 0xf0e2cc, 0xb8a48a)),
               beak = p.tone(Tone::of(0xffe080, 0xe8a830, 0x9a6a14));
    const Shade sh = p.shade(0.3, 0.35);
    // The other parts hang on this point: the torso is centred 40k above the feet, and its lower
    // radius is 40k too, so the bird sits right on its perch. Head, wing and tail are measured
    // from the body, not from the feet.
    const CGPoint body{feet.x - 4 * k, feet.y - 40 * k};
    for (const CGFloat dx : {-12.0, 8.0})
        g.stroke(smoothOpen(std::array{CGPoint{feet.x + dx * k, feet.y - 14 * k},
                                       CGPoint{feet.x + dx * k + 3 * k, feet.y}}),
                 p.ink(), 5 * k);
    // The tail, then the body with its breast and belly, the wing over it, the head.
    paintShape(g,
               polygon(std::array{
                   CGPoint{body.x - 40 * k, body.y - 4 * k}, CGPoint{body.x - 92 * k, body.y - 22 * k},
                   CGPoint{body.x - 88 * k, body.y + 6 * k}, CGPoint{body.x - 36 * k, body.y + 16 * k}}),
               brown, sh);
    const PaintPath torso = ellipse(body, 52 * k, 40 * k);
    paintShape(g, torso, brown, sh);
    // Breast and belly are ellipses larger than the part that should show, so they are clipped to
    // the torso. The clip has to be taken off again before the outline is drawn, or the outer half
    // of that line would be cut away.
    g.save();
    g.clip(torso);
    paintShape(g, ellipse({body.x + 30 * k, body.y + 4 * k}, 34 * k, 32 * k), breast, {0.2, 0.3, 0});
    paintShape(g, ellipse({body.x + 4 * k, body.y + 36 * k}, 40 * k, 18 * k), cream, {0.2, 0.2, 0});
    g.restore();
    // The patches have painted over the inner half of the torso's first outline, so the line is
    // drawn once more on top. The head below repeats this sequence of shape, clip, patch and
    // outline.
    outline(g, torso, p.line, p.ink());
    PaintPath wing;
    wing.moveTo({body.x - 8 * k, body.y - 24 * k});
    wing.cubicTo({body.x + 22 * k, body.y - 18 * k}, {body.x + 10 * k, body.y + 20 * k},
                 {body.x - 20 * k, body.y + 22 * k});
    wing.cubicTo({body.x - 44 * k, body.y + 14 * k}, {body.x - 40 * k, body.y - 20 * k},
                 {body.x - 8 * k, body.y - 24 * k});
    wing.close();
    paintShape(g, wing, turned(brown, 0.15), sh);
    // The head overlaps the body at the upper right and is painted after the wing. Its
    // breast-coloured patch sits low in the skull, so the red seems to run on from the chest into
    // the face.
    const CGPoint head{body.x + 38 * k, body.y - 32 * k};
    const PaintPath skull = circle(head, 28 * k);
    paintShape(g, skull, brown, sh);
    g.save();
    g.clip(skull);
    paintShape(g, circle({head.x + 14 * k, head.y + 16 * k}, 20 * k), breast, {0.2, 0.3, 0});
    g.restore();
    outline(g, skull, p.line, p.ink());
    paintShape(g,
               polygon(std::array{CGPoint{head.x + 24 * k, head.y - 6 * k}, CGPoint{head.x + 46 * k, head.y},
                                  CGPoint{head.x + 24 * k, head.y + 5 * k}}),
               beak, p.lined(p.line * 0.7).shade(0.2, 0.4));
    g.fill(circle({head.x + 10 * k, head.y - 6 * k}, 6 * k), p.ink());
    g.fill(circle({head.x + 12 * k, head.y - 8 * k}, 2 * k), RGBA::white);
}

// A birdhouse on its post, the post sunk in the snow at `foot`.
void birdhouse(PaintContext& g, const Plane& p, CGPoint foot, CGFloat k, const SnowTone& snow) {
    const Tone post = p.tone(Tone::of(0x7a5032)), box = p.tone(Tone::of(0xd8a060)),
               roof = p.tone(Tone::of(0xc8323c));
    const Shade sh = p.shade(0.3, 0.3);
    // The shadows go down first, since the post and the box must cover them. `top` below is a
    // reference height 380k above the snow; the ridge rises above it and the walls hang below it.
    castShadow(g, foot, 260 * k, 40 * k, 0.22);
    contactShadow(g, foot, 40 * k, 9 * k);
    const CGFloat top = foot.y - 380 * k;
    // The post starts 10k above the lower edge of the box, and the box is painted later, so the
    // upper end of the post is hidden. Its foot goes 4 pixels below the ground point to stand in
    // the snow.
    paintShape(g, rect(foot.x - 9 * k, top + 100 * k, foot.x + 9 * k, foot.y + 4), post, sh);
    const PaintPath front = roundedPolygon(
        std::array{CGPoint{foot.x - 56 * k, top + 110 * k}, CGPoint{foot.x + 56 * k, top + 110 * k},
                   CGPoint{foot.x + 56 * k, top + 10 * k}, CGPoint{foot.x, top - 40 * k},
                   CGPoint{foot.x - 56 * k, top + 10 * k}},
        5 * k);
    // The side wall shares its left edge with the front and is painted first, so the front's
    // outline closes that corner. It is turned into the shade because it faces away from the light
    // at the upper left.
    paintShape(
        g,
        polygon(std::array{CGPoint{foot.x + 56 * k, top + 110 * k}, CGPoint{foot.x + 80 * k, top + 98 * k},
                           CGPoint{foot.x + 80 * k, top}, CGPoint{foot.x + 56 * k, top + 10 * k}}),
        turned(box, 0.3), sh);
    paintShape(g, front, box, sh);
    paintShape(g, circle({foot.x, top + 50 * k}, 17 * k), p.tone(Tone::of(0x4a3020, 0x2a1a10, 0x140a06)), sh);
    g.stroke(smoothOpen(std::array{CGPoint{foot.x, top + 82 * k}, CGPoint{foot.x, top + 98 * k}}), p.ink(),
             7 * k);
    // The roof: its near plank lit along the front, the far one seen past the ridge.
    paintShape(
        g,
        polygon(std::array{CGPoint{foot.x, top - 52 * k}, CGPoint{foot.x + 24 * k, top - 64 * k},
                           CGPoint{foot.x + 100 * k, top + 2 * k}, CGPoint{foot.x + 76 * k, top + 14 * k}}),
        turned(roof, 0.25), sh);
    paintShape(
        g,
        polygon(std::array{CGPoint{foot.x - 72 * k, top + 20 * k}, CGPoint{foot.x, top - 52 * k},
                           CGPoint{foot.x + 76 * k, top + 14 * k}, CGPoint{foot.x + 70 * k, top + 26 * k},
                           CGPoint{foot.x, top - 38 * k}, CGPoint{foot.x - 66 * k, top + 32 * k}}),
        roof, sh);
    PaintPath cap;
    // The snow cap is one closed shape: up the left slope, over the ridge, down the far edge of
    // the roof, and back along a lower line that leaves some of the red planks in view. The last
    // curve ends at the starting point, so closing it adds no straight edge.
    cap.moveTo({foot.x - 80 * k, top + 22 * k});
    cap.quadTo({foot.x - 44 * k, top - 22 * k}, {foot.x + 2 * k, top - 66 * k});
    cap.quadTo({foot.x + 30 * k, top - 80 * k}, {foot.x + 40 * k, top - 56 * k});
    cap.lineTo({foot.x + 104 * k, top + 0 * k});
    cap.quadTo({foot.x + 90 * k, top + 14 * k}, {foot.x + 74 * k, top + 4 * k});
    cap.quadTo({foot.x + 40 * k, top - 30 * k}, {foot.x + 4 * k, top - 44 * k});
    cap.quadTo({foot.x - 36 * k, top + 6 * k}, {foot.x - 58 * k, top + 28 * k});
    cap.quadTo({foot.x - 72 * k, top + 36 * k}, {foot.x - 80 * k, top + 22 * k});
    cap.close();
    paintShape(g, cap, p.tone(snow.tone()), p.lined(p.line * 0.8).shade(0.2, 0.45));
}

// Winter Garden: a sunny morning over the fence, the robin on the apple tree's low branch.
void garden(PaintContext& g) {
    sky(g, {rgbHex(0x3f7fd4), rgbHex(0x6aa8ea), rgbHex(0xa8d0f4), rgbHex(0xe0f0fc)}, gardenHorizon + 60);
    const CGPoint sun{1980, 260};
    // The sun has no disc of its own. It is a wide warm glow under a small, nearly opaque white
    // one, and both fade out softly.
    softSpot(g, sun, 520, rgbHex(0xfff6d8), 0.45);
    softSpot(g, sun, 120, RGBA::white, 0.9);
    for (const auto& [c, w, seed] :
         std::array<std::tuple<CGPoint, CGFloat, uint64_t>, 5>{{{{360, 300}, 420, 71},
                                                                {{980, 200}, 300, 72},
                                                                {{1480, 380}, 520, 73},
                                                                {{2300, 520}, 380, 74},
                                                                {{700, 560}, 300, 75}}})
        cloud(g, c, w, seed, RGBA::white, rgbHex(0xc4d8f0), 0.85);

    const RGBA haze = rgbHex(0xd8eafa);
    const SnowTone farSnow{rgbHex(0xffffff), rgbHex(0xd0e0f2), rgbHex(0x98b4d8)};
    const std::array<Peak, 4> range{{{500, 720, 420}, {1100, 650, 520}, {1800, 700, 460}, {2350, 640, 480}}};
    mountains(g, Plane{haze, 0.55, 0}, range, 960, farSnow, 3001);
    // The back hill, its wood and a farm.
    const Plane back{haze, 0.36, 1.6, 0.5};
    const Ground backHill = gardenBackHill();
    snowBank(g, backHill, back, farSnow, 70);
    Seeded r{3002};
    // The wood stops at x 1400, before the barn that begins at 1440. The trees are painted first
    // and the farm after them, so a branch that reaches across ends up behind the wall.
    for (CGFloat x = 760; x < 1400; x += r.range(26, 50))
        pine(g, back, {x, backHill.at(x) + r.range(4, 30)}, r.range(60, 110), uint64_t(x) + 3,
             Tone::of(0x2e5a4a), farSnow);
    {
        const Lights farm{rgbHex(0xffd890), rgbHex(0x5a6a8a)};
        House barn;
        barn.x = 1440, barn.w = 170, barn.h = 90, barn.depth = 120, barn.pitch = 0.8,
        barn.skin = House::Skin::planks;
        // With a lit share of 0 the windows stay dark in daylight, so the glass takes the night
        // colour of `farm`, here a blue grey.
        barn.wall = 0xb03a32, barn.roof = 0x4a4a58, barn.windows = 1, barn.chimney = 0, barn.lit = 0,
        barn.seed = 41;
        barn.base = backHill.at(1530) + 26;
        house(g, back, barn, farSnow, farm);
        House farmhouse;
        farmhouse.x = 1650, farmhouse.w = 130, farmhouse.h = 80, farmhouse.depth = 90, farmhouse.pitch = 0.9;
        farmhouse.skin = House::Skin::plaster, farmhouse.wall = 0xf0e4c8, farmhouse.roof = 0x5a3a3a;
        farmhouse.windows = 2, farmhouse.lit = 0, farmhouse.seed = 42,
        farmhouse.base = backHill.at(1710) + 24;
        house(g, back, farmhouse, farSnow, farm);
    }
    softSpot(g, {1280, gardenHorizon - 30}, 1800, 110, haze, 0.35);

    // The garden on the near hill.
    const Plane plot{haze, 0.06, 3.2};
    const SnowTone snow{rgbHex(0xffffff), rgbHex(0xe2ecf8), rgbHex(0xa4bcdc)};
    const Ground hill = gardenHill();
    snowBank(g, hill, plot, snow, 240);
    glitter(g, hill, plot, 3003, 220, 380, 2.4, 0, W);
    ripples(g, hill, plot, snow, 3004, 14, 300, 300, 2300);
    // This line is the reference for the things in the garden. The bushes stand 40 and 44 pixels
    // below it and the birdhouse 90, which makes them nearer than the fence, and they are painted
    // after it in that order.
    const Ground fenceLine = hill.lowered(150);
    fence(g, plot, fenceLine, 420, 2140, 104, 200, 0, Tone::of(0x9a6a40), snow);
    const RGBA berry = rgbHex(0xd8283a);
    bush(g, plot, {720, fenceLine.at(720) + 40}, 260, 3005, Tone::of(0x1f6a3a), snow, &berry);
    bush(g, plot, {1560, fenceLine.at(1560) + 44}, 240, 3006, Tone::of(0x1f6a3a), snow, &berry);
    birdhouse(g, plot, {1180, fenceLine.at(1180) + 90}, 1.1, snow);
    // The apple tree stands in front of the fence, its low branch reaching left for the robin.
    const Plane near{haze, 0, 3.6};
    const CGPoint root{1980, 1330};
    bareTree(g, near, root, 980, 3007, Tone::of(0x9a7050, 0x5e3e26, 0x2e1c10), snow);
    PaintPath branch;
    branch.moveTo({root.x - 6, root.y - 560});
    branch.cubicTo({root.x - 160, root.y - 600}, {root.x - 260, root.y - 560}, {root.x - 420, root.y - 610});
    // The branch is a bare curve, and stroked(20) turns it into a closed limb 20 pixels wide. The
    // ink goes along its edge first, and the limb painted over it hides the inner half of the
    // line.
    const PaintPath limb = branch.stroked(20);
    g.stroke(limb, near.ink(), near.line);
    paintShape(g, limb, Tone::of(0x9a7050, 0x5e3e26, 0x2e1c10), {0.3, 0.2, 0});
    // The limb is 20 wide, so its upper edge lies 10 above the curve, and a copy moved up by 11
    // rests right on it. Ink of 12 under snow of 8 leaves a rim of 2 pixels on each side.
    g.stroke(branch.translated(0, -11), near.ink(), 12);
    g.stroke(branch.translated(0, -11), snow.lit, 8);
    // The feet are placed by number, not computed from the branch. At 300 left of the root the
    // curve passes about 586 above it, and 10 more for half the limb gives the 596 used here. If
    // the curve changes, this point has to change with it.
    robin(g, near, {root.x - 300, root.y - 596}, 1.05);
    footprints(g, std::array{CGPoint{600, 1330}, CGPoint{900, 1380}, CGPoint{1200, 1400}}, 14, snow);

    // The snow in front.
    // (Its crest stays under the hill's horizon at both edges, so the picture keeps that horizon.)
    const Ground drift{{-40, 1480},  {160, 1460},  {430, 1392},  {820, 1440}, {1300, 1540},
                       {1800, 1480}, {2200, 1420}, {2420, 1446}, {2600, 1470}};
    snowBank(g, drift, near, snow, 160);
    ripples(g, drift, near, snow, 3008, 12, 140, 0, W);
    glitter(g, drift, near, 3009, 120, 150, 3, 0, W);
    snowfall(g, 3010, 60, 3, 0.7f, 60, H);
}

CGFloat smoothstep(CGFloat e0, CGFloat e1, CGFloat x) {
    const CGFloat t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// One curtain of the aurora: its lower edge waves across the sky from x0 to x1, fading in and out over
// `fade` pixels at both ends; its light rises `height` above the edge in faint rays.
struct Curtain {
    // The values are given by position, so their order matters. `base` is the mean y of the lower
    // edge and `amplitude` its largest swing; `height` is the distance over which the light falls
    // to about 37%, not a hard limit. x0 and x1 may lie outside the picture. `height` and `fade`
    // are divisors and must be greater than 0.
    CGFloat base, amplitude, height, strength, x0, x1, fade;
    uint64_t seed;
};

// The aurora over the band [top, bottom): computed for every pixel, so it has no seams; green where the
// curtains hang lowest, turning violet toward their tops.
void aurora(PaintContext& g, std::span<const Curtain> curtains, int top, int bottom) {
    const int h = bottom - top;
    // Four floats per pixel: the three colours weighted by the light, and the sum of the light
    // itself. Summing the curtains here first and converting to bytes once at the end avoids
    // rounding each of them. A band of 960 rows needs about 9.8 million floats. `bottom` must lie
    // below `top`, or the size makes no sense.
    std::vector<float> acc(size_t(W) * size_t(h) * 4, 0.f);
    // Edge, brightness and rays depend only on x, so they are worked out once per column for each
    // curtain and then reused for every row. That keeps the sines out of the inner loop.
    std::vector<CGFloat> edge(W), glow(W), ray(W);
    for (const Curtain& c : curtains) {
        Seeded r{c.seed};
        std::array<CGFloat, 9> ph{};
        for (CGFloat& v : ph) v = r.range(0, 2 * pi);
        for (int x = 0; x < W; ++x) {
            const CGFloat u = x * 2 * pi / W;
            // The three weights add up to 1, so the edge stays within base plus or minus
            // amplitude: a curtain with base 560 and amplitude 120 moves between 440 and 680. The
            // random phases give each curtain its own waves.
            edge[size_t(x)] =
                c.base + c.amplitude * (0.6 * std::sin(u * 1.3 + ph[0]) + 0.3 * std::sin(u * 3.1 + ph[1]) +
                                        0.1 * std::sin(u * 7.3 + ph[2]));
            // The product is 0 outside x0 to x1 and reaches 1 only where both fades are complete.
            // For a curtain from 250 to 2600 with a fade of 700, that is the stretch from 950 to
            // 1900.
            const CGFloat ends =
                smoothstep(c.x0, c.x0 + c.fade, x) * (1 - smoothstep(c.x1 - c.fade, c.x1, x));
            // The slow waves keep this factor between 0.2 and 1, so a curtain gets brighter and
            // dimmer along its length but does not break apart.
            glow[size_t(x)] = c.strength * ends *
                              (0.6 + 0.25 * std::sin(u * 2.3 + ph[3]) + 0.15 * std::sin(u * 5.9 + ph[4]));
            // The swings 0.2, 0.17 and 0.13 add up to 0.5, so a ray value stays between 0 and 1,
            // and the dimming in the pixel loop cannot turn negative or add light. The waves are
            // measured in pixels and are much shorter than those of the edge.
            ray[size_t(x)] = 0.5 + 0.2 * std::sin(x / 23.0 + ph[5]) + 0.17 * std::sin(x / 41.0 + ph[6]) +
                             0.13 * std::sin(x / 67.0 + ph[7]);
        }
        for (int y = 0; y < h; ++y) {
            const CGFloat py = top + y;
            for (int x = 0; x < W; ++x) {
                const CGFloat gl = glow[size_t(x)];
                if (gl <= 1e-4) continue;
                // The picture's y grows downward, so the difference is positive above the edge,
                // where the light rises, and negative below it.
                const CGFloat d = edge[size_t(x)] - py; // above the lower edge when positive
                CGFloat v;
                // Below the edge the light dies quickly on a bell curve: about 61% is left 22
                // pixels down and 14% at 44. Above it the light fades slowly with the curtain's
                // height, and the rays come in over the first 120 pixels, taking away up to 45%.
                // Both branches give 1 at d = 0, so no seam shows along the edge.
                if (d < 0)
                    v = std::exp(-(d * d) / (2 * 22.0 * 22.0));
                else
                    v = std::exp(-d / c.height) * (1 - 0.45 * std::min(1.0, d / 120) * (1 - ray[size_t(x)]));
                v *= gl;
                if (v < 1e-3) continue;
                // The colour follows the height above the edge. At t = 0 it is the green (0.3,
                // 0.95, 0.6), at t = 1 the violet (0.7, 0.45, 0.95). For a height of 360 the
                // violet is reached 504 pixels up, and below the edge the clamp keeps the green.
                const CGFloat t = std::clamp(d / (c.height * 1.4), 0.0, 1.0);
                const CGFloat cr = 0.3 + 0.4 * t * t, cg = 0.95 - 0.5 * t, cb = 0.6 + 0.35 * t;
                float* a = &acc[(size_t(y) * W + size_t(x)) * 4];
                a[0] += float(v * cr), a[1] += float(v * cg), a[2] += float(v * cb), a[3] += float(v);
            }
        }
    }
    std::vector<uint8_t> px(acc.size());
    for (size_t i = 0; i < acc.size(); i += 4) {
        const float sum = acc[i + 3];
        // Pixels without light stay at zero, fully transparent, and this test also keeps the
        // division below from dividing by zero.
        if (sum <= 0) continue;
        // The exponential turns the sum of light into coverage that approaches 1 without going
        // over it, so crossing curtains brighten softly and do not clip. A sum of 1 gives about
        // 0.63. The colour is the weighted mean of the curtains times that coverage, so the bytes
        // are written premultiplied.
        const float alpha = 1 - std::exp(-sum);
        for (size_t k = 0; k < 3; ++k)
            px[i + k] = uint8_t(std::clamp(acc[i + k] / sum * alpha * 255.f + 0.5f, 0.f, 255.f));
        px[i + 3] = uint8_t(std::clamp(alpha * 255.f + 0.5f, 0.f, 255.f));
    }
    g.drawImage(Picture(W, h, std::move(px)), {0, CGFloat(top)});
}

// Northern Lights: the same hills by night under the aurora, a cabin lit among the pines, a frozen pond.
void northernLights(PaintContext& g) {
    sky(g, {rgbHex(0x030716), rgbHex(0x081634), rgbHex(0x122a52), rgbHex(0x22426a)}, gardenHorizon + 60);
    // The stars come before the aurora, so the light of the curtains lies over them, and the
    // mountains then cover whatever of both reaches down behind the peaks.
    stars(g, 51, 520, 40, gardenHorizon - 60, 1);
    const std::array<Curtain, 3> curtains{{{560, 120, 360, 0.95, 250, 2600, 700, 5101},
                                           {420, 70, 300, 0.6, 700, 2500, 600, 5102},
                                           {690, 60, 240, 0.45, -200, 1500, 600, 5103}}};
    // The band ends at 960, the base line of the mountains painted next. A deeper band would cost
    // memory and time for rows that the hills cover.
    aurora(g, curtains, 0, 960);

    const RGBA haze = rgbHex(0x1e3a5c);
    const SnowTone farSnow{rgbHex(0x9ee8d0), rgbHex(0x44648a), rgbHex(0x1c2c4c)};
    const std::array<Peak, 4> range{{{520, 760, 420}, {1150, 690, 520}, {1800, 720, 460}, {2380, 660, 480}}};
    mountains(g, Plane{haze, 0.35, 0}, range, 960, farSnow, 5001);
    const Plane back{haze, 0.3, 1.6, 0.5};
    const Ground backHill = gardenBackHill();
    snowBank(g, backHill, back, farSnow, 70);
    Seeded r{5002};
    for (CGFloat x = -20; x < W + 40; x += r.range(30, 60)) {
        // The stretch from 900 to 1600 stays free of trees, which gives the cabin at 1120 to 1420
        // a calm background with some room at both sides.
        if (x > 900 && x < 1600) continue;
        pine(g, back, {x, backHill.at(x) + r.range(4, 30)}, r.range(60, 110), uint64_t(x) + 5,
             Tone::of(0x1a3a3a), farSnow);
    }
    softSpot(g, {1280, gardenHorizon - 30}, 1800, 100, rgbHex(0x2a5a6a), 0.3);

    // The near hill, its pines and the cabin.
    const Plane plot{haze, 0.05, 3.2};
    const SnowTone snow{rgbHex(0xd8f4ee), rgbHex(0x7e9cc4), rgbHex(0x34486e)};
    const Ground hill = gardenHill();
    snowBank(g, hill, plot, snow, 240);
    glitter(g, hill, plot, 5003, 200, 380, 2.2, 0, W);
    ripples(g, hill, plot, snow, 5004, 12, 300, 300, 2300);
    const Tone needles = Tone::of(0x2a5450, 0x15302e, 0x0a1618);
    for (const auto& [x, h] : std::array<std::pair<CGFloat, CGFloat>, 10>{{{400, 250},
                                                                           {520, 330},
                                                                           {640, 270},
                                                                           {760, 210},
                                                                           {1820, 300},
                                                                           {1930, 380},
                                                                           {2060, 280},
                                                                           {2160, 230},
                                                                           {330, 190},
                                                                           {2250, 200}}})
        pine(g, plot, {x, hill.at(x) + 70}, h, uint64_t(x) + 11, needles, snow);
    const Lights lights{rgbHex(0xffbe58), rgbHex(0x1a2a48)};
    // Three slots across the front with the door in slot 1, so it sits in the middle with a window
    // at each side. The base is read from the hill at 1270, the middle of the wall, and lies 90
    // pixels below the crest.
    House cabin;
    cabin.x = 1120, cabin.w = 300, cabin.h = 170, cabin.depth = 190, cabin.pitch = 0.85;
    cabin.skin = House::Skin::logs, cabin.wall = 0x7a4e30, cabin.roof = 0x3a2a2a, cabin.windows = 3;
    cabin.doorSlot = 1, cabin.wreath = true, cabin.chimney = 1, cabin.seed = 52,
    cabin.base = hill.at(1270) + 90;
    house(g, plot, cabin, snow, lights);
    // The warm glow is painted over the finished cabin and the snow around it, and its height
    // follows cabin.base.
    softSpot(g, {1290, cabin.base - 60}, 420, rgbHex(0xffb050), 0.16);

    // The frozen pond below the cabin mirrors the lights.
    std::vector<CGPoint> shore;
    Seeded sr{5005};
    // Twelve points, 30 degrees apart, on an ellipse of 390 by 54. Each coordinate gets its own
    // small random factor, which makes the shore uneven, and the smooth closed curve rounds it
    // off. The values in the braces are evaluated left to right, so the x factor is drawn from sr
    // before the y factor.
    for (int i = 0; i < 12; ++i) {
        const CGFloat a = i * 2 * pi / 12;
        shore.push_back(
            {1330 + 390 * std::cos(a) * sr.range(0.92, 1.05), 1252 + 54 * std::sin(a) * sr.range(0.85, 1.1)});
    }
    const PaintPath pond = smoothClosed(shore);
    g.save();
    // The reflections and scratches are simply drawn across the pond and cut at the shore by this
    // clip. It ends before the outline, which needs its full width on both sides of the shore.
    g.clip(pond);
    g.linearGradient(Gradient{{{0, rgbHex(0x1c3c5c)}, {0.45, rgbHex(0x2a6a6e)}, {1, rgbHex(0x1a3456)}}},
                     {1330, 1196}, {1330, 1308});
    // Six flat green spots, 130 pixels apart from x 1000 to 1650, alternate between two heights 10
    // pixels apart. Being 120 in radius, they run into each other and read as a broken streak of
    // light.
    for (int i = 0; i < 6; ++i)
        softSpot(g, {1000.0 + i * 130, 1244 + (i % 2) * 10.0}, 120, 9, rgbHex(0x7af4b8), 0.4);
    softSpot(g, {1300, 1218}, 300, 14, coolShadow, 0.4);
    for (const auto& [a, b] : std::array<std::pair<CGPoint, CGPoint>, 3>{
             {{{1080, 1266}, {1240, 1254}}, {{1300, 1280}, {1500, 1270}}, {{1420, 1236}, {1560, 1246}}}})
        g.stroke(smoothOpen(std::array{a, b}), RGBA(1, 1, 1, 0.3f), 3);
    g.restore();
    outline(g, pond, plot.line, plot.ink());

    // The snow in front; its crest stays under the horizon at both edges.
    const Plane near{haze, 0, 3.6};
    const Ground drift{{-40, 1470},  {160, 1452},  {480, 1400},  {900, 1450}, {1300, 1520},
                       {1700, 1470}, {2150, 1400}, {2420, 1448}, {2600, 1470}};
    snowBank(g, drift, near, snow, 160);
    ripples(g, drift, near, snow, 5008, 12, 140, 0, W);
    glitter(g, drift, near, 5009, 120, 150, 3, 0, W);
}

// A wheel of the train at `c`: its rim, spokes and hub.
void wheel(PaintContext& g, const Plane& p, CGPoint c, CGFloat rad, const Tone& tone) {
    // `tone` is used as it comes, so the caller passes one that already went through the plane's
    // tint. The hub's gold is tinted in here.
    paintShape(g, circle(c, rad), tone, p.shade(0.3, 0.3));
    // The dark disc leaves a rim of 22% of the radius, almost 9 pixels on a wheel of 40. The
    // spokes run exactly to the inner edge of that rim, and the hub is painted last to cover the
    // place where they meet.
    g.fill(circle(c, rad * 0.78), tone.dark);
    for (int i = 0; i < 8; ++i)
        g.stroke(smoothOpen(std::array{c, polar(c, i * pi / 4 + 0.2, rad * 0.78)}), tone.base, rad * 0.1);
    paintShape(g, circle(c, rad * 0.24), p.tone(Tone::of(0xe8b830)), p.lined(p.line * 0.6).shade(0.2, 0.5));
    if (p.line > 0) g.stroke(circle(c, rad * 0.78), p.ink(), p.line * 0.6);
}

// The little locomotive, facing right, its cab's back at x and its wheels on `rail`.
void locomotive(PaintContext& g, const Plane& p, CGFloat x, CGFloat rail, const SnowTone& snow,
                const RGBA& lamp) {
    // The engine is built in fixed pixel distances from x and the rail. The plane changes its
    // colours and outlines only, and its `scale` has no effect here. The engine reaches from a
    // little left of x to x + 470, the tip of the catcher.
    const Tone red = p.tone(Tone::of(0xd8403a)), dark = p.tone(Tone::of(0x2e2a3a)),
               gold = p.tone(Tone::of(0xe8b830));
    const Shade sh = p.shade(0.3, 0.3);
    // The lamp's beam ahead on the rails.
    g.save();
    // After the move, the beam's centre is 670 right of x and 120 above the rail. It is painted
    // before the body, so the front of the engine stands over the light.
    g.translate(x + 410, rail - 150);
    softSpot(g, {260, 30}, 300, 70, lamp, 0.35);
    g.restore();
    paintShape(g, rect(x + 4, rail - 66, x + 430, rail - 38), dark, sh);
    const PaintPath catcher = polygon(
        std::array{CGPoint{x + 410, rail - 66}, CGPoint{x + 470, rail - 8}, CGPoint{x + 410, rail - 8}});
    paintShape(g, catcher, red, sh);
    paintShape(g, rect(x + 130, rail - 176, x + 410, rail - 64), red, sh);
    g.save();
    g.clip(rect(x + 130, rail - 176, x + 410, rail - 64));
    lightOver(g, rect(x + 130, rail - 176, x + 410, rail - 64), {0.5, 0.5, 0});
    g.restore();
    for (const CGFloat bx : {190.0, 300.0})
        paintShape(g, rect(x + bx, rail - 178, x + bx + 14, rail - 62), gold,
                   p.lined(p.line * 0.6).shade(0.2, 0.5));
    paintShape(g, rect(x + 398, rail - 180, x + 420, rail - 60), dark, sh);
    // Stack, dome and bell on top.
    paintShape(g,
               polygon(std::array{CGPoint{x + 346, rail - 172}, CGPoint{x + 336, rail - 250},
                                  CGPoint{x + 394, rail - 250}, CGPoint{x + 384, rail - 172}}),
               dark, sh);
    paintShape(g, rect(x + 330, rail - 262, x + 400, rail - 246), dark, sh);
    paintShape(
        g, ellipse({x + 250, rail - 178}, 34, 30).intersected(rect(x + 200, rail - 220, x + 300, rail - 174)),
        gold, sh);
    // The cab with its lit window and a snowy roof.
    paintShape(g, rect(x + 10, rail - 236, x + 140, rail - 60), red, sh);
    const PaintPath pane =
        roundedPolygon(std::array{CGPoint{x + 36, rail - 210}, CGPoint{x + 112, rail - 210},
                                  CGPoint{x + 112, rail - 140}, CGPoint{x + 36, rail - 140}},
                       8);
    softSpot(g, {x + 74, rail - 176}, 90, lamp, 0.3);
    paintShape(g, pane, Tone{mix(lamp, RGBA::white, 0.5), lamp, mix(lamp, rgbHex(0xa8401a), 0.4)},
               p.lined(p.line * 0.7).shade(0.1, 0.4));
    g.stroke(smoothOpen(std::array{CGPoint{x + 74, rail - 210}, CGPoint{x + 74, rail - 140}}), red.base, 6);
    paintShape(g, rect(x - 4, rail - 252, x + 156, rail - 232), dark, sh);
    snowAlong(g, p, {x - 8, rail - 250}, {x + 160, rail - 250}, 16, 201, snow);
    // The snow on the boiler fills only the free stretch from the cab to the foot of the stack.
    // Its own seed keeps its lumps different from those on the cab's roof.
    snowAlong(g, p, {x + 150, rail - 174}, {x + 330, rail - 174}, 12, 202, snow);
    // The headlamp.
    paintShape(g, rect(x + 400, rail - 172, x + 432, rail - 140), dark, sh);
    softSpot(g, {x + 432, rail - 156}, 80, lamp, 0.6);
    g.fill(circle({x + 432, rail - 156}, 12), mix(lamp, RGBA::white, 0.6));
    // Wheels and the rod that couples them.
    wheel(g, p, {x + 70, rail - 26}, 26, dark);
    for (const CGFloat wx : {180.0, 280.0}) wheel(g, p, {x + wx, rail - 40}, 40, red);
    wheel(g, p, {x + 380, rail - 24}, 24, dark);
    // The rod joins the centres of the two big wheels at x + 180 and x + 280 with a few pixels to
    // spare, and is drawn after them so that it lies on the outside.
    const PaintPath rod = rect(x + 176, rail - 46, x + 286, rail - 36);
    paintShape(g, rod, p.tone(Tone::of(0xb8b8c8)), p.lined(p.line * 0.6).shade(0.2, 0.4));
}

// A coach of the train from x, w wide.
void coach(PaintContext& g, const Plane& p, CGFloat x, CGFloat w, CGFloat rail, uint32_t body,
           const SnowTone& snow, const RGBA& lamp, uint64_t seed) {
    const Tone tone = p.tone(Tone::of(body)), dark = p.tone(Tone::of(0x2e2a3a)),
               cream = p.tone(Tone::of(0xf4e8cc));
    const Shade sh = p.shade(0.3, 0.3);
    // The coupling sticks out 14 pixels to the left of the coach, into the gap before it, and its
    // other end disappears under the shell painted next.
    paintShape(g, rect(x - 14, rail - 62, x + 4, rail - 50), dark, sh);
    const PaintPath shell = roundedPolygon(std::array{CGPoint{x, rail - 210}, CGPoint{x + w, rail - 210},
                                                      CGPoint{x + w, rail - 52}, CGPoint{x, rail - 52}},
                                           14);
    paintShape(g, shell, tone, sh);
    g.save();
    g.clip(shell);
    g.fill(rect(x, rail - 96, x + w, rail - 84), cream.base);
    g.restore();
    // A window is 44 wide with 18 between neighbours, 62 in all, and only whole windows are
    // counted. A coach of 310 gets five.
    const int n = int(w / 62);
    for (int i = 0; i < n; ++i) {
        // Centres the row: the gap after the last window does not count, which is why 18 is given
        // back. With w = 310 the first window starts 9 pixels in and the last ends 9 pixels before
        // the far side.
        const CGFloat wx = x + (w - n * 62 + 18) / 2 + i * 62;
        Window win;
        win.corners = {CGPoint{wx, rail - 186}, CGPoint{wx + 44, rail - 186}, CGPoint{wx + 44, rail - 116},
                       CGPoint{wx, rail - 116}};
        win.panes = 1;
        // Of five windows in a row exactly one stays dark, and the seed decides which. Seed 230
        // darkens the first window, 231 the fifth and 232 the fourth, so the coaches of one train
        // differ.
        win.lit = (seed + uint64_t(i)) % 5 != 0;
        window(g, p, win, Tone::of(0xf4e8cc), lamp, snow, rgbHex(0x3a3a6a));
    }
    paintShape(g,
               roundedPolygon(std::array{CGPoint{x - 8, rail - 232}, CGPoint{x + w + 8, rail - 232},
                                         CGPoint{x + w + 8, rail - 208}, CGPoint{x - 8, rail - 208}},
                              10),
               dark, sh);
    snowAlong(g, p, {x - 10, rail - 230}, {x + w + 10, rail - 230}, 16, seed, snow);
    // Two wheels are measured from each end, so they follow the length of the coach. The inner
    // pair has a distance of w - 200, and below a width of about 248 those wheels would overlap.
    for (const CGFloat wx : {40.0, 100.0, w - 100, w - 40}) wheel(g, p, {x + wx, rail - 26}, 24, dark);
}

// First Train: the little train crosses the viaduct at daybreak, the peaks pink with the first light.
void firstTrain(PaintContext& g) {
    sky(g, {rgbHex(0x34468e), rgbHex(0x7a6aae), rgbHex(0xd890a8), rgbHex(0xffc09a), rgbHex(0xfff0cc)}, 1080);
    const CGPoint dawn{1040, 980};
    softSpot(g, dawn, 1100, 420, rgbHex(0xfff0c0), 0.55);
    stars(g, 21, 60, 40, 360, 0.6);
    for (const auto& [c, w, seed] : std::array<std::tuple<CGPoint, CGFloat, uint64_t>, 3>{
             {{{1700, 420}, 600, 211}, {{2300, 300}, 400, 212}, {{400, 380}, 360, 213}}})
        cloud(g, c, w, seed, rgbHex(0xffd8c8), rgbHex(0xb88ab8), 0.55);

    const RGBA haze = rgbHex(0xf4c0b0);
    const SnowTone peakSnow{rgbHex(0xfff0ec), rgbHex(0xd8a8c0), rgbHex(0x8a7ab0)};
    const std::array<Peak, 5> high{
        {{1500, 380, 520}, {2100, 460, 560}, {850, 600, 480}, {2560, 600, 420}, {300, 760, 420}}};
    // The high range comes first and without outlines, the lower one over it with less veil and a
    // thin line, so two calls already give two depths.
    mountains(g, Plane{haze, 0.42, 0}, high, 1000, peakSnow, 2001);
    const SnowTone slopeSnow{rgbHex(0xffe8e8), rgbHex(0xb0a0c8), rgbHex(0x6a6a9a)};
    const std::array<Peak, 3> low{{{600, 820, 520}, {1900, 780, 640}, {2500, 840, 360}}};
    mountains(g, Plane{haze, 0.3, 1.4}, low, 1060, slopeSnow, 2002);
    const Plane woods{haze, 0.32, 1.4, 0.5};
    Seeded r{2003};
    for (CGFloat x = -20; x < W + 40; x += r.range(26, 52)) {
        // These trees follow a slow sine of 60 pixels and not a Ground, because no snow bank is
        // painted for them. The random 0 to 50 on top scatters them into a wood several rows deep.
        const CGFloat y = 1000 + 60 * std::sin(x * 0.003) + r.range(0, 50);
        pine(g, woods, {x, y}, r.range(60, 110), uint64_t(x) + 9, Tone::of(0x3a4a6a), slopeSnow);
    }
    softSpot(g, {1280, 1040}, 1800, 140, haze, 0.45);
    // The valley floor under the bridge, seen through its arches.
    const Plane valley{haze, 0.26, 1.8, 0.6};
    const Ground floor{1130, 24, 2010, 3};
    snowBank(g, floor, valley, slopeSnow, 120);
    for (CGFloat x = -20; x < W + 40; x += r.range(40, 90))
        pine(g, valley, {x, floor.at(x) + r.range(20, 120)}, r.range(80, 140), uint64_t(x) + 19,
             Tone::of(0x3a5a6a), slopeSnow);

    // The viaduct: a deck on slender stone piers over the valley.
    const Plane bridge{haze, 0.12, 3};
    const Tone stone = bridge.tone(Tone::of(0xa8929a));
    // An arch opening of 330 in a pitch of 410 leaves piers 80 wide. The wall runs 60 pixels past
    // both edges of the picture, so its ends and their outlines stay outside.
    const CGFloat deck = 930, x0 = -60, x1 = W + 60, span = 330, pitchX = 410;
    PaintPath wall = rect(x0, deck, x1, H + 20);
    // The openings are cut out of a single slab one after another. Seven are enough: the first
    // starts at x -20 and the last at 2440, and that one runs past the right end of the wall at
    // 2620.
    for (int i = 0; i < 7; ++i) {
        const CGFloat ax = x0 + 40 + i * pitchX, top = deck + 80;
        PaintPath arch;
        // An opening goes down to H + 40, deeper than the wall's own foot at H + 20, so the cut
        // leaves no sliver of stone at the bottom. The sides stop at y 1175 and a half circle of
        // radius 165 closes them, with its top at 1010. As y grows downward, the sweep from pi to
        // 2 pi passes over the top.
        arch.moveTo({ax, H + 40});
        arch.lineTo({ax, top + span / 2});
        addArc(arch, {ax + span / 2, top + span / 2}, span / 2, pi, 2 * pi, false);
        arch.lineTo({ax + span, H + 40});
        arch.close();
        wall = wall.subtracted(arch);
    }
    paintShape(g, wall, stone, bridge.shade(0.25, 0.2));
    g.save();
    // The courses of stone run straight across the whole width, and the clip to the wall keeps
    // them out of the openings.
    g.clip(wall);
    Seeded sr{2004};
    // Rows of stones, 30 pixels high, start below the parapet. Each row begins up to 40 pixels
    // further left by chance, so the joints of neighbouring rows do not line up. Stones are drawn
    // 3 pixels inside their cell, which lets the wall colour show as mortar.
    for (CGFloat y = deck + 56; y < H; y += 30)
        for (CGFloat x = x0 + sr.range(-40, 0); x < x1; x += sr.range(56, 90)) {
            const CGFloat w = sr.range(44, 80);
            g.fill(roundedPolygon(std::array{CGPoint{x + 3, y + 3}, CGPoint{x + w, y + 3},
                                             CGPoint{x + w, y + 27}, CGPoint{x + 3, y + 27}},
                                  6),
                   mix(stone.base, sr.next() < 0.5 ? stone.light : stone.dark, sr.range(0.1, 0.45)));
        }
    // Each pier turns from the light across its width.
    for (int i = -1; i < 7; ++i) {
        const CGFloat px = x0 + 40 + i * pitchX + span, pw = pitchX - span;
        g.save();
        g.clip(rect(px, deck + 100, px + pw, H + 20));
        g.linearGradient(Gradient{{{0, coolShadow.withAlpha(0)}, {1, coolShadow.withAlpha(0.3f)}}}, {px, 0},
                         {px + pw, 0});
        g.restore();
    }
    g.restore();
    outline(g, wall, bridge.line, bridge.ink());
    // The parapet with its snow, the rails on the deck.
    paintShape(g, rect(x0, deck - 10, x1, deck + 60), turned(stone, -0.2), bridge.shade(0.2, 0.3));
    snowAlong(g, bridge, {x0, deck - 8}, {x1, deck - 8}, 14, 2005, slopeSnow);
    const SnowTone trainSnow{rgbHex(0xffffff), rgbHex(0xe8dcec), rgbHex(0xa898c0)};
    const RGBA lamp = rgbHex(0xffd070);
    const CGFloat rail = deck - 4;
    // The train heads left, its engine in the middle of the picture (the cards lay the pet over the right);
    // steam drifts back over the coaches, drawn behind them.
    for (int k = 0; k < 14; ++k) {
        const CGFloat t = k / 13.0;
        const CGPoint c{895 + t * 1000, rail - 280 - 200 * std::sqrt(t) + 30 * std::sin(k * 1.7)};
        const CGFloat rad = 50 + 130 * t;
        softSpot(g, offset(c, 0, rad * 0.3), rad * 1.2, rad * 0.8, rgbHex(0x9a84b8), 0.45 * (1 - t * 0.6));
        softSpot(g, c, rad * 1.1, rad * 0.8, RGBA::white, 0.7 * (1 - t * 0.7));
    }
    const uint32_t colours[] = {0x2e7a4a, 0x2e5a9a, 0x2e7a4a};
    // The coaches are 310 long and stand 330 apart, so 20 pixels stay open between them, with the
    // coupling of the next coach reaching in. The seed grows by one for each, which moves the dark
    // window along.
    for (int c = 0; c < 3; ++c)
        coach(g, bridge, 1300 + c * 330, 310, rail, colours[c], trainSnow, lamp, 230 + uint64_t(c));
    g.save();
    // The engine is built facing right, so it is mirrored: the two steps turn x into W - x. Its
    // cab's back, given as 1300, lands at 1260, just ahead of the first coach, and its catcher at
    // 790. The restore ends the mirroring before the mist and the bank are drawn.
    g.translate(W, 0);
    g.scale(-1, 1);
    locomotive(g, bridge, 1300, rail, trainSnow, lamp);
    g.restore();
    // Mist in the valley swallows the piers.
    vertical(g, rect(0, 1180, W, H), {haze.withAlpha(0), rgbHex(0xf8e0e4).withAlpha(0.85f)});

    // Snowy pines and a bank in front.
    const Plane near{haze, 0, 3.6};
    const Ground bank{{-40, 1420},  {300, 1440},  {700, 1520},  {1100, 1580},
                      {1500, 1590}, {1900, 1540}, {2300, 1460}, {2600, 1430}};
    snowBank(g, bank, near, trainSnow, 150);
    glitter(g, bank, near, 2006, 100, 140, 3, 0, W);
    const Tone needles = Tone::of(0x4a8a6a, 0x1e5a48, 0x0e2e2a);
    for (const auto& [x, h] : std::array<std::pair<CGFloat, CGFloat>, 5>{
             {{120, 620}, {300, 460}, {2280, 520}, {2450, 680}, {2600, 500}}})
        pine(g, near, {x, bank.at(x) + 60}, h, uint64_t(x) + 17, needles, trainSnow);
    snowfall(g, 2007, 50, 3, 0.6f, 60, H);
}

// A burst of fireworks at c: trails curving out and drooping, a spark at each tip, a glow at the heart.
void burst(PaintContext& g, CGPoint c, CGFloat radius, const RGBA& color, uint64_t seed, int trails = 30) {
    Seeded r{seed};
    softSpot(g, c, radius * 1.6, color, 0.16);
    const RGBA hot = mix(color, RGBA::white, 0.55);
    for (int k = 0; k < trails; ++k) {
        // The trails are spread evenly around the circle with a small random turn. With 30 trails
        // the step is about 0.21, and two neighbours can move toward each other by at most 0.12,
        // so they do not cross at the start. The varied length keeps the burst from looking like a
        // wheel.
        const CGFloat a = 2 * pi * k / trails + r.range(-0.06, 0.06), l = radius * r.range(0.78, 1.05);
        std::vector<CGPoint> q;
        for (int i = 0; i <= 6; ++i) {
            const CGFloat t = i / 6.0;
            // The droop grows with the square of t, like a fall. For a radius of 220 it is about
            // 12 pixels halfway and 48 at the tip, so the inner part of a trail stays nearly
            // straight.
            q.push_back({c.x + std::cos(a) * l * t, c.y + std::sin(a) * l * t + radius * 0.22 * t * t});
        }
        const PaintPath trail = smoothOpen(q);
        g.stroke(trail, color.withAlpha(0.22f), radius * 0.035);
        // The last four of the seven points, from the middle of the trail outward. Drawing only
        // these in the hot colour leaves the inner half faint.
        const std::vector<CGPoint> outer(q.begin() + 3, q.end());
        g.stroke(smoothOpen(outer), hot.withAlpha(0.75f), radius * 0.022);
        softSpot(g, q.back(), radius * 0.09, color, 0.7);
        g.fill(circle(q.back(), radius * 0.022), RGBA::white);
        if (r.next() < 0.35)
            g.fill(circle(offset(q.back(), r.range(-8, 8), radius * r.range(0.1, 0.3)), 2.5), hot);
    }
    softSpot(g, c, radius * 0.3, RGBA::white, 0.5);
}

// A string of coloured bulbs hanging from a to b.
void bulbs(PaintContext& g, const Plane& p, CGPoint a, CGPoint b, CGFloat sag, uint64_t seed) {
    static const uint32_t colours[] = {0xffd060, 0xff5a6a, 0x6ae07a, 0x5ab0ff, 0xff9a40, 0xd07aff};
    const CGPoint m = offset(lerp(a, b, 0.5), 0, sag);
    PaintPath wire;
    wire.moveTo(a);
    // A quadratic curve passes halfway between the middle of its ends and its control point. The
    // control therefore lies 2 * sag below the middle, and the wire drops by exactly `sag`. From y
    // 960 to 900 with a sag of 60, the control is at 1050 and the lowest stretch near 990.
    wire.quadTo(offset(m, 0, sag), b);
    g.stroke(wire, p.ink(), 2.5);
    // About one step per 46 pixels, but at least 3, so a short string still gets two bulbs. The
    // loop leaves out both ends: a string about 603 long has 13 steps and 12 bulbs.
    const int n = std::max(3, int(distance(a, b) / 46));
    for (int i = 1; i < n; ++i) {
        const CGFloat t = CGFloat(i) / n, u = 1 - t;
        // The same curve as the wire, evaluated at t, so the bulbs hang on it. Its control point
        // m.y + sag must stay the same as in quadTo above, or the bulbs would leave the wire.
        const CGPoint c{u * u * a.x + 2 * u * t * m.x + t * t * b.x,
                        u * u * a.y + 2 * u * t * (m.y + sag) + t * t * b.y};
        const RGBA col = rgbHex(colours[(seed + uint64_t(i)) % 6]);
        softSpot(g, offset(c, 0, 9), 30, col, 0.4);
        paintShape(g, ellipse(offset(c, 0, 9), 6, 8),
                   Tone{mix(col, RGBA::white, 0.6), col, mix(col, coolShadow, 0.3)},
                   p.lined(1.4).shade(0.1, 0.6));
    }
}

// Old Town: midnight on New Year's Eve, fireworks over the square and its clock tower.
void oldTown(PaintContext& g) {
    sky(g, {rgbHex(0x06081e), rgbHex(0x121844), rgbHex(0x262a60), rgbHex(0x47386e)}, 1100);
    stars(g, 61, 240, 40, 700, 0.9);
    // Fireworks, with the rockets' trails rising to the last ones.
    const std::array<std::tuple<CGPoint, CGFloat, uint32_t>, 5> bursts{{{{1500, 320}, 220, 0xffd060},
                                                                        {{2010, 470}, 170, 0xff6a9a},
                                                                        {{1130, 500}, 150, 0x7ae0ff},
                                                                        {{2340, 250}, 140, 0xa0ff90},
                                                                        {{800, 250}, 120, 0xc890ff}}};
    uint64_t seed = 601;
    // Each burst takes the next seed, so no two have the same trails. They are painted before the
    // houses, which hide whatever hangs too low.
    for (const auto& [c, rad, col] : bursts) burst(g, c, rad, rgbHex(col), seed++);
    for (const auto& [from, to] : std::array<std::pair<CGPoint, CGPoint>, 2>{
             {{{1700, 900}, {1760, 640}}, {{1300, 950}, {1270, 720}}}}) {
        g.stroke(smoothOpen(std::array{from, lerp(from, to, 0.5), to}), rgbHex(0xffe0a0).withAlpha(0.35f), 4);
        softSpot(g, to, 16, rgbHex(0xfff0c0), 0.9);
    }
    const RGBA haze = rgbHex(0x2e3270);
    const Lights lights{rgbHex(0xffbf5a), rgbHex(0x202850)};
    softSpot(g, {1280, 1060}, 1700, 160, rgbHex(0x6a4a7a), 0.35);

    // The square: tall old houses round it, the clock tower among them.
    const Plane square{haze, 0.08, 3};
    const SnowTone snow{rgbHex(0xe8eeff), rgbHex(0x98a4d0), rgbHex(0x4a5488)};
    const CGFloat base = 1230;
    // The rows of the table below fill these fields by position, so a new field must be added at
    // the same place in each row. A door of -1 means that the house has none.
    struct Front {
        CGFloat x, w, h;
        House::Front kind;
        House::Skin skin;
        uint32_t wall;
        int floors, windows, door;
        bool shop;
    };
    // The houses at the left stay low, so the sky there is calm behind the settings' header title.
    const std::array<Front, 8> fronts{
        {{-40, 250, 290, House::Front::stepped, House::Skin::bricks, 0x9a4a3a, 2, 2, -1, false},
         {210, 220, 310, House::Front::gable, House::Skin::plaster, 0xd8c49a, 2, 2, 1, true},
         {430, 260, 300, House::Front::stepped, House::Skin::plaster, 0x5a7aa8, 2, 3, 1, false},
         {1040, 240, 440, House::Front::gable, House::Skin::timber, 0xeadcc0, 3, 2, 0, true},
         {1440, 280, 480, House::Front::stepped, House::Skin::bricks, 0x7a4a5a, 4, 3, 1, false},
         {1720, 220, 400, House::Front::gable, House::Skin::plaster, 0xb86a4a, 3, 2, -1, true},
         {1940, 300, 450, House::Front::eaves, House::Skin::stone, 0x9a9aa8, 3, 3, 1, false},
         {2240, 360, 420, House::Front::stepped, House::Skin::plaster, 0x4a8a7a, 3, 3, 1, true}}};
    uint64_t hs = 611;
    for (const Front& f : fronts) {
        House h;
        // The roof's pitch depends on the kind of front: 0.6 where the eaves face the square, and
        // twice that for gabled and stepped fronts, which gives them their tall narrow tops.
        h.x = f.x, h.w = f.w, h.h = f.h, h.depth = 130, h.pitch = f.kind == House::Front::eaves ? 0.6 : 1.2;
        h.front = f.kind, h.skin = f.skin, h.wall = f.wall, h.roof = 0x2e2a44, h.floors = f.floors,
        h.windows = f.windows;
        // A house whose middle lies left of 1280 shows its right side and the others their left,
        // so the side walls look toward the middle of the square. The seed is taken here and hs
        // moves on at once, which matters for the next line.
        h.doorSlot = f.door, h.shop = f.shop, h.facing = f.x + f.w / 2 < 1280 ? 1 : -1, h.base = base,
        h.seed = hs++;
        // hs already holds the next number here. The first house has seed 611, but the tests see
        // 612, which 3 and 2 both divide, so its chimney stands behind the ridge and its awning
        // would be green. Moving this line above the increment would change the whole row of
        // houses.
        h.chimney = hs % 3 ? 1 : -1, h.lit = 0.8, h.awning = hs % 2 ? 0xc8323c : 0x2e7a4a;
        house(g, square, h, snow, lights);
    }
    House tower;
    // The tower is painted after the row of houses, so it stands before them where they meet. Its
    // wall of 640 on the base of 1230 ends at y 590, and the steep roof rises from there.
    tower.x = 780, tower.w = 170, tower.h = 640, tower.depth = 150, tower.pitch = 3.6,
    tower.skin = House::Skin::stone;
    tower.wall = 0xa8a0b0, tower.roof = 0x2a4a58, tower.floors = 4, tower.windows = 1, tower.doorSlot = 0;
    tower.chimney = 0, tower.seed = 620, tower.base = base, tower.lit = 0.8;
    house(g, square, tower, snow, lights);
    // Garlands of bulbs across the square.
    bulbs(g, square, {180, 960}, {780, 900}, 60, 1);
    // The first string ends at x 780, the tower's left edge, and this one starts at 960, just
    // beyond its right edge at 950. The two seem to be tied to the tower, so they have to follow
    // if it moves.
    bulbs(g, square, {960, 840}, {1460, 900}, 80, 2);
    bulbs(g, square, {1700, 880}, {2260, 860}, 70, 3);

    // The snowy square in the lamplight; a lit fir in its middle.
    const Ground ground{{-40, base + 6}, {1280, base - 4}, {2600, base + 6}};
    snowBank(g, ground.lowered(0), square, snow, 200);
    glitter(g, ground, square, 621, 160, 360, 2.4, 0, W);
    const Plane near{haze, 0, 3.6};
    const Tone iron = Tone::of(0x2a2a3e);
    lampPost(g, near, {560, 1440}, 420, lights.window, iron, snow);
    lampPost(g, near, {2000, 1460}, 430, lights.window, iron, snow);
    const CGPoint fir{1300, 1400};
    pine(g, near, fir, 560, 622, Tone::of(0x3a7a5a, 0x1e4e3a, 0x0e2a22), snow);
    Seeded br{623};
    static const uint32_t colours[] = {0xffd060, 0xff5a6a, 0x6ae07a, 0x5ab0ff, 0xff9a40};
    for (int i = 0; i < 40; ++i) {
        // The lights are scattered in a triangle: the sideways spread is 160 * t, so it widens
        // from the tip downward like the tree. At t = 0.5 a light hangs at y 1090 and at most 80
        // pixels from the trunk. The numbers 560 and fir tie them to the pine above.
        const CGFloat t = br.range(0.12, 0.92), y = fir.y - 560 + 500 * t,
                      x = fir.x + br.range(-1, 1) * 160 * t;
        const RGBA c = rgbHex(colours[i % 5]);
        softSpot(g, {x, y}, 22, c, 0.5);
        g.fill(circle({x, y}, 5), mix(c, RGBA::white, 0.4));
    }
    const CGPoint star{fir.x, fir.y - 566};
    softSpot(g, star, 90, rgbHex(0xffe080), 0.6);
    std::vector<CGPoint> pts;
    // Ten corners, 36 degrees apart, alternate between radius 34 and 14 and make a star with five
    // points. The start at -pi / 2 sets the first point upright, as y grows downward.
    for (int i = 0; i < 10; ++i) pts.push_back(polar(star, -pi / 2 + i * pi / 5, i % 2 ? 14 : 34));
    paintShape(g, polygon(pts), Tone::of(0xfff4b0, 0xf2c230, 0xa8701a), near.lined(2.4).shade(0.2, 0.6));
    footprints(g, std::array{CGPoint{300, 1300}, CGPoint{700, 1360}, CGPoint{1000, 1500}, CGPoint{1100, H}},
               34, snow);
    footprints(g, std::array{CGPoint{2300, 1280}, CGPoint{1900, 1340}, CGPoint{1620, 1480}, CGPoint{1500, H}},
               34, snow);
    // In the middle this line lies at 1620 to 1640, below the picture, so the drift shows only in
    // the two lower corners and the footprints can run out of the picture between them.
    const Ground drift{{-40, 1520}, {400, 1540}, {900, 1620}, {1700, 1640}, {2200, 1560}, {2600, 1520}};
    snowBank(g, drift, near, snow, 120);
    glitter(g, drift, near, 624, 80, 100, 3, 0, W);
    snowfall(g, 625, 60, 3, 0.6f, 60, H);
}

// A candy cane stroked along `spine`, striped and outlined.
void candyCane(PaintContext& g, const Plane& p, const PaintPath& spine, CGFloat width, const RGBA& stripe) {
    const PaintPath body = spine.stroked(width);
    // The ink is wider by twice the line and the body covers its middle, so a full p.line shows on
    // each side. The stripes come later and stay inside the body, which leaves this rim untouched.
    g.stroke(spine, p.ink(), width + p.line * 2);
    paintShape(g, body, p.tone(Tone::of(0xffffff, 0xf6f2f4, 0xc8bcd0)), {0.25, 0.4, 0});
    g.save();
    g.clip(body);
    const CGRect b = body.bounds();
    // A stripe falls by 0.9 of the shape's width on its way across, so the rows start one width
    // above the shape and end one below it; otherwise the corners would stay white. The step is
    // 1.4 widths, 28 pixels for a cane of 20. The width must be greater than 0, or the loop would
    // not advance.
    for (CGFloat y = b.minY() - b.width(); y < b.maxY() + b.width(); y += width * 1.4)
        g.stroke(
            smoothOpen(std::array{CGPoint{b.minX() - 10, y}, CGPoint{b.maxX() + 10, y + b.width() * 0.9}}),
            p.tint(stripe), width * 0.42);
    lightOver(g, body, {0.3, 0.3, 0});
    g.restore();
}

// A candy-cane lamp post: the cane's hook holds a lantern of sugar glass.
void caneLamp(PaintContext& g, const Plane& p, CGPoint foot, CGFloat h, const RGBA& light,
              const SnowTone& snow) {
    // The lamp is designed at a height of 400, and k carries the distances over to any other
    // height. Only the outlines keep the plane's own width.
    const CGFloat k = h / 400;
    lightPool(g, offset(foot, 0, 8 * k), 210 * k, 50 * k, light, 0.45);
    contactShadow(g, foot, 40 * k, 9 * k);
    PaintPath cane;
    cane.moveTo(foot);
    cane.lineTo({foot.x, foot.y - h + 60 * k});
    cane.cubicTo({foot.x, foot.y - h - 30 * k}, {foot.x + 110 * k, foot.y - h - 30 * k},
                 {foot.x + 110 * k, foot.y - h + 40 * k});
    candyCane(g, p, cane, 20 * k, rgbHex(0xe0303c));
    // The cane's hook ends 40k below the full height, and the lantern's centre hangs 60k under
    // that point. The short string bridges the distance from the hook to the lantern's top at
    // -34k, so these three numbers belong together.
    const CGPoint lamp{foot.x + 110 * k, foot.y - h + 100 * k};
    g.stroke(smoothOpen(std::array{offset(lamp, 0, -60 * k), offset(lamp, 0, -34 * k)}), p.ink(), 4 * k);
    softSpot(g, lamp, 170 * k, light, 0.45);
    paintShape(g, ellipse(lamp, 28 * k, 34 * k),
               Tone{mix(light, RGBA::white, 0.7), light, mix(light, rgbHex(0xc05030), 0.4)},
               p.lined(p.line * 0.8).shade(0.1, 0.6));
    paintShape(g, ellipse(offset(lamp, 0, -34 * k), 22 * k, 9 * k), p.tone(Tone::of(0x3aa85a)),
               p.lined(p.line * 0.8).shade(0.2, 0.4));
    softSpot(g, lamp, 40 * k, RGBA::white, 0.5);
    // The heap of snow at the foot is an ellipse cut off 2 pixels below the ground point. It gets
    // a flat base and hides the cut end of the cane.
    paintShape(g,
               ellipse(offset(foot, 0, 2), 34 * k, 10 * k)
                   .intersected(rect(foot.x - 40 * k, foot.y - 20 * k, foot.x + 40 * k, foot.y + 2)),
               p.tone(snow.tone()), p.lined(p.line * 0.7).shade(0.2, 0.4));
}

// A lollipop tree: a swirl on a stick, sugar frost on its top.
void lollipop(PaintContext& g, const Plane& p, CGPoint foot, CGFloat h, uint32_t a, uint32_t b,
              const SnowTone& snow) {
    const CGFloat rad = h * 0.26;
    // The disc hangs one radius below the full height, so its upper edge is exactly h above the
    // foot. The stick starts at the centre and its upper half is hidden when the disc is painted
    // over it.
    const CGPoint c{foot.x, foot.y - h + rad};
    contactShadow(g, foot, rad * 0.6, rad * 0.12);
    paintShape(g, rect(foot.x - h * 0.025, c.y, foot.x + h * 0.025, foot.y + 2), p.tone(Tone::of(0xf4efe6)),
               p.shade(0.3, 0.3));
    const PaintPath disc = circle(c, rad);
    paintShape(g, disc, p.tone(Tone::of(a)), p.shade(0.3, 0.3));
    g.save();
    g.clip(disc);
    PaintPath swirl;
    swirl.moveTo(c);
    // The spiral makes two and a half turns in 60 short straight pieces of 15 degrees each. It
    // ends at 1.05 of the radius, just outside the clip, so its end runs off the edge and does not
    // stop within the disc.
    for (int i = 1; i <= 60; ++i) {
        const CGFloat t = i / 60.0;
        swirl.lineTo(polar(c, t * 5 * pi, rad * t * 1.05));
    }
    g.stroke(swirl, p.tint(rgbHex(b)), rad * 0.16);
    lightOver(g, disc, {0.3, 0.45, 0});
    g.restore();
    outline(g, disc, p.line, p.ink());
    // With y growing downward, the angles between pi and 2 pi lie on the upper half. The snow thus
    // spans from the left side, a little above the middle, to the upper right. The height serves
    // as seed, so lollipops of different heights get different lumps.
    snowAlong(g, p, polar(c, pi * 1.15, rad * 0.98), polar(c, pi * 1.75, rad * 0.98), rad * 0.16, uint64_t(h),
              snow);
}

// Gingerbread Town: gingerbread houses iced with sugar snow under a pink sky, candy along the lane.
void gingerbreadTown(PaintContext& g) {
    sky(g, {rgbHex(0x6a5ab8), rgbHex(0xa878c8), rgbHex(0xe8a0c8), rgbHex(0xffd0d8), rgbHex(0xfff0e8)}, 1100);
    softSpot(g, {1500, 960}, 1100, 360, rgbHex(0xfff4e0), 0.45);
    stars(g, 81, 60, 40, 380, 0.5);
    for (const auto& [c, w, seed] :
         std::array<std::tuple<CGPoint, CGFloat, uint64_t>, 4>{{{{500, 330}, 420, 811},
                                                                {{1300, 220}, 360, 812},
                                                                {{1900, 420}, 520, 813},
                                                                {{2400, 260}, 300, 814}}})
        cloud(g, c, w, seed, rgbHex(0xfff0f4), rgbHex(0xd898c0), 0.7);

    const RGBA haze = rgbHex(0xf8c8dc);
    const SnowTone sugar{rgbHex(0xffffff), rgbHex(0xf4dcec), rgbHex(0xc8a0c8)};
    // Gumdrop hills far away.
    const Plane far{haze, 0.45, 0};
    const uint32_t drops[] = {0xe86a8a, 0x7ac88a, 0xf2c24a, 0x8a8ae0, 0xe890d0};
    Seeded r{801};
    for (int i = 0; i < 9; ++i) {
        // The hills stand 300 apart with up to 60 of random shift, and their half-width of 200 to
        // 300 makes them overlap into a chain. The height follows from the width, so they keep
        // similar proportions.
        const CGFloat x = 100 + i * 300 + r.range(-60, 60), w = r.range(200, 300),
                      hgt = w * r.range(0.55, 0.8);
        PaintPath dome;
        dome.moveTo({x - w, 1000});
        // Control points at 1.3 times the height lift the dome to 0.75 * 1.3 = 0.975 of it, so hgt
        // is close to the real height. The snow at 0.86 and 0.88 relies on that to lie near the
        // top. The feet at y 1000 are covered by the bank painted next.
        dome.cubicTo({x - w * 0.9, 1000 - hgt * 1.3}, {x + w * 0.9, 1000 - hgt * 1.3}, {x + w, 1000});
        dome.close();
        paintShape(g, dome, far.tone(Tone::of(drops[i % 5])), far.shade(0.3, 0.5));
        snowAlong(g, far, {x - w * 0.55, 1000 - hgt * 0.86}, {x + w * 0.5, 1000 - hgt * 0.88}, hgt * 0.1,
                  802 + uint64_t(i), sugar);
    }
    const Plane hill{haze, 0.3, 1.6, 0.5};
    const Ground back{1000, 24, 803, 3};
    snowBank(g, back, hill, sugar, 80);
    for (CGFloat x = -20; x < W + 40; x += r.range(40, 80))
        pine(g, hill, {x, back.at(x) + r.range(10, 40)}, r.range(70, 120), uint64_t(x) + 23,
             Tone::of(0x4a9a7a), sugar);
    softSpot(g, {1280, 1040}, 1700, 120, haze, 0.35);

    // The gingerbread houses along the lane.
    const Plane street{haze, 0.08, 3};
    const Lights lights{rgbHex(0xffd27a), rgbHex(0x5a4a7a)};
    const CGFloat base = 1170;
    struct Cookie {
        CGFloat x, w, h, pitch;
        House::Front front;
        uint32_t dough, roof;
        int windows, door, facing;
    };
    const std::array<Cookie, 6> cookies{
        {{60, 260, 190, 1.0, House::Front::gable, 0xb8703a, 0x6a3a1c, 2, -1, 1},
         {400, 320, 230, 0.7, House::Front::eaves, 0xc88446, 0xe86a8a, 3, 1, 1},
         {820, 230, 210, 1.3, House::Front::gable, 0xa8602e, 0x5a3018, 1, 0, 1},
         {1480, 300, 240, 0.9, House::Front::gable, 0xc07a3e, 0x7a4020, 2, 0, -1},
         {1860, 260, 180, 0.8, House::Front::stepped, 0xb06a36, 0x6a3a1c, 2, 1, -1},
         {2200, 340, 250, 0.65, House::Front::eaves, 0xc88a4a, 0x8a8ae0, 3, 1, -1}}};
    uint64_t seed = 820;
    for (const Cookie& c : cookies) {
        House h;
        h.x = c.x, h.w = c.w, h.h = c.h, h.depth = 150, h.pitch = c.pitch, h.front = c.front,
        h.facing = c.facing;
        h.skin = House::Skin::gingerbread, h.wall = c.dough, h.roof = c.roof, h.trim = 0xffffff,
        h.door = 0x5a2a14;
        // The seed is still this house's own here and moves on only in the next line. The seeds
        // run from 820 to 825: the odd ones get a chimney, and those divisible by 3, the third and
        // the sixth house, a wreath.
        h.windows = c.windows, h.doorSlot = c.door, h.chimney = seed % 2 ? 1 : 0, h.wreath = seed % 3 == 0;
        h.seed = seed++, h.base = base;
        house(g, street, h, sugar, lights);
    }
    const Ground lane{{-40, base + 4}, {1280, base - 6}, {2600, base + 4}};
    snowBank(g, lane, street, sugar, 220);
    glitter(g, lane, street, 830, 260, 420, 2.6, 0, W);
    // The lane of peppermints down to the viewer.
    trail(g, street,
          std::array{CGPoint{1260, base}, CGPoint{1230, 1330}, CGPoint{1170, 1480}, CGPoint{1170, H + 80}},
          120, 520, sugar);
    Seeded pr{831};
    for (int i = 0; i < 9; ++i) {
        // The peppermints come closer with the square of t, so the distances grow toward the
        // viewer. The first lies at y 1200 and the middle one at about 1312. They alternate left
        // and right of the lane's curve, and offset and size grow with them.
        const CGFloat t = i / 8.0, y = base + 30 + (H - base) * t * t * 0.95 + 20 * t;
        const CGFloat x = 1250 - 90 * std::sin(t * 2.4) + (i % 2 ? 1 : -1) * (30 + 140 * t),
                      rad = 14 + 40 * t;
        const PaintPath mint = ellipse({x, y}, rad, rad * 0.42);
        paintShape(g, mint, street.tone(Tone::of(0xffffff, 0xf6f2f4, 0xc8bcd0)),
                   street.lined(2 + t * 1.6).shade(0.3, 0.4));
        g.save();
        g.clip(mint);
        for (int k = 0; k < 6; ++k) {
            // Six wedges start 60 degrees, about 1.05, apart. Each is 0.5 wide and shifted by at
            // most 0.3, so it ends before the next one can begin and white always stays between
            // them. The factor 0.42 flattens the wedges just like the mint itself.
            const CGFloat a = k * pi / 3 + pr.range(0, 0.3);
            g.fill(polygon(
                       std::array{CGPoint{x, y}, CGPoint{x + std::cos(a) * rad, y + std::sin(a) * rad * 0.42},
                                  CGPoint{x + std::cos(a + 0.5) * rad, y + std::sin(a + 0.5) * rad * 0.42}}),
                   rgbHex(0xe0303c));
        }
        g.restore();
    }
    const Plane near{haze, 0, 3.6};
    for (const auto& [x, y, h] :
         std::array<std::tuple<CGFloat, CGFloat, CGFloat>, 2>{{{860, 1420, 420}, {1660, 1440, 440}}})
        caneLamp(g, near, {x, y}, h, rgbHex(0xffc8a0), sugar);
    // An iced fence before the first houses, gumdrops along the lane.
    fence(g, street, lane.lowered(64), 90, 760, 52, 70, 0, Tone::of(0xffffff, 0xf6eef4, 0xc8b4cc), sugar);
    for (const auto& [c, col] : std::array<std::pair<CGPoint, uint32_t>, 6>{{{{1060, 1262}, 0xe0303c},
                                                                             {{1010, 1300}, 0xf2b632},
                                                                             {{1470, 1270}, 0x3aa85a},
                                                                             {{1530, 1310}, 0xe060a0},
                                                                             {{1430, 1330}, 0x3a7ae0},
                                                                             {{960, 1350}, 0x8a6ae0}}}) {
        contactShadow(g, offset(c, 4, 2), 26, 6);
        // Cutting the ellipse 2 pixels below its centre leaves a dome with a flat foot, which
        // makes it sit on the snow. The contact shadow goes down first and shows around that foot.
        paintShape(g, ellipse(c, 22, 20).intersected(rect(c.x - 30, c.y - 30, c.x + 30, c.y + 2)),
                   Tone::of(col), street.shade(0.3, 0.55));
    }
    lollipop(g, street, {330, base + 80}, 260, 0xf2a0c0, 0xffffff, sugar);
    lollipop(g, street, {2070, base + 70}, 240, 0x9ad8a8, 0xffffff, sugar);
    const Ground driftL{{-40, 1440}, {300, 1460}, {600, 1520}, {820, 1620}, {960, 1700}};
    const Ground driftR{{1900, 1700}, {2060, 1580}, {2300, 1500}, {2600, 1470}};
    // The pairs hold pointers, so the two drifts are not copied into the list. Both drifts run out
    // of the picture toward the middle and leave the lane open between them.
    for (const auto& [d, s0] : {std::pair{&driftL, 832}, std::pair{&driftR, 833}}) {
        snowBank(g, *d, near, sugar, 170);
        glitter(g, *d, near, uint64_t(s0), 80, 150, 3.2, 0, W);
    }
    // Gumdrops dropped in the sugar snow.
    for (const auto& [c, col] : std::array<std::pair<CGPoint, uint32_t>, 4>{{{{260, 1520}, 0xe0303c},
                                                                             {{420, 1560}, 0x3aa85a},
                                                                             {{2240, 1560}, 0xf2b632},
                                                                             {{2400, 1530}, 0x8a6ae0}}}) {
        contactShadow(g, offset(c, 6, 4), 44, 10);
        const PaintPath drop = ellipse(c, 40, 36).intersected(rect(c.x - 50, c.y - 50, c.x + 50, c.y + 4));
        paintShape(g, drop, Tone::of(col), near.shade(0.3, 0.55));
        g.save();
        g.clip(drop);
        // The sugar grains are thrown over a box around the upper half, and the clip removes those
        // that miss the rounded shape. They come from r, the generator of the far hills, so a
        // change in the number of draws up there also moves these grains.
        for (int i = 0; i < 14; ++i)
            g.fill(circle(offset(c, r.range(-30, 30), r.range(-30, 0)), 2.2), RGBA(1, 1, 1, 0.7f));
        g.restore();
    }
    snowfall(g, 834, 70, 3, 0.7f, 60, H);
}

} // namespace

// Paints one picture on a fresh canvas. A number outside 0 to 8 is clamped, so a negative one
// gives the first scene and one that is too large the last, which the default branch handles.
// Numbers 3 and 5 are the day and night pair that share their hills, so they should be changed
// together.
Picture paintScene(int n) {
    PaintContext g(W, H);
    // Round caps and joins are set once here for every scene. The open strokes, such as spokes,
    // ropes and firework trails, take them over without setting their own, so a scene that changes
    // them must do so between save and restore.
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
