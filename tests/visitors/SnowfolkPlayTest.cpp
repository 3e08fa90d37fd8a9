// The snow folk in hand, sprinkled, rallied and fighting.
#include <gtest/gtest.h>

#include <cmath>

#include "FolkFixture.h"

namespace kestrove {
namespace {

using Resident = Snowfolk::Resident;

struct Play : testing::FolkFixture {
    int chimes = 0, throws = 0, breaks = 0;
    Play() {
        folk.onChime = [this] { ++chimes; };
        folk.onThrow = [this] { ++throws; };
        folk.onBreak = [this] { ++breaks; };
        step();
    }
    // One frame with the pointer at p, the button down or up.
    void hand(CGPoint p, bool down) {
        f.pointer.isInside = true;
        f.pointer.point = p;
        f.pointer.primaryDown = f.pointer.leftDown = down;
        step();
    }
    // Drags from `from` by `by` over `frames` frames, then lets go there.
    void drag(CGPoint from, CGVector by, int frames) {
        ASSERT_TRUE(folk.press(from, false, false));
        for (int i = 1; i <= frames; ++i) hand(from + by * (double(i) / frames), true);
        folk.release(from + by);
        hand(from + by, false);
    }
};

TEST_F(Play, ATapMakesASnowmanLaughASecondBreaksIt) {
    Resident& man = snowman(400, 0, 0);
    ASSERT_TRUE(folk.press({400, 50}, false, false));
    EXPECT_EQ(folk.carrying, &man);
    folk.release(CGPoint{403, 50});
    EXPECT_FALSE(folk.carrying);
    EXPECT_EQ(man.laugh, 0.86);
    EXPECT_EQ(chimes, 1);
    ASSERT_TRUE(folk.tapped);
    step();
    EXPECT_TRUE(folk.press({400, 50}, false, false)); // within 0.5 s
    EXPECT_EQ(breaks, 1);

    // A tap stamped in the future (another clock) is no recent tap.
    folk.clear();
    Resident& other = snowman(400, 0, 0);
    folk.tapped = Snowfolk::Tap{other.id, folk.now + 10};
    EXPECT_TRUE(folk.press({400, 50}, false, false));
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(folk.carrying, &other);
    folk.letGo();

    // Option or a double click break at once; a figure only wobbles.
    EXPECT_TRUE(folk.press({400, 50}, true, false));
    EXPECT_EQ(breaks, 2);
    folk.clear();
    Resident& figure = put(400, 0, 0, 2);
    EXPECT_TRUE(folk.press({400, 50}, false, false));
    EXPECT_EQ(figure.hit, 0.4);
    EXPECT_FALSE(folk.carrying);
}

TEST_F(Play, ABallHopsOutOfAClickAndIsSetDownWhenMoved) {
    Resident& ball = put(400, 0, 0);
    drag({400, 30}, {4, 0}, 4); // moved 4 points: a click
    EXPECT_EQ(throws, 1);
    EXPECT_FALSE(ball.shelf);
    EXPECT_NEAR(std::abs(ball.vx), 155, 35 + 1e-9);
    folk.clear();
    Resident& other = put(400, 0, 0);
    drag({400, 30}, {6, 0}, 6); // moved 6: set down on the snow below the pointer
    EXPECT_EQ(throws, 1);
    EXPECT_EQ(other.shelf, 0u);
    EXPECT_DOUBLE_EQ(other.x, 406);
}

TEST_F(Play, ABallDroppedOnABallIsStackedUnlessThreeSnowmenStand) {
    Resident& base = put(400, 0, 0);
    Resident& ball = put(800, 0, 0);
    drag({800, 30}, {-400, 50}, 40);
    EXPECT_EQ(base.parts, 2);
    EXPECT_FALSE(folk.onStage(&ball));
    EXPECT_EQ(chimes, 1);

    folk.clear();
    for (int i = 0; i < 3; ++i) snowman(100 + 150 * i, 0, 0);
    Resident& lone = put(700, 0, 0);
    put(1000, 0, 0);
    drag({1000, 30}, {-300, 50}, 30);
    EXPECT_EQ(lone.parts, 1);
}

TEST_F(Play, FlungBallsAreCappedAndStrike) {
    Resident& ball = put(200, 300, std::nullopt);
    int strikes = 0;
    folk.onStrike = [&](CGPoint, CGVector) { return ++strikes == 3; };
    ASSERT_TRUE(folk.press({200, 320}, false, false));
    for (int i = 1; i <= 4; ++i) hand({200.0 + 50 * i, 320}, true); // 3200 points a second
    folk.release(CGPoint{400, 320});
    hand({400, 320}, false);
    EXPECT_NEAR(ball.vx, 1500, 1e-6);
    EXPECT_NEAR(ball.thrown, 2.5 - f.dt, 1e-9); // it may strike for 2.5 s
    step(3);
    EXPECT_EQ(strikes, 3);
    EXPECT_EQ(ball.expires, 0); // taken: it bursts
}

TEST_F(Play, ThreeQuickStrokesBreakACarriedSnowman) {
    snowman(600, 0, 0);
    ASSERT_TRUE(folk.press({600, 50}, false, false));
    const CGFloat xs[] = {600, 560, 520, 480, 440, 400, 440, 480, 520, 560, 600, 560, 520, 480, 440, 400};
    for (CGFloat x : xs) hand({x, 50}, true); // 2560 points a second, 40 a frame
    EXPECT_EQ(breaks, 1);
}

TEST_F(Play, ASnowmanLetGoFastTumblesSlowlyIsSetDown) {
    window(5, 300, 200, 600);
    window(6, 500, 290, 300);
    struct Case {
        CGFloat speed;
        bool tumbles;
    } cases[] = {{400, true}, {300, false}};
    for (const Case& c : cases) {
        folk.clear();
        Resident& man = snowman(600, 200, 5);
        ASSERT_TRUE(folk.press({600, 250}, false, false));
        const CGFloat rise = c.speed * f.dt * 20;
        for (int i = 1; i <= 20; ++i) hand({600, 250 + c.speed * f.dt * i}, true); // upward
        folk.release(CGPoint{600, 250 + rise});
        hand({600, 250 + rise}, false);
        EXPECT_EQ(man.angularVelocity.has_value(), c.tumbles) << c.speed;
        if (!c.tumbles) {
            // On the highest shelf between 4 below its foot and the pointer, with room under the ceiling.
            EXPECT_EQ(man.shelf, 6u) << c.speed;
            EXPECT_EQ(man.y, 290) << c.speed;
            ASSERT_TRUE(folk.impact) << c.speed;
        }
    }
}

TEST_F(Play, TheTrailStaysShortWhileTimeStands) {
    put(400, 0, 0);
    ASSERT_TRUE(folk.press({400, 30}, false, false));
    f.dt = 0;
    for (int i = 0; i < 100; ++i) {
        f.pointer.isInside = true;
        f.pointer.point = {400.0 + i, 30};
        f.pointer.primaryDown = true;
        folk.update(f, pack);
    }
    ASSERT_TRUE(folk.grip);
    EXPECT_EQ(folk.grip->trail.size(), Snowfolk::Trail::capacity);
    EXPECT_EQ(folk.grip->trail.back().p.x, 499);
}

TEST_F(Play, SprinklingRefusesOrFindsAnEntry) {
    window(5, 100, 300, 1000);
    EXPECT_TRUE(folk.sprinkle(f, std::nullopt));
    EXPECT_EQ(folk.residents.back()->shelf, 5u);
    EXPECT_FALSE(folk.sprinkle(f, 9)); // another shelf than the stage's: false, no floor
    EXPECT_TRUE(folk.sprinkle(f, 0));  // the floor: its entry
    EXPECT_EQ(folk.residents.back()->shelf, 0u);
    const CGFloat x = folk.residents.back()->x;
    EXPECT_TRUE(x == 34 || x == 1200 - 34);

    folk.clear();
    for (int i = 0; i < 3; ++i) put(200 + 300 * i, 300, 5);
    EXPECT_TRUE(folk.sprinkle(f, std::nullopt)); // three lie on the stage: it rolls in on the floor
    EXPECT_EQ(folk.residents.back()->shelf, 0u);
    put(900, 0, 0);
    EXPECT_FALSE(folk.sprinkle(f, std::nullopt)); // five loose balls

    folk.clear();
    for (int i = 0; i < 8; ++i) put(100 + 120 * i, 0, 0, 3);
    EXPECT_FALSE(folk.sprinkle(f, std::nullopt)); // all eight on stage

    // The floor entry takes the other side when the drawn one is covered, and fails with both covered.
    folk.clear();
    f.shelves = {Shelf::floor(1200)};
    f.avoid = {CGRect(0, 0, 400, 100)};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(folk.sprinkle(f, std::nullopt));
    for (const Resident* r : folk.residents) EXPECT_EQ(r->x, 1200 - 34);
    f.avoid.push_back(CGRect(800, 0, 400, 100));
    EXPECT_FALSE(folk.sprinkle(f, std::nullopt));
}

TEST_F(Play, TheStageNeedsRoomAndTheScreen) {
    struct Case {
        const char* name;
        CGFloat x, y, width;
        bool window;
    } cases[] = {{"wide and low", 100, 300, 1000, true},
                 {"too narrow on the screen", 900, 300, 1000, false},
                 {"off the screen", 1500, 300, 1000, false},
                 {"under the ceiling", 100, 800 - 240, 1000, false}};
    for (const Case& c : cases) {
        f.shelves = {Shelf::floor(1200)};
        window(5, c.x, c.y, c.width);
        const std::optional<Snowfolk::Stage> st = folk.stage(f);
        EXPECT_EQ(st.has_value(), c.window) << c.name;
        if (st) {
            EXPECT_LE(st->span.lower, st->span.upper) << c.name;
        }
    }
    Shelf dock;
    dock.id = 2;
    dock.kind = ShelfKind::dock;
    dock.y = 60;
    dock.spans = {{300, 700}};
    f.shelves.push_back(dock);
    ASSERT_TRUE(folk.stage(f));
    EXPECT_EQ(folk.stage(f)->shelf->id, 2u);
}

TEST_F(Play, GatheringMakesRoomFirst) {
    window(5, 100, 300, 1000);
    for (uint64_t id = 6; id <= 8; ++id) window(id, 300 * CGFloat(id - 6), 600, 280);
    struct Case {
        int elsewhere; // resting loose balls, two at most on a shelf
        bool starts;
        int removed;
    } cases[] = {{5, true, 3}, {6, false, 1}};
    for (const Case& c : cases) {
        folk.clear();
        for (int i = 0; i < c.elsewhere; ++i)
            put(300 * CGFloat(i / 2) + 60 + 120 * (i % 2), 600, uint64_t(6 + i / 2));
        const bool started = folk.gather(f);
        EXPECT_EQ(started, c.starts) << c.elsewhere;
        EXPECT_EQ(folk.crumbs.size(), size_t(6 * c.removed)) << c.elsewhere; // a burst of 6 for each
        EXPECT_EQ(folk.rally.has_value(), c.starts) << c.elsewhere;
    }
}

TEST_F(Play, ARallyBuildsOneSnowmanSilently) {
    window(5, 0, 300, 1200);
    Resident& a = put(100, 300, 5);
    Resident& b = put(400, 300, 5);
    Resident& c = put(430, 300, 5);
    folk.rally = Snowfolk::Rally{};
    folk.rally->shelf = 5;
    stepFor(1.1);
    EXPECT_FALSE(folk.rally->base); // waits 1.2 s
    stepFor(0.2);
    ASSERT_TRUE(folk.rally->base);
    EXPECT_EQ(folk.rally->base, &b); // crowd 330 against 360 and 630
    EXPECT_EQ(folk.rally->queue[0], &c);
    // The first hop is 0.46 s; then a pause of 0.51 s, then the second hop.
    int frames = 0;
    while (folk.rally && frames < 64 * 20) {
        step();
        ++frames;
    }
    EXPECT_FALSE(folk.rally);
    EXPECT_TRUE(b.isFinishedSnowman());
    EXPECT_TRUE(b.discreet);
    EXPECT_EQ(chimes, 0);
    EXPECT_FALSE(folk.onStage(&a));
    EXPECT_FALSE(folk.onStage(&c));

    // A rally ends after 26 s whatever its state, and when a ball in it is carried away.
    folk.clear();
    put(400, 300, 5);
    folk.rally = Snowfolk::Rally{};
    folk.rally->shelf = 5;
    stepFor(26.1);
    EXPECT_FALSE(folk.rally);
}

struct Bout : Play {
    Resident* A = nullptr;
    Resident* B = nullptr;
    void pairUp(CGFloat distanceApart, CGFloat standing = 5.2) {
        A = &snowman(200, 0, 0);
        B = &snowman(200 + distanceApart, 0, 0);
        A->standing = B->standing = standing;
    }
};

TEST_F(Bout, StartsAtFivePointTwoSecondsAndThrowsInTurn) {
    pairUp(675, 5.1 - f.dt);
    step();
    EXPECT_FALSE(folk.pair);
    step(7);
    ASSERT_TRUE(folk.pair);
    EXPECT_EQ(folk.pair->first, A->id);
    EXPECT_NEAR(folk.boutRemaining, 14, 2 * f.dt);
    while (!folk.toss) step();
    EXPECT_NEAR(14 - folk.boutRemaining, 0.62, 2 * f.dt);
    EXPECT_EQ(folk.toss->target, B->id); // the first fighter throws first
    EXPECT_NEAR(folk.toss->duration, 0.98, 1e-9);
    while (folk.toss) step();
    while (!folk.toss) step();
    EXPECT_EQ(folk.toss->target, A->id);
}

TEST_F(Bout, FlightTimeIsCappedAndTheLastThrowLandsInTime) {
    pairUp(1000);
    CGFloat lastThrowLeft = 100;
    int cheers = 0;
    while (!folk.pair) step();
    while (folk.pair) {
        const bool flying = folk.toss.has_value();
        step();
        if (!flying && folk.toss) {
            EXPECT_NEAR(folk.toss->duration, 1.12, 1e-9);
            lastThrowLeft = folk.boutRemaining;
        }
    }
    cheers = int(A->celebrate > 0) + int(B->celebrate > 0);
    EXPECT_GE(lastThrowLeft, 1.12 + 0.08);
    EXPECT_EQ(cheers, 2);
    EXPECT_EQ(folk.boutCooldown, 95);
    stepFor(90);
    EXPECT_FALSE(folk.pair); // no bout for 95 s
}

TEST_F(Bout, ATargetDraggedAwayIsNotHitAndATruceEndsQuietly) {
    pairUp(600);
    while (!folk.toss || folk.toss->miss) {
        folk.toss.reset();
        step();
    }
    B->x += 300; // moved away during the flight
    while (folk.toss) step();
    EXPECT_EQ(B->laugh, 0);

    // A truce: the ball lands, and the bout ends in that very frame, without cheers or a pause.
    while (!folk.toss) step();
    folk.truce = true;
    int frames = 0;
    while (folk.toss) {
        step();
        ++frames;
        if (folk.toss) {
            EXPECT_TRUE(folk.pair);
        }
    }
    EXPECT_FALSE(folk.pair);
    EXPECT_EQ(folk.boutCooldown, 0);
    EXPECT_EQ(folk.boutRemaining, 0);
    EXPECT_EQ(A->celebrate + B->celebrate, 0);
}

TEST_F(Bout, HeldBackOrMovedABoutEndsWithoutItsTimeLeft) {
    pairUp(600);
    while (!folk.pair) step();
    folk.allowPlay = false;
    step();
    EXPECT_FALSE(folk.pair);
    EXPECT_EQ(folk.boutRemaining, 0); // not left running for the frame rate and the director
    EXPECT_EQ(folk.boutCooldown, 0);
    folk.allowPlay = true;
    step();
    ASSERT_TRUE(folk.pair);
    ASSERT_TRUE(folk.press({A->x, 50}, false, false));
    hand({A->x + 40, 50}, true);
    EXPECT_FALSE(folk.pair);
    EXPECT_EQ(folk.boutCooldown, 0);
}

} // namespace
} // namespace kestrove
