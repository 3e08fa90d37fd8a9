// The snow pack of one busy display: floor, dock and 20 windows, three of them dragged, wind gusts and the
// pointer sweeping through a drift once a second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "render/Canvas.h"
#include "world/SnowPack.h"

using namespace kestrove;

// Heap allocations so far in this program (SnowPackAllocations.cpp).
long long allocationCount();

namespace {

constexpr CGFloat screenW = 2560, screenH = 1440;
constexpr int windowCount = 20;

struct Window {
    CGRect rect; // y up
    // Left edge at rest, the centre of a dragged window's swing.
    CGFloat baseX;
    bool dragged;
    CGFloat phase;
};

class Scene {
public:
    Scene() : canvas(sprites, {screenW, screenH}) {
        sprites.uv["@glow"] = {0, 0, 0.05f, 0.05f};
        sprites.uv["@dot"] = {0.05f, 0, 0.1f, 0.05f};
        // The fixed seed gives every run the same windows. Adding or reordering draws from g
        // changes the whole layout and makes earlier timings incomparable.
        Seeded g{20261219};
        for (int i = 0; i < windowCount; ++i) {
            const CGFloat w = g.range(320, 1100), h = g.range(220, 700);
            const CGFloat x = g.range(0, screenW - w), y = g.range(120, screenH - 40 - h);
            windows.push_back({CGRect(x, y, w, h), x, i == 2 || i == 7 || i == 13, g.range(0, 6.28)});
        }
        frame.size = {screenW, screenH};
        frame.amount = 0.55;
        frame.behind = true;
        frame.pointer.isInside = true;
        // One shelf per window, then the dock, then the floor; frameAt fills the slots by these
        // positions.
        frame.shelves.resize(windowCount + 2);
        occluders.resize(windowCount);
        // The callback holds this, so a copied Scene would go on counting into the original.
        after = [this](const Shelf&) { ++shelvesDrawn; };
    }

    // Lays out the frame at time t: window positions, shelves with their open spans, pointer and wind.
    void frameAt(CGFloat t) {
        frame.time = t;
        frame.dt = 1.0 / 60;
        frame.geometryTime = t;
        frame.displayTime = t;
        // The second sine is cut off at zero, so gusts come for about 13.7 s (pi / 0.23) and then
        // the wind rests at 0.15 for as long. The extremes stay within -0.35 and 0.65.
        frame.wind = 0.15 + 0.5 * std::sin(0.7 * t) * std::max(std::sin(0.23 * t), 0.0);
        // The clamp lets a dragged window hang at most 200 points over either side of the screen.
        // As windows are at least 320 wide, some of the top edge stays on screen and the span
        // below is never empty before cutting.
        for (Window& w : windows) {
            // 1000 points per second at the middle of the swing.
            if (w.dragged)
                w.rect.origin.x = std::clamp(w.baseX + 380 * std::sin(w.phase + t * 1000 / 380), -200.0,
                                             screenW - w.rect.size.width + 200);
        }
        // Window 0 is in front.
        for (int i = 0; i < windowCount; ++i) {
            const CGRect& r = windows[static_cast<size_t>(i)].rect;
            Shelf& s = frame.shelves[static_cast<size_t>(i)];
            s.id = static_cast<uint64_t>(i) + 1000;
            s.kind = ShelfKind::window;
            s.x = r.minX();
            s.y = r.maxY();
            s.width = r.width();
            s.bounds = r;
            s.zIndex = i;
            // Clearing keeps the vector's capacity, so laying out a frame stops allocating once
            // the spans have reached their largest count.
            s.spans.clear();
            s.spans.push_back({std::max(r.minX(), 0.0), std::min(r.maxX(), screenW)});
            // Only windows with a lower index are in front, so only they can hide part of this top
            // edge.
            for (int j = 0; j < i; ++j) cut(s.spans, windows[static_cast<size_t>(j)].rect, s.y);
            // An occluder is a centre and half extents, not an origin and size.
            occluders[static_cast<size_t>(i)] = {float(r.midX()), float(r.midY()), float(r.width() / 2),
                                                 float(r.height() / 2)};
        }
        Shelf& dock = frame.shelves[windowCount];
        dock.id = 1;
        dock.kind = ShelfKind::dock;
        dock.x = 700;
        dock.y = 70;
        dock.width = 1160;
        dock.spans.assign(1, {700, 1860});
        Shelf& floor = frame.shelves[windowCount + 1];
        floor.id = 0;
        floor.kind = ShelfKind::floor;
        floor.width = screenW;
        floor.zIndex = windowCount;
        floor.spans.assign(1, {0, screenW});

        // Once a second the pointer sweeps across the floor drift, left to right and back.
        const CGFloat beat = t - std::floor(t);
        PointerSample& p = frame.pointer;
        // For the first 0.35 s of each second the pointer crosses x 200 to 700, backwards in odd
        // seconds; then it is parked far from the drift. At t = 3.07, k is 0.2 and the direction
        // is reversed, so x = 200 + 0.8 * 500 = 600.
        if (beat < 0.35) {
            const CGFloat k = beat / 0.35;
            const bool back = static_cast<long>(std::floor(t)) % 2 == 1;
            p.point = {200 + (back ? 1 - k : k) * 500, 6 + 4 * std::sin(18 * k)};
        } else {
            p.point = {1500, 900};
        }
    }

    void step() { pack.update(frame, true, false); }
    void draw() {
        canvas.begin(frame.size, nullptr, occluders);
        pack.draw(canvas, frame.behind, std::span<const Shelf>(frame.shelves), after);
    }

    SpriteBank sprites;
    Canvas canvas;
    SnowPack pack;
    SceneFrame frame;
    std::vector<Window> windows;
    std::vector<Canvas::Occluder> occluders;
    std::function<void(const Shelf&)> after;
    long long shelvesDrawn = 0;

private:
    // Removes from the spans what a window in front hides of a top edge at height y.
    static void cut(std::vector<ClosedRange>& spans, const CGRect& front, CGFloat y) {
        // An edge level with the front window's own top is not hidden, since maxY is excluded.
        if (!(y >= front.minY() && y < front.maxY())) return;
        const CGFloat a = front.minX(), b = front.maxX();
        // Going backwards keeps the remaining indices valid, because erasing and inserting at k
        // shifts only entries already handled.
        for (size_t k = spans.size(); k-- > 0;) {
            const ClosedRange s = spans[k];
            if (b <= s.lower || a >= s.upper) continue;
            spans.erase(spans.begin() + static_cast<long>(k));
            // The right remainder goes in first and the left one then lands before it, which keeps
            // the spans ordered: {0, 1000} cut by 300 to 500 becomes {0, 300}, {500, 1000}.
            if (b < s.upper) spans.insert(spans.begin() + static_cast<long>(k), {b, s.upper});
            if (a > s.lower) spans.insert(spans.begin() + static_cast<long>(k), {s.lower, a});
        }
    }
};

// One minute of scene time at 60 frames a second, run before measuring so that snow has settled
// and buffers have grown.
constexpr int warmFrames = 3600;

// Shared body of the three benchmarks. The scene is stepped in every iteration whatever the flags
// say; they choose whether the step is timed and whether a timed draw follows. frameAt is timed in
// all three.
void run(benchmark::State& state, bool stepping, bool drawing) {
    Scene scene;
    int frame = 0;
    for (; frame < warmFrames; ++frame) {
        scene.frameAt(frame / 60.0);
        scene.step();
        scene.draw();
    }
    long long records = 0, flurries = 0;
    const long long before = allocationCount();
    for (auto _ : state) {
        scene.frameAt(frame / 60.0);
        ++frame;
        // The pause stops the clock, not allocationCount, so allocs/frame takes in the paused step
        // and draw as well.
        if (!stepping) state.PauseTiming();
        scene.step();
        if (!stepping) {
            scene.draw(); // rebuilds what the step made dirty
            state.ResumeTiming();
        }
        if (drawing) scene.draw();
        // With drawing off, the command list is still that of the last warm-up draw.
        records += static_cast<long long>(scene.canvas.commands.size());
        flurries += static_cast<long long>(scene.pack.falling.size());
        benchmark::DoNotOptimize(scene.canvas.commands.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(allocationCount() - before) / n;
    state.counters["records"] = static_cast<double>(records) / n;
    state.counters["flurries"] = static_cast<double>(flurries) / n;
}

void BM_SnowPackStepAndDraw(benchmark::State& state) {
    run(state, true, true);
}
void BM_SnowPackStep(benchmark::State& state) {
    run(state, true, false);
}
// Drawing alone, with every bank already rebuilt.
void BM_SnowPackDraw(benchmark::State& state) {
    run(state, false, true);
}

} // namespace

// Fixed iterations make all three variants cover the same scene minute, frames 3600 to 7199, so
// their results can be compared.
BENCHMARK(BM_SnowPackStepAndDraw)->Iterations(3600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnowPackStep)->Iterations(3600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnowPackDraw)->Iterations(3600)->Unit(benchmark::kMicrosecond);

namespace {
// Laying out every bank of the busy scene again.
void BM_SnowPackRebuild(benchmark::State& state) {
    Scene scene;
    for (int frame = 0; frame < warmFrames; ++frame) {
        scene.frameAt(frame / 60.0);
        scene.step();
        scene.draw();
    }
    size_t sections = 0;
    for (auto _ : state) {
        // Nothing steps between iterations, so rebuild is called on the same frozen banks each
        // time, whether or not they are dirty.
        for (SnowPack::Bank& b : scene.pack.banks) {
            scene.pack.rebuild(b);
            sections += b.sections.size();
        }
    }
    state.counters["sections"] =
        benchmark::Counter(static_cast<double>(sections), benchmark::Counter::kIsRate);
    // The inverted rate is seconds per section: 2,000,000 sections a second come out as 500 ns
    // each.
    state.counters["ns/section"] = benchmark::Counter(
        static_cast<double>(sections), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace
BENCHMARK(BM_SnowPackRebuild)->Unit(benchmark::kMicrosecond);
