#include <benchmark/benchmark.h>

#include <cmath>

#include "scene/WinterScene.h"

using namespace kestrove;

namespace {

Shelf windowShelf(uint64_t id, CGFloat x, CGFloat y, CGFloat width, int z) {
    Shelf s;
    s.id = id;
    s.x = x;
    s.y = y;
    s.width = width;
    s.kind = ShelfKind::window;
    s.spans = {{x, x + width}};
    s.bounds = CGRect(x, y - 500, width, 500);
    s.zIndex = z;
    return s;
}

} // namespace

// One world stepped at 60 fps: four windows, one dragged, the pointer sweeping the floor drift, wind and
// an automatic programme.
static void BM_WinterSceneStep(benchmark::State& state) {
    const CGSize size{2560, 1440};
    WinterScene world(size);
    HolidayProgram program;
    program.mode = AtmosphereMode::automatic;
    program.primary = true;
    program.snowmanSkin = 0;
    program.yetiSkin = 0;
    program.plowSkin = 0;
    program.santaEnabled = program.cableCarEnabled = program.frostEnabled = true;
    program.pointerVisible = true;
    world.program = program;

    SceneFrame f;
    f.size = size;
    f.dt = 1.0 / 60;
    f.amount = 0.55;
    f.wind = 0.2;
    Shelf floor;
    floor.width = size.width;
    floor.spans = {{0, size.width}};
    f.shelves = {floor, windowShelf(11, 200, 900, 700, 1), windowShelf(12, 1100, 1100, 900, 2),
                 windowShelf(13, 400, 600, 500, 3), windowShelf(14, 1500, 700, 600, 4)};
    f.pointer.isInside = true;
    // Let snow settle first.
    for (int i = 0; i < 600; ++i) {
        f.time = i / 60.0;
        world.step(f, std::nullopt);
    }
    int i = 600;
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
}
BENCHMARK(BM_WinterSceneStep);
