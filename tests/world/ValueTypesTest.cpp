/*
 * Checks small value types against results worked out by hand. The spring is compared with a
 * replay of its sub-steps, the hand velocity with its smoothing formula, and the shelf and mode
 * tests use tables or near misses. Each test builds its own values, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "world/HandVelocity.h"
#include "world/HolidayProgram.h"
#include "world/Modes.h"
#include "world/SceneFrame.h"
#include "world/Spring.h"

using namespace kestrove;

// Steps a spring by hand with the given sub-steps.
static Spring stepManually(Spring s, double target, const std::vector<double>& steps) {
    for (double h : steps) {
        // The value moves with the speed just updated; with these two lines swapped, the replay
        // would no longer agree with the spring to 1e-9.
        s.speed += ((target - s.value) * s.stiffness - s.speed * s.damping) * h;
        s.value += s.speed * h;
    }
    return s;
}

TEST(Spring, SubStepsAndCaps) {
    const Spring start{0, 0, 180, 12};
    // A long step counts as 0.12 s: 14 sub-steps of 1/120 s make 0.11667 s, and the last one
    // covers the remaining 0.00333 s.
    std::vector<double> capped(14, 1.0 / 120.0);
    capped.push_back(0.12 - 14.0 / 120.0);
    // NAN is expected to act like the too long 0.5 s, while zero and negative steps must leave the
    // spring as it was.
    struct Case {
        double dt;
        std::vector<double> steps;
    } cases[] = {
        {0.5, capped}, {NAN, capped}, {0.01, {1.0 / 120.0, 0.01 - 1.0 / 120.0}}, {0.0, {}}, {-1.0, {}},
    };
    for (const auto& c : cases) {
        Spring s = start;
        s.step(c.dt, 10);
        Spring want = stepManually(start, 10, c.steps);
        EXPECT_NEAR(s.value, want.value, 1e-9) << "dt " << c.dt;
        EXPECT_NEAR(s.speed, want.speed, 1e-9) << "dt " << c.dt;
    }
}

TEST(HandVelocity, Smoothing) {
    HandVelocity h;
    h.sample({0, 0}, {10, 0}, 0); // dt 0: unchanged
    EXPECT_EQ(h.v, (CGVector{0, 0}));
    h.sample({0, 0}, {10, 0}, NAN); // a non-finite dt is ignored
    EXPECT_EQ(h.v, (CGVector{0, 0}));
    h.sample({0, 0}, {10, -5}, 0.01);
    // Ten points in 0.01 s is a raw 1000 per second; the weight is 1 - exp(-0.125), about 0.1175,
    // so dx rises from 0 to about 117.5.
    const double a = 1 - std::exp(-0.01 / 0.08);
    EXPECT_NEAR(h.v.dx, a * 1000, 1e-9);
    EXPECT_NEAR(h.v.dy, a * -500, 1e-9);
    HandVelocity slow;
    slow.sample({0, 0}, {100, 0}, 5); // a long dt takes almost the raw velocity
    EXPECT_NEAR(slow.v.dx, 20, 1e-9);
}

namespace {
// The fixed id makes before and after the same shelf, so only bounds, time and button differ
// between cases.
Shelf windowShelf(CGRect bounds) {
    return Shelf::window(7, bounds);
}
} // namespace

TEST(Shelf, IsMinimizingTable) {
    PointerSample idle, held;
    held.leftDown = true;
    const CGRect big(100, 100, 800, 600);
    // The width limit is bracketed from both sides: with k = 0.6 it is 800 * (1 - 0.6) = 320,
    // between the accepted 310 and the refused 330.
    struct Case {
        const char* name;
        Shelf before, after;
        double elapsed;
        PointerSample pointer;
        bool expected;
    } cases[] = {
        {"shrinks on all edges", windowShelf(big), windowShelf(CGRect(200, 200, 600, 400)), 0.1, idle, true},
        {"button held", windowShelf(big), windowShelf(CGRect(200, 200, 600, 400)), 0.1, held, false},
        {"only moves", windowShelf(big), windowShelf(big.offsetBy(40, -30)), 0.1, idle, false},
        {"narrows too little for k", windowShelf(big), windowShelf(CGRect(200, 200, 620, 400)), 0.1, idle,
         false},
        {"narrows, keeps height, edges move down", windowShelf(big), windowShelf(CGRect(150, 90, 600, 600)),
         0.1, idle, true},
        {"narrows, keeps height, stays put vertically", windowShelf(big),
         windowShelf(CGRect(150, 100, 600, 600)), 0.1, idle, false},
        {"elapsed capped at 0.25 s (k = 0.6)", windowShelf(big), windowShelf(CGRect(300, 300, 310, 200)), 2.0,
         idle, true},
        {"k = 0.6 not reached", windowShelf(big), windowShelf(CGRect(300, 300, 330, 200)), 2.0, idle, false},
        {"no elapsed time", windowShelf(big), windowShelf(CGRect(200, 200, 600, 400)), 0, idle, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.after.isMinimizing(c.before, c.elapsed, c.pointer), c.expected) << c.name;

    // These bounds pass as a window in the first case above, so only the kind, or below the
    // missing bounds, can cause the refusal.
    Shelf dock = windowShelf(CGRect(200, 200, 600, 400));
    dock.kind = ShelfKind::dock;
    EXPECT_FALSE(dock.isMinimizing(windowShelf(big), 0.1, idle));
    Shelf noBounds = windowShelf(CGRect(200, 200, 600, 400));
    noBounds.bounds.reset();
    EXPECT_FALSE(noBounds.isMinimizing(windowShelf(big), 0.1, idle));
}

TEST(SceneFrame, DepthOnShelf) {
    SceneFrame f;
    Shelf floor = Shelf::floor(10);
    floor.zIndex = 9;
    const Shelf w = Shelf::window(5, CGRect(0, 0, 10, 10), 3);
    // Found by its id, yet its own z-index of 4 must not come back, because its kind is floor.
    Shelf floorLike;
    floorLike.id = 6;
    floorLike.kind = ShelfKind::floor;
    floorLike.zIndex = 4;
    f.shelves = {floor, w, floorLike};
    EXPECT_EQ(f.depth(5, 9), 0); // not behind
    f.behind = true;
    EXPECT_EQ(f.depth(5, 9), 3);
    EXPECT_EQ(f.depth(std::nullopt, 9), 9);
    EXPECT_EQ(f.depth(0, 9), 9);
    EXPECT_EQ(f.depth(42, 9), 9);
    EXPECT_EQ(f.depth(6, 9), 9);
}

TEST(Modes, StringConstruction) {
    EXPECT_EQ(skyFromString("clear"), Sky::clear);
    // Names match exactly, including case; anything else gives nullopt, not a default.
    EXPECT_EQ(skyFromString("Snow"), std::nullopt);
    EXPECT_EQ(skyFromString(""), std::nullopt);
    EXPECT_EQ(winterActionFromString("cableCar"), WinterAction::cableCar);
    EXPECT_EQ(winterActionFromString("cablecar"), std::nullopt);
    EXPECT_EQ(atmosphereModeFromString("quiet"), AtmosphereMode::quiet);
    EXPECT_EQ(atmosphereModeFromString("auto"), std::nullopt);
    EXPECT_EQ(holidaySceneFromString("globe"), HolidayScene::globe);
}
