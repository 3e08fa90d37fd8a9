#include <benchmark/benchmark.h>

#include <cmath>

#include "scene/WinterScene.h"

using namespace kestrove;

// Heap allocations so far in this program (SnowPackAllocations.cpp).
long long allocationCount();

// One world stepped at 60 fps: four windows, one dragged, the pointer sweeping the floor drift, wind and
// an automatic programme with every visitor on.
static void BM_WinterSceneStep(benchmark::State& state) {
    const CGSize size{2560, 1440};
    WinterScene world(size);
    world.program = HolidayProgram::allVisitors();

    SceneFrame f;
    f.size = size;
    f.dt = 1.0 / 60;
    f.amount = 0.55;
    f.wind = 0.2;
    f.shelves = {Shelf::floor(size.width), Shelf::window(11, CGRect(200, 400, 700, 500), 1),
                 Shelf::window(12, CGRect(1100, 600, 900, 500), 2),
                 Shelf::window(13, CGRect(400, 100, 500, 500), 3),
                 Shelf::window(14, CGRect(1500, 200, 600, 500), 4)};
    f.pointer.isInside = true;
    // Let snow settle first; two snowmen are built on the way.
    for (int i = 0; i < 600; ++i) {
        f.time = i / 60.0;
        const bool snowman = i == 100 || i == 200;
        world.step(f, snowman ? std::optional(WinterAction::snowman) : std::nullopt);
    }
    int i = 600;
    const long long before = allocationCount();
    for (auto _ : state) {
        f.time = i / 60.0;
        CGFloat phase = std::fmod(f.time, 4.0) / 4.0;
        f.shelves[2].x = 1100 + 200 * std::sin(f.time); // dragged window
        f.shelves[2].spans[0] = {f.shelves[2].x, f.shelves[2].x + 900};
        f.shelves[2].bounds = CGRect(f.shelves[2].x, 600, 900, 500);
        f.pointer.point = {phase * size.width, 12};
        f.pointer.primaryDown = f.pointer.leftDown = f.pointer.anyButtonDown = true;
        world.step(f, std::nullopt);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs/frame"] = double(allocationCount() - before) / double(state.iterations());
    state.counters["residents"] = double(world.folk->residents.size());
}
BENCHMARK(BM_WinterSceneStep);

// Heap allocations so far in this program (SnowPackAllocations.cpp).
long long allocationCount();

namespace {

// A world of four windows with snow on them, stepped at 60 fps for 10 s.
struct PlowWorld {
    static constexpr CGSize size{1600, 1000};
    WinterScene world{size};
    SceneFrame f;
    int frame = 0;

    PlowWorld() {
        HolidayProgram p = HolidayProgram::allVisitors();
        p.mode = AtmosphereMode::quiet; // the director sends nobody: the plow runs on request only
        world.program = p;
        f.size = size;
        f.dt = 1.0 / 60;
        f.amount = 0.7;
        f.shelves = {Shelf::floor(size.width), Shelf::window(11, CGRect(100, 500, 700, 300), 1),
                     Shelf::window(12, CGRect(900, 300, 600, 400), 2)};
        for (int i = 0; i < 600; ++i) step(std::nullopt);
    }
    void step(std::optional<WinterAction> action) {
        f.time = frame++ / 60.0;
        world.step(f, action);
    }
};

} // namespace

// The plow driving its runs one after another: scraping, throwing chunks, dropping onto lower shelves.
static void BM_PlowRunStep(benchmark::State& state) {
    PlowWorld w;
    w.step(WinterAction::plow);
    for (int i = 0; i < 600; ++i)
        w.step(w.world.plow->machine ? std::nullopt : std::optional(WinterAction::plow));
    const long long before = allocationCount();
    for (auto _ : state) w.step(w.world.plow->machine ? std::nullopt : std::optional(WinterAction::plow));
    state.counters["allocs/frame"] = double(allocationCount() - before) / double(state.iterations());
    state.counters["pet"] = w.world.pet->here ? (w.world.pet->dream ? 2 : 1) : 0; // 2: dreaming
}
BENCHMARK(BM_PlowRunStep);

// A snow cover being dug away, held in the middle of its second lane with its spray and falling crumbs.
static void BM_CoverDigStep(benchmark::State& state) {
    PlowWorld w;
    w.world.beginIdleTakeover(TakeoverKind::snow, false, true);
    w.world.wakeIdleTakeover();
    for (int i = 0; i < 60 * 3; ++i) w.step(std::nullopt);
    const CGFloat age = w.world.plow->cover->age;
    const long long before = allocationCount();
    for (auto _ : state) {
        w.world.plow->cover->age = age;
        w.step(std::nullopt);
    }
    state.counters["allocs/frame"] = double(allocationCount() - before) / double(state.iterations());
    state.counters["pet"] = w.world.pet->here ? (w.world.pet->dream ? 2 : 1) : 0; // 2: dreaming
}
BENCHMARK(BM_CoverDigStep);
