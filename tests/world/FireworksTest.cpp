/*
 * Drives a New Year fireworks show through simulated time and checks its schedule, shells and year
 * digits. Time is counted in seconds from midnight, negative before it, and the Show fixture
 * advances that value together with the frame's dt so that the two clocks agree. Tests pick an
 * entry time, step or run to a later moment, then read the show's state or the launches recorded
 * on the way. A test environment supplies the GUI application that the digit outlines need for
 * their fonts.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "world/Fireworks.h"

using namespace kestrove;

namespace {

// Fonts come from the platform font database, which needs a GUI application.
struct FontEnvironment : ::testing::Environment {
    std::unique_ptr<QGuiApplication> app;
    void SetUp() override {
        // Qt allows one application object per process, so an existing one is used and app stays
        // null, which makes TearDown harmless.
        if (qGuiApp) return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps referring to argc and argv for its whole life, so they must be
        // static and not locals of SetUp.
        static int argc = 1;
        static char name[] = "kestrove_world_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
};
// This runs during static initialisation, before the tests start. GoogleTest takes ownership of
// the environment and deletes it, so nothing here may.
const auto* const fontEnvironment = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

HolidayProgram newYearProgram(double midnight) {
    HolidayProgram p;
    p.mode = AtmosphereMode::automatic;
    p.primary = true;
    p.midnight = midnight;
    p.newYear = 2027;
    return p;
}

SceneFrame stage(CGFloat dt) {
    SceneFrame f;
    f.size = {1600, 1000};
    f.dt = dt;
    return f;
}

// Runs the show with the programme's midnight moving in step with the frames.
struct Show {
    Fireworks fw;
    HolidayProgram program;
    SceneFrame frame = stage(0.1);
    std::vector<Fireworks::Shell> launches;

    // The zero-length step lets the show see its entry time at once, so a test can inspect the
    // result right after construction. Settings changed afterwards take effect from the next step
    // on.
    explicit Show(double enter) : program(newYearProgram(enter)) { step(0); }
    void step(CGFloat dt) {
        frame.dt = dt;
        *program.midnight += dt;
        // A change in the launch count marks a new shell, which is copied from the back of the
        // list because the show later drops its shells. This records one launch per step, so steps
        // must be shorter than the gap between launches.
        const int before = fw.launched;
        fw.update(frame, program);
        if (fw.launched != before) launches.push_back(fw.shells.back());
    }
    // Stops at the first step that reaches or passes t, so the clock may end up to one dt beyond
    // it. The step must be positive or the loop never ends.
    void runUntil(double t, CGFloat dt = 0.1) {
        while (*program.midnight < t) step(dt);
    }
};

} // namespace

TEST(Fireworks, ShowStartsAtTheRightMomentForEachEntry) {
    struct Case {
        // Entry just before midnight waits for 0 and entry at 5 starts on the spot, both with 85 s
        // until the ending. Entry at 600 starts 2.2 s later and gets a short show of 20 s: 602.2
        // to 622.2.
        double enter, start, ending;
    } cases[] = {{-1.5, 0, 85}, {5, 5, 90}, {600, 602.2, 622.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enter);
        Show show(c.enter);
        // At -1.5 the show is synced but not yet started. The step of 0.3 s brings the clock to
        // -1.2, close enough for the opener to be launched and burst at 0.
        if (c.enter < -1.3) {
            EXPECT_EQ(show.fw.playing, 0);
            EXPECT_TRUE(show.fw.synced);
            show.step(0.3);
        }
        ASSERT_EQ(show.fw.playing, 2027);
        EXPECT_NEAR(show.fw.ending, c.ending, 1e-9);
        EXPECT_NEAR(*show.fw.digitsBorn, c.start + 1.3, 1e-9);
        EXPECT_NEAR(show.fw.next, c.start + 7.5, 1e-9);
        EXPECT_FALSE(show.fw.digits.empty());
        ASSERT_EQ(show.fw.shells.size(), 1u);
        const Fireworks::Shell& opener = show.fw.shells[0];
        EXPECT_TRUE(opener.willow);
        EXPECT_EQ(opener.born, c.start);
        EXPECT_EQ(opener.sparks, 230);
        EXPECT_EQ(opener.seed, 40503u);
        EXPECT_EQ(opener.colors, Fireworks::palette[0]);
    }
}

TEST(Fireworks, LateShowRunsRegularShellsFinaleThenFarShells) {
    Show show(600);
    // Running past 1800 lets the check on far shells also catch one scheduled too late.
    show.runUntil(1900);
    const CGFloat ending = show.fw.ending;
    ASSERT_GT(show.launches.size(), 5u);
    int regular = 0, finale = 0, far = 0;
    CGFloat lastFar = ending;
    for (size_t i = 0; i < show.launches.size(); ++i) {
        const Fireworks::Shell& s = show.launches[i];
        if (i == 0) continue; // the opener
        // Alternating halves: the count before this launch was i.
        if (i % 2 == 0)
            EXPECT_TRUE(s.at.x >= 0.1 && s.at.x <= 0.46) << i;
        else
            EXPECT_TRUE(s.at.x >= 0.54 && s.at.x <= 0.9) << i;
        // The seed follows from the launch number, counted from 1, so a given launch looks the
        // same in each run.
        EXPECT_EQ(s.seed, (i + 1) * 40503u);
        const CGFloat scheduled = s.born; // launched 1.2 s ahead of its slot
        // The ending is 622.2 here, so regular shells burst before 614.2 and the finale fills the
        // rest.
        if (scheduled < ending - 8) {
            ++regular;
            EXPECT_TRUE(s.radius >= 140 && s.radius <= 210 && s.sparks == 140);
        } else if (scheduled < ending) {
            ++finale;
            EXPECT_TRUE(s.radius >= 210 && s.radius <= 260 && s.sparks == 190);
        } else {
            ++far;
            EXPECT_EQ(s.radius, 80);
            EXPECT_EQ(s.sparks, 40);
            EXPECT_TRUE(s.at.y >= 0.6 && s.at.y <= 0.68);
            EXPECT_GT(scheduled, ending + 60);
            EXPECT_LT(scheduled, 1800);
            if (far > 1) {
                // The interval is 240 to 360 s; the extra 0.1 is one simulation step, as a launch
                // can only happen on a step.
                EXPECT_TRUE(s.born - lastFar >= 240 && s.born - lastFar <= 360.1);
            }
            lastFar = s.born;
        }
    }
    EXPECT_GE(regular, 1);
    EXPECT_GE(finale, 8); // every 0.8 s through the last 8 s
    EXPECT_GE(far, 2);
    EXPECT_EQ(show.fw.playing, 2027);
}

TEST(Fireworks, ClockJumpResyncsAndDropsShells) {
    Show show(-1.5);
    show.runUntil(9);
    ASSERT_FALSE(show.fw.shells.empty());
    *show.program.midnight += 5;
    show.step(0.1);
    // Only a shell launched after the resync (bursting 1.2 s ahead) may be in the air.
    for (const Fireworks::Shell& s : show.fw.shells) EXPECT_NEAR(s.born, show.fw.clock + 1.2, 1e-9);
    EXPECT_DOUBLE_EQ(show.fw.clock, *show.program.midnight);
    EXPECT_EQ(show.fw.playing, 2027); // the show goes on
}

TEST(Fireworks, ReducedMotionShowsDigitsWithoutShells) {
    Show show(-1.5);
    // Setting this after construction is early enough: at -1.5 the show has not started, so no
    // shell is in the air yet.
    show.frame.reducedMotion = true;
    show.runUntil(100);
    EXPECT_EQ(show.fw.playing, 2027);
    EXPECT_FALSE(show.fw.digits.empty());
    EXPECT_TRUE(show.fw.digitsBorn);
    EXPECT_EQ(show.fw.launched, 0);
    EXPECT_TRUE(show.fw.shells.empty());
}

TEST(Fireworks, WatchingHoldsAStartButNotARunningShow) {
    Show waiting(-1.5);
    waiting.program.watching = true;
    waiting.runUntil(3);
    EXPECT_EQ(waiting.fw.playing, 0);

    Show running(-1.5);
    running.runUntil(3);
    // Set at 3 s, before the second shell's slot at 7.5 s, so a launch count above 1 proves that
    // the show kept firing while watching was on.
    running.program.watching = true;
    running.runUntil(20);
    EXPECT_EQ(running.fw.playing, 2027);
    EXPECT_GT(running.fw.launched, 1);
}

TEST(Fireworks, LeavingTheWindowOrModeStopsTheShow) {
    // Each call builds its own running show, entered at 2 s, and applies a single change, so the
    // stop can be put down to that change alone.
    auto leave = [](auto change) {
        Show show(2);
        EXPECT_EQ(show.fw.playing, 2027);
        change(show);
        show.step(0.1);
        EXPECT_EQ(show.fw.playing, 0);
        EXPECT_FALSE(show.fw.synced);
        EXPECT_TRUE(show.fw.shells.empty() && show.fw.digits.empty());
    };
    leave([](Show& s) { s.program.midnight.reset(); });
    leave([](Show& s) { s.program.mode = AtmosphereMode::quiet; });
    leave([](Show& s) { s.program.primary = false; });
    leave([](Show& s) { s.frame.sky = Sky::clear; });

    Fireworks fw;
    fw.update(stage(0.1), std::nullopt);
    EXPECT_FALSE(fw.synced);
}

TEST(Fireworks, YearPointsAreCentredAndEvenlySpaced) {
    const std::vector<CGPoint> pts = Fireworks::points("2027");
    ASSERT_GT(pts.size(), 100u);
    CGFloat minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (CGPoint p : pts) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Units of the text's width, centred on (0, 0); wider than tall.
    EXPECT_NEAR(minX, -0.5, 0.02);
    EXPECT_NEAR(maxX, 0.5, 0.02);
    // Opposite extremes cancel out when the shape is centred vertically, whatever height the font
    // gives it.
    EXPECT_NEAR(minY + maxY, 0, 0.02);
    EXPECT_GT(maxY - minY, 0.1);
    EXPECT_LT(maxY - minY, 0.6);
    // Neighbours along a contour lie about one 4.3-point step apart: four bold digits at 100 points
    // span roughly 250 to 300 points.
    const CGFloat step = distance(pts[0], pts[1]);
    // The limits are wider than the expected 4.3/300 to 4.3/250, about 0.014 to 0.017, because the
    // font differs between platforms and a chord can be shorter than its step along the curve.
    EXPECT_GT(step, 2.0 / 300);
    EXPECT_LT(step, 4.31 / 200);

    EXPECT_TRUE(Fireworks::points("").empty());
    EXPECT_TRUE(Fireworks::points("   ").empty());
}
