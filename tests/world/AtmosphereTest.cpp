/*
 * Checks a simulated field of drifting flakes by building small frames by hand, feeding them to
 * update, and reading the public state that results. The helper fixes the time step at 1/60 s, so
 * durations can be counted in frames. State carries over from one update to the next: the fade
 * level, the pointer's last position, the wake ring and its cooldown, and the size the flakes were
 * laid out for. Several tests therefore run some frames first and only then change an input.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/Canvas.h"
#include "world/Atmosphere.h"
#include "world/SceneFrame.h"

using namespace kestrove;

namespace {
SceneFrame frame(CGSize size, CGFloat amount, bool lowPower = false) {
    SceneFrame f;
    f.size = size;
    f.dt = 1.0 / 60;
    f.amount = amount;
    f.lowPower = lowPower;
    return f;
}
} // namespace

TEST(Atmosphere, FlakeCountFollowsAmountAreaAndPower) {
    struct Case {
        CGSize size;
        CGFloat amount;
        bool lowPower;
        int want;
    } cases[] = {
        {{1440, 900}, 0.48, false, 390}, {{1440, 900}, 0.48, true, 214}, {{5120, 2880}, 1, false, 650},
        {{1440, 900}, 0.003, false, 0},  {{200, 100}, 0.01, false, 85}, // area factor floored at 0.55
    };
    for (const Case& c : cases) {
        // A fresh object for each row keeps the count from depending on the previous row's size or
        // fade.
        Atmosphere air;
        SceneFrame f = frame(c.size, c.amount, c.lowPower);
        air.update(f, 1);
        EXPECT_EQ(air.activeCount, c.want) << c.size.width << "x" << c.size.height << " amount " << c.amount;
        // The particle pool keeps its full size whatever the count; activeCount tells how many
        // entries from the front are live.
        EXPECT_EQ(air.particles.size(), size_t(Atmosphere::capacity));
    }
}

TEST(Atmosphere, DegenerateSizeAndClearSky) {
    Atmosphere air;
    air.update(frame({1, 900}, 1), 1);
    EXPECT_EQ(air.activeCount, 0);
    EXPECT_EQ(air.fade, 0);

    SceneFrame f = frame({1440, 900}, 0.5);
    // Forty frames are about 0.67 s, enough for the fade to reach exactly 1 before the sky clears.
    for (int i = 0; i < 40; ++i) air.update(f, 1);
    EXPECT_EQ(air.fade, 1);
    f.sky = Sky::clear;
    int frames = 0;
    // The limit of 100 frames ends the loop if the flakes never go. At 2.6 per second the fade
    // takes about 23 frames, and the tolerance of 0.05 s allows three either way.
    while (air.activeCount > 0 && frames < 100) {
        air.update(f, 1);
        ++frames;
    }
    EXPECT_EQ(air.activeCount, 0);
    EXPECT_NEAR(frames / 60.0, 1 / 2.6, 0.05); // fades out in about 0.4 s
}

TEST(Atmosphere, WakeRingKeepsTheNewestSixteen) {
    Atmosphere air;
    SceneFrame f = frame({1440, 900}, 0.5);
    f.pointer.isInside = true;
    f.pointer.point = {100, 100};
    air.update(f, 1); // first sample: no previous pointer, no wake
    f.pointer.clicked = true;
    // The click flag stays set, so all 17 frames leave a wake although they come faster than the
    // movement cooldown would allow. With 16 slots, the head ends at 17 - 16 = 1.
    for (int i = 1; i <= 17; ++i) {
        f.pointer.point = {100 + 0.1 * i, 100};
        air.update(f, 1);
    }
    EXPECT_EQ(air.wakeHead, 1);
    EXPECT_DOUBLE_EQ(air.wakes[0].x, 100 + 0.1 * 17); // the seventeenth overwrote the first
    EXPECT_DOUBLE_EQ(air.wakes[1].x, 100 + 0.1 * 2);
    EXPECT_EQ(air.wakes[0].vx, 0); // a click without movement puffs upward
    EXPECT_EQ(air.wakes[0].vy, 58);
    EXPECT_EQ(air.wakes[0].spin, 135);
    EXPECT_TRUE(air.hasActiveWakes);
}

TEST(Atmosphere, MovementWakesAreSpacedAndReducedMotionMakesNone) {
    for (bool reduced : {false, true}) {
        Atmosphere air;
        SceneFrame f = frame({1440, 900}, 0.5);
        f.reducedMotion = reduced;
        f.pointer.isInside = true;
        int wakes = 0;
        for (int i = 0; i < 10; ++i) {
            f.pointer.point = {100 + 20.0 * i, 300}; // 1200 points per second
            const int head = air.wakeHead;
            air.update(f, 1);
            // Comparing heads counts at most one wake per frame. Frame 0 has no earlier pointer
            // position, so wakes fall on frames 1, 3, 5, 7 and 9.
            wakes += air.wakeHead != head;
        }
        // A wake, then the 0.028 s cooldown skips one frame of 1/60 s: every other frame.
        EXPECT_EQ(wakes, reduced ? 0 : 5);
        if (!reduced) {
            const AtmoWake& w = air.wakes[0];
            EXPECT_NEAR(std::hypot(w.vx, w.vy), 520 * 0.36, 1e-9); // push capped at 520 points per second
            EXPECT_EQ(w.spin, 175);
        }
    }
}

TEST(Atmosphere, ResizeBeyondEightyPointsRelaysEveryFlake) {
    // The two values lie on either side of the 80-point threshold: 50 must leave the flakes in
    // place, 200 must lay them out afresh.
    for (CGFloat widen : {50.0, 200.0}) {
        Atmosphere air;
        SceneFrame f = frame({1440, 900}, 0.48);
        for (int i = 0; i < 5; ++i) air.update(f, 1);
        const std::vector<AtmoParticle> before = air.particles;
        const int live = air.activeCount;
        f.size.width += widen;
        air.update(f, 1);
        int moved = 0;
        for (int i = 0; i < live; ++i) {
            const AtmoParticle &a = before[size_t(i)], &b = air.particles[size_t(i)];
            // Ordinary drift in one frame stays under 10 points, so a larger jump means the flake
            // was placed anew. A new random place may happen to be close to the old one, hence
            // nine tenths below instead of all.
            moved += std::hypot(a.x - b.x, a.y - b.y) > 10;
        }
        if (widen > 80)
            EXPECT_GT(moved, live * 9 / 10);
        else
            EXPECT_EQ(moved, 0);
    }
}

TEST(Atmosphere, FlakesWrapAndRespawnAboveTheTop) {
    Atmosphere air;
    SceneFrame f = frame({1440, 900}, 0.48);
    air.update(f, 1);
    // Y grows upward, so this flake is about to leave at the bottom. At speed 100 it falls about
    // 1.7 points in one frame, which takes it past the edge and back above the top.
    air.particles[0].y = -35.9;
    air.particles[0].speed = 100;
    air.particles[1].x = -39.9;
    air.particles[1].y = 400;
    f.wind = -3; // a strong gust to the left
    air.update(f, 1);
    EXPECT_GE(air.particles[0].y, 900 + 8 - 1);
    EXPECT_LE(air.particles[0].y, 900 + 36);
    EXPECT_GT(air.particles[1].x, 1440);
}

TEST(Atmosphere, DrawsEveryLiveFlake) {
    SpriteBank bank;
    // These are the sprite keys the bank is given for drawing; the rectangles are arbitrary, since
    // only the number of commands is checked.
    for (const char* key : {"atmo.flakeSoft", "atmo.flakeCrystal", "atmo.bokeh", "@glow"})
        bank.uv[key] = {0, 0, 0.1f, 0.1f};
    Canvas canvas(bank, {1440, 900});
    Atmosphere air;
    SceneFrame f = frame({1440, 900}, 0.48, true);
    for (int i = 0; i < 30; ++i) air.update(f, 1);
    canvas.begin({1440, 900}, nullptr, {});
    air.draw(canvas);
    EXPECT_EQ(canvas.commands.size(), size_t(air.activeCount)); // low power: no crystal halos
    air.clear();
    canvas.begin({1440, 900}, nullptr, {});
    air.draw(canvas);
    EXPECT_TRUE(canvas.commands.empty());
    EXPECT_FALSE(air.wakes[0].isLive());
}
