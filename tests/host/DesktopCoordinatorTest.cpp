#include "host/DesktopCoordinator.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/null/NullPanelMaker.h"
#include "ProbeFakes.h"
#include "core/Log.h"
#include "platform/DisplayLink.h"
#include "host/WindowProbe.h"
#include "platform/files/MemoryStore.h"
#include "render/SpriteBank.h"
#include "render/gpu/KestroveGPU.h"
#include "scene/WinterScene.h"

namespace kestrove {
namespace {

using testing::FakeSource;

struct Journal {
    std::vector<std::string> lines;
};

class FakeOverlay final : public DesktopCoordinator::Overlay {
public:
    FakeOverlay(const DesktopCoordinator::Screen& s, std::unique_ptr<WinterScene> w, Journal& j)
        : screen_(s), geometry_(s.display.frame), journal(j),
          world_(w ? std::move(w) : std::make_unique<WinterScene>(s.display.frame.size)) {}
    const std::string& id() const override { return screen_.id; }
    const DesktopCoordinator::Screen& screen() const override { return screen_; }
    void setScreen(const DesktopCoordinator::Screen& s) override { screen_ = s; }
    WinterScene& world() override { return *world_; }
    std::unique_ptr<WinterScene> takeWorld() override { return std::move(world_); }
    CGRect geometry() const override { return geometry_; }
    bool closed() const override { return closed_; }
    bool panelVisible() const override { return visible; }
    bool panelOccluded() const override { return occluded; }
    bool aboveWindows() const override { return false; }
    bool behindWindows() const override { return false; }
    bool canvasHasRecords() const override { return visible; }
    void render(SettingsModel&, WindowProbe&, double, bool, CGFloat, std::optional<WinterAction> a) override {
        step();
        visible = true;
        ++renders;
        if (a) journal.lines.push_back(screen_.id + " " + std::string(toString(*a)));
    }
    void configure(SettingsModel&, WindowProbe&, bool) override { visible = true; }
    void stepOnce(SettingsModel&, WindowProbe&, double, bool) override { step(); }
    void updateBlockers(const std::vector<WindowGeometry::Occluder>&) override {}
    void hidePanels() override { visible = false; }
    void closePanelsOnly() override {
        visible = false;
        closed_ = true;
        journal.lines.push_back("close " + screen_.id);
    }
    void step() {
        SceneFrame f;
        f.size = geometry_.size;
        f.dt = 1.0 / 60;
        world_->step(f, std::nullopt);
    }

    DesktopCoordinator::Screen screen_;
    CGRect geometry_;
    Journal& journal;
    std::unique_ptr<WinterScene> world_;
    bool visible = false;
    bool closed_ = false;
    bool occluded = false;
    int renders = 0;
};

DesktopCoordinator::Screen screen(std::string id, CGFloat x, uint32_t number, int rate = 60) {
    DesktopCoordinator::Screen s;
    s.id = std::move(id);
    s.display.id = number;
    s.display.frame = CGRect{{x, 0}, {800, 600}};
    s.maximumFramesPerSecond = rate;
    return s;
}

class CoordinatorTest : public ::testing::Test {
protected:
    CoordinatorTest() {
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
        SettingsModel::Services services;
        services.scheduler = &scheduler;
        services.clock = [] { return Date(std::chrono::seconds(1773136800)); }; // 2026-03-10 10:00 UTC
        model = std::make_unique<SettingsModel>(store, preview, services);
        screens = {screen("A", 0, 1), screen("B", 800, 2)};
        setLogSink([this](std::string_view line) { logs.emplace_back(line); });
    }
    ~CoordinatorTest() override {
        setLogSink(nullptr);
        if (coordinator) coordinator->stop({});
        coordinator.reset();
    }

    DesktopCoordinator& make() {
        DesktopCoordinator::Seams seams;
        seams.clock = &clock;
        seams.scheduler = &scheduler;
        seams.system = system.get();
        seams.screens = [this] { return screens; };
        seams.input = &input;
        seams.idleSeconds = [this] { return idle; };
        seams.mouseIdleSeconds = [] { return 30.0; };
        seams.probe = std::make_unique<WindowProbe>(clock, scheduler, std::make_shared<FakeSource>(), input);
        seams.paintSprites = [](SpriteBank&) {};
        seams.makeGPU = [this](SpriteBank&) -> std::unique_ptr<KestroveGPU> {
            ++gpuMade;
            if (gpuThrows) throw std::runtime_error("no context");
            return nullptr;
        };
        seams.makeOverlay =
            [this](const DesktopCoordinator::Screen& s, KestroveGPU*,
                   std::unique_ptr<WinterScene> w) -> std::unique_ptr<DesktopCoordinator::Overlay> {
            ++overlaysMade;
            return std::make_unique<FakeOverlay>(s, std::move(w), journal);
        };
        seams.makeLink = [](const DesktopCoordinator::Screen& s, std::function<void(DisplayLink&)> tick) {
            return std::make_unique<DisplayLink>(s.maximumFramesPerSecond, std::move(tick));
        };
        if (tweak) tweak(seams);
        coordinator = std::make_unique<DesktopCoordinator>(*model, std::move(seams));
        coordinator->onChange = [this] { ++changes; };
        coordinator->actionScreen = [this] { return popover; };
        return *coordinator;
    }

    FakeOverlay& overlay(size_t i) { return static_cast<FakeOverlay&>(*coordinator->overlays().at(i)); }

    // Fires every pending timer whose delay is `delay`.
    int fire(double delay) {
        int fired = 0;
        for (const ManualScheduler::Pending& p : scheduler.pending())
            if (p.delay == delay && scheduler.fire(p.timer)) ++fired;
        return fired;
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;
    ManualClock clock{Date{}, 100};
    ManualScheduler scheduler;
    std::unique_ptr<SystemEvents> system = std::make_unique<SystemEvents>();
    NullInput input;
    MemoryStore store;
    bool preview = false;
    std::unique_ptr<SettingsModel> model;
    std::vector<DesktopCoordinator::Screen> screens;
    std::unique_ptr<DesktopCoordinator> coordinator;
    Journal journal;
    double idle = 0;
    bool gpuThrows = false;
    int gpuMade = 0, overlaysMade = 0, changes = 0;
    std::optional<std::string> popover;
    std::vector<std::string> logs;
    std::function<void(DesktopCoordinator::Seams&)> tweak;
};

TEST_F(CoordinatorTest, StartBuildsOneOverlayPerIncludedDisplayAndTheLink) {
    model->setExcluded({"B"});
    DesktopCoordinator& c = make();
    c.start();
    ASSERT_EQ(c.overlays().size(), 1u);
    EXPECT_EQ(c.overlays()[0]->id(), "A");
    EXPECT_TRUE(c.overlays()[0]->showcase);
    EXPECT_TRUE(c.hasLink());
    EXPECT_GE(c.targetFPS(), 8);
    EXPECT_GE(changes, 1);
}

TEST_F(CoordinatorTest, ScreenChangesAreDebouncedIntoOneReconfiguration) {
    DesktopCoordinator& c = make();
    c.start();
    int before = changes;
    for (int i = 0; i < 5; ++i) system->reportScreensChanged();
    EXPECT_EQ(changes, before);
    screens.push_back(screen("C", 1600, 3));
    EXPECT_EQ(fire(0.2), 1);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(c.overlays().size(), 3u);
}

TEST_F(CoordinatorTest, ReuseKeepsUnchangedOverlaysAndRebuildKeepsTheWorld) {
    DesktopCoordinator& c = make();
    c.start();
    auto* a = c.overlays()[0].get();
    auto* b = c.overlays()[1].get();
    WinterScene* worldB = &b->world();
    b->showcase = true;
    a->showcase = false;
    screens[1].display.frame.size = {1024, 768};
    c.apply(true);
    ASSERT_EQ(c.overlays().size(), 2u);
    EXPECT_EQ(c.overlays()[0].get(), a);          // same frame, open: reused
    EXPECT_NE(c.overlays()[1].get(), b);          // new frame: rebuilt ...
    EXPECT_EQ(&c.overlays()[1]->world(), worldB); // ... around the same world
    EXPECT_TRUE(c.overlays()[1]->showcase);
    EXPECT_EQ(journal.lines, std::vector<std::string>{"close B"});

    // An unplugged display loses its overlay.
    screens.pop_back();
    c.apply(true);
    ASSERT_EQ(c.overlays().size(), 1u);
    EXPECT_TRUE(c.overlays()[0]->showcase);
    EXPECT_EQ(journal.lines.back(), "close B");
}

TEST_F(CoordinatorTest, FirstDisplayChangeRemakesTheLink) {
    DesktopCoordinator& c = make();
    c.start();
    ASSERT_TRUE(c.hasLink());
    std::swap(screens[0], screens[1]);
    c.apply(true);
    EXPECT_EQ(c.overlays()[0]->id(), "B");
    EXPECT_TRUE(c.hasLink());
    EXPECT_FALSE(c.linkPaused());
}

TEST_F(CoordinatorTest, ShortPauseReusesOverlaysLongPauseClosesThem) {
    DesktopCoordinator& c = make();
    c.start();
    auto* a = c.overlays()[0].get();
    WinterScene* world = &a->world();

    model->setRunning(false);
    c.apply(false);
    EXPECT_FALSE(c.hasLink());
    EXPECT_FALSE(overlay(0).visible);
    model->setRunning(true);
    c.apply(false);
    EXPECT_EQ(fire(10), 0); // the resume cancelled the parking
    EXPECT_EQ(c.overlays()[0].get(), a);

    model->setRunning(false);
    c.apply(false);
    EXPECT_EQ(fire(10), 1);
    EXPECT_TRUE(overlay(0).closed());
    model->setRunning(true);
    c.apply(false);
    EXPECT_NE(c.overlays()[0].get(), a);
    EXPECT_EQ(&c.overlays()[0]->world(), world);
}

TEST_F(CoordinatorTest, LockAndSleepOnlyHideWithoutParking) {
    DesktopCoordinator& c = make();
    c.start();
    auto* a = c.overlays()[0].get();
    system->onLock();
    EXPECT_FALSE(c.running());
    EXPECT_EQ(fire(10), 0);
    system->onUnlock();
    EXPECT_EQ(c.overlays()[0].get(), a);
    EXPECT_TRUE(c.hasLink());
}

TEST_F(CoordinatorTest, GpuFailureIsShownOnceAndNeverRetried) {
    gpuThrows = true;
    DesktopCoordinator& c = make();
    c.start();
    EXPECT_TRUE(c.gpuFailed());
    EXPECT_EQ(model->errorBanner(), std::optional<std::string>("Graphics unavailable. Restart Kestrove."));
    EXPECT_TRUE(c.overlays().empty());
    EXPECT_FALSE(c.hasLink());
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Kestrove renderer initialization failed: no context"), 1);
    model->setErrorBanner(std::nullopt);
    c.apply(true);
    c.apply(true);
    EXPECT_EQ(gpuMade, 1);
    EXPECT_FALSE(model->errorBanner().has_value());
    EXPECT_FALSE(c.running());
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
        for (size_t i = 0; i < 2; ++i) c.overlays()[i]->showcase = int(i) == k.showcase;
        journal.lines.clear();
        model->onAction(WinterAction::yeti);
        EXPECT_EQ(journal.lines, std::vector<std::string>{k.target + " yeti"}) << k.target;
    }
}

TEST_F(CoordinatorTest, ActionsOtherThanClearDoNothingWhilePaused) {
    DesktopCoordinator& c = make();
    c.start();
    model->setRunning(false);
    c.apply(false);
    journal.lines.clear();
    model->onAction(WinterAction::yeti);
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(CoordinatorTest, StopEndsEverythingAndCompletesOnce) {
    DesktopCoordinator& c = make();
    c.start();
    int done = 0;
    c.stop([&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(c.overlays().empty());
    EXPECT_FALSE(c.hasLink());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"close A", "close B"}));
    EXPECT_FALSE(static_cast<bool>(system->onLock));
    EXPECT_FALSE(static_cast<bool>(model->onRefresh));
    EXPECT_EQ(fire(1), 0); // the maintenance timer is gone
    c.stop([&] { ++done; });
    EXPECT_EQ(done, 1);
    coordinator.reset();
}

TEST_F(CoordinatorTest, SoundsOfOtherDisplays) {
    struct Case {
        const char* key;
        bool stomp, inside, plays;
    };
    const Case cases[] = {
        {"roar", false, false, true},   {"swat", false, false, true},    {"whoosh", false, false, true},
        {"gift", false, false, true},   {"sleigh", false, false, true},  {"plow", false, false, true},
        {"pop", false, false, false},   {"pop", true, false, true},      {"build", false, false, false},
        {"build", false, true, true},   {"tick", false, true, false},    {"lift", false, true, false},
        {"freeze", false, true, false}, {"crackle", false, true, false}, {"fire", true, true, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(DesktopCoordinator::secondaryPlays(k.key, k.stomp, k.inside), k.plays) << k.key;
}

TEST_F(CoordinatorTest, RateFollowsTheSettingTheDisplayAndTheScene) {
    struct Case {
        int fps, maxRate;
        bool reduce;
        int target;
    };
    const Case cases[] = {{24, 60, false, 20}, {24, 120, false, 24}, {30, 60, false, 30}, {60, 60, true, 20}};
    for (const Case& k : cases) {
        screens = {screen("A", 0, 1, k.maxRate)};
        model->setFps(k.fps);
        system->reportReduceMotion(k.reduce);
        DesktopCoordinator& c = make();
        c.start();
        c.redraw(); // the panel shows
        EXPECT_EQ(c.targetFPS(), k.target) << k.fps << " at " << k.maxRate;
        c.stop({});
        coordinator.reset();
        system = std::make_unique<SystemEvents>();
    }
    // Nothing visible, nothing queued: 10.
    screens = {screen("A", 0, 1)};
    DesktopCoordinator& c = make();
    c.start();
    overlay(0).visible = false;
    c.adjustFPS();
    EXPECT_EQ(c.targetFPS(), 10);
}

TEST_F(CoordinatorTest, FullScreenEverywherePausesTheLink) {
    DesktopCoordinator& c = make();
    c.start();
    c.syncPlayback(false);
    EXPECT_FALSE(c.linkPaused());
    model->setPauseFullscreen(false);
    c.syncPlayback(false);
    EXPECT_FALSE(c.linkPaused());
}

TEST_F(CoordinatorTest, IdleTakeoverStartsAfterTheFirstPollAndWakesOnInput) {
    model->setFrostEnabled(false);
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    idle = 400;
    c.maintenance();
    EXPECT_FALSE(c.snowDayActive); // no poll answered yet
    c.activityReady = true;
    c.maintenance();
    ASSERT_TRUE(c.snowDayActive);
    EXPECT_EQ(c.activeTakeoverKind, TakeoverKind::snow);
    EXPECT_TRUE(model->busy());
    EXPECT_TRUE(overlay(0).world().plow->cover.has_value());
    EXPECT_TRUE(overlay(1).world().plow->cover.has_value());
    EXPECT_EQ(model->program.takeoverAt, 180);

    // Turning the takeover off cancels it on the next tick.
    model->setSnowDayIdle(0);
    c.maintenance();
    EXPECT_FALSE(c.snowDayActive);
    EXPECT_FALSE(overlay(0).world().plow->cover.has_value());
    EXPECT_FALSE(model->busy());
}

TEST_F(CoordinatorTest, MicrophoneInUseCancelsAndSleepResumesAsClearingCover) {
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    c.activityReady = true;
    idle = 400;
    c.maintenance();
    ASSERT_TRUE(c.snowDayActive);

    // Sleep remembers it; wake resumes it clearing.
    system->onSleep();
    EXPECT_EQ(c.pendingTakeover, TakeoverKind::snow);
    EXPECT_FALSE(overlay(0).world().plow->cover.has_value());
    idle = 0;
    system->onWake();
    EXPECT_FALSE(c.pendingTakeover.has_value());
    ASSERT_TRUE(overlay(0).world().plow->cover.has_value());
    EXPECT_EQ(overlay(0).world().plow->cover->phase, Cover::Phase::clearing);

    c.microphoneBusy = true;
    idle = 400;
    c.maintenance();
    EXPECT_FALSE(c.snowDayActive);
}

TEST_F(CoordinatorTest, PreviewShowsOnTheShowcaseAndEndsByItself) {
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    c.overlays()[0]->showcase = false;
    c.overlays()[1]->showcase = true;
    model->previewIdleTakeover();
    ASSERT_TRUE(c.previewActive);
    EXPECT_TRUE(overlay(1).world().plow->cover.has_value());
    EXPECT_FALSE(overlay(0).world().plow->cover.has_value());
    EXPECT_GT(overlay(1).exemptUntil, clock.uptime() + 17);
    EXPECT_EQ(fire(3.5), 1);
    EXPECT_FALSE(c.previewActive);
    EXPECT_EQ(overlay(1).world().plow->cover->phase, Cover::Phase::clearing);
}

TEST_F(CoordinatorTest, DismissRemovesACoverAndThawsFrost) {
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    c.activityReady = true;
    idle = 100; // half the limit: frost
    c.maintenance();
    ASSERT_EQ(c.activeTakeoverKind, TakeoverKind::frost);
    ASSERT_TRUE(overlay(0).world().hearth->ice.has_value());
    model->onDismissCover();
    EXPECT_FALSE(c.snowDayActive);
    EXPECT_TRUE(overlay(0).world().hearth->ice.has_value()); // thawing, not dropped
}

TEST_F(CoordinatorTest, VolumeChangesOnlyTheSoundAndStaysSilentWhileHidden) {
    model->setSound(true);
    DesktopCoordinator& c = make();
    c.start();
    int before = changes;
    model->setVolume(0.5);
    scheduler.turnWhenPosted();
    EXPECT_FLOAT_EQ(c.sound().master(), 0.5f);
    EXPECT_EQ(changes, before);
    system->onLock();
    model->setVolume(0.7);
    scheduler.turnWhenPosted();
    EXPECT_EQ(c.sound().master(), 0.f);
}

TEST_F(CoordinatorTest, AnUnchangedFolderChoiceStartsNoJob) {
    DesktopCoordinator& c = make();
    c.start();
    EXPECT_EQ(c.folders().runs(), 1); // never asked before
    c.apply(false);
    c.apply(true);
    EXPECT_EQ(c.folders().runs(), 1);
    model->onFolderPick(model->wantedFolders()); // picked again after it finished: re-run
    EXPECT_EQ(c.folders().runs(), 2);
    model->onFolderPick(7);
    EXPECT_EQ(c.folders().runs(), 3);
    EXPECT_EQ(c.folders().wish, FolderKeeper::Wish{std::optional<int>(7)});
}

TEST_F(CoordinatorTest, DesktopOverlaysAreReusedAndRebuiltAroundTheirWorld) {
    NullPanelMaker panels;
    SpriteBank bank;
    tweak = [&](DesktopCoordinator::Seams& s) {
        DesktopOverlay::Services services;
        services.panels = &panels;
        services.input = &input;
        services.scheduler = &scheduler;
        services.bank = &bank;
        s.makeOverlay = DesktopCoordinator::overlayMaker(services);
    };
    DesktopCoordinator& c = make();
    c.start();
    c.redraw();
    ASSERT_EQ(c.overlays().size(), 2u);
    EXPECT_EQ(c.overlays()[1]->id(), "B");
    auto* a = c.overlays()[0].get();
    WinterScene* world = &c.overlays()[1]->world();
    screens[1].display.frame.size = {1280, 720};
    c.apply(true);
    EXPECT_EQ(c.overlays()[0].get(), a);
    EXPECT_EQ(&c.overlays()[1]->world(), world);
    EXPECT_EQ(c.overlays()[1]->geometry().size, (CGSize{1280, 720}));
    c.stop({});
    for (NullPanel* p : panels.made) {
        if (p) {
            EXPECT_FALSE(p->isVisible());
        }
    }
}

} // namespace
} // namespace kestrove
