// Whatever a visitor starts it ends: each run lasts its length and no longer, at any frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "visitors/folk/Hearth.h"
#include "visitors/holiday/AlpineLift.h"
#include "visitors/holiday/Sleigh.h"
#include "visitors/holiday/Yeti.h"
#include "visitors/pet/Plow.h"
#include "world/SnowPack.h"

namespace kestrove {
namespace {

constexpr CGSize stage{1200, 600};

SceneFrame frame(CGFloat dt = 1.0 / 30) {
    SceneFrame f;
    f.size = stage;
    f.dt = dt;
    f.shelves = {Shelf::floor(stage.width)};
    return f;
}

// Steps `step` with `f` while `on` holds, for at most `limit` seconds; the seconds it took.
CGFloat lasts(const SceneFrame& f, const std::function<bool()>& on, const std::function<void()>& step,
              CGFloat limit = 120) {
    CGFloat t = 0;
    while (on() && t < limit) {
        step();
        t += f.dt;
    }
    return t;
}

TEST(VisitorRuns, SleighYetiAndCableCarGoHome) {
    Cast cast;
    SnowPack pack;
    for (CGFloat dt : {1.0 / 60, 1.0 / 8}) {
        const SceneFrame f = frame(dt);
        Sleigh sleigh(cast);
        sleigh.send(f, std::nullopt, true);
        EXPECT_NEAR(lasts(
                        f, [&] { return sleigh.isFlying; }, [&] { sleigh.update(f, pack); }),
                    8, dt + 1e-9);
        SceneFrame still = f;
        still.reducedMotion = true;
        sleigh.send(still, std::nullopt, true);
        EXPECT_NEAR(lasts(
                        f, [&] { return sleigh.isFlying; }, [&] { sleigh.update(still, pack); }),
                    11, dt + 1e-9);

        // Down the rope, a look round, a roar, a gloat and up again (without sheets in one go, the rope
        // pulled up after it): each of its six phases ends within a frame of its time.
        Yeti yeti(cast);
        yeti.send(f, std::nullopt);
        ASSERT_TRUE(yeti.visit);
        EXPECT_NEAR(lasts(
                        f, [&] { return yeti.visit.has_value(); }, [&] { yeti.update(f); }),
                    1.65 + 0.74 + 2.5 + 1.9 + 1.32 + 0.6, 6 * dt + 1e-9);

        AlpineLift lift;
        ASSERT_TRUE(lift.send(f, false));
        const CGFloat duration = lift.duration;
        EXPECT_GE(duration, 22);
        EXPECT_LE(duration, 28);
        EXPECT_FALSE(lift.send(f, false)); // one crossing at a time
        EXPECT_EQ(lift.duration, duration);
        EXPECT_NEAR(lasts(
                        f, [&] { return lift.isPassing; }, [&] { lift.update(f, 0.5); }),
                    duration + 1.9, dt + 1e-9);
        EXPECT_EQ(lift.elapsed, 0);
    }

    // A display that changes its width ends the crossing at once; a heart and a puff fade.
    AlpineLift lift;
    SceneFrame f = frame();
    lift.send(f, false);
    lift.blink = 0.95;
    lift.puff = AlpineLift::Puff{{10, 10}, 0};
    for (int i = 0; i < 30; ++i) lift.update(f, 0);
    EXPECT_EQ(lift.blink, 0);
    EXPECT_FALSE(lift.puff);
    f.size.width += 1;
    lift.update(f, 0);
    EXPECT_TRUE(lift.isPassing);
    f.size.width += 1.5;
    lift.update(f, 0);
    EXPECT_FALSE(lift.isPassing);
}

TEST(VisitorRuns, FrostThawsOnceThereIsNothingToWipe) {
    const SceneFrame f = frame();
    Hearth hearth;
    auto step = [&] { hearth.update(f, false, 0); };
    auto up = [&] { return hearth.ice.has_value(); };

    // The director's sheet creeps in over 3 s and waits to be wiped; wiped, it thaws in 1.1 s.
    hearth.coldSnap(f);
    ASSERT_TRUE(hearth.ice && hearth.ice->story);
    EXPECT_NEAR(lasts(
                    f, [&] { return hearth.ice->phase == IceSheet::Phase::idleCreeping; }, step),
                3, 2 * f.dt);
    EXPECT_EQ(hearth.ice->phase, IceSheet::Phase::idleAwake);
    for (int i = 0; i < 300; ++i) step();
    ASSERT_TRUE(hearth.ice);
    EXPECT_FALSE(hearth.ice->thawing);
    SceneFrame wipe = f;
    wipe.pointer.isInside = true;
    for (int i = 0; i < 3000 && !hearth.ice->thawing; ++i) { // rows across the glass
        wipe.pointer.point = {30.0 * (i % 40), 60.0 + 100 * ((i / 40) % 6)};
        hearth.update(wipe, false, 0);
    }
    EXPECT_TRUE(hearth.ice->thawing);
    EXPECT_NEAR(lasts(f, up, step), 1.1, 2 * f.dt);

    // The idle sheet creeps in over 9 s and rests until it is woken; then it waits to be wiped.
    hearth.ice.emplace(f, false);
    lasts(
        f, [&] { return hearth.ice->phase == IceSheet::Phase::idleCreeping; }, step);
    EXPECT_NEAR(hearth.ice->creep, 1, 1e-9);
    EXPECT_EQ(hearth.ice->phase, IceSheet::Phase::idleResting);
    for (int i = 0; i < 1800; ++i) step();
    ASSERT_TRUE(hearth.ice);
    EXPECT_EQ(hearth.ice->phase, IceSheet::Phase::idleResting);
    hearth.ice->wake();
    for (int i = 0; i < 300; ++i) step();
    ASSERT_TRUE(hearth.ice);
    hearth.thawFrost();
    EXPECT_NEAR(lasts(f, up, step), 1.1, 2 * f.dt);

    // Woken before any frost shows, and a double click: it thaws at once.
    hearth.ice.emplace(f, false);
    hearth.ice->wake();
    EXPECT_TRUE(hearth.ice->thawing);
    EXPECT_NEAR(lasts(f, up, step), 1.1, 2 * f.dt);
    hearth.ice.emplace(f, false);
    SceneFrame click = f;
    click.pointer.isInside = click.pointer.doubleClicked = true;
    hearth.update(click, false, 0);
    EXPECT_TRUE(hearth.ice->thawing);

    // Another screen size drops it; under reduced motion it rests at once and goes at once when it thaws.
    SceneFrame other = f;
    other.size.height = 700;
    hearth.update(other, false, 0);
    EXPECT_FALSE(hearth.ice);
    SceneFrame still = f;
    still.reducedMotion = true;
    hearth.ice.emplace(still, false);
    EXPECT_EQ(hearth.ice->phase, IceSheet::Phase::idleResting);
    hearth.thawFrost();
    hearth.update(still, false, 0);
    EXPECT_FALSE(hearth.ice);
}

TEST(VisitorRuns, CoverRisesRestsAndIsDugAway) {
    Cast cast;
    SnowPack pack;
    struct Case {
        CGFloat height;
        bool fast, reduced, enabled;
        CGFloat wakeAfter; // seconds after the start; the cover rests from its rising time on
        CGFloat rising, clearing;
    };
    // Clearing a full cover: 0.62 s, then 1.77 s for every lane above the bottom one, 2 s for the bottom
    // lane, less 0.12 s, then the fall of the highest roof past the bottom, sqrt(2 (H + 60) / 2300) + 0.16 s.
    const auto fall = [](CGFloat h) { return std::sqrt(2 * (h + 60) / 2300) + 0.16; };
    const Case cases[] = {
        {600, false, false, true, 30, 13, 0.62 + 2 * 1.77 + 2 - 0.12 + fall(600)},
        {300, false, false, true, 30, 13, 0.62 + 1.77 + 2 - 0.12 + fall(300)},
        {300, true, false, true, 30, 2.4, 0.62 + 1.77 + 2 - 0.12 + fall(300)},
        {600, false, false, true, 1, 13, 0.62 + 2 - 0.12 + fall(600)}, // woken low: one lane to dig
        {600, false, true, true, 30, 0.55, 0.85},                      // reduced: a fade
        {600, false, false, false, 30, 13, 0.85},                      // no plow: a fade
    };
    for (const Case& c : cases) {
        SceneFrame f = frame();
        f.size.height = c.height;
        f.reducedMotion = c.reduced;
        Plow plow(cast);
        plow.setEnabled(c.enabled);
        plow.beginIdleBlanket(f, c.fast);
        ASSERT_TRUE(plow.cover);
        auto rising = [&] { return plow.cover->phase == Cover::Phase::rising; };
        if (c.wakeAfter > c.rising) {
            EXPECT_NEAR(lasts(f, rising, [&] { plow.update(f, pack); }), c.rising, f.dt + 1e-9) << c.height;
            EXPECT_EQ(plow.cover->phase, Cover::Phase::resting);
            EXPECT_EQ(plow.cover->top, std::vector<CGFloat>(361, c.height + 40));
            for (int i = 0; i < 600; ++i) plow.update(f, pack); // it rests as long as the user is away
            EXPECT_EQ(plow.cover->phase, Cover::Phase::resting);
        } else {
            for (CGFloat t = 0; t < c.wakeAfter; t += f.dt) plow.update(f, pack);
        }
        plow.wakeIdleBlanket(f);
        EXPECT_EQ(plow.cover->phase, Cover::Phase::clearing);
        EXPECT_NEAR(lasts(
                        f, [&] { return plow.cover.has_value(); }, [&] { plow.update(f, pack); }),
                    c.clearing, f.dt + 1e-9)
            << c.height << " woken after " << c.wakeAfter;
    }

    // A hurried clearing is quicker; a resize removes the cover at once.
    SceneFrame f = frame();
    Plow plow(cast);
    plow.beginIdleBlanket(f, false);
    plow.wakeIdleBlanket(f);
    plow.cover->hurried = true;
    plow.cover->tempo = 1.5;
    const CGFloat hurried = lasts(
        f, [&] { return plow.cover.has_value(); }, [&] { plow.update(f, pack); });
    EXPECT_LT(hurried, 0.62 + 1.77 + 2 - 0.12 + fall(600));
    plow.beginIdleBlanket(f, false);
    SceneFrame other = f;
    other.size.width = 1000;
    plow.update(other, pack);
    EXPECT_FALSE(plow.cover);
}

TEST(VisitorRuns, CoverDrawsItsDrift) {
    Cast cast;
    SnowPack pack;
    SpriteBank bank;
    Canvas canvas(bank, stage);
    Plow plow(cast);
    const SceneFrame f = frame();
    canvas.begin(stage, nullptr, {});
    plow.draw(canvas);
    EXPECT_TRUE(canvas.commands.empty());

    plow.beginIdleBlanket(f, false);
    for (int i = 0; i < 30 * 14; ++i) plow.update(f, pack);
    ASSERT_EQ(plow.cover->phase, Cover::Phase::resting);
    canvas.begin(stage, nullptr, {});
    plow.draw(canvas);
    ASSERT_EQ(canvas.commands.size(), 1u);
    EXPECT_EQ(canvas.commands[0].uv[0], -4); // one drift layer
    ASSERT_EQ(canvas.drifts.size(), 361u);   // its crest, no lanes
    for (const Float2& d : canvas.drifts) EXPECT_EQ(d[0], 640);
    EXPECT_EQ(canvas.commands[0].color0[0], RGBA::rgb8(60, 123, 176).r());

    // Falling in at the end of its clearing: the crest and one row per dug lane.
    plow.wakeIdleBlanket(f);
    for (int i = 0; i < 30 * 6.6; ++i) plow.update(f, pack);
    ASSERT_TRUE(plow.cover);
    canvas.begin(stage, nullptr, {});
    plow.draw(canvas);
    ASSERT_EQ(canvas.drifts.size(), 361u * (1 + 3));
    EXPECT_LT(canvas.drifts[180][0], 610);
}

} // namespace
} // namespace kestrove
