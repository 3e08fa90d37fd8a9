#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>

#include "SceneBank.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "scene/WindowTopPass.h"
#include "scene/WinterScene.h"
#include "world/Fireworks.h"

using namespace kestrove;

// Heap allocations so far in this program (SnowPackAllocations.cpp).
long long allocationCount();

namespace {

constexpr CGSize stage{1600, 1000};

// The scene's own drawing during the New Year finale: four big shells in the air and the year's digits.
void BM_SceneDrawFinale(benchmark::State& state) {
    SpriteBank bank;
    fillSceneBank(bank);
    Canvas canvas(bank, stage);
    WinterScene world(stage);
    Fireworks& fw = *world.fireworks;
    fw.playing = 2027;
    fw.size = stage;
    fw.clock = 10;
    fw.digitsBorn = 8;
    for (int i = 0; i < 300; ++i) fw.digits.push_back({std::cos(i * 0.1) * 0.5, std::sin(i * 0.37) * 0.2});
    for (int i = 0; i < 4; ++i)
        fw.shells.push_back({{0.2 + 0.2 * i, 0.8},
                             9.2 + 0.2 * i,
                             240,
                             190,
                             Fireworks::palette[size_t(i)],
                             uint64_t(i + 1) * 40503,
                             i == 0});
    for (auto _ : state) {
        canvas.begin(stage, nullptr, {});
        world.draw(canvas);
        benchmark::DoNotOptimize(canvas.commands.data());
    }
    state.counters["records"] = double(canvas.commands.size());
}
BENCHMARK(BM_SceneDrawFinale);

// A world with string lights under four windows and two snowmen, stepped and then drawn.
void BM_SceneDrawLightsAndSnowmen(benchmark::State& state) {
    SpriteBank bank;
    fillSceneBank(bank);
    Canvas canvas(bank, stage);
    WinterScene world(stage);
    HolidayProgram program = HolidayProgram::allVisitors();
    program.mode = AtmosphereMode::manual;
    program.lights = true;
    world.program = program;
    SceneFrame f;
    f.size = stage;
    f.dt = 1.0 / 60;
    f.amount = 0.55;
    f.behind = true;
    f.shelves = {Shelf::floor(stage.width), Shelf::window(11, CGRect(100, 300, 700, 400), 0),
                 Shelf::window(12, CGRect(850, 200, 650, 450), 1),
                 Shelf::window(13, CGRect(300, 500, 500, 300), 2),
                 Shelf::window(14, CGRect(1000, 700, 500, 200), 3)};
    const std::vector<Canvas::Occluder> occluders(4, Canvas::Occluder{800, 500, 100, 100});
    for (int i = 0; i < 600; ++i) {
        f.time = i / 60.0;
        world.step(f, i == 10 || i == 100 ? std::optional(WinterAction::snowman) : std::nullopt);
    }
    canvas.begin(stage, nullptr, occluders);
    world.draw(canvas); // the canvas's lists grow once
    const long long before = allocationCount();
    for (auto _ : state) {
        canvas.begin(stage, nullptr, occluders);
        world.draw(canvas);
        benchmark::DoNotOptimize(canvas.commands.data());
    }
    state.counters["allocs/frame"] = double(allocationCount() - before) / double(state.iterations());
    state.counters["records"] = double(canvas.commands.size());
}
BENCHMARK(BM_SceneDrawLightsAndSnowmen);

// Garlands under six window tops, 1000 points wide each.
void BM_WindowTopPass(benchmark::State& state) {
    SpriteBank bank;
    fillSceneBank(bank);
    Canvas canvas(bank, stage);
    Hearth hearth;
    Cast cast; // no sheets: the bulbs' clip is empty, as in a scene before its sheets arrive
    std::vector<Shelf> shelves;
    for (uint64_t id = 1; id <= 6; ++id) {
        Shelf s;
        s.id = id;
        s.kind = ShelfKind::window;
        s.width = 1000;
        s.spans = {{0, 1000}};
        shelves.push_back(s);
        Hearth::Swag swag;
        swag.origin = {0, 900};
        swag.span = {0, 1000};
        swag.id = id;
        swag.alpha = 1;
        swag.lit = 1;
        swag.lean = 0.05;
        swag.layout = std::make_shared<const Hearth::Garland>(980, id, Hearth::palette(std::nullopt));
        hearth.swags.push_back(swag);
    }
    for (auto _ : state) {
        canvas.begin(stage, nullptr, {});
        const WindowTopPass pass(hearth, canvas, cast);
        for (const Shelf& s : shelves) pass(s);
        benchmark::DoNotOptimize(canvas.commands.data());
    }
    state.counters["records"] = double(canvas.commands.size());
}
BENCHMARK(BM_WindowTopPass);

// Tiny sheets for the plow, the pet and the shared clips they draw, so that every frame placement runs.
void dressSheets(Cast& cast) {
    auto clip = [](int count, CGFloat w, CGFloat h) {
        Clip c;
        for (int i = 0; i < count; ++i) c.frames.push_back({{0, 0, 1, 1}, {w, h}, {w / 2, h}});
        return c;
    };
    auto plow = std::make_shared<Cast::Sheet>();
    plow->theme = 0;
    plow->clips["plow"] = clip(7, 470, 300);
    cast.plows.sheet = plow;
    auto pet = std::make_shared<Cast::Sheet>();
    pet->theme = 0;
    for (const char* name : {"pet.idle", "pet.sit", "pet.lie", "pet.walk", "pet.run", "pet.sleep", "pet.fear",
                             "pet.held", "pet.jump", "pet.joy", "pet.bigsit", "pet.biglie", "pet.bigsleep"})
        pet->clips[name] = clip(12, 190, 190);
    cast.pets.sheet = pet;
    auto shared = std::make_shared<Cast::Sheet>();
    shared->clips["lump"] = clip(5, 90, 90);
    shared->clips["heap"] = clip(3, 226, 120);
    shared->clips["puff"] = clip(6, 100, 80);
    cast.shared = shared;
}

// A world with snow on two windows and the pet, stepped until the plow runs or the cover is being dug (the
// pet dreaming under it), then drawn.
void drawPlowWorld(benchmark::State& state, bool cover) {
    SpriteBank bank;
    fillSceneBank(bank);
    Cast cast;
    dressSheets(cast);
    Canvas canvas(bank, stage, &cast);
    WinterScene world(stage, cast);
    HolidayProgram p = HolidayProgram::allVisitors();
    p.mode = AtmosphereMode::quiet;
    world.program = p;
    SceneFrame f;
    f.size = stage;
    f.dt = 1.0 / 60;
    f.amount = 0.7;
    f.shelves = {Shelf::floor(stage.width), Shelf::window(11, CGRect(100, 500, 700, 300), 1),
                 Shelf::window(12, CGRect(900, 300, 600, 400), 2)};
    int i = 0;
    auto step = [&](std::optional<WinterAction> action) {
        f.time = i++ / 60.0;
        world.step(f, action);
    };
    for (int k = 0; k < 600; ++k) step(std::nullopt);
    if (cover) {
        world.beginIdleTakeover(TakeoverKind::snow, false, true);
        world.wakeIdleTakeover();
        for (int k = 0; k < 180; ++k) step(std::nullopt);
    } else {
        step(WinterAction::plow);
        for (int k = 0; k < 150; ++k) step(std::nullopt); // down on the window top, chunks flying
    }
    canvas.begin(stage, nullptr, {});
    world.draw(canvas); // the canvas's lists grow to their size once
    const long long before = allocationCount();
    for (auto _ : state) {
        canvas.begin(stage, nullptr, {});
        world.draw(canvas);
        benchmark::DoNotOptimize(canvas.commands.data());
    }
    state.counters["allocs/frame"] = double(allocationCount() - before) / double(state.iterations());
    state.counters["records"] = double(canvas.commands.size());
    // The plow's and the pet's own drawing, apart from the rest of the scene.
    const long long own = allocationCount();
    for (int k = 0; k < 100; ++k) {
        canvas.begin(stage, nullptr, {});
        world.plow->draw(canvas);
        world.pet->draw(canvas);
    }
    state.counters["own allocs/frame"] = double(allocationCount() - own) / 100;
    state.counters["own records"] = double(canvas.commands.size());
    state.counters["pet"] = world.pet->here ? (world.pet->dream ? 2 : 1) : 0; // 2: dreaming under the cover
}

void BM_PlowRunDraw(benchmark::State& state) {
    drawPlowWorld(state, false);
}
BENCHMARK(BM_PlowRunDraw);

void BM_CoverDigDraw(benchmark::State& state) {
    drawPlowWorld(state, true);
}
BENCHMARK(BM_CoverDigDraw);

} // namespace
