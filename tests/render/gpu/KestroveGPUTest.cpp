#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "headless/WindowTexels.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/gpu/GroupCache.h"
#include "render/gpu/KestroveGPU.h"
#include "render/gpu/ShaderMath.h"
#include "support/ResidentCode.h"
#include "visitors/folk/FolkDrawing.h"
#include "visitors/pet/Placement.h"
#include "world/SnowPack.h"

using namespace kestrove;
namespace sh = kestrove::shader;
using kestrove::testing::residentOf;

namespace {

using Pixel = std::array<int, 4>;

std::shared_ptr<Texture> solid(KestroveGPU& gpu, int w, int h, std::array<uint8_t, 4> rgba) {
    std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < px.size(); i += 4) std::copy(rgba.begin(), rgba.end(), px.begin() + long(i));
    return gpu.makeTexture(w, h, px.data(), 1, nullptr);
}

struct GpuFixture : ::testing::Test {
    static inline SpriteBank* bank = nullptr;
    static inline KestroveGPU* gpu = nullptr;
    static inline QOffscreenSurface* surface = nullptr;

    static void SetUpTestSuite() {
        bank = new SpriteBank;
        gpu = new KestroveGPU(*bank);
        bank->texture = solid(*gpu, 8, 8, {255, 0, 0, 255});
        surface = new QOffscreenSurface;
        surface->setFormat(KestroveGPU::surfaceFormat());
        surface->create();
    }
    static void TearDownTestSuite() {
        bank->texture.reset();
        delete surface;
        delete gpu;
        delete bank;
    }

    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    int width = 0, height = 0;

    KestroveGPU::Target target(int w, int h) {
        gpu->context()->makeCurrent(surface);
        fbo = std::make_unique<QOpenGLFramebufferObject>(w, h);
        width = w;
        height = h;
        return {surface, fbo->handle(), w, h};
    }

    // Draws the canvas into a fresh w x h framebuffer (one pixel per point) and reads it back, row 0 at the
    // bottom.
    std::vector<uint8_t> render(const Canvas& canvas, KestroveGPU::Slot& slot) {
        auto t = target(int(canvas.size.width), int(canvas.size.height));
        EXPECT_TRUE(gpu->submit(canvas, t, nullptr, slot, true));
        return readBack();
    }
    // A 32 x 8 canvas of a white quad at its left and, when `withSheet`, the whole of the cast's Yeti sheet
    // over all of it, drawn and read back.
    std::vector<uint8_t> plainAndYeti(const Cast& cast, bool withSheet) {
        Canvas canvas(*bank, {32, 8}, &cast);
        canvas.begin(canvas.size, nullptr, {});
        canvas.append({0, 0, 4, 0}, {0, 8, 4, 8}, Canvas::plain, RGBA::white, RGBA::white);
        if (withSheet)
            canvas.append({0, 0, 32, 0}, {0, 8, 32, 8}, {6.0f, 0, 7.0f, 1}, RGBA::white, RGBA::white);
        KestroveGPU::Slot slot;
        return render(canvas, slot);
    }
    // Gives `cast` an 8 x 8 opaque green Yeti sheet, for plainAndYeti.
    void greenYeti(Cast& cast) {
        std::vector<uint8_t> green(8 * 8 * 4, 0);
        for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
        auto sheet = std::make_shared<Cast::Sheet>();
        sheet->texture = gpu->makeTexture(8, 8, green.data(), 1, nullptr);
        ASSERT_TRUE(sheet->texture);
        cast.yetis.sheet = sheet;
    }
    // Builds a program outside the renderer, with a count of inputs to its fragment stage that no build in
    // the process used before, so that the rasteriser compiles its triangle set-up anew, and draws one
    // triangle (covering no pixel) with it; the compiler's code resident then, in KiB.
    long buildOutside() {
        static int inputs = 0;
        ++inputs;
        target(4, 4);
        std::string vertex = "#version 330 core\n", fragment = vertex, sum = "vec4(0.0)";
        for (int i = 0; i < inputs; ++i) {
            const std::string v = "v" + std::to_string(i);
            vertex += "out vec4 " + v + ";\n";
            fragment += "in vec4 " + v + ";\n";
            sum += " + " + v;
        }
        vertex += "void main() {\n";
        for (int i = 0; i < inputs; ++i)
            vertex += "    v" + std::to_string(i) + " = vec4(float(gl_VertexID));\n";
        vertex += "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n}\n";
        fragment += "out vec4 colour;\nvoid main() { colour = " + sum + "; }\n";
        QOpenGLShaderProgram program;
        EXPECT_TRUE(
            program.addShaderFromSourceCode(QOpenGLShader::Vertex, QByteArray::fromStdString(vertex)));
        EXPECT_TRUE(
            program.addShaderFromSourceCode(QOpenGLShader::Fragment, QByteArray::fromStdString(fragment)));
        EXPECT_TRUE(program.link() && program.bind());
        QOpenGLVertexArrayObject vao;
        vao.create();
        vao.bind();
        auto* gl = gpu->context()->functions();
        gl->glDrawArrays(GL_TRIANGLES, 0, 3);
        gl->glFinish();
        vao.release();
        program.release();
        return residentOf("libLLVM").code;
    }
    std::vector<uint8_t> readBack() { return readBack(fbo->handle(), width, height); }
    static std::vector<uint8_t> readBack(GLuint framebuffer, int w, int h) {
        gpu->context()->makeCurrent(surface);
        auto* gl = gpu->context()->functions();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        std::vector<uint8_t> px(size_t(w * h * 4));
        gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    Pixel at(const std::vector<uint8_t>& px, int x, int y) const {
        const size_t i = size_t((y * width + x) * 4);
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
    static Pixel eight(sh::vec4 c) {
        auto q = [](float v) { return int(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
        return {q(c.x), q(c.y), q(c.z), q(c.w)};
    }
    static void near(Pixel got, Pixel want, int tolerance, const std::string& where) {
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[size_t(k)], want[size_t(k)], tolerance) << where << " channel " << k;
    }
};

// A character sheet of one colour.
std::shared_ptr<Cast::Sheet> solidSheet(KestroveGPU& gpu, std::array<uint8_t, 4> rgba) {
    auto sheet = std::make_shared<Cast::Sheet>();
    sheet->texture = solid(gpu, 4, 4, rgba);
    return sheet;
}

// A flat record over the whole canvas at the given depth limit.
void flatSurface(Canvas& c, RGBA tint, int limit, Float2 clipX = {0, 0}) {
    c.depthLimit = limit;
    const float w = float(c.size.width), h = float(c.size.height);
    c.append({0, 0, w, 0}, {0, h, w, h}, Canvas::plain, tint, tint, clipX);
    c.depthLimit = 0;
}

TEST_F(GpuFixture, OccludersCutRoundedWindowsLikeTheReference) {
    Canvas canvas(*bank, {256, 128});
    // Edges land on pixel centres: x = 67.5 and 188.5, y = 33.5 and 94.5.
    std::vector<Canvas::Occluder> occ{{128, 64, 60.5f, 30.5f}, {20, 20, 8, 8}};
    canvas.begin({256, 128}, nullptr, occ);
    const RGBA tint(0.2f, 0.6f, 1.0f, 1.0f);
    flatSurface(canvas, tint, 3); // limit 3 with 2 occluders tests both
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);

    sh::Reference ref{canvas.drifts, canvas.occluders};
    const sh::vec4 colour(0.2f, 0.6f, 1.0f, 1.0f);
    for (int y = 0; y < 128; y += 3) {
        for (int x = 0; x < 256; ++x) {
            float c = ref.occlusion({x + 0.5f, y + 0.5f}, 0, 2); // limit 3, 2 occluders
            Pixel want = c < 0 ? Pixel{0, 0, 0, 0} : eight(colour * c);
            near(at(px, x, y), want, 2, "pixel " + std::to_string(x) + "," + std::to_string(y));
        }
    }
    EXPECT_EQ(at(px, 128, 64)[3], 0);       // inside: discarded
    EXPECT_NEAR(at(px, 67, 64)[3], 128, 2); // on the edge: half alpha
    EXPECT_EQ(at(px, 66, 64)[3], 255);      // outside
    EXPECT_EQ(at(px, 69, 35)[3], 255);      // the corner is rounded by 10 points
    EXPECT_EQ(at(px, 77, 43)[3], 0);

    canvas.begin({256, 128}, nullptr, occ);
    flatSurface(canvas, tint, 0); // limit 0 draws over every window
    px = render(canvas, slot);
    EXPECT_EQ(at(px, 128, 64)[3], 255);
}

// Each record is tested only against the windows that reach it; what the others would leave (a factor of 1)
// is left out, so the pixels are those of the test against every window.
TEST_F(GpuFixture, RecordsAreCutByTheWindowsThatReachThemAsByAll) {
    Canvas canvas(*bank, {256, 128});
    std::vector<Canvas::Occluder> occ{{60, 64, 30.5f, 20.5f}, {190, 60, 25.5f, 30.5f}, {128, 120, 8, 4}};
    canvas.begin({256, 128}, nullptr, occ);
    const RGBA tint(0.9f, 0.5f, 0.1f, 1.0f);
    canvas.depthLimit = 3;
    canvas.append({0, 0, 120, 0}, {0, 110, 120, 110}, Canvas::plain, tint, tint);     // reaches the first
    canvas.append({136, 0, 256, 0}, {136, 110, 256, 110}, Canvas::plain, tint, tint); // the second
    canvas.depthLimit = 0;
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    const DrawPlan& plan = gpu->lastPlan();
    ASSERT_EQ(plan.records.size(), 2u);
    EXPECT_EQ(plan.records[0].pad[1], 1.0f);
    EXPECT_EQ(plan.records[1].pad[1], 1.0f);

    sh::Reference ref{canvas.drifts, canvas.occluders};
    const sh::vec4 colour(0.9f, 0.5f, 0.1f, 1.0f);
    for (int y = 0; y < 110; y += 2) {
        for (int x = 0; x < 256; ++x) {
            if (x >= 120 && x < 136) continue;
            const float c = ref.occlusion({x + 0.5f, y + 0.5f}, 0, 3);
            const Pixel want = c < 0 ? Pixel{0, 0, 0, 0} : eight(colour * c);
            near(at(px, x, y), want, 2, "pixel " + std::to_string(x) + "," + std::to_string(y));
        }
    }
}

// Records whose lists alternate between windows give entries of their own: past the occluder-list texture's
// first width of 1024 it grows, and those records are cut by their own windows, not by those of others.
TEST_F(GpuFixture, OccluderListsPastTheTexturesFirstWidthCutTheirRecords) {
    constexpr int records = 1200;
    Canvas canvas(*bank, {records, 40});
    // Two bands of records, each crossed by a window on the left half and by a lower one on the right.
    std::vector<Canvas::Occluder> occ{
        {405, 15, 605, 5}, {405, 35, 605, 5}, {1220, 3, 180, 3}, {1220, 23, 180, 3}};
    canvas.begin(canvas.size, nullptr, occ);
    const RGBA tint(0.2f, 0.6f, 1.0f, 1.0f);
    canvas.depthLimit = 4;
    for (int i = 0; i < records; ++i) { // the even ones in the lower band, the odd ones in the upper
        const float x = float(i), y = i % 2 ? 20.f : 0.f;
        canvas.append({x, y, x + 1, y}, {x, y + 20, x + 1, y + 20}, Canvas::plain, tint, tint);
    }
    canvas.depthLimit = 0;
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    const DrawPlan& plan = gpu->lastPlan();
    ASSERT_EQ(plan.records.size(), size_t(records));
    ASSERT_GE(plan.records[1100].pad[0], 1024.f) << "the list lies past the first width";
    for (int i = 0; i < records; ++i) {
        if (i > 990 && i < 1060) continue; // the windows' rounded ends
        const int y = i % 2 ? 20 : 0, hidden = i < 1000 ? 15 : 3, clear = i < 1000 ? 4 : 15;
        near(at(px, i, y + clear), {51, 153, 255, 255}, 1, "record " + std::to_string(i) + " in the clear");
        EXPECT_EQ(at(px, i, y + hidden)[3], 0) << "record " << i << " behind its window";
    }
}

TEST_F(GpuFixture, ClipEdgeIsOnePointSoft) {
    Canvas canvas(*bank, {256, 8});
    canvas.begin({256, 8}, nullptr, {});
    flatSurface(canvas, RGBA(1, 1, 1, 1), 0, {100.5f, 200.5f});
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    sh::Reference ref{};
    for (int x = 90; x < 210; ++x)
        near(at(px, x, 4), eight(sh::vec4(1.f) * ref.clipFactor({100.5f, 200.5f}, x + 0.5f)), 2,
             "x " + std::to_string(x));
    EXPECT_NEAR(at(px, 100, 4)[3], 128, 2);
    EXPECT_EQ(at(px, 99, 4)[3], 0);
    EXPECT_EQ(at(px, 150, 4)[3], 255);
}

TEST_F(GpuFixture, SpriteBandsSelectTheirSheets) {
    // Every sheet a solid colour of its own; the atlas is red.
    auto colourOf = [](int band) -> std::array<uint8_t, 4> {
        return {uint8_t(20 * band), uint8_t(250 - 20 * band), uint8_t(band % 2 ? 200 : 60), 255};
    };
    auto sheet = [&](int band) { return solidSheet(*gpu, colourOf(band)); };
    Cast cast;
    cast.shared = sheet(1);
    cast.pets.sheet = sheet(2);
    cast.yetis.sheet = sheet(3);
    cast.plows.sheet = sheet(4);
    for (int s = 0; s < 5; ++s) cast.heads[size_t(s)].sheet = sheet(5 + s);

    struct Case {
        float u;
        int band;
    };
    const Case cases[] = {{0.5f, 0},  {1.99f, 0}, {2.5f, 1},  {4.5f, 2},  {6.5f, 3}, {8.5f, 4},
                          {10.0f, 5}, {12.4f, 6}, {14.5f, 7}, {16.5f, 8}, {19.9f, 9}};
    Canvas canvas(*bank, {8 * float(std::size(cases)), 8}, &cast);
    canvas.begin(canvas.size, nullptr, {});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const float x = 8.f * float(i), u = cases[i].u;
        canvas.append({x, 0, x + 8, 0}, {x, 8, x + 8, 8}, {u, 0.25f, u, 0.75f}, RGBA::white, RGBA::white);
    }
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    sh::Reference ref{};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ref.sheetBand(cases[i].u), cases[i].band) << cases[i].u;
        auto c = cases[i].band == 0 ? std::array<uint8_t, 4>{255, 0, 0, 255} : colourOf(cases[i].band);
        near(at(px, int(8 * i + 4), 4), {c[0], c[1], c[2], c[3]}, 1, "u " + std::to_string(cases[i].u));
    }
    cast.reset();
    // Without sheets the atlas stands in; nothing breaks.
    px = render(canvas, slot);
    near(at(px, 4 * 8 + 4, 4), {255, 0, 0, 255}, 1, "pet band without a sheet");
    // Nor does a canvas that carries no Cast at all.
    canvas.cast = nullptr;
    px = render(canvas, slot);
    near(at(px, 4 * 8 + 4, 4), {255, 0, 0, 255}, 1, "pet band without a Cast");
}

TEST_F(GpuFixture, FrostIsTransparentWithoutCoverageAndMatchesTheReference) {
    Canvas canvas(*bank, {64, 64});
    canvas.begin({64, 64}, nullptr, {});
    canvas.time = 1.3;
    auto mask = std::make_shared<std::vector<uint8_t>>(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x) (*mask)[size_t(y * 64 + x)] = 255;
    canvas.frost(mask, 64, 64, 0.9);
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    sh::Reference ref{};
    for (int y = 0; y < 64; y += 7) {
        EXPECT_EQ(at(px, 5, y), (Pixel{0, 0, 0, 0}));
        for (int x = 40; x < 64; x += 5) {
            sh::vec2 p(x + 0.5f, y + 0.5f);
            near(at(px, x, y), eight(ref.frostColor(1.f, p, p, 1.3f, 0.9f)), 2, "frost");
        }
    }
    // Premultiplied everywhere, where the glint peaks and the dither lifts too.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 140; ++x) {
            sh::vec2 p(x + 0.5f, y + 0.5f);
            const sh::vec4 c = ref.frostColor(1.f, p, p, 0.25f * float(y % 8), 1.f);
            ASSERT_LE(std::max({c.x, c.y, c.z}), c.w) << x << ", " << y;
        }
    // The same mask buffer is uploaded once; a mask of another size recreates the texture.
    EXPECT_EQ(slot.frostUploads(), 1);
    render(canvas, slot);
    EXPECT_EQ(slot.frostUploads(), 1);
    canvas.begin({64, 64}, nullptr, {});
    canvas.frost(std::make_shared<std::vector<uint8_t>>(16 * 8, 0), 16, 8, 1);
    render(canvas, slot);
    EXPECT_EQ(slot.frostUploads(), 2);
    EXPECT_EQ(slot.frostWidth(), 16);
    EXPECT_EQ(slot.frostHeight(), 8);
    // A mask shorter than its stated size is not read; no frost this frame.
    canvas.begin({64, 64}, nullptr, {});
    canvas.frost(std::make_shared<std::vector<uint8_t>>(10, 255), 16, 8, 1);
    px = render(canvas, slot);
    EXPECT_FALSE(slot.hasFrost());
}

TEST_F(GpuFixture, DriftMatchesTheReference) {
    Canvas canvas(*bank, {360, 120});
    canvas.begin(canvas.size, nullptr, {});
    canvas.time = 7.25;
    std::vector<CGFloat> crest(361);
    for (size_t c = 0; c < crest.size(); ++c) crest[c] = 60 + 25 * std::sin(double(c) * 0.05);
    std::vector<std::vector<Canvas::LanePair>> lanes(1, std::vector<Canvas::LanePair>(361, {0, 0}));
    for (size_t c = 200; c < 350; ++c) lanes[0][c] = {30, 48};
    // A drift no higher than the bottom edge, before it, puts its heights across the first row of the drifts'
    // list texture.
    canvas.snow(std::vector<CGFloat>(361, 0), {}, 1, RGBA(0.5f, 0.6f, 0.8f, 1), 1);
    canvas.snow(crest, lanes, 1, RGBA(0.5f, 0.6f, 0.8f, 1), 1);
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    sh::Reference ref{canvas.drifts, canvas.occluders};
    const auto& r = canvas.commands.back();
    ASSERT_LT(r.uv[1], 1024.f);
    ASSERT_GT(canvas.drifts.size(), 1024u);
    const sh::vec4 tint(r.color0[0], r.color0[1], r.color0[2], r.color0[3]);
    auto reference = [&](float x, float y) {
        sh::vec2 uv(x / 360.f, y / 120.f);
        return eight(ref.driftColor(uv, {360, 120}, 7.25f, int(r.uv[1]), int(r.uv[2]), r.uv[3], tint, 361));
    };
    int compared = 0;
    for (int y = 1; y < 120; y += 6) {
        for (int x = 1; x < 360; x += 9) {
            const Pixel want = reference(x + 0.5f, y + 0.5f);
            // Skip points on a hard step of the formulas, where float rounding may fall either way.
            bool step = false;
            for (auto [dx, dy] : {std::pair{0.05f, 0.f}, {-0.05f, 0.f}, {0.f, 0.05f}, {0.f, -0.05f}}) {
                const Pixel p = reference(x + 0.5f + dx, y + 0.5f + dy);
                for (int k = 0; k < 4; ++k) step |= std::abs(p[size_t(k)] - want[size_t(k)]) > 2;
            }
            if (step) continue;
            near(at(px, x, y), want, 3, "drift " + std::to_string(x) + "," + std::to_string(y));
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
    EXPECT_EQ(at(px, 180, 2)[3], 255);  // deep in the snow
    EXPECT_EQ(at(px, 180, 118)[3], 0);  // sky
    EXPECT_LT(at(px, 330, 40)[3], 255); // the cleared lane, its heights in the second row
}

// A drift's record spans only the band it can show in, and a far drift stops where the opaque near one
// over it hides it: drawn over the whole canvas instead, the pixels are the same.
TEST_F(GpuFixture, ADriftInItsBandDrawsWhatItDrewOverTheWholeCanvas) {
    Canvas canvas(*bank, {360, 240});
    std::vector<CGFloat> nearCrest(361), farCrest(361);
    for (size_t c = 0; c < nearCrest.size(); ++c) {
        nearCrest[c] = 90 + 30 * std::sin(double(c) * 0.05) + (c % 40 == 0 ? 25 : 0); // with steep steps
        farCrest[c] = nearCrest[c] + 20 + 8 * std::sin(double(c) * 0.13);
    }
    const RGBA shade(0.24f, 0.48f, 0.69f, 1);
    auto fill = [&](bool whole) {
        canvas.begin(canvas.size, nullptr, {});
        canvas.time = 7.25;
        flatSurface(canvas, RGBA(0.1f, 0.3f, 0.2f, 0.5f), 0);
        canvas.snow(farCrest, {}, 1, shade, 0.4, Canvas::driftOpaqueBelow(nearCrest));
        canvas.snow(nearCrest, {}, 1, shade, 1);
        ASSERT_EQ(canvas.commands.size(), 3u);
        if (whole)
            for (Instance& r : canvas.commands) {
                r.bottom = {0, 0, 360, 0};
                r.top = {0, 240, 360, 240};
            }
    };
    fill(false);
    EXPECT_GT(canvas.commands[1].bottom[1], 40);
    EXPECT_LT(canvas.commands[1].top[1], 200);
    EXPECT_EQ(canvas.commands[2].bottom[1], 0);
    EXPECT_LT(canvas.commands[2].top[1], 160);
    KestroveGPU::Slot slot;
    const auto banded = render(canvas, slot);
    fill(true);
    const auto whole = render(canvas, slot);
    int most = 0;
    for (size_t i = 0; i < banded.size(); ++i)
        most = std::max(most, std::abs(int(banded[i]) - int(whole[i])));
    EXPECT_LE(most, 1);
}

// The resting cover: a drift without lanes that repeats is drawn once, then from that render with its
// glints; anything else about it that changes draws it directly again.
TEST_F(GpuFixture, AStillDriftIsDrawnOnceAndThenDrawsAsItDid) {
    const int w = 720, h = 240;
    Canvas canvas(*bank, {double(w), double(h)});
    std::vector<CGFloat> crest(361);
    auto fill = [&](double time, double lift, bool lanes) {
        canvas.begin(canvas.size, nullptr, {});
        canvas.time = time;
        flatSurface(canvas, RGBA(0.1f, 0.3f, 0.2f, 0.5f), 0); // what the drift is laid over
        for (size_t c = 0; c < crest.size(); ++c) crest[c] = 170 + lift + 40 * std::sin(double(c) * 0.05);
        std::vector<std::vector<Canvas::LanePair>> rows;
        if (lanes) rows.assign(1, std::vector<Canvas::LanePair>(361, {30, 48}));
        canvas.snow(crest, rows, 1, RGBA(0.5f, 0.6f, 0.8f, 1), 1);
    };
    // Each framebuffer is one target; all live to the end, so none takes another's name.
    std::vector<std::unique_ptr<QOpenGLFramebufferObject>> targets;
    auto newTarget = [&] {
        gpu->context()->makeCurrent(surface);
        targets.push_back(std::make_unique<QOpenGLFramebufferObject>(w, h));
        return targets.back().get();
    };
    KestroveGPU::Slot slot;
    auto draw = [&](QOpenGLFramebufferObject* into) {
        EXPECT_TRUE(gpu->submit(canvas, {surface, into->handle(), w, h}, nullptr, slot, true));
        return readBack(into->handle(), w, h);
    };
    // A target's first frame draws directly.
    auto direct = [&] { return draw(newTarget()); };
    auto farthest = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int most = 0;
        for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
        return most;
    };

    QOpenGLFramebufferObject* screen = newTarget();
    const int renders = gpu->stillRenders();
    fill(7.25, 0, false);
    const auto first = draw(screen); // new: drawn directly
    EXPECT_EQ(gpu->stillRenders(), renders);
    const auto again = draw(screen); // repeated: drawn once, then from that
    EXPECT_EQ(gpu->stillRenders(), renders + 1);
    EXPECT_LE(farthest(again, first), 1);

    fill(9.5, 0, false); // only the glints change
    const auto later = draw(screen);
    EXPECT_EQ(gpu->stillRenders(), renders + 1);
    EXPECT_GT(farthest(later, again), 8) << "the glints move with the time";
    EXPECT_LE(farthest(later, direct()), 1);

    fill(9.5, 6, false); // the cover moved
    EXPECT_LE(farthest(draw(screen), direct()), 1);
    EXPECT_EQ(gpu->stillRenders(), renders + 1);
    EXPECT_LE(farthest(draw(screen), direct()), 1);
    EXPECT_EQ(gpu->stillRenders(), renders + 2);

    fill(9.5, 6, true); // lanes are never still
    draw(screen);
    draw(screen);
    EXPECT_EQ(gpu->stillRenders(), renders + 2);
    EXPECT_LE(farthest(draw(screen), direct()), 0);
}

TEST_F(GpuFixture, BackdropShowsItsFirstRowOnTop) {
    std::vector<uint8_t> px2{255, 0, 0, 255, 0, 0, 255, 255}; // row 0 red, row 1 blue
    auto picture = gpu->makeTexture(1, 2, px2.data(), 1, nullptr);
    Canvas canvas(*bank, {16, 16});
    canvas.begin({16, 16}, picture, {});
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    near(at(px, 8, 15), {255, 0, 0, 255}, 1, "top");
    near(at(px, 8, 0), {0, 0, 255, 255}, 1, "bottom");
}

// The records' buffer, which a buffer texture reads, is a power of two from 256 KiB, growing or not: the
// software rasteriser builds every program that samples one again for a size of another kind. The list
// textures start at 1024 entries and grow by powers of two.
TEST_F(GpuFixture, SlotBuffersGrowByPowersOfTwo) {
    Canvas canvas(*bank, {64, 64});
    KestroveGPU::Slot slot;
    auto t = target(64, 64);
    struct Case {
        size_t records;
        size_t bytes;
    };
    for (Case c : {Case{2730, 262144}, Case{2731, 524288}, Case{10, 524288}, Case{5462, 1048576}}) {
        canvas.begin({64, 64}, nullptr, {});
        for (size_t i = 0; i < c.records; ++i)
            canvas.append({0, 0, 1, 0}, {0, 1, 1, 1}, Canvas::plain, RGBA::white, RGBA::white);
        ASSERT_TRUE(gpu->submit(canvas, t, nullptr, slot, true));
        EXPECT_EQ(slot.bufferBytes(), c.bytes) << c.records;
        EXPECT_EQ(slot.driftBytes(), 1024u * 8) << c.records;
        EXPECT_EQ(slot.occluderBytes(), 1024u * 16) << c.records;
    }
    // An empty canvas still clears and commits.
    canvas.begin({64, 64}, nullptr, {});
    EXPECT_TRUE(gpu->submit(canvas, t, nullptr, slot, true));
}

TEST_F(GpuFixture, RefusesEmptyCanvasesAndBusySlots) {
    Canvas canvas(*bank, {0, 64});
    KestroveGPU::Slot slot;
    auto t = target(512, 512);
    EXPECT_FALSE(gpu->submit(canvas, t, nullptr, slot, false));
    EXPECT_FALSE(slot.busy());
    EXPECT_EQ(slot.bufferBytes(), 0u);

    // A heavy frame keeps the software rasteriser busy; the next submit into that slot returns at once.
    canvas.begin({512, 512}, nullptr, {});
    std::vector<CGFloat> crest(361, 400);
    std::vector<std::vector<Canvas::LanePair>> lanes(4, std::vector<Canvas::LanePair>(361, {100, 300}));
    for (int k = 0; k < 6; ++k) canvas.snow(crest, lanes, 1, RGBA(0.5f, 0.6f, 0.8f, 1), 1);
    ASSERT_TRUE(gpu->submit(canvas, t, nullptr, slot, false));
    EXPECT_TRUE(slot.busy());
    EXPECT_FALSE(gpu->submit(canvas, t, nullptr, slot, false));
    // Waiting is bounded (about 1 s a try); a loaded machine may need more than one try.
    bool drawn = false;
    for (int attempt = 0; attempt < 10 && !drawn; ++attempt)
        drawn = gpu->submit(canvas, t, nullptr, slot, true);
    EXPECT_TRUE(drawn);
}

} // namespace

namespace {
TEST_F(GpuFixture, ASlotIsFreeOnceItsFrameIsDone) {
    Canvas canvas(*bank, {512, 512});
    canvas.begin({512, 512}, nullptr, {});
    for (int i = 0; i < 100; ++i) {
        const float x = float(i * 5), y = float(i);
        canvas.append({x, y, x + 5, y}, {x, y + 5, x + 5, y + 5}, Canvas::plain, RGBA::white, RGBA::white);
    }
    std::array<KestroveGPU::Slot, 3> ring;
    auto t = target(512, 512);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(gpu->submit(canvas, t, nullptr, ring[size_t(i % 3)], false)) << i;
        gpu->context()->functions()->glFinish();
    }
}
} // namespace

namespace {
// The overlay's way: a window with an OpenGL surface, drawn into its default framebuffer and presented.
TEST_F(GpuFixture, DrawsIntoAWindowAndPresents) {
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.setFormat(KestroveGPU::surfaceFormat());
    window.resize(96, 64);
    window.show();
    Canvas canvas(*bank, {96, 64});
    canvas.begin({96, 64}, nullptr, {});
    canvas.append({0, 0, 96, 0}, {0, 64, 96, 64}, Canvas::plain, RGBA(0, 1, 0, 1), RGBA(0, 1, 0, 1));
    KestroveGPU::Slot slot;
    const KestroveGPU::Target t{&window, 0, 96, 64};
    ASSERT_TRUE(gpu->submit(canvas, t, &window, slot, true));
    ASSERT_TRUE(gpu->submit(canvas, t, &window, slot, true));
}
} // namespace

namespace {
TEST_F(GpuFixture, RibbonMatchesTheReference) {
    Canvas canvas(*bank, {64, 32});
    canvas.begin(canvas.size, nullptr, {});
    const std::vector<CGPoint> line{{0, 16}, {64, 16}};
    const RGBA tint(0.9f, 0.8f, 0.3f, 0.8f);
    canvas.ribbon(line, 6, tint); // 7 points across, edges at y = 12.5 and 19.5
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    sh::Reference ref{};
    const sh::vec4 colour(0.9f * 0.8f, 0.8f * 0.8f, 0.3f * 0.8f, 0.8f);
    for (int y = 8; y < 24; ++y) {
        const float v = (y + 0.5f - 12.5f) / 7.f;
        const Pixel want = v < 0 || v > 1 ? Pixel{0, 0, 0, 0} : eight(ref.ribbonColor(colour, v, 7, 1.f / 7));
        near(at(px, 32, y), want, 2, "y " + std::to_string(y));
    }
    EXPECT_EQ(at(px, 32, 16)[3], 204); // solid inside
    EXPECT_EQ(at(px, 32, 12)[3], 0);   // outside
}

// A fixed blend of premultiplied colours, back to front.
sh::vec4 over(sh::vec4 dst, sh::vec4 src) {
    return src + dst * (1 - src.w);
}

// A glow pair is its two glows drawn one over the other: as the reference draws them, and as the GPU draws
// the two glows, within a level; faded and clipped (the lights fade and clip their glows) and partly behind a
// window in front (whose soft edge scales the pair as one) as well.
TEST_F(GpuFixture, AGlowPairIsItsTwoGlowsOneOverTheOther) {
    struct Case {
        RGBA outer, inner; // a bulb's glow and halo, a warm white's amber glow and core
        CGFloat size, fade;
        ClosedRange clip;
        Canvas::Occluder window; // in front of the glows; none when its width is 0
    } cases[] = {
        {RGBA::rgb8(255, 179, 71, 0.45f), RGBA::rgb8(240, 138, 28, 0.6f), 15, 1, {0, 0}, {}},
        {RGBA::rgb8(255, 166, 50, 0.42f), RGBA::rgb8(255, 248, 228, 0.95f), 30.7, 0.5, {20, 50}, {}},
        {RGBA::rgb8(214, 235, 250, 0.54f),
         RGBA::rgb8(127, 180, 222, 0.46f),
         13.5,
         1,
         {0, 0},
         {52, 20, 21.3f, 14}},
        {RGBA::rgb8(255, 122, 82, 0.02f), RGBA::rgb8(226, 64, 44, 1), 6, 0.8, {12, 60}, {31, 60, 40, 12.2f}},
    };
    for (const Case& k : cases) {
        const bool behind = k.window[2] > 0;
        std::vector<Canvas::Occluder> windows;
        if (behind) windows.push_back(k.window);
        sh::Reference ref{{}, windows};
        auto premultiplied = [](const RGBA& c, float f) {
            return sh::vec4(c.r() * c.a() * f, c.g() * c.a() * f, c.b() * c.a() * f, c.a() * f);
        };
        auto draw = [&](bool pair) {
            Canvas canvas(*bank, {64, 64});
            canvas.begin(canvas.size, nullptr, windows);
            canvas.depthLimit = int(windows.size());
            if (pair) {
                canvas.glowPair({31.3, 32.6}, 40, k.outer, k.size, k.inner);
            } else {
                canvas.glow({31.3, 32.6}, {40, 40}, 0, k.outer);
                canvas.glow({31.3, 32.6}, {k.size, k.size}, 0, k.inner);
            }
            EXPECT_EQ(canvas.commands.size(), pair ? 1u : 2u);
            if (k.clip.upper > k.clip.lower) canvas.clip(0, k.clip);
            canvas.fade(0, k.fade);
            KestroveGPU::Slot slot;
            return render(canvas, slot);
        };
        const auto one = draw(true), two = draw(false);
        const float f = float(k.fade);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::string where = "x " + std::to_string(x) + " y " + std::to_string(y);
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float c = behind ? ref.occlusion({px, py}, 0, 1) : 1;
                // On a window's soft edge each glow drawn alone is scaled before the other goes over it.
                if (c == 1 || c < 0) near(at(one, x, y), at(two, x, y), 1, where);
                if (k.clip.upper > k.clip.lower && (px < k.clip.lower + 0.5 || px > k.clip.upper - 0.5))
                    continue;
                const float h = float(k.size) / 2;
                const sh::vec2 uv((px - 11.3f) / 40, (py - 12.6f) / 40),
                    uvInner((px - 31.3f + h) / float(k.size), (py - 32.6f + h) / float(k.size));
                const bool in = uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1;
                sh::vec4 want(0.f);
                if (in) want = premultiplied(k.outer, f) * ref.glowFactor(uv);
                if (uvInner.x >= 0 && uvInner.x <= 1 && uvInner.y >= 0 && uvInner.y <= 1)
                    want = over(want, premultiplied(k.inner, f) * ref.glowFactor(uvInner));
                near(at(one, x, y), c < 0 ? Pixel{0, 0, 0, 0} : eight(want * c), 2, where);
            }
    }
}

// A lit sprite draws what its sprite and then its glow pair (or single glow) drew, to within a level:
// over the sprite and where the glow reaches beyond its quad (where nothing beside the sprite in its sheet
// shows), turned, faded, clipped, and with a window in front that hides the whole sprite but not all of
// the glow.
TEST_F(GpuFixture, ALitSpriteDrawsItsSpriteAndThenItsGlow) {
    // An 8 x 8 sheet: the sprite's 4 x 6 texels in graded colours (premultiplied), opaque green around them.
    std::vector<uint8_t> texels(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= 2 && x < 6 && y >= 1 && y < 7;
            const auto a = uint8_t(in ? 60 + 30 * (y - 1) : 255);
            const std::array<uint8_t, 4> c =
                in ? std::array<uint8_t, 4>{uint8_t(a * (x - 1) / 5), uint8_t(a / 2),
                                            uint8_t(a * (7 - y) / 7), a}
                   : std::array<uint8_t, 4>{0, 255, 0, 255};
            std::copy(c.begin(), c.end(), texels.begin() + 4 * (8 * y + x));
        }
    Cast cast;
    cast.shared = std::make_shared<Cast::Sheet>();
    cast.shared->texture = gpu->makeTexture(8, 8, texels.data(), 1, nullptr);
    const Float4 uv{2 + 2.f / 8, 1.f / 8, 2 + 6.f / 8, 7.f / 8};
    const RGBA amber = RGBA::rgb8(255, 166, 50, 0.42f), core = RGBA::rgb8(255, 248, 228, 0.95f);

    struct Case {
        CGFloat angle, alpha;
        CGPoint at;           // the glow's centre; the sprite is 13 x 24 around (32.3, 30.2)
        CGFloat outer, inner; // inner 0: one glow
        RGBA outerTint, innerTint;
        CGFloat fade;
        ClosedRange clip;
        Canvas::Occluder window; // in front; none when its width is 0
    } cases[] = {
        {0, 0.97, {32, 28}, 13.6, 0, core, RGBA::white, 1, {0, 0}, {}},
        {0.15, 0.95, {32.4, 27.2}, 24, 18.4, amber, core, 1, {0, 0}, {}},
        {-0.17, 0.6, {29, 40}, 30, 22, amber.withAlpha(0.3f), core.withAlpha(0.72f), 0.5, {20, 41}, {}},
        {0, 1, {32, 30}, 40, 0, amber.withAlpha(0.5f), RGBA::white, 1, {0, 0}, {32.3f, 30.2f, 12, 18}},
        {0.1, 0.9, {33, 24}, 24, 18.4, amber, core, 0.8, {0, 0}, {52, 20, 21.3f, 14}},
    };
    const CGPoint c{32.3, 30.2};
    for (const Case& k : cases) {
        std::vector<Canvas::Occluder> windows;
        if (k.window[2] > 0) windows.push_back(k.window);
        // A pixel centre on the sprite's edge, within the rasteriser's snapping of it, may fall either side.
        auto onEdge = [&](int x, int y) {
            const CGFloat dx = x + 0.5 - c.x, dy = y + 0.5 - c.y, cs = std::cos(k.angle),
                          sn = std::sin(k.angle);
            const CGFloat across = std::abs(dx * cs + dy * sn), along = std::abs(dy * cs - dx * sn);
            return (std::abs(across - 6.5) < 0.01 && along < 12.01) ||
                   (std::abs(along - 12) < 0.01 && across < 6.51);
        };
        auto draw = [&](bool lit) {
            Canvas canvas(*bank, {64, 64}, &cast);
            canvas.begin(canvas.size, nullptr, windows);
            canvas.depthLimit = int(windows.size());
            if (lit) {
                canvas.litSprite(uv, c, {13, 24}, k.angle, k.alpha, k.at, k.outer, k.outerTint, k.inner,
                                 k.innerTint);
                EXPECT_EQ(canvas.commands.size(), 1u);
            } else {
                const CGFloat cs = std::cos(k.angle), sn = std::sin(k.angle);
                const CGVector r{6.5 * cs, 6.5 * sn}, u{-12 * sn, 12 * cs};
                const CGPoint ll = c - r - u, lr = c + r - u, ul = c - r + u, ur = c + r + u;
                const RGBA white = RGBA::white.withAlpha(float(k.alpha));
                canvas.append({float(ll.x), float(ll.y), float(lr.x), float(lr.y)},
                              {float(ul.x), float(ul.y), float(ur.x), float(ur.y)}, uv, white, white);
                canvas.glowPair(k.at, k.outer, k.outerTint, k.inner, k.innerTint);
            }
            if (k.clip.upper > k.clip.lower) canvas.clip(0, k.clip);
            canvas.fade(0, k.fade);
            KestroveGPU::Slot slot;
            return render(canvas, slot);
        };
        const auto one = draw(true), two = draw(false);
        int lit = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                lit += at(two, x, y)[3] > 0;
                if (onEdge(x, y)) continue;
                near(at(one, x, y), at(two, x, y), 1,
                     "outer " + std::to_string(k.outer) + " x " + std::to_string(x) + " y " +
                         std::to_string(y));
            }
        EXPECT_GT(lit, 100) << k.outer;
    }
}

TEST_F(GpuFixture, GlowMatchesTheReference) {
    Canvas canvas(*bank, {64, 64});
    canvas.begin(canvas.size, nullptr, {});
    const RGBA tint(1.0f, 0.8f, 0.5f, 0.9f);
    canvas.glow({32, 32}, {48, 40}, 0, tint); // x 8...56, y 12...52
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    sh::Reference ref{};
    const sh::vec4 colour(0.9f, 0.8f * 0.9f, 0.5f * 0.9f, 0.9f);
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 64; x += 3) {
            const float u = (float(x) + 0.5f - 8) / 48, v = (float(y) + 0.5f - 12) / 40;
            const bool in = u >= 0 && u <= 1 && v >= 0 && v <= 1;
            const Pixel want = in ? eight(colour * ref.glowFactor({u, v})) : Pixel{0, 0, 0, 0};
            near(at(px, x, y), want, 2, "x " + std::to_string(x) + " y " + std::to_string(y));
        }
    EXPECT_GE(at(px, 32, 32)[3], 200); // bright at the centre
    EXPECT_EQ(at(px, 9, 13)[3], 0);    // nothing in the corners
}

// A glow's reach is where its falloff times its alpha comes down to the level asked for.
TEST(GlowReach, IsWhereTheFalloffComesDownToTheLevel) {
    sh::Reference ref{};
    auto falloff = [&](CGFloat r) { return ref.glowFactor({0.5f + float(r) / 2, 0.5f}); };
    for (CGFloat alpha : {1.0, 0.9, 0.45, 0.1, 0.02, 0.004})
        for (CGFloat level : {Canvas::glowLevel, Canvas::glowLevel / 2, 0.1, 0.5}) {
            const CGFloat r = Canvas::glowReach(alpha, level);
            const std::string where = "alpha " + std::to_string(alpha) + " level " + std::to_string(level);
            if (level >= alpha) {
                EXPECT_EQ(r, 0) << where;
                continue;
            }
            ASSERT_GT(r, 0) << where;
            ASSERT_LE(r, 1) << where;
            EXPECT_NEAR(alpha * falloff(r), level, 2e-5) << where;
            EXPECT_LT(alpha * falloff(std::min<CGFloat>(r + 0.002, 1)), level) << where;
        }
    EXPECT_EQ(Canvas::glowReach(0, Canvas::glowLevel), 0);
    EXPECT_EQ(Canvas::glowReach(std::nan(""), Canvas::glowLevel), 0);
}

// A glow's quad cut to its reach draws what the whole quad draws, to within the rounding to eight bits,
// and leaves no pixel out that the whole quad lights: glows and pairs of the sizes the lights draw, faint
// and bright, turned, faded, clipped, over nothing and over an opaque backdrop colour.
TEST_F(GpuFixture, AGlowCutToItsReachLeavesNoPixelItLightsOut) {
    struct Case {
        CGFloat outer, inner; // inner 0: one glow, `outer` wide and `tall` high
        CGFloat tall;
        RGBA outerTint, innerTint;
        CGFloat angle, fade;
        ClosedRange clip;
        bool backdrop;
    } cases[] = {
        {33, 13.5, 0, RGBA::rgb8(255, 179, 71, 0.45f), RGBA::rgb8(240, 138, 28, 0.55f), 0, 1, {0, 0}, false},
        {33,
         13.5,
         0,
         RGBA::rgb8(120, 200, 255, 0.54f),
         RGBA::rgb8(90, 160, 255, 0.46f),
         0,
         0.3,
         {18, 50},
         false},
        {10.8,
         8.3,
         0,
         RGBA::rgb8(255, 166, 50, 0.42f),
         RGBA::rgb8(255, 248, 228, 0.95f),
         0,
         1,
         {0, 0},
         false},
        {44, 33, 0, RGBA::rgb8(255, 255, 255, 0.012f), RGBA::rgb8(255, 220, 200, 0.9f), 0, 1, {0, 0}, false},
        {33, 13.5, 0, RGBA::rgb8(255, 179, 71, 0.45f), RGBA::rgb8(240, 138, 28, 0.55f), 0, 1, {0, 0}, true},
        {48, 0, 40, RGBA(1.0f, 0.8f, 0.5f, 0.9f), RGBA::white, 0, 1, {0, 0}, false},
        {57.6, 0, 17.1, RGBA::rgb8(255, 200, 120, 0.3f), RGBA::white, 0.4, 1, {0, 0}, true},
        {6.1, 0, 6.1, RGBA::rgb8(255, 248, 228, 0.95f), RGBA::white, 0, 0.6, {0, 0}, false},
        {40, 0, 40, RGBA(1, 1, 1, 0.006f), RGBA::white, 0, 1, {0, 0}, false},
    };
    const CGPoint c{31.3, 32.6};
    for (const Case& k : cases) {
        const bool pair = k.inner > 0;
        const std::string name =
            "outer " + std::to_string(k.outer) + " alpha " + std::to_string(k.outerTint.a());
        auto draw = [&](bool tight) {
            Canvas canvas(*bank, {64, 64});
            canvas.begin(canvas.size, nullptr, {});
            if (k.backdrop)
                canvas.append({0, 0, 64, 0}, {0, 64, 64, 64}, Canvas::plain, RGBA(0.9f, 0.95f, 1, 1),
                              RGBA(0.9f, 0.95f, 1, 1));
            const size_t first = canvas.commands.size();
            const CGFloat tall = pair ? k.outer : k.tall;
            if (tight && pair) {
                canvas.glowPair(c, k.outer, k.outerTint, k.inner, k.innerTint);
            } else if (tight) {
                canvas.glow(c, {k.outer, tall}, k.angle, k.outerTint);
            } else {
                // The whole quad, as a glow's record was before it was cut.
                const CGFloat cs = std::cos(k.angle), sn = std::sin(k.angle);
                const CGVector r{k.outer / 2 * cs, k.outer / 2 * sn}, u{-tall / 2 * sn, tall / 2 * cs};
                const CGPoint ll = c - r - u, lr = c + r - u, ul = c - r + u, ur = c + r + u;
                const RGBA upper = pair ? k.innerTint : k.outerTint;
                canvas.append({float(ll.x), float(ll.y), float(lr.x), float(lr.y)},
                              {float(ul.x), float(ul.y), float(ur.x), float(ur.y)},
                              {-float(DrawMode::glow), pair ? float(k.outer / k.inner) : 0, 0, 0},
                              k.outerTint, upper.withAlpha(std::min(upper.a(), 1.f)));
            }
            if (tight && canvas.commands.size() > first) {
                const Instance& r = canvas.commands.back();
                EXPECT_LT(std::hypot(r.bottom[2] - r.bottom[0], r.bottom[3] - r.bottom[1]), k.outer) << name;
            }
            if (k.clip.upper > k.clip.lower) canvas.clip(first, k.clip);
            canvas.fade(first, k.fade);
            KestroveGPU::Slot slot;
            return render(canvas, slot);
        };
        const auto whole = draw(false), cut = draw(true);
        int lit = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::string where = name + " x " + std::to_string(x) + " y " + std::to_string(y);
                const Pixel w = at(whole, x, y), t = at(cut, x, y);
                near(t, w, 1, where);
                if (!k.backdrop && w[3] > 0) {
                    ++lit;
                    EXPECT_GT(t[3], 0) << where << ": lit by the whole quad, left out by the cut one";
                }
            }
        if (!k.backdrop && k.outerTint.a() > 0.01f) {
            EXPECT_GT(lit, 20) << name;
        }
    }
}

// A string's wire is one strip: its shadow, the wire and its highlight as three ribbons laid one over the
// other would draw them, and the GPU draws the strip as the reference does.
TEST_F(GpuFixture, WireIsItsThreeStrokesInOneStrip) {
    sh::Reference ref{};
    const RGBA tint = RGBA::rgb8(31, 66, 52, 0.9f);
    const sh::vec4 colour(tint.r() * 0.9f, tint.g() * 0.9f, tint.b() * 0.9f, 0.9f);
    // The three strokes: their centres in points above the wire's, widths and premultiplied colours.
    struct Stroke {
        float centre, width;
        sh::vec4 colour;
    };
    const float shadow = 0.9f * 0.13f / 0.96f, high = 0.9f * 0.62f / 0.96f;
    const Stroke strokes[] = {
        {-1.3f, 1.3f, sh::vec4(16 / 255.f * shadow, 24 / 255.f * shadow, 32 / 255.f * shadow, shadow)},
        {0, 1.05f, colour},
        {0.4f, 0.15f, sh::vec4(141 / 255.f * high, 184 / 255.f * high, 159 / 255.f * high, high)}};
    for (float fw : {1 / 3.425f, 0.5f / 3.425f}) // one and two pixels a point
        for (float v = 0; v <= 1; v += 1.f / 64) {
            const float s = v * 3.425f - 2.45f;
            sh::vec4 want(0.f);
            for (const Stroke& k : strokes) {
                const float w1 = k.width + 1, u = (s - k.centre) / w1 + 0.5f; // across the stroke's ribbon
                if (u >= 0 && u <= 1) want = over(want, ref.ribbonColor(k.colour, u, w1, fw * 3.425f / w1));
            }
            const sh::vec4 got = ref.wireColor(colour, v, fw);
            EXPECT_NEAR(got.w, want.w, 1e-5) << "v " << v << " fw " << fw;
            EXPECT_NEAR(got.y, want.y, 1e-5) << "v " << v << " fw " << fw;
        }

    Canvas canvas(*bank, {64, 32});
    canvas.begin(canvas.size, nullptr, {});
    const std::vector<CGPoint> line{{0, 16}, {64, 16}};
    canvas.wire(line, tint); // from y = 13.55 to 16.975
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    for (int y = 10; y < 20; ++y) {
        const float v = (float(y) + 0.5f - 13.55f) / 3.425f;
        const Pixel want = v < 0 || v > 1 ? Pixel{0, 0, 0, 0} : eight(ref.wireColor(colour, v, 1 / 3.425f));
        near(at(px, 32, y), want, 2, "y " + std::to_string(y));
    }
    EXPECT_GT(at(px, 32, 15)[3], 100); // half of the wire in each of the rows beside its line
}

// A ribbon with a core draws what the ribbon and a narrower one along its middle drawn over it draw, as the
// reference maths and on the GPU (along a slanted line, faded, over a backdrop colour), to within rounding.
TEST_F(GpuFixture, CoredRibbonIsItsTwoRibbonsOneOverTheOther) {
    sh::Reference ref{};
    const sh::vec4 outer(0.2f * 0.9f, 0.3f * 0.9f, 0.4f * 0.9f, 0.9f),
        core(204 / 255.f * 0.6f, 178 / 255.f * 0.6f, 26 / 255.f * 0.6f, 0.6f);
    const float w1 = 7, c1 = 3;                                                 // widths + 1
    const float packed = 170 + c1 / w1, rgb = 65536.f * 204 + 256.f * 178 + 26; // 0.6 / 0.9 of the alpha
    // (the core keeps eight bits a channel)
    for (float fw : {1 / w1, 0.5f / w1})
        for (float v = 0; v <= 1; v += 1.f / 64) {
            const float u = ((v - 0.5f) * w1) / c1 + 0.5f;
            sh::vec4 want = ref.ribbonColor(outer, v, w1, fw);
            if (u >= 0 && u <= 1) want = over(want, ref.ribbonColor(core, u, c1, fw * w1 / c1));
            const sh::vec4 got = ref.coredRibbonColor(outer, v, w1, fw, packed, rgb);
            EXPECT_NEAR(got.w, want.w, 1e-5) << "v " << v << " fw " << fw;
            EXPECT_NEAR(got.x, want.x, 1e-5) << "v " << v << " fw " << fw;
            EXPECT_NEAR(got.z, want.z, 1e-5) << "v " << v << " fw " << fw;
        }

    const std::vector<CGPoint> line{{-4, 6}, {30, 14}, {70, 26}};
    const RGBA tint(0.2f, 0.3f, 0.4f, 0.9f), middle(0.8f, 0.7f, 0.1f, 0.6f);
    auto draw = [&](bool cored) {
        Canvas canvas(*bank, {64, 32});
        canvas.begin(canvas.size, nullptr, {});
        canvas.append({0, 0, 64, 0}, {0, 32, 64, 32}, Canvas::plain, RGBA(0.1f, 0.5f, 0.2f, 0.7f),
                      RGBA(0.1f, 0.5f, 0.2f, 0.7f));
        const size_t first = canvas.commands.size();
        if (cored) {
            canvas.ribbon(line, 6, tint, 2, middle);
            EXPECT_EQ(canvas.commands.size(), first + 2); // one record a segment
        } else {
            canvas.ribbon(line, 6, tint);
            canvas.ribbon(line, 2, middle);
        }
        canvas.fade(first, 0.8);
        KestroveGPU::Slot slot;
        return render(canvas, slot);
    };
    const auto two = draw(false), one = draw(true);
    int inked = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            near(at(one, x, y), at(two, x, y), 2, "x " + std::to_string(x) + " y " + std::to_string(y));
            inked += at(two, x, y)[0] > 60;
        }
    EXPECT_GT(inked, 60); // the core shows
}

TEST_F(GpuFixture, RunsOfDifferentProgramsKeepThePaintersOrder) {
    Cast cast;
    cast.pets.sheet = solidSheet(*gpu, {0, 0, 255, 255});
    Canvas canvas(*bank, {32, 8}, &cast);
    // An occluder over the right quarter: records with limit 1 are cut there.
    canvas.begin(canvas.size, nullptr, std::vector<Canvas::Occluder>{{28, 4, 4, 40}});
    const float w = 32, h = 8;
    auto whole = [&](Float4 uv, RGBA tint, int limit) {
        canvas.depthLimit = limit;
        canvas.append({0, 0, w, 0}, {0, h, w, h}, uv, tint, tint);
    };
    whole(Canvas::plain, RGBA(0, 1, 0, 1), 0);               // flat green
    whole({0.2f, 0.2f, 0.8f, 0.8f}, RGBA(1, 1, 1, 0.5f), 1); // half the red atlas, cut by the window
    whole({4.2f, 0.2f, 4.8f, 0.8f}, RGBA(1, 1, 1, 0.5f), 0); // half the blue pet sheet
    whole(Canvas::plain, RGBA(1, 1, 1, 0.25f), 1);           // a quarter white, cut by the window
    canvas.depthLimit = 0;
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    EXPECT_EQ(gpu->lastPlan().runs.size(), 4u);

    const sh::vec4 green(0, 1, 0, 1), red(0.5f, 0, 0, 0.5f), blue(0, 0, 0.5f, 0.5f), white(0.25f);
    near(at(px, 4, 4), eight(over(over(over(green, red), blue), white)), 2, "left");
    near(at(px, 30, 4), eight(over(green, blue)), 2, "behind the window");
}

// Atlas and sheet sprites side by side, a gap between each two, are drawn in two runs, each where it was
// put; the last pair overlaps and keeps its order.
TEST_F(GpuFixture, RecordsThatShareNoPixelAreDrawnInFewerRuns) {
    Cast cast;
    cast.pets.sheet = solidSheet(*gpu, {0, 0, 255, 255});
    Canvas canvas(*bank, {80, 8}, &cast);
    canvas.begin(canvas.size, nullptr, {});
    const Float4 atlas{0.2f, 0.2f, 0.8f, 0.8f}, sheet{4.2f, 0.2f, 4.8f, 0.8f};
    auto sprite = [&](float x, float w, Float4 uv, float alpha) {
        const RGBA tint(1, 1, 1, alpha);
        canvas.append({x, 0, x + w, 0}, {x, 8, x + w, 8}, uv, tint, tint);
    };
    for (int i = 0; i < 8; ++i) sprite(float(8 * i), 5, i % 2 ? sheet : atlas, 1);
    sprite(64, 12, sheet, 0.5f);
    sprite(70, 10, atlas, 0.5f);
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    EXPECT_EQ(gpu->lastPlan().runs.size(), 3u);
    for (int i = 0; i < 8; ++i)
        near(at(px, 8 * i + 2, 4), i % 2 ? Pixel{0, 0, 255, 255} : Pixel{255, 0, 0, 255}, 1,
             "sprite " + std::to_string(i));
    near(at(px, 7 * 8 + 6, 4), {0, 0, 0, 0}, 0, "the gap");
    const sh::vec4 red(0.5f, 0, 0, 0.5f), blue(0, 0, 0.5f, 0.5f);
    near(at(px, 66, 4), eight(blue), 2, "the sheet alone");
    near(at(px, 73, 4), eight(over(blue, red)), 2, "the atlas over the sheet");
}

// Two strings of records far apart in the list, each sheet sprites over flat records: each program draws
// once for both, and each string still shows its sprites over its flat records.
TEST_F(GpuFixture, RunsFarApartThatShareNoPixelAreDrawnAsOne) {
    Cast cast;
    cast.pets.sheet = solidSheet(*gpu, {0, 0, 255, 255});
    Canvas canvas(*bank, {120, 8}, &cast);
    canvas.begin(canvas.size, nullptr, {});
    const Float4 sheet{4.2f, 0.2f, 4.8f, 0.8f};
    auto string = [&](float x0) {
        for (int i = 0; i < 2 * int(DrawPlan::hoistReach); ++i) {
            const float x = x0 + float(i % 20), y = float(i / 20) * 4;
            canvas.append({x, y, x + 1, y}, {x, y + 4, x + 1, y + 4}, Canvas::plain, RGBA(1, 0, 0, 0.5f),
                          RGBA(1, 0, 0, 0.5f));
        }
        for (size_t i = 0; i <= DrawPlan::hoistReach; ++i) // too many for a record to pass them
            canvas.append({x0 + 4, 0, x0 + 12, 0}, {x0 + 4, 8, x0 + 12, 8}, sheet, RGBA::white, RGBA::white);
    };
    string(0);
    string(60);
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    EXPECT_EQ(gpu->lastPlan().runs.size(), 4u);
    EXPECT_EQ(gpu->lastStats().draws, 2u);
    for (int x0 : {0, 60}) {
        near(at(px, x0 + 2, 2), eight(sh::vec4(0.5f, 0, 0, 0.5f)), 2, "flat alone at " + std::to_string(x0));
        near(at(px, x0 + 8, 2), {0, 0, 255, 255}, 1, "sprites over flat at " + std::to_string(x0));
        near(at(px, x0 + 30, 2), {0, 0, 0, 0}, 0, "the gap after " + std::to_string(x0));
    }
}

TEST_F(GpuFixture, ASpriteAcrossBandsChoosesItsTexturePerFragment) {
    Cast cast;
    cast.shared = solidSheet(*gpu, {0, 255, 0, 255});
    Canvas canvas(*bank, {32, 8}, &cast);
    canvas.begin(canvas.size, nullptr, {});
    canvas.append({0, 0, 32, 0}, {0, 8, 32, 8}, {1.5f, 0.25f, 2.5f, 0.75f}, RGBA::white, RGBA::white);
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    ASSERT_EQ(gpu->lastPlan().runs.size(), 1u);
    EXPECT_EQ(gpu->lastPlan().runs[0].program, DrawPlan::Program::general);
    near(at(px, 4, 4), {255, 0, 0, 255}, 1, "atlas half");
    near(at(px, 28, 4), {0, 255, 0, 255}, 1, "shared sheet half");
}

TEST_F(GpuFixture, RecordsHiddenByAWindowAreLeftOut) {
    Canvas canvas(*bank, {64, 64});
    canvas.begin(canvas.size, nullptr, std::vector<Canvas::Occluder>{{32, 32, 30, 30}});
    canvas.depthLimit = 1;
    for (int i = 0; i < 10; ++i)
        canvas.append({20, 20, 40, 20}, {20, 40, 40, 40}, Canvas::plain, RGBA(1, 1, 1, 1), RGBA(1, 1, 1, 1));
    canvas.depthLimit = 0;
    canvas.append({0, 0, 4, 0}, {0, 4, 4, 4}, Canvas::plain, RGBA(1, 1, 1, 1), RGBA(1, 1, 1, 1));
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    EXPECT_EQ(gpu->lastPlan().dropped, 10u);
    EXPECT_EQ(gpu->lastPlan().records.size(), 1u);
    EXPECT_EQ(at(px, 30, 30), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(px, 2, 2), (Pixel{255, 255, 255, 255}));
}

// Quads reaching past the target's edges, by up to half its size, reach the rasteriser whole: the driver
// cuts none of them into pieces first (it has no guard band of its own). One reaching farther is cut, and
// draws the same.
TEST_F(GpuFixture, QuadsPastTheTargetsEdgesAreNotCutIntoPieces) {
    auto* gl = gpu->context()->extraFunctions();
    auto drawn = [&](bool farther, GLuint& in, GLuint& out) {
        Canvas canvas(*bank, {64, 64});
        canvas.begin(canvas.size, nullptr, {});
        canvas.append({-24, -24, 40, -24}, {-24, 40, 40, 40}, Canvas::plain, RGBA::white, RGBA::white);
        canvas.append({48, 8, 96, 8}, {48, 24, 96, 24}, Canvas::plain, RGBA::white, RGBA::white);
        if (farther)
            canvas.append({-300, 50, 20, 50}, {-300, 60, 20, 60}, Canvas::plain, RGBA::white, RGBA::white);
        std::array<GLuint, 2> queries{};
        gpu->context()->makeCurrent(surface);
        gl->glGenQueries(2, queries.data());
        gl->glBeginQuery(0x82F6 /* GL_CLIPPING_INPUT_PRIMITIVES_ARB */, queries[0]);
        gl->glBeginQuery(0x82F7 /* GL_CLIPPING_OUTPUT_PRIMITIVES_ARB */, queries[1]);
        KestroveGPU::Slot slot;
        auto px = render(canvas, slot);
        gpu->context()->makeCurrent(surface);
        gl->glEndQuery(0x82F6);
        gl->glEndQuery(0x82F7);
        gl->glGetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &in);
        gl->glGetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &out);
        gl->glDeleteQueries(2, queries.data());
        return px;
    };
    GLuint in = 0, out = 0;
    const auto px = drawn(false, in, out);
    EXPECT_EQ(in, 4u);
    EXPECT_EQ(out, in) << "triangles the driver cut into pieces";
    const Pixel white{255, 255, 255, 255}, none{0, 0, 0, 0};
    EXPECT_EQ(at(px, 0, 0), white);
    EXPECT_EQ(at(px, 39, 39), white);
    EXPECT_EQ(at(px, 40, 40), none);
    EXPECT_EQ(at(px, 63, 8), white);
    EXPECT_EQ(at(px, 63, 24), none);

    const auto farther = drawn(true, in, out);
    EXPECT_GT(out, in) << "the farther quad is cut";
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            ASSERT_EQ(at(farther, x, y), y >= 50 && y < 60 && x < 20 ? white : at(px, x, y))
                << x << ", " << y;
}

TEST_F(GpuFixture, ManyRecordsAreDrawnInPieces) {
    // 250 one-point records, flat ones and atlas sprites alternating in runs of 30; at most 64 records go
    // up at a time, so runs cross the pieces.
    Canvas canvas(*bank, {250, 4});
    canvas.begin(canvas.size, nullptr, {});
    auto colourOf = [](int i) { return RGBA(float(i % 7) / 6, float(i % 5) / 4, float(i % 3) / 2, 1); };
    for (int i = 0; i < 250; ++i) {
        const float x = float(i);
        const Float4 uv = (i / 30) % 2 ? Float4{0.4f, 0.4f, 0.6f, 0.6f} : Canvas::plain;
        canvas.append({x, 0, x + 1, 0}, {x, 4, x + 1, 4}, uv, colourOf(i), colourOf(i));
    }
    gpu->limitRecordsPerDraw(64);
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    gpu->limitRecordsPerDraw(size_t(1) << 30);
    for (int i = 0; i < 250; ++i) {
        const RGBA c = colourOf(i);
        const bool sprite = (i / 30) % 2;
        const Pixel want =
            eight(sh::vec4(c.r(), sprite ? 0 : c.g(), sprite ? 0 : c.b(), 1)); // the atlas is red
        near(at(px, i, 2), want, 1, "record " + std::to_string(i));
    }
}

TEST(GpuShaders, AProgramThatFailsToLinkWhenFirstDrawnLeavesOnlyItsRecordsOut) {
    // The flat-shape program calls a function that is declared but nowhere defined: every stage compiles
    // and the general program links, so the renderer is made; the flat-shape program fails when wanted.
    ShaderSources sources;
    sources.fragment = "#if KESTROVE_PROGRAM == KESTROVE_SHAPE\nfloat undefinedRate(float v);\n"
                       "#define fwidth(v) undefinedRate(v)\n#endif\n" +
                       sources.fragment;
    std::vector<std::string> log;
    setLogSink([&](std::string_view line) { log.emplace_back(line); });
    SpriteBank bank;
    auto gpu = std::make_unique<KestroveGPU>(bank, sources);
    bank.texture = solid(*gpu, 8, 8, {0, 0, 255, 255});
    QOffscreenSurface surface;
    surface.setFormat(KestroveGPU::surfaceFormat());
    surface.create();
    ASSERT_TRUE(gpu->context()->makeCurrent(&surface));
    auto fbo = std::make_unique<QOpenGLFramebufferObject>(8, 4);
    const KestroveGPU::Target target{&surface, fbo->handle(), 8, 4};
    for (int frame = 0; frame < 2; ++frame) {
        Canvas canvas(bank, {8, 4});
        canvas.begin(canvas.size, nullptr, {});
        canvas.append({0, 0, 4, 0}, {0, 4, 4, 4}, {0, 0, 1, 1}, RGBA::white, RGBA::white); // atlas sprite
        canvas.append({4, 0, 8, 0}, {4, 4, 8, 4}, Canvas::plain, RGBA::white, RGBA::white);
        KestroveGPU::Slot slot;
        EXPECT_TRUE(gpu->submit(canvas, target, nullptr, slot, true));
        auto* gl = gpu->context()->functions();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo->handle());
        std::array<uint8_t, 8 * 4 * 4> px{};
        gl->glReadPixels(0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        EXPECT_EQ((Pixel{px[4 * 9], px[4 * 9 + 1], px[4 * 9 + 2], px[4 * 9 + 3]}), (Pixel{0, 0, 255, 255}));
        EXPECT_EQ((Pixel{px[4 * 14], px[4 * 14 + 1], px[4 * 14 + 2], px[4 * 14 + 3]}), (Pixel{0, 0, 0, 0}));
    }
    setLogSink(nullptr);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Kestrove requires OpenGL 3.3 graphics."), 1);
    gpu->context()->makeCurrent(&surface);
    fbo.reset();
    bank.texture.reset();
}

// Once a wire's or a sheet's program with the occluder loop is linked it draws that kind's records with no
// window in front too, pixel for pixel as the program without the loop drew them, and that one goes; a flat
// shape keeps both.
TEST(GpuShaders, AnOccludedProgramThatServesItsKindDrawsItsPlainRecordsTooAndThePlainOneGoes) {
    SpriteBank bank;
    KestroveGPU gpu(bank);
    bank.texture = solid(gpu, 8, 8, {200, 120, 40, 255});
    std::vector<uint8_t> texels(8 * 8 * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
        const auto a = uint8_t(40 + i / 4 * 3);
        texels[i] = uint8_t(a * (i / 4 % 8) / 8);
        texels[i + 1] = uint8_t(a / 2);
        texels[i + 3] = a;
    }
    Cast cast;
    cast.shared = std::make_shared<Cast::Sheet>();
    cast.shared->texture = gpu.makeTexture(8, 8, texels.data(), 1, nullptr);
    QOffscreenSurface surface;
    surface.setFormat(KestroveGPU::surfaceFormat());
    surface.create();
    ASSERT_TRUE(gpu.context()->makeCurrent(&surface));
    auto fbo = std::make_unique<QOpenGLFramebufferObject>(96, 64);
    const KestroveGPU::Target target{&surface, fbo->handle(), 96, 64};
    // A sheet's sprite, a wire and a flat quad, with a window in front of them all, or none.
    auto draw = [&](bool behind) {
        Canvas canvas(bank, {96, 64}, &cast);
        std::vector<Canvas::Occluder> windows;
        if (behind) windows.push_back({48, 30, 44, 6});
        canvas.begin(canvas.size, nullptr, windows);
        canvas.depthLimit = int(windows.size());
        canvas.append({4, 10, 28, 10}, {4, 50, 28, 50}, {2 + 1.f / 8, 1.f / 8, 2 + 7.f / 8, 7.f / 8},
                      RGBA::white, RGBA::white);
        canvas.wire(std::vector<CGPoint>{{34, 20}, {50, 40}, {62, 24}}, RGBA::rgb8(31, 66, 52, 0.96f));
        canvas.append({68, 12, 90, 12}, {68, 48, 90, 48}, Canvas::plain, RGBA(0.2f, 0.6f, 0.9f, 0.8f),
                      RGBA(0.9f, 0.3f, 0.2f, 0.6f));
        KestroveGPU::Slot slot;
        EXPECT_TRUE(gpu.submit(canvas, target, nullptr, slot, true));
        auto* gl = gpu.context()->functions();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo->handle());
        std::vector<uint8_t> px(96 * 64 * 4);
        gl->glReadPixels(0, 0, 96, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    const auto plain = draw(false);
    const int plainPrograms = gpu.linkedPrograms();
    EXPECT_EQ(plainPrograms, 3);
    const auto behind = draw(true);
    EXPECT_NE(behind, plain) << "the window hides a band of them";
    EXPECT_EQ(gpu.linkedPrograms(), plainPrograms + 1)
        << "the wire's and the sheet's occluded programs took their plain ones' places, the flat quad's "
           "joined its";
    EXPECT_EQ(draw(false), plain);
    EXPECT_EQ(gpu.linkedPrograms(), plainPrograms + 1) << "no plain program was linked again";
    gpu.context()->makeCurrent(&surface);
    fbo.reset();
    cast.shared.reset();
    bank.texture.reset();
}

// Once the programs a frame draws with are linked, no compiled stage stays beside them: a stage left
// attached to its program would only be flagged when deleted and kept, compiled, until the program goes,
// and a vertex stage kept to be shared holds its compiled form as long.
TEST(GpuShaders, LinkedProgramsKeepNoCompiledStage) {
    SpriteBank bank;
    KestroveGPU gpu(bank);
    bank.texture = solid(gpu, 8, 8, {200, 120, 40, 255});
    QOffscreenSurface surface;
    surface.setFormat(KestroveGPU::surfaceFormat());
    surface.create();
    ASSERT_TRUE(gpu.context()->makeCurrent(&surface));
    auto fbo = std::make_unique<QOpenGLFramebufferObject>(64, 32);
    const KestroveGPU::Target target{&surface, fbo->handle(), 64, 32};
    Canvas canvas(bank, {64, 32});
    canvas.begin(canvas.size, nullptr, {});
    canvas.append({2, 2, 14, 2}, {2, 14, 14, 14}, {0, 0, 1, 1}, RGBA::white, RGBA::white);
    canvas.append({18, 4, 40, 4}, {18, 28, 40, 28}, Canvas::plain, RGBA(0.2f, 0.6f, 0.9f, 0.8f),
                  RGBA(0.9f, 0.3f, 0.2f, 0.6f));
    canvas.wire(std::vector<CGPoint>{{42, 6}, {50, 26}, {62, 10}}, RGBA::rgb8(31, 66, 52, 0.96f));
    KestroveGPU::Slot slot;
    ASSERT_TRUE(gpu.submit(canvas, target, nullptr, slot, true));
    ASSERT_EQ(gpu.linkedPrograms(), 3);
    // Programs and shaders share one space of names, handed out from 1.
    auto* gl = gpu.context()->functions();
    int programs = 0;
    std::array<int, 2> stages{}; // vertex, fragment
    for (GLuint name = 1; name < 256; ++name) {
        if (gl->glIsProgram(name)) {
            ++programs;
            GLint attached = -1;
            gl->glGetProgramiv(name, GL_ATTACHED_SHADERS, &attached);
            EXPECT_EQ(attached, 0) << "program " << name;
        } else if (gl->glIsShader(name)) {
            GLint type = 0;
            gl->glGetShaderiv(name, GL_SHADER_TYPE, &type);
            ++stages[type == GL_VERTEX_SHADER ? 0 : 1];
        }
    }
    EXPECT_EQ(programs, 3);
    EXPECT_EQ(stages[0], 0) << "vertex stages kept";
    EXPECT_EQ(stages[1], 0) << "fragment stages kept beside their programs";
    fbo.reset();
    bank.texture.reset();
}

TEST(GpuShaders, AShaderThatDoesNotBuildIsReportedAsMissingOpenGL) {
    ShaderSources broken;
    broken.fragmentMain += "this does not compile";
    SpriteBank bank;
    try {
        KestroveGPU gpu(bank, broken);
        FAIL() << "built";
    } catch (const EngineFailure& failure) {
        EXPECT_STREQ(failure.what(), "Kestrove requires OpenGL 3.3 graphics.");
    }
    EXPECT_FALSE(bank.isFinished());
}
} // namespace

namespace {
TEST_F(GpuFixture, AWholeCanvasRecordBehindAWindowIsCutToo) {
    std::vector<uint8_t> blue{0, 0, 255, 255};
    auto picture = gpu->makeTexture(1, 1, blue.data(), 1, nullptr);
    Canvas canvas(*bank, {64, 32});
    canvas.begin(canvas.size, nullptr, std::vector<Canvas::Occluder>{{48, 16, 12, 12}});
    canvas.depthLimit = 1;
    canvas.backdrop = picture;
    canvas.surface({-3, 0, 0, 0}, RGBA::white);
    canvas.depthLimit = 0;
    KestroveGPU::Slot slot;
    auto px = render(canvas, slot);
    ASSERT_EQ(gpu->lastPlan().runs.size(), 1u);
    EXPECT_EQ(gpu->lastPlan().runs[0].program, DrawPlan::Program::general);
    near(at(px, 8, 16), {0, 0, 255, 255}, 1, "beside the window");
    EXPECT_EQ(at(px, 48, 16), (Pixel{0, 0, 0, 0}));
}
} // namespace

namespace {
TEST_F(GpuFixture, LargeTexturesWaitPackedUntilDrawnAndGoWhenIdle) {
    ASSERT_TRUE(gpu->releasesTextures()); // the tests run on the software rasteriser
    // A 512 x 512 sheet (1 MiB): the left half transparent, the right half a colour.
    std::vector<uint8_t> px(512 * 512 * 4, 0);
    for (int y = 0; y < 512; ++y)
        for (int x = 256; x < 512; ++x) {
            const size_t i = size_t(y * 512 + x) * 4;
            px[i] = 40, px[i + 1] = 90, px[i + 2] = 200, px[i + 3] = 255;
        }
    auto sheet = std::make_shared<Cast::Sheet>();
    sheet->texture = gpu->makeTexture(512, 512, px.data(), 2, nullptr);
    ASSERT_TRUE(sheet->texture);
    EXPECT_FALSE(sheet->texture->resident());
    Cast cast;
    cast.yetis.sheet = sheet;
    auto draw = [&](bool withSheet) { return plainAndYeti(cast, withSheet); };
    gpu->setReleaseAfter(0);
    auto first = draw(true);
    EXPECT_TRUE(sheet->texture->resident());
    near(at(first, 28, 4), {40, 90, 200, 255}, 1, "restored");
    EXPECT_EQ(at(first, 8, 4), (Pixel{0, 0, 0, 0}));
    draw(false);
    EXPECT_FALSE(sheet->texture->resident());
    EXPECT_EQ(draw(true), first);
    gpu->setReleaseAfter(30);
    draw(false);
    EXPECT_TRUE(sheet->texture->resident());
}

TEST_F(GpuFixture, ASoftwareRasteriserIsKnownByItsNameAndAskingLeavesTheCurrentContext) {
    const struct {
        const char* renderer;
        bool software;
    } names[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer (swrast)", true},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    for (const auto& n : names) EXPECT_EQ(KestroveGPU::isSoftware(n.renderer), n.software) << n.renderer;
    QOffscreenSurface surface;
    surface.setFormat(KestroveGPU::surfaceFormat());
    surface.create();
    ASSERT_TRUE(gpu->context()->makeCurrent(&surface));
    EXPECT_TRUE(KestroveGPU::softwareRasteriser()); // the tests' X server has no GPU
    EXPECT_EQ(QOpenGLContext::currentContext(), gpu->context());
    EXPECT_EQ(gpu->context()->surface(), &surface);
    gpu->context()->doneCurrent();
}

TEST_F(GpuFixture, AProgramLeftUndrawnGoesAndIsLinkedAgainWhenDrawn) {
    Cast cast;
    greenYeti(cast);
    if (HasFatalFailure()) return;
    auto draw = [&](bool withSheet) { return plainAndYeti(cast, withSheet); };
    const auto first = draw(true);
    const int both = gpu->linkedPrograms();
    EXPECT_EQ(at(first, 20, 4), (Pixel{0, 255, 0, 255}));
    draw(false);
    EXPECT_EQ(gpu->linkedPrograms(), both) << "kept while drawn within the time";
    gpu->setReleaseAfter(0);
    draw(false);
    EXPECT_EQ(gpu->linkedPrograms(), both - 1) << "the sheet's program went";
    EXPECT_EQ(draw(true), first);
    EXPECT_EQ(gpu->linkedPrograms(), both);
    gpu->setReleaseAfter(30);
}

// A frame that builds a program gives the shader compiler's code read so far back to the system as it ends;
// the next build reads it again and draws the same.
TEST_F(GpuFixture, TheCompilersCodeGoesAsAFrameThatBuildsEndsAndTheNextBuildDrawsTheSame) {
    if (residentOf("libLLVM").code < 0) GTEST_SKIP() << "no compiler library mapped, or no /proc/self/smaps";
    Cast cast;
    greenYeti(cast);
    if (HasFatalFailure()) return;
    // Each time the sheet's program goes, unlinked, a build outside the renderer reads the compiler's code,
    // and the sheet's program is built again.
    auto build = [&] {
        gpu->setReleaseAfter(0);
        plainAndYeti(cast, false);
        gpu->setReleaseAfter(30);
        const long read = buildOutside();
        auto pixels = plainAndYeti(cast, true);
        return std::make_tuple(pixels, read, residentOf("libLLVM").code);
    };
    for (int round = 0; round < 2; ++round) {
        const auto [pixels, read, after] = build();
        EXPECT_EQ(at(pixels, 20, 4), (Pixel{0, 255, 0, 255})) << "round " << round;
        EXPECT_GT(read, 1024) << "round " << round << ": the build outside read the compiler's code";
        EXPECT_LT(after, read / 4) << "round " << round << ": resident compiler code " << read
                                   << " KiB before the frame, " << after << " after it";
    }
}

// Two seconds after a build, with nothing new drawn since, the compiler's code read meanwhile goes too.
TEST_F(GpuFixture, TheCompilersCodeGoesOnceTheBuildsHaveSettled) {
    if (residentOf("libLLVM").code < 0) GTEST_SKIP() << "no compiler library mapped, or no /proc/self/smaps";
    Cast cast;
    greenYeti(cast);
    if (HasFatalFailure()) return;
    gpu->setReleaseAfter(0);
    plainAndYeti(cast, false); // the sheet's program goes
    gpu->setReleaseAfter(30);
    const auto first = plainAndYeti(cast, true); // and is built again
    const long read = buildOutside();            // and a build the renderer does not see
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(plainAndYeti(cast, true), first);
    const long settled = residentOf("libLLVM").code;
    EXPECT_LT(settled, read / 4) << "resident compiler code " << read << " KiB after the build, " << settled;
}

// The compiler's library runs start-up code through much of itself as the driver loads: its code goes once a
// renderer is made.
TEST_F(GpuFixture, TheCompilersCodeGoesOnceARendererIsMade) {
    if (residentOf("libLLVM").code < 0) GTEST_SKIP() << "no compiler library mapped, or no /proc/self/smaps";
    const long read = buildOutside();
    {
        SpriteBank other;
        KestroveGPU made(other);
    }
    const long after = residentOf("libLLVM").code;
    EXPECT_GT(read, 1024) << "the build outside read the compiler's code";
    EXPECT_LT(after, read / 4) << "resident compiler code " << read << " KiB, then " << after;
}

TEST_F(GpuFixture, ALargeTextureWithASourceIsMadeAgainFromItEachTimeItComesBack) {
    // The pixels given are blue; the source makes green ones, so a copy of the pixels would show.
    std::vector<uint8_t> given(512 * 512 * 4, 0), made(512 * 512 * 4, 0);
    for (size_t i = 0; i < given.size(); i += 4) {
        given[i + 2] = given[i + 3] = 255;
        made[i + 1] = made[i + 3] = 255;
    }
    int calls = 0;
    bool works = true;
    auto sheet = std::make_shared<Cast::Sheet>();
    sheet->texture = gpu->makeTexture(
        512, 512, given.data(), 2,
        [&](const TextureMaker::Rows& rows) {
            ++calls;
            if (works) rows(0, 512, made.data());
            return works;
        },
        nullptr);
    ASSERT_TRUE(sheet->texture);
    EXPECT_FALSE(sheet->texture->resident());
    EXPECT_EQ(calls, 0);
    // It needs no pixels: a large one with a source is made without (one without a source is not).
    ASSERT_GT(gpu->deferredBytes(), 0u);
    EXPECT_LE(gpu->deferredBytes(), given.size());
    EXPECT_TRUE(gpu->makeTexture(
        512, 512, nullptr, 2, [](const TextureMaker::Rows&) { return true; }, nullptr));
    EXPECT_FALSE(gpu->makeTexture(512, 512, nullptr, 2, nullptr));
    EXPECT_FALSE(gpu->makeTexture(
        16, 16, nullptr, 1, [](const TextureMaker::Rows&) { return true; }, nullptr))
        << "small";
    Cast cast;
    cast.yetis.sheet = sheet;
    auto draw = [&](bool withSheet) { return plainAndYeti(cast, withSheet); };
    gpu->setReleaseAfter(0);
    const auto first = draw(true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sheet->texture->resident());
    EXPECT_EQ(at(first, 28, 4), (Pixel{0, 255, 0, 255}));
    draw(false);
    EXPECT_FALSE(sheet->texture->resident());
    EXPECT_EQ(draw(true), first);
    EXPECT_EQ(calls, 2);

    // A source that fails leaves the sheet's records out; the rest of the canvas is drawn.
    draw(false);
    works = false;
    const auto failed = draw(true);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(sheet->texture->resident());
    EXPECT_EQ(at(failed, 1, 4), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(at(failed, 28, 4), (Pixel{0, 0, 0, 0}));
    gpu->setReleaseAfter(30);
}
} // namespace

namespace {
// A sheet made from a source is held without its first level while its records sample no finer than the
// second one, and draws the same as the whole texture; a finer record brings the first level back.
TEST_F(GpuFixture, ASheetDrawnSmallHoldsItsSecondLevelAloneAndDrawsTheSame) {
    // A 512 x 512 pattern: stripes of 3 texels, so that every level differs, over uneven blue and alpha, so
    // that averages round.
    std::vector<uint8_t> px(512 * 512 * 4, 0);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const size_t i = size_t(y * 512 + x) * 4;
            const auto v = uint8_t((x / 3 + y / 5) % 2 ? 230 : 30);
            const auto a = uint8_t(255 - (x * 7 + y * 13) % 61);
            px[i] = uint8_t(v * a / 255), px[i + 1] = uint8_t((255 - v) * a / 255);
            px[i + 2] = uint8_t(((x * 37 + y * 91) ^ (x * y)) % (a + 1)), px[i + 3] = a;
        }
    auto made = [&](bool withSource) {
        auto s = std::make_shared<Cast::Sheet>();
        TextureMaker::Source source;
        if (withSource)
            source = [&px](const TextureMaker::Rows& rows) { // in uneven runs, as a decoder hands them on
                for (int y = 0; y < 512; y += 7)
                    rows(y, std::min(7, 512 - y), px.data() + size_t(y) * 512 * 4);
                return true;
            };
        s->texture = gpu->makeTexture(512, 512, px.data(), 2, std::move(source), nullptr);
        return s;
    };
    // A 64 x 64 sprite showing the texture's left half (4 texels to a pixel across, 8 down), and one
    // showing a 48-texel square over 64 pixels.
    auto draw = [&](const std::shared_ptr<Cast::Sheet>& sheet, bool fine) {
        Cast cast;
        cast.plows.sheet = sheet;
        Canvas canvas(*bank, {64, 64}, &cast);
        canvas.begin(canvas.size, nullptr, {});
        if (fine)
            canvas.append({0, 0, 64, 0}, {0, 64, 64, 64}, {8.1f, 0.2f, 8.1f + 48.f / 512, 0.2f + 48.f / 512},
                          RGBA::white, RGBA::white);
        else
            canvas.append({0, 0, 64, 0}, {0, 64, 64, 64}, {8.0f, 0, 8.5f, 1}, RGBA::white, RGBA::white);
        KestroveGPU::Slot slot;
        return render(canvas, slot);
    };
    const auto whole = made(false), sheet = made(true);
    const auto small = draw(whole, false), fine = draw(whole, true);
    EXPECT_FALSE(whole->texture->reduced()) << "kept packed: no source to bring its first level back";

    // Its second level halved from the rows as they come rounds as the rasteriser's mipmap generation does.
    EXPECT_EQ(draw(sheet, false), small);
    EXPECT_TRUE(sheet->texture->reduced());
    EXPECT_EQ(draw(sheet, true), fine);
    EXPECT_FALSE(sheet->texture->reduced());
    // Drawn small again it keeps its first level until it has not been drawn finely for the release time.
    EXPECT_EQ(draw(sheet, false), small);
    EXPECT_FALSE(sheet->texture->reduced());
    gpu->setReleaseAfter(0);
    EXPECT_EQ(draw(sheet, false), small);
    EXPECT_TRUE(sheet->texture->reduced());
    EXPECT_TRUE(sheet->texture->resident());
    gpu->setReleaseAfter(30);
}

// A quad cut to the part of its texture that holds anything shows the same pixels as the whole quad: exactly
// where it is not turned; turned, the texture coordinates at the cut corners round differently, by a level
// at most.
void expectSamePixels(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& cut, CGFloat angle,
                      const std::string& where) {
    ASSERT_EQ(whole.size(), cut.size());
    int shown = 0, gainedOrLost = 0, most = 0;
    for (size_t i = 0; i < whole.size(); i += 4) {
        shown += whole[i + 3] != 0;
        gainedOrLost += (whole[i + 3] != 0) != (cut[i + 3] != 0);
        for (size_t k = 0; k < 4; ++k) most = std::max(most, std::abs(int(whole[i + k]) - int(cut[i + k])));
    }
    EXPECT_GT(shown, 0) << where;
    EXPECT_EQ(gainedOrLost, 0) << where;
    EXPECT_LE(most, angle == 0 ? 0 : 1) << where;
}

// Sheet frames whose quads leave out their insets draw the pixels of their whole quads: magnified, at the
// full level, between the levels and at the half-size level alone, mirrored, turned and faded, from frames at
// even and at odd pixels of the sheet.
TEST_F(GpuFixture, FramesCutToTheirPaintedBoundsDrawWhatTheirWholeQuadsDo) {
    constexpr int W = 256, H = 128;
    struct Piece {
        int x, y, w, h;
        std::array<CGFloat, 4> painted; // from the frame's top left
    };
    const Piece pieces[] = {{6, 4, 96, 90, {21, 13, 70, 77}}, {109, 7, 60, 110, {9, 30, 41, 101}}};
    std::vector<uint8_t> px(size_t(W) * H * 4, 0);
    for (const Piece& p : pieces)
        for (int y = p.y + int(p.painted[1]); y < p.y + int(p.painted[3]); ++y)
            for (int x = p.x + int(p.painted[0]); x < p.x + int(p.painted[2]); ++x) {
                const size_t i = size_t(y * W + x) * 4;
                const auto a = uint8_t(40 + (x * 29 + y * 17) % 216);
                px[i] = uint8_t(((x / 3 + y / 2) % 2 ? 250 : 20) * a / 255);
                px[i + 1] = uint8_t((x * 7 % 255) * a / 255), px[i + 2] = uint8_t((y * 11 % 255) * a / 255);
                px[i + 3] = a;
            }
    Cast cast;
    cast.plows.sheet = std::make_shared<Cast::Sheet>();
    cast.plows.sheet->texture = gpu->makeTexture(
        W, H, px.data(), 2,
        [&px](const TextureMaker::Rows& rows) {
            rows(0, H, px.data());
            return true;
        },
        nullptr);
    std::vector<Clip::Frame> frames;
    for (const Piece& p : pieces) {
        Clip::Frame f;
        f.uv = {8 + float(p.x) / W, float(p.y) / H, 8 + float(p.x + p.w) / W, float(p.y + p.h) / H};
        f.size = {CGFloat(p.w), CGFloat(p.h)};
        f.foot = {p.w * 0.4, p.h - 3.0};
        frames.push_back(f);
    }
    struct Case {
        CGFloat k, angle, alpha;
        bool mirrored;
    };
    const Case cases[] = {{2.1, 0, 1, false},     {1, 0.35, 1, true},       {0.92, 0, 0.45, false},
                          {0.46, 0, 1, true},     {0.46, -0.2, 0.7, false}, {0.3, 0, 1, false},
                          {0.27, 0.5, 0.3, true}, {0.18, 0, 1, true}};
    for (const Case& c : cases) {
        auto draw = [&](bool cut) {
            Canvas canvas(*bank, {240, 240}, &cast);
            canvas.begin(canvas.size, nullptr, {});
            for (size_t i = 0; i < frames.size(); ++i) {
                Clip::Frame f = frames[i];
                if (cut)
                    f.inset = *paintedInset(pieces[i].painted, pieces[i].x, pieces[i].y, f.size.width,
                                            f.size.height);
                const CGPoint foot{70.3 + 100 * double(i), 20.6 + 30 * double(i)};
                if (i == 0)
                    placement::frame(canvas, f, foot, c.k, c.k * 0.95, c.angle, c.mirrored, c.alpha);
                else
                    folkdraw::frame(canvas, f, foot, c.k, c.k, c.angle, c.mirrored, c.alpha);
            }
            KestroveGPU::Slot slot;
            return render(canvas, slot);
        };
        const std::vector<uint8_t> whole = draw(false), cut = draw(true);
        expectSamePixels(whole, cut, c.angle,
                         "scale " + std::to_string(c.k) + " angle " + std::to_string(c.angle) + " alpha " +
                             std::to_string(c.alpha) + (c.mirrored ? " mirrored" : ""));
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const Float4 inset =
            *paintedInset(pieces[i].painted, pieces[i].x, pieces[i].y, pieces[i].w, pieces[i].h);
        EXPECT_GT(std::min({inset[0], inset[1], inset[2], inset[3]}), 0)
            << "a cut on every side of frame " << i;
    }
}

// Atlas sprites drawn without their pictures' clear margins draw the pixels of their whole quads, at every
// scale, turned and faded.
TEST_F(GpuFixture, AtlasSpritesCutToTheirPaintingDrawWhatTheirWholeQuadsDo) {
    SpriteBank painted;
    painted.paint("blob", 90, 64, [](PaintContext& g) {
        g.fillEllipse({17, 9, 41, 33}, RGBA(0.9f, 0.3f, 0.1f, 0.8f));
        g.fillRect({30, 20, 20, 30}, RGBA(0.1f, 0.5f, 0.9f, 1));
    });
    painted.finish(*gpu);
    ASSERT_NE(painted.insetOf("blob"), nullptr);
    const std::shared_ptr<Texture> solidAtlas = bank->texture;
    bank->texture = painted.texture;
    bank->uv = painted.uv;
    struct Case {
        CGFloat k, angle, alpha;
    };
    for (const Case& c : {Case{2.3, 0, 1}, Case{1, 0.4, 0.6}, Case{0.45, 0, 1}, Case{0.3, -0.9, 0.35}}) {
        auto draw = [&](bool cut) {
            bank->insets = cut ? painted.insets : SpriteBank::UVMap{};
            Canvas canvas(*bank, {240, 200}, nullptr);
            canvas.begin(canvas.size, nullptr, {});
            canvas.sprite("blob", {117.3, 96.6}, {90 * c.k, 64 * c.k}, c.angle,
                          RGBA::white.withAlpha(float(c.alpha)));
            KestroveGPU::Slot slot;
            return render(canvas, slot);
        };
        const std::vector<uint8_t> whole = draw(false), cut = draw(true);
        expectSamePixels(whole, cut, c.angle,
                         "scale " + std::to_string(c.k) + " angle " + std::to_string(c.angle));
    }
    bank->texture = solidAtlas;
    bank->uv.clear();
    bank->insets.clear();
}

// A window top's snow as the snow pack draws it: a lip shadow, two bands of body and a glaze, then the crest
// ribbon and its glow, piece by piece along an uneven crest, marked as the group `key`.
void snowTop(Canvas& c, uint64_t key, float x0, float x1, float y, float depth, float phase, int limit,
             uint64_t version = 0) {
    c.depthLimit = limit;
    c.beginGroup(key, version);
    std::vector<CGPoint> crest;
    auto top = [&](float x) { return y + depth * (0.65f + 0.35f * std::sin(0.043f * x + phase)); };
    const RGBA shade(0.04f, 0.14f, 0.25f, 0.3f), low(0.72f, 0.82f, 0.93f, 0.92f),
        mid(0.89f, 0.94f, 0.99f, 0.92f);
    for (float x = x0; x < x1; x += 5.3f) {
        const float a = x, b = std::min(x + 5.3f, x1), ta = top(a), tb = top(b);
        c.append({a, y - 2.6f, b, y - 2.4f}, {a, y, b, y}, Canvas::plain, shade.withAlpha(0), shade);
        c.append({a, y, b, y}, {a, y + 0.34f * (ta - y), b, y + 0.34f * (tb - y)}, Canvas::plain, low, mid);
        c.append({a, y + 0.34f * (ta - y), b, y + 0.34f * (tb - y)}, {a, ta, b, tb}, Canvas::plain, mid,
                 RGBA::white.withAlpha(0.92f));
        c.append({a, ta - 1.2f, b, tb - 1.2f}, {a, ta + 0.4f, b, tb + 0.4f}, Canvas::plain,
                 RGBA::white.withAlpha(0.35f), RGBA::white.withAlpha(0));
        crest.push_back({a, ta - 0.35});
    }
    crest.push_back({x1, top(x1) - 0.35});
    c.ribbon(crest, 1.2, RGBA::white.withAlpha(0.8f));
    c.endGroup();
    c.depthLimit = 0;
}

// A scene of two window tops over a backdrop of flat records, the windows in front cutting one of them.
// With a `version` (the second top's is the next) each top is held by the canvas when it can be.
void snowScene(Canvas& c, uint64_t key, float lift = 0, Canvas::Occluder front = {150, 40, 20, 30},
               uint64_t version = 0) {
    c.begin(c.size, nullptr, std::vector<Canvas::Occluder>{front, {20, 90, 10, 10}});
    const float w = float(c.size.width);
    c.append({0, 0, w, 0}, {0, 30, w, 60}, Canvas::plain, RGBA(0.3f, 0.4f, 0.5f, 0.6f),
             RGBA(0.1f, 0.2f, 0.3f, 0.4f));
    if (!c.holdGroup(key, version)) snowTop(c, key, 12.25f, 231.5f, 52.4f + lift, 9.3f, 0.7f, 1, version);
    c.append({40, 60, 90, 60}, {40, 75, 90, 75}, Canvas::plain, RGBA(0.9f, 0.2f, 0.1f, 0.5f),
             RGBA(0.9f, 0.2f, 0.1f, 0.5f)); // over the first top, between the groups
    const uint64_t next = version ? version + 1 : 0;
    if (!c.holdGroup(key + 1, next)) snowTop(c, key + 1, 30.6f, 200.1f, 82.15f, 5.1f, 2.1f, 0, next);
}

struct Cached : GpuFixture {
    // Draws the canvas at `scale` pixels a point, its groups as marked, and returns the pixels.
    // The pictures are kept for one target: the same framebuffer is drawn into while the size stays.
    std::vector<uint8_t> draw(const Canvas& canvas, float scale) {
        const int w = int(canvas.size.width * scale), h = int(canvas.size.height * scale);
        KestroveGPU::Target t{surface, fbo ? fbo->handle() : 0, w, h};
        if (!fbo || w != width || h != height) t = target(w, h);
        gpu->context()->makeCurrent(surface);
        EXPECT_TRUE(gpu->submit(canvas, t, nullptr, slot, true));
        return readBack();
    }
    // The same with the group marks taken away: every record drawn directly.
    std::vector<uint8_t> direct(Canvas canvas, float scale) {
        canvas.groups.clear();
        return draw(canvas, scale);
    }
    void same(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, const std::string& where) {
        ASSERT_EQ(got.size(), want.size());
        int worst = 0, differing = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const int d = std::abs(int(got[i]) - int(want[i]));
            worst = std::max(worst, d);
            differing += d > 0;
        }
        EXPECT_LE(worst, 2) << where << ": " << differing << " channels differ";
    }
    KestroveGPU::Slot slot;
};

// A group shown from its kept picture draws the pixels its records do, at one and two pixels a point and
// at one and a half, where pixel edges fall inside points.
TEST_F(Cached, AGroupShownFromItsPictureDrawsWhatItsRecordsDo) {
    for (float scale : {1.f, 2.f, 1.5f}) {
        const std::string where = "scale " + std::to_string(scale);
        Canvas canvas(*bank, {256, 128});
        snowScene(canvas, 100 + uint64_t(10 * scale));
        const auto first = draw(canvas, scale);
        EXPECT_EQ(gpu->lastStats().rendered, 2u) << where;
        const auto again = draw(canvas, scale);
        EXPECT_EQ(gpu->lastStats().cached, 2u) << where;
        EXPECT_EQ(gpu->lastStats().rendered, 0u) << where;
        const auto want = direct(canvas, scale);
        EXPECT_EQ(gpu->lastStats().cached, 0u);
        same(first, want, where + ", drawn into the cache");
        same(again, want, where + ", from the cache");
        EXPECT_GT(std::count_if(want.begin(), want.end(), [](uint8_t v) { return v > 0; }), 10000);
    }
}

// Into a target whose texels are in a translucent window's order (blue, green, red, alpha), where the
// rasteriser may copy a picture by a path of its own, a group shown from its picture draws what its records
// do, at one and at one and a half pixels a point.
TEST_F(Cached, AGroupShownFromItsPictureIntoAWindowsTexelOrderDrawsWhatItsRecordsDo) {
    for (float scale : {1.f, 1.5f}) {
        const std::string where = "scale " + std::to_string(scale);
        Canvas canvas(*bank, {256, 128});
        snowScene(canvas, 900 + uint64_t(10 * scale));
        const int w = int(256 * scale), h = int(128 * scale);
        gpu->context()->makeCurrent(surface);
        auto* gl = gpu->context()->functions();
        WindowTexels texels;
        texels.make(gl, w, h);
        const GLuint framebuffer = texels.framebuffer;
        ASSERT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        const KestroveGPU::Target into{surface, framebuffer, w, h};
        auto drawn = [&](const Canvas& c) {
            gpu->context()->makeCurrent(surface);
            EXPECT_TRUE(gpu->submit(c, into, nullptr, slot, true));
            return readBack(framebuffer, w, h);
        };
        Canvas plain = canvas;
        plain.groups.clear();
        const auto want = drawn(plain);
        drawn(canvas);
        EXPECT_EQ(gpu->lastStats().rendered, 2u) << where;
        const auto got = drawn(canvas);
        EXPECT_EQ(gpu->lastStats().cached, 2u) << where;
        EXPECT_EQ(gpu->lastStats().rendered, 0u) << where;
        same(got, want, where + ", from the cache");
        EXPECT_GT(std::count_if(want.begin(), want.end(), [](uint8_t v) { return v > 0; }), 10000) << where;
        gpu->context()->makeCurrent(surface);
        texels.free(gl);
    }
}

// A window top's snow and then its string's wall glows and wire, two groups back to back, are shown from
// their pictures in one draw, with the pixels their records draw.
TEST_F(Cached, PicturesShownOneAfterAnotherAreOneDraw) {
    Canvas canvas(*bank, {256, 128});
    canvas.begin(canvas.size, nullptr, {});
    flatSurface(canvas, RGBA(0.2f, 0.3f, 0.4f, 0.7f), 0);
    snowTop(canvas, 400, 12.25f, 231.5f, 52.4f, 9.3f, 0.7f, 0);
    canvas.beginGroup(401);
    for (float x = 30; x < 220; x += 20) canvas.glow({x, 51.9}, {40, 17}, 0, RGBA(1, 0.87f, 0.7f, 0.4f));
    canvas.wire(std::vector<CGPoint>{{20, 51.2}, {60, 46}, {100, 51.2}, {140, 46}, {180, 51.2}},
                RGBA::rgb8(31, 66, 52, 0.96f));
    canvas.endGroup();
    const auto want = direct(canvas, 1);
    const size_t directDraws = gpu->lastStats().draws;
    draw(canvas, 1);
    EXPECT_EQ(gpu->lastStats().rendered, 2u);
    const auto got = draw(canvas, 1);
    EXPECT_EQ(gpu->lastStats().cached, 2u);
    EXPECT_EQ(gpu->lastStats().draws, 2u) << "the backdrop, then both pictures; directly " << directDraws;
    same(got, want, "from the cache");
}

// A window top's snow and its string's wall glows, back to back and overlapping, are one picture: each
// pixel both cover is shown once, the pixels drawn are their records', and a change to either draws both
// again. Stretches of a drift side by side stay pictures of their own (AScrapedDrift... below).
TEST_F(Cached, OverlappingPicturesOneAfterAnotherAreOnePicture) {
    Canvas canvas(*bank, {256, 128});
    auto scene = [&](bool snow, bool glows, float alpha) {
        canvas.begin(canvas.size, nullptr, std::vector<Canvas::Occluder>{{200, 40, 20, 30}});
        flatSurface(canvas, RGBA(0.2f, 0.3f, 0.4f, 0.7f), 0);
        if (snow) snowTop(canvas, 700, 12.25f, 231.5f, 52.4f, 9.3f, 0.7f, 1);
        if (glows) {
            canvas.depthLimit = 1;
            canvas.beginGroup(701);
            for (float x = 30; x < 220; x += 20)
                canvas.glow({x, 51.9}, {40, 17}, 0, RGBA(1, 0.87f, 0.7f, alpha));
            canvas.endGroup();
            canvas.depthLimit = 0;
        }
    };
    // The pixels each picture covers shown alone.
    size_t alone = 0;
    for (const auto& [snow, glows] : {std::pair{true, false}, std::pair{false, true}}) {
        scene(snow, glows, 0.4f);
        draw(canvas, 1);
        draw(canvas, 1);
        EXPECT_EQ(gpu->lastStats().cached, 1u);
        alone += gpu->lastStats().cachedPixels;
    }
    struct Step {
        float alpha;
        size_t rendered;
        const char* what;
    };
    const Step steps[] = {
        {0.4f, 2, "first"}, {0.4f, 0, "the same"}, {0.5f, 2, "the glows change"}, {0.5f, 0, "the same"}};
    std::vector<std::vector<uint8_t>> wanted;
    for (const Step& s : steps) {
        scene(true, true, s.alpha);
        wanted.push_back(direct(canvas, 1));
    }
    for (size_t k = 0; k < std::size(steps); ++k) {
        const Step& s = steps[k];
        scene(true, true, s.alpha);
        const auto got = draw(canvas, 1);
        EXPECT_EQ(gpu->lastStats().cached, 2u) << s.what;
        EXPECT_EQ(gpu->lastStats().rendered, s.rendered) << s.what;
        EXPECT_LT(gpu->lastStats().cachedPixels, alone * 3 / 4) << s.what << ": alone " << alone;
        same(got, wanted[k], s.what);
    }
}

// A group changing frame after frame (a drift being scraped) leaves the stack of the one before it: that
// one is shown from a picture of its own meanwhile, and the changing one is drawn directly.
TEST_F(Cached, AGroupChangingFrameAfterFrameLeavesItsStack) {
    Canvas canvas(*bank, {256, 128});
    auto scene = [&](int frame) {
        canvas.begin(canvas.size, nullptr, {});
        flatSurface(canvas, RGBA(0.2f, 0.3f, 0.4f, 0.7f), 0);
        snowTop(canvas, 1100, 12.25f, 231.5f, 52.4f, 9.3f, 0.7f, 0);
        canvas.beginGroup(1101);
        for (float x = 30; x < 220; x += 20)
            canvas.glow({x, 51.9}, {40, 17}, 0, RGBA(1, 0.87f, 0.7f, 0.3f + 0.01f * float(frame)));
        canvas.endGroup();
    };
    constexpr int frames = 8;
    std::vector<std::vector<uint8_t>> wanted;
    for (int k = 0; k < frames; ++k) {
        scene(k);
        wanted.push_back(direct(canvas, 1));
    }
    for (int k = 0; k < frames; ++k) {
        scene(k);
        const auto got = draw(canvas, 1);
        same(got, wanted[size_t(k)], "frame " + std::to_string(k));
    }
    EXPECT_EQ(gpu->lastStats().cached, 1u) << "the snow, from its own picture";
    EXPECT_EQ(gpu->lastStats().rendered, 0u);
    EXPECT_EQ(gpu->lastStats().direct, 1u) << "the glows";
}

// A picture under a window in front shows nothing where the window hides it: the rows of its quads the
// window covers are left out, and it draws what its records do, at one and at one and a half pixels a point.
TEST_F(Cached, APictureUnderAWindowInFrontLeavesOutWhatTheWindowHides) {
    for (float scale : {1.f, 1.5f}) {
        const std::string where = "scale " + std::to_string(scale);
        Canvas canvas(*bank, {256, 128});
        auto scene = [&](Canvas::Occluder front) {
            canvas.begin(canvas.size, nullptr, std::vector<Canvas::Occluder>{front});
            flatSurface(canvas, RGBA(0.2f, 0.3f, 0.4f, 0.7f), 0);
            snowTop(canvas, 1000 + uint64_t(10 * scale), 12.25f, 231.5f, 52.4f, 9.3f, 0.7f, 1);
        };
        size_t pixels[2] = {};
        const Canvas::Occluder fronts[] = {{128, 110, 40, 10}, {128, 52, 40, 30}}; // off the top, over it
        for (size_t k = 0; k < 2; ++k) {
            scene(fronts[k]);
            const auto want = direct(canvas, scale);
            draw(canvas, scale);
            const auto got = draw(canvas, scale);
            EXPECT_EQ(gpu->lastStats().cached, 1u) << where;
            pixels[k] = gpu->lastStats().cachedPixels;
            same(got, want, where + (k ? ", the window over the top" : ", the window off it"));
        }
        EXPECT_LT(pixels[1], pixels[0] * 4 / 5) << where << ": the window off the top " << pixels[0];
    }
}

// A change of a group's records, or of a window in front of it, draws it into the cache again on that
// frame; one changing frame after frame is drawn directly until it stays the same.
TEST_F(Cached, AGroupIsDrawnAgainWhenItOrAWindowInFrontChanges) {
    Canvas canvas(*bank, {256, 128});
    struct Step {
        float lift;
        Canvas::Occluder front;
        size_t rendered, direct;
        const char* what;
    };
    // Nudged, the window cuts the records it did, a little further on: none is hidden or shown by it.
    const Canvas::Occluder still{150, 40, 20, 30}, nudged{150.75f, 40, 20, 30}, moved{120, 45, 20, 30};
    const Step steps[] = {
        {0, still, 2, 0, "first"},
        {0, still, 0, 0, "the same"},
        {0.6f, still, 1, 0, "snow grows"},
        {0.6f, still, 0, 0, "the same"},
        {0.6f, nudged, 1, 0, "the window in front moves by three quarters of a point"},
        {0.6f, nudged, 0, 0, "the same"},
        {0.6f, moved, 1, 0, "the window in front moves over the first top"},
        {0.6f, moved, 0, 0, "the same"},
        {1.2f, moved, 1, 0, "snow grows again"},
        {1.8f, moved, 0, 1, "and again on the next frame: drawn directly"},
        {1.8f, moved, 1, 0, "stays the same: drawn into the cache"},
        {1.8f, moved, 0, 0, "shown from it"},
    };
    // What each step draws directly, first: the cache counts the frames of its target.
    std::vector<std::vector<uint8_t>> wanted;
    std::vector<size_t> drawn;
    for (const Step& s : steps) {
        snowScene(canvas, 200, s.lift, s.front);
        wanted.push_back(direct(canvas, 1));
        drawn.push_back(gpu->lastPlan().records.size());
    }
    ASSERT_EQ(drawn[3], drawn[4]) << "nudged, the window hides the records it did";
    for (size_t k = 0; k < std::size(steps); ++k) {
        const Step& s = steps[k];
        snowScene(canvas, 200, s.lift, s.front);
        const auto got = draw(canvas, 1);
        EXPECT_EQ(gpu->lastStats().rendered, s.rendered) << s.what;
        EXPECT_EQ(gpu->lastStats().direct, s.direct) << s.what;
        same(got, wanted[k], s.what);
    }
}

// Groups held by the canvas draw what their records drawn afresh do: drawn into the cache, shown from it,
// drawn into it again when the window in front moves, drawn for a new target, and drawn directly when the
// cache has no room.
TEST_F(Cached, HeldGroupsDrawWhatTheirRecordsDo) {
    struct Step {
        float scale;
        Canvas::Occluder front;
        size_t cached, rendered, direct;
        const char* what;
    };
    const Canvas::Occluder still{150, 40, 20, 30}, moved{120, 45, 20, 30};
    const Step steps[] = {
        {1, still, 2, 2, 0, "first"},
        {1, still, 2, 0, 0, "held"},
        {1, moved, 2, 1, 0, "held, the window in front moved over the first top"},
        {2, moved, 2, 2, 0, "held, on a new target"},
        {2, moved, 1, 1, 1, "held, a new cache too small for both"},
    };
    std::vector<std::vector<uint8_t>> wanted;
    Canvas fresh(*bank, {256, 128});
    for (const Step& s : steps) {
        snowScene(fresh, 600, 0, s.front);
        wanted.push_back(direct(fresh, s.scale));
    }
    Canvas canvas(*bank, {256, 128});
    for (size_t k = 0; k < std::size(steps); ++k) {
        const Step& s = steps[k];
        if (k + 1 == std::size(steps)) gpu->limitPictureCache(512 * 36 * 4);
        snowScene(canvas, 600, 0, s.front, 7);
        EXPECT_EQ(canvas.commands.size() == 2, k > 0) << s.what << ": the tops are held, not built";
        const auto got = draw(canvas, s.scale);
        EXPECT_EQ(gpu->lastStats().cached, s.cached) << s.what;
        EXPECT_EQ(gpu->lastStats().rendered, s.rendered) << s.what;
        EXPECT_EQ(gpu->lastStats().direct, s.direct) << s.what;
        same(got, wanted[k], s.what);
    }
    gpu->limitPictureCache(GroupCache::defaultBytes);
}

// A group wholly behind a window in front keeps an empty picture: its records are not planned again while
// it and the window stay the same, held by the canvas or drawn afresh, and it is drawn once the window
// moves off it.
TEST_F(Cached, AGroupHiddenBehindAWindowIsNotPlannedAgainUntilItShows) {
    const Canvas::Occluder over{120, 52, 100, 30}, off{120, 110, 100, 10};
    auto scene = [](Canvas& c, Canvas::Occluder front, uint64_t version) {
        c.begin(c.size, nullptr, std::vector<Canvas::Occluder>{front});
        flatSurface(c, RGBA(0.2f, 0.3f, 0.4f, 0.7f), 0);
        if (!c.holdGroup(800, version)) snowTop(c, 800, 40, 200, 52.4f, 9.3f, 0.7f, 1, version);
    };
    struct Step {
        Canvas::Occluder front;
        bool leftOut; // the group's records planned and left out
        size_t rendered;
        const char* what;
    };
    const Step steps[] = {
        {over, true, 0, "hidden"},        {over, false, 0, "hidden still: not planned"},
        {over, false, 0, "and again"},    {off, false, 1, "the window moved off: drawn into the cache"},
        {off, false, 0, "shown from it"},
    };
    for (uint64_t version : {uint64_t(0), uint64_t(41)}) {
        const std::string what = version ? "held" : "drawn afresh";
        std::vector<std::vector<uint8_t>> wanted;
        Canvas fresh(*bank, {256, 128});
        for (const Step& s : steps) {
            scene(fresh, s.front, 0);
            wanted.push_back(direct(fresh, 1));
        }
        Canvas canvas(*bank, {256, 128});
        for (size_t k = 0; k < std::size(steps); ++k) {
            const Step& s = steps[k];
            scene(canvas, s.front, version);
            const auto got = draw(canvas, 1);
            EXPECT_EQ(gpu->lastPlan().dropped > 0, s.leftOut) << what << ": " << s.what;
            EXPECT_EQ(gpu->lastStats().rendered, s.rendered) << what << ": " << s.what;
            same(got, wanted[k], what + ": " + s.what);
        }
    }
}

// A window top's drift as the snow pack draws it once scraped, a group a stretch, scraped a little further
// each frame as a plow clears it: each frame draws again only the one or two stretches the blade reaches,
// the others are shown from their pictures, and every frame shows what its records drawn directly do, at
// one and two pixels a point and at one and a half.
TEST_F(Cached, AScrapedDriftRedrawsOnlyTheStretchesScraped) {
    constexpr int scrapes = 6;
    // The shelf's 10 ..< 510.
    const auto stretchOf = [](float x) { return size_t(std::floor(x / SnowPack::stretchWidth)); };
    const size_t stretches = stretchOf(509) - stretchOf(10) + 1;
    for (float scale : {1.f, 2.f, 1.5f}) {
        const std::string where = "scale " + std::to_string(scale);
        // The frames, drawn by a pack of their own each pass: the cache counts the frames of its target.
        auto frames = [&](const std::function<void(const Canvas&, int)>& show) {
            SnowPack pack;
            pack.quiet = true;
            SceneFrame f;
            f.size = {520, 128};
            f.shelves = {Shelf::window(9, CGRect(10, 20, 500, 60), 0)};
            f.dt = 1.0 / 60;
            f.amount = 0.5;
            pack.update(f, true, false);
            ASSERT_TRUE(pack.banks.contains(9));
            SnowPack::Bank& b = *pack.banks.find(9);
            for (size_t k = 0; k < b.columns.size(); ++k)
                b.columns[k].depth = 9 + 4 * std::sin(0.35 * double(k)); // a steep crest: slanted lines
            b.relayout();
            Canvas canvas(*bank, f.size);
            canvas.holdGroups = false;
            for (int i = -2; i < scrapes; ++i) {
                if (i == -2) pack.displace(b, 480, 489, 1, std::nullopt); // in the last stretch
                if (i >= 0) pack.displace(b, 100 + 9.5 * i, 109.5 + 9.5 * i, 1, std::nullopt); // over x = 128
                if (b.dirty) pack.rebuild(b);
                canvas.begin(canvas.size, nullptr, std::vector<Canvas::Occluder>{{300, 60, 30, 40}});
                flatSurface(canvas, RGBA(0.2f, 0.3f, 0.4f, 0.7f), 0);
                canvas.depthLimit = 1; // behind the window in front
                pack.draw(canvas, b, 0, 1);
                ASSERT_EQ(canvas.groups.size(), stretches) << where;
                show(canvas, i);
            }
        };
        std::vector<std::vector<uint8_t>> wanted;
        frames([&](const Canvas& c, int) { wanted.push_back(direct(c, scale)); });
        size_t k = 0;
        frames([&](const Canvas& c, int i) {
            const auto got = draw(c, scale);
            const std::string step = where + ", frame " + std::to_string(i);
            const KestroveGPU::FrameStats& s = gpu->lastStats();
            if (i == -2) {
                EXPECT_EQ(s.rendered, stretches) << step;
            } else if (i == -1) {
                EXPECT_EQ(s.cached, stretches) << step;
                EXPECT_EQ(s.rendered, 0u) << step;
            } else {
                EXPECT_GE(s.rendered + s.direct, 1u) << step;
                EXPECT_LE(s.rendered + s.direct, 2u) << step;
                EXPECT_GE(s.cached - s.rendered, 2u) << step << ": kept pictures shown";
            }
            same(got, wanted[k++], step);
        });
    }
}

// Pictures of groups not drawn for a few frames go; with no room left, or a group too large for the
// cache, the records are drawn directly, and right.
TEST_F(Cached, PicturesOfGroupsGoneGoAndAFullCacheDrawsDirectly) {
    Canvas canvas(*bank, {256, 128});
    snowScene(canvas, 300);
    draw(canvas, 1);
    const size_t held = gpu->lastStats().pictures;
    Canvas plain(*bank, {256, 128});
    plain.begin(plain.size, nullptr, {});
    flatSurface(plain, RGBA(0.2f, 0.3f, 0.4f, 1), 0);
    for (int k = 0; k < GroupCache::evictAfter; ++k) draw(plain, 1);
    EXPECT_EQ(gpu->lastStats().pictures, held);
    draw(plain, 1);
    EXPECT_EQ(gpu->lastStats().pictures, held - 2) << "gone after " << GroupCache::evictAfter << " frames";

    // A cache of 256 x 24 pixels (as wide as the target) holds one top (16 rows each) but not both, and
    // none taller than 24 rows.
    snowScene(canvas, 310);
    const auto want = direct(canvas, 1);
    gpu->limitPictureCache(256 * 24 * 4);
    for (int k = 0; k < 3; ++k) {
        const auto got = draw(canvas, 1);
        EXPECT_EQ(gpu->lastStats().direct, 1u) << k;
        EXPECT_EQ(gpu->lastStats().cached, 1u) << k;
        EXPECT_EQ(gpu->lastStats().cacheBytes, 256u * 24 * 4) << k;
        same(got, want, "with a small cache, frame " + std::to_string(k));
    }
    Canvas tall(*bank, {256, 128});
    tall.begin(tall.size, nullptr, {});
    tall.beginGroup(320);
    tall.append({10, 10, 200, 10}, {10, 50, 200, 50}, Canvas::plain, RGBA(0.5f, 0.5f, 0.5f, 0.5f),
                RGBA(0.5f, 0.5f, 0.5f, 0.5f));
    tall.endGroup();
    const auto flat = direct(tall, 1);
    for (int k = 0; k < 2; ++k) {
        same(draw(tall, 1), flat, "a group too tall, frame " + std::to_string(k));
        EXPECT_EQ(gpu->lastStats().direct, 1u) << k;
    }
    gpu->limitPictureCache(GroupCache::defaultBytes);
}
} // namespace

// A glow whose quad is an upright square is drawn as one point, and draws what the same quad drawn as two
// triangles (turned by a hair, which the point program does not take) draws, to within a level: glows and
// pairs of the sizes the lights draw, at one, one and a half and two pixels a point, faded, clipped, behind
// a window in front, by the canvas's corner, and in a group drawn into the cache and shown from it.
TEST_F(Cached, AGlowDrawnAsAPointDrawsWhatItsQuadDoes) {
    const RGBA glow = RGBA::rgb8(255, 179, 71, 0.45f), halo = RGBA::rgb8(240, 138, 28, 0.55f);
    struct Case {
        CGPoint at;
        CGFloat outer, inner; // inner 0: one glow
        RGBA outerTint, innerTint;
        CGFloat fade;
        ClosedRange clip;
        Canvas::Occluder window; // in front; none when its width is 0
        bool group;
    } cases[] = {
        {{31.3, 32.6}, 33, 13.5, glow, halo, 1, {0, 0}, {}, false},
        {{31.3, 32.6}, 10.8, 0, RGBA::rgb8(255, 248, 228, 0.95f), RGBA::white, 0.6, {0, 0}, {}, false},
        {{30.2, 33.1}, 36, 13.5, glow.withAlpha(0.3f), halo, 0.5, {20, 41.5}, {}, false},
        {{31.3, 32.6}, 33, 13.5, glow, halo, 1, {0, 0}, {52, 20, 21.3f, 14}, false},
        {{0.4, 63.2}, 33, 13.5, glow, halo, 1, {0, 0}, {}, false},
        {{31.3, 32.6}, 33, 13.5, glow, halo, 0.8, {0, 0}, {52, 20, 21.3f, 14}, true},
    };
    for (const Case& k : cases)
        for (float scale : {1.f, 1.5f, 2.f}) {
            const std::string where = "at " + std::to_string(k.at.x) + ", " + std::to_string(k.at.y) +
                                      " outer " + std::to_string(k.outer) + " fade " +
                                      std::to_string(k.fade) + (k.window[2] > 0 ? " behind a window" : "") +
                                      (k.group ? " in a group" : "") + " scale " + std::to_string(scale);
            std::vector<Canvas::Occluder> windows;
            if (k.window[2] > 0) windows.push_back(k.window);
            Canvas canvas(*bank, {64, 64});
            canvas.begin(canvas.size, nullptr, windows);
            canvas.depthLimit = int(windows.size());
            if (k.group) canvas.beginGroup(900 + uint64_t(10 * scale), 1);
            if (k.inner > 0)
                canvas.glowPair(k.at, k.outer, k.outerTint, k.inner, k.innerTint);
            else
                canvas.glow(k.at, {k.outer, k.outer}, 0, k.outerTint);
            if (k.group) canvas.endGroup();
            ASSERT_EQ(canvas.commands.size(), 1u) << where;
            if (k.clip.upper > k.clip.lower) canvas.clip(0, k.clip);
            canvas.fade(0, k.fade);
            Canvas quad = canvas;
            quad.groups.clear();
            quad.commands[0].bottom[3] += 1.f / 1024;
            auto program = [&] {
                const auto& runs = gpu->lastPlan().runs;
                return runs.size() == 1 ? runs[0].program : DrawPlan::Program::frost;
            };
            const auto want = draw(quad, scale);
            EXPECT_EQ(program(), DrawPlan::Program::glow) << where;
            const auto got = draw(canvas, scale);
            EXPECT_EQ(program(), DrawPlan::Program::point) << where;
            if (k.group) {
                EXPECT_EQ(gpu->lastStats().rendered, 1u) << where;
                const auto again = draw(canvas, scale);
                EXPECT_EQ(gpu->lastStats().cached, 1u) << where;
                ASSERT_EQ(again.size(), want.size());
                for (size_t i = 0; i < want.size(); ++i)
                    ASSERT_NEAR(again[i], want[i], 1) << where << ", from the cache, at " << i / 4;
            }
            ASSERT_EQ(got.size(), want.size());
            int lit = 0;
            for (size_t i = 0; i < want.size(); ++i) {
                lit += want[i] > 0;
                ASSERT_NEAR(got[i], want[i], 1) << where << " at " << i / 4 << " channel " << i % 4;
            }
            EXPECT_GT(lit, 200) << where;
        }
}

// Sprites drawn as points against the same drawn as quads.
struct PointSprites : Cached {
    ~PointSprites() override {
        if (query) {
            gpu->context()->makeCurrent(surface);
            gpu->context()->extraFunctions()->glDeleteQueries(1, &query);
        }
    }
    // A 16 x 16 image of distinct texels, premultiplied, some transparent, for the filter to blend.
    static std::vector<uint8_t> distinctTexels() {
        std::vector<uint8_t> texels(16 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                uint8_t* t = &texels[size_t(y * 16 + x) * 4];
                const int a = (x + y) % 5 == 0 ? 0 : 60 + (x * 37 + y * 23) % 196;
                t[0] = uint8_t((x * 16) * a / 255), t[1] = uint8_t((y * 16) * a / 255);
                t[2] = uint8_t(((x * y) % 16 * 16) * a / 255), t[3] = uint8_t(a);
            }
        return texels;
    }
    // Draws the canvas at `scale` and counts the primitives submitted.
    std::vector<uint8_t> drawCounted(const Canvas& c, float scale, GLuint& primitives) {
        auto* gl = gpu->context()->extraFunctions();
        gpu->context()->makeCurrent(surface);
        if (!query) gl->glGenQueries(1, &query);
        gl->glBeginQuery(0x82EF /* GL_PRIMITIVES_SUBMITTED_ARB */, query);
        auto px = draw(c, scale);
        gpu->context()->makeCurrent(surface);
        gl->glEndQuery(0x82EF);
        gl->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
        return px;
    }
    // The pixels match to within two levels but where a pixel centre lies on the edge of one of the quads
    // (`corners` around each, in points), which within the rounding of places may go either way; some are
    // lit. The worst difference.
    int sameOffEdges(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                     const std::vector<std::array<CGPoint, 4>>& corners, float scale,
                     const std::string& where) {
        auto onEdge = [&](CGPoint p) {
            for (const auto& c : corners)
                for (size_t e = 0; e < 4; ++e) {
                    const CGPoint a = c[e], b = c[(e + 1) % 4];
                    const CGFloat along = std::hypot(b.x - a.x, b.y - a.y);
                    if (std::abs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) < along / 128 / scale)
                        return true;
                }
            return false;
        };
        EXPECT_EQ(got.size(), want.size()) << where;
        int lit = 0, worst = 0;
        for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
            const size_t x = i / 4 % size_t(width), y = i / 4 / size_t(width);
            if (onEdge({(CGFloat(x) + 0.5) / scale, (CGFloat(y) + 0.5) / scale})) continue;
            lit += want[i] > 0;
            worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
            // The filter's weights are fractions of 1/256: a hair's difference in place moves one by a step,
            // a level of this image's contrast, and the tint's rounding another.
            EXPECT_NEAR(got[i], want[i], 2) << where << " at " << x << ", " << y << " channel " << i % 4;
        }
        EXPECT_GT(lit, 0) << where;
        return worst;
    }
    GLuint query = 0;
};

// Atlas sprites as the snow draws them, small enough to be drawn as one point each, draw what their quads
// (moved by a hair, which keeps them two triangles) draw, to within a level: upright and turned, mirrored,
// shaded from edge to edge, clipped, behind a window in front, over the canvas's corner and narrower than a
// pixel, at one, one and a half and two pixels a point; and overlapping ones drawn in turn as points and as
// quads keep their order. One primitive a point against two a quad.
TEST_F(PointSprites, SmallSpritesDrawnAsPointsDrawWhatTheirQuadsDo) {
    const std::vector<uint8_t> texels = distinctTexels();
    const std::shared_ptr<Texture> flat = bank->texture;
    bank->texture = gpu->makeTexture(16, 16, texels.data(), 1, nullptr);
    ASSERT_TRUE(bank->texture);
    struct Sprite {
        CGPoint at;
        CGFloat w, h, angle; // points
        Float4 uv;           // u at the left, v at the top, u at the right, v at the bottom
        RGBA lower, upper;
        ClosedRange clip;
    };
    const Float4 uv{0.1f, 0.15f, 0.85f, 0.9f}, mirrored{0.85f, 0.15f, 0.1f, 0.9f};
    const RGBA white = RGBA::white, ice = RGBA(0.8f, 0.9f, 1, 0.85f), dim = RGBA(1, 0.9f, 0.8f, 0.35f);
    struct Case {
        const char* what;
        std::vector<Sprite> sprites;
        Canvas::Occluder window; // in front; none when its width is 0
    } cases[] = {
        {"upright", {{{31.3, 32.6}, 7, 7, 0, uv, white, white, {0, 0}}}, {}},
        {"turned", {{{30.7, 33.2}, 9.5, 7.25, 0.52, uv, ice, ice, {0, 0}}}, {}},
        {"turned by 45 degrees, mirrored", {{{32.2, 31.9}, 8, 8, 0.785, mirrored, white, white, {0, 0}}}, {}},
        {"shaded", {{{31.6, 32.4}, 7.5, 6.8, -0.3, uv, ice, dim, {0, 0}}}, {}},
        {"clipped", {{{31.3, 32.6}, 7.6, 7.6, 0.2, uv, white, white, {29.4, 40}}}, {}},
        {"behind a window", {{{31.3, 32.6}, 7.6, 7.6, 0.4, uv, white, white, {0, 0}}}, {38, 44, 6.1f, 14}},
        {"over the corner", {{{0.9, 63.3}, 7, 7, 0.3, uv, white, white, {0, 0}}}, {}},
        {"narrower than a pixel", {{{31.67, 32.33}, 0.6, 0.7, 0.1, uv, white, white, {0, 0}}}, {}},
        {"overlapping, small and large in turn",
         {{{30.2, 31.1}, 6.5, 6.5, 0.3, uv, ice, ice, {0, 0}},
          {{32.4, 33.3}, 30, 26, -0.2, mirrored, dim, dim, {0, 0}},
          {{33.1, 32.2}, 7.2, 7.2, 0.6, uv, white, white, {0, 0}},
          {{34.9, 31.6}, 7, 7, 0, mirrored, dim, ice, {0, 0}}},
         {}},
    };
    for (const Case& k : cases)
        for (float scale : {1.f, 1.5f, 2.f}) {
            const std::string where = std::string(k.what) + " scale " + std::to_string(scale);
            std::vector<Canvas::Occluder> windows;
            if (k.window[2] > 0) windows.push_back(k.window);
            Canvas canvas(*bank, {64, 64});
            canvas.begin(canvas.size, nullptr, windows);
            canvas.depthLimit = int(windows.size());
            size_t small = 0;
            std::vector<std::array<CGPoint, 4>> corners; // around each quad
            for (const Sprite& s : k.sprites) {
                const CGFloat cs = std::cos(s.angle), sn = std::sin(s.angle);
                const CGVector r{s.w / 2 * cs, s.w / 2 * sn}, u{-s.h / 2 * sn, s.h / 2 * cs};
                const CGPoint ll = s.at - r - u, lr = s.at + r - u, ul = s.at - r + u, ur = s.at + r + u;
                canvas.append({float(ll.x), float(ll.y), float(lr.x), float(lr.y)},
                              {float(ul.x), float(ul.y), float(ur.x), float(ur.y)}, s.uv, s.lower, s.upper);
                corners.push_back({ll, lr, ur, ul});
                if (s.clip.upper > s.clip.lower) canvas.clip(canvas.commands.size() - 1, s.clip);
                small +=
                    std::max(std::abs(r.dx) + std::abs(u.dx), std::abs(r.dy) + std::abs(u.dy)) * 2 * scale <=
                    DrawPlan::speckLimit;
            }
            Canvas quads = canvas;
            for (Instance& q : quads.commands) q.top[2] += 1.f / 256;
            GLuint asQuads = 0, asPoints = 0;
            const auto want = drawCounted(quads, scale, asQuads);
            const auto got = drawCounted(canvas, scale, asPoints);
            EXPECT_EQ(asQuads, 2 * k.sprites.size()) << where;
            EXPECT_EQ(asPoints, 2 * k.sprites.size() - small) << where;
            if (sameOffEdges(got, want, corners, scale, where) > 2) break;
        }
    bank->texture = flat;
}

// A lit sprite the general program draws (one from the atlas) draws what the lit program draws of the same
// sprite from a sheet (the same texels), to within a level: upright and turned, with one glow and with a
// pair off the sprite's centre, faded and clipped, behind a window in front, over the canvas's corner and
// narrower than a pixel, at one, one and a half and two pixels a point; and two overlapping ones with
// sprites between them keep their order.
TEST_F(PointSprites, ALitSpriteTheGeneralProgramDrawsIsWhatTheLitProgramDraws) {
    // The same texels in the atlas and the sheet.
    const std::vector<uint8_t> texels = distinctTexels();
    const std::shared_ptr<Texture> flat = bank->texture;
    bank->texture = gpu->makeTexture(16, 16, texels.data(), 1, nullptr);
    ASSERT_TRUE(bank->texture);
    Cast cast;
    cast.shared = std::make_shared<Cast::Sheet>();
    cast.shared->texture = gpu->makeTexture(16, 16, texels.data(), 1, nullptr);
    ASSERT_TRUE(cast.shared->texture);
    struct Lamp {
        CGPoint at;
        CGFloat w, h, angle, alpha; // points
        CGVector glow;              // the glow's centre from the sprite's
        CGFloat outer, inner;       // inner 0: one glow
        RGBA outerTint, innerTint;
    };
    const Float4 uv{2.1f, 0.15f, 2.85f, 0.9f}, mirrored{2.85f, 0.15f, 2.1f, 0.9f};
    const RGBA amber = RGBA::rgb8(255, 166, 50, 0.42f), core = RGBA::rgb8(255, 248, 228, 0.95f);
    struct Case {
        const char* what;
        std::vector<Lamp> lamps;
        CGFloat fade;
        ClosedRange clip;
        Canvas::Occluder window; // in front; none when its width is 0
        bool between;            // sprites drawn between the lamps
    } cases[] = {
        {"upright, one glow",
         {{{31.3, 32.6}, 5, 8, 0, 0.97, {0, -1}, 13.6, 0, core, RGBA::white}},
         1,
         {},
         {},
         false},
        {"turned, a pair off its centre",
         {{{30.7, 33.2}, 6, 9, 0.35, 0.95, {0.6, -1.8}, 16, 9.2, amber, core}},
         1,
         {},
         {},
         false},
        {"turned the other way, mirrored, its glow within it",
         {{{32.2, 31.9}, 9, 12, -0.5, 1, {0.5, 0.4}, 3.5, 0, core, RGBA::white}},
         1,
         {},
         {},
         false},
        {"faded and clipped",
         {{{31.6, 32.4}, 6, 9, -0.17, 0.6, {-1.2, 2}, 15, 11, amber.withAlpha(0.3f), core.withAlpha(0.72f)}},
         0.5,
         {24.2, 36.7},
         {},
         false},
        {"behind a window",
         {{{31.3, 32.6}, 6, 9, 0.1, 0.9, {0.4, -2}, 14, 9.2, amber, core}},
         0.8,
         {},
         {42, 38, 8.3f, 14},
         false},
        {"over the corner", {{{1.9, 62.3}, 6, 9, 0.3, 1, {0, 0}, 12, 8, amber, core}}, 1, {}, {}, false},
        {"narrower than a pixel",
         {{{31.6, 32.4}, 0.5, 0.6, 0.1, 1, {0, 0}, 0.45, 0, core, RGBA::white}},
         1,
         {},
         {},
         false},
        {"overlapping, sprites between",
         {{{28.2, 31.1}, 6, 9, 0.2, 0.95, {0.3, -1.5}, 15, 9.2, amber, core},
          {{35.4, 33.3}, 6, 9, -0.25, 0.9, {-0.3, -1.5}, 13, 8, core.withAlpha(0.6f), amber}},
         1,
         {},
         {},
         true},
    };
    for (const Case& k : cases)
        for (float scale : {1.f, 1.5f, 2.f}) {
            const std::string where = std::string(k.what) + " scale " + std::to_string(scale);
            std::vector<Canvas::Occluder> windows;
            if (k.window[2] > 0) windows.push_back(k.window);
            Canvas canvas(*bank, {64, 64}, &cast);
            canvas.begin(canvas.size, nullptr, windows);
            canvas.depthLimit = int(windows.size());
            std::vector<std::array<CGPoint, 4>> corners; // around each sprite's quad
            for (const Lamp& l : k.lamps) {
                canvas.litSprite(&l == &k.lamps[0] ? uv : mirrored, l.at, {l.w, l.h}, l.angle, l.alpha,
                                 l.at + l.glow, l.outer, l.outerTint, l.inner, l.innerTint);
                const CGFloat cs = std::cos(l.angle), sn = std::sin(l.angle);
                const CGVector r{l.w / 2 * cs, l.w / 2 * sn}, u{-l.h / 2 * sn, l.h / 2 * cs};
                corners.push_back({l.at - r - u, l.at + r - u, l.at + r + u, l.at - r + u});
                if (k.between && &l == &k.lamps[0]) {
                    canvas.append({30, 28, 37, 28}, {30, 35, 37, 35}, {0.2f, 0.1f, 0.7f, 0.8f}, RGBA::white,
                                  RGBA::white);
                    canvas.append({20, 20, 50, 20}, {20, 44, 50, 44}, {0.8f, 0.2f, 0.1f, 0.9f},
                                  RGBA(0.8f, 0.9f, 1, 0.5f), RGBA(0.8f, 0.9f, 1, 0.5f));
                }
            }
            if (k.clip.upper > k.clip.lower) canvas.clip(0, k.clip);
            canvas.fade(0, k.fade);
            // The same records with their sprites taken from the atlas, which the general program draws.
            Canvas general = canvas;
            for (Instance& q : general.commands)
                if (q.color1[2] < 0) q.uv[0] -= 2, q.uv[2] -= 2;
            // Draws the canvas, whose lamps the `lit` program draws.
            auto drawn = [&](const Canvas& c, DrawPlan::Program lit) {
                auto px = draw(c, scale);
                size_t runs = 0;
                for (const DrawPlan::Run& run : gpu->lastPlan().runs) runs += run.program == lit;
                EXPECT_GE(runs, 1u) << where;
                return px;
            };
            const auto got = drawn(general, DrawPlan::Program::general);
            const auto want = drawn(canvas, DrawPlan::Program::lit);
            if (sameOffEdges(got, want, corners, scale, where) > 2) break;
        }
    bank->texture = flat;
}
