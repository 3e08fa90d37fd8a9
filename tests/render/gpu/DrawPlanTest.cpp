#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "render/Canvas.h"
#include "render/gpu/DrawPlan.h"
#include "render/gpu/ShaderMath.h"

using namespace kestrove;
using Program = DrawPlan::Program;

namespace {

// A square record of side `s` at (x, y) with the given uv, tint alpha and depth limit.
Instance square(float x, float y, float s, Float4 uv, float alpha = 1, int limit = 0) {
    Instance r;
    r.bottom = {x, y, x + s, y};
    r.top = {x, y + s, x + s, y + s};
    r.uv = uv;
    r.color0 = {1, 1, 1, alpha};
    r.color1 = {1, 1, 1, Canvas::packAlpha(alpha, limit)};
    return r;
}

Float4 mode(int m, float a = 0, float b = 0, float c = 0) {
    return {-float(m), a, b, c};
}

struct Expect {
    Program program;
    bool occluded;
    int band;
    uint32_t first, count;
};

void expectRuns(const DrawPlan& plan, const std::vector<Expect>& want, const std::string& what) {
    ASSERT_EQ(plan.runs.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        const DrawPlan::Run& r = plan.runs[i];
        EXPECT_EQ(r.program, want[i].program) << what << " run " << i;
        EXPECT_EQ(r.occluded, want[i].occluded) << what << " run " << i;
        EXPECT_EQ(r.band, want[i].band) << what << " run " << i;
        EXPECT_EQ(r.first, want[i].first) << what << " run " << i;
        EXPECT_EQ(r.count, want[i].count) << what << " run " << i;
    }
}

} // namespace

TEST(DrawPlan, CutsRunsByProgramAndSheetInPaintersOrder) {
    std::vector<Instance> in = {
        square(0, 0, 4, {0.1f, 0, 0.2f, 1}),    // atlas
        square(4, 0, 4, {0.3f, 0, 0.4f, 1}),    // atlas
        square(8, 0, 4, mode(1)),               // flat
        square(12, 0, 4, mode(5, 3)),           // ribbon: the same program as flat
        square(16, 0, 4, {4.1f, 0, 4.5f, 1}),   // pet sheet
        square(20, 0, 4, {4.6f, 0, 4.9f, 1}),   // pet sheet
        square(24, 0, 4, {12.1f, 0, 12.3f, 1}), // head sheet 1
        square(28, 0, 4, {1.5f, 0, 2.5f, 1}),   // atlas and shared sheet: the general program
        square(32, 0, 4, mode(2)),              // frost
        square(36, 0, 4, mode(9)),              // an unknown mode draws as frost
        square(40, 0, 4, mode(3)),              // backdrop
        square(44, 0, 4, mode(4, 0, 1, 1)),     // drift
        square(48, 0, 4, {0.5f, 0, 0.6f, 1}),   // atlas again
    };
    DrawPlan plan;
    plan.build(in, {}, 100, 100);
    expectRuns(plan,
               {{Program::atlas, false, 0, 0, 2},
                {Program::shape, false, 0, 2, 2},
                {Program::sheet, false, 2, 4, 2},
                {Program::sheet, false, 6, 6, 1},
                {Program::general, true, 0, 7, 1},
                {Program::frost, false, 0, 8, 2},
                {Program::backdrop, false, 0, 10, 1},
                {Program::drift, false, 0, 11, 1},
                {Program::atlas, false, 0, 12, 1}},
               "mixed");
    ASSERT_EQ(plan.records.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(plan.records[i].bottom, in[i].bottom) << i;
    EXPECT_EQ(plan.dropped, 0u);

    // Storage is kept and refilled.
    plan.build({in.data(), 1}, {}, 100, 100);
    expectRuns(plan, {{Program::atlas, false, 0, 0, 1}}, "again");
}

// One record planned on a 100 x 100 canvas at `pixels` a point with points up to `limit` pixels wide: the
// run it makes, in band 1 where its program samples a sheet.
struct OneRecord {
    const char* what;
    Instance record;
    float limit;
    Float2 pixels;
    Program program;
    bool occluded;
};
void expectPrograms(std::span<const OneRecord> cases, const std::vector<Float4>& occluders) {
    for (const OneRecord& c : cases) {
        DrawPlan plan;
        plan.pointLimit = c.limit;
        plan.build({&c.record, 1}, occluders, 100, 100, c.pixels);
        expectRuns(plan, {{c.program, c.occluded, DrawPlan::samplesSheet(c.program) ? 1 : 0, 0, 1}}, c.what);
    }
}

// An atlas sprite whose quad is a parallelogram with its bounds' centre on the canvas, their longer side
// no wider than the speck limit and the driver's widest point, is drawn by the speck program, with the
// occluder loop where a window reaches it; any other by the atlas program (a lit one by the general one).
TEST(DrawPlan, SmallAtlasSpritesAreDrawnAsPoints) {
    const std::vector<Float4> occ{{70, 50, 10, 10}};
    const Float4 atlas{0.1f, 0.2f, 0.3f, 0.4f};
    // Turned by `angle` about its centre, `w` x `h`.
    auto turned = [&](float x, float y, float w, float h, float angle, int limit = 0) {
        Instance r = square(0, 0, 1, atlas, 1, limit);
        const float c = std::cos(angle), s = std::sin(angle);
        const float rx = w / 2 * c, ry = w / 2 * s, ux = -h / 2 * s, uy = h / 2 * c;
        r.bottom = {x - rx - ux, y - ry - uy, x + rx - ux, y + ry - uy};
        r.top = {x - rx + ux, y - ry + uy, x + rx + ux, y + ry + uy};
        return r;
    };
    // Its lower-left corner at (x, y), its sides (ax, ay) and (bx, by).
    auto sheared = [&](float x, float y, float ax, float ay, float bx, float by) {
        Instance r = square(0, 0, 1, atlas);
        r.bottom = {x, y, x + ax, y + ay};
        r.top = {x + bx, y + by, x + ax + bx, y + ay + by};
        return r;
    };
    auto skewed = [](Instance r, float by) {
        r.top[2] += by;
        return r;
    };
    // The side of a square turned by 45 degrees whose bounds at two pixels a point are as wide as the limit.
    const float diagonal = DrawPlan::speckLimit / 2 / std::sqrt(2.f);
    auto lit = [](Instance r) {
        r.color1[2] = -4;
        return r;
    };
    const OneRecord cases[] = {
        {"upright", square(20, 20, 8, atlas), 64, {1, 1}, Program::speck, false},
        {"as wide as the limit",
         square(20, 20, DrawPlan::speckLimit, atlas),
         64,
         {1, 1},
         Program::speck,
         false},
        {"wider", square(20, 20, DrawPlan::speckLimit + 0.01f, atlas), 64, {1, 1}, Program::atlas, false},
        {"turned, its bounds within the limit at two pixels a point",
         turned(30, 30, 0.99f * diagonal, 0.99f * diagonal, 0.7854f),
         64,
         {2, 2},
         Program::speck,
         false},
        {"turned, its bounds beyond it",
         turned(30, 30, 1.01f * diagonal, 1.01f * diagonal, 0.7854f),
         64,
         {2, 2},
         Program::atlas,
         false},
        {"turned and oblong", turned(30, 30, 9, 6, 0.5f), 64, {1, 1}, Program::speck, false},
        {"narrower than a pixel", turned(30.5f, 30.5f, 0.7f, 0.8f, 0.3f), 64, {1, 1}, Program::speck, false},
        {"behind a window", turned(65, 45, 8, 8, 0.3f, 1), 64, {1, 1}, Program::speck, true},
        {"its centre on the edge", square(-4, 20, 8, atlas), 64, {1, 1}, Program::speck, false},
        {"its centre off the canvas", square(-4.1f, 20, 8, atlas), 64, {1, 1}, Program::atlas, false},
        // Quads of no area but with bounds: no point could be mapped back into them.
        {"a turned line, one side of no length",
         sheared(30, 30, 4, 3, 0, 0),
         64,
         {1, 1},
         Program::atlas,
         false},
        {"a turned line, its sides along one another",
         sheared(30, 30, 4, 3, 8, 6),
         64,
         {1, 1},
         Program::atlas,
         false},
        {"not a parallelogram",
         skewed(turned(30, 30, 8, 8, 0.3f), 1.f / 512),
         64,
         {1, 1},
         Program::atlas,
         false},
        {"sides meeting at 32 degrees",
         sheared(20, 20, 8, 0, 6.78f, 4.24f),
         64,
         {1, 1},
         Program::speck,
         false},
        {"sides meeting at 28 degrees",
         sheared(20, 20, 8, 0, 7.06f, 3.75f),
         64,
         {1, 1},
         Program::atlas,
         false},
        {"wider than the widest point", square(20, 20, 8, atlas), 7.9f, {1, 1}, Program::atlas, false},
        {"no points", square(20, 20, 8, atlas), 0, {1, 1}, Program::atlas, false},
        {"pixels not square", square(20, 20, 8, atlas), 64, {2, 1}, Program::atlas, false},
        {"lit", lit(square(20, 20, 8, atlas)), 64, {1, 1}, Program::general, true},
    };
    expectPrograms(cases, occ);
}

// A glow whose quad is an upright square centred on the canvas, no wider than the driver's widest point, is
// drawn by the point program, with the occluder loop where a window reaches it; any other glow by the glow
// program.
TEST(DrawPlan, GlowsUprightAndSquareOnTheCanvasAreDrawnAsPoints) {
    const std::vector<Float4> occ{{70, 50, 10, 10}};
    auto turned = [](Instance r) {
        r.bottom[3] += 0.01f;
        return r;
    };
    auto tall = [](Instance r) {
        r.top[1] += 1;
        r.top[3] += 1;
        return r;
    };
    struct Case {
        const char* what;
        Instance glow;
        float limit;
        Float2 pixels;
        Program program;
        bool occluded;
    } cases[] = {
        {"square", square(20, 20, 20, mode(6, 2.4f, 0.95f)), 64, {1, 1}, Program::point, false},
        {"a single glow", square(20, 20, 20, mode(6, 0, 0.9f)), 64, {1, 1}, Program::point, false},
        {"behind a window", square(50, 40, 20, mode(6, 2.4f, 0.95f), 1, 1), 64, {1, 1}, Program::point, true},
        {"its centre on the edge", square(-10, 80, 20, mode(6)), 64, {1, 1}, Program::point, false},
        {"its centre off the canvas", square(-11, 20, 20, mode(6)), 64, {1, 1}, Program::glow, false},
        {"its centre above the canvas", square(20, 91, 20, mode(6)), 64, {1, 1}, Program::glow, false},
        {"turned", turned(square(20, 20, 20, mode(6))), 64, {1, 1}, Program::glow, false},
        {"not square", tall(square(20, 20, 20, mode(6))), 64, {1, 1}, Program::glow, false},
        {"as wide as the widest point", square(20, 20, 32, mode(6)), 64, {2, 2}, Program::point, false},
        {"wider", square(20, 20, 33, mode(6)), 64, {2, 2}, Program::glow, false},
        {"a pixel wide", square(20, 20, 0.5f, mode(6)), 64, {2, 2}, Program::point, false},
        {"narrower", square(20, 20, 0.49f, mode(6)), 64, {2, 2}, Program::glow, false},
        {"no points", square(20, 20, 20, mode(6)), 0, {1, 1}, Program::glow, false},
        {"pixels not square", square(20, 20, 20, mode(6)), 64, {2, 1}, Program::glow, false},
    };
    for (const Case& c : cases) {
        DrawPlan plan;
        plan.pointLimit = c.limit;
        plan.build({&c.glow, 1}, occ, 100, 100, c.pixels);
        expectRuns(plan, {{c.program, c.occluded, 0, 0, 1}}, c.what);
    }
}

// Each record that an occluder reaches is tested against those of its first `limit` occluders that reach it,
// front-most first; the next record with the same list shares it.
TEST(DrawPlan, GivesEachRecordTheOccludersThatReachIt) {
    const std::vector<Float4> occ{{20, 50, 10, 10}, {50, 50, 10, 10}, {80, 50, 10, 10}};
    std::vector<Instance> in = {
        square(45, 55, 20, mode(1), 1, 3), // reaches the second occluder only
        square(46, 56, 20, mode(1), 1, 3), // the same: shares the list
        square(25, 55, 60, mode(1), 1, 3), // reaches all three
        square(25, 55, 60, mode(1), 1, 2), // the third is not tested at limit 2
        square(35, 80, 10, mode(1), 1, 3), // reaches none
        square(85, 55, 10, mode(1), 1, 3), // the third only
    };
    DrawPlan plan;
    plan.build(in, occ, 100, 100);
    ASSERT_EQ(plan.records.size(), in.size());
    auto list = [&](size_t i) {
        std::vector<Float4> out;
        const Float2 pad = plan.records[i].pad;
        for (int k = 0; k < int(pad[1]); ++k) out.push_back(plan.occluders.at(size_t(pad[0]) + size_t(k)));
        return out;
    };
    using L = std::vector<Float4>;
    EXPECT_EQ(list(0), (L{occ[1]}));
    EXPECT_EQ(plan.records[1].pad, plan.records[0].pad) << "the same list is stored once";
    EXPECT_EQ(list(2), (L{occ[0], occ[1], occ[2]}));
    EXPECT_EQ(list(3), (L{occ[0], occ[1]}));
    EXPECT_EQ(list(4), L{});
    EXPECT_EQ(list(5), (L{occ[2]}));
    EXPECT_EQ(plan.occluders.size(), 1u + 3u + 2u + 1u);
}

// Records whose lists alternate give a list each, as long as the lists fit; past that, records are tested
// against the frame's first occluders, stored once, and every pixel's factor is what its own list gives.
TEST(DrawPlan, ListsPastTheLimitAreTheFramesFirstOccludersAndCutTheSame) {
    const std::vector<Float4> occ{{20, 50, 10, 10}, {50, 50, 10, 10}, {80, 50, 10, 10}};
    std::vector<Instance> in;
    for (int i = 0; i < 100; ++i) // the last two windows, then the third alone, again and again
        in.push_back(i % 2 ? square(85, 55, 10, mode(1), 1, 3) : square(55, 55, 30, mode(1), 1, 3));
    DrawPlan exact, limited;
    exact.build(in, occ, 100, 100);
    limited.listLimit = 40;
    limited.build(in, occ, 100, 100);
    ASSERT_EQ(limited.records.size(), in.size());
    EXPECT_LE(limited.occluders.size(), 40u);
    shader::Reference a{{}, exact.occluders}, b{{}, limited.occluders};
    size_t stored = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const Float2 own = exact.records[i].pad, got = limited.records[i].pad;
        auto entries = [](const DrawPlan& p, Float2 pad) {
            return std::vector<Float4>(p.occluders.begin() + long(pad[0]),
                                       p.occluders.begin() + long(pad[0] + pad[1]));
        };
        if (entries(limited, got) == entries(exact, own)) {
            ++stored;
        } else { // all three, as deep as its limit
            EXPECT_EQ(got[1], 3.f) << "record " << i;
            EXPECT_EQ(limited.occluders.at(size_t(got[0])), occ[0]) << "record " << i;
        }
        const Instance& r = in[i]; // over the record's own square
        for (float x = r.bottom[0]; x <= r.bottom[2]; x += 1.25f)
            for (float y = r.bottom[1]; y <= r.top[1]; y += 1.25f)
                EXPECT_EQ(b.occlusion({x, y}, int(got[0]), int(got[1])),
                          a.occlusion({x, y}, int(own[0]), int(own[1])))
                    << "record " << i << " at " << x << "," << y;
    }
    EXPECT_GT(stored, 10u);
    EXPECT_LT(stored, in.size()) << "some lists did not fit";
}

TEST(DrawPlan, LeavesOutWhatCannotChangeAPixel) {
    const std::vector<Float4> occ{{50, 50, 20, 20}, {15, 85, 12, 12}};
    Instance clipped = square(10, 10, 4, mode(1));
    clipped.clipX = {30, 60}; // the record ends 16 points left of the range
    Instance clippedNear = clipped;
    clippedNear.clipX = {15, 60}; // 1 point: the soft edge reaches it
    Instance transparentBackdrop = square(0, 0, 100, mode(3), 0);
    struct Case {
        const char* what;
        Instance record;
        bool kept;
    };
    const Case cases[] = {
        {"off the canvas", square(120, 10, 4, mode(1)), false},
        {"just off the canvas", square(-4.5f, 10, 4, mode(1)), true},
        {"transparent", square(10, 10, 4, mode(1), 0), false},
        {"transparent backdrop", transparentBackdrop, true},
        {"clipped away", clipped, false},
        {"at the clip's soft edge", clippedNear, true},
        {"inside the first occluder", square(45, 45, 10, mode(1), 1, 1), false},
        {"inside it with depth limit 0", square(45, 45, 10, mode(1), 1, 0), true},
        {"inside the second occluder, limit 1", square(13, 83, 4, mode(1), 1, 1), true},
        {"inside the second occluder, limit 2", square(13, 83, 4, mode(1), 1, 2), false},
        {"in the first occluder's rounded corner", square(30.5f, 30.5f, 1, mode(1), 1, 1), true},
    };
    for (const Case& c : cases) {
        DrawPlan plan;
        plan.build({&c.record, 1}, occ, 100, 100);
        EXPECT_EQ(plan.records.size(), c.kept ? 1u : 0u) << c.what;
        EXPECT_EQ(plan.dropped, c.kept ? 0u : 1u) << c.what;
        EXPECT_EQ(plan.runs.size(), c.kept ? 1u : 0u) << c.what;
    }
}

TEST(DrawPlan, KeepsTheOccluderLoopOnlyWhereAnOccluderReaches) {
    const std::vector<Float4> occ{{50, 50, 20, 20}};
    struct Case {
        const char* what;
        Instance record;
        bool occluded;
    };
    const Case cases[] = {
        {"limit 0 over the window", square(40, 40, 40, mode(1), 1, 0), false},
        {"across the window's edge", square(60, 40, 20, mode(1), 1, 1), true},
        {"within the edge's half point", square(71, 40, 4, mode(1), 1, 1), true},
        {"well clear of the window", square(75, 40, 4, mode(1), 1, 1), false},
        {"below the window", square(40, 5, 20, mode(1), 1, 1), false},
    };
    for (const Case& c : cases) {
        DrawPlan plan;
        plan.build({&c.record, 1}, occ, 100, 100);
        ASSERT_EQ(plan.runs.size(), 1u) << c.what;
        EXPECT_EQ(plan.runs[0].occluded, c.occluded) << c.what;
    }
    // A whole-canvas kind that an occluder reaches goes to the general program.
    for (int m : {2, 3, 4}) {
        DrawPlan plan;
        const Instance r = square(40, 40, 40, mode(m), 1, 1);
        plan.build({&r, 1}, occ, 100, 100);
        expectRuns(plan, {{Program::general, true, 0, 0, 1}}, "mode " + std::to_string(m));
    }
    // No occluders at all: nothing is occluded whatever the limit.
    DrawPlan plan;
    const Instance r = square(40, 40, 40, mode(1), 1, 5);
    plan.build({&r, 1}, {}, 100, 100);
    EXPECT_FALSE(plan.runs.at(0).occluded);
}

TEST(DrawPlan, SmallStretchesWithoutOccludersJoinTheOccludedRun) {
    const std::vector<Float4> occ{{50, 50, 20, 20}};
    const Instance near = square(60, 40, 20, mode(1), 1, 1); // reaches the window
    const Instance small = square(5, 5, 8, mode(1), 1, 1);   // 64 points², clear of it
    const Instance large = square(0, 75, 80, mode(1), 1, 1); // 6400 points², clear of it
    struct Case {
        const char* what;
        std::vector<Instance> records;
        std::vector<Expect> runs;
    };
    const Case cases[] = {
        {"a small stretch between", {near, small, small, near}, {{Program::shape, true, 0, 0, 4}}},
        {"a small stretch before", {small, small, near}, {{Program::shape, true, 0, 0, 3}}},
        {"a small stretch after", {near, small}, {{Program::shape, true, 0, 0, 2}}},
        {"a large stretch between",
         {near, small, large, near},
         {{Program::shape, true, 0, 0, 1},
          {Program::shape, false, 0, 1, 2},
          {Program::shape, true, 0, 3, 1}}},
        {"a large stretch before",
         {large, near},
         {{Program::shape, false, 0, 0, 1}, {Program::shape, true, 0, 1, 1}}},
        {"another program between",
         {near, square(62, 42, 8, {0.1f, 0, 0.2f, 1}), near},
         {{Program::shape, true, 0, 0, 1},
          {Program::atlas, false, 0, 1, 1},
          {Program::shape, true, 0, 2, 1}}},
    };
    for (const Case& c : cases) {
        DrawPlan plan;
        plan.build(c.records, occ, 100, 100);
        expectRuns(plan, c.runs, c.what);
    }
    // Small records add up: once the stretch passes the join area it leaves the occluded run whole.
    std::vector<Instance> many{near};
    for (int i = 0; i < 80; ++i) many.push_back(small);
    many.push_back(near);
    DrawPlan plan;
    plan.build(many, occ, 100, 100);
    expectRuns(plan,
               {{Program::shape, true, 0, 0, 1},
                {Program::shape, false, 0, 1, 80},
                {Program::shape, true, 0, 81, 1}},
               "many small");
}

// A record joins the nearest earlier run of its program, as occluded as it is, when it shares no pixel with
// any record drawn since (within reach); painter's order holds wherever records overlap.
TEST(DrawPlan, JoinsAnEarlierRunPastRecordsItSharesNoPixelWith) {
    const Float4 atlas{0.1f, 0, 0.2f, 1}, shared{2.1f, 0, 2.2f, 1}, pet{4.1f, 0, 4.2f, 1};
    const std::vector<Float4> occ{{50, 90, 10, 10}};
    auto at = [](float x, Float4 uv, int limit = 0) { return square(x, 10, 4, uv, 1, limit); };
    struct Case {
        const char* what;
        std::vector<Instance> records;
        std::vector<Expect> runs;
        std::vector<float> order; // the records' left edges as drawn
    };
    const Case cases[] = {
        {"apart: two runs",
         {at(0, atlas), at(10, shared), at(20, atlas), at(30, shared), at(40, atlas)},
         {{Program::atlas, false, 0, 0, 3}, {Program::sheet, false, 1, 3, 2}},
         {0, 20, 40, 10, 30}},
        {"overlapping the record between",
         {at(0, atlas), at(10, shared), at(12, atlas)},
         {{Program::atlas, false, 0, 0, 1},
          {Program::sheet, false, 1, 1, 1},
          {Program::atlas, false, 0, 2, 1}},
         {0, 10, 12}},
        {"within the slack of the record between",
         {at(0, atlas), at(10, shared), at(14.5f, atlas)},
         {{Program::atlas, false, 0, 0, 1},
          {Program::sheet, false, 1, 1, 1},
          {Program::atlas, false, 0, 2, 1}},
         {0, 10, 14.5f}},
        {"past one record, not past the next one back",
         {at(0, atlas), at(10, shared), at(20, mode(1)), at(11, atlas)},
         {{Program::atlas, false, 0, 0, 1},
          {Program::sheet, false, 1, 1, 1},
          {Program::shape, false, 0, 2, 1},
          {Program::atlas, false, 0, 3, 1}},
         {0, 10, 20, 11}},
        {"to the nearest run of its program",
         {at(0, shared), at(10, atlas), at(12, shared), at(30, pet), at(40, shared)},
         {{Program::sheet, false, 1, 0, 1},
          {Program::atlas, false, 0, 1, 1},
          {Program::sheet, false, 1, 2, 2},
          {Program::sheet, false, 2, 4, 1}},
         {0, 10, 12, 40, 30}},
        {"occluded, not into a run without the occluder loop",
         {at(0, atlas), at(10, shared), square(45, 75, 10, atlas, 1, 1)},
         {{Program::atlas, false, 0, 0, 1},
          {Program::sheet, false, 1, 1, 1},
          {Program::atlas, true, 0, 2, 1}},
         {0, 10, 45}},
        {"without the occluder loop, not into a run with it",
         {square(45, 75, 10, atlas, 1, 1), at(10, shared), at(20, atlas)},
         {{Program::atlas, true, 0, 0, 1},
          {Program::sheet, false, 1, 1, 1},
          {Program::atlas, false, 0, 2, 1}},
         {45, 10, 20}},
        {"occluded, into an occluded run",
         {square(45, 75, 10, atlas, 1, 1), at(10, shared), square(58, 76, 4, atlas, 1, 1)},
         {{Program::atlas, true, 0, 0, 2}, {Program::sheet, false, 1, 2, 1}},
         {45, 58, 10}},
    };
    for (const Case& c : cases) {
        DrawPlan plan;
        plan.build(c.records, occ, 100, 100);
        expectRuns(plan, c.runs, c.what);
        ASSERT_EQ(plan.records.size(), c.order.size()) << c.what;
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(plan.records[i].bottom[0], c.order[i]) << c.what;
    }
    // It passes at most `hoistReach` records.
    for (size_t between : {DrawPlan::hoistReach, DrawPlan::hoistReach + 1}) {
        std::vector<Instance> in{square(0, 0, 1, atlas)};
        for (size_t i = 0; i < between; ++i)
            in.push_back(square(2 + float(i % 40) * 2, 10 + float(i / 40) * 2, 1, shared));
        in.push_back(square(0, 90, 1, atlas));
        DrawPlan plan;
        plan.build(in, {}, 100, 100);
        EXPECT_EQ(plan.runs.size(), between == DrawPlan::hoistReach ? 2u : 3u) << between;
    }
}

// The frame's runs (a picture cache's among them) join the earliest run of their program that they reach
// passing only runs they share no pixel with.
TEST(DrawPlan, JoinsRunsOfTheFramePastRunsTheyShareNoPixelWith) {
    struct Given {
        Program program;
        bool occluded;
        float x, y, side; // its one record
    };
    struct Case {
        const char* what;
        std::vector<Given> runs;
        std::vector<Expect> joined; // first: where the run's records start, as drawn
        std::vector<float> order;   // the left edges of the records drawn, run by run
    };
    const Case cases[] = {
        {"two strings apart",
         {{Program::glow, false, 0, 0, 10},
          {Program::wire, false, 2, 2, 6},
          {Program::glow, false, 50, 0, 10},
          {Program::wire, false, 52, 2, 6}},
         {{Program::glow, false, 0, 4, 2}, {Program::wire, false, 0, 6, 2}},
         {0, 50, 2, 52}},
        {"to the earliest it reaches",
         {{Program::glow, false, 0, 0, 4},
          {Program::wire, false, 20, 0, 4},
          {Program::glow, false, 40, 0, 4},
          {Program::wire, false, 60, 0, 4},
          {Program::glow, false, 80, 0, 4}},
         {{Program::glow, false, 0, 5, 3}, {Program::wire, false, 0, 8, 2}},
         {0, 40, 80, 20, 60}},
        {"not past a run it shares a pixel with",
         {{Program::glow, false, 0, 0, 10},
          {Program::wire, false, 2, 2, 6},
          {Program::glow, false, 5, 0, 10},
          {Program::wire, false, 52, 2, 6}},
         {{Program::glow, false, 0, 0, 1}, {Program::wire, false, 0, 4, 2}, {Program::glow, false, 0, 2, 1}},
         {0, 2, 52, 5}},
        {"within the slack of one",
         {{Program::cached, false, 0, 0, 10},
          {Program::shape, false, 10.5f, 0, 10},
          {Program::cached, false, 21, 0, 4}},
         {{Program::cached, false, 0, 0, 1},
          {Program::shape, false, 0, 1, 1},
          {Program::cached, false, 0, 2, 1}},
         {0, 10.5f, 21}},
        {"drifts stay",
         {{Program::drift, false, 0, 0, 10},
          {Program::shape, false, 40, 0, 4},
          {Program::drift, false, 60, 0, 10}},
         {{Program::drift, false, 0, 0, 1},
          {Program::shape, false, 0, 1, 1},
          {Program::drift, false, 0, 2, 1}},
         {0, 40, 60}},
        {"occluded, into an occluded run",
         {{Program::glow, true, 0, 0, 10},
          {Program::shape, false, 40, 0, 4},
          {Program::glow, true, 60, 0, 10}},
         {{Program::glow, true, 0, 3, 2}, {Program::shape, false, 0, 1, 1}},
         {0, 60, 40}},
        {"not into a run that differs in the occluder loop",
         {{Program::glow, true, 0, 0, 10},
          {Program::shape, false, 40, 0, 4},
          {Program::glow, false, 60, 0, 10},
          {Program::glow, true, 90, 0, 10}},
         {{Program::glow, true, 0, 4, 2}, {Program::shape, false, 0, 1, 1}, {Program::glow, false, 0, 2, 1}},
         {0, 90, 40, 60}},
    };
    for (const Case& c : cases) {
        // One shape run in the plan, so the records stay in the order given; the frame's runs name them.
        std::vector<Instance> in;
        std::vector<DrawPlan::Run> frame;
        for (const Given& g : c.runs) {
            frame.push_back({g.program, g.occluded, 0, uint32_t(in.size()), 1, g.side * g.side});
            in.push_back(square(g.x, g.y, g.side, mode(1)));
        }
        DrawPlan plan;
        plan.build(in, {}, 200, 200);
        ASSERT_EQ(plan.records.size(), in.size()) << c.what;
        plan.join(frame);
        ASSERT_EQ(frame.size(), c.joined.size()) << c.what;
        std::vector<float> order;
        for (size_t i = 0; i < frame.size(); ++i) {
            EXPECT_EQ(frame[i].program, c.joined[i].program) << c.what << " run " << i;
            EXPECT_EQ(frame[i].occluded, c.joined[i].occluded) << c.what << " run " << i;
            EXPECT_EQ(frame[i].first, c.joined[i].first) << c.what << " run " << i;
            EXPECT_EQ(frame[i].count, c.joined[i].count) << c.what << " run " << i;
            for (uint32_t r = frame[i].first; r < frame[i].first + frame[i].count; ++r)
                order.push_back(plan.records[r].bottom[0]);
        }
        EXPECT_EQ(order, c.order) << c.what;
    }
}

// A record that reaches no pixel centre makes no fragment and is left out; one that reaches one, even at
// its edge, is drawn.
TEST(DrawPlan, RecordsBetweenPixelCentresAreLeftOut) {
    auto rect = [](float x0, float y0, float x1, float y1) {
        Instance r = square(0, 0, 1, mode(1));
        r.bottom = {x0, y0, x1, y0};
        r.top = {x0, y1, x1, y1};
        return r;
    };
    struct Case {
        Instance record;
        float scale;
        bool drawn;
        const char* what;
    } cases[] = {
        {rect(10.6f, 10, 11.4f, 20), 1, false, "a sliver between columns 10 and 11"},
        {rect(10, 20.55f, 30, 21.45f), 1, false, "a sliver between rows"},
        {rect(10.6f, 10, 11.52f, 20), 1, true, "reaching the centre of column 11"},
        {rect(10.49f, 10, 10.51f, 20), 1, true, "around a column's centre"},
        {rect(10.6f, 10, 11.4f, 20), 2, true, "the same sliver at two pixels a point"},
        {rect(10.3f, 10, 10.45f, 20), 2, false, "between centres at two pixels a point"},
    };
    for (const Case& c : cases) {
        DrawPlan plan;
        plan.build({&c.record, 1}, {}, 100, 100, {c.scale, c.scale});
        EXPECT_EQ(plan.records.size(), c.drawn ? 1u : 0u) << c.what;
        EXPECT_EQ(plan.dropped, c.drawn ? 0u : 1u) << c.what;
    }
}

// A record joins an earlier run of its program only on its side of a group's edges: within the group, or
// outside it after it, so no record moves into or out of a group, nor past a group's picture.
TEST(DrawPlan, NoRecordJoinsARunAcrossAGroupsEdge) {
    const Float4 atlas{0.1f, 0, 0.2f, 1};
    auto at = [](float x, Float4 uv) { return square(x, 10, 4, uv); };
    const std::vector<Instance> in = {
        at(0, atlas),    // 0
        at(10, mode(1)), // 1 group 5
        at(20, atlas),   // 2 group 5: not into run 0
        at(30, mode(1)), // 3 group 5
        at(40, atlas),   // 4 group 5: joins record 2's run
        at(50, mode(1)), // 5
        at(60, atlas),   // 6 not into the group's run
    };
    const std::vector<RecordGroup> groups = {{5, 1, 4}};
    for (bool known : {false, true}) {
        DrawPlan plan;
        plan.build(in, {}, 100, 100, {1, 1}, groups, std::vector<uint8_t>{uint8_t(known)});
        if (known) {
            expectRuns(plan,
                       {{Program::atlas, false, 0, 0, 1},
                        {Program::shape, false, 0, 1, 1},
                        {Program::atlas, false, 0, 2, 1}},
                       "a known group");
            continue;
        }
        // Within the group record 3 joins record 1's run and record 4 record 2's.
        expectRuns(plan,
                   {{Program::atlas, false, 0, 0, 1},
                    {Program::shape, false, 0, 1, 2},
                    {Program::atlas, false, 0, 3, 2},
                    {Program::shape, false, 0, 5, 1},
                    {Program::atlas, false, 0, 6, 1}},
                   "a group");
        ASSERT_EQ(plan.groups.size(), 1u);
        EXPECT_EQ(plan.groups[0].first, 1u);
        EXPECT_EQ(plan.groups[0].count, 4u);
        EXPECT_EQ(plan.groups[0].runCount, 2u);
        const float order[] = {0, 10, 30, 20, 40, 50, 60};
        for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(plan.records[i].bottom[0], order[i]) << i;
    }
}

// A group's records make runs of their own, which no record outside it joins; its records and runs are
// told, with whether its pixels follow from its records alone. Groups out of order, empty or past the end
// are ignored, and one whose records are all left out is not listed but told apart, by its mark.
TEST(DrawPlan, GroupsHaveRunsOfTheirOwn) {
    std::vector<Instance> in = {
        square(0, 0, 4, mode(1)),     // 0 flat
        square(4, 0, 4, mode(1)),     // 1 group 7: flat
        square(8, 0, 4, mode(5)),     // 2 ribbon
        square(12, 0, 4, mode(1)),    // 3 flat, after the group
        square(16, 0, 4, mode(1)),    // 4 group 8: flat
        square(20, 0, 4, mode(4)),    // 5 drift: it follows the time too
        square(24, 0, 4, mode(1), 0), // 6 group 9: transparent, left out
        square(28, 0, 4, mode(1)),    // 7 group 10 ends the list
    };
    const std::vector<RecordGroup> groups = {{7, 1, 2},  {8, 4, 2},  {99, 3, 4}, {9, 6, 1},
                                             {11, 7, 0}, {10, 7, 5}, {10, 7, 1}};
    DrawPlan plan;
    plan.build(in, {}, 100, 100, {1, 1}, groups);
    expectRuns(plan,
               {{Program::shape, false, 0, 0, 1},
                {Program::shape, false, 0, 1, 2},
                {Program::shape, false, 0, 3, 1},
                {Program::shape, false, 0, 4, 1},
                {Program::drift, false, 0, 5, 1},
                {Program::shape, false, 0, 6, 1}},
               "groups");
    ASSERT_EQ(plan.groups.size(), 3u);
    // key, first record, records, first run, runs, standalone
    const std::array<std::tuple<uint64_t, uint32_t, uint32_t, uint32_t, uint32_t, bool>, 3> want{
        {{7, 1, 2, 1, 1, true}, {8, 4, 2, 3, 2, false}, {10, 6, 1, 5, 1, true}}};
    for (size_t k = 0; k < want.size(); ++k) {
        const DrawPlan::Group& g = plan.groups[k];
        EXPECT_EQ(std::tuple(g.key, g.first, g.count, g.firstRun, g.runCount, g.standalone), want[k]) << k;
    }
    EXPECT_EQ(plan.blank, std::vector<uint32_t>{3});

    // A group the caller knows (by its mark) is listed in its place with no records: they are left out.
    plan.build(in, {}, 100, 100, {1, 1}, groups, std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0});
    expectRuns(plan,
               {{Program::shape, false, 0, 0, 1},
                {Program::shape, false, 0, 1, 1},
                {Program::shape, false, 0, 2, 1},
                {Program::drift, false, 0, 3, 1},
                {Program::shape, false, 0, 4, 1}},
               "a known group");
    ASSERT_EQ(plan.groups.size(), 3u);
    EXPECT_TRUE(plan.groups[0].known);
    EXPECT_EQ(plan.groups[0].mark, 0u);
    EXPECT_EQ(plan.groups[0].count, 0u);
    EXPECT_EQ(plan.groups[0].firstRun, 1u);
    EXPECT_EQ(plan.groups[0].runCount, 0u);
    EXPECT_EQ(plan.groups[1].first, 2u);
    EXPECT_EQ(plan.groups[2].mark, 6u);
    EXPECT_EQ(plan.blank, std::vector<uint32_t>{3});
    // Known, it is not planned: not told as left out either.
    plan.build(in, {}, 100, 100, {1, 1}, groups, std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0});
    EXPECT_TRUE(plan.blank.empty());
    EXPECT_EQ(plan.dropped, 0u);
}

// A held group, its records apart from the list, is planned just as the same records in the list would be:
// records, runs, occluder lists and groups, known or not, the group that ends the list and two held groups
// in one place included.
TEST(DrawPlan, AHeldGroupPlansAsItsRecordsInTheList) {
    const std::vector<Instance> list = {
        square(0, 0, 4, mode(1)),             // 0 flat
        square(4, 0, 4, mode(1), 1, 1),       // 1 group 7: behind the occluder, dropped
        square(40, 40, 4, mode(6), 1, 1),     // 2 group 7: glow, clear of it
        square(8, 0, 4, mode(5), 1, 1),       // 3 group 7: ribbon over its edge
        square(60, 0, 4, mode(7)),            // 4 group 8: wire
        square(12, 0, 4, {0.1f, 0, 0.2f, 1}), // 5 atlas sprite
        square(70, 70, 4, mode(1)),           // 6 group 9 ends the list
        square(80, 70, 4, mode(6)),           // 7 group 9
    };
    const std::vector<Float4> occluders = {{6, 2, 4, 4}};
    const std::vector<RecordGroup> inList = {{7, 1, 3}, {8, 4, 1}, {9, 6, 2}};
    const std::vector<Instance> own = {list[0], list[5]};
    const std::vector<RecordGroup> held = {
        {7, 1, 3, 1, &list[1]}, {8, 1, 1, 2, &list[4]}, {9, 2, 2, 3, &list[6]}};
    for (const std::vector<uint8_t>& known :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 0, 0}, std::vector<uint8_t>{0, 1, 1}}) {
        DrawPlan a, b;
        a.build(list, occluders, 100, 100, {1, 1}, inList, known);
        b.build(own, occluders, 100, 100, {1, 1}, held, known);
        const std::string what = "known " + std::to_string(known.empty() ? -1 : known[0] + 2 * known[1]);
        ASSERT_EQ(a.records.size(), b.records.size()) << what;
        EXPECT_EQ(std::memcmp(a.records.data(), b.records.data(), a.records.size() * sizeof(Instance)), 0)
            << what;
        EXPECT_EQ(a.occluders, b.occluders) << what;
        EXPECT_EQ(a.dropped, b.dropped) << what;
        ASSERT_EQ(a.runs.size(), b.runs.size()) << what;
        for (size_t k = 0; k < a.runs.size(); ++k)
            EXPECT_EQ(std::tuple(a.runs[k].program, a.runs[k].occluded, a.runs[k].first, a.runs[k].count),
                      std::tuple(b.runs[k].program, b.runs[k].occluded, b.runs[k].first, b.runs[k].count))
                << what << " run " << k;
        ASSERT_EQ(a.groups.size(), b.groups.size()) << what;
        for (size_t k = 0; k < a.groups.size(); ++k) {
            const DrawPlan::Group &g = a.groups[k], &h = b.groups[k];
            EXPECT_EQ(std::tuple(g.key, g.first, g.count, g.firstRun, g.runCount, g.known, g.mark),
                      std::tuple(h.key, h.first, h.count, h.firstRun, h.runCount, h.known, h.mark))
                << what << " group " << k;
        }
    }
}
