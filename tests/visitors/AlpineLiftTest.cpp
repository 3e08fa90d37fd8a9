// The cable car: where its cable goes, how the gondola travels and swings, what a hit does, what is drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/Paint.h"
#include "render/SpriteBank.h"
#include "visitors/holiday/AlpineLift.h"

namespace kestrove {
namespace {

SceneFrame display(CGFloat w = 1440, CGFloat h = 900, CGFloat dt = 0.05) {
    SceneFrame f;
    f.size = {w, h};
    f.dt = dt;
    f.scale = 1;
    f.shelves = {Shelf::floor(w)};
    return f;
}

// Steps until `elapsed` reaches t (within one step).
void runTo(AlpineLift& lift, const SceneFrame& f, CGFloat t, CGFloat night = 0) {
    while (lift.isPassing && lift.elapsed + f.dt <= t + 1e-9) lift.update(f, night);
}

TEST(AlpineLift, PlacesItsCableUnderTheCeiling) {
    struct Case {
        const char* name;
        SceneFrame frame;
        bool starts;
        int draws; // of the generator
    };
    SceneFrame blocked = display();
    blocked.avoid = {CGRect(0, 0, 1440, 900)}; // every height crosses it
    SceneFrame zero = display();
    zero.size = {0, 900};
    for (const Case& c : {Case{"open display", display(), true, 4}, Case{"avoided band", blocked, false, 2},
                          Case{"no size", zero, false, 0}}) {
        AlpineLift lift;
        const Seeded before = lift.random;
        EXPECT_EQ(lift.send(c.frame, false), c.starts) << c.name;
        EXPECT_EQ(lift.isPassing, c.starts) << c.name;
        Seeded expected = before;
        for (int i = 0; i < c.draws; ++i) expected.next();
        EXPECT_EQ(lift.random.state, expected.state) << c.name;
    }

    // 1440 x 900 at scale 1: s = min(4.5, 1, 2.14) = 1 and the ceiling min(880, 756) = 756; with 628 of room
    // the tilt is 40 + 55 u1, and the high end hangs at the ceiling.
    AlpineLift lift;
    Seeded draws = lift.random;
    const CGFloat tilt = 40 + 55 * draws.next();
    ASSERT_TRUE(lift.send(display(), false));
    EXPECT_EQ(lift.scale, 1);
    EXPECT_NEAR(std::abs(lift.slope), tilt, 1e-9);
    EXPECT_NEAR(std::max(lift.left, lift.left + lift.slope), 756, 1e-9);
    EXPECT_EQ(lift.trolley.x, lift.direction > 0 ? -65 : 1440 + 65);
    EXPECT_FALSE(lift.send(display(), false)); // one crossing at a time

    // A frame scale that is not a number gives the smallest gondola, not a broken one.
    AlpineLift odd;
    SceneFrame nan = display();
    nan.scale = std::nan("");
    ASSERT_TRUE(odd.send(nan, false));
    EXPECT_EQ(odd.scale, 0.01);
}

TEST(AlpineLift, TravelsOnTheCableAndLeavesTheCabinOnlyInBetween) {
    AlpineLift lift;
    SceneFrame f = display();
    ASSERT_TRUE(lift.send(f, false));
    const CGFloat d = lift.duration, W = 1440;
    const CGFloat v = (130 + W) / (d - 1.4);
    const CGFloat x0 = lift.direction > 0 ? -65 : W + 65;

    runTo(lift, f, 0.85);
    EXPECT_FALSE(lift.cabin());
    EXPECT_NEAR(lift.trolley.x, x0, 1e-9); // waiting off-screen
    runTo(lift, f, 0.95);
    EXPECT_TRUE(lift.cabin());
    runTo(lift, f, 0.9 + 1.4);
    EXPECT_NEAR(lift.trolley.x, x0 + lift.direction * 0.5 * 1.4 * v, 1e-6);
    EXPECT_NEAR(lift.trolley.y, lift.cable(lift.trolley.x), 1e-9);
    runTo(lift, f, d + 0.85);
    EXPECT_TRUE(lift.cabin());
    runTo(lift, f, d + 0.95);
    EXPECT_FALSE(lift.cabin());
    EXPECT_NEAR(lift.trolley.x, lift.direction > 0 ? W + 65 : -65, 1e-6); // arrived beyond the far edge
    EXPECT_TRUE(lift.isPassing);                                          // the cable fades out
}

TEST(AlpineLift, HitsSwingTheCabinAndLeaveAPuff) {
    AlpineLift lift;
    SceneFrame f = display();
    ASSERT_TRUE(lift.send(f, false));
    runTo(lift, f, 5);
    const CGPoint c = *lift.cabin();
    EXPECT_FALSE(lift.press({c.x + 60, c.y}, std::nullopt)); // beside the box
    EXPECT_EQ(lift.touchArea(c)->size, CGSize(82, 60));

    // A click swings it the way it travels; a snowball the way it flew, and leaves a puff.
    ASSERT_TRUE(lift.press(c, std::nullopt));
    EXPECT_EQ(lift.blink, 0.95);
    EXPECT_EQ(lift.pendulum.speed, lift.direction > 0 ? 1.45 : -1.45);
    EXPECT_FALSE(lift.puff);
    ASSERT_TRUE(lift.press(c, -300.0));
    EXPECT_EQ(lift.pendulum.speed, -1.45);
    ASSERT_TRUE(lift.press(c, 300.0));
    EXPECT_EQ(lift.pendulum.speed, 1.45);
    ASSERT_TRUE(lift.puff);
    runTo(lift, f, lift.elapsed + 0.5);
    EXPECT_TRUE(lift.puff);
    runTo(lift, f, lift.elapsed + 0.1);
    EXPECT_FALSE(lift.puff);

    // Under reduced motion the cabin hangs straight and still: a hit shows the heart, but swings nothing.
    SceneFrame still = f;
    still.reducedMotion = true;
    still.wind = 2;
    lift.update(still, 0);
    EXPECT_EQ(lift.pendulum.value, 0);
    const CGFloat wave = lift.wavePhase;
    const CGPoint hanging = *lift.cabin();
    ASSERT_TRUE(lift.press(hanging, 300.0));
    EXPECT_EQ(lift.blink, 0.95);
    EXPECT_EQ(lift.pendulum.speed, 0);
    lift.update(still, 0);
    EXPECT_EQ(lift.wavePhase, wave);
    EXPECT_EQ(lift.cabin()->x, lift.trolley.x);
}

// Records by sprite key: every key has a rectangle of its own.
struct Drawn {
    SpriteBank bank;
    Canvas canvas{bank, {1440, 900}};
    std::vector<std::string> keys{"@glow", "@star", "folk.heart", "lift.cabin", "lift.hanger", "lift.wheel"};
    Drawn() {
        for (size_t i = 0; i < keys.size(); ++i)
            bank.uv[keys[i]] = {float(i) / 8, 0.25f, float(i + 1) / 8, 0.75f};
    }
    std::vector<const Instance*> of(const std::string& key) const {
        std::vector<const Instance*> out;
        const Float4 uv = bank.uv.at(key);
        for (const Instance& r : canvas.commands)
            if (r.uv == uv) out.push_back(&r);
        return out;
    }
};

TEST(AlpineLift, LampsGlowByNightAndFlashWithAHit) {
    AlpineLift lift;
    SceneFrame f = display();
    ASSERT_TRUE(lift.send(f, false));
    runTo(lift, f, 3);
    struct Case {
        CGFloat night, blink, low, high;
    };
    for (const Case& c : {Case{0, 0, 0.08, 0.08}, Case{1, 0, 0.375, 0.465}, Case{0, 0.7125, 0.7, 0.7},
                          Case{0, 0.2375, 0.7, 0.7}, Case{0, 0.475, 0.08, 0.08}}) {
        Drawn d;
        lift.night = c.night;
        lift.blink = c.blink;
        lift.draw(d.canvas);
        const auto glows = d.of("@glow");
        ASSERT_EQ(glows.size(), 2u);
        EXPECT_GE(glows[0]->color0[3], c.low - 1e-6) << c.night << " " << c.blink;
        EXPECT_LE(glows[0]->color0[3], c.high + 1e-6) << c.night << " " << c.blink;
        EXPECT_NEAR(glows[1]->color0[3], 0.72f * glows[0]->color0[3], 1e-6);
    }
    // Half-way through the heart it is 14 units wide and opaque.
    Drawn d;
    lift.blink = 0.475;
    lift.draw(d.canvas);
    const auto hearts = d.of("folk.heart");
    ASSERT_EQ(hearts.size(), 1u);
    EXPECT_NEAR(hearts[0]->color0[3], 1, 1e-6);
    const Float4 b = hearts[0]->bottom;
    EXPECT_NEAR(std::hypot(b[2] - b[0], b[3] - b[1]), 14, 1e-4);
}

TEST(AlpineLift, ThePassengerWavesWithAPieceOfTheCabinPicture) {
    const Float4 cabin{0.1f, 0.2f, 0.5f, 0.6f};
    const Float4 arm = AlpineLift::armTexture(cabin);
    EXPECT_FLOAT_EQ(arm[0], 0.1f + 0.4f * 142 / 384);
    EXPECT_FLOAT_EQ(arm[1], 0.2f + 0.4f * 147 / 296);
    EXPECT_FLOAT_EQ(arm[2], 0.1f + 0.4f * 171 / 384);
    EXPECT_FLOAT_EQ(arm[3], 0.2f + 0.4f * 177 / 296);

    AlpineLift lift;
    SceneFrame f = display();
    ASSERT_TRUE(lift.send(f, false));
    runTo(lift, f, 0.5);
    Drawn early;
    lift.draw(early.canvas);
    EXPECT_TRUE(early.of("lift.cabin").empty()); // before the cabin is on the cable only the cable shows
    // The cable with its core, and the haul rope along the same pieces 12 points below it (at scale 1).
    const auto& cable = early.canvas.commands;
    ASSERT_EQ(cable.size() % 2, 0u);
    EXPECT_LT(cable.size(), 2u * 60); // the sag is gentle enough for pieces longer than a sixtieth of it
    for (size_t i = 0, n = cable.size() / 2; i < n; ++i)
        for (size_t k : {0u, 2u}) {
            EXPECT_NEAR(cable[i + n].bottom[k] + cable[i + n].top[k], cable[i].bottom[k] + cable[i].top[k],
                        1e-3);
            EXPECT_NEAR(cable[i + n].bottom[k + 1] + cable[i + n].top[k + 1],
                        cable[i].bottom[k + 1] + cable[i].top[k + 1] + 2 * 12 * lift.scale, 1e-3);
        }

    runTo(lift, f, 4);
    for (bool still : {false, true}) {
        lift.still = still;
        Drawn d;
        const Float4 tile = d.bank.uv.at("lift.cabin");
        lift.draw(d.canvas);
        size_t arms = 0;
        for (const Instance& r : d.canvas.commands) arms += r.uv == AlpineLift::armTexture(tile);
        EXPECT_EQ(arms, still ? 0u : 1u);
        EXPECT_EQ(d.of("lift.wheel").size(), 2u);
        EXPECT_EQ(d.of("@star").size(), still ? 0u : 1u) << "the twinkle";
    }
}

TEST(AlpineLift, PaintsItsHangerAndWheel) {
    SpriteBank bank;
    AlpineLift::registerSprites(bank);
    ASSERT_EQ(bank.tiles.size(), 3u);
    EXPECT_EQ(bank.tiles[0].key, "lift.cabin");
    EXPECT_EQ(bank.tiles[0].image.width(), 384);
    EXPECT_EQ(bank.tiles[0].image.height(), 296);
    const Picture& hanger = bank.tiles[1].image;
    const Picture& wheel = bank.tiles[2].image;
    EXPECT_EQ(bank.tiles[1].key, "lift.hanger");
    EXPECT_EQ(hanger.width(), 336);
    EXPECT_EQ(hanger.height(), 304);
    EXPECT_EQ(bank.tiles[2].key, "lift.wheel");
    EXPECT_EQ(wheel.width(), 112);
    // The bolt's pale core at unit (0, 14), the yoke's ends, and nothing in the top corners.
    EXPECT_EQ(hanger.pixel(168, 144), (std::array<uint8_t, 4>{255, 240, 196, 255}));
    EXPECT_EQ(hanger.pixel(168 - 124, 280)[3], 255);
    EXPECT_EQ(hanger.pixel(0, 0)[3], 0);
    EXPECT_EQ(wheel.pixel(56, 8)[3], 255);
    EXPECT_EQ(wheel.pixel(2, 2)[3], 0);
}

} // namespace
} // namespace kestrove
