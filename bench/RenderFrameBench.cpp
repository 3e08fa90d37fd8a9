// What a presented frame costs the whole process on the software rasteriser: a fixed, seeded scene over
// the synthetic desktop at 1600 x 1000 (3 windows, or 2, 10 and 20, with the visitors called in or not),
// stepped, drawn and submitted through the real renderer into an offscreen framebuffer, waiting for each
// frame. Reports the process CPU time per frame (every thread, the rasteriser's included), the
// fragment-shader invocations and primitives per frame where the driver counts them, and the peak
// resident memory. Instructions can be counted where timings are unsteady:
//   valgrind --tool=callgrind --instr-atstart=no kestrove_bench --benchmark_filter=BM_DesktopFrame/windows:20
// counts the measured frames only (the total of the dump divided by 60 is a frame's). What one visitor
// costs: KESTROVE_BENCH_LEAVE_OUT=plow (or yeti, cableCar, snowman, santa; several with commas) leaves
// those out of BM_DesktopFrameVisitors's calls.
//
// Shares the process with the other GPU benchmarks: an application made before is reused, and the
// benchmark skips itself when no display or no OpenGL 3.3 can be had.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <thread>

#include "headless/HeadlessDisplay.h"
#include "headless/WindowTexels.h"
#include "host/WindowProbe.h"
#include "platform/null/ManualScheduler.h"
#include "platform/null/SyntheticDesktop.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "render/gpu/KestroveGPU.h"
#include "scene/SceneSprites.h"
#include "scene/WinterScene.h"
#include "visitors/folk/Snowfolk.h"
#include "visitors/holiday/AlpineLift.h"
#include "visitors/holiday/Sleigh.h"
#include "visitors/holiday/Yeti.h"
#include "visitors/pet/Pet.h"
#include "visitors/pet/Plow.h"
#include "world/Atmosphere.h"
#include "world/HolidayProgram.h"
#include "world/Modes.h"
#include "world/SceneFrame.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KESTROVE_CALLGRIND(request) request
#else
#define KESTROVE_CALLGRIND(request)
#endif

using namespace kestrove;

namespace {

constexpr int width = 1600;
constexpr int height = 1000;
constexpr double fps = 30;
constexpr unsigned fragmentInvocations = 0x82F4; // GL_FRAGMENT_SHADER_INVOCATIONS_ARB
constexpr unsigned primitivesSubmitted = 0x82EF; // GL_PRIMITIVES_SUBMITTED_ARB

// The process is set up as the program sets itself up, before any benchmark makes the application.
[[maybe_unused]] const bool prepared = (KestroveGPU::prepareProcess(), true);

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double peakResidentMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The renderer, the artwork and the sheets on a private display, made once.
struct Rig {
    HeadlessDisplay display;
    int argc = 1;
    char name[16] = "kestrove_bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    ManualScheduler main;
    SpriteBank bank;
    std::unique_ptr<KestroveGPU> gpu;
    Cast cast; // after the renderer: the sheets go first
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    bool statistics = false;
    std::string failure;

    Rig() {
        if (!display.ok()) {
            failure = "no display: " + display.error();
            return;
        }
        if (!QCoreApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            failure = "no GUI application";
            return;
        }
        registerSceneSprites(bank, cast);
        try {
            gpu = std::make_unique<KestroveGPU>(bank);
        } catch (const EngineFailure& e) {
            failure = e.what();
            return;
        }
        cast.attach(*gpu);
        // The renderer lets a texture go once it has not been drawn for 30 s of the clock, not of frames:
        // under callgrind a run is slow enough for a sheet last drawn in the rehearsal to go, and to be
        // decoded again inside the measured frames, in some runs and not others. A frame's steady cost has no
        // such decode.
        gpu->setReleaseAfter(1e9);
        surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(KestroveGPU::surfaceFormat());
        surface->create();
        gpu->context()->makeCurrent(surface.get());
        fbo = std::make_unique<QOpenGLFramebufferObject>(width, height);
        statistics = gpu->context()->hasExtension("GL_ARB_pipeline_statistics_query");
    }
    ~Rig() {
        cast.reset();
        if (gpu && gpu->context()->makeCurrent(surface.get())) {
            fbo.reset();
            if (windowOrder.framebuffer) windowOrder.free(gpu->context()->functions());
        }
    }
    // The framebuffer drawn into: with KESTROVE_BENCH_WINDOW_TEXELS=1 one whose texels are in a translucent
    // window's order (blue, green, red, alpha), as the program's windows are, where the rasteriser takes
    // paths of its own for some programs; else the framebuffer object's (red, green, blue, alpha).
    GLuint target() {
        const char* order = std::getenv("KESTROVE_BENCH_WINDOW_TEXELS");
        if (!order || std::string_view(order) != "1") return fbo->handle();
        if (!windowOrder.framebuffer) windowOrder.make(gpu->context()->functions(), width, height);
        return windowOrder.framebuffer;
    }
    WindowTexels windowOrder;
    static Rig& shared() {
        static Rig rig;
        return rig;
    }
};

// The world of one display at the program's defaults, over the synthetic desktop.
struct Scene {
    Scene(Rig& rig, double amount, bool behind, int windows)
        : rig(rig), desk({width, height}, windows), world(desk.size, rig.cast),
          canvas(rig.bank, desk.size, &rig.cast) {
        program.primary = true;
        program.scene = HolidayScene::village;
        program.night = holiday::dressing(program.scene).night;
        program.lights = true;
        program.frostEnabled = program.calmWhileWorking = true;
        program.santaEnabled = program.cableCarEnabled = program.treeEnabled = true;
        program.petSkin = program.yetiSkin = program.snowmanSkin = program.plowSkin = 0;
        frame.size = desk.size;
        frame.dt = 1 / fps;
        frame.amount = amount * holiday::dressing(program.scene).snowfall;
        frame.wind = holiday::dressing(program.scene).wind;
        frame.scale = 0.9;
        frame.masked = true;
        frame.behind = behind;
    }

    // One step of the world and its draw list, as the overlay makes them.
    void step(std::optional<WinterAction> action = std::nullopt) {
        const double t = double(index++) / fps;
        desk.layout(t);
        const auto windows = WindowProbe::collect(desk.reading().entries, {});
        const WindowGeometry::Snapshot snapshot =
            WindowProbe::layout(windows, desk.screen(), desk.size.height);
        frame.time = t;
        frame.shelves = snapshot.shelves;
        world.program = program;
        world.step(frame, action);
        rig.cast.update(rig.main);
        rig.main.turn();
        canvas.begin(desk.size, nullptr, snapshot.occluders);
        world.draw(canvas);
    }

    // Steps `seconds` of scene time, calling every visitor in over the last eight seconds when asked, and
    // waits for the sheets the scene asked for: at most 300 s, since under callgrind a decode takes many
    // times as long, and a sheet that came late would be drawn for the first time inside the measured frames.
    void settle(double seconds, bool visitors) {
        const int frames = int(seconds * fps);
        // Each in time to be on stage over the measured frames.
        const std::pair<int, WinterAction> calls[] = {
            {frames - int(8 * fps), WinterAction::yeti},    {frames - int(7 * fps), WinterAction::cableCar},
            {frames - int(6 * fps), WinterAction::snowman}, {frames - int(4 * fps), WinterAction::santa},
            {frames - int(2 * fps), WinterAction::plow},
        };
        const char* leave = std::getenv("KESTROVE_BENCH_LEAVE_OUT");
        auto left = [&](WinterAction a) {
            if (!leave) return false;
            std::string_view names(leave);
            for (size_t at = 0; at <= names.size();) {
                const size_t comma = std::min(names.find(',', at), names.size());
                if (names.substr(at, comma - at) == toString(a)) return true;
                at = comma + 1;
            }
            return false;
        };
        for (int i = 0; i < frames; ++i) {
            std::optional<WinterAction> action;
            if (visitors)
                for (const auto& [at, call] : calls)
                    if (at == i && !left(call)) action = call;
            step(action);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        auto loading = [&] {
            bool any = rig.cast.pets.loading || rig.cast.yetis.loading || rig.cast.plows.loading;
            for (const auto& h : rig.cast.heads) any |= h.loading;
            return any;
        };
        while (loading() && std::chrono::steady_clock::now() < until) {
            rig.main.turn();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (loading()) std::fprintf(stderr, "a sheet the scene asked for was still loading after 300 s\n");
        step();
    }

    Rig& rig;
    SyntheticDesktop desk;
    HolidayProgram program;
    SceneFrame frame;
    WinterScene world;
    Canvas canvas;
    int index = 0;
};

void frameCost(benchmark::State& state, double amount, bool behind, int windows = 3, bool visitors = false) {
    Rig& rig = Rig::shared();
    if (!rig.failure.empty()) {
        state.SkipWithError(rig.failure.c_str());
        return;
    }
    const KestroveGPU::Target target{rig.surface.get(), rig.target(), width, height};
    std::array<KestroveGPU::Slot, 3> ring;
    size_t k = 0;
    auto present = [&](Scene& s) {
        s.step();
        rig.gpu->context()->makeCurrent(rig.surface.get());
        if (rig.gpu->submit(s.canvas, target, nullptr, ring[k], true)) k = (k + 1) % ring.size();
    };
    // The same frames twice before, unmeasured: a sheet goes up when first drawn and its first level comes
    // back when first drawn finely, and neither is a frame's steady cost. On a slow run (callgrind) a sheet
    // asked for in the first pass may arrive after it, and be drawn for the first time in the second.
    for (int pass = 0; pass < 2; ++pass) {
        Scene rehearsal(rig, amount, behind, windows);
        rehearsal.settle(20, visitors);
        for (benchmark::IterationCount i = 0; i < 5 + state.max_iterations; ++i) present(rehearsal);
    }
    Scene scene(rig, amount, behind, windows);
    scene.settle(20, visitors);
    auto* gl = rig.gpu->context()->extraFunctions();
    std::array<GLuint, 2> queries{};
    if (rig.statistics) gl->glGenQueries(2, queries.data());
    // A few frames first, as in the rehearsal.
    for (int i = 0; i < 5; ++i) present(scene);

    double fragments = 0, primitives = 0, records = 0, built = 0, draws = 0, dropped = 0, stepping = 0,
           submitting = 0;
    double cached = 0, rendered = 0, direct = 0, cachedPixels = 0;
    int frames = 0, failed = 0;
    // Under callgrind started with --instr-atstart=no, only the measured frames are counted.
    KESTROVE_CALLGRIND(CALLGRIND_START_INSTRUMENTATION);
    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const double t0 = threadSeconds();
        scene.step();
        stepping += threadSeconds() - t0;
        rig.gpu->context()->makeCurrent(rig.surface.get());
        if (rig.statistics) {
            gl->glBeginQuery(fragmentInvocations, queries[0]);
            gl->glBeginQuery(primitivesSubmitted, queries[1]);
        }
        const double t1 = threadSeconds();
        const bool drawn = rig.gpu->submit(scene.canvas, target, nullptr, ring[k], true);
        submitting += threadSeconds() - t1;
        if (rig.statistics) {
            gl->glEndQuery(fragmentInvocations);
            gl->glEndQuery(primitivesSubmitted);
            GLuint f = 0, p = 0;
            gl->glGetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &f);
            gl->glGetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &p);
            fragments += double(f);
            primitives += double(p);
        }
        records += double(scene.canvas.recordCount());
        built += double(scene.canvas.commands.size());
        const KestroveGPU::FrameStats& drew = rig.gpu->lastStats();
        draws += double(drew.draws);
        cached += double(drew.cached);
        rendered += double(drew.rendered);
        direct += double(drew.direct);
        cachedPixels += double(drew.cachedPixels);
        dropped += double(rig.gpu->lastPlan().dropped);
        if (drawn)
            k = (k + 1) % ring.size();
        else
            ++failed;
        ++frames;
    }
    KESTROVE_CALLGRIND(CALLGRIND_STOP_INSTRUMENTATION);
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    if (rig.statistics) gl->glDeleteQueries(2, queries.data());
    for (auto& slot : ring) {
        Canvas empty(rig.bank, {1, 1});
        empty.begin({1, 1}, nullptr, {});
        rig.gpu->submit(empty, target, nullptr, slot, true);
    }
    const double n = std::max(frames, 1);
    state.counters["cpu_ms/frame"] = 1000 * cpu / n;
    state.counters["wall_ms/frame"] = 1000 * wall / n;
    state.counters["cpu%@30fps"] = 100 * cpu / n * fps;
    // The main thread's share: the world's step and draw, and the submission (the rasteriser's threads
    // make up the rest).
    state.counters["step_ms/frame"] = 1000 * stepping / n;
    state.counters["submit_ms/frame"] = 1000 * submitting / n;
    if (rig.statistics) {
        state.counters["fragments/frame"] = fragments / n;
        state.counters["primitives/frame"] = primitives / n;
    }
    state.counters["records/frame"] = records / n;
    // Of those, the records the scene made this frame (the others are groups it held from the last).
    state.counters["built/frame"] = built / n;
    state.counters["draws/frame"] = draws / n;
    state.counters["dropped/frame"] = dropped / n;
    // Record groups (window tops' snow): shown from the picture cache, drawn into it first, drawn directly.
    state.counters["cached/frame"] = cached / n;
    state.counters["rendered/frame"] = rendered / n;
    state.counters["direct/frame"] = direct / n;
    state.counters["cached_px/frame"] = cachedPixels / n;
    state.counters["cache_MB"] = double(rig.gpu->lastStats().cacheBytes) / (1 << 20);
    state.counters["peak_rss_MB"] = peakResidentMB();
    state.counters["failed"] = failed;
    if (visitors) {
        const WinterScene& w = scene.world;
        state.counters["on_stage"] = int(w.yeti->visit.has_value()) + int(w.sleigh->isFlying) +
                                     int(w.plow->road.has_value()) + int(w.lift->cabin().has_value()) +
                                     int(!w.folk->residents.empty()) + int(w.pet->here);
    }
}

} // namespace

// The default snowfall, and the two ends the desktop figures compare; the same 60 frames every run.
static void BM_RenderFrame(benchmark::State& state) {
    frameCost(state, double(state.range(0)) / 100, false);
}
BENCHMARK(BM_RenderFrame)->Arg(48)->Arg(10)->Arg(100)->Iterations(60)->Unit(benchmark::kMillisecond);

// The scene behind the windows: every record is tested against every window.
static void BM_RenderFrameBehindWindows(benchmark::State& state) {
    frameCost(state, 0.48, true);
}
BENCHMARK(BM_RenderFrameBehindWindows)->Iterations(60)->Unit(benchmark::kMillisecond);

// 2, 10 and 20 windows open, the same 60 frames every run.
static void windowCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("windows")->Arg(2)->Arg(10)->Arg(20)->Iterations(60)->Unit(benchmark::kMillisecond);
}

// The default scene over a desktop of 2, 10 and 20 windows: what a frame costs per window open.
static void BM_DesktopFrame(benchmark::State& state) {
    frameCost(state, 0.48, false, int(state.range(0)));
}
BENCHMARK(BM_DesktopFrame)->Apply(windowCounts);

// The same with every visitor on stage: Yeti, cable car, snowman, sleigh and plow called in, pet and tree.
static void BM_DesktopFrameVisitors(benchmark::State& state) {
    frameCost(state, 0.48, false, int(state.range(0)), true);
}
BENCHMARK(BM_DesktopFrameVisitors)->Apply(windowCounts);
