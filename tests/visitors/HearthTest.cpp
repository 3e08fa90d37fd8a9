// The window lights: garland layout, which windows get strings, swinging, the ledger, and one swag drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "FolkFixture.h"
#include "render/Canvas.h"
#include "visitors/folk/Hearth.h"

namespace kestrove {
namespace {

constexpr CGFloat maxLean = 0.17453292519943295;

struct Lights : ::testing::Test {
    Hearth hearth;
    SceneFrame f;

    Lights() {
        f.size = {1600, 1000};
        f.dt = 1.0 / 60;
        f.shelves = {Shelf::floor(1600)};
    }
    Shelf& window(uint64_t id, CGFloat x, CGFloat y, CGFloat width, int z = 0) {
        return f.shelves.emplace_back(Shelf::window(id, CGRect(x, y - 300, width, 300), z));
    }
    void step(int n = 1, bool lights = true) {
        for (int i = 0; i < n; ++i) {
            f.time += f.dt;
            hearth.update(f, lights, 0);
        }
    }
    size_t swagsOf(uint64_t id) const {
        size_t n = 0;
        for (const Hearth::Swag& s : hearth.swags) n += s.id == id;
        return n;
    }
};

TEST(GarlandLayout, LoopsSagsAndBulbs) {
    const std::vector<int> row{0, 4};
    struct Case {
        CGFloat length;
        size_t pins;
    } cases[] = {{40, 2}, {41, 2}, {123, 3}, {164, 3}};
    for (const Case& c : cases) EXPECT_EQ(Hearth::Garland(c.length, 1, row).pins.size(), c.pins) << c.length;
    const Hearth::Garland one(40, 1, row);
    EXPECT_EQ(one.wire.size(), 13u);
    EXPECT_EQ(one.lamps.size(), 4u);

    const Hearth::Garland two(200, 1, row, 2); // two loops sag alike
    EXPECT_DOUBLE_EQ(two.wire[6].y, two.wire[18].y);
    const Hearth::Garland three(300, 1, row, 3); // u = 100
    EXPECT_NEAR(three.wire[18].y, -1.2 - 7.6, 1e-12);
    EXPECT_NEAR(three.wire[6].y, -1.2 - 4.18, 1e-12);
    EXPECT_NEAR(three.lamps[0].pin.x, 10 + 100.0 / 8, 1e-12);

    const Hearth::Garland none(300, 1, row, 0); // at least one loop
    EXPECT_EQ(none.pins.size(), 2u);
    EXPECT_TRUE(std::isfinite(none.wire.back().x));
}

TEST_F(Lights, WhichWindowsGetAString) {
    struct Case {
        CGFloat width;
        bool swing, visible;
    } cases[] = {{24, false, false}, {25, true, false}, {139, true, false}, {140, true, true}};
    uint64_t id = 10;
    for (const Case& c : cases) {
        window(id, 100 + 300 * CGFloat(id - 10), 600, c.width);
        ++id;
    }
    step(60);
    id = 10;
    for (const Case& c : cases) {
        EXPECT_EQ(hearth.motion.count(id), size_t(c.swing)) << c.width;
        EXPECT_EQ(hearth.ledger->entries.count(id), size_t(c.swing)) << c.width;
        EXPECT_EQ(swagsOf(id) > 0, c.visible) << c.width;
        ++id;
    }
}

TEST_F(Lights, ABarAcrossTheTopAndTheScreenBottomKeepStringsAway) {
    f.avoid = {CGRect(0, 970, 1600, 30)};
    struct Case {
        CGFloat y;
        bool visible;
    } cases[] = {{966, false}, {965, true}, {20, false}, {21, true}};
    uint64_t id = 1;
    for (const Case& c : cases) window(id++, 100, c.y, 400);
    step(60);
    id = 1;
    for (const Case& c : cases) EXPECT_EQ(swagsOf(id++) > 0, c.visible) << c.y;
}

TEST_F(Lights, AvoidRectanglesCutTheStringAndCoverItWithoutAFade) {
    window(1, 100, 600, 600);
    step(90);
    ASSERT_EQ(swagsOf(1), 1u);
    f.avoid = {CGRect(350, 500, 100, 200)};
    step();
    ASSERT_EQ(swagsOf(1), 2u);
    EXPECT_EQ(hearth.swags[0].span, (ClosedRange{100, 350}));
    EXPECT_EQ(hearth.swags[1].span, (ClosedRange{450, 700}));
    f.avoid = {CGRect(0, 500, 1600, 200)};
    step();
    EXPECT_EQ(swagsOf(1), 0u);
    const Hearth::Swing& swing = hearth.motion.at(1);
    EXPECT_TRUE(swing.present);
    EXPECT_EQ(swing.alpha, 1);
    EXPECT_EQ(swing.lit, 1);
    f.avoid.clear();
    step();
    ASSERT_EQ(swagsOf(1), 1u);
    EXPECT_EQ(hearth.swags[0].alpha, 1);
}

TEST_F(Lights, ADraggedWindowKicksItsStringTheOtherWay) {
    window(1, 100, 600, 600);
    step(60);
    CGFloat least = 0, most = 0;
    for (int i = 0; i < 60; ++i) {
        f.shelves[1] = Shelf::window(1, CGRect(100 + 10 * i, 300, 600, 300));
        f.geometryTime = f.time + f.dt;
        step();
        least = std::min(least, hearth.motion.at(1).pendulum.value);
        most = std::max(most, std::abs(hearth.motion.at(1).pendulum.value));
    }
    EXPECT_LT(least, -0.01); // moving right, it leans left
    EXPECT_LE(most, maxLean);
    for (int i = 0; i < 60; ++i) {
        f.geometryTime = f.time + f.dt;
        step();
        most = std::max(most, hearth.motion.at(1).pendulum.value);
    }
    EXPECT_GT(most, 0); // and swings back once the window stops
}

TEST_F(Lights, TwoDisplaysShareTheSwingThroughTheLedger) {
    Hearth other;
    other.ledger = hearth.ledger;
    window(1, 100, 600, 600);
    step(30);
    hearth.motion.at(1).pendulum.value = 0.1;
    step();
    // The window appears on the other display: its string shows at once and goes on swinging.
    other.update(f, true, 0);
    const Hearth::Swing& adopted = other.motion.at(1);
    EXPECT_EQ(adopted.lit, 1);
    EXPECT_GT(adopted.alpha, 0.99);
    EXPECT_NEAR(adopted.pendulum.value, hearth.motion.at(1).pendulum.value, 0.02);
}

TEST_F(Lights, LedgerEntriesLastThreeSecondsEitherWay) {
    struct Case {
        CGFloat stamp;
        bool kept;
    } cases[] = {{10, true}, {9.99, false}, {16, true}, {16.01, false}};
    for (const Case& c : cases) {
        hearth.ledger->entries.clear();
        hearth.ledger->entries[77] = {c.stamp, Spring{0.05, 0, 52, 7.6}, 0};
        f.time = 13 - f.dt;
        step();
        EXPECT_EQ(hearth.ledger->entries.count(77), size_t(c.kept)) << c.stamp;
    }
}

TEST_F(Lights, LightsOffTakesEverythingDownOnce) {
    window(1, 100, 600, 600);
    step(10);
    ASSERT_FALSE(hearth.swags.empty());
    step(1, false);
    EXPECT_TRUE(hearth.swags.empty());
    EXPECT_TRUE(hearth.motion.empty());
    EXPECT_FALSE(hearth.showLights);
    hearth.pulse = 0.5; // a second frame without lights does nothing
    step(1, false);
    EXPECT_EQ(hearth.pulse, 0.5);
}

TEST_F(Lights, AStyleChangeLaysTheStringsOutAgain) {
    window(1, 100, 600, 600);
    step();
    hearth.setHolidayStyle("globe");
    EXPECT_TRUE(hearth.motion.empty());
    step();
    hearth.setHolidayStyle("globe");
    EXPECT_FALSE(hearth.motion.empty());
    EXPECT_EQ(hearth.motion.at(1).layout->lamps[5].color, 9);
}

TEST_F(Lights, ReducedMotionHoldsStill) {
    f.reducedMotion = true;
    f.wind = 1;
    window(1, 100, 600, 600);
    step(60);
    EXPECT_EQ(hearth.pulse, 0);
    EXPECT_EQ(hearth.t, 0);
    EXPECT_EQ(hearth.motion.at(1).pendulum.value, 0);
    EXPECT_EQ(hearth.motion.at(1).lit, 1);
}

// Without wind a string kicked by its window comes to rest exactly, and keeps still; in wind it sways on.
TEST_F(Lights, AWindlessStringComesToRestExactly) {
    for (const CGFloat wind : {0.0, 0.06}) {
        const uint64_t id = wind == 0 ? 1 : 2;
        hearth.unhang();
        f.wind = wind;
        f.shelves = {Shelf::floor(1600)};
        Shelf& w = window(id, 100, 600, 600);
        step(10);
        w.x += 30; // dragged right for a frame
        step();
        w.x += 30;
        step();
        const Spring& p = hearth.motion.at(id).pendulum;
        EXPECT_NE(p.value, 0) << wind;
        step(60 * 20);
        if (wind == 0) {
            EXPECT_EQ(p.value, 0);
            EXPECT_EQ(p.speed, 0);
            step(30);
            EXPECT_EQ(p.value, 0);
            EXPECT_EQ(hearth.swags.at(0).lean, 0);
        } else {
            const CGFloat before = p.value;
            step();
            EXPECT_NE(p.value, before);
        }
    }
}

// A beat brightens the bulbs; once it is gone the pulse ends exactly, so still bulbs draw the same again.
TEST_F(Lights, ThePulseEndsExactlyAfterTheBeat) {
    window(1, 100, 600, 600);
    for (int i = 0; i < 10; ++i) {
        f.time += f.dt;
        hearth.update(f, true, 1);
    }
    EXPECT_GT(hearth.pulse, 0.5);
    step(60 * 5);
    EXPECT_EQ(hearth.pulse, 0);
}

// One swag drawn.
struct SwagDraw : ::testing::Test {
    SpriteBank bank;
    Canvas canvas{bank, {800, 600}};
    Hearth hearth;
    Clip lamp = testing::generatedClip(10, 1);

    SwagDraw() { bank.uv["@glow"] = {0, 0, 1, 1}; }
    Hearth::Swag swag(std::vector<Hearth::Bulb> bulbs, ClosedRange span, CGFloat lit = 1) {
        Hearth::Garland g;
        g.length = 400;
        g.lamps = std::move(bulbs);
        Hearth::Swag s;
        s.origin = {0, 400};
        s.span = span;
        s.alpha = 1;
        s.lit = lit;
        s.id = 1;
        s.layout = std::make_shared<const Hearth::Garland>(std::move(g));
        return s;
    }
    void draw(const Hearth::Swag& s) {
        canvas.begin({800, 600}, nullptr, {});
        hearth.drawSwag(canvas, s, lamp);
    }
    // The records of the bulb whose glow sits over local x (the wall glow excluded).
    std::vector<const Instance*> near(CGFloat x) const {
        std::vector<const Instance*> out;
        for (const Instance& r : canvas.commands) {
            const CGFloat cx = (r.bottom[0] + r.top[2]) / 2, cy = (r.bottom[1] + r.top[3]) / 2;
            if (std::abs(cx - x) < 4 && cy < 399) out.push_back(&r);
        }
        return out;
    }
};

TEST_F(SwagDraw, EveryBulbIsThreeRecords) {
    draw(swag({{{100, -4}, 0, 4}, {{200, -4}, 0, 0}}, {0, 400}));
    // Glow and halo as one record, the frame, then the amber glow and core as one, or the core alone.
    ASSERT_EQ(near(100).size(), 3u);
    ASSERT_EQ(near(200).size(), 3u);
    // A glow's quad is cut to its reach (uv[2], a share of the glow's size).
    auto across = [](const Instance& r) { return (r.bottom[2] - r.bottom[0]) / r.uv[2]; };
    const Instance& glow = *near(200).front();
    EXPECT_NEAR(glow.uv[1] * 15, across(glow), 1e-3); // the halo 15 points across
    // Cores: 9.2 points across in a 12-point amber glow, and 6.8 points alone.
    const Instance &warm = *near(100).back(), &plain = *near(200).back();
    EXPECT_NEAR(across(warm), 12, 1e-3);
    EXPECT_NEAR(warm.uv[1], 12 / 9.2, 1e-5);
    EXPECT_NEAR(across(plain), 6.8, 1e-3);
    EXPECT_EQ(plain.uv[1], 0);
}

// A string at rest marks its wall glows as a group, with its wire and hooks when it hangs straight (or
// sways by less than 1/32 point, drawn straight then); one fading in or switching on marks none.
TEST_F(SwagDraw, AStringAtRestGroupsWhatStaysTheSame) {
    const std::vector<Hearth::Bulb> bulbs{{{100, -4}, 0, 0}, {{120, -4}, 1.5, 4}};
    auto garland = [&](Hearth::Swag s) {
        Hearth::Garland g = *s.layout;
        g.wire = {{10, -1.2}, {50, -6}, {90, -8}, {130, -6}, {170, -1.2}};
        g.pins = {{10, -1.2}, {170, -1.2}};
        s.layout = std::make_shared<const Hearth::Garland>(std::move(g));
        return s;
    };
    struct Case {
        CGFloat lean, alpha, lit;
        bool still;
        CGFloat pulse;
        int modes; // what the group holds: 0 none, 1 the wall glows, 2 with the wire and hooks, 3 and the
                   // bulbs' glows
    } cases[] = {{0, 1, 1, false, 0, 2},      {0.0026, 1, 1, false, 0, 2}, {-0.0026, 1, 1, false, 0, 2},
                 {0.0028, 1, 1, false, 0, 1}, {0.01, 1, 1, false, 0, 1},   {0, 0.5, 1, false, 0, 0},
                 {0, 1, 0.5, false, 0, 0},    {0, 1, 1, true, 0, 3},       {0, 1, 1, true, 0.2, 2}};
    // The wire sags 6.8 points: it hangs straight while 1.7 sin(lean) x 6.8 <= 1/32, below 0.0027.
    std::vector<Instance> straight; // the group of the string hanging straight
    for (const Case& c : cases) {
        hearth.still = c.still;
        hearth.pulse = c.pulse;
        Hearth::Swag s = garland(swag(bulbs, {0, 400}, c.lit));
        s.lean = c.lean;
        s.alpha = c.alpha;
        draw(s);
        const std::string where = "lean " + std::to_string(c.lean) + " alpha " + std::to_string(c.alpha) +
                                  " lit " + std::to_string(c.lit);
        if (c.modes == 0) {
            EXPECT_TRUE(canvas.groups.empty()) << where;
            continue;
        }
        ASSERT_EQ(canvas.groups.size(), 1u) << where;
        const RecordGroup& g = canvas.groups[0];
        EXPECT_EQ(g.first, 0u) << where;
        std::set<int> modes;
        for (uint32_t i = g.first; i < g.first + g.count; ++i) modes.insert(int(-canvas.commands[i].uv[0]));
        const std::set<int> glows{int(DrawMode::glow)};
        const std::set<int> still{int(DrawMode::ribbon), int(DrawMode::glow), int(DrawMode::wire)};
        EXPECT_EQ(modes, c.modes == 1 ? glows : still) << where;
        // What changes follows: the wire while it swings, the bulbs' glows unless they hold still, their
        // frames.
        ASSERT_LT(g.first + g.count, canvas.commands.size()) << where;
        const Instance& next = canvas.commands[g.first + g.count];
        const DrawMode after[] = {DrawMode::wire, DrawMode::glow, DrawMode::sprite};
        EXPECT_EQ(-next.uv[0], float(after[c.modes - 1])) << where;
        if (c.modes == 2) {
            EXPECT_GT(next.uv[1], 0) << where; // a glow pair
        }
        if (c.modes == 1) {
            EXPECT_EQ(g.count, 2u) << where;
        }
        const std::vector<Instance> group(canvas.commands.begin() + g.first,
                                          canvas.commands.begin() + g.first + g.count);
        if (straight.empty()) straight = group;
        if (c.modes == 2) {
            ASSERT_EQ(group.size(), straight.size()) << where;
            for (size_t i = 0; i < group.size(); ++i)
                EXPECT_EQ(std::memcmp(&group[i], &straight[i], sizeof(Instance)), 0)
                    << where << " record " << i;
        }
    }
}

TEST_F(SwagDraw, BulbsNearACutEndFade) {
    draw(swag({{{105, -4}, 0, 0}, {{110, -4}, 0, 0}}, {100, 120}));
    const CGFloat e = 0.625, E = e * e * (3 - 2 * e);
    ASSERT_EQ(near(105).size(), 3u);
    ASSERT_EQ(near(110).size(), 3u);
    EXPECT_NEAR(near(105).back()->color0[3] / near(110).back()->color0[3], E, 1e-5);
}

TEST_F(SwagDraw, HalfLitBulbsLightFromTheLeft) {
    // L = 400: up to 120 fully on, beyond 280 off (their frames still show).
    draw(swag({{{100, -4}, 0, 0}, {{300, -4}, 0, 0}}, {0, 400}, 0.5));
    const std::vector<const Instance*> on = near(100), off = near(300);
    ASSERT_EQ(on.size(), 3u);
    ASSERT_EQ(off.size(), 1u); // the lamp's frame alone
    EXPECT_NEAR(off[0]->color0[3], 0.9, 1e-6);
    size_t walls = 0;
    for (const Instance& r : canvas.commands) walls += std::abs(r.bottom[1] - 390) < 1;
    EXPECT_EQ(walls, 1u); // the wall glow under the lit bulb only
}

} // namespace
} // namespace kestrove
