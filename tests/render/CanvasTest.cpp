#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Log.h"
#include "render/Canvas.h"

using namespace kestrove;

namespace {
struct CanvasFixture : ::testing::Test {
    SpriteBank bank;
    Canvas canvas{bank, {200, 100}};
    std::vector<std::string> log;
    void SetUp() override {
        bank.uv["@dot"] = {0.1f, 0.2f, 0.3f, 0.4f};
        setLogSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override { setLogSink(nullptr); }
};
} // namespace

TEST_F(CanvasFixture, BeginKeepsFirst64Occluders) {
    std::vector<Canvas::Occluder> occ;
    for (int i = 0; i < 70; ++i) occ.push_back({float(i), 0, 1, 1});
    canvas.depthLimit = 7;
    canvas.begin({300, 150}, nullptr, occ);
    ASSERT_EQ(canvas.occluders.size(), 64u);
    EXPECT_EQ(canvas.occluders[63][0], 63.f);
    EXPECT_EQ(canvas.depthLimit, 0);
    EXPECT_EQ(canvas.size, (CGSize{300, 150}));
    EXPECT_TRUE(canvas.commands.empty());
    EXPECT_GE(canvas.commands.capacity(), Canvas::reservedRecords);
}

TEST_F(CanvasFixture, DepthLimitAndAlphaPacking) {
    struct Case {
        int limit;
        float alpha;
        int wantLimit;
        float wantAlpha;
    } cases[] = {
        {300, 0.5f, 255, 0.5f}, {-1, 0.5f, 0, 0.5f}, {3, 2.f, 3, 1.f}, {3, NAN, 3, 0.f}, {3, -1.f, 3, 0.f}};
    for (const auto& c : cases) {
        canvas.begin({200, 100}, nullptr, {});
        canvas.depthLimit = c.limit;
        canvas.surface(Canvas::plain, RGBA(1, 1, 1, c.alpha));
        ASSERT_EQ(canvas.commands.size(), 1u);
        auto [alpha, limit] = Canvas::unpackAlpha(canvas.commands[0].color1[3]);
        EXPECT_EQ(limit, c.wantLimit);
        EXPECT_FLOAT_EQ(alpha, c.wantAlpha);
        EXPECT_TRUE(std::isfinite(canvas.commands[0].color0[3])); // no NaN reaches a record
    }
}

TEST_F(CanvasFixture, RibbonSegments) {
    std::vector<CGPoint> one{{0, 0}};
    canvas.ribbon(one, 2, RGBA::white);
    EXPECT_TRUE(canvas.commands.empty());
    std::vector<CGPoint> pts{{0, 0}, {10, 0}, {10, 0}, {20, 0}};
    canvas.ribbon(pts, 3, RGBA::white);
    ASSERT_EQ(canvas.commands.size(), 3u);
    const Instance& r = canvas.commands[0];
    EXPECT_FLOAT_EQ(r.uv[0], -5);
    EXPECT_FLOAT_EQ(r.uv[1], 4);
    // Travelling +x: the offset points to the right (down), half width 2.
    EXPECT_FLOAT_EQ(r.bottom[1], -2);
    EXPECT_FLOAT_EQ(r.top[1], 2);
    for (const auto& c : canvas.commands)
        for (float v : c.bottom) EXPECT_TRUE(std::isfinite(v));
}

// A ribbon with a core is one record a segment, its core packed into the ribbon's mode; a core it cannot
// hold (as wide as the ribbon, under a ribbon that does not show or over four times as opaque as it) is drawn
// as a ribbon of its own.
TEST_F(CanvasFixture, CoredRibbonPacksItsCore) {
    const std::vector<CGPoint> pts{{0, 0}, {10, 0}, {20, 0}};
    canvas.ribbon(pts, 3, RGBA::rgb8(20, 40, 60, 0.8f), 1, RGBA::rgb8(200, 100, 50, 0.6f));
    ASSERT_EQ(canvas.commands.size(), 2u);
    const Instance& r = canvas.commands[0];
    EXPECT_FLOAT_EQ(r.uv[0], -5);
    EXPECT_FLOAT_EQ(r.uv[1], 4);
    EXPECT_FLOAT_EQ(r.uv[2], 191 + 0.5f); // 255 x 0.6 / 0.8, rounded; core width + 1 over 4
    EXPECT_FLOAT_EQ(r.uv[3], 65536.f * 200 + 256.f * 100 + 50);
    EXPECT_FLOAT_EQ(r.bottom[1], -2);
    EXPECT_FLOAT_EQ(r.top[1], 2);

    struct Case {
        CGFloat coreWidth;
        RGBA ribbon, core;
        size_t records;
    };
    const Case cases[] = {
        {3, RGBA::white, RGBA::white, 4},                 // as wide: two ribbons
        {4, RGBA::white, RGBA::white, 4},                 // wider
        {1, RGBA::white.withAlpha(0), RGBA::white, 4},    // the ribbon does not show
        {1, RGBA::white.withAlpha(0.1f), RGBA::white, 4}, // ten times the ribbon's alpha
        {1, RGBA::white, RGBA::white.withAlpha(0), 2},    // no core to draw
        {0, RGBA::white, RGBA::white, 2},
        {1, RGBA::white.withAlpha(0.25f), RGBA::white, 2}, // four times fits
    };
    for (const Case& c : cases) {
        canvas.commands.clear();
        canvas.ribbon(pts, 3, c.ribbon, c.coreWidth, c.core);
        EXPECT_EQ(canvas.commands.size(), c.records) << "core width " << c.coreWidth;
        if (c.records == 2 && c.coreWidth > 0 && c.core.a() > 0) {
            EXPECT_FLOAT_EQ(canvas.commands[0].uv[2], 1020.5f);
        }
    }
}

TEST_F(CanvasFixture, SnowDriftBlocks) {
    std::vector<CGFloat> crest(361, 5), shortCrest(360, 5);
    std::vector<std::vector<Canvas::LanePair>> lanes{std::vector<Canvas::LanePair>(361, {1, 2}),
                                                     std::vector<Canvas::LanePair>(10, {1, 2})};
    canvas.snow(crest, lanes, 0, RGBA::white, 1);
    canvas.snow(shortCrest, lanes, 1, RGBA::white, 1);
    EXPECT_TRUE(canvas.commands.empty());
    EXPECT_TRUE(canvas.drifts.empty());
    canvas.snow(crest, lanes, 2, RGBA(1, 1, 1, 0.5f), 0.7);
    ASSERT_EQ(canvas.commands.size(), 1u);
    EXPECT_EQ(canvas.drifts.size(), 2u * 361);
    EXPECT_FLOAT_EQ(canvas.commands[0].uv[1], 0);
    EXPECT_FLOAT_EQ(canvas.commands[0].uv[2], 1); // the short row is skipped
    EXPECT_FLOAT_EQ(canvas.commands[0].color0[3], 0.5f);
    canvas.snow(crest, {}, 1, RGBA::white, 1);
    EXPECT_FLOAT_EQ(canvas.commands[1].uv[1], 722); // 361 x (1 + 1)
    EXPECT_FLOAT_EQ(canvas.commands[1].uv[2], 0);
}

// A drift's record spans the band it can show in: with lanes the whole canvas; without, up to its crest
// and the noise's reach, and down to where what is drawn over it hides it. One that cannot show is left out.
TEST_F(CanvasFixture, ADriftSpansOnlyWhereItCanShow) {
    const float h = float(canvas.size.height);
    std::vector<CGFloat> crest(361, 40), below(361, -10);
    crest[100] = 55; // a step: its slope widens the edge
    const std::vector<std::vector<Canvas::LanePair>> lanes{std::vector<Canvas::LanePair>(361, {10, 20})};
    struct Case {
        const char* what;
        const std::vector<CGFloat>& crest;
        bool lanes;
        CGFloat hiddenBelow;
        float bottom, top; // NaN: no record
    } cases[] = {
        {"with lanes", crest, true, 0, 0, h},
        {"without", crest, false, 0, 0,
         float(55 + 0.1 * std::sqrt(1 + std::pow(15 / (canvas.size.width / 360), 2)) + 3.95)},
        {"hidden below", crest, false, 12, 12, -1},
        {"below the canvas", below, false, 0, NAN, NAN},
        {"hidden wholly", crest, false, 500, NAN, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.begin(canvas.size, nullptr, {});
        canvas.snow(c.crest, c.lanes ? std::span(lanes) : std::span<const std::vector<Canvas::LanePair>>(), 1,
                    RGBA::white, 1, c.hiddenBelow);
        if (std::isnan(c.top)) {
            EXPECT_TRUE(canvas.commands.empty());
            EXPECT_TRUE(canvas.drifts.empty());
            continue;
        }
        ASSERT_EQ(canvas.commands.size(), 1u);
        const Instance& r = canvas.commands[0];
        EXPECT_FLOAT_EQ(r.bottom[1], c.bottom);
        if (c.top >= 0) {
            EXPECT_NEAR(r.top[1], c.top, 1e-3);
        }
        EXPECT_EQ(r.top[1], r.top[3]);
        EXPECT_FLOAT_EQ(r.top[2], float(canvas.size.width));
    }
    EXPECT_NEAR(Canvas::driftOpaqueBelow(crest), 40 - 1.2 - 3.95, 1e-9);
    EXPECT_EQ(Canvas::driftOpaqueBelow(below), 0);
}

TEST_F(CanvasFixture, ClipAndFadeTouchOnlyTheTail) {
    canvas.depthLimit = 5;
    for (int i = 0; i < 4; ++i) canvas.surface(Canvas::plain, RGBA(1, 1, 1, 0.8f));
    canvas.clip(4, {1, 2});  // from == count: nothing
    canvas.clip(99, {1, 2}); // past the end is clamped
    for (const auto& r : canvas.commands) EXPECT_EQ(r.clipX, (Float2{0, 0}));
    canvas.clip(2, {10, 20});
    EXPECT_EQ(canvas.commands[1].clipX, (Float2{0, 0}));
    EXPECT_EQ(canvas.commands[3].clipX, (Float2{10, 20}));

    const float before = canvas.commands[3].color1[3];
    canvas.fade(0, 1.0);
    canvas.fade(0, 0.9995);
    EXPECT_EQ(canvas.commands[3].color1[3], before);
    canvas.fade(2, 0.5);
    EXPECT_FLOAT_EQ(canvas.commands[1].color0[3], 0.8f);
    EXPECT_FLOAT_EQ(canvas.commands[2].color0[3], 0.4f);
    auto [alpha, limit] = Canvas::unpackAlpha(canvas.commands[2].color1[3]);
    EXPECT_NEAR(alpha, 0.4f, 1e-5);
    EXPECT_EQ(limit, 5);
    canvas.fade(0, -0.5);
    auto [a0, l0] = Canvas::unpackAlpha(canvas.commands[0].color1[3]);
    EXPECT_EQ(a0, 0.f);
    EXPECT_EQ(l0, 5);
}

TEST_F(CanvasFixture, SpriteLookupAndMissingLog) {
    canvas.sprite("nothing", {0, 0}, {10, 10}, 0, RGBA(1, 1, 1, 0.0005f)); // invisible: not looked up
    EXPECT_TRUE(bank.missing.empty());
    canvas.sprite("nothing", {0, 0}, {10, 10});
    canvas.sprite("nothing", {0, 0}, {10, 10});
    EXPECT_TRUE(canvas.commands.empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Missing artwork: nothing");

    canvas.sprite("@dot", {50, 50}, {20, 10}, M_PI / 2, RGBA(1, 1, 1, 3));
    ASSERT_EQ(canvas.commands.size(), 1u);
    const Instance& r = canvas.commands[0];
    EXPECT_EQ(r.uv, (Float4{0.1f, 0.2f, 0.3f, 0.4f}));
    // Rotated a quarter turn: lower-left corner at c - r - u = (50 + 5, 50 - 10).
    EXPECT_NEAR(r.bottom[0], 55, 1e-4);
    EXPECT_NEAR(r.bottom[1], 40, 1e-4);
    EXPECT_FLOAT_EQ(Canvas::unpackAlpha(r.color1[3]).first, 1.f);
    canvas.sprite("@dot", {50, 50}, {0, 10});
    EXPECT_EQ(canvas.commands.size(), 1u);
}

TEST(Smooth, Ramp) {
    EXPECT_EQ(smooth(-1), 0);
    EXPECT_EQ(smooth(NAN), 0);
    EXPECT_EQ(smooth(2), 1);
    EXPECT_DOUBLE_EQ(smooth(0.5), 0.5);
    EXPECT_DOUBLE_EQ(smooth(0.25), 0.25 * 0.25 * 2.5);
}

// Groups list the records appended between their marks; an empty one is not listed, a group begun while
// another is open ends that one, and a new frame starts with none open.
TEST_F(CanvasFixture, GroupsMarkTheRecordsBetweenTheirMarks) {
    canvas.begin({200, 100}, nullptr, {});
    auto record = [&] { canvas.append({0, 0, 1, 0}, {0, 1, 1, 1}, Canvas::plain, RGBA::white, RGBA::white); };
    record();
    canvas.beginGroup(5);
    record();
    record();
    canvas.endGroup();
    canvas.beginGroup(6); // nothing appended
    canvas.endGroup();
    canvas.endGroup(); // none open
    canvas.beginGroup(7);
    record();
    canvas.beginGroup(8);
    record();
    record();
    canvas.beginGroup(9); // left open by the frame
    record();
    ASSERT_EQ(canvas.groups.size(), 3u);
    const std::vector<std::array<uint64_t, 3>> want{{5, 1, 2}, {7, 3, 1}, {8, 4, 2}};
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(canvas.groups[k].key, want[k][0]) << k;
        EXPECT_EQ(canvas.groups[k].first, want[k][1]) << k;
        EXPECT_EQ(canvas.groups[k].count, want[k][2]) << k;
    }
    canvas.begin({200, 100}, nullptr, {});
    record();
    canvas.endGroup();
    EXPECT_TRUE(canvas.groups.empty());
}

// A group drawn with a version is held on the next frame at that version alone: its records as the frame
// left them (a fade laid over them after the group ended included), in their place among the frame's own.
// Groups without a version, with a sprite (whose texture may move), not drawn on the last frame, or drawn
// while holding is off are not held.
TEST_F(CanvasFixture, HeldGroupsAreTheRecordsDrawnAtTheirVersion) {
    auto record = [&](float x) {
        canvas.append({x, 0, x + 1, 0}, {x, 1, x + 1, 1}, Canvas::plain, RGBA::white, RGBA::white);
    };
    auto frame = [&](bool held) {
        canvas.begin({200, 100}, nullptr, {});
        record(0);
        canvas.beginGroup(5, 11);
        record(1);
        canvas.glow({2, 2}, {2, 2});
        canvas.endGroup();
        canvas.fade(1, 0.5);
        canvas.beginGroup(6);
        record(3);
        canvas.beginGroup(7, 12);
        canvas.sprite("@dot", {4, 4}, {1, 1});
        canvas.endGroup();
        EXPECT_EQ(canvas.holdGroup(5, 11), held);
    };
    frame(false);
    const std::vector<Instance> drawn(canvas.commands.begin() + 1, canvas.commands.begin() + 3);

    canvas.begin({200, 100}, nullptr, {});
    EXPECT_TRUE(canvas.empty());
    EXPECT_FALSE(canvas.holdGroup(5, 12));
    EXPECT_FALSE(canvas.holdGroup(6, 0));
    EXPECT_FALSE(canvas.holdGroup(7, 12));
    record(10);
    ASSERT_TRUE(canvas.holdGroup(5, 11));
    record(11);
    ASSERT_EQ(canvas.groups.size(), 1u);
    const RecordGroup& g = canvas.groups[0];
    EXPECT_EQ(g.key, 5u);
    EXPECT_EQ(g.first, 1u);
    ASSERT_EQ(g.count, 2u);
    EXPECT_EQ(std::memcmp(g.held, drawn.data(), sizeof(Instance) * 2), 0);
    EXPECT_EQ(canvas.recordCount(), 4u);
    std::vector<Instance> all;
    canvas.records(all);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].bottom[0], 10);
    EXPECT_EQ(std::memcmp(&all[1], drawn.data(), sizeof(Instance) * 2), 0);
    EXPECT_EQ(all[3].bottom[0], 11);

    canvas.begin({200, 100}, nullptr, {}); // held last frame: still held
    EXPECT_TRUE(canvas.holdGroup(5, 11));
    EXPECT_FALSE(canvas.empty());
    canvas.begin({200, 100}, nullptr, {}); // drawn neither way last frame: gone
    canvas.begin({200, 100}, nullptr, {});
    EXPECT_FALSE(canvas.holdGroup(5, 11));

    canvas.holdGroups = false;
    frame(false);
    canvas.begin({200, 100}, nullptr, {});
    EXPECT_FALSE(canvas.holdGroup(5, 11));
}
