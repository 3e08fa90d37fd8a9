// The holiday visitors in a whole world: each step and each draw of a scene in which the sleigh, its
// presents, the cable car and the Yeti are always under way and the tree shatters now and then, with the heap
// allocations per frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "SceneBank.h"
#include "render/Canvas.h"
#include "scene/WinterScene.h"
#include "visitors/holiday/ChristmasTree.h"

long long allocationCount();

using namespace kestrove;

namespace {

constexpr CGSize stage{2560, 1440};

struct Holiday {
    Holiday() {
        world.program = HolidayProgram::allVisitors();
        world.program->mode = AtmosphereMode::manual; // only the visitors sent here
        fillSceneBank(bank);
        frame.size = stage;
        frame.dt = 1.0 / 60;
        frame.amount = 0.55;
        frame.wind = 0.2;
        frame.behind = true;
        frame.shelves = {Shelf::floor(stage.width), Shelf::window(11, CGRect(200, 400, 700, 500), 1),
                         Shelf::window(12, CGRect(1100, 600, 900, 500), 2),
                         Shelf::window(13, CGRect(400, 100, 500, 500), 3),
                         Shelf::window(14, CGRect(1500, 200, 600, 500), 4)};
        for (const Shelf& s : frame.shelves)
            if (s.bounds)
                occluders.push_back({float(s.bounds->midX()), float(s.bounds->midY()),
                                     float(s.bounds->width() / 2), float(s.bounds->height() / 2)});
    }

    // One frame at `i`; the visitors are sent again as soon as they are gone.
    void step(int i) {
        frame.time = i / 60.0;
        frame.shelves[2].x = 1100 + 200 * std::sin(frame.time); // a dragged window carries its presents
        frame.shelves[2].spans[0] = {frame.shelves[2].x, frame.shelves[2].x + 900};
        frame.shelves[2].bounds = CGRect(frame.shelves[2].x, 600, 900, 500);
        std::optional<WinterAction> action;
        if (!world.sleigh->isFlying) action = WinterAction::santa;
        if (!world.lift->isPassing) action = WinterAction::cableCar;
        if (!world.yeti->visit) action = WinterAction::yeti;
        world.step(frame, action);
        // Open the presents as they come to rest, and bump the sleigh now and then.
        for (const CGRect& gift : world.sleigh->gifts) world.sleigh->open(gift.mid());
        if (i % 50 == 0) world.sleigh->bump(world.sleigh->car().center);
        if (i % 90 == 0)
            if (auto c = world.lift->cabin()) world.lift->press(*c, 200.0);
        if (i % 400 == 0 && world.yeti->visit)
            world.yeti->strike(world.yeti->chest(*world.yeti->visit), 60, 0, 1);
        if (i % 1200 == 0) world.tree->smash = true; // it shatters and grows back 38 s later
    }
    void draw() {
        canvas.begin(stage, nullptr, occluders);
        world.draw(canvas);
    }

    SpriteBank bank;
    Canvas canvas{bank, stage};
    WinterScene world{stage};
    SceneFrame frame;
    std::vector<Canvas::Occluder> occluders;
};

void run(benchmark::State& state, bool drawing) {
    Holiday h;
    int i = 0;
    for (; i < 1800; ++i) {
        h.step(i);
        h.draw();
    }
    long long records = 0;
    const long long before = allocationCount();
    for (auto _ : state) {
        if (drawing) state.PauseTiming();
        h.step(i++);
        if (drawing) {
            state.ResumeTiming();
            h.draw();
        }
        records += static_cast<long long>(h.canvas.commands.size());
        benchmark::DoNotOptimize(h.canvas.commands.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(allocationCount() - before) / n;
    if (drawing) state.counters["records"] = static_cast<double>(records) / n;
}

void BM_HolidayStep(benchmark::State& state) {
    run(state, false);
}
void BM_HolidayDraw(benchmark::State& state) {
    run(state, true);
}

} // namespace

BENCHMARK(BM_HolidayStep)->Iterations(7200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HolidayDraw)->Iterations(7200)->Unit(benchmark::kMicrosecond);
