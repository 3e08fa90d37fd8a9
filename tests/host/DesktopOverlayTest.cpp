/*
 * Drives DesktopOverlay by hand, with null panels, a scripted window list and manual schedulers in
 * place of a window system. SetUp builds the settings model, the window probe and one overlay; a
 * test then calls configure or render and reads back what the panels, the input and the world
 * recorded. Posted work waits for turn() and timers wait to be fired or advanced, so a test
 * decides the order of events. The last tests play out a Yeti's visit in frames of a sixtieth of a
 * second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/DesktopOverlay.h"
#include "host/WindowProbe.h"
#include "platform/files/MemoryStore.h"
#include "platform/null/ManualScheduler.h"
#include "platform/null/NullInput.h"
#include "platform/null/NullPanelMaker.h"
#include "platform/null/ScriptedWindowSource.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "settings/SettingsModel.h"
#include "visitors/folk/Hearth.h"
#include "visitors/holiday/Sleigh.h"
#include "visitors/holiday/Yeti.h"
#include "visitors/pet/Plow.h"

using namespace kestrove;

using Screen = DesktopInput::Screen;

namespace {

// The visible area ends 28 points below the top, with y running up, so y from 972 to 1000 is the
// menu strip that later tests click in and clip against.
const Screen primary{7, "A", CGRect(0, 0, 1600, 1000), CGRect(0, 0, 1600, 972), 0};
const Screen right{8, "B", CGRect(1600, 0, 1280, 1000), CGRect(1600, 0, 1280, 1000), 0};

// Members are destroyed in reverse order, so the overlay goes first, while the panels, bank, input
// and schedulers it points to are still alive. Keep the three unique pointers last.
struct OverlayFixture : ::testing::Test {
    MemoryStore store;
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    ManualScheduler modelScheduler;
    ManualClock probeClock{Date{}, 100};
    ManualScheduler probeScheduler;
    std::shared_ptr<ScriptedWindowSource> source = std::make_shared<ScriptedWindowSource>();
    NullInput input;
    SpriteBank bank;
    NullPanelMaker panels;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<WindowProbe> probe;
    std::unique_ptr<DesktopOverlay> overlay;

    void SetUp() override {
        SettingsModel::Services s;
        s.scheduler = &modelScheduler;
        s.clock = [] { return Date(std::chrono::seconds(1773136800)); }; // 2026-03-10 10:00 UTC
        model = std::make_unique<SettingsModel>(store, false, std::move(s));
        input.displays = {primary, right};
        // Flakes that draw, so that frames are not blank.
        for (const char* key : {"atmo.bokeh", "atmo.flakeSoft", "atmo.flakeCrystal", "@glow"})
            bank.uv[key] = {0, 0, 0.5f, 0.5f};
        probe = std::make_unique<WindowProbe>(probeClock, probeScheduler, source, input);
        overlay = make(primary);
    }
    // The third constructor argument is a world to adopt; with null the overlay makes its own.
    std::unique_ptr<DesktopOverlay> make(const Screen& screen) {
        DesktopOverlay::Services s;
        s.panels = &panels;
        s.input = &input;
        s.scheduler = &scheduler;
        s.bank = &bank;
        return std::make_unique<DesktopOverlay>(screen, nullptr, nullptr, s);
    }
    // Slot 0 belongs to the overlay from SetUp and turns null when that overlay is destroyed. A
    // test that replaces the overlay takes the third panel from the end right after make instead,
    // which is the new overlay's surface.
    NullPanel& surface() { return *panels.made[0]; }
    NullPanel& gift(size_t i) { return static_cast<NullPanel&>(overlay->giftPanels[i]->window()); }
    // A frame of the overlay's size for commands given to the world directly.
    SceneFrame stage() {
        SceneFrame f;
        f.size = overlay->geometry.size;
        return f;
    }
    void render(double time, std::optional<WinterAction> action = std::nullopt) {
        overlay->render(*model, *probe, time, false, 0, action);
    }
    // Lays out one window (window-list coordinates) for the probe.
    void showWindow(CGRect rect) {
        // The window is in the list before the probe starts, so that no read can find it empty.
        source->set(WindowSource::Reading{{WindowSource::Entry{40, rect, 0, false, std::nullopt}}, {}});
        // The start, the timers and the posted work must all have run before a configure or render
        // can see the window.
        probe->start();
        probeScheduler.fireAll();
        probeScheduler.turnWhenPosted(1);
    }
};

} // namespace

// The scale stays between 1 and 2, and large displays are held to a pixel budget: 1.5005 squared
// times 2560 x 1440 is about 8.3 million pixels, while 1440 x 900 at 2 needs 5.2 million and keeps
// its 2.
TEST(OverlayScale, RenderScaleTable) {
    struct Case {
        CGSize size;
        double backing;
        bool lowPower;
        double scale;
    };
    // The last three rows are odd inputs: an empty size keeps the backing scale, a backing that is
    // not a number gives 1, and a huge size gets 1 and not a fraction.
    const std::vector<Case> cases = {
        {{2560, 1440}, 2, false, 1.5005},
        {{1440, 900}, 2, false, 2},
        {{2560, 1440}, 2, true, 1},
        {{1440, 900}, 2, true, 1},
        {{1440, 900}, 3, false, 2},
        {{1440, 900}, 1, false, 1},
        {{0, 0}, 2, false, 2},
        {{1440, 900}, NAN, false, 1},
        {{1e9, 1e9}, 2, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DesktopOverlay::renderScale(c.size, c.backing, c.lowPower), c.scale, 5e-5)
            << c.size.width << " x " << c.size.height << " at " << c.backing << (c.lowPower ? " low" : "");
}

// 2560 and 1440 times 1.5005 are 3841.3 and 2160.7, so each side is rounded to the nearest pixel.
// The second configure changes nothing, and the drawable count of 1 shows that it wrote nothing.
TEST_F(OverlayFixture, DrawableSizeFollowsTheScaleAndIsWrittenOnlyOnChange) {
    overlay = make(Screen{9, "C", CGRect(0, 0, 2560, 1440), CGRect(0, 0, 2560, 1440), 0});
    NullPanel& s = *panels.made[panels.made.size() - 3];
    overlay->configure(*model, *probe, false);
    overlay->configure(*model, *probe, false);
    EXPECT_EQ(s.pixels, std::make_pair(3841, 2161));
    EXPECT_EQ(s.drawables, 1);
    model->setLowPower(true);
    overlay->configure(*model, *probe, false);
    EXPECT_EQ(s.pixels, std::make_pair(2560, 1440));
    EXPECT_EQ(overlay->targetScale, 1);
}

// A step follows the time between frames but is held between 0.001 and 0.05 s; a frame with no
// earlier one to measure from takes 1/30 s. The steps here are 1/30, 0.05, 0.001, 0.001 and,
// because hidePanels forgets the last frame, 1/30 again.
TEST_F(OverlayFixture, TimeStepsAreCapped) {
    const double first = 1.0 / 30;
    render(10);
    // A blank frame clears previous, so the next step would be 1/30 and the cap would go untested.
    ASSERT_FALSE(overlay->wasBlank) << "the test needs frames that draw";
    EXPECT_NEAR(overlay->elapsed, first, 1e-9);
    render(12); // two seconds late
    EXPECT_NEAR(overlay->elapsed, first + 0.05, 1e-9);
    render(12); // the same time again
    EXPECT_NEAR(overlay->elapsed, first + 0.051, 1e-9);
    render(11); // backwards
    EXPECT_NEAR(overlay->elapsed, first + 0.052, 1e-9);
    overlay->hidePanels();
    render(50);
    EXPECT_NEAR(overlay->elapsed, 2 * first + 0.052, 1e-9);

    // An adopted world keeps its clock.
    double clockNow = overlay->world->frame.time;
    // The world is moved out of the old overlay, so its time had to be read before this. Services
    // is filled by position, with two fields left empty.
    auto next = std::make_unique<DesktopOverlay>(
        primary, nullptr, std::move(overlay->world),
        DesktopOverlay::Services{&panels, &input, &scheduler, {}, &bank, {}});
    EXPECT_EQ(next->elapsed, clockNow);
}

// While a takeover rests, the cap on a step is 0.15 s instead of 0.05, so a frame 2 s late moves
// the world on by 0.15.
TEST_F(OverlayFixture, RestingTakeoverStepsLonger) {
    render(10);
    overlay->world->beginIdleTakeover(TakeoverKind::snow, false, true);
    overlay->world->plow->cover->phase = Cover::Phase::resting;
    ASSERT_TRUE(overlay->world->isIdleTakeoverResting());
    double before = overlay->elapsed;
    render(12);
    EXPECT_NEAR(overlay->elapsed - before, 0.15, 1e-9);
}

// Behind the windows, the panel sits just above the desktop. Window snow, window lights, an
// emergency or a called flight lifts it over the windows. A snow cover or a frost sheet puts it
// just over the dock, whichever of the two places it had before.
TEST_F(OverlayFixture, LevelTable) {
    struct Case {
        std::string name;
        bool behind, settle, lights, emergency, flight, cover, frost;
        int level;
        // Not the same as a high level: a snow cover raises the panel over the dock while the
        // overlay still counts as behind the windows.
        bool above;
    };
    const int behindLevel = WindowLevel::desktop + 2, above = WindowLevel::floating + 1,
              overDock = WindowLevel::dock + 1;
    const std::vector<Case> cases = {
        {"above windows", false, true, true, false, false, false, false, above, true},
        {"behind with window snow", true, true, false, false, false, false, false, above, true},
        {"behind with lights", true, false, true, false, false, false, false, above, true},
        {"behind, floor only", true, false, false, false, false, false, false, behindLevel, false},
        {"emergency", true, false, false, true, false, false, false, above, true},
        {"called flight", true, false, false, false, true, false, false, above, true},
        {"snow cover", true, false, false, false, false, true, false, overDock, false},
        {"frost sheet", false, true, true, false, false, false, true, overDock, true},
    };
    for (const Case& c : cases) {
        // A new overlay for each row keeps a flight, cover or frost sheet from leaking into the
        // next. The model is shared, so all three settings are written again each time.
        overlay = make(primary);
        model->setBehind(c.behind);
        model->setSettle(c.settle);
        model->setWindowLights(c.lights);
        WinterScene& w = *overlay->world;
        w.sleigh->called = w.sleigh->isFlying = c.flight;
        if (c.cover) w.plow->beginIdleBlanket(stage(), false);
        if (c.frost) w.hearth->ice.emplace(stage(), true);
        overlay->configure(*model, *probe, c.emergency);
        EXPECT_EQ(overlay->panel->level(), c.level) << c.name;
        EXPECT_EQ(overlay->aboveWindows, c.above) << c.name;
    }
}

// No configure is called here: render itself must set the level. The first frame after the cover
// is cancelled must already be back near the desktop, or the overlay would stay over the dock.
TEST_F(OverlayFixture, CoverEndingDropsBackWithinTheFrame) {
    model->setBehind(true);
    model->setSettle(false);
    model->setWindowLights(false);
    render(10);
    overlay->world->plow->beginIdleBlanket(stage(), false);
    render(10.03);
    EXPECT_EQ(overlay->panel->level(), WindowLevel::dock + 1);
    overlay->world->cancelCover();
    render(10.06);
    EXPECT_EQ(overlay->panel->level(), WindowLevel::desktop + 2);
}

// The probe is not started, so there is no window layout and the surface stays hidden. A called
// flight does not need one, and the surface must appear, above the windows, in the same render
// that starts the flight.
TEST_F(OverlayFixture, BehindWithoutGeometryShowsOnlyACalledFlight) {
    model->setBehind(true);
    render(10);
    EXPECT_FALSE(surface().visible);
    render(10.03, WinterAction::santa);
    EXPECT_TRUE(overlay->world->sleigh->called);
    EXPECT_TRUE(surface().visible);
    EXPECT_EQ(overlay->panel->level(), WindowLevel::floating + 1);
}

// A display of zero size gives blank frames even with a cover up. The first one orders the panel
// out and clears previous; the next ones must not order it out again.
TEST_F(OverlayFixture, BlankFramesHideOnce) {
    overlay = make(Screen{9, "C", CGRect(0, 0, 0, 0), CGRect(0, 0, 0, 0), 0});
    NullPanel& s = *panels.made[panels.made.size() - 3];
    s.visible = true;
    overlay->world->plow->beginIdleBlanket(stage(), false);
    render(10);
    EXPECT_TRUE(overlay->wasBlank);
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.outs, 1);
    EXPECT_FALSE(overlay->previous);
    render(10.03);
    render(10.06);
    EXPECT_EQ(s.outs, 1);
    EXPECT_EQ(s.fronts, 0);
}

// Closing drops the gift panels and closes the surface but keeps the world, which another overlay
// can adopt. Later calls to render and present must leave the surface hidden.
TEST_F(OverlayFixture, ClosingTwiceClosesOnce) {
    overlay->scheduleGifts({CGRect(10, 10, 20, 20), CGRect(50, 10, 20, 20), CGRect(90, 10, 20, 20)});
    overlay->present();
    scheduler.turn();
    ASSERT_EQ(overlay->giftPanels.size(), 3u);
    std::vector<NullPanel*> windows(panels.made.begin(), panels.made.end());
    overlay->closePanelsOnly();
    overlay->closePanelsOnly();
    EXPECT_TRUE(overlay->closed);
    EXPECT_TRUE(overlay->giftPanels.empty());
    EXPECT_EQ(surface().closes, 1);
    EXPECT_FALSE(surface().visible);
    EXPECT_NE(overlay->world, nullptr);
    // A closed overlay is never shown again.
    render(20);
    overlay->present();
    EXPECT_FALSE(surface().visible);
    overlay.reset();
    // A slot turns null when its panel is destroyed, so a panel still alive after the overlay
    // would fail here.
    for (NullPanel* p : panels.made) EXPECT_EQ(p, nullptr);
}

// The result is the part of the rectangle on the pointer's side of each obstacle, or nothing when
// the pointer is inside an obstacle or no area remains.
TEST_F(OverlayFixture, HitRectClipsToThePointersSide) {
    overlay->avoid = {CGRect(0, 972, 1600, 28), CGRect(1000, 600, 300, 300)};
    overlay->blockers = {{500, 500, 100, 100}}; // a window over (400, 400)-(600, 600)
    struct Case {
        std::string name;
        CGRect rect;
        CGPoint point;
        int depth;
        std::optional<CGRect> clipped;
    };
    // Some rows worked out: 10.2 to 40.3 grows outward to 10 to 41, so the width is 31. 950 to
    // 1050 meets an area that starts at 1000; with the pointer at 960 the left part, 950 to 1000,
    // is kept. 950 to 990 in y is cut at the menu strip's 972, which leaves 22.
    const std::vector<Case> cases = {
        {"made integral", CGRect(10.2, 20.7, 30.1, 40), {20, 30}, 0, CGRect(10, 20, 31, 41)},
        {"kept on screen", CGRect(-10, -10, 30, 30), {5, 5}, 0, CGRect(0, 0, 20, 20)},
        {"left of an avoid area", CGRect(950, 650, 100, 50), {960, 670}, 0, CGRect(950, 650, 50, 50)},
        {"right of an avoid area", CGRect(1250, 650, 100, 50), {1320, 670}, 0, CGRect(1300, 650, 50, 50)},
        {"below the menu strip", CGRect(100, 950, 50, 40), {110, 960}, 0, CGRect(100, 950, 50, 22)},
        {"pointer in an avoid area", CGRect(1100, 700, 50, 50), {1120, 720}, 0, std::nullopt},
        {"nothing left", CGRect(1000, 650, 50, 50), {960, 670}, 0, std::nullopt},
        {"depth 0 ignores windows", CGRect(350, 450, 100, 50), {360, 470}, 0, CGRect(350, 450, 100, 50)},
        {"depth 1 clips", CGRect(350, 450, 100, 50), {360, 470}, 1, CGRect(350, 450, 50, 50)},
        {"depth past the list", CGRect(350, 450, 100, 50), {360, 470}, 5, CGRect(350, 450, 50, 50)},
        {"above a window", CGRect(450, 550, 50, 100), {470, 630}, 1, CGRect(450, 600, 50, 50)},
        {"pointer on the window", CGRect(450, 450, 50, 50), {470, 470}, 1, std::nullopt},
        {"not a number", CGRect(NAN, 0, 10, 10), {0, 0}, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(overlay->hitRect(c.rect, c.point, c.depth), c.clipped) << c.name;
}

TEST_F(OverlayFixture, ClicksRefusedWithModifiersAvoidAreasAndCovers) {
    // Fills in the avoid areas, without which the menu strip row would not be refused.
    overlay->configure(*model, *probe, false);
    struct Case {
        std::string name;
        uint32_t modifiers;
        CGPoint at;
        bool gift, cover, reaches;
    };
    using M = DesktopInput::Modifier;
    // The cover row must stay last: the loop keeps one overlay, and a cover once begun would
    // refuse the clicks of later rows too.
    const std::vector<Case> cases = {
        {"plain hand", 0, {300, 300}, false, false, true},
        {"plain gift", 0, {300, 300}, true, false, true},
        {"shift", M::shift, {300, 300}, false, false, false},
        {"control", M::control, {300, 300}, true, false, false},
        {"command", M::command, {300, 300}, false, false, false},
        {"option on a gift", M::option, {300, 300}, true, false, false},
        {"option without a snowman", M::option, {300, 300}, false, false, false},
        {"in the menu strip", 0, {300, 990}, false, false, false},
        {"under a cover", 0, {300, 300}, true, true, false},
    };
    for (const Case& c : cases) {
        input.now.location = c.at;
        input.now.modifiers = c.modifiers;
        if (c.cover) overlay->world->plow->beginIdleBlanket(stage(), false);
        std::optional<CGPoint> p = overlay->clickPoint(c.gift);
        EXPECT_EQ(p.has_value(), c.reaches) << c.name;
        if (p) {
            EXPECT_EQ(*p, c.at) << c.name;
        }
    }
}

TEST_F(OverlayFixture, OurWindowNearTheTopRefusesClicksThereAndNowhereElse) {
    // Screen coordinates, y up: a settings window 40 points below the top of the 1000-point display.
    model->protectedFrames = {CGRect(200, 1000 - 40 - 600, 800, 600)};
    // The frame spans y 360 to 960, so 900 is inside and 100 is free. Flipped by mistake it would
    // span 40 to 640 and both answers would be reversed.
    overlay->configure(*model, *probe, false);
    input.now.location = {300, 900}; // on the window, near the top
    EXPECT_FALSE(overlay->clickPoint(false));
    input.now.location = {300, 100}; // its mirror image near the bottom: open desktop
    EXPECT_EQ(overlay->clickPoint(false), CGPoint(300, 100));
}

// A message dismissed by the user stays away while the compositor is still missing. When the
// compositor returns, that text alone is removed, so the login error must still be there at the
// end.
TEST_F(OverlayFixture, NoCompositorIsToldBesideOtherErrorsAndClearsOnlyItself) {
    model->raiseError(SettingsModel::loginFailureText);
    panels.compositor = false;
    render(10);
    EXPECT_EQ(model->errors(),
              (std::vector<std::string>{SettingsModel::loginFailureText, DesktopOverlay::noCompositorText}));
    model->clearError(DesktopOverlay::noCompositorText); // dismissed by the user
    render(10.03);
    EXPECT_EQ(model->errors(), std::vector<std::string>{SettingsModel::loginFailureText}) << "not told again";
    panels.compositor = true;
    render(10.06);
    panels.compositor = false;
    render(10.09);
    panels.compositor = true;
    render(10.12);
    EXPECT_EQ(model->errors(), std::vector<std::string>{SettingsModel::loginFailureText});
}

// From the bottom the window spans y 700 to 900. Taking the display's origin of 1600 from x turns
// screen (1800, 800) into local (200, 800), which is on the window; (1800, 300) is below it and
// comes back as (200, 300).
TEST_F(OverlayFixture, BehindWindowsAClickOnAWindowInFrontIsRefused) {
    overlay = make(right);
    model->setBehind(true);
    showWindow(CGRect(1700, 100, 300, 200)); // window-list coordinates: y down from the top
    overlay->configure(*model, *probe, false);
    // Set by hand, as no frame is rendered in this test.
    overlay->world->frame.behind = true;
    input.now.location = {1800, 800}; // on the window (local 200, 800)
    EXPECT_FALSE(overlay->clickPoint(false));
    input.now.location = {1800, 300};
    EXPECT_EQ(overlay->clickPoint(true), CGPoint(200, 300));
}

// Gift panels form a pool that grows to fit a batch and is not shrunk by a smaller one: spare
// panels are hidden and let clicks through. Requests made before turn() share one post.
TEST_F(OverlayFixture, GiftPoolGrowsAndFlushesOnce) {
    overlay = make(right);
    NullPanel& s = *panels.made[panels.made.size() - 3];
    overlay->present();
    ASSERT_TRUE(s.visible);
    // Replaced by the next call before the post runs, so it must not add a fourth panel.
    overlay->scheduleGifts({CGRect(0, 0, 5, 5)});
    overlay->scheduleGifts({CGRect(10, 10, 20, 20), CGRect(50, 10, 20, 20), CGRect(90.5, 10, 20, 20)});
    EXPECT_EQ(scheduler.pendingPosts(), 1u);
    scheduler.turn();
    ASSERT_EQ(overlay->giftPanels.size(), 3u);
    EXPECT_EQ(overlay->activeGiftCount, 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(gift(i).visible);
        EXPECT_FALSE(gift(i).ignores);
        EXPECT_EQ(gift(i).level_, s.level_ + 1);
    }
    EXPECT_EQ(gift(2).rect, CGRect(1690, 10, 21, 20)); // moved to screen coordinates, integral
    EXPECT_EQ(input.panels.size(), 0u);                // published at the next configure
    overlay->configure(*model, *probe, false);
    EXPECT_EQ(input.panels, panels.ownNumbers());

    overlay->scheduleGifts({CGRect(10, 10, 20, 20)});
    scheduler.turn();
    EXPECT_EQ(overlay->activeGiftCount, 1u);
    EXPECT_EQ(overlay->giftPanels.size(), 3u);
    EXPECT_FALSE(gift(1).visible || gift(2).visible);
    EXPECT_TRUE(gift(1).ignores && gift(2).ignores);
    EXPECT_EQ(gift(0).frames, 1) << "an unchanged frame is not written again";

    // Visibility counts when the post runs: with the surface hidden, a new batch puts up no gift.
    overlay->hidePanels();
    overlay->scheduleGifts({CGRect(10, 10, 20, 20), CGRect(50, 10, 20, 20)});
    scheduler.turn();
    EXPECT_EQ(overlay->activeGiftCount, 0u);
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(gift(i).visible);
}

// The post is still queued when the overlay is destroyed. The result of 1 shows that the callback
// did run, so it has to notice for itself that the overlay is gone.
TEST_F(OverlayFixture, GiftCallbacksAfterTheOverlayIsGoneDoNothing) {
    overlay->present();
    overlay->scheduleGifts({CGRect(10, 10, 20, 20)});
    overlay->hidePanels();
    overlay.reset();
    EXPECT_EQ(scheduler.turn(), 1);
}

TEST_F(OverlayFixture, ManualCoverTakesClicksWithAFallback) {
    render(10);
    overlay->world->plow->beginIdleBlanket(stage(), false);
    overlay->world->plow->cover->manual = true;
    render(10.03);
    ASSERT_TRUE(overlay->world->plow->cover);
    EXPECT_TRUE(overlay->blocked);
    EXPECT_FALSE(surface().ignores);
    EXPECT_EQ(scheduler.pendingTimers(), 1u);

    // A right click ends it.
    surface().onMouseDown(PanelWindow::Click{PanelWindow::Button::right, 0, 1});
    EXPECT_FALSE(overlay->world->plow->cover);
    render(10.06);
    EXPECT_FALSE(overlay->blocked);
    EXPECT_TRUE(surface().ignores);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    // Without a click it ends by itself after 23 s.
    overlay->world->plow->beginIdleBlanket(stage(), false);
    overlay->world->plow->cover->manual = true;
    render(10.09);
    ASSERT_TRUE(overlay->blocked);
    // The limit runs on the scheduler's clock and not on render times: 22.9 s is short of 23, and
    // 0.2 more is past it. No render follows, so the timer alone must end the cover and hide the
    // surface.
    scheduler.advance(22.9);
    EXPECT_TRUE(overlay->world->plow->cover);
    scheduler.advance(0.2);
    EXPECT_FALSE(overlay->world->plow->cover);
    EXPECT_FALSE(surface().visible);
    EXPECT_FALSE(overlay->blocked);
}

TEST_F(OverlayFixture, WithoutACompositorNothingShowsAndTheUserIsTold) {
    panels.compositor = false;
    render(10);
    EXPECT_FALSE(surface().visible);
    EXPECT_EQ(model->errorBanner(), std::optional<std::string>(DesktopOverlay::noCompositorText));
    panels.compositor = true;
    render(10.03);
    EXPECT_TRUE(surface().visible);
    EXPECT_FALSE(model->errorBanner());
}

// With no sprite bank to draw from, the world's clock must still move on, so stepping cannot
// depend on drawing.
TEST_F(OverlayFixture, WithoutARendererOrABankItStillSteps) {
    DesktopOverlay::Services s;
    s.panels = &panels;
    s.input = &input;
    s.scheduler = &scheduler;
    DesktopOverlay bare(primary, nullptr, nullptr, s);
    bare.render(*model, *probe, 10, false, 0, std::nullopt);
    bare.render(*model, *probe, 10.1, false, 0, std::nullopt);
    EXPECT_GT(bare.world->frame.time, 0);
}

// A maximised window under a top panel leaves no part of a behind-windows overlay to be seen, though no
// single window covers the display.
TEST_F(OverlayFixture, AMaximisedWindowBesideATopPanelHidesTheOverlay) {
    using Entry = WindowSource::Entry;
    // From the top, y 0 to 28 and 28 to 1000 together fill the display, so occlusion has to be
    // judged on the windows' union.
    source->set(WindowSource::Reading{{Entry{40, CGRect(0, 0, 1600, 28), WindowSource::menuLayer, false, {}},
                                       Entry{41, CGRect(0, 28, 1600, 972), 0, false, {}}},
                                      {}});
    probe->start();
    probeScheduler.fireAll();
    probeScheduler.turnWhenPosted(1);
    model->setBehind(true);
    overlay->configure(*model, *probe, false);
    EXPECT_TRUE(overlay->panelOccluded());
    // The window made translucent shows the desktop through it.
    source->set(WindowSource::Reading{{Entry{40, CGRect(0, 0, 1600, 28), WindowSource::menuLayer, false, {}},
                                       Entry{41, CGRect(0, 28, 1600, 972), 0, false, 0.9}},
                                      {}});
    probeScheduler.fireAll();
    probeScheduler.turnWhenPosted(1);
    // Passes on the new reading without a full configure. An opacity of 0.9 already stops a window
    // from hiding the overlay.
    overlay->updateBlockers(probe->occluders(primary), probe->covered(primary));
    EXPECT_FALSE(overlay->panelOccluded());
}

namespace {

// A Yeti sheet of tiny clips, as the Yeti's own tests give it.
void giveYetiSheet(Cast& cast) {
    auto clip = [](int frames) {
        Clip c;
        for (int f = 0; f < frames; ++f) c.frames.push_back({{0, 0, 0.1f, 0.1f}, {300, 300}, {150, 292}});
        return c;
    };
    cast.shared = std::make_shared<Cast::Sheet>();
    cast.shared->clips["puff"] = clip(8);
    cast.yetis.sheet = std::make_shared<Cast::Sheet>();
    const std::pair<const char*, int> clips[] = {{"yeti.slide", 12}, {"yeti.sneak", 8},  {"yeti.run", 8},
                                                 {"yeti.look", 12},  {"yeti.roar", 12},  {"yeti.punch", 12},
                                                 {"yeti.gloat", 6},  {"yeti.dizzy", 11}, {"yeti.climb", 6}};
    for (const auto& [name, frames] : clips) cast.yetis.sheet->clips[name] = clip(frames);
    // The loop above must come first, since indexing a missing name would create a clip without
    // frames. The six rise values match the six frames of the climb.
    cast.yetis.sheet->clips["yeti.slide"].meta["rope"] = {64};
    cast.yetis.sheet->clips["yeti.climb"].meta["rope"] = {58};
    cast.yetis.sheet->clips["yeti.climb"].meta["rise"] = {10, 14, 18, 18, 14, 10};
}

} // namespace

// Three presses 1.3 s apart on the centre of the Yeti's touch square. The press reaches the scene only
// through the hand panel, so the panel must stand over the Yeti when it comes. Each press is a hit, and the
// third scares the Yeti away.
struct YetiPresses : OverlayFixture {
    void threePresses(bool followed);
};

// The pointer brought there at the moment of each press, as a quick hand or a script does.
TEST_F(YetiPresses, ThePointerComingWithEachPress) {
    threePresses(false);
}

// The pointer following the Yeti's chest all along, as a hand that aims does.
TEST_F(YetiPresses, ThePointerFollowingTheYeti) {
    threePresses(true);
}

// Renders until the Yeti has landed, then makes three presses with frames in between. When
// followed is false, the pointer jumps onto the Yeti with no frame between the jump and the press,
// so the hand panel must already be in place.
void YetiPresses::threePresses(bool followed) {
    model->setAtmosphere(AtmosphereMode::manual); // only the Yeti sent here
    probe->start();
    probeScheduler.fireAll();
    probeScheduler.turnWhenPosted(1);
    input.now.location = {100, 900}; // far from where the Yeti comes down
    double t = 10;
    bool aiming = false; // the pointer follows the Yeti's touch square
    std::function<void()> aim;
    // The pointer moves before the render so that this frame sees it, and the probe's clock keeps
    // pace with render time.
    auto frame = [&](std::optional<WinterAction> action = std::nullopt) {
        if (aiming) aim();
        t += 1.0 / 60;
        probeClock.advance(1.0 / 60);
        render(t, action);
    };
    frame();
    giveYetiSheet(overlay->world->cast);
    for (const char* key : {"@dot", "yetiArt.dizzyStar", "yetiArt.swatBubble", "yetiArt.roarBubble"})
        bank.uv[key] = {0, 0, 0.5f, 0.5f};
    std::vector<std::string> sounds;
    overlay->world->onSound = [&](std::string_view k) { sounds.emplace_back(k); };
    frame(WinterAction::yeti);
    Yeti& yeti = *overlay->world->yeti;
    auto down = [&] {
        return yeti.visit && yeti.visit->phase != Yeti::Phase::descend &&
               yeti.visit->phase != Yeti::Phase::land;
    };
    // At most 600 frames, or 10 s, so a Yeti that stays away fails the assertion instead of
    // looping forever.
    for (int i = 0; i < 600 && !down(); ++i) frame();
    ASSERT_TRUE(down()) << "the Yeti never came down";

    // The window system gives a press to the hand panel when it lies under the pointer, else to what is
    // under the click-through overlay.
    auto press = [&](bool down) {
        input.now.buttons = down ? 1 : 0;
        HandPanel* hand = overlay->hand.get();
        if (!hand || !hand->isVisible() || !hand->frame().contains(input.now.location)) return false;
        if (down)
            hand->window().onMouseDown(PanelWindow::Click{});
        else
            hand->window().onMouseUp(PanelWindow::Click{});
        return true;
    };
    aim = [&] {
        if (!yeti.visit) return;
        if (std::optional<CGRect> square = yeti.touchArea(yeti.chest(*yeti.visit)))
            input.now.location = square->mid(); // the primary display's origin is the screen's
    };
    aiming = followed;
    for (int i = 0; followed && i < 30; ++i) frame();
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(yeti.visit);
        ASSERT_TRUE(yeti.touchArea(yeti.chest(*yeti.visit)))
            << "press " << n << ": no touch square in phase " << int(yeti.visit->phase);
        aim();
        EXPECT_TRUE(press(true)) << "press " << n << " went through the overlay";
        // A hit counts on the mouse down itself, before another frame is rendered.
        EXPECT_EQ(yeti.visit->hits, n) << "press " << n << " was no hit";
        // The button is held for 6 frames, or 0.1 s; the 72 frames after the release add 1.2 s.
        for (int i = 0; i < 6; ++i) frame();
        press(false);
        if (!followed) input.now.location = {100, 900}; // the pointer goes away between presses
        for (int i = 0; i < 72; ++i) frame();           // 1.3 s between the presses
    }
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "swat"), 3);
    EXPECT_TRUE(!yeti.visit || yeti.visit->scared);
}
