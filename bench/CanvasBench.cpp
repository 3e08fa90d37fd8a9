/*
 * Measures how fast a canvas takes on a frame of 2000 sprites and one 40-point ribbon: the points
 * are laid out once from a fixed seed, then each iteration begins the same canvas again and
 * appends them.
 */
#include <benchmark/benchmark.h>

#include "core/Seeded.h"
#include "render/Canvas.h"

using namespace kestrove;

// A frame's worth of sprites and ribbons appended to a reused canvas.
static void BM_CanvasFrame(benchmark::State& state) {
    SpriteBank bank;
    bank.uv["@dot"] = {0, 0, 0.01f, 0.01f};
    Canvas canvas(bank, {2560, 1440});
    Seeded g{1};
    std::vector<CGPoint> centres(2000);
    for (auto& c : centres) c = {g.range(0, 2560), g.range(0, 1440)};
    std::vector<CGPoint> wire(40);
    for (size_t i = 0; i < wire.size(); ++i) wire[i] = {i * 20.0, 800 + 10 * std::sin(i * 0.3)};
    for (auto _ : state) {
        canvas.begin({2560, 1440}, nullptr, {});
        canvas.depthLimit = 3;
        for (const auto& c : centres) canvas.sprite("@dot", c, {4, 4}, 0.3, RGBA(1, 1, 1, 0.8f));
        canvas.ribbon(wire, 1.5, RGBA::white);
        benchmark::DoNotOptimize(canvas.commands.data());
    }
    // 2000 sprites plus the 39 stretches between the ribbon's 40 points.
    state.SetItemsProcessed(state.iterations() * 2039);
}
BENCHMARK(BM_CanvasFrame);
