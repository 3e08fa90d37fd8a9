#include <benchmark/benchmark.h>

#include <cmath>

#include "render/Canvas.h"
#include "world/Atmosphere.h"
#include "world/SceneFrame.h"

using namespace kestrove;

// One frame of the background flakes at full snowfall on a 2560 x 1440 display, step and draw. With the
// argument 1 the pointer sweeps fast, so that the wake ring stays busy; with 0 the flakes run alone.
static void BM_AtmosphereFrame(benchmark::State& state) {
    const bool sweeping = state.range(0) != 0;
    SpriteBank bank;
    for (const char* key : {"atmo.flakeSoft", "atmo.flakeCrystal", "atmo.bokeh", "@glow"})
        bank.uv[key] = {0, 0, 0.01f, 0.01f};
    Canvas canvas(bank, {2560, 1440});
    Atmosphere air;
    SceneFrame f;
    f.size = {2560, 1440};
    f.dt = 1.0 / 60;
    f.amount = 1;
    if (sweeping) f.wind = 0.3;
    f.pointer.isInside = sweeping;
    int frame = 0;
    for (auto _ : state) {
        f.time = frame / 60.0;
        if (sweeping)
            f.pointer.point = {1280 + 900 * std::sin(frame * 0.05), 720 + 300 * std::cos(frame * 0.07)};
        air.update(f, 1);
        canvas.begin(f.size, nullptr, {});
        air.draw(canvas);
        benchmark::DoNotOptimize(canvas.commands.data());
        ++frame;
    }
    state.counters["flakes"] = air.activeCount;
}
BENCHMARK(BM_AtmosphereFrame)->Arg(1)->Arg(0);
