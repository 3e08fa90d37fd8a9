// The snowplow: its choice of road, its start, its drive, its chunks, the idle cover and their drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "../support/Shelves.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "visitors/pet/Plow.h"
#include "world/SnowPack.h"

namespace kestrove {
namespace {

constexpr CGFloat inf = std::numeric_limits<CGFloat>::infinity();

using fixtures::dock;
using fixtures::top;

// Snow of one depth on a shelf, its shelf still since `still`.
void bank(SnowPack& pack, const Shelf& s, CGFloat depth, CGFloat still = -inf) {
    auto b = std::make_unique<SnowPack::Bank>(s);
    for (SnowPack::Column& c : b->columns) c.depth = depth;
    b->lastMotion = still;
    pack.banks.put(std::move(b));
}

SceneFrame frameOf(std::vector<Shelf> shelves, CGSize size = {1600, 1000}, CGFloat dt = 1.0 / 60) {
    SceneFrame f;
    f.size = size;
    f.time = 10;
    f.dt = dt;
    f.amount = 0.5;
    f.shelves = std::move(shelves);
    return f;
}

// A clip of `count` frames `w` x `h` pixels, each with its own texture rectangle.
Clip clip(int count, CGFloat w, CGFloat h) {
    Clip c;
    for (int i = 0; i < count; ++i) c.frames.push_back({{float(i), 0, float(i) + 1, 1}, {w, h}, {w / 2, h}});
    return c;
}

// The plow sheet and the shared clips, tiny.
void dress(Cast& cast) {
    auto plow = std::make_shared<Cast::Sheet>();
    plow->theme = 2;
    plow->clips["plow"] = clip(7, 470, 300);
    cast.plows.sheet = plow;
    auto shared = std::make_shared<Cast::Sheet>();
    shared->clips["lump"] = clip(5, 90, 90);
    shared->clips["heap"] = clip(3, 226, 120);
    shared->clips["puff"] = clip(6, 100, 80);
    cast.shared = shared;
}

void fillBank(SpriteBank& bank) {
    for (const char* key : {"@glow", "@dot"}) bank.uv[key] = {0, 0, 1, 1};
}

size_t countMode(const Canvas& canvas, float mode) {
    size_t n = 0;
    for (const Instance& r : canvas.commands) n += r.uv[0] == mode;
    return n;
}

TEST(PlowRoute, ChoosesTheHighestDeepStretch) {
    Cast cast;
    const Shelf floor = Shelf::floor(1600);
    struct Case {
        const char* name;
        std::vector<Shelf> shelves;
        std::vector<std::pair<size_t, CGFloat>> still; // shelf index, seconds since its bank moved
        std::optional<uint64_t> road;
    };
    const Case cases[] = {
        {"219 pt is too short", {top(5, 300, 500, 219)}, {}, std::nullopt},
        {"220 pt will do", {top(5, 300, 500, 220)}, {}, 5},
        {"a window over the deeper floor", {floor, top(5, 300, 500, 400)}, {}, 5},
        {"the higher window", {floor, top(5, 300, 500, 400), top(6, 900, 600, 400)}, {}, 6},
        {"a window moved 1.9 s ago", {floor, top(5, 300, 500, 400)}, {{1, 1.9}}, 0},
        {"a window still for 2 s", {floor, top(5, 300, 500, 400)}, {{1, 2}}, 5},
        {"a Dock at 229", {dock(300, 229, 600)}, {}, 1},
        {"a Dock at 230", {dock(300, 230, 600)}, {}, std::nullopt},
        {"no room above", {top(5, 300, 1000 - 118, 400)}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SnowPack pack;
        const SceneFrame f = frameOf(c.shelves);
        for (size_t i = 0; i < c.shelves.size(); ++i) {
            CGFloat still = -inf;
            for (auto [k, ago] : c.still)
                if (k == i) still = f.time - ago;
            bank(pack, c.shelves[i], c.shelves[i].kind == ShelfKind::floor ? 30 : 12, still);
        }
        Plow plow(cast);
        const auto route = plow.firstRoad(f, pack, 8);
        EXPECT_EQ(route ? std::optional(route->shelf) : std::nullopt, c.road) << c.name;
    }

    // Just under the automatic threshold only the menu's plow runs; a frame of no width has no road.
    SnowPack pack;
    SceneFrame f = frameOf({floor});
    const CGFloat threshold = (f.amount * 15 + 11) * 0.68;
    bank(pack, floor, threshold - 0.01);
    EXPECT_NEAR(Plow(cast).firstRoad(f, pack, 0)->depth, threshold - 0.01, 1e-9);
    Plow plow(cast);
    EXPECT_FALSE(plow.send(f, pack, std::nullopt, false));
    EXPECT_FALSE(plow.machine);
    EXPECT_TRUE(plow.send(f, pack, std::nullopt, true));
    f.size.width = 0;
    EXPECT_FALSE(Plow(cast).firstRoad(f, pack, 0));
    // A scale of 0 gives a vehicle of no length: no run, nothing changed.
    f = frameOf({floor});
    f.scale = 0;
    Plow none(cast);
    EXPECT_FALSE(none.send(f, pack, std::nullopt, true));
    EXPECT_FALSE(none.machine || none.road);
}

TEST(PlowSend, DirectionEntryAndTheSnowman) {
    Cast cast;
    SnowPack pack;
    // A long window right of the middle: it would drive left, unless a snowman stands at the entry.
    const Shelf window = top(5, 400, 500, 1000);
    bank(pack, window, 20);
    SceneFrame f = frameOf({Shelf::floor(1600), window});
    struct Case {
        std::optional<Plow::Standing> standing;
        bool right;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{Plow::Standing{5, 1300}, true},
                          Case{Plow::Standing{5, 1180}, false}, Case{Plow::Standing{7, 1300}, false}}) {
        Plow plow(cast);
        ASSERT_TRUE(plow.send(f, pack, c.standing, true));
        EXPECT_EQ(plow.machine->right, c.right);
        EXPECT_EQ(plow.machine->state, Plow::State::enter);
        EXPECT_DOUBLE_EQ(plow.machine->at.x, c.right ? 400 + 0.56 * 136 : 1400 - 0.56 * 136);
    }
    // On a road of less than three lengths the snowman does not turn it.
    const Shelf shortTop = top(5, 1000, 500, 400);
    bank(pack, shortTop, 20);
    f.shelves[1] = shortTop;
    Plow plow(cast);
    ASSERT_TRUE(plow.send(f, pack, Plow::Standing{5, 1400 - 0.56 * 136}, true));
    EXPECT_FALSE(plow.machine->right);

    // It heads for the end past which a lower window top carries on.
    const Shelf upper = top(5, 400, 500, 600), lower = top(6, 100, 300, 500);
    bank(pack, upper, 20);
    f.shelves = {Shelf::floor(1600), upper, lower};
    Plow toward(cast);
    ASSERT_TRUE(toward.send(f, pack, std::nullopt, true));
    EXPECT_FALSE(toward.machine->right);

    // On the floor it drives in from off the screen with half a second's lead; no lead under reduced motion.
    SnowPack floorPack;
    bank(floorPack, Shelf::floor(1600), 20);
    for (bool reduced : {false, true}) {
        SceneFrame g = frameOf({Shelf::floor(1600)});
        g.reducedMotion = reduced;
        Plow p(cast);
        ASSERT_TRUE(p.send(g, floorPack, std::nullopt, true));
        EXPECT_EQ(p.machine->state, Plow::State::drive);
        EXPECT_NEAR(p.machine->at.x, 1600 + 0.6 * 136 + (reduced ? 0 : 0.5 * 1600 / 5.6), 1e-9);
    }
}

TEST(PlowDriving, SwitchedOffTheRunGoesTheCoverStays) {
    Cast cast;
    SnowPack pack;
    bank(pack, Shelf::floor(1600), 20);
    const SceneFrame f = frameOf({Shelf::floor(1600)});
    Plow plow(cast);
    ASSERT_TRUE(plow.send(f, pack, std::nullopt, true));
    plow.touch(*plow.machine, 1);
    ASSERT_FALSE(plow.bits.empty());
    plow.setEnabled(false);
    EXPECT_FALSE(plow.machine || plow.road);
    EXPECT_TRUE(plow.bits.empty() && plow.puffs.empty());

    plow.setEnabled(true);
    plow.beginIdleBlanket(f, false);
    plow.bits.push_back({});
    plow.puffs.push_back({});
    plow.setEnabled(false);
    ASSERT_TRUE(plow.cover);
    EXPECT_FALSE(plow.cover->reduced); // not clearing yet: it rests on, and fades when woken
    EXPECT_EQ(plow.bits.size(), 1u);
    EXPECT_EQ(plow.puffs.size(), 1u);
    plow.wakeIdleBlanket(f);
    EXPECT_TRUE(plow.cover->reduced);
}

// A vehicle driving right along a window top, its blade full.
struct Drive {
    Cast cast;
    SnowPack pack;
    Plow plow{cast};
    SceneFrame f;

    Drive(CGFloat x, CGFloat width, CGFloat at, CGFloat load = 0.5) {
        f = frameOf({Shelf::floor(1600), top(5, x, 500, width)});
        plow.road = Plow::Road{5, width / 2, {x, x + width}, 500, x};
        Plow::Machine m;
        m.at = {at, 500};
        m.width = 136;
        m.state = Plow::State::drive;
        m.load = load;
        m.payload = std::pow(load * 0.44 * 136, 2);
        m.cut = width;
        plow.machine = m;
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames && plow.machine; ++i) plow.update(f, pack);
    }
};

TEST(PlowDriving, TheRoadFollowsItsWindow) {
    Drive run(400, 800, 700);
    run.step();
    const Plow::Machine before = *run.plow.machine;
    run.f.shelves[1] = top(5, 500, 500, 800);
    run.step();
    EXPECT_NEAR(run.plow.machine->at.x, before.at.x + 100 + 1600 / 5.6 / 60, 1e-9);
    EXPECT_DOUBLE_EQ(run.plow.machine->cut, before.cut); // the scraped mark moved with it
    EXPECT_EQ(run.plow.road->span, (ClosedRange{500, 1300}));

    // Closed under it: it falls on with half its speed and an empty blade.
    run.f.shelves.pop_back();
    run.step();
    EXPECT_EQ(run.plow.machine->state, Plow::State::fall);
    EXPECT_DOUBLE_EQ(run.plow.machine->v.dx, 0.5 * 1600 / 5.6);
    EXPECT_EQ(run.plow.machine->load, 0);
    run.step(120);
    ASSERT_TRUE(run.plow.road);
    EXPECT_EQ(run.plow.road->id, 0u); // landed on the floor
}

TEST(PlowDriving, TheFarEndNearTheScreenEdge) {
    for (CGFloat gap : {11.0, 13.0}) {
        Drive run(1000, 600 - gap, 1500, 0.5);
        std::optional<size_t> bitsAtDrop;
        for (int i = 0; i < 240 && run.plow.machine; ++i) {
            run.step();
            if (!bitsAtDrop && run.plow.machine && run.plow.machine->state == Plow::State::fall)
                bitsAtDrop = run.plow.bits.size();
        }
        if (gap < 12) {
            EXPECT_FALSE(bitsAtDrop);
            EXPECT_FALSE(run.plow.machine); // out past the edge
        } else {
            ASSERT_TRUE(bitsAtDrop);
            EXPECT_GE(*bitsAtDrop, 5u); // the spilled load: 0.5 x 11 chunks
        }
    }
}

TEST(PlowDriving, ReducedMotionFadesAtTheCentreToTheEnd) {
    Cast cast;
    SnowPack pack;
    const Shelf window = top(5, 400, 500, 600);
    bank(pack, window, 20);
    SceneFrame f = frameOf({Shelf::floor(1600), window});
    f.reducedMotion = true;
    Plow plow(cast);
    ASSERT_TRUE(plow.send(f, pack, std::nullopt, true));
    CGFloat t = 0;
    for (; plow.machine && t < 3; t += f.dt) {
        plow.update(f, pack);
        if (!plow.machine) break;
        EXPECT_EQ(plow.machine->at.x, 700);
        EXPECT_FALSE(plow.approach());
        f.reducedMotion = t < 0.5; // turned off mid-fade: the fade goes on
    }
    EXPECT_NEAR(t, 1.25, 2 * f.dt);
    EXPECT_LT(pack.height(5, 700), 1); // cleared at once
    EXPECT_TRUE(plow.bits.empty());
}

TEST(PlowBits, PassThroughPourAndBounce) {
    Cast cast;
    // Thrown from the window top at 500, a chunk falls through it onto the window at 300 below.
    {
        SnowPack pack;
        Plow plow(cast);
        plow.shelves = {Shelf::floor(1600), top(5, 0, 500, 800), top(6, 0, 300, 800)};
        SceneFrame f = frameOf(plow.shelves);
        plow.bits.push_back({{100, 504}, {0, 0}, 2, 0, 0, 3, 0, std::nullopt, 504});
        CGFloat lowest = inf;
        for (int i = 0; i < 120 && !plow.bits.empty(); ++i) {
            plow.update(f, pack);
            if (!plow.bits.empty()) lowest = std::min(lowest, plow.bits[0].at.y);
        }
        EXPECT_TRUE(plow.bits.empty());
        EXPECT_GT(lowest, 299);
        EXPECT_LT(lowest, 480);
    }
    // Radius 3 pours nothing, 3.1 pours 3.1² x 2.4; at -200 pt/s a 2.5 chunk bounces, at -150 it stays.
    struct Case {
        CGFloat r, vy;
        CGFloat poured;
        bool bounces;
    };
    for (const Case& c : {Case{3, -100, 0, false}, Case{3.1, -100, 3.1 * 3.1 * 2.4, false},
                          Case{2.5, -200, 0, true}, Case{2.5, -150, 0, false}}) {
        SnowPack pack;
        bank(pack, Shelf::floor(1600), 0);
        Plow plow(cast);
        SceneFrame f = frameOf({Shelf::floor(1600)}, {1600, 1000}, 0.001);
        plow.bits.push_back({{800, 0.05}, {0, c.vy + 0.98}, c.r, 0, 0, 3, 0, std::nullopt, 40});
        plow.update(f, pack);
        CGFloat sum = 0;
        for (const SnowPack::Column& col : pack.banks.find(0)->columns) sum += col.depth;
        EXPECT_NEAR(sum * pack.banks.find(0)->step, c.poured, 1e-6) << c.r;
        ASSERT_EQ(plow.bits.size(), c.bounces ? 1u : 0u) << c.r << " " << c.vy;
        if (c.bounces) {
            EXPECT_NEAR(plow.bits[0].v.dy, 44, 1e-9);
            EXPECT_DOUBLE_EQ(plow.bits[0].r, 2.5 * 0.72);
        }
    }
}

TEST(PlowDriving, LowPowerThrowsLess) {
    Cast cast;
    Plow plow(cast);
    plow.lowPower = true;
    Plow::Machine m;
    m.width = 136;
    plow.touch(m, 1);
    EXPECT_EQ(plow.bits.size(), 5u);
    plow.bits.resize(60);
    plow.touch(m, 1);
    EXPECT_EQ(plow.bits.size(), 60u);
    plow.lowPower = false;
    plow.touch(m, 1);
    EXPECT_EQ(plow.bits.size(), 72u);
    plow.bits.resize(205);
    plow.touch(m, 1);
    EXPECT_EQ(plow.bits.size(), 210u);

    // A whole run on the floor in low power throws nothing at all; at full power it kicks snow about.
    for (bool low : {true, false}) {
        SnowPack pack;
        bank(pack, Shelf::floor(1600), 20);
        SceneFrame f = frameOf({Shelf::floor(1600)});
        f.lowPower = low;
        Plow run(cast);
        ASSERT_TRUE(run.send(f, pack, std::nullopt, true));
        size_t most = 0;
        for (int i = 0; i < 600 && run.machine; ++i) {
            run.update(f, pack);
            most = std::max(most, run.bits.size());
        }
        EXPECT_FALSE(run.machine);
        EXPECT_EQ(most == 0, low);
    }
}

TEST(PlowCover, LanesInTurnAndTheirDiggers) {
    Cast cast;
    SnowPack pack;
    // Two lanes: the top one from the right 0.62 s after waking, the bottom one from the left at 2.39 s,
    // done at 4.39 s.
    SceneFrame f = frameOf({Shelf::floor(1280)}, {1280, 300}, 0.01);
    Plow plow(cast);
    plow.beginIdleBlanket(f, false);
    SceneFrame rest = f;
    rest.dt = 40;
    plow.update(rest, pack); // one long step puts it to rest
    ASSERT_EQ(plow.cover->phase, Cover::Phase::resting);
    plow.wakeIdleBlanket(f);
    EXPECT_EQ(plow.cover->active, 2);
    struct Expect {
        CGFloat t;
        std::optional<int> lane;
    };
    // Checked at 0.61, 0.63, 2.38, 2.41, 4.38 and 4.41 s.
    const Expect expect[] = {{0.605, std::nullopt}, {0.625, 1}, {2.375, std::nullopt}, {2.405, 0}, {4.375, 0},
                             {4.405, std::nullopt}};
    CGFloat t = 0;
    for (const Expect& e : expect) {
        while (t < e.t) {
            plow.update(f, pack);
            t += f.dt;
        }
        const auto front = plow.front();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->lane, e.lane) << e.t;
        if (e.lane) {
            EXPECT_EQ(front->digger->sign, *e.lane == 0 ? 1 : -1) << e.t;
        }
    }

    // Woken early in its rise, it digs one lane; a reduced cover has no front.
    plow.beginIdleBlanket(f, false);
    for (int i = 0; i < 50; ++i) plow.update(f, pack);
    plow.wakeIdleBlanket(f);
    EXPECT_EQ(plow.cover->active, 1);
    f.reducedMotion = true;
    plow.update(f, pack);
    EXPECT_FALSE(plow.front());
}

TEST(PlowCover, DriftLayersByPhase) {
    Cast cast;
    SnowPack pack;
    SpriteBank bank;
    fillBank(bank);
    Canvas canvas(bank, {1280, 800});
    SceneFrame f = frameOf({Shelf::floor(1280)}, {1280, 800}, 1.0 / 30);
    Plow plow(cast);
    plow.beginIdleBlanket(f, false);
    SceneFrame rising = f;
    rising.dt = 3; // risen on screen: a drift wholly below it is not drawn
    plow.update(rising, pack);
    auto layers = [&] {
        canvas.begin({1280, 800}, nullptr, {});
        plow.draw(canvas);
        return countMode(canvas, -4);
    };
    EXPECT_EQ(layers(), 2u); // rising: the bluish far layer behind the crest
    EXPECT_FLOAT_EQ(canvas.commands[0].uv[3], 0.4f);
    SceneFrame rest = f;
    rest.dt = 40;
    plow.update(rest, pack);
    EXPECT_EQ(layers(), 1u);
    EXPECT_EQ(canvas.drifts.size(), 361u);
    plow.wakeIdleBlanket(f);
    for (int i = 0; i < 30; ++i) plow.update(f, pack);
    EXPECT_EQ(layers(), 1u);
    EXPECT_EQ(canvas.drifts.size(), 361u * 4); // the crest and three lane rows
    // A lane not begun yet is closed.
    EXPECT_EQ(canvas.drifts[361][0], canvas.drifts[361][1]);
}

TEST(PlowEngine, QuadsWithAndWithoutTheSheet) {
    SpriteBank bank;
    fillBank(bank);
    Canvas canvas(bank, {1600, 1000});
    Plow::Machine m;
    m.at = {500, 300};
    m.width = 136;
    m.state = Plow::State::drive;
    m.time = 1.3;
    auto quads = [&](const Cast& cast, const Plow::Machine& machine) {
        Plow plow(cast);
        canvas.begin({1600, 1000}, nullptr, {});
        plow.engine(canvas, machine, false);
        return canvas.commands.size();
    };
    Cast bare, dressed;
    dress(dressed);
    EXPECT_EQ(quads(bare, m), 11u); // shadow, seven puffs of smoke, beam, lamp, beacon: all but the body
    EXPECT_EQ(quads(dressed, m), 12u);
    EXPECT_EQ(canvas.commands[9].uv[0], float(int(11 * 1.3) % 6)); // the body's frame
    Plow::Machine quiet = m;
    quiet.quiet = true;
    EXPECT_EQ(quads(dressed, quiet), 5u);
    EXPECT_EQ(canvas.commands[2].uv[0], 0.f);
    Plow::Machine air = m;
    air.state = Plow::State::fall;
    EXPECT_EQ(quads(dressed, air), 11u); // no shadow
    EXPECT_EQ(canvas.commands[8].uv[0], 6.f);
    Plow::Machine gone = m;
    gone.opacity = 0;
    EXPECT_EQ(quads(dressed, gone), 0u);
    // The beam goes in even when its alpha is nothing.
    Plow::Machine faint = m;
    faint.opacity = 0.001;
    quads(bare, faint);
    EXPECT_EQ(countMode(canvas, Canvas::plain[0]), 1u);
}

TEST(PlowDriving, EntersFromTheSkyAndReportsWhereItHeads) {
    Cast cast;
    dress(cast);
    SpriteBank atlas;
    fillBank(atlas);
    Canvas canvas(atlas, {1600, 1000}, &cast);
    SnowPack pack;
    // A window top from 400 to 1000 with a lower one carrying on from 900 to 1500.
    const Shelf upper = top(5, 400, 500, 600), lower = top(6, 900, 300, 600);
    bank(pack, upper, 20);
    SceneFrame f = frameOf({Shelf::floor(1600), upper, lower});
    Plow plow(cast);
    int thumps = 0;
    CGPoint thumpAt;
    CGFloat thumpHard = 0, thumpAge = 0;
    plow.onThump = [&](CGPoint at, CGFloat hard) {
        ++thumps;
        thumpAt = at;
        thumpHard = hard;
    };
    ASSERT_TRUE(plow.send(f, pack, std::nullopt, true));
    ASSERT_EQ(plow.machine->state, Plow::State::enter);
    ASSERT_TRUE(plow.machine->right);
    const CGFloat entry = 400 + 0.56 * 136, B = 1600 / 5.6;
    // Where a vehicle at full speed would be now, to reach the entry point at touchdown.
    auto heading = plow.approach();
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->shelf, 5u);
    EXPECT_NEAR(heading->vehicle.at.x, entry - B * 1.02, 1e-9);
    EXPECT_EQ(heading->from, entry);

    // Only the growing shadow for 0.6 s, then the vehicle drops in and touches down at 1.02 s.
    CGFloat age = 0;
    while (plow.machine->state == Plow::State::enter) {
        canvas.begin(f.size, nullptr, {});
        plow.draw(canvas);
        if (age < 0.6) {
            EXPECT_LE(canvas.commands.size(), 1u) << age;
        } else {
            EXPECT_GT(canvas.commands.size(), 1u) << age;
        }
        plow.update(f, pack);
        age += f.dt;
        if (thumps) thumpAge = age;
    }
    EXPECT_EQ(thumps, 1);
    EXPECT_NEAR(thumpAge, 1.02, f.dt);
    EXPECT_EQ(thumpAt, (CGPoint{entry, 500}));
    EXPECT_EQ(thumpHard, 1);

    // Driving: the vehicle itself, heading on from four lengths behind.
    heading = plow.approach();
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->vehicle.at, plow.machine->at);
    EXPECT_NEAR(heading->from, plow.machine->at.x - 4 * 136, 1e-9);

    // Off the far end: the predicted landing on the lower window is where it comes down.
    while (plow.machine && plow.machine->state != Plow::State::fall) plow.update(f, pack);
    ASSERT_TRUE(plow.machine);
    heading = plow.approach();
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->shelf, 6u);
    while (plow.machine && plow.machine->state == Plow::State::fall) plow.update(f, pack);
    ASSERT_TRUE(plow.road);
    EXPECT_EQ(plow.road->id, 6u);
    EXPECT_EQ(thumps, 2);
    EXPECT_NEAR(thumpAt.x, heading->from, 6);
}

TEST(PlowCover, ThreeLanesThenTheCollapse) {
    Cast cast;
    for (auto [height, lanes] : {std::pair{130.0, 1}, {300.0, 2}, {900.0, 3}}) {
        Plow p(cast);
        p.beginIdleBlanket(frameOf({Shelf::floor(1280)}, {1280, height}), false);
        EXPECT_EQ(p.cover->lanes, lanes) << height;
    }

    // 1280 x 800 woken at rest: lanes from the top at 0.62, 2.39 and 4.16 s, in turn right, left and right;
    // the snow above them falls and the cover is gone at 7.06 s. What falls on a window top (here one of
    // many short spans) pours onto it, with at most nine puffs at a time. In low power nothing is thrown.
    Shelf window = top(5, 200, 420, 800);
    window.spans.clear();
    for (int k = 0; k < 20; ++k) window.spans.push_back({200 + 40.0 * k, 230 + 40.0 * k});
    for (bool low : {false, true}) {
        SnowPack pack;
        bank(pack, window, 0);
        SceneFrame f = frameOf({Shelf::floor(1280), window}, {1280, 800}, 0.005);
        f.lowPower = low;
        Plow plow(cast);
        plow.beginIdleBlanket(f, false);
        SceneFrame rest = f;
        rest.dt = 40;
        plow.update(rest, pack);
        plow.wakeIdleBlanket(f);
        ASSERT_EQ(plow.cover->active, 3);
        std::array<CGFloat, 3> began{-1, -1, -1};
        std::array<CGFloat, 3> sign{};
        CGFloat t = 0;
        size_t mostBits = 0, mostPuffs = 0;
        while (plow.cover && t < 10) {
            plow.update(f, pack);
            t += f.dt;
            if (auto front = plow.front(); front && front->lane && began[size_t(*front->lane)] < 0) {
                began[size_t(*front->lane)] = t;
                sign[size_t(*front->lane)] = front->digger->sign;
            }
            mostBits = std::max(mostBits, plow.bits.size());
            mostPuffs = std::max(mostPuffs, plow.puffs.size());
        }
        EXPECT_NEAR(began[2], 0.62, 1.5 * f.dt);
        EXPECT_NEAR(began[1], 2.39, 1.5 * f.dt);
        EXPECT_NEAR(began[0], 4.16, 1.5 * f.dt);
        EXPECT_EQ(sign, (std::array<CGFloat, 3>{1, -1, 1}));
        EXPECT_NEAR(t, 4.16 + 2 - 0.12 + std::sqrt(2 * 860 / 2300.0) + 0.16, 1.5 * f.dt);
        CGFloat poured = 0;
        for (const SnowPack::Column& c : pack.banks.find(5)->columns) poured += c.depth;
        if (low) {
            EXPECT_EQ(mostBits, 0u);
            EXPECT_EQ(mostPuffs, 0u);
            EXPECT_EQ(poured, 0);
        } else {
            EXPECT_GT(mostBits, 20u);
            EXPECT_EQ(mostPuffs, Plow::landingPuffs);
            EXPECT_GT(poured, 0);
        }
    }
}

TEST(PlowCover, WhatEndsIt) {
    Cast cast;
    SnowPack pack;
    struct Case {
        const char* name;
        std::function<void(Plow&, SceneFrame&)> then; // 2 s into the clearing
        CGFloat left;                                 // seconds to the end from then
    };
    const Case cases[] = {
        {"the stage resized", [](Plow&, SceneFrame& f) { f.size.height = 700; }, 0},
        {"reduced motion turned on", [](Plow&, SceneFrame& f) { f.reducedMotion = true; }, 0.85},
        {"the plow switched off", [](Plow& p, SceneFrame&) { p.setEnabled(false); }, 0.85},
    };
    for (const Case& c : cases) {
        SceneFrame f = frameOf({Shelf::floor(1280)}, {1280, 800}, 0.01);
        Plow plow(cast);
        plow.beginIdleBlanket(f, false);
        SceneFrame rest = f;
        rest.dt = 40;
        plow.update(rest, pack);
        plow.wakeIdleBlanket(f);
        for (int i = 0; i < 200; ++i) plow.update(f, pack);
        c.then(plow, f);
        CGFloat t = 0;
        while (plow.cover && t < 5) {
            plow.update(f, pack);
            if (plow.cover) {
                EXPECT_FALSE(plow.front()) << c.name; // a fading cover has no front
            }
            t += f.dt;
        }
        EXPECT_FALSE(plow.cover) << c.name;
        EXPECT_NEAR(t, c.left, 1.5 * f.dt) << c.name;
    }

    // Woken with the plow off, a full cover fades from full opacity in 0.85 s instead of being dug.
    SceneFrame f = frameOf({Shelf::floor(1280)}, {1280, 800}, 0.01);
    Plow plow(cast);
    plow.beginIdleBlanket(f, false);
    SceneFrame rest = f;
    rest.dt = 40;
    plow.update(rest, pack);
    plow.setEnabled(false);
    plow.wakeIdleBlanket(f);
    ASSERT_TRUE(plow.cover->reduced);
    EXPECT_EQ(plow.cover->opacity(), 1);
    plow.update(f, pack);
    EXPECT_LT(plow.cover->opacity(), 1);
    int frames = 1;
    for (; plow.cover && frames < 500; ++frames) plow.update(f, pack);
    EXPECT_NEAR(frames * f.dt, 0.85, 1.5 * f.dt);
}

TEST(PlowDraw, ChunksPuffsVehicleAndCoverInTheirOrder) {
    // Every record named by what it shows: D drift, b flat quad (beam or wake light), g glow, v body,
    // l chunk picture, d dot, p puff.
    Cast cast;
    dress(cast);
    auto shared = std::make_shared<Cast::Sheet>(*cast.shared);
    for (auto& f : shared->clips["puff"].frames) f.uv[0] += 300;
    cast.shared = shared;
    auto plowSheet = std::make_shared<Cast::Sheet>(*cast.plows.sheet);
    for (auto& f : plowSheet->clips["plow"].frames) f.uv[0] += 100;
    cast.plows.sheet = plowSheet;
    SpriteBank atlas;
    atlas.uv["@glow"] = {700, 0, 701, 1};
    atlas.uv["@dot"] = {500, 0, 501, 1};
    Canvas canvas(atlas, {1600, 1000}, &cast);
    auto drawn = [&](const Plow& plow) {
        canvas.begin({1600, 1000}, nullptr, {});
        plow.draw(canvas);
        std::string kinds;
        for (const Instance& r : canvas.commands) {
            const float u = r.uv[0];
            kinds += u == -4                 ? 'D'
                     : u == Canvas::plain[0] ? 'b'
                     : u == 700              ? 'g'
                     : u == 500              ? 'd'
                     : u >= 300              ? 'p'
                     : u >= 100              ? 'v'
                                             : 'l';
        }
        return kinds;
    };

    // A chunk just under 2.2 x scale is a dot, one of 2.2 x scale a chunk picture; puffs after them.
    Plow plow(cast);
    plow.scale = 2;
    plow.bits.push_back({{100, 100}, {}, 4.399, 0, 0, 1, 2, std::nullopt, 0});
    plow.bits.push_back({{200, 100}, {}, 4.4, 0, 0, 1, 2, std::nullopt, 0});
    plow.puffs.push_back({{300, 100}, 0.1, 1});
    EXPECT_EQ(drawn(plow), "dlp");
    // With a vehicle the puffs go behind it and the chunks in front.
    Plow::Machine m;
    m.at = {800, 300};
    m.width = 136;
    m.state = Plow::State::drive;
    m.time = 0.05; // every puff of smoke visible
    plow.machine = m;
    EXPECT_EQ(drawn(plow), "p" + std::string(8, 'g') + "bvgg" + "dl");
    plow.machine.reset();

    SnowPack pack;
    SceneFrame f = frameOf({Shelf::floor(1600)}, {1600, 1000}, 0.01);
    plow.beginIdleBlanket(f, false);
    SceneFrame rising = f;
    rising.dt = 3; // risen on screen
    plow.update(rising, pack);
    plow.bits.push_back({{200, 100}, {}, 4.4, 0, 0, 1, 2, std::nullopt, 0});
    plow.puffs.push_back({{300, 100}, 0.1, 1});
    EXPECT_EQ(drawn(plow), "DDlp"); // rising: the far layer and the crest, then chunks and puffs
    plow.bits.clear();
    plow.puffs.clear();

    // Woken at rest: the warm light shines from the top lane before the digger comes out, and is gone
    // once it runs.
    SceneFrame rest = f;
    rest.dt = 40;
    plow.update(rest, pack);
    plow.wakeIdleBlanket(f);
    plow.cover->age = 0.5;
    EXPECT_EQ(drawn(plow), "Dbggg");
    EXPECT_EQ(canvas.commands[1].color0[0], RGBA::rgb8(255, 185, 83).r());
    plow.cover->age = 0.9;
    const std::string digging = drawn(plow);
    EXPECT_EQ(digging.substr(0, 2), "Dg");
    EXPECT_EQ(std::count(digging.begin(), digging.end(), 'b'), 1); // the digger's own beam
    EXPECT_EQ(std::count(digging.begin(), digging.end(), 'v'), 1);

    // A fading cover: a parked plow in the middle at 40 % of the height, or with the plow off only the drift.
    plow.setEnabled(false);
    ASSERT_TRUE(plow.cover && plow.cover->reduced);
    EXPECT_EQ(drawn(plow), "D");
    plow.setEnabled(true);
    plow.cover->age = 0.3;
    EXPECT_EQ(drawn(plow), "Dgbvgg");
    const Instance& body = canvas.commands[3];
    EXPECT_EQ(body.uv[0], 100.f); // frame 0, no bob
    EXPECT_NEAR((body.bottom[0] + body.bottom[2]) / 2, 800, 1e-3);
    EXPECT_NEAR(canvas.commands[1].color0[3], 0.55 * plow.cover->opacity(), 1e-6); // fading with it
}

// A run that drops off one window onto another, then a cover that rises, rests and is dug away.
uint64_t drawHash() {
    Cast cast;
    dress(cast);
    SpriteBank atlas;
    fillBank(atlas);
    Canvas canvas(atlas, {1600, 1000}, &cast);
    SnowPack pack;
    const Shelf upper = top(5, 200, 700, 700), lower = top(6, 0, 400, 1600);
    bank(pack, upper, 25);
    bank(pack, lower, 10);
    SceneFrame f = frameOf({Shelf::floor(1600), upper, lower});
    Plow plow(cast);
    EXPECT_TRUE(plow.send(f, pack, std::nullopt, true));
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 60 * 14; ++i) {
        f.time += f.dt;
        if (i == 60 * 8) plow.beginIdleBlanket(f, true);
        if (i == 60 * 10) plow.wakeIdleBlanket(f);
        plow.update(f, pack);
        canvas.begin(f.size, nullptr, {});
        plow.draw(canvas);
        for (const Instance& r : canvas.commands) {
            uint64_t w[12];
            std::memcpy(w, &r, sizeof r);
            for (uint64_t v : w) h = (h ^ v) * 0x100000001b3ull;
        }
        for (const Float2& d : canvas.drifts) {
            uint64_t v;
            std::memcpy(&v, &d, 8);
            h = (h ^ v) * 0x100000001b3ull;
        }
    }
    return h;
}

TEST(PlowDraw, SameFramesSameDrawList) {
    EXPECT_EQ(drawHash(), drawHash());
}

} // namespace
} // namespace kestrove
