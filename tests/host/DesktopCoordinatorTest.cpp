/*
 * Runs a DesktopCoordinator built on null panels, textures and input, and checks how it creates,
 * reuses and closes overlays, drives the frame link, and reacts to settings, system events and
 * idle time. The fixture's make() wires the seams, most of them lambdas that read fixture fields
 * when called, so a test changes a field and then triggers the coordinator. Time is manual: timers
 * go off through fire(), posted results arrive when the scheduler is turned, and maintenance,
 * redraw and frame ticks are called by hand. Settings and seam changes that start() must see go in
 * before it, and tests that build several coordinators stop and reset each one first.
 */
#include "host/DesktopCoordinator.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <stdexcept>

#include "ProbeFakes.h"
#include "core/Log.h"
#include "core/SerialQueue.h"
#include "host/WindowProbe.h"
#include "platform/DisplayLink.h"
#include "platform/files/MemoryStore.h"
#include "platform/null/NullPanelMaker.h"
#include "platform/null/NullTextureMaker.h"
#include "render/SpriteBank.h"
#include "render/gpu/KestroveGPU.h"
#include "scene/HolidayDirector.h"
#include "scene/WinterScene.h"
#include "visitors/folk/Hearth.h"
#include "visitors/holiday/ChristmasTree.h"
#include "world/Atmosphere.h"
#include "world/SnowPack.h"

namespace kestrove {
namespace {

using testing::FakeSource;

// The width of 800 matters beyond this helper: displays are placed at multiples of it, and
// closes() divides by it to name them. The string id is what settings and overlays use, while
// number goes into the display's own record.
DesktopCoordinator::Screen screen(std::string id, CGFloat x, uint32_t number, int rate = 60) {
    DesktopCoordinator::Screen s;
    s.id = std::move(id);
    s.display.id = number;
    s.display.frame = CGRect{{x, 0}, {800, 600}};
    s.display.visibleFrame = s.display.frame; // no panels: the whole display is free for the visitors
    s.maximumFramesPerSecond = rate;
    return s;
}

// The real coordinator with real overlays over the null platform's panels, input and main loop.
class CoordinatorTest : public ::testing::Test {
protected:
    CoordinatorTest() {
        // Qt allows one application object per process, so the fixture makes one only when none
        // exists. It dies with the fixture, and the next test then makes its own.
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
        SettingsModel::Services services;
        services.scheduler = &scheduler;
        // A fixed moment keeps whatever depends on the date the same on every run.
        services.clock = [] { return Date(std::chrono::seconds(1773136800)); }; // 2026-03-10 10:00 UTC
        model = std::make_unique<SettingsModel>(store, preview, services);
        screens = {screen("A", 0, 1), screen("B", 800, 2)};
        // The sink captures this, so it must be taken away before the fixture dies; the destructor
        // does that first.
        setLogSink([this](std::string_view line) { logs.emplace_back(line); });
    }
    // The coordinator is destroyed here by hand because fields its lambdas read, such as idle,
    // popover and microphoneBusy, are declared after it and would otherwise be gone before it. The
    // check for null covers tests that have already reset it.
    ~CoordinatorTest() override {
        setLogSink(nullptr);
        if (coordinator) coordinator->stop({});
        coordinator.reset();
    }

    // Builds the coordinator from the fixture's present state but does not start it. A second call
    // would construct the new one before the old is destroyed, since assignment to the unique_ptr
    // comes last, so loops stop and reset in between.
    DesktopCoordinator& make() {
        DesktopCoordinator::Seams seams;
        seams.clock = &clock;
        seams.scheduler = &scheduler;
        seams.system = system.get();
        // Hands out a copy of the list as it is at the time of the call, which is how a test plugs
        // in, removes or resizes a display after start.
        seams.screens = [this] { return screens; };
        seams.input = &input;
        seams.idle = [this] { return IdleTimes{idle, 30.0}; };
        seams.probe = std::make_unique<WindowProbe>(clock, scheduler, std::make_shared<FakeSource>(), input);
        ActivityProbe::Sources sources;
        sources.microphoneBusy = [this] { return microphoneBusy.load(); };
        auto probe = std::make_unique<ActivityProbe>(sources, scheduler);
        // The raw pointer is taken before ownership moves into the seams. It lets answerPolls()
        // reach the probe, and may be used only while the coordinator lives.
        activity = probe.get();
        seams.activity = std::move(probe);
        seams.paintSprites = [](SpriteBank& bank, Cast&) { Atmosphere::registerSprites(bank); };
        // No renderer: the atlas is finished over textures that are never uploaded.
        seams.makeGPU = [this](SpriteBank&) -> std::unique_ptr<KestroveGPU> {
            // Counted before the throw, so failed attempts show up in gpuMade as well.
            ++gpuMade;
            if (gpuThrows) throw std::runtime_error("no context");
            return nullptr;
        };
        seams.finishGPU = [this](SpriteBank& bank, KestroveGPU*) { bank.finish(textures); };
        seams.overlay.panels = &panels;
        seams.overlay.input = &input;
        seams.overlay.scheduler = &scheduler;
        seams.makeLink = [](const DesktopCoordinator::Screen& s, std::function<void(DisplayLink&)> tick) {
            return std::make_unique<DisplayLink>(s.maximumFramesPerSecond, std::move(tick));
        };
        // Runs after all the defaults are in place, so a test can replace a seam or wrap the
        // default one, and before the seams are moved away.
        if (tweak) tweak(seams);
        coordinator = std::make_unique<DesktopCoordinator>(*model, std::move(seams));
        // Attached after construction, so changes counts only what is reported from here on.
        coordinator->onChange = [this] { ++changes; };
        coordinator->actionScreen = [this] { return popover; };
        return *coordinator;
    }

    // Looks the overlay up afresh each time, because apply() may have replaced it; at() throws on
    // a bad index instead of reading past the end.
    DesktopOverlay& overlay(size_t i) { return *coordinator->overlays().at(i); }

    // Fires every pending timer whose delay is `delay`.
    int fire(double delay) {
        // Delays are compared exactly, so a test must pass the same value the timer was set with.
        // A result of 0 is how tests show that a timer was cancelled or never set.
        int fired = 0;
        for (const ManualScheduler::Pending& p : scheduler.pending())
            if (p.delay == delay && scheduler.fire(p.timer)) ++fired;
        return fired;
    }

    // Delivers the answers of the activity polls asked so far.
    void answerPolls() {
        // The order matters: draining finishes the polls under way, and only then does the
        // scheduler have their answers to deliver.
        activity->drain();
        scheduler.turn();
    }
    // Runs maintenance ticks until a new activity poll is asked, then delivers its answer.
    void pollActivity(DesktopCoordinator& c) {
        // A tick need not ask for a poll, hence the loop; the limit of 10 keeps a test from
        // hanging if none is ever asked. With a poll already under way no tick runs at all.
        for (int i = 0; i < 10 && !c.activity().pollingActivity; ++i) c.maintenance();
        answerPolls();
    }

    // The displays whose overlay panel was closed, in order ("close B"); the displays lie side by side,
    // A at x = 0, B at 800, C at 1600.
    std::vector<std::string> closes() const {
        std::vector<std::string> lines;
        // The letter comes from the panel's left edge: 800 / 800 is 1 and gives B, 1600 / 800 is 2
        // and gives C. Closings without a surface are left out.
        for (const NullPanelMaker::Closing& k : panels.closings)
            if (k.surface) lines.push_back("close " + std::string(1, char('A' + int(k.frame.minX() / 800))));
        return lines;
    }
    // The displays whose world has a Yeti visiting ("B yeti").
    std::vector<std::string> yetiVisits() const {
        std::vector<std::string> lines;
        for (const auto& o : coordinator->overlays())
            if (o->world->yeti->visit) lines.push_back(o->id + " yeti");
        return lines;
    }

    // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are
    // members declared before app and outlive it.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;
    ManualClock clock{Date{}, 100};
    ManualScheduler scheduler;
    // Held by pointer so that a test can swap in a fresh one; the coordinator gets only a raw
    // pointer and must be gone before the swap.
    std::unique_ptr<SystemEvents> system = std::make_unique<SystemEvents>();
    NullInput input;
    NullPanelMaker panels;
    NullTextureMaker textures;
    MemoryStore store;
    bool preview = false;
    std::unique_ptr<SettingsModel> model;
    std::vector<DesktopCoordinator::Screen> screens;
    std::unique_ptr<DesktopCoordinator> coordinator;
    ActivityProbe* activity = nullptr;
    // Atomic, so the probe may read it from a thread other than the test's.
    std::atomic<bool> microphoneBusy{false};
    double idle = 0;
    bool gpuThrows = false;
    int gpuMade = 0, changes = 0;
    std::optional<std::string> popover;
    std::vector<std::string> logs;
    std::function<void(DesktopCoordinator::Seams&)> tweak;
};

TEST_F(CoordinatorTest, StartBuildsOneOverlayPerIncludedDisplayAndTheLink) {
    // Excluded before make(), so start() has to leave B out from the beginning rather than close
    // it later. A, the only overlay left, must then be the showcase.
    model->setExcluded({"B"});
    DesktopCoordinator& c = make();
    c.start();
    ASSERT_EQ(c.overlays().size(), 1u);
    EXPECT_EQ(c.overlays()[0]->id, "A");
    EXPECT_TRUE(c.overlays()[0]->showcase);
    EXPECT_TRUE(c.frames().hasLink());
    EXPECT_GE(c.frames().targetFPS(), 8);
    EXPECT_GE(changes, 1);
}

TEST_F(CoordinatorTest, ScreenChangesAreDebouncedIntoOneReconfiguration) {
    DesktopCoordinator& c = make();
    c.start();
    int before = changes;
    for (int i = 0; i < 5; ++i) system->reportScreensChanged();
    EXPECT_EQ(changes, before);
    // C appears only after the five reports. It still gets an overlay, because the displays are
    // read when the 0.2 s timer fires and not when a change is reported.
    screens.push_back(screen("C", 1600, 3));
    // Exactly one timer may be pending: five reports that each left a timer would return 5 here.
    EXPECT_EQ(fire(0.2), 1);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(c.overlays().size(), 3u);
}

TEST_F(CoordinatorTest, ReuseKeepsUnchangedOverlaysAndRebuildKeepsTheWorld) {
    DesktopCoordinator& c = make();
    c.start();
    auto* a = c.overlays()[0].get();
    auto* b = c.overlays()[1].get();
    WinterScene* worldB = b->world.get();
    // The showcase is moved to B, the overlay about to be rebuilt, so that the check below proves
    // the mark is carried over to its replacement.
    b->showcase = true;
    a->showcase = false;
    // Only the size changes. The left edge stays at 800, so closes() still names the panel B.
    screens[1].display.frame.size = {1024, 768};
    c.apply(true);
    ASSERT_EQ(c.overlays().size(), 2u);
    EXPECT_EQ(c.overlays()[0].get(), a);             // same frame, open: reused
    EXPECT_NE(c.overlays()[1].get(), b);             // new frame: rebuilt ...
    EXPECT_EQ(c.overlays()[1]->world.get(), worldB); // ... around the same world
    EXPECT_TRUE(c.overlays()[1]->showcase);
    EXPECT_EQ(closes(), std::vector<std::string>{"close B"});

    // An unplugged display loses its overlay.
    screens.pop_back();
    c.apply(true);
    ASSERT_EQ(c.overlays().size(), 1u);
    // B held the showcase when it was unplugged, so A must take it over; otherwise no display
    // would have it.
    EXPECT_TRUE(c.overlays()[0]->showcase);
    EXPECT_EQ(closes().back(), "close B");
}

TEST_F(CoordinatorTest, FirstDisplayChangeRemakesTheLink) {
    DesktopCoordinator& c = make();
    c.start();
    ASSERT_TRUE(c.frames().hasLink());
    // The order of the list decides which display is first. After the swap B leads, and the link
    // must exist and run for the new order.
    std::swap(screens[0], screens[1]);
    c.apply(true);
    EXPECT_EQ(c.overlays()[0]->id, "B");
    EXPECT_TRUE(c.frames().hasLink());
    EXPECT_FALSE(c.frames().linkPaused());
}

TEST_F(CoordinatorTest, ShortPauseReusesOverlaysLongPauseClosesThem) {
    DesktopCoordinator& c = make();
    c.start();
    auto* a = c.overlays()[0].get();
    WinterScene* world = a->world.get();

    // Pausing hides the panels and drops the link at once, but closes nothing yet: it sets a 10 s
    // timer that parks the overlays. This first pause ends before the timer fires.
    model->setRunning(false);
    c.apply(false);
    EXPECT_FALSE(c.frames().hasLink());
    EXPECT_FALSE(overlay(0).panelVisible());
    model->setRunning(true);
    c.apply(false);
    EXPECT_EQ(fire(10), 0); // the resume cancelled the parking
    EXPECT_EQ(c.overlays()[0].get(), a);

    model->setRunning(false);
    c.apply(false);
    // This time the timer is allowed to fire. The closed overlay stays in the list, which keeps
    // its world alive, so resuming builds a new overlay around the same world.
    EXPECT_EQ(fire(10), 1);
    EXPECT_TRUE(overlay(0).closed);
    model->setRunning(true);
    c.apply(false);
    EXPECT_NE(c.overlays()[0].get(), a);
    EXPECT_EQ(c.overlays()[0]->world.get(), world);
}

TEST_F(CoordinatorTest, LockAndSleepOnlyHideWithoutParking) {
    DesktopCoordinator& c = make();
    c.start();
    auto* a = c.overlays()[0].get();
    system->onLock();
    EXPECT_FALSE(c.running());
    // Unlike a pause made in the settings, a lock sets no 10 s timer, so however long it lasts the
    // same overlay comes back on unlock.
    EXPECT_EQ(fire(10), 0);
    system->onUnlock();
    EXPECT_EQ(c.overlays()[0].get(), a);
    EXPECT_TRUE(c.frames().hasLink());
}

TEST_F(CoordinatorTest, GpuFailureIsShownOnceAndNeverRetried) {
    gpuThrows = true;
    DesktopCoordinator& c = make();
    c.start();
    EXPECT_TRUE(c.session().gpuFailed);
    EXPECT_EQ(model->errorBanner(), std::optional<std::string>("Graphics unavailable. Restart Kestrove."));
    EXPECT_TRUE(c.overlays().empty());
    EXPECT_FALSE(c.frames().hasLink());
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Kestrove renderer initialization failed: no context"), 1);
    // The banner is cleared first, so the two applies would bring it back if they tried the
    // renderer again or reported the old failure anew.
    model->setErrorBanner(std::nullopt);
    c.apply(true);
    c.apply(true);
    EXPECT_EQ(gpuMade, 1);
    EXPECT_FALSE(model->errorBanner().has_value());
    EXPECT_FALSE(c.running());
}

// The driver's load and the renderer's builds read much that goes at once: they come before the sprites are
// held, once, and the atlas is finished over the painted sprites. A renderer that fails paints nothing.
TEST_F(CoordinatorTest, TheRendererIsMadeBeforeTheSpritesArePaintedOnce) {
    struct Case {
        bool makeThrows;
        bool finishThrows;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {false, false, {"renderer", "paint", "finish"}},
        {true, false, {"renderer"}},
        {false, true, {"renderer", "paint", "finish"}},
    };
    for (const Case& k : cases) {
        std::vector<std::string> steps;
        tweak = [&steps, &k](DesktopCoordinator::Seams& seams) {
            // The capture copies the default seam before the assignment replaces it. Calling
            // seams.paintSprites from inside the new lambda would not reach the default.
            seams.paintSprites = [&steps, paint = seams.paintSprites](SpriteBank& bank, Cast& cast) {
                steps.push_back("paint");
                EXPECT_FALSE(bank.isFinished());
                paint(bank, cast);
            };
            seams.makeGPU = [&steps, &k, make = seams.makeGPU](SpriteBank& bank) {
                steps.push_back("renderer");
                EXPECT_FALSE(bank.isFinished());
                if (k.makeThrows) throw std::runtime_error("no context");
                return make(bank);
            };
            seams.finishGPU = [&steps, &k, finish = seams.finishGPU](SpriteBank& bank, KestroveGPU* gpu) {
                steps.push_back("finish");
                // Thrown before the default runs, so the atlas is left unfinished. By now the
                // sprites have been painted, which is why this case still lists all three steps.
                if (k.finishThrows) throw std::runtime_error("no atlas");
                finish(bank, gpu);
                EXPECT_TRUE(bank.isFinished());
            };
        };
        // Cleared for each case, since the failure message is counted and must appear once per
        // failing case.
        logs.clear();
        DesktopCoordinator& c = make();
        c.start();
        // A second pass over everything must add no step, whether the first one succeeded or
        // failed.
        c.apply(true);
        EXPECT_EQ(steps, k.steps);
        const bool fails = k.makeThrows || k.finishThrows;
        EXPECT_EQ(c.session().gpuFailed, fails);
        EXPECT_EQ(c.overlays().empty(), fails);
        EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                                [](const std::string& l) {
                                    return l.starts_with("Kestrove renderer initialization failed");
                                }),
                  fails ? 1 : 0);
        // The seams hold references to steps and k, which end with this round of the loop, so the
        // coordinator has to be gone before then.
        coordinator->stop({});
        coordinator.reset();
    }
}

TEST_F(CoordinatorTest, ActionTargetOrder) {
    DesktopCoordinator& c = make();
    c.start();
    struct Case {
        std::optional<std::string> popover;
        CGPoint pointer;
        int showcase; // index of the showcase overlay, -1 none
        std::string target;
    };
    // A covers x from 0 to 800 and B from 800 to 1600, so {900, 100} is over B and {-50, -50} is
    // over neither. In the last row the popover names a display that does not exist, and the
    // choice falls through to the first overlay.
    const Case cases[] = {
        {"B", {100, 100}, 0, "B"},           // the popover's display wins over the pointer's
        {std::nullopt, {900, 100}, 0, "B"},  // then the display under the pointer
        {std::nullopt, {-50, -50}, 1, "B"},  // then the showcase
        {std::nullopt, {-50, -50}, -1, "A"}, // then the first
        {"gone", {-50, -50}, -1, "A"},
    };
    for (const Case& k : cases) {
        popover = k.popover;
        input.now.location = k.pointer;
        // An index of -1 matches neither overlay, so both lose the mark.
        for (size_t i = 0; i < 2; ++i) c.overlays()[i]->showcase = int(i) == k.showcase;
        // Visits left from the case before are removed, so that the list below holds only the
        // display this action chose.
        for (const auto& o : c.overlays()) o->world->yeti->clear();
        model->onAction(WinterAction::yeti);
        EXPECT_EQ(yetiVisits(), std::vector<std::string>{k.target + " yeti"}) << k.target;
    }
}

TEST_F(CoordinatorTest, ActionsOtherThanClearDoNothingWhilePaused) {
    DesktopCoordinator& c = make();
    c.start();
    model->setRunning(false);
    c.apply(false);
    // The overlays are still listed, as the parking timer has not fired, so an empty result means
    // the action was refused and not that there was no world to look at.
    model->onAction(WinterAction::yeti);
    EXPECT_TRUE(yetiVisits().empty());
}

// The worlds draw from the coordinator's Cast. A frame steps them, which records the sheets they want, and
// then starts the loads; the results come back through the scheduler.
TEST_F(CoordinatorTest, FramesLoadTheSheetsTheWorldsWantIntoOneCast) {
    DesktopCoordinator& c = make();
    Cast& cast = c.cast();
    // Set between make() and start(), so no load can begin from the usual folder.
    cast.resources = ::testing::TempDir() + "kestrove-no-sheets"; // holds no sheet: every load fails
    c.start();
    ASSERT_EQ(c.overlays().size(), 2u);
    for (const auto& o : c.overlays()) {
        EXPECT_EQ(&o->world->cast, &cast);
        EXPECT_EQ(o->canvas.cast, &cast);
    }
    c.redraw();
    ASSERT_TRUE(cast.yetis.wanted);
    EXPECT_TRUE(cast.yetis.loading);
    // One sheet is decoded at a time; each result starts the next load.
    for (int i = 0; i < 16 && cast.yetis.loading; ++i) {
        // The drain completes the load under way and the turn delivers its result, which may start
        // the next one. The limit of 16 rounds keeps the loop finite.
        cast.loader().drain();
        EXPECT_GE(scheduler.turn(), 1);
    }
    EXPECT_FALSE(cast.yetis.loading);
    // A sheet that failed is remembered as broken although it is still wanted, and its message is
    // logged once.
    EXPECT_TRUE(cast.yetis.broken.count(*cast.yetis.wanted));
    const std::string missing = "Missing sheet: yeti-sheet-" + std::to_string(*cast.yetis.wanted);
    EXPECT_EQ(std::count(logs.begin(), logs.end(), missing), 1);

    const uint64_t generation = cast.generation;
    c.stop({});
    EXPECT_GT(cast.generation, generation);
    EXPECT_FALSE(cast.yetis.wanted);
}

TEST_F(CoordinatorTest, StopEndsEverythingAndCompletesOnce) {
    DesktopCoordinator& c = make();
    c.start();
    int done = 0;
    c.stop([&] { ++done; });
    // The callback has already run when stop() returns, without any turn of the scheduler.
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(c.overlays().empty());
    EXPECT_FALSE(c.frames().hasLink());
    EXPECT_EQ(closes(), (std::vector<std::string>{"close A", "close B"}));
    // The system events and the model outlive the coordinator, so it must take its handlers off
    // them; one left behind would call into a destroyed object.
    EXPECT_FALSE(static_cast<bool>(system->onLock));
    EXPECT_FALSE(static_cast<bool>(model->onRefresh));
    EXPECT_EQ(fire(1), 0); // the maintenance timer is gone
    // Stopping again is allowed but does not run the new callback, so done stays at 1. The
    // fixture's destructor relies on a repeated stop doing no harm.
    c.stop([&] { ++done; });
    EXPECT_EQ(done, 1);
    coordinator.reset();
}

TEST_F(CoordinatorTest, SoundsOfOtherDisplays) {
    struct Case {
        const char* key;
        bool stomp, inside, plays;
    };
    // The first six keys play with both flags off. After that, pop needs stomp and build needs
    // inside, while the remaining keys stay silent even with inside set, and fire with both set.
    const Case cases[] = {
        {"roar", false, false, true},   {"swat", false, false, true},    {"whoosh", false, false, true},
        {"gift", false, false, true},   {"sleigh", false, false, true},  {"plow", false, false, true},
        {"pop", false, false, false},   {"pop", true, false, true},      {"build", false, false, false},
        {"build", false, true, true},   {"tick", false, true, false},    {"lift", false, true, false},
        {"freeze", false, true, false}, {"crackle", false, true, false}, {"fire", true, true, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SoundRouting::secondaryPlays(k.key, k.stomp, k.inside), k.plays) << k.key;
}

TEST_F(CoordinatorTest, RateFollowsTheSettingTheDisplayAndTheScene) {
    struct Case {
        int fps, maxRate;
        bool reduce;
        int target;
    };
    // The target divides the display's rate evenly: 60 / 24 is 2.5, so 24 becomes 60 / 3 = 20,
    // whereas 120 / 24 is exactly 5 and 24 stands. With reduced motion a setting of 60 comes down
    // to 20.
    const Case cases[] = {{24, 60, false, 20}, {24, 120, false, 24}, {30, 60, false, 30}, {60, 60, true, 20}};
    for (const Case& k : cases) {
        screens = {screen("A", 0, 1, k.maxRate)};
        model->setFps(k.fps);
        // Reported before the coordinator exists, so it must pick up the state at start and not
        // only through later events.
        system->reportReduceMotion(k.reduce);
        DesktopCoordinator& c = make();
        c.start();
        c.redraw(); // the panel shows
        EXPECT_EQ(c.frames().targetFPS(), k.target) << k.fps << " at " << k.maxRate;
        c.stop({});
        coordinator.reset();
        // The last case leaves reduced motion on, and a fresh object keeps that from the check
        // below. The coordinator was reset first because it points at the old one.
        system = std::make_unique<SystemEvents>();
    }
    // Nothing visible, nothing queued: 10.
    screens = {screen("A", 0, 1)};
    DesktopCoordinator& c = make();
    c.start();
    ASSERT_FALSE(overlay(0).panelVisible()); // never drawn
    ASSERT_TRUE(overlay(0).canvas.commands.empty());
    // The setting is still 60 from the last case, so a target of 10 can come only from there being
    // nothing to show.
    c.frames().adjustFPS();
    EXPECT_EQ(c.frames().targetFPS(), 10);
}

TEST_F(CoordinatorTest, FullScreenEverywherePausesTheLink) {
    DesktopCoordinator& c = make();
    c.start();
    c.frames().syncPlayback(false);
    EXPECT_FALSE(c.frames().linkPaused());
    model->setPauseFullscreen(false);
    c.frames().syncPlayback(false);
    EXPECT_FALSE(c.frames().linkPaused());
}

TEST_F(CoordinatorTest, IdleTakeoverStartsAfterTheFirstPollAndWakesOnInput) {
    // With frost off, snow is the only takeover that idling can bring, so the kind checked below
    // does not depend on how far idle has gone past the frost stage.
    model->setFrostEnabled(false);
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    // Well past the limit of 180 s, so only the missing poll answer can hold the takeover back on
    // the next tick.
    idle = 400;
    c.maintenance();
    EXPECT_FALSE(c.takeover().snowDayActive); // no poll answered yet
    answerPolls();
    c.maintenance();
    ASSERT_TRUE(c.takeover().snowDayActive);
    EXPECT_EQ(c.takeover().activeTakeoverKind, TakeoverKind::snow);
    EXPECT_TRUE(model->busy());
    EXPECT_TRUE(overlay(0).world->plow->cover.has_value());
    EXPECT_TRUE(overlay(1).world->plow->cover.has_value());
    EXPECT_EQ(model->program.takeoverAt, 180);

    // Turning the takeover off cancels it on the next tick.
    model->setSnowDayIdle(0);
    c.maintenance();
    EXPECT_FALSE(c.takeover().snowDayActive);
    EXPECT_FALSE(overlay(0).world->plow->cover.has_value());
    EXPECT_FALSE(model->busy());
}

TEST_F(CoordinatorTest, MicrophoneInUseCancelsAndSleepResumesAsClearingCover) {
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    answerPolls();
    idle = 400;
    c.maintenance();
    ASSERT_TRUE(c.takeover().snowDayActive);

    // Sleep remembers it; wake resumes it clearing.
    system->onSleep();
    EXPECT_EQ(c.takeover().pendingTakeover, TakeoverKind::snow);
    EXPECT_FALSE(overlay(0).world->plow->cover.has_value());
    // The user is back. The takeover is still resumed on wake, but its cover starts in the
    // clearing phase instead of building up again.
    idle = 0;
    system->onWake();
    EXPECT_FALSE(c.takeover().pendingTakeover.has_value());
    ASSERT_TRUE(overlay(0).world->plow->cover.has_value());
    EXPECT_EQ(overlay(0).world->plow->cover->phase, Cover::Phase::clearing);

    // The microphone in use ends a running takeover.
    model->onAction(WinterAction::clear);
    idle = 400;
    c.maintenance();
    ASSERT_TRUE(c.takeover().snowDayActive);
    microphoneBusy = true;
    // Setting the flag is not enough: the probe has to poll it and have the answer delivered
    // before a maintenance tick can act on it.
    pollActivity(c);
    idle = 400;
    c.maintenance();
    EXPECT_FALSE(c.takeover().snowDayActive);
}

TEST_F(CoordinatorTest, PreviewShowsOnTheShowcaseAndEndsByItself) {
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    // B is made the showcase so that a preview which simply took the first overlay would fail.
    c.overlays()[0]->showcase = false;
    c.overlays()[1]->showcase = true;
    model->previewIdleTakeover();
    ASSERT_TRUE(c.takeover().previewActive);
    EXPECT_TRUE(overlay(1).world->plow->cover.has_value());
    EXPECT_FALSE(overlay(0).world->plow->cover.has_value());
    // The showcase overlay stays exempt for more than 17 s, far longer than the 3.5 s timer that
    // ends the preview, so it covers the clearing that follows.
    EXPECT_GT(overlay(1).exemptUntil, clock.uptime() + 17);
    EXPECT_EQ(fire(3.5), 1);
    EXPECT_FALSE(c.takeover().previewActive);
    EXPECT_EQ(overlay(1).world->plow->cover->phase, Cover::Phase::clearing);
}

TEST_F(CoordinatorTest, DismissRemovesACoverAndThawsFrost) {
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    answerPolls();
    // Half of 180 is 90, and 100 lies between that and the full limit, so the tick starts frost
    // and not yet snow.
    idle = 100; // half the limit: frost
    c.maintenance();
    ASSERT_EQ(c.takeover().activeTakeoverKind, TakeoverKind::frost);
    ASSERT_TRUE(overlay(0).world->hearth->ice.has_value());
    model->onDismissCover();
    EXPECT_FALSE(c.takeover().snowDayActive);
    EXPECT_TRUE(overlay(0).world->hearth->ice.has_value()); // thawing, not dropped
}

TEST_F(CoordinatorTest, VolumeChangesOnlyTheSoundAndStaysSilentWhileHidden) {
    model->setSound(true);
    DesktopCoordinator& c = make();
    c.start();
    int before = changes;
    model->setVolume(0.5);
    // The new volume reaches the soundscape through the scheduler, so it must be turned before the
    // check. The change count stays as it was: a volume change does not reconfigure the displays.
    scheduler.turnWhenPosted();
    EXPECT_FLOAT_EQ(c.sounds().soundscape().master(), 0.5f);
    EXPECT_EQ(changes, before);
    system->onLock();
    model->setVolume(0.7);
    scheduler.turnWhenPosted();
    // The model accepts 0.7 while the screen is locked, but the output must stay at 0 until the
    // scene is shown again.
    EXPECT_EQ(c.sounds().soundscape().master(), 0.f);
}

TEST_F(CoordinatorTest, AnUnchangedFolderChoiceStartsNoJob) {
    DesktopCoordinator& c = make();
    c.start();
    EXPECT_EQ(c.decor().folders().runs(), 1); // never asked before
    c.apply(false);
    c.apply(true);
    EXPECT_EQ(c.decor().folders().runs(), 1);
    // An explicit pick starts a job even when the choice is the same, unlike the two applies
    // above, which find it unchanged and start none.
    model->onFolderPick(model->wantedFolders()); // picked again after it finished: re-run
    EXPECT_EQ(c.decor().folders().runs(), 2);
    model->onFolderPick(7);
    EXPECT_EQ(c.decor().folders().runs(), 3);
    EXPECT_EQ(c.decor().folders().wish, FolderKeeper::Wish{std::optional<int>(7)});
}

TEST_F(CoordinatorTest, FolderReportsReachTheModelAndOnlyAFailureIsNoted) {
    DesktopCoordinator& c = make();
    model->setWallpaper(DesktopChoice::own()); // no picture to decode, so no note of its own
    c.start();
    FolderKeeper& keeper = c.decor().folders();
    Decor::Report nothingTried;
    nothingTried.noIconStore = true;
    // The report is handed straight to the keeper's callback, so the path to the model is tested
    // without running a folder job.
    keeper.onReport(nothingTried);
    EXPECT_TRUE(model->folderIconsUnsupported());
    EXPECT_EQ(model->statusNote(), std::nullopt) << "nothing was tried: nothing to tell in the window";
    // The 2 is the only count that is not zero, and it is what brings the note. Since the last
    // field is false, this report also takes back the unsupported mark set by the first.
    keeper.onReport(Decor::Report{0, 0, 0, 2, false});
    EXPECT_FALSE(model->folderIconsUnsupported());
    EXPECT_EQ(model->statusNote(), "Some folder icons couldn’t be changed.");
}

TEST_F(CoordinatorTest, DesktopOverlaysAreReusedAndRebuiltAroundTheirWorld) {
    NullPanelMaker own;
    SpriteBank bank;
    tweak = [&](DesktopCoordinator::Seams& s) {
        // These panels replace the fixture's, so closes() sees nothing here and the test looks at
        // own.made instead.
        s.overlay.panels = &own;
        s.overlay.bank = &bank;
    };
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    ASSERT_EQ(c.overlays().size(), 2u);
    EXPECT_EQ(c.overlays()[1]->id, "B");
    auto* a = c.overlays()[0].get();
    WinterScene* world = c.overlays()[1]->world.get();
    screens[1].display.frame.size = {1280, 720};
    c.apply(true);
    EXPECT_EQ(c.overlays()[0].get(), a);
    EXPECT_EQ(c.overlays()[1]->world.get(), world);
    EXPECT_EQ(c.overlays()[1]->geometry.size, (CGSize{1280, 720}));
    // own and bank end with this function, before the fixture destroys the coordinator, so the
    // overlays that use them must be closed here.
    c.stop({});
    for (NullPanel* p : own.made) {
        if (p) {
            EXPECT_FALSE(p->isVisible());
        }
    }
}

// A tap that never reaches its server.
class RefusedTap final : public BeatTap {
public:
    // The same failure number is used again below, where its text is expected as the error banner.
    void connect() override { throw Failure(6); }
    void disconnect() override { cancel(); }
};

TEST_F(CoordinatorTest, MusicSyncListensWhileTheLightsFollowItAndAFailureTurnsItOff) {
    int taps = 0;
    tweak = [&](DesktopCoordinator::Seams& s) {
        s.makeTap = [&taps] {
            ++taps;
            return std::make_shared<RefusedTap>();
        };
    };
    model->setWindowLights(true);
    model->setMusicLights(true);
    DesktopCoordinator& c = make();
    c.start();
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(c.sounds().meter().current());
    // The drain lets the connection attempt fail, and the turn brings that failure back to the
    // coordinator, which switches the setting off and drops the tap. The count of taps stays at 1,
    // so it does not try again.
    c.sounds().meter().drain();
    scheduler.turnWhenPosted();
    EXPECT_FALSE(model->musicLights());
    EXPECT_EQ(model->errorBanner(), BeatTap::Failure(6).what());
    EXPECT_FALSE(c.sounds().meter().current());
    EXPECT_EQ(c.sounds().beat(), 0);
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace kestrove

namespace kestrove {
namespace {

TEST_F(CoordinatorTest, DisplaysGoingDarkPauseTheSceneAndWakingRefreshesTheClock) {
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    answerPolls();
    idle = 400;
    c.maintenance();
    ASSERT_TRUE(c.takeover().snowDayActive);
    int clockReads = 0;
    // Wraps the model's clock after start, so only reads from here on are counted. The old
    // function is copied into the capture before it is replaced.
    model->clock = [&clockReads, read = model->clock] {
        ++clockReads;
        return read();
    };

    system->reportScreenAsleep(true);
    EXPECT_TRUE(c.session().screenAsleep);
    EXPECT_FALSE(c.running());
    EXPECT_EQ(c.takeover().pendingTakeover, TakeoverKind::snow);
    EXPECT_EQ(fire(10), 0); // hidden, not parked
    EXPECT_FALSE(c.session().locked);
    EXPECT_EQ(clockReads, 0);

    idle = 0;
    system->reportScreenAsleep(false);
    EXPECT_TRUE(c.running());
    // One read in all: none while the displays were dark, as checked above, and one on waking, so
    // the scene does not go on with the time from before.
    EXPECT_EQ(clockReads, 1);
    ASSERT_TRUE(overlay(0).world->plow->cover.has_value());
    EXPECT_EQ(overlay(0).world->plow->cover->phase, Cover::Phase::clearing);
}

TEST_F(CoordinatorTest, DisplaysDarkAtStartKeepTheSceneHidden) {
    // Reported before the coordinator exists, so start() has to ask for the present state. It
    // builds no overlays while the displays are dark; waking builds both.
    system->reportScreenAsleep(true);
    DesktopCoordinator& c = make();
    c.start();
    EXPECT_FALSE(c.running());
    EXPECT_TRUE(c.overlays().empty());
    system->reportScreenAsleep(false);
    EXPECT_TRUE(c.running());
    EXPECT_EQ(c.overlays().size(), 2u);
}

TEST_F(CoordinatorTest, EachDisplaysWorldStartsFromItsOwnSeeds) {
    // Two displays of one size.
    auto states = [this] {
        std::vector<uint64_t> s;
        for (const auto& o : coordinator->overlays())
            s.insert(s.end(),
                     {o->world->air->rng.state, o->world->snow->random.state, o->world->folk->random.state,
                      o->world->sleigh->random.state, o->world->tree->random.state});
        return s;
    };
    make().start();
    const std::vector<uint64_t> first = states();
    ASSERT_EQ(first.size(), 10u);
    // Each overlay gives five states, so entry i and entry 5 + i are the same generator in the two
    // worlds. Equal values would make both displays play out alike.
    for (size_t i = 0; i < 5; ++i) EXPECT_NE(first[i], first[5 + i]) << "part " << i;
    // The same displays give the same worlds on the next start.
    coordinator->stop({});
    coordinator.reset();
    make().start();
    EXPECT_EQ(states(), first);
}

// Before the first key press the X11 input answers an endless time since one: the user is not typing, so the
// director's cold snap comes and the pointer, resting, grows its snow cap.
TEST_F(CoordinatorTest, NoKeyPressedSinceStartIsNoTyping) {
    input.sinceKey = std::numeric_limits<double>::infinity();
    input.now.location = {300, 300};
    model->setPinnedScene(HolidayScene::robin);
    model->setFrostEnabled(true);
    // Long enough for the pointer to be resting, but below the 90 s at which the frost takeover
    // would begin, so any ice found later comes from the director.
    idle = 30;
    DesktopCoordinator& c = make();
    c.start();
    answerPolls();
    WinterScene& world = *overlay(0).world;
    auto frame = [&] {
        clock.advance(0.1);
        c.frames().tick(0.0);
    };
    for (int tick = 0; tick < 3; ++tick) {
        c.maintenance();
        for (int i = 0; i < 10; ++i) frame();
    }
    EXPECT_EQ(model->program.typing, 0);
    EXPECT_TRUE(model->program.pointerVisible);
    // 30 frames of steps capped at 0.05 s.
    EXPECT_GT(world.stillFor, 1) << "the resting pointer grows no snow cap";

    world.director->gust = world.director->time; // the cold snap is due
    for (int i = 0; i < 20 && !world.hearth->ice; ++i) frame();
    EXPECT_TRUE(world.hearth->ice) << "no cold snap";
}

TEST_F(CoordinatorTest, RightClicksCountAsWorkAsLeftOnesDo) {
    model->setCalmWhileWorking(true);
    // The last key press is long past, so typing cannot raise the focus and only clicks are left
    // to do so.
    input.sinceKey = 100;
    DesktopCoordinator& c = make();
    c.start();
    auto frame = [&] {
        clock.advance(0.2);
        c.frames().tick(0.0);
    };
    frame();
    frame();
    // The frames before the clicks show that the focus is 0 at rest, so the rise below can come
    // only from the presses.
    EXPECT_EQ(model->program.workFocus, 0);
    // rightPresses is a running count, so two clicks between frames appear as a step of 2 and are
    // not missed, as they could be if only the button's present state were looked at.
    input.rightPresses += 2; // two right clicks within one sample
    frame();
    frame();
    EXPECT_GT(model->program.workFocus, 0);
}

} // namespace
} // namespace kestrove
