// The snow folk's pool, step, building and reactions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FolkFixture.h"

namespace kestrove {
namespace {

using testing::generatedClip;
using testing::generatedSheet;
using Folk = testing::FolkFixture;
using Resident = Snowfolk::Resident;

TEST_F(Folk, PoolHandsOutItsEightObjectsWithNewIds) {
    // The pool owns eight objects for good and residents only points into it, so a reference from
    // put() stays valid after its resident has left the list. The pool uses ids 1 to 8 itself;
    // from then on each take draws a new one.
    ASSERT_EQ(folk.pool.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(folk.pool[i]->id, int(i) + 1);
    EXPECT_EQ(folk.nextResidentID, 8);

    Resident& first = put(100, 0, 0);
    EXPECT_EQ(first.id, 9);
    EXPECT_EQ(&first, folk.pool[0].get());
    for (int i = 1; i < 8; ++i) put(100 + 50 * i, 0, 0);
    EXPECT_EQ(folk.take(10, 0, nullptr), nullptr);

    // Freeing the third object leaves it as the only one to hand out. Ids 9 to 16 went to the
    // eight puts and the refused take used none up, so the next id is 17. A changed id on the same
    // object is how a stored id can tell an old resident from a new one.
    Resident& third = *folk.residents[2];
    third.skin = 3;
    third.above = 12;
    third.parts = 3;
    third.dressed = 5;
    folk.residents.erase(folk.residents.begin() + 2);
    Resident* again = folk.take(50, 60, nullptr);
    ASSERT_EQ(again, &third);
    EXPECT_EQ(again->id, 17);
    EXPECT_EQ(again->skin, 3); // kept until it is finished again
    EXPECT_EQ(again->above, 12);
    EXPECT_EQ(again->parts, 1);
    EXPECT_EQ(again->dressed, 0);
    EXPECT_FALSE(again->shelf);
    EXPECT_EQ(again->x, 50);
}

TEST_F(Folk, ReachableTakesTheLaterAndTheGrownBox) {
    // Both balls lie at the same spot, so only their order in the list decides, and the later one
    // wins.
    Resident& back = put(300, 0, 0);
    Resident& front = put(300, 0, 0);
    EXPECT_EQ(folk.reachable({300, 5}), &front);
    // A ball is 63 wide, so its square ends 31.5 from the centre. 335.5 is still caught and 337.5
    // is not, which puts the extra margin between 4 and 6 points.
    EXPECT_EQ(folk.reachable({300 + 31.5 + 4, 5}), &front);  // 4 outside the square
    EXPECT_EQ(folk.reachable({300 + 31.5 + 6, 5}), nullptr); // 6 outside
    struct Case {
        const char* name;
        void (*hide)(Resident&);
    };
    for (const Case& c : {Case{"growing in", [](Resident& r) { r.growth = 0.5; }},
                          Case{"tumbling", [](Resident& r) { r.angularVelocity = 1; }},
                          Case{"hopping", [](Resident& r) { r.lifted = true; }},
                          Case{"hidden", [](Resident& r) { r.occluded = true; }}}) {
        // Each case hides the front ball in one way and then restores the whole object, so that
        // the cases don't add up.
        Resident saved = front;
        c.hide(front);
        EXPECT_EQ(folk.reachable({300, 5}), &back) << c.name;
        front = saved;
    }
    folk.carrying = &front;
    EXPECT_EQ(folk.reachable({300, 5}), &back);
}

TEST_F(Folk, CeilingIsLoweredOnlyByFullWidthBars) {
    // A bar across the whole width brings the ceiling down to its lower edge, 770. One covering 79
    // % is ignored and the top of the screen, 800, counts.
    f.avoid = {CGRect(0, 770, 1200, 30)};
    EXPECT_EQ(Snowfolk::ceiling(f), 770);
    f.avoid = {CGRect(0, 770, 0.79 * 1200, 30)};
    EXPECT_EQ(Snowfolk::ceiling(f), 800);
}

TEST_F(Folk, ResidentsRideTheirWindowAndFallWhenTheLeftEdgePasses) {
    // The left edge goes from 200 to 300 and the ball goes along, 500 to 600. When left edge and
    // width change together so that the right end stays at 900, the ball keeps its place on the
    // screen.
    window(5, 200, 400, 600);
    Resident& r = put(500, 400, 5);
    step();
    moveWindow(5, 300, 400, 600);
    step();
    EXPECT_DOUBLE_EQ(r.x, 600);
    EXPECT_EQ(r.shelf, 5u);
    moveWindow(5, 250, 400, 650); // resized at its left edge: the right end stays
    step();
    EXPECT_DOUBLE_EQ(r.x, 600);
    // The right end is still 900, but the left edge is now at 650, right of the ball at 600. The
    // ball falls straight down and remembers the window it came from.
    moveWindow(5, 650, 400, 250);
    step();
    EXPECT_FALSE(r.shelf);
    EXPECT_EQ(r.droppedFrom, 5u);
    EXPECT_EQ(r.vx, 0);
}

TEST_F(Folk, SlidingOffAMovingWindow) {
    struct Case {
        const char* name;
        CGFloat y; // the window's new height
        CGFloat vy;
    } cases[] = {{"a hop", 400, 132}, {"too high: it drops", 770, 0}};
    for (const Case& c : cases) {
        folk.clear();
        // Without this the window of the previous case would still be among the shelves.
        f.shelves = {Shelf::floor(1200)};
        window(5, 200, 400, 600);
        Resident& r = put(780, 400, 5);
        step();
        // The ball rides along from 780 to 760, but the window now ends at 180 + 540 = 720, so it
        // slides off to the right.
        moveWindow(5, 180, c.y, 540); // 20 left, and its right end passes the ball
        step();
        EXPECT_FALSE(r.shelf) << c.name;
        EXPECT_DOUBLE_EQ(r.vx, 31) << c.name;
        EXPECT_NEAR(r.vy, c.vy - 1090 * f.dt, 1e-9) << c.name; // it flies in the same frame
    }
}

TEST_F(Folk, DroppedFromAWindowItLandsOnlyElsewhere) {
    window(5, 200, 400, 600);
    Resident& r = put(500, 410, std::nullopt);
    // It starts 10 points above the window it was dropped from. While droppedFrom names that
    // window, the ball falls through it; landing on another shelf clears the field.
    r.droppedFrom = 5;
    stepFor(1.5);
    EXPECT_EQ(r.shelf, 0u); // the floor always catches it
    EXPECT_FALSE(r.droppedFrom);
}

TEST_F(Folk, RollingGrowsTheBallAndTheDockPushesOut) {
    Resident& r = put(300, 0, 0);
    step();
    EXPECT_EQ(r.rest, 63); // at rest it never grows
    r.vx = 400;
    const CGFloat x0 = r.x;
    step(20);
    // Growth follows the distance covered and not the time, so the test measures the real path,
    // which friction shortens.
    EXPECT_NEAR(r.rest - 63, 0.02 * (r.x - x0), 1e-9); // a point of size for every 50 rolled
    r.vx = 1000;
    r.x = 40;
    // From 63 to the limit of 70 takes 7 / 0.02 = 350 points of rolling. Speed and place are
    // renewed so that neither friction nor the screen edge stops the ball before that.
    for (int i = 0; i < 200 && r.vx != 0; ++i) {
        if (r.vx < 200) r.vx = 1000;
        if (r.x > 1000) r.x = 40;
        step();
    }
    EXPECT_EQ(r.rest, 70);

    folk.clear();
    Shelf dock;
    dock.id = 2;
    dock.kind = ShelfKind::dock;
    dock.x = 400;
    dock.y = 60;
    dock.width = 400;
    dock.spans = {{400, 800}};
    f.shelves.push_back(dock); // the span in front of it: 374...826
    // The ball is 76 points from the left end of the widened span and 376 from the right one, so
    // it is pushed left.
    Resident& ball = put(450, 0, 0);
    step();
    EXPECT_EQ(ball.vx, -70); // toward the nearer end
    for (int i = 0; i < 10; ++i) {
        step();
        // The speed is held at 70 only while the ball is inside the span; once out, it rolls
        // freely and may slow down.
        if (ball.x > 374) {
            EXPECT_EQ(ball.vx, -70);
        }
    }
    stepFor(3);
    EXPECT_LT(ball.x, 374);
}

TEST_F(Folk, RollingIntoTheScreenEdgeTurnsBackAtHalfSpeed) {
    // The ball's centre can't come closer to the edge than its radius, 31.5. In one frame it is
    // put back there, its speed is turned and halved, and friction for that frame applies as well.
    Resident& r = put(32, 0, 0);
    r.vx = -100;
    step();
    EXPECT_NEAR(r.vx, 50 * std::exp(-0.9 * f.dt), 1e-9);
    EXPECT_DOUBLE_EQ(r.x, 31.5);
}

TEST_F(Folk, FastBallsBounceSlowerOnesLand) {
    struct Case {
        // A bounce keeps 0.3 of the vertical speed and 0.8 of the horizontal: -400 becomes 120 and
        // 100 becomes 80. Landing stops the fall and keeps 0.85 of the horizontal speed. The limit
        // between the two lies somewhere from 250 to 400.
        CGFloat vy; // at the moment it meets the floor
        bool bounces;
        CGFloat vyAfter, vxAfter;
    } cases[] = {{-400, true, 120, 80}, {-250, false, 0, 85}};
    for (const Case& c : cases) {
        folk.clear();
        Resident& r = put(600, 3, std::nullopt);
        r.vx = 100;
        // The step applies gravity before the ball meets the floor, so one frame of it is added
        // here to arrive at exactly c.vy.
        r.vy = c.vy + 1090 * f.dt;
        step();
        EXPECT_EQ(!r.shelf, c.bounces) << c.vy;
        EXPECT_NEAR(r.vy, c.vyAfter, 1e-9) << c.vy;
        EXPECT_NEAR(r.vx, c.vxAfter, 1e-9) << c.vy;
        EXPECT_EQ(r.y, 0) << c.vy;
    }
}

TEST_F(Folk, BallsArePushedApart) {
    Resident& a = put(600, 0, 0);
    Resident& b = put(640, 0, 0);
    step();
    // The balls end 0.92 of their 63 points apart, so they still overlap a little. Each gives way
    // by the same 8.98 points, which leaves the sum of their places at 1240.
    EXPECT_NEAR(b.x - a.x, 57.96, 1e-9);
    EXPECT_NEAR(a.x + b.x, 1240, 1e-9);
}

TEST_F(Folk, ASnowmanKeepsAwayFromTheEndOfItsSpan) {
    window(5, 200, 400, 600);
    Resident& man = snowman(238, 400, 5);
    stepFor(2);
    // The usable span starts at 208, 8 points in from the window's edge, and the snowman walks
    // until it is 72 from that end.
    EXPECT_NEAR(man.x, 208 + 72, 1e-6);
    folk.clear();
    Resident& boxed = snowman(238, 400, 5);
    // With a covered area on the way the snowman stays where it is, even though it is too near the
    // end.
    f.avoid = {CGRect(250, 400, 20, 300)};
    stepFor(1);
    EXPECT_EQ(boxed.x, 238);
}

TEST_F(Folk, TumblingSnowmenBreakAtTheClampAndUnderTheTop) {
    struct Case {
        const char* name;
        CGFloat x, y, vx, vy;
    } cases[] = {{"left clamp", 100, 300, -3000, 0}, {"near the top", 600, 800 - 153 - 1, 0, 200}};
    for (const Case& c : cases) {
        folk.clear();
        int breaks = 0;
        folk.onBreak = [&] { ++breaks; };
        // No shelf and a set angular velocity make a snowman a tumbling one. The second case
        // starts 1 point below the height at which its 153 points would touch the top, and rises
        // past it in one frame.
        Resident& man = snowman(c.x, c.y, std::nullopt);
        man.angularVelocity = 1;
        man.vx = c.vx;
        man.vy = c.vy;
        step();
        EXPECT_EQ(breaks, 1) << c.name;
        EXPECT_EQ(count(&Resident::isSnowman), 0) << c.name;
        EXPECT_EQ(count(&Resident::isLooseBall), 2) << c.name;
        ASSERT_TRUE(folk.impact) << c.name;
        // The balls from the wreck wait for the next frame.
        for (const Resident* b : folk.residents) EXPECT_EQ(b->age, 0) << c.name;
    }
}

// Screens narrower than the clamps' margins (run under UBSan too).
TEST_F(Folk, NarrowScreenClampsToTheMiddle) {
    f.size = {100, 800};
    f.shelves = {Shelf::floor(100)};
    Resident& man = snowman(30, 300, std::nullopt);
    man.angularVelocity = 1;
    man.vx = 10;
    step();
    EXPECT_EQ(count(&Resident::isSnowman), 0); // a clamp limit reached: it crashes

    folk.clear();
    f.size = {40, 800};
    f.shelves = {Shelf::floor(40)};
    step();
    Resident& ball = put(10, 0, 0);
    // A ball of 63 is wider than this screen of 40, so the lower limit for its centre would exceed
    // the upper one. The clamp then gives the middle, 20, instead of using limits in the wrong
    // order.
    folk.dodge({{5, 0}, 30, 1}, 0, 200, 0);
    EXPECT_DOUBLE_EQ(ball.x, 20);
    EXPECT_EQ(ball.vy, 470);
    // Nothing is checked afterwards: the frames only have to run through on a screen this narrow.
    step(30);
}

TEST_F(Folk, SkinsTakeTheFirstFreeOutfit) {
    struct Case {
        // The outfit wraps into 0 to 4, negative values too: -3 gives 2 and 7 gives 2. From there
        // the search counts up past the skins in use, so 4 with 4 and 0 taken gives 1. With all
        // five taken the starting skin is used again.
        int outfit;
        std::vector<int> used;
        int skin;
    } cases[] = {{2, {2, 3}, 4}, {4, {4, 0}, 1}, {-3, {}, 2}, {7, {0, 1, 2, 3, 4}, 2}};
    for (const Case& c : cases) {
        folk.clear();
        folk.outfit = c.outfit;
        for (int skin : c.used) snowman(100 + 100 * skin, 0, 0).skin = skin;
        // Three parts, but not yet finished: finish() picks the skin and stamps the completion
        // number that setOutfit later sorts by.
        Resident& r = put(900, 0, 0, 3);
        folk.finish(r);
        EXPECT_EQ(r.skin, c.skin) << c.outfit;
        EXPECT_GT(r.completion, 0u);
    }
}

TEST_F(Folk, OutfitsFollowCompletionOrder) {
    // The last argument is the completion number. The list order is b, c, a on purpose, so that
    // skins given out in list order would fail here.
    Resident& b = snowman(300, 0, 0, 5);
    Resident& c = snowman(500, 0, 0, 9);
    Resident& a = snowman(100, 0, 0, 2);
    Resident& ball = put(700, 0, 0);
    ball.skin = 4;
    folk.setOutfit(1);
    EXPECT_EQ(a.skin, 1);
    EXPECT_EQ(b.skin, 2);
    EXPECT_EQ(c.skin, 3);
    EXPECT_EQ(ball.skin, 4);
    // A value setOutfit(1) would not give, to show that the second call leaves the skins alone.
    a.skin = 0;
    folk.setOutfit(1); // the same value changes nothing
    EXPECT_EQ(a.skin, 0);
    // -1 wraps to 4 for the oldest, and the next one goes on at 0.
    folk.setOutfit(-1);
    EXPECT_EQ(a.skin, 4);
    EXPECT_EQ(b.skin, 0);
}

TEST_F(Folk, TheActionsSnowmanAssemblesWithOneChime) {
    int chimes = 0, ticks = 0;
    folk.onChime = [&] { ++chimes; };
    folk.onTick = [&] { ++ticks; };
    folk.build(f);
    ASSERT_EQ(folk.residents.size(), 1u);
    Resident& r = *folk.residents[0];
    EXPECT_TRUE(r.assembling);
    // The second part arrives between 0.34 and 0.4 s and the third between 0.7 and 0.75 s. The
    // times count from the build, so the loop steps only the difference each time.
    struct Stage {
        double at;
        int parts;
    } stages[] = {{0.34, 1}, {0.4, 2}, {0.7, 2}, {0.75, 3}};
    double t = 0;
    for (const Stage& s : stages) {
        stepFor(s.at - t);
        t = s.at;
        EXPECT_EQ(r.parts, s.parts) << s.at;
    }
    EXPECT_FALSE(r.assembling);
    EXPECT_EQ(chimes, 1);
    EXPECT_EQ(ticks, 0);
}

TEST_F(Folk, DressingTicksThreeTimesInTheFirstPointEightSeconds) {
    int ticks = 0;
    folk.onTick = [&] { ++ticks; };
    Resident& man = snowman(300, 0, 0);
    man.standing = 0;
    man.dressed = 0;
    stepFor(0.8);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(man.dressed, 3);
    EXPECT_EQ(man.celebrate, 0);
    stepFor(0.4);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(man.dressed, 5);
    EXPECT_GT(man.celebrate, 1.1); // the last step cheers
    // A discreet snowman gets all five pieces in a single frame and without a tick.
    man.discreet = true;
    man.dressed = 0;
    step();
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(man.dressed, 5);
}

TEST_F(Folk, AnAssemblingSnowmanThatLosesItsRoomVanishes) {
    folk.build(f);
    Resident& r = *folk.residents[0];
    // The covered area lies over the snowman's foot. The first step only marks it as expired, the
    // next one takes it off the list.
    f.avoid = {CGRect(r.x - 10, r.y, 20, 20)};
    step();
    EXPECT_EQ(r.expires, 0);
    step();
    EXPECT_TRUE(folk.residents.empty());
}

TEST_F(Folk, ReducedMotionBuildsAFinishedDressedSnowmanSilently) {
    int chimes = 0, ticks = 0;
    folk.onChime = [&] { ++chimes; };
    folk.onTick = [&] { ++ticks; };
    f.reducedMotion = true;
    step();
    folk.build(f);
    step();
    ASSERT_EQ(folk.residents.size(), 1u);
    EXPECT_TRUE(folk.residents[0]->isFinishedSnowman());
    EXPECT_EQ(folk.residents[0]->dressed, 5);
    EXPECT_EQ(chimes + ticks, 0);
}

TEST_F(Folk, BuildPrefersAWindowAndTheOtherHalf) {
    window(5, 0, 300, 1200);
    folk.build(f);
    ASSERT_EQ(folk.residents.size(), 1u);
    EXPECT_EQ(folk.residents[0]->shelf, 5u);

    folk.clear();
    // With the newest at 300 of 1200, the next one is built in the right half.
    snowman(300, 300, 5); // the newest stands in the left half
    folk.build(f);
    ASSERT_EQ(folk.residents.size(), 2u);
    EXPECT_GT(folk.residents[1]->x, 900);
    EXPECT_EQ(folk.residents[1]->facing, -1); // toward the middle

    // Refused with three snowmen or a rally.
    folk.build(f);
    folk.build(f);
    EXPECT_EQ(folk.residents.size(), 3u);
    // Back to two snowmen, so that only the rally can be the reason for the refusal.
    folk.residents.pop_back();
    folk.rally = Snowfolk::Rally{};
    folk.build(f);
    EXPECT_EQ(folk.residents.size(), 2u);
}

TEST_F(Folk, StackingAPartChimesAndCompletesTheSnowman) {
    int chimes = 0;
    folk.onChime = [&] { ++chimes; };
    Resident& base = put(300, 0, 0);
    Resident& part = put(300, 50, std::nullopt);
    // The stacked part leaves the stage and its object is free again for a later put(), so `part`
    // must not be used as that ball from here on.
    folk.stack(part, base, false);
    EXPECT_EQ(base.parts, 2);
    EXPECT_FALSE(folk.onStage(&part));
    // The part doesn't jump to its place: `above` starts with the offset from it, here -2.
    EXPECT_DOUBLE_EQ(base.above, 50 + 30 - 82);
    Resident& head = put(300, 80, std::nullopt);
    folk.stack(head, base, true);
    EXPECT_TRUE(base.isFinishedSnowman());
    EXPECT_TRUE(base.discreet);
    EXPECT_EQ(base.celebrate, 0); // silently: no cheer
    EXPECT_EQ(chimes, 1);
    EXPECT_EQ(folk.crumbs.size(), 14u + 28u); // a silent completion bursts twice at its middle
}

TEST_F(Folk, CrumblingWithManyBallsAndAFullCrumbList) {
    cast.heads[2].sheet = generatedSheet({{"head", generatedClip(12)}});
    for (int i = 0; i < 6; ++i) put(100 + 60 * i, 0, 0);
    Resident& man = snowman(900, 300, std::nullopt);
    man.skin = 2;
    man.angularVelocity = 1;
    // A full list, so that crumble() has to choose which crumbs still go in.
    folk.crumbs.resize(Snowfolk::crumbCapacity);
    // Read before the break, because the checks below compare it to prove that nothing was
    // allocated.
    const size_t crumbRoom = folk.crumbs.capacity(), keepsakeRoom = folk.keepsakes.capacity();
    folk.crumble(man);
    EXPECT_EQ(folk.crumbs.size(), Snowfolk::crumbCapacity + 18); // the big ones, none of the 42
    // The six loose balls are cut to three before the two from the wreck join them, which keeps
    // the total at five.
    EXPECT_EQ(count(&Resident::isLooseBall), 3 + 2);
    EXPECT_EQ(folk.residents[0]->x, 100 + 60 * 3); // the oldest went
    ASSERT_EQ(folk.keepsakes.size(), 1u);
    EXPECT_EQ(folk.keepsakes[0].v.dx, -160); // toward the middle
    // Frames of a generated clip are 10 + i wide, so 21 means frame 11, the hat. Its foot is moved
    // to half its width and height.
    EXPECT_EQ(folk.keepsakes[0].frame->size.width, 21);
    EXPECT_EQ(folk.keepsakes[0].frame->foot, (CGPoint{10.5, 15.5})); // turned about its centre

    // Many more breaks: the headroom holds them without a new allocation.
    for (int i = 0; i < 40; ++i) {
        Resident& m = snowman(900, 300, std::nullopt);
        m.angularVelocity = 1;
        folk.crumble(m);
    }
    EXPECT_EQ(folk.crumbs.capacity(), crumbRoom);
    EXPECT_EQ(folk.keepsakes.capacity(), keepsakeRoom);
    EXPECT_LE(folk.crumbs.size(), Snowfolk::crumbCapacity + Snowfolk::crumbHeadroom);

    // Quiet: no hat, no crumbs, but the two balls still fly.
    folk.clear();
    f.reducedMotion = true;
    // crumble() gets no frame, so a step has to bring the new setting to the folk first.
    step();
    Resident& still = snowman(600, 0, 0);
    still.angularVelocity = 1;
    folk.crumble(still);
    EXPECT_TRUE(folk.keepsakes.empty());
    EXPECT_TRUE(folk.crumbs.empty());
    ASSERT_EQ(folk.residents.size(), 2u);
    EXPECT_NE(folk.residents[0]->vx, 0);
}

TEST_F(Folk, APunchThrowsHatAndArmsAndSplitsTheSnowman) {
    struct Case {
        // The hat is frame 11, or the last frame of a shorter clip, and is thrown before the two
        // arms. Without a head sheet only the arms fly.
        const char* name;
        int frames; // of the head clip
        size_t keepsakes;
        int hatFrame;
    } cases[] = {{"twelve frames", 12, 3, 11}, {"a short clip", 5, 3, 4}, {"no head sheet", 0, 2, -1}};
    for (const Case& c : cases) {
        folk.clear();
        cast.heads[1].sheet = c.frames ? generatedSheet({{"head", generatedClip(c.frames)}}) : nullptr;
        Resident& man = snowman(600, 0, 0);
        man.skin = 1;
        folk.scatter({560, 10}, 1);
        EXPECT_EQ(folk.keepsakes.size(), c.keepsakes) << c.name;
        if (c.hatFrame >= 0) {
            EXPECT_EQ(folk.keepsakes[0].frame->size.width, 10 + c.hatFrame) << c.name;
        }
        // The snowman's own object lives on as its bottom ball, 84 in size; the other two balls
        // are taken from the pool.
        EXPECT_TRUE(man.isLooseBall()) << c.name;
        EXPECT_EQ(man.looseSize, 84) << c.name;
        EXPECT_GT(man.vx, 0) << c.name; // away from the punch
        EXPECT_EQ(count(&Resident::isLooseBall), 3) << c.name;
    }

    // The list makes room by dropping the oldest while it holds 24 or more.
    folk.clear();
    // Each new keepsake first cuts the list to 23, so however many are thrown, it ends at 24.
    folk.keepsakes.resize(30);
    const size_t room = folk.keepsakes.capacity();
    snowman(600, 0, 0);
    folk.scatter({560, 10}, 1);
    EXPECT_EQ(folk.keepsakes.size(), 24u);
    EXPECT_EQ(folk.keepsakes.capacity(), room);

    // Outer ring: only finished snowmen wobble; with more than 4 loose balls the snowman just goes.
    folk.clear();
    Resident& far = snowman(600 + 150, 0, 0);
    Resident& figure = put(600 - 150, 0, 0, 2);
    folk.scatter({600, 0}, 1);
    EXPECT_EQ(far.hit, 0.34);
    EXPECT_EQ(figure.hit, 0);
    folk.clear();
    // Five loose balls are already the most, so the snowman leaves no pieces and only these five
    // remain.
    for (int i = 0; i < 5; ++i) put(100 + 60 * i, 0, 0);
    snowman(900, 0, 0);
    folk.scatter({900, 0}, 1);
    EXPECT_EQ(folk.residents.size(), 5u);
}

TEST_F(Folk, ThumpsKnockBallsAndWobbleSnowmen) {
    Resident& ball = put(500, 0, 0);
    Resident& man = snowman(400, 0, 0);
    // A reach that is not a finite positive number must do nothing. NaN in particular would
    // otherwise spread through the distance into speeds and places.
    for (CGFloat reach : {std::nan(""), 0.0, -5.0, std::numeric_limits<CGFloat>::infinity()}) {
        folk.jolt({450, 0}, reach);
        EXPECT_TRUE(ball.shelf) << reach;
        EXPECT_EQ(man.hit, 0) << reach;
    }
    // Both stand 50 points from the thump, half its reach. The ball is thrown up and away from it,
    // while the snowman keeps its shelf and only wobbles.
    folk.jolt({450, 0}, 100);
    EXPECT_FALSE(ball.shelf);
    EXPECT_DOUBLE_EQ(ball.vx, 45);
    EXPECT_DOUBLE_EQ(ball.vy, 205);
    EXPECT_DOUBLE_EQ(man.hit, 0.3);
}

TEST_F(Folk, CheersReachTheNearOnesOrTheNearest) {
    Resident& a = snowman(300, 0, 0);
    Resident& b = snowman(640, 0, 0);
    step();
    folk.celebrateSnowman({0, 0}); // 300 and 640 away: only the nearest within 450
    EXPECT_EQ(a.celebrate, 1.6);
    EXPECT_EQ(b.celebrate, 0);
    EXPECT_EQ(folk.sparks.size(), 16u);
    // Set to zero so that the sum below shows any new cheer. From 2000 even the nearer snowman is
    // 1360 away, far beyond 450.
    a.celebrate = 0;
    folk.celebrateSnowman({2000, 0});
    EXPECT_EQ(a.celebrate + b.celebrate, 0);
}

TEST_F(Folk, ClearSnowmenKeepsTheLooseBalls) {
    Resident& ball = put(100, 0, 0);
    snowman(400, 0, 0);
    // This one is still assembling, and it is cleared like the finished one.
    folk.build(f);
    folk.clearSnowmen();
    ASSERT_EQ(folk.residents.size(), 1u);
    EXPECT_EQ(folk.residents[0], &ball);
    EXPECT_EQ(folk.crumbs.size(), 16u);
}

TEST_F(Folk, Queries) {
    EXPECT_FALSE(folk.highestHat());
    folk.build(f);
    ASSERT_TRUE(folk.highestHat()); // an assembling snowman counts
    EXPECT_DOUBLE_EQ(*folk.highestHat(), 186);
    Resident& man = snowman(300, 0, 0);
    // A target must have stood for 25 s, the limit included, and must not be in the user's hand.
    man.standing = 24.9;
    EXPECT_FALSE(folk.oldestTarget());
    man.standing = 25;
    ASSERT_TRUE(folk.oldestTarget());
    EXPECT_EQ(folk.oldestTarget()->id, man.id);
    folk.carrying = &man;
    EXPECT_FALSE(folk.oldestTarget());
}

// A busy minute of folk: the same frames give the same folk.
std::vector<double> busyRun() {
    // Cast, folk and snow are made anew for each run, so nothing can carry over from the first to
    // the second.
    Cast cast;
    cast.heads[0].sheet = generatedSheet({{"head", generatedClip(12)}});
    Snowfolk folk(cast);
    SnowPack pack;
    SceneFrame f;
    f.size = {1200, 800};
    f.dt = 1.0 / 60;
    f.shelves = {Shelf::floor(1200), Shelf::window(5, CGRect(200, 100, 700, 300), 0)};
    std::vector<double> trace;
    for (int i = 0; i < 3600; ++i) {
        // Time comes from the frame number and not from a clock, which would differ between runs.
        f.time = i / 60.0;
        // The window swings 150 points to either side, so that residents ride it and slide off.
        f.shelves[1] = Shelf::window(5, CGRect(200 + 150 * std::sin(f.time), 100, 700, 300), 0);
        // The different intervals mix building, thumps, punches and dodging; in frame 450 a thump
        // and a punch meet. They all come before the update, in this fixed order.
        if (i % 600 == 10) folk.build(f);
        if (i % 300 == 150) folk.jolt({500, 400}, 300);
        if (i % 900 == 450) folk.scatter({550, 400}, 1);
        if (i % 200 == 100) folk.dodge({{600, 0}, 120, 1}, 0, 240, 500);
        folk.update(f, pack);
        for (const Snowfolk::Resident* r : folk.residents) {
            trace.push_back(r->x);
            trace.push_back(r->y);
            trace.push_back(r->parts);
        }
        trace.push_back(double(folk.crumbs.size()));
    }
    return trace;
}

TEST(SnowfolkRun, SameFramesSameFolk) {
    const std::vector<double> a = busyRun();
    // Compared exactly, without a tolerance: whatever chance the folk use must start the same in
    // each new Snowfolk.
    EXPECT_EQ(a, busyRun());
    // Two empty stages would be equal too. A frame adds three values for each resident and one for
    // the crumbs, so this asks for more than one resident on average.
    EXPECT_GT(a.size(), 3600u * 4);
}

} // namespace
} // namespace kestrove
