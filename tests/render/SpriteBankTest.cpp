#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeTextureMaker.h"
#include "core/Log.h"
#include "render/Canvas.h"
#include "render/EngineFailure.h"
#include "render/SpriteBank.h"

using namespace kestrove;

namespace {
SpriteBank::Tile tile(std::string key, int w, int h) {
    return {std::move(key), Picture(w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 255))};
}

// The atlas rectangle of a key in pixels: x, y, width, height.
std::array<int, 4> pixelRect(const SpriteBank& bank, std::string_view key) {
    const Float4 r = *bank.lookup(key);
    const float W = float(bank.atlasWidth), H = float(bank.atlasHeight);
    return {int(std::lround(r[0] * W)), int(std::lround(r[1] * H)), int(std::lround((r[2] - r[0]) * W)),
            int(std::lround((r[3] - r[1]) * H))};
}
} // namespace

TEST(SpriteBank, BuiltInsOnlyMakeTheReferenceAtlas) {
    SpriteBank bank;
    FakeTextureMaker gpu;
    bank.finish(gpu);
    ASSERT_TRUE(bank.isFinished());
    EXPECT_EQ(gpu.width, 2048);
    EXPECT_EQ(gpu.height, 100);
    EXPECT_EQ(pixelRect(bank, "@glow"), (std::array<int, 4>{2, 2, 96, 96}));
    EXPECT_EQ(pixelRect(bank, "@dot"), (std::array<int, 4>{102, 2, 64, 64}));
    EXPECT_EQ(pixelRect(bank, "@star"), (std::array<int, 4>{170, 2, 64, 64}));
    EXPECT_TRUE(bank.tiles.empty());

    // Painted sprites arrive 1:1: the dot is opaque at its centre and clear in its corners, the star's arms
    // are filled while its corners stay clear, the glow fades to nothing at its rim.
    EXPECT_EQ(gpu.alpha(102 + 32, 2 + 32), 255);
    EXPECT_EQ(gpu.alpha(102 + 1, 2 + 1), 0);
    EXPECT_EQ(gpu.alpha(102 + 62, 2 + 62), 0);
    EXPECT_EQ(gpu.alpha(170 + 32, 2 + 32), 255);
    EXPECT_EQ(gpu.alpha(170 + 32, 2 + 16), 255);
    EXPECT_EQ(gpu.alpha(170 + 20, 2 + 20), 0);
    EXPECT_EQ(gpu.alpha(170 + 4, 2 + 4), 0);
    EXPECT_GT(gpu.alpha(2 + 48, 2 + 48), 240);
    EXPECT_EQ(gpu.alpha(2 + 2, 2 + 2), 0);
    // Margins stay empty.
    EXPECT_EQ(gpu.alpha(0, 50), 0);
    EXPECT_EQ(gpu.alpha(100, 50), 0);
}

TEST(SpriteBank, ShelfPacking) {
    struct Case {
        const char* what;
        std::vector<std::array<int, 2>> sizes; // width, height in order of addition
        int width, height;
        std::vector<std::array<int, 2>> at; // top-left of each tile, in order of addition
    } cases[] = {
        {"a wide tile sets the width and sits alone",
         {{3000, 10}, {50, 20}},
         3004,
         2 + 20 + 4 + 10 + 2,
         {{2, 26}, {2, 2}}},
        {"equal heights keep their order", {{10, 8}, {20, 8}, {30, 8}}, 2048, 12, {{2, 2}, {16, 2}, {40, 2}}},
        // After the first tile x = 2 + 1000 + 4 = 1006; 1006 + 1040 + 2 = 2048 still fits.
        {"exact fit stays on the shelf", {{1000, 5}, {1040, 5}}, 2048, 9, {{2, 2}, {1006, 2}}},
        {"one pixel more starts a shelf", {{1000, 5}, {1041, 5}}, 2048, 2 + 5 + 4 + 5 + 2, {{2, 2}, {2, 11}}},
        {"tallest first", {{10, 5}, {10, 30}}, 2048, 34, {{16, 2}, {2, 2}}},
        // The third fits nowhere beside the first two; under the second it lies higher than under the first.
        {"a short tile goes under a shorter neighbour rather than a new row",
         {{1000, 40}, {1040, 10}, {1040, 10}},
         2048,
         44,
         {{2, 2}, {1006, 2}, {1006, 16}}},
        {"no tiles", {}, 2048, 4, {}},
    };
    for (const Case& c : cases) {
        std::vector<SpriteBank::Tile> tiles;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            tiles.push_back(tile("t" + std::to_string(i), c.sizes[i][0], c.sizes[i][1]));
        const SpriteBank::Layout layout = SpriteBank::pack(tiles);
        EXPECT_EQ(layout.width, c.width) << c.what;
        EXPECT_EQ(layout.height, c.height) << c.what;
        ASSERT_EQ(layout.places.size(), c.at.size()) << c.what;
        for (const SpriteBank::Placement& p : layout.places)
            EXPECT_EQ((std::array<int, 2>{p.x, p.y}), c.at[p.tile]) << c.what << " tile " << p.tile;
    }
}

// Tiles of many sizes (about the artwork's mix: a few large sheets of sprites, many small ones) lie inside
// the atlas, 2 pixels from its edges and 4 from each other, and fill most of what it holds.
TEST(SpriteBank, PackedTilesKeepTheirSpacingAndFillTheAtlas) {
    std::vector<SpriteBank::Tile> tiles;
    uint32_t seed = 7;
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    for (int i = 0; i < 4; ++i)
        tiles.push_back(tile("big" + std::to_string(i), next(200, 420), next(90, 310)));
    for (int i = 0; i < 60; ++i)
        tiles.push_back(tile("small" + std::to_string(i), next(10, 130), next(12, 70)));
    const SpriteBank::Layout layout = SpriteBank::pack(tiles);
    ASSERT_EQ(layout.places.size(), tiles.size());
    long area = 0;
    for (size_t a = 0; a < layout.places.size(); ++a) {
        const SpriteBank::Placement& p = layout.places[a];
        const int w = tiles[p.tile].image.width(), h = tiles[p.tile].image.height();
        area += long(w + 4) * (h + 4);
        EXPECT_GE(p.x, 2);
        EXPECT_GE(p.y, 2);
        EXPECT_LE(p.x + w + 2, layout.width);
        EXPECT_LE(p.y + h + 2, layout.height);
        for (size_t b = a + 1; b < layout.places.size(); ++b) {
            const SpriteBank::Placement& q = layout.places[b];
            const int qw = tiles[q.tile].image.width(), qh = tiles[q.tile].image.height();
            const bool apart =
                p.x + w + 4 <= q.x || q.x + qw + 4 <= p.x || p.y + h + 4 <= q.y || q.y + qh + 4 <= p.y;
            EXPECT_TRUE(apart) << "tiles " << p.tile << " and " << q.tile;
        }
    }
    EXPECT_GT(double(area) / (double(layout.width) * layout.height), 0.8) << "height " << layout.height;
}

TEST(SpriteBank, FinishRunsOnceAndLaterDuplicateWins) {
    SpriteBank bank;
    bank.paint("twice", 10, 40, [](PaintContext& g) { g.fillRect({0, 0, 10, 40}, RGBA::white); });
    bank.paint("twice", 12, 12, [](PaintContext& g) { g.fillRect({0, 0, 12, 12}, RGBA::white); });
    FakeTextureMaker gpu;
    bank.finish(gpu);
    EXPECT_EQ(pixelRect(bank, "twice")[2], 12);
    const auto uv = bank.uv;

    bank.finish(gpu);
    bank.paint("late", 8, 8, [](PaintContext& g) { g.fillRect({0, 0, 8, 8}, RGBA::white); });
    EXPECT_EQ(gpu.calls, 1);
    EXPECT_EQ(bank.uv, uv);
    EXPECT_TRUE(bank.tiles.empty());
}

TEST(SpriteBank, FailuresLeaveNoTexture) {
    {
        SpriteBank bank;
        FakeTextureMaker gpu;
        gpu.maxSide = 1024; // smaller than the minimum atlas width
        try {
            bank.finish(gpu);
            FAIL() << "no failure";
        } catch (const EngineFailure& e) {
            EXPECT_EQ(e.message(), SpriteBank::allocateFailure);
        }
        EXPECT_EQ(gpu.calls, 0);
        EXPECT_FALSE(bank.isFinished());
        // A retry with a capable GPU succeeds and adds the built-ins only once.
        gpu.maxSide = 4096;
        bank.finish(gpu);
        EXPECT_EQ(gpu.height, 100);
    }
    {
        SpriteBank bank;
        FakeTextureMaker gpu;
        gpu.fail = true;
        EXPECT_THROW(bank.finish(gpu), EngineFailure);
        EXPECT_FALSE(bank.isFinished());
        EXPECT_TRUE(bank.uv.empty());
    }
}

TEST(SpriteBank, UnreadableResourcesGoToMissingSilently) {
    std::vector<std::string> log;
    setLogSink([&](std::string_view line) { log.emplace_back(line); });
    SpriteBank bank;
    for (const char* name : {"no-such-picture", "../toy-tree", "", "a/b"}) bank.addImage("gone", name);
    EXPECT_TRUE(bank.tiles.empty());
    EXPECT_TRUE(bank.missing.contains("gone"));

    FakeTextureMaker gpu;
    bank.finish(gpu);
    Canvas canvas(bank, {100, 100});
    canvas.sprite("gone", {10, 10}, {5, 5});
    EXPECT_TRUE(canvas.commands.empty());
    EXPECT_TRUE(log.empty());
    setLogSink(nullptr);
}

TEST(SpriteBank, BitmapsThatCannotBeMadeAreSkipped) {
    SpriteBank bank;
    bool ran = false;
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {PaintContext::maxSide + 1, 4}})
        bank.paint("bad", w, h, [&](PaintContext&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(bank.tiles.empty());
    EXPECT_FALSE(bank.missing.contains("bad"));
}

// A sprite painted inside a clear margin is drawn without the part of the margin its filtering never reaches:
// the atlas has one level, so two pixels of it are kept beside the painting. Built-ins are drawn whole.
TEST(SpriteBank, SpritesLeaveOutTheClearMarginsOfTheirPictures) {
    SpriteBank bank;
    auto block = [&](const std::string& key, int w, int h, CGRect painted) {
        bank.paint(key, w, h, [painted](PaintContext& g) { g.fillRect(painted, RGBA::white); });
    };
    block("inside", 40, 20, {10, 3, 20, 12}); // painted x 10...30, y 3...15
    block("edge", 20, 20, {1, 1, 18, 18});
    block("twice", 40, 20, {10, 3, 20, 12});
    block("twice", 40, 20, {0, 0, 40, 20});
    block("@mark", 40, 20, {10, 3, 20, 12});
    FakeTextureMaker gpu;
    bank.finish(gpu);
    ASSERT_NE(bank.insetOf("inside"), nullptr);
    EXPECT_EQ(*bank.insetOf("inside"), (Float4{8.f / 40, 1.f / 20, 8.f / 40, 3.f / 20}));
    EXPECT_EQ(bank.insetOf("edge"), nullptr);
    EXPECT_EQ(bank.insetOf("twice"), nullptr) << "the later picture's margins";
    EXPECT_EQ(bank.insetOf("@mark"), nullptr);

    // The quad is the part of the whole one that holds the rest of the picture, its texture cut to match.
    auto drawn = [&](std::string_view key, CGFloat angle) {
        Canvas c(bank, {200, 200});
        c.begin(c.size, nullptr, {});
        c.sprite(key, {100, 80}, {60, 30}, angle, RGBA::white.withAlpha(0.5f));
        return c.commands.at(0);
    };
    const Float4 inset = *bank.insetOf("inside");
    for (CGFloat angle : {0.0, 0.7}) {
        const Instance cut = drawn("inside", angle);
        const Float4 keep = bank.insets.at("inside");
        bank.insets.clear();
        const Instance whole = drawn("inside", angle);
        bank.insets["inside"] = keep;
        // The whole quad's point at shares (a, b) of its width from the left and its height from the bottom.
        auto at = [&](double a, double b, size_t k) {
            return whole.bottom[k] + a * (whole.bottom[k + 2] - whole.bottom[k]) +
                   b * (whole.top[k] - whole.bottom[k]);
        };
        const double a0 = inset[0], a1 = 1 - inset[2], b0 = inset[3], b1 = 1 - inset[1];
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(cut.bottom[k], at(a0, b0, k), 1e-3) << angle;
            EXPECT_NEAR(cut.bottom[k + 2], at(a1, b0, k), 1e-3) << angle;
            EXPECT_NEAR(cut.top[k], at(a0, b1, k), 1e-3) << angle;
            EXPECT_NEAR(cut.top[k + 2], at(a1, b1, k), 1e-3) << angle;
        }
        const float du = whole.uv[2] - whole.uv[0], dv = whole.uv[3] - whole.uv[1];
        EXPECT_FLOAT_EQ(cut.uv[0], whole.uv[0] + du * inset[0]);
        EXPECT_FLOAT_EQ(cut.uv[1], whole.uv[1] + dv * inset[1]);
        EXPECT_FLOAT_EQ(cut.uv[2], whole.uv[2] - du * inset[2]);
        EXPECT_FLOAT_EQ(cut.uv[3], whole.uv[3] - dv * inset[3]);
        EXPECT_EQ(cut.color1, whole.color1);
    }
}
