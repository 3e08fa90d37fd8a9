// A simulated hour of the whole desktop host over the null platform: the real coordinator and overlays, a
// window probe over the synthetic desktop (a window dragged, all of them replaced every five minutes), no
// GPU, every setting at its default. The user works for a minute and leaves; frost comes, then a snow cover
// that rests; the user comes back and wakes it, and the plow digs it away; five times. Nothing may grow.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "../support/SceneFixtures.h"
#include "host/DesktopCoordinator.h"
#include "host/WindowProbe.h"
#include "platform/DisplayLink.h"
#include "platform/files/MemoryStore.h"
#include "platform/null/NullDesktop.h"
#include "platform/null/NullTextureMaker.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "scene/SceneSprites.h"
#include "scene/WinterScene.h"
#include "visitors/holiday/AlpineLift.h"
#include "world/Atmosphere.h"
#include "world/Fireworks.h"
#include "world/SnowPack.h"

namespace kestrove {
namespace {

constexpr double hour = 3600;
constexpr double cycle = 720; // a minute of work, then eleven away
constexpr double working = 60;
constexpr int windowCount = 3;

// The largest sizes seen over a stretch of the run.
struct Sizes {
    size_t overlays = 0, panels = 0, ledger = 0, snapshots = 0, fullScreens = 0, mice = 0, tracked = 0,
           sampled = 0, timers = 0, posts = 0;
    void take(const Sizes& s) {
        auto up = [](size_t& a, size_t b) { a = std::max(a, b); };
        up(overlays, s.overlays), up(panels, s.panels), up(ledger, s.ledger), up(snapshots, s.snapshots);
        up(fullScreens, s.fullScreens), up(mice, s.mice), up(tracked, s.tracked), up(sampled, s.sampled);
        up(timers, s.timers), up(posts, s.posts);
    }
};

class CoordinatorSoak : public ::testing::Test {
protected:
    CoordinatorSoak() {
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
        SettingsModel::Services services;
        services.scheduler = &desk.scheduler;
        services.clock = [] { return Date(std::chrono::seconds(1773136800)); }; // 2026-03-10 10:00 UTC
        model = std::make_unique<SettingsModel>(store, false, services); // every setting at its default

        DesktopCoordinator::Seams seams;
        seams.clock = &desk.clock;
        seams.scheduler = &desk.scheduler;
        seams.system = &desk.system;
        seams.screens = [this] {
            DesktopCoordinator::Screen s;
            s.display = desk.desktop.screen();
            s.id = s.label = s.display.name;
            return std::vector<DesktopCoordinator::Screen>{s};
        };
        seams.input = &desk.input;
        seams.idle = [this] { return IdleTimes{idleFor, idleFor}; };
        seams.probe = std::make_unique<WindowProbe>(desk.clock, desk.scheduler, desk.windows, desk.input);
        seams.activity = std::make_unique<ActivityProbe>(ActivityProbe::Sources{}, desk.scheduler);
        activity = seams.activity.get();
        seams.paintSprites = [](SpriteBank& bank, Cast& cast) { registerSceneSprites(bank, cast); };
        seams.makeGPU = [](SpriteBank&) -> std::unique_ptr<KestroveGPU> { return nullptr; };
        seams.finishGPU = [this](SpriteBank& bank, KestroveGPU*) { bank.finish(textures); };
        seams.overlay.panels = &desk.panels;
        seams.overlay.input = &desk.input;
        seams.overlay.scheduler = &desk.scheduler;
        seams.makeLink = [](const DesktopCoordinator::Screen& s, std::function<void(DisplayLink&)> tick) {
            return std::make_unique<DisplayLink>(s.maximumFramesPerSecond, std::move(tick));
        };
        coordinator = std::make_unique<DesktopCoordinator>(*model, std::move(seams));
    }
    ~CoordinatorSoak() override {
        if (coordinator) coordinator->stop({});
        coordinator.reset();
    }

    // The desktop at `t`: the front window dragged back and forth; every five minutes the windows are
    // closed and others open in their place.
    void show(double t) {
        desk.desktop.layout(std::fmod(t, 20));
        WindowSource::Reading r = desk.desktop.reading(desk.pointer);
        const uint32_t generation = uint32_t(t / 300);
        for (WindowSource::Entry& e : r.entries)
            if (!e.dock) e.number += 0x100 * generation;
        desk.windows->set(r);
    }

    // Runs the posts until the window list read in flight has been merged (bounded).
    void settleProbe() {
        for (int i = 0; i < 50 && coordinator->probe().sampling(); ++i) desk.scheduler.turnWhenPosted(1, 0.5);
    }

    Sizes sizes() {
        DesktopCoordinator& c = *coordinator;
        WindowProbe& probe = c.probe();
        Sizes s;
        s.overlays = c.overlays().size();
        s.panels = desk.panels.live();
        s.ledger = c.overlays().empty() ? 0 : c.overlays()[0]->world->snow->ledger->entries.size();
        s.snapshots = probe.snapshots().size();
        s.fullScreens = probe.fullScreens().size();
        s.mice = probe.mice().size();
        s.tracked = probe.trackedWindows();
        s.sampled = probe.sampled().size();
        s.timers = desk.scheduler.pendingTimers();
        s.posts = desk.scheduler.pendingPosts();
        return s;
    }

    int argc = 1;
    char arg0[8] = "soak";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;
    NullDesktop desk{CGSize{320, 200}, windowCount};
    NullTextureMaker textures;
    MemoryStore store;
    std::unique_ptr<SettingsModel> model;
    ActivityProbe* activity = nullptr;
    std::unique_ptr<DesktopCoordinator> coordinator;
    double idleFor = 0;
};

TEST_F(CoordinatorSoak, AnHourOfWorkAndIdleTakeoversGrowsNothing) {
    DesktopCoordinator& c = *coordinator;
    const CGPoint away{40, 40}; // where the pointer rests while the user is away
    desk.pointer = desk.input.now.location = away;
    show(0);
    c.start();
    settleProbe();

    const double start = desk.clock.uptime();
    const size_t cycles = size_t(hour / cycle);
    double lastInput = 0, lastTakeover = -1;
    int frames = 0, drawn = 0, starts = 0, wakes = 0;
    int busiest = 0, calm = 0, resting = 100, restingMost = 0, restingFrames = 0, leftover = 0;
    bool wasActive = false;
    std::string overflow;
    std::vector<Sizes> perCycle(cycles);
    while (desk.clock.uptime() - start < hour) {
        const double t = desk.clock.uptime() - start;
        const size_t n = std::min(cycles - 1, size_t(t / cycle));
        const double inCycle = t - double(n) * cycle;
        if (inCycle < working) {
            lastInput = t;
            desk.pointer = {160 + 80 * std::sin(t * 0.7), 100 + 50 * std::cos(t * 0.5)};
            show(t);
        } else {
            desk.pointer = away;
        }
        desk.input.now.location = desk.pointer;
        idleFor = t - lastInput;
        desk.input.sinceKey = idleFor + 5;

        const int fps = c.frames().targetFPS();
        desk.scheduler.advance(fps >= 1 ? 1.0 / fps : 0.1);
        activity->drain(); // its answers join the next turn of the loop
        settleProbe();
        c.frames().tick(desk.clock.uptime());
        ++frames;

        ASSERT_EQ(c.overlays().size(), 1u);
        const DesktopOverlay& o = *c.overlays()[0];
        const WinterScene& w = *o.world;
        drawn += o.panelVisible() && !o.canvas.commands.empty();
        const bool active = c.takeover().snowDayActive;
        starts += active && !wasActive;
        wakes += !active && wasActive && w.plow->cover && w.plow->cover->phase == Cover::Phase::clearing;
        wasActive = active;
        const int rate = c.frames().targetFPS();
        if (inCycle < working) busiest = std::max(busiest, rate);
        // Calm: the user away, no frost or cover yet, none (the director's cold snap) for a second.
        if (w.hasTakeover()) lastTakeover = t;
        if (inCycle > working + 10 && idleFor < 85 && t - lastTakeover > 1) calm = std::max(calm, rate);
        if (active && w.isIdleTakeoverResting()) resting = std::min(resting, rate);
        if (inCycle > 20 && inCycle < working && w.hasTakeover()) ++leftover;
        // Once a cover has rested a moment, the rate stays down.
        if (w.plow->cover && w.plow->cover->phase == Cover::Phase::resting && w.plow->cover->age > 2) {
            restingMost = std::max(restingMost, rate);
            ++restingFrames;
        }
        if (frames % 64 == 0) {
            perCycle[n].take(sizes());
            if (overflow.empty()) overflow = fixtures::overCapacity(w);
        }
    }

    EXPECT_EQ(overflow, "");
    // Without a GPU the overlay still steps, draws its canvas and shows its panel.
    EXPECT_GT(drawn, frames * 9 / 10);
    // Five times the user left and a takeover came; four times the user came back and woke it.
    EXPECT_EQ(starts, int(cycles));
    EXPECT_EQ(wakes, int(cycles) - 1);
    EXPECT_EQ(leftover, 0); // each woken takeover was gone within 20 s of work
    // A dragged window boosts the rate to 60; with only the snow and the visitors moving it is the setting's
    // 30; a resting takeover, frost or snow cover, drops it to 8, and a cover stays down while it rests.
    EXPECT_EQ(busiest, 60);
    EXPECT_EQ(calm, 30);
    EXPECT_LE(resting, 10);
    EXPECT_GT(restingFrames, 0);
    EXPECT_LE(restingMost, 10);
    EXPECT_LT(frames, int(hour * 25));

    // Nothing grows from one cycle to the next.
    const Sizes& first = perCycle[1];
    for (size_t i = 2; i < cycles; ++i) {
        const Sizes& s = perCycle[i];
        EXPECT_EQ(s.overlays, 1u) << "cycle " << i;
        EXPECT_LE(s.panels, first.panels) << "cycle " << i;
        EXPECT_LE(s.ledger, first.ledger) << "cycle " << i;
        EXPECT_LE(s.snapshots, first.snapshots) << "cycle " << i;
        EXPECT_LE(s.fullScreens, first.fullScreens) << "cycle " << i;
        EXPECT_LE(s.mice, first.mice) << "cycle " << i;
        EXPECT_LE(s.tracked, first.tracked) << "cycle " << i;
        EXPECT_LE(s.sampled, first.sampled) << "cycle " << i;
    }
    // The main loop's queues hold only what a turn leaves: the maintenance timer, the probe's next read,
    // the model's debounces, a present sync; posts from the workers arrive at their own pace.
    for (size_t i = 0; i < cycles; ++i) {
        EXPECT_LE(perCycle[i].timers, 6u) << "cycle " << i;
        EXPECT_LE(perCycle[i].posts, 4u) << "cycle " << i;
    }
    // And what is kept stays small for one display with a dock and three windows.
    EXPECT_LE(first.panels, 4u);                       // the overlay, two presents, the hand
    EXPECT_LE(first.ledger, size_t(2 * windowCount));  // window snow of the windows alive or just closed
    EXPECT_LE(first.tracked, size_t(windowCount));     // their last positions
    EXPECT_LE(first.sampled, size_t(windowCount + 1)); // and the dock
    EXPECT_EQ(first.snapshots, 1u);
    EXPECT_EQ(first.mice, 1u);
}

} // namespace
} // namespace kestrove
