/*
 * Checks the timetable that decides when the holiday visitors come. A world's director is first
 * given a programme through prepare(), which draws its timers, and is then moved along by
 * update(), whose clock those timers are compared with. The helpers build a frame and a programme
 * under which that clock runs, and run() repeats update() without stepping the rest of the world.
 * The tests read and overwrite the director's fields directly, so values set by hand must come
 * after prepare().
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "scene/HolidayDirector.h"
#include "scene/WinterScene.h"

using namespace kestrove;

namespace {

constexpr CGSize screen{1200, 800};

// The clock needs snowfall: with an amount of 0 it stands still, so the amount here must stay
// above zero.
SceneFrame stageFrame(CGFloat dt) {
    SceneFrame f;
    f.size = screen;
    f.dt = dt;
    f.amount = 0.55;
    f.shelves = {Shelf::floor(screen.width)};
    return f;
}

HolidayProgram program() {
    HolidayProgram p;
    p.mode = AtmosphereMode::automatic;
    p.primary = true;
    p.day = 300;
    p.revision = 2;
    return p;
}

// The order matters: the schedule test reads index 0 as balls, 5 as yeti and 6 as gust.
std::array<CGFloat, 7> timers(const HolidayDirector& d) {
    return {d.balls, d.build, d.companion, d.lift, d.santa, d.yeti, d.gust};
}

// Runs the director alone, the world's frame standing in for the step.
void run(WinterScene& w, const HolidayProgram& p, CGFloat seconds, CGFloat dt = 0.1) {
    // The default step of 0.1 is also the most the clock advances in one update, so a larger dt
    // would cover less time than the seconds asked for.
    const SceneFrame f = stageFrame(dt);
    w.frame = f;
    for (CGFloat t = 0; t < seconds; t += dt) w.director->update(f, p, w);
}

} // namespace

TEST(HolidayDirector, DayAndRevisionFixTheSchedule) {
    WinterScene a(screen), b(screen);
    const HolidayProgram p = program();
    a.director->prepare(p, a);
    b.director->prepare(p, b);
    const auto first = timers(*a.director);
    EXPECT_EQ(first, timers(*b.director));
    // The clock is at 0 just after prepare(), so these absolute due times are also the waits from
    // the start.
    EXPECT_TRUE(first[0] >= 9 && first[0] <= 14);
    EXPECT_TRUE(first[5] >= 119 && first[5] <= 136);
    EXPECT_TRUE(first[6] >= 270 && first[6] <= 390);

    // The same programme again changes nothing; the clock keeps running.
    run(a, p, 2);
    // The time must be above zero here, or a prepare() that wrongly reset the clock would go
    // unnoticed.
    const CGFloat time = a.director->time;
    EXPECT_GT(time, 0);
    a.director->prepare(p, a);
    EXPECT_EQ(a.director->time, time);

    // A new revision clears the world and starts a new schedule.
    a.capCrumbs.push_back({{5, 5}, {0, 0}, 1});
    HolidayProgram next = p;
    next.revision = 3;
    a.director->prepare(next, a);
    EXPECT_TRUE(a.capCrumbs.empty());
    EXPECT_EQ(a.director->time, 0);
    EXPECT_EQ(a.director->revision, 3);
    EXPECT_NE(timers(*a.director), first);

    // A day before the epoch seeds as day 0.
    HolidayProgram early = p, zero = p;
    // Both programmes keep the same revision, so the day is the only thing that could set their
    // timers apart.
    early.day = -3;
    zero.day = 0;
    WinterScene c(screen), d(screen);
    c.director->prepare(early, c);
    d.director->prepare(zero, d);
    EXPECT_EQ(timers(*c.director), timers(*d.director));
}

TEST(HolidayDirector, ClockRunsOnlyInAutomaticTime) {
    struct Case {
        const char* what;
        std::function<void(HolidayProgram&, SceneFrame&)> change;
        CGFloat advance;
    };
    // The last value is what one update adds to the clock. A plain frame adds its 0.05, a dt of 2
    // is cut to 0.1 and a negative one adds nothing. Around midnight the clock is held at -119 and
    // 99 but runs at -121 and 100.
    const Case cases[] = {
        {"plain", [](HolidayProgram&, SceneFrame&) {}, 0.05},
        {"long frame", [](HolidayProgram&, SceneFrame& f) { f.dt = 2; }, 0.1},
        {"negative frame", [](HolidayProgram&, SceneFrame& f) { f.dt = -1; }, 0},
        {"midnight -119", [](HolidayProgram& p, SceneFrame&) { p.midnight = -119; }, 0},
        {"midnight 99", [](HolidayProgram& p, SceneFrame&) { p.midnight = 99; }, 0},
        {"midnight -121", [](HolidayProgram& p, SceneFrame&) { p.midnight = -121; }, 0.05},
        {"midnight 100", [](HolidayProgram& p, SceneFrame&) { p.midnight = 100; }, 0.05},
        {"quiet", [](HolidayProgram& p, SceneFrame&) { p.mode = AtmosphereMode::quiet; }, 0},
        {"secondary", [](HolidayProgram& p, SceneFrame&) { p.primary = false; }, 0},
        {"watching", [](HolidayProgram& p, SceneFrame&) { p.watching = true; }, 0},
        {"reduced motion", [](HolidayProgram&, SceneFrame& f) { f.reducedMotion = true; }, 0},
        {"no snowfall", [](HolidayProgram&, SceneFrame& f) { f.amount = 0; }, 0},
        {"clear sky", [](HolidayProgram&, SceneFrame& f) { f.sky = Sky::clear; }, 0},
        {"system low power", [](HolidayProgram& p, SceneFrame&) { p.systemLowPower = true; }, 0},
        {"frame low power overruled",
         [](HolidayProgram& p, SceneFrame& f) {
             // A value set in the programme wins over the frame's own low power flag, so the clock
             // runs.
             p.systemLowPower = false;
             f.lowPower = true;
         },
         0.05},
    };
    for (const Case& c : cases) {
        // A fresh world for each case starts the clock at 0, so after a single update the time is
        // that frame's advance alone.
        WinterScene w(screen);
        HolidayProgram p = program();
        SceneFrame f = stageFrame(0.05);
        c.change(p, f);
        w.director->prepare(p, w);
        w.director->update(f, p, w);
        EXPECT_DOUBLE_EQ(w.director->time, c.advance) << c.what;
    }
}

TEST(HolidayDirector, SleighGapIsShorterOnChristmasEve) {
    for (bool eve : {false, true}) {
        WinterScene w(screen);
        HolidayProgram p = program();
        p.santaEnabled = true;
        p.christmasEve = eve;
        w.director->prepare(p, w);
        // Read before the run, because the launch replaces santa with the due time of the next
        // flight.
        const CGFloat due = w.director->santa;
        run(w, p, due + 0.2);
        ASSERT_TRUE(w.sleigh->isFlying) << eve;
        EXPECT_TRUE(w.autoFlight);
        EXPECT_EQ(w.director->visits, 1);
        const CGFloat gap = w.director->santa - w.director->time;
        // The eve divides the gap by 1.4: 160 to 220 seconds become about 114 to 157. The 0.2 of
        // slack covers the time run on after the launch.
        const CGFloat k = eve ? 1.4 : 1.0;
        EXPECT_TRUE(gap >= 160 / k - 0.2 && gap <= 220 / k + 0.2) << gap;
        EXPECT_NEAR(w.director->nextMajor - w.director->time, 18, 0.2);
    }
}

// A pending plow keeps the sleigh and the Yeti off, never the cable car.
TEST(HolidayDirector, PendingPlowHoldsTheSleighButNotTheCableCar) {
    WinterScene w(screen);
    HolidayProgram p = program();
    p.santaEnabled = true;
    p.cableCarEnabled = true;
    p.plowSkin = 0;
    w.director->prepare(p, w);
    // Far past the 120 seconds run below, so the plow stays pending throughout.
    w.director->plowDue = 1e6;
    w.director->roadCheck = 1e6;
    run(w, p, 120);
    EXPECT_FALSE(w.sleigh->isFlying);
    EXPECT_TRUE(w.lift->isPassing);
    EXPECT_TRUE(w.autoLift);
}

TEST(HolidayDirector, YetiThatFledIsKeptAway) {
    WinterScene w(screen);
    w.director->prepare(program(), w);
    w.director->time = 500;
    w.director->yeti = 510;
    // A Yeti that left unscared keeps its due time of 510, and the next build falls 18 to 32
    // seconds after the clock's 500.
    w.director->yetiLeft(false);
    EXPECT_EQ(w.director->yeti, 510);
    EXPECT_TRUE(w.director->build >= 518 && w.director->build <= 532);
    w.director->yetiLeft(true);
    // One that fled is put off to 170 seconds from now: 500 + 170 = 670, in place of 510.
    EXPECT_EQ(w.director->yeti, 670);
}
