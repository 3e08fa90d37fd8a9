#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <cmath>
#include <memory>

#include "core/Seeded.h"
#include "headless/HeadlessDisplay.h"
#include "render/Canvas.h"
#include "render/gpu/KestroveGPU.h"

using namespace kestrove;

namespace {

// One renderer on a private display for every GPU benchmark.
struct Rig {
    HeadlessDisplay display;
    int argc = 1;
    char name[16] = "kestrove_bench";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
    SpriteBank bank;
    std::unique_ptr<KestroveGPU> gpu = std::make_unique<KestroveGPU>(bank);
    QOffscreenSurface surface;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    Rig() {
        surface.setFormat(KestroveGPU::surfaceFormat());
        surface.create();
        gpu->context()->makeCurrent(&surface);
        fbo = std::make_unique<QOpenGLFramebufferObject>(1600, 1000);
    }
    static Rig& shared() {
        static Rig rig;
        return rig;
    }
};

// A typical frame: 3,000 small sprites behind three windows, optionally one whole-canvas drift.
void fill(Canvas& canvas, Seeded& g, bool drift) {
    const std::vector<Canvas::Occluder> occ{
        {400, 600, 300, 200}, {1100, 500, 280, 220}, {800, 300, 250, 150}};
    canvas.begin({1600, 1000}, nullptr, occ);
    canvas.time = 12.5;
    canvas.depthLimit = 3;
    for (int i = 0; i < 3000; ++i)
        canvas.sprite("@dot", {g.range(0, 1600), g.range(0, 1000)}, {5, 5}, 0, RGBA(1, 1, 1, 0.8f));
    canvas.depthLimit = 0;
    if (drift) {
        std::vector<CGFloat> crest(361);
        for (size_t c = 0; c < crest.size(); ++c) crest[c] = 40 + 12 * std::sin(double(c) * 0.07);
        canvas.snow(crest, {}, 1, RGBA(0.6f, 0.7f, 0.85f, 1), 1);
    }
}

void submitFrame(benchmark::State& state, bool drift, bool wait) {
    Rig& rig = Rig::shared();
    Canvas canvas(rig.bank, {1600, 1000});
    Seeded g{7};
    fill(canvas, g, drift);
    std::array<KestroveGPU::Slot, 3> ring;
    const KestroveGPU::Target target{&rig.surface, rig.fbo->handle(), 1600, 1000};
    size_t k = 0;
    int skipped = 0;
    for (auto _ : state) {
        if (!wait) {
            // Time only the submission: the rasteriser finishes earlier frames outside the measurement.
            state.PauseTiming();
            rig.gpu->context()->functions()->glFinish();
            state.ResumeTiming();
        }
        if (rig.gpu->submit(canvas, target, nullptr, ring[k], wait))
            k = (k + 1) % ring.size();
        else
            ++skipped;
    }
    // Let the last frames finish before the slots go.
    for (auto& slot : ring) {
        Canvas empty(rig.bank, {1, 1});
        empty.begin({1, 1}, nullptr, {});
        rig.gpu->submit(empty, target, nullptr, slot, true);
    }
    state.counters["records"] = double(canvas.commands.size());
    state.counters["skipped"] = skipped;
}

} // namespace

// CPU cost of a submission on the main thread (the GPU works on while the next frame is prepared).
static void BM_SubmitSprites(benchmark::State& state) {
    submitFrame(state, false, false);
}
// Submission and the software rasteriser's whole frame.
static void BM_SubmitSpritesAndWait(benchmark::State& state) {
    submitFrame(state, false, true);
}
static void BM_SubmitSpritesAndDriftAndWait(benchmark::State& state) {
    submitFrame(state, true, true);
}
BENCHMARK(BM_SubmitSprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubmitSpritesAndWait)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubmitSpritesAndDriftAndWait)->Unit(benchmark::kMicrosecond);
