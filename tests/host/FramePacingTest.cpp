/*
 * Checks how a frame rate is chosen and how frames are spaced, with times passed in as plain
 * numbers so that nothing waits. chooseFPS turns fixed conditions into a rate. adjustFPS does so
 * for live inputs, remembers the tails that follow a hold or an animation, and stores targetFPS,
 * which frameDue uses for its interval. needsRateCheck says when adjustFPS should be called again.
 */
#include "host/FramePacing.h"

#include <gtest/gtest.h>

namespace kestrove {
namespace {

using C = FramePacing::RateConditions;

C base(int fps, int maxRate = 60) {
    C c;
    c.fps = fps;
    c.maxRate = maxRate;
    return c;
}

struct RateCase {
    const char* what;
    C conditions;
    int expected;
};

TEST(FramePacingTest, RateTable) {
    auto with = [](C c, auto change) {
        change(c);
        return c;
    };
    // 24 is kept where the refresh rate is a multiple of 24, as 120 and 144 are; at 60 or 75 it
    // becomes 20. Blank and settled win over a boost or a reveal. A boost also wins over reduced
    // motion, but a reveal does not.
    const RateCase cases[] = {
        {"24 on 60 Hz is 20", base(24), 20},
        {"24 on 120 Hz stays 24", base(24, 120), 24},
        {"24 on 144 Hz stays 24", base(24, 144), 24},
        {"24 on 75 Hz is 20", base(24, 75), 20},
        {"30 not lively", base(30), 30},
        {"60 not lively caps at 30", base(60), 30},
        {"60 lively", with(base(60), [](C& c) { c.lively = true; }), 60},
        {"30 lively", with(base(30), [](C& c) { c.lively = true; }), 30},
        {"24 lively on 60 Hz", with(base(24), [](C& c) { c.lively = true; }), 20},
        {"economy 60 lively on 120 Hz", with(base(60, 120), [](C& c) { c.lively = c.economy = true; }), 24},
        {"economy 30 on 60 Hz", with(base(30), [](C& c) { c.economy = true; }), 20},
        {"low power mode 60 on 48 Hz", with(base(60, 48), [](C& c) { c.lowPowerMode = true; }), 24},
        {"reduce motion", with(base(60, 120), [](C& c) { c.lively = c.reduced = true; }), 20},
        {"reduce motion 24 on 120 Hz", with(base(24, 120), [](C& c) { c.reduced = true; }), 20},
        {"blank", with(base(60), [](C& c) { c.blank = c.boosted = true; }), 10},
        {"settled", with(base(60), [](C& c) { c.settled = c.revealing = true; }), 8},
        {"boosted ignores fps and reduce", with(base(24), [](C& c) { c.boosted = c.reduced = true; }), 60},
        {"boosted in low power mode", with(base(60), [](C& c) { c.boosted = c.lowPowerMode = true; }), 30},
        {"revealing", with(base(24), [](C& c) { c.revealing = true; }), 60},
        {"revealing in low power mode", with(base(30, 48), [](C& c) { c.revealing = c.lowPowerMode = true; }),
         24},
        {"revealing with reduce motion", with(base(30), [](C& c) { c.revealing = c.reduced = true; }), 20},
    };
    for (const RateCase& c : cases) EXPECT_EQ(FramePacing::chooseFPS(c.conditions), c.expected) << c.what;
}

TEST(FramePacingTest, DueFramesKeepTheGridAndReanchorAfterAStall) {
    FramePacing p;
    // The next time is counted from the planned one, so small delays do not add up: the frame
    // planned for 10.10 and drawn at 10.13 is followed by 10.15. At 10.5 the plan is 0.35 behind,
    // more than an interval, so counting restarts there.
    p.targetFPS = 20; // interval 0.05
    EXPECT_TRUE(p.frameDue(10.0, 10.0));
    EXPECT_DOUBLE_EQ(p.nextFrame, 10.05);       // first frame: late by more than an interval
    EXPECT_FALSE(p.frameDue(10.0490, 10.0490)); // 1 ms early
    EXPECT_TRUE(p.frameDue(10.0496, 10.0496));  // 0.4 ms early still draws
    EXPECT_DOUBLE_EQ(p.nextFrame, 10.10);       // on the grid, not at the tick's time
    EXPECT_TRUE(p.frameDue(10.13, 10.13));      // a little late: grid kept
    EXPECT_DOUBLE_EQ(p.nextFrame, 10.15);
    // A stall of several intervals: one frame, then the schedule restarts from it.
    EXPECT_TRUE(p.frameDue(10.5, 10.5));
    EXPECT_DOUBLE_EQ(p.nextFrame, 10.55);
    EXPECT_FALSE(p.frameDue(10.52, 10.52)); // no catch-up burst
}

TEST(FramePacingTest, ZeroTargetTimestampPacesOnNowAndZeroRateDrawsNothing) {
    FramePacing p;
    // The rate starts at 0, and at 0 no frame is due. With a target timestamp of 0, now is used:
    // 7.0 + 0.1 = 7.1.
    EXPECT_FALSE(p.frameDue(5.0, 5.0));
    p.targetFPS = 10;
    EXPECT_TRUE(p.frameDue(0, 7.0));
    EXPECT_DOUBLE_EQ(p.nextFrame, 7.1);
    p.invalidate();
    EXPECT_EQ(p.targetFPS, 0);
    EXPECT_FALSE(p.frameDue(0, 8.0));
}

FramePacing::RateInputs visible(int fps) {
    FramePacing::RateInputs in;
    in.hasOverlay = in.anyPanelVisible = in.anyCanvasRecords = true;
    in.fps = fps;
    in.maxRate = 60;
    return in;
}

TEST(FramePacingTest, HoldingBoostsUntilItsTailExpires) {
    FramePacing p;
    auto in = visible(24);
    EXPECT_TRUE(p.adjustFPS(in, 1.0));
    EXPECT_EQ(p.targetFPS, 20);
    EXPECT_EQ(p.nextFrame, 0);

    in.holding = true;
    EXPECT_TRUE(p.adjustFPS(in, 2.0));
    EXPECT_EQ(p.targetFPS, 60);

    in.holding = false; // released: 0.8 s tail
    // The result tells whether the rate changed. It stays at 60 here, but this call starts the
    // tail, 3.0 + 0.8 = 3.8, and 3.8 itself already counts as expired.
    EXPECT_FALSE(p.adjustFPS(in, 3.0));
    EXPECT_EQ(p.targetFPS, 60);
    EXPECT_DOUBLE_EQ(p.boostExpiry, 3.8);
    EXPECT_FALSE(p.needsRateCheck({}, 3.7));
    EXPECT_TRUE(p.needsRateCheck({}, 3.8));
    EXPECT_TRUE(p.adjustFPS(in, 3.8));
    EXPECT_EQ(p.targetFPS, 20);
    EXPECT_EQ(p.boostExpiry, std::numeric_limits<double>::infinity());

    in.lowPowerMode = true;
    in.dragging = true;
    p.adjustFPS(in, 5.0);
    EXPECT_EQ(p.targetFPS, 30);
}

TEST(FramePacingTest, TakeoverAnimationRevealsThenSettles) {
    FramePacing p;
    auto in = visible(30);
    in.performing = true; // a cover rising
    p.adjustFPS(in, 1.0);
    EXPECT_EQ(p.targetFPS, 60);
    in.performing = false;
    // Rest wins over the reveal's tail, which starts with the call at 2.0 and ends at 2.8, so 2.5
    // is inside it and 2.9 is past it.
    in.visibleTakeoversRest = true; // resting on every visible display
    p.adjustFPS(in, 2.0);
    EXPECT_EQ(p.targetFPS, 8);
    in.visibleTakeoversRest = false; // cover gone, tail still revealing
    p.adjustFPS(in, 2.5);
    EXPECT_EQ(p.targetFPS, 60);
    p.adjustFPS(in, 2.9);
    EXPECT_EQ(p.targetFPS, 30);

    FramePacing::RateInputs hidden;
    hidden.hasOverlay = true;
    hidden.fps = 30;
    p.adjustFPS(hidden, 3.0);
    EXPECT_EQ(p.targetFPS, 10);
}

TEST(FramePacingTest, TickTriggersOnChangesAndCalm) {
    FramePacing p;
    auto in = visible(60);
    in.lively = true;
    p.adjustFPS(in, 1.0);
    // Seeing something lively restarts the calm period, so it is counted from 1.5 and not from
    // 1.0; the order of these calls matters.
    EXPECT_FALSE(p.needsRateCheck(
        {.windowMoving = false, .performing = false, .anyGripped = false, .anyLively = true}, 1.5));
    EXPECT_FALSE(p.needsRateCheck({}, 2.2)); // calm for 0.7 s
    EXPECT_TRUE(p.needsRateCheck({}, 2.31)); // calm for more than 0.8 s
    // Each of these flags differs from what adjustFPS last saw, so a check is due at once, without
    // waiting for calm.
    EXPECT_TRUE(p.needsRateCheck({.windowMoving = true}, 2.0));
    EXPECT_TRUE(p.needsRateCheck({.performing = true}, 2.0));
    EXPECT_TRUE(p.needsRateCheck({.anyGripped = true}, 2.0));

    FramePacing q;
    q.adjustFPS(visible(60), 1.0);
    EXPECT_TRUE(q.needsRateCheck({.anyLively = true}, 1.1)); // became lively
}

} // namespace
} // namespace kestrove
