// The software rasteriser builds a triangle set-up routine for each vertex layout a context draws with, at
// its first draw, and keeps none on disk. A renderer made before its sprites are painted builds them then;
// the frames it draws later build none. It builds each fragment program again for each state of the
// textures and samplers it reads: a program drawn after others builds no second copy.
#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "render/gpu/KestroveGPU.h"
#include "world/Atmosphere.h"

using namespace kestrove;

namespace {

std::atomic<int> setupBuilds{0};
// The fragment programs compiled ("fs<shader>_variant<n>"), not loaded from the disk cache.
std::set<std::string> fragmentsBuilt;
std::mutex variantsMutex;
// Every fragment program's "fs<shader>_variant<n>" handed out, built or from the disk cache; n > 0: built
// again for another state.
std::set<std::string> fragmentVariants;

size_t fragmentRebuilds() {
    const std::lock_guard lock(variantsMutex);
    return size_t(std::count_if(fragmentVariants.begin(), fragmentVariants.end(),
                                [](const std::string& v) { return !v.ends_with("_variant0"); }));
}

size_t fragmentBuilds() {
    const std::lock_guard lock(variantsMutex);
    return fragmentsBuilt.size();
}

size_t fragmentPrograms() {
    const std::lock_guard lock(variantsMutex);
    return fragmentVariants.size();
}

// The identifier of an LLVM module, from the compiler's library; empty when it cannot be had.
std::string_view moduleName(void* module) {
    using Name = const char* (*)(void*, size_t*);
    static const auto name = reinterpret_cast<Name>(dlsym(RTLD_DEFAULT, "LLVMGetModuleIdentifier"));
    size_t length = 0;
    const char* id = name && module ? name(module, &length) : nullptr;
    return id ? std::string_view(id, length) : std::string_view();
}

// Notes `module` in `into` when it is a fragment program's.
void noteFragment(std::set<std::string>& into, std::string_view module) {
    if (!module.starts_with("fs")) return;
    const std::lock_guard lock(variantsMutex);
    into.emplace(module);
}

} // namespace

// The rasteriser's JIT hands out each function it built once; a set-up routine's module is named
// "setup_variant_<n>", a fragment program's "fs<shader>_variant<n>". The test program exports this symbol,
// so the driver's calls come here first.
extern "C" void* LLVMGetPointerToGlobal(void* engine, void* global) {
    using Get = void* (*)(void*, void*);
    using Parent = void* (*)(void*);
    static const auto get = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "LLVMGetPointerToGlobal"));
    static const auto parent = reinterpret_cast<Parent>(dlsym(RTLD_DEFAULT, "LLVMGetGlobalParent"));
    if (parent) {
        const std::string_view module = moduleName(parent(global));
        if (module.starts_with("setup_variant")) ++setupBuilds;
        noteFragment(fragmentVariants, module);
    }
    return get ? get(engine, global) : nullptr;
}

// The rasteriser optimises the module of each program it compiles, and of none it loads from its disk cache.
extern "C" void* LLVMRunPasses(void* module, const char* passes, void* machine, void* options) {
    using Run = void* (*)(void*, const char*, void*, void*);
    static const auto run = reinterpret_cast<Run>(dlsym(RTLD_NEXT, "LLVMRunPasses"));
    noteFragment(fragmentsBuilt, moduleName(module));
    return run ? run(module, passes, machine, options) : nullptr;
}

namespace {

// Sides that are not powers of two, as a sheet's are.
std::shared_ptr<Cast::Sheet> solidSheet(KestroveGPU& gpu) {
    std::vector<uint8_t> blue(6 * 6 * 4, 0);
    for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
    auto sheet = std::make_shared<Cast::Sheet>();
    sheet->texture = gpu.makeTexture(6, 6, blue.data(), 1, nullptr);
    return sheet;
}

// A renderer made before its sprites are painted and finished over them, or made over them; `whenMade` is
// told how many set-up routines were built as it was made before them.
std::unique_ptr<KestroveGPU> newRenderer(SpriteBank& bank, bool beforeSprites, int* whenMade = nullptr) {
    const int atStart = setupBuilds;
    std::unique_ptr<KestroveGPU> gpu;
    if (beforeSprites) {
        gpu = std::make_unique<KestroveGPU>(bank, KestroveGPU::Unfinished{});
        if (whenMade) *whenMade = setupBuilds - atStart;
        Atmosphere::registerSprites(bank);
        gpu->finish();
    } else {
        Atmosphere::registerSprites(bank);
        gpu = std::make_unique<KestroveGPU>(bank);
    }
    return gpu;
}

// Two frames of a canvas with a record of most kinds, each kind in the clear and cut by a window, a drift
// resting still, and a group shown from its picture on the second.
void drawEveryKind(KestroveGPU& gpu, SpriteBank& bank, bool intoSurface = false) {
    Cast cast;
    cast.pets.sheet = solidSheet(gpu);
    QOffscreenSurface surface;
    surface.setFormat(KestroveGPU::surfaceFormat());
    surface.create();
    ASSERT_TRUE(gpu.context()->makeCurrent(&surface));
    QOpenGLFramebufferObject fbo(240, 120);
    const KestroveGPU::Target target{&surface, intoSurface ? 0 : fbo.handle(), 240, 120};
    KestroveGPU::Slot slot;
    std::vector<CGFloat> crest(Canvas::driftColumns);
    for (size_t c = 0; c < crest.size(); ++c) crest[c] = 30 + 10 * std::sin(double(c) * 0.05);
    const std::vector<CGPoint> line{{10, 60}, {80, 70}, {150, 62}, {230, 75}};
    for (int frame = 0; frame < 2; ++frame) {
        Canvas canvas(bank, {240, 120}, &cast);
        canvas.begin(canvas.size, nullptr, std::vector<Canvas::Occluder>{{200, 0, 40, 120}});
        canvas.time = frame;
        canvas.snow(crest, {}, 1, RGBA(0.5f, 0.6f, 0.8f, 1), 1);
        canvas.frost(std::make_shared<std::vector<uint8_t>>(15 * 9, 128), 15, 9, 1); // an ice sheet's cells
        for (int limit : {0, 1}) {
            canvas.depthLimit = limit;
            const float x = limit ? 190 : 10; // the second reaches behind the window
            canvas.append({x, 0, x + 30, 0}, {x, 20, x + 30, 20}, Canvas::plain, RGBA(0, 1, 0, 1),
                          RGBA(0, 1, 0, 1));
            canvas.append({x, 20, x + 30, 20}, {x, 40, x + 30, 40}, {0.2f, 0.2f, 0.8f, 0.8f}, RGBA::white,
                          RGBA::white);
            canvas.append({x, 40, x + 30, 40}, {x, 60, x + 30, 60}, {4.2f, 0.2f, 4.8f, 0.8f}, RGBA::white,
                          RGBA::white);
            canvas.glow({x + 15, 80}, {30, 30}, 0, RGBA(1, 0.8f, 0.4f, 1));
            canvas.glowPair({x + 15, 100}, 20, RGBA(1, 0.5f, 0.2f, 0.6f), 8, RGBA::white);
            canvas.wire(line, RGBA(0.2f, 0.2f, 0.2f, 1));
            canvas.ribbon(line, 3, RGBA(1, 0, 0, 1));
            canvas.litSprite({4.2f, 0.2f, 4.8f, 0.8f}, {x + 15, 110}, {10, 10}, 0, 1, {x + 15, 110}, 12,
                             RGBA(1, 1, 0, 0.5f), 4, RGBA::white);
            canvas.sprite("atmo.flakeSoft", {x + 5, 5}, {2, 2});
        }
        canvas.depthLimit = 0;
        canvas.beginGroup(7, 1);
        canvas.append({100, 80, 140, 80}, {100, 100, 140, 100}, Canvas::plain, RGBA(0, 0, 1, 1),
                      RGBA(0, 0, 1, 1));
        canvas.endGroup();
        ASSERT_TRUE(gpu.submit(canvas, target, nullptr, slot, true));
    }
}

// Which frames build set-up code: those of a renderer finished over its sprites when made, none of one made
// before them. The first shows the canvas draws with vertex layouts whose set-up is built at a first draw.
TEST(GpuSetUp, ARendererMadeBeforeItsSpritesBuildsNoSetUpCodeAsItDraws) {
    struct Case {
        bool beforeSprites;
        bool buildsAsItDraws;
    };
    for (const Case k : {Case{false, true}, Case{true, false}}) {
        SpriteBank bank;
        int whenMade = 0;
        const auto gpu = newRenderer(bank, k.beforeSprites, &whenMade);
        if (!gpu->releasesTextures()) GTEST_SKIP() << "no software rasteriser";
        if (k.beforeSprites) {
            EXPECT_GT(whenMade, 0) << "made before the sprites: set-up code built";
        }
        const int made = setupBuilds;
        drawEveryKind(*gpu, bank);
        EXPECT_EQ(setupBuilds - made > 0, k.buildsAsItDraws)
            << (k.beforeSprites ? "made before its sprites" : "made over its sprites") << ": "
            << setupBuilds - made << " set-up routines built as it drew";
    }
}

// A character sheet's second level is made by a blit that the driver draws with a program of its own, one
// its disk cache never holds. A renderer made before its sprites builds it then; a sheet made later, as a
// visitor comes in, builds no fragment program.
TEST(GpuSetUp, ASheetMadeLaterBuildsNoFragmentProgram) {
    for (const bool beforeSprites : {false, true}) {
        SpriteBank bank;
        const auto gpu = newRenderer(bank, beforeSprites);
        if (!gpu->releasesTextures()) GTEST_SKIP() << "no software rasteriser";
        const size_t made = fragmentPrograms();
        const std::vector<uint8_t> pixels(30 * 22 * 4, 200);
        ASSERT_TRUE(gpu->makeTexture(30, 22, pixels.data(), 2, nullptr));
        EXPECT_EQ(fragmentPrograms() - made > 0, !beforeSprites)
            << (beforeSprites ? "made before its sprites" : "made over its sprites") << ": "
            << fragmentPrograms() - made << " fragment programs built for a sheet's second level";
    }
}

// A renderer made before its sprites builds, as it is made, each fragment program for the textures and
// samplers its frames give it: the builds, kept in the disk cache, are the ones its frames load, and they
// build none, drawing every kind in the clear and behind a window into a surface of the overlays' kind.
// Needs a disk cache of the test's own, set before the driver is loaded.
TEST(GpuSetUp, ARendererMadeBeforeItsSpritesBuildsTheProgramsItsFramesDrawWith) {
    if (setupBuilds > 0 || fragmentPrograms() > 0) GTEST_SKIP() << "the driver drew before in this process";
    char folder[] = "/tmp/kestrove-shader-cache-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::filesystem::path cache(folder);
    setenv("MESA_SHADER_CACHE_DIR", folder, 1);
    unsetenv("MESA_SHADER_CACHE_DISABLE");
    {
        SpriteBank bank;
        const size_t before = fragmentBuilds();
        const auto gpu = newRenderer(bank, true);
        if (!gpu->releasesTextures()) GTEST_SKIP() << "no software rasteriser";
        const size_t built = fragmentBuilds() - before;
        ASSERT_GT(built, 0u) << "a cold disk cache: the programs built as it was made";
        // The cache is written behind the builds: one entry or more a program.
        auto entries = [&] {
            size_t n = 0;
            for (const auto& e : std::filesystem::recursive_directory_iterator(cache))
                n += e.is_regular_file();
            return n;
        };
        for (int i = 0; i < 3000 && entries() < built; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (entries() < built) GTEST_SKIP() << "the driver keeps no disk cache in " << folder;
        const size_t drawn = fragmentBuilds();
        drawEveryKind(*gpu, bank, true);
        EXPECT_EQ(fragmentBuilds() - drawn, 0u) << "fragment programs built as it drew";
    }
    std::filesystem::remove_all(cache);
}

// Frames whose records of each kind, most of them reaching behind a window, come in one order and then in
// another: a program follows sprites of the atlas in one and sprites of a sheet (another sampler) in the
// other. The second order builds no program again.
TEST(GpuVariants, AProgramDrawnAfterOthersIsNotBuiltAgain) {
    SpriteBank bank;
    Atmosphere::registerSprites(bank);
    auto gpu = std::make_unique<KestroveGPU>(bank);
    if (!gpu->releasesTextures()) GTEST_SKIP() << "no software rasteriser";
    Cast cast;
    cast.pets.sheet = solidSheet(*gpu);
    QOffscreenSurface surface;
    surface.setFormat(KestroveGPU::surfaceFormat());
    surface.create();
    ASSERT_TRUE(gpu->context()->makeCurrent(&surface));
    QOpenGLFramebufferObject fbo(240, 120);
    const KestroveGPU::Target target{&surface, fbo.handle(), 240, 120};
    KestroveGPU::Slot slot;
    enum Kind { atlasSprite, sheetSprite, shape, glow, wire, drift };
    std::vector<CGFloat> crest(Canvas::driftColumns, 40);
    const std::vector<CGPoint> line{{150, 30}, {230, 60}};
    auto frame = [&](std::initializer_list<Kind> order) {
        Canvas canvas(bank, {240, 120}, &cast);
        canvas.begin(canvas.size, nullptr, std::vector<Canvas::Occluder>{{200, 0, 40, 120}});
        canvas.depthLimit = 1; // all of them overlap and reach behind the window: drawn in this order
        for (Kind k : order) switch (k) {
            case atlasSprite:
                canvas.append({150, 10, 220, 10}, {150, 80, 220, 80}, {0.2f, 0.2f, 0.8f, 0.8f}, RGBA::white,
                              RGBA::white);
                break;
            case sheetSprite:
                canvas.append({150, 10, 220, 10}, {150, 80, 220, 80}, {4.2f, 0.2f, 4.8f, 0.8f}, RGBA::white,
                              RGBA::white);
                break;
            case shape:
                canvas.append({150, 10, 220, 10}, {150, 80, 220, 80}, Canvas::plain, RGBA(0, 1, 0, 0.5f),
                              RGBA(0, 1, 0, 0.5f));
                break;
            case glow:
                canvas.glow({190, 45}, {60, 60}, 0, RGBA(1, 0.8f, 0.4f, 1));
                break;
            case wire:
                canvas.wire(line, RGBA(0.2f, 0.2f, 0.2f, 1));
                break;
            case drift:
                canvas.snow(crest, {}, 1, RGBA(0.5f, 0.6f, 0.8f, 1), 1);
                break;
            }
        ASSERT_TRUE(gpu->submit(canvas, target, nullptr, slot, true));
    };
    for (int i = 0; i < 2; ++i) frame({atlasSprite, shape, drift, atlasSprite, glow, atlasSprite, wire});
    const size_t before = fragmentRebuilds();
    for (int i = 0; i < 2; ++i)
        frame({sheetSprite, shape, sheetSprite, drift, sheetSprite, glow, sheetSprite, wire});
    EXPECT_EQ(fragmentRebuilds() - before, 0u) << "fragment programs built again for another order";
}

} // namespace
