// The snow folk alone: three snowmen and a few balls on three windows, one of them dragged, the snow
// plow's and the Yeti's thumps and punches now and then.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "visitors/folk/Hearth.h"
#include "visitors/folk/Snowfolk.h"
#include "world/SnowPack.h"

// Only differences between two readings are used here, so the count need not start from zero.
long long allocationCount();

using namespace kestrove;

namespace {

struct FolkScene {
    SpriteBank bank;
    Cast cast;
    // Built from the cast, so the cast has to stay declared above it.
    Snowfolk folk{cast};
    SnowPack pack;
    SceneFrame f;
    int frame = 0;

    FolkScene() {
        // The painted placeholder sheets, without a GPU.
        cast.registerSheets(bank);
        for (const char* key : {"@glow", "@dot", "@star", "cast.snowman.ball", "cast.snowman.belly",
                                "cast.snowman.arm", "folk.heart", "folk.note"})
            bank.uv[key] = {0, 0, 1, 1};
        for (int i = 0; i < 5; ++i)
            cast.heads[size_t(i)].sheet =
                Cast::Sheet::load("head-sheet-" + std::to_string(i), i, 10, nullptr);
        f.size = {1600, 1000};
        f.dt = 1.0 / 60;
        f.amount = 0.55;
        f.scale = 0.6;
        f.behind = true;
        f.pointer.isInside = true;
        f.pointer.point = {800, 500};
        layout();
        // Each round steps once, builds, then gives the folk 60 frames, a second of scene time,
        // before the next build: 183 frames in all.
        for (int i = 0; i < 3; ++i) {
            step();
            folk.build(f);
            for (int k = 0; k < 60; ++k) step();
        }
        // Asks for one at x = 200, 500, 800 and 1100 on the floor, which is shelf 0. The result
        // may be null, and only a real resident joins the list.
        for (int i = 0; i < 4; ++i)
            if (Snowfolk::Resident* r = folk.take(200 + 300 * i, 0, &f.shelves[0]))
                folk.residents.push_back(r);
        // Ten more seconds, so measuring starts at frame 783, after the first scatter at 450 and
        // the rebuild at 460.
        for (int k = 0; k < 600; ++k) step();
    }
    // The second window is dragged; the list is rewritten in place.
    void layout() {
        const CGFloat t = frame / 60.0;
        f.time = t;
        // The list is made on the first call only. Later calls write into the existing element, so
        // the moving window adds no list building to the allocations counted per frame.
        if (f.shelves.empty())
            f.shelves = {Shelf::floor(1600), Shelf::window(11, CGRect(100, 300, 700, 400), 2),
                         Shelf::window(12, CGRect(600, 200, 800, 350), 1),
                         Shelf::window(13, CGRect(900, 500, 600, 300), 0)};
        // Index 0 is the floor, so this is window 12. Its left edge swings between 450 and 750,
        // and x, span and bounds must move together to describe one window.
        Shelf& dragged = f.shelves[2];
        dragged.x = 600 + 150 * std::sin(0.7 * t);
        dragged.spans[0] = {dragged.x, dragged.x + 800};
        dragged.bounds = CGRect(dragged.x, 200, 800, 350);
    }
    void step() {
        layout();
        // The three events never share a frame: jolts fall on multiples of 60, the scatter 30 past
        // one and the build 40 past one. The build follows ten frames after the scatter to bring
        // the snowmen back.
        if (frame % 240 == 120) folk.jolt({700, 550}, 156);
        if (frame % 900 == 450) folk.scatter({700, 550}, 1);
        if (frame % 900 == 460) folk.build(f);
        pack.update(f, true, false);
        folk.update(f, pack);
        ++frame;
    }
};

void BM_FolkStep(benchmark::State& state) {
    FolkScene scene;
    const long long before = allocationCount();
    size_t residents = 0;
    for (auto _ : state) {
        scene.step();
        residents += scene.folk.residents.size();
    }
    const double n = double(state.iterations());
    state.counters["allocs/frame"] = double(allocationCount() - before) / n;
    state.counters["residents"] = double(residents) / n;
}
// A fixed count keeps the mix of events the same in every run: 3600 frames hold 15 jolts and 4
// scatters.
BENCHMARK(BM_FolkStep)->Iterations(3600);

void BM_FolkDraw(benchmark::State& state) {
    FolkScene scene;
    Canvas canvas(scene.bank, scene.f.size, &scene.cast);
    size_t records = 0;
    long long allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.step();
        canvas.begin(scene.f.size, nullptr, {});
        canvas.depthLimit = 3;
        // Read after the step and the canvas reset, so that only the allocations made while
        // drawing are counted.
        const long long before = allocationCount();
        state.ResumeTiming();
        scene.folk.draw(canvas, scene.f);
        allocs += allocationCount() - before;
        records += canvas.commands.size();
    }
    const double n = double(state.iterations());
    state.counters["allocs/frame"] = double(allocs) / n;
    state.counters["records"] = double(records) / n;
}
BENCHMARK(BM_FolkDraw)->Iterations(3600);

// The lights of six windows, one dragged, a panel across the top and a window's worth of avoid rectangle.
void BM_HearthUpdate(benchmark::State& state) {
    Hearth hearth;
    SceneFrame f;
    f.size = {2560, 1440};
    f.dt = 1.0 / 60;
    f.wind = 0.3;
    f.avoid = {CGRect(0, 1410, 2560, 30), CGRect(900, 700, 300, 400)};
    f.shelves = {Shelf::floor(2560)};
    // Six overlapping windows, each 380 further right and 60 higher in y than the one before: id 1
    // starts at (100, 360), id 6 at (2000, 660).
    for (uint64_t id = 1; id <= 6; ++id)
        f.shelves.push_back(Shelf::window(
            id, CGRect(100 + 380 * CGFloat(id - 1), 300 + 60 * CGFloat(id), 700, 500), int(id - 1)));
    int i = 0;
    auto frame = [&] {
        f.time = i / 60.0;
        f.geometryTime = f.time;
        // With the floor at index 0 this is window id 3, its left edge swinging between 700 and
        // 1100.
        Shelf& dragged = f.shelves[3];
        dragged.x = 900 + 200 * std::sin(f.time);
        dragged.spans[0] = {dragged.x, dragged.x + 700};
        dragged.bounds = CGRect(dragged.x, 540, 700, 500);
        hearth.update(f, true, 0.5 + 0.5 * std::sin(3 * f.time));
        ++i;
    };
    // Ten seconds unmeasured, so that the cost of first setting up the lights stays out of the
    // figures.
    for (int k = 0; k < 600; ++k) frame();
    const long long before = allocationCount();
    for (auto _ : state) frame();
    state.counters["allocs/frame"] = double(allocationCount() - before) / double(state.iterations());
    state.counters["swags"] = double(hearth.swags.size());
}
BENCHMARK(BM_HearthUpdate)->Iterations(3600);

} // namespace

namespace {

// The frost of a 2560 x 1440 screen: the front creeping in (a frame with a front step every other frame at
// 30 fps), then the pointer wiping it.
void frost(benchmark::State& state, bool wiping) {
    SceneFrame f;
    f.size = {2560, 1440};
    f.dt = 1.0 / 30;
    Hearth hearth;
    // The sheet is put in place directly, so the measured frames start with frost already under
    // way.
    hearth.ice.emplace(f, false);
    int i = 0;
    auto frame = [&] {
        f.time = i / 30.0;
        if (wiping) {
            f.pointer.isInside = true;
            f.pointer.point = {1280 + 1000 * std::sin(1.3 * f.time), 720 + 500 * std::sin(0.31 * f.time)};
        }
        hearth.update(f, false, 0);
        ++i;
    };
    if (wiping) {
        hearth.ice->rest();
        hearth.ice->wake();
        for (int k = 0; k < 10; ++k) frame(); // past the three whole copies
    }
    const long long before = allocationCount();
    for (auto _ : state) {
        // Checks that the sheet still exists before looking into it. Once it is gone, thawing or
        // in another phase than the one being measured, a new one is set up with the clock
        // stopped, so the timing covers only the wanted phase.
        if (!hearth.ice ||
            hearth.ice->phase != (wiping ? IceSheet::Phase::idleAwake : IceSheet::Phase::idleCreeping) ||
            hearth.ice->thawing) {
            state.PauseTiming();
            // Scene time and the pointer's path both come from this counter, so a new sheet starts
            // again from time zero.
            i = 0;
            hearth.ice.emplace(f, false);
            if (wiping) {
                hearth.ice->rest();
                hearth.ice->wake();
                for (int k = 0; k < 10; ++k) frame();
            }
            state.ResumeTiming();
        }
        frame();
    }
    state.counters["allocs/frame"] = double(allocationCount() - before) / double(state.iterations());
}
void BM_FrostCreep(benchmark::State& state) {
    frost(state, false);
}
void BM_FrostWipe(benchmark::State& state) {
    frost(state, true);
}
// At 30 fps, 240 frames are eight seconds of creeping.
BENCHMARK(BM_FrostCreep)->Iterations(240)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrostWipe)->Iterations(240)->Unit(benchmark::kMicrosecond);

} // namespace
