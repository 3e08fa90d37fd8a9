// The snow folk alone: three snowmen and a few balls on three windows, one of them dragged, the snow
// plow's and the Yeti's thumps and punches now and then.
#include <benchmark/benchmark.h>

#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/folk/Snowfolk.h"
#include "world/SnowPack.h"

long long allocationCount();

using namespace kestrove;

namespace {

struct FolkScene {
    Cast cast;
    Snowfolk folk{cast};
    SnowPack pack;
    SceneFrame f;
    int frame = 0;

    FolkScene() {
        f.size = {1600, 1000};
        f.dt = 1.0 / 60;
        f.amount = 0.55;
        f.scale = 0.6;
        f.behind = true;
        f.pointer.isInside = true;
        f.pointer.point = {800, 500};
        layout();
        for (int i = 0; i < 3; ++i) {
            step();
            folk.build(f);
            for (int k = 0; k < 60; ++k) step();
        }
        for (int i = 0; i < 4; ++i)
            if (Snowfolk::Resident* r = folk.take(200 + 300 * i, 0, &f.shelves[0]))
                folk.residents.push_back(r);
        for (int k = 0; k < 600; ++k) step();
    }
    // The second window is dragged; the list is rewritten in place.
    void layout() {
        const CGFloat t = frame / 60.0;
        f.time = t;
        if (f.shelves.empty())
            f.shelves = {Shelf::floor(1600), Shelf::window(11, CGRect(100, 300, 700, 400), 2),
                         Shelf::window(12, CGRect(600, 200, 800, 350), 1),
                         Shelf::window(13, CGRect(900, 500, 600, 300), 0)};
        Shelf& dragged = f.shelves[2];
        dragged.x = 600 + 150 * std::sin(0.7 * t);
        dragged.spans[0] = {dragged.x, dragged.x + 800};
        dragged.bounds = CGRect(dragged.x, 200, 800, 350);
    }
    void step() {
        layout();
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
BENCHMARK(BM_FolkStep)->Iterations(3600);

} // namespace
