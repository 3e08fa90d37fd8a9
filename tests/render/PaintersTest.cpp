/*
 * Paints the atmosphere, folk, yeti, sleigh and tree sprites into one atlas and reads the result
 * back as pixels, so the checks need no GPU. The fixture registers the sprites, then finishing the
 * bank hands the atlas to the fake texture maker, whose copy the size and alpha helpers read
 * through the bank's rectangles. The tests built on it probe sizes, opaque and clear points, the
 * glow's falloff and the pieces cut from the tree. The last test needs no atlas and checks how a
 * list of coordinates becomes a path.
 */
#include <gtest/gtest.h>

#include <string>

#include "FakeTextureMaker.h"
#include "render/FolkArt.h"
#include "render/SleighArt.h"
#include "render/SpriteBank.h"
#include "render/TreeArt.h"
#include "render/YetiArt.h"
#include "render/gpu/ShaderMath.h"
#include "world/Atmosphere.h"

using namespace kestrove;

namespace {
struct Painted : ::testing::Test {
    SpriteBank bank;
    FakeTextureMaker gpu;
    void SetUp() override {
        Atmosphere::registerSprites(bank);
        FolkArt::registerSprites(bank);
        YetiArt::registerSprites(bank);
        SleighArt::registerSprites(bank);
        TreeArt::registerSprites(bank);
        bank.addImage("lift.cabin", "lift-cabin");
        // Has to come after every registration: a picture added later gets no place in the atlas.
        bank.finish(gpu);
    }
    // The sprite's size in pixels.
    std::array<int, 2> size(std::string_view key) const {
        // The key must be in the bank, since the lookup is dereferenced without a check.
        const Float4 r = *bank.lookup(key);
        // Edges are shares of the atlas, so a product can land just under a whole number; rounding
        // keeps 47.999 at 48 where truncation would give 47.
        return {int(std::lround((r[2] - r[0]) * float(gpu.width))),
                int(std::lround((r[3] - r[1]) * float(gpu.height)))};
    }
    // Alpha of the sprite's pixel (x, y), y from its top.
    int alpha(std::string_view key, int x, int y) const {
        const Float4 r = *bank.lookup(key);
        return gpu.alpha(int(std::lround(r[0] * float(gpu.width))) + x,
                         int(std::lround(r[1] * float(gpu.height))) + y);
    }
};
} // namespace

TEST_F(Painted, EverySpriteHasItsSizeAndShape) {
    struct Case {
        std::string key;
        int w, h;
        std::array<int, 2> inside, outside;
        // Lowest alpha accepted at the inside point; a row may lower it, as the bokeh does to 150.
        int minInside = 250;
    } cases[] = {
        {"atmo.flakeSoft", 48, 48, {24, 24}, {1, 1}},
        {"atmo.flakeCrystal", 64, 64, {32, 32}, {2, 2}},
        {"atmo.flakeCrystal", 64, 64, {32, 12}, {1, 62}}, // the tip of an arm
        {"atmo.bokeh", 64, 64, {32, 32}, {1, 1}, 150},
        {"folk.heart", 48, 48, {24, 30}, {2, 2}},
        {"folk.note", 60, 60, {15, 46}, {58, 58}},
        {"yetiArt.roarBubble", 288, 132, {150, 20}, {3, 3}},
        {"yetiArt.roarBubble", 288, 132, {102, 117}, {140, 125}}, // the tail, and beside it
        {"yetiArt.swatBubble", 216, 114, {108, 60}, {2, 2}},
        {"yetiArt.dizzyStar", 60, 60, {30, 31}, {3, 57}},
        {"sleigh.wish", 108, 108, {54, 57}, {3, 3}},
        {"sleigh.parchment", 120, 60, {60, 30}, {3, 30}},
        {"sleigh.pine.lid", 120, 66, {60, 50}, {3, 3}},
        {"sleigh.berry", 120, 60, {30, 40}, {116, 58}},
        {"@glow", 96, 96, {48, 48}, {3, 3}, 240},
        {"lift.cabin", 384, 296, {192, 150}, {2, 2}}, // read back from the generated artwork
    };
    for (const Case& c : cases) {
        // Stops the test on an absent key, which size and alpha could not survive.
        ASSERT_TRUE(bank.lookup(c.key)) << c.key;
        EXPECT_EQ(size(c.key), (std::array<int, 2>{c.w, c.h})) << c.key;
        EXPECT_GE(alpha(c.key, c.inside[0], c.inside[1]), c.minInside) << c.key;
        EXPECT_EQ(alpha(c.key, c.outside[0], c.outside[1]), 0) << c.key;
    }
    for (std::string_view paper : SleighArt::boxes) EXPECT_TRUE(bank.lookup(std::string(paper) + ".lid"));
}

// Glows are drawn per fragment with the painted glow's falloff: every pixel of the sprite agrees.
TEST_F(Painted, TheGlowFalloffIsThePaintedGlows) {
    shader::Reference ref{};
    int worst = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            // Samples at pixel centres: column 0 is 0.5/96 and column 95 is 95.5/96.
            const float a = ref.glowFactor({(float(x) + 0.5f) / 96, (float(y) + 0.5f) / 96});
            worst = std::max(worst, std::abs(alpha("@glow", x, y) - int(std::lround(255 * a))));
        }
    EXPECT_LE(worst, 2);
}

TEST_F(Painted, TreePiecesAreCutFromThePaintedTree) {
    ASSERT_TRUE(TreeArt::painting()) << "the artwork generator's tree is missing";
    EXPECT_EQ(size("toy-tree"), (std::array<int, 2>{TreeArt::pictureWidth, TreeArt::pictureHeight}));
    EXPECT_GT(alpha("toy-tree", 84, 245), 250); // the pot below the crown rows
    EXPECT_EQ(alpha("toy-tree", 2, 250), 0);
    EXPECT_GT(alpha("toy-tree", 82, 35), 250); // the star

    std::vector<const TreeArt::Piece*> pieces{&TreeArt::pot(), &TreeArt::star()};
    for (const auto& p : TreeArt::boughs()) pieces.push_back(&p);
    for (const auto& p : TreeArt::baubles()) pieces.push_back(&p);
    // The pot and the star, plus 24 boughs and baubles together.
    ASSERT_EQ(pieces.size(), 26u);
    for (const TreeArt::Piece* p : pieces) {
        ASSERT_TRUE(p->image) << p->key;
        EXPECT_EQ(size(p->key), (std::array<int, 2>{int(p->box.width()), int(p->box.height())})) << p->key;
        EXPECT_TRUE(CGRect(0, 0, TreeArt::pictureWidth, TreeArt::pictureHeight).contains(p->box)) << p->key;
        // One depth for each 5 degrees of a full turn.
        EXPECT_EQ(p->depths.size(), 72u) << p->key;
        EXPECT_FALSE(p->rests.empty()) << p->key;
    }
    // Each bauble holds its ornament: opaque at the ornament's centre.
    for (size_t i = 0; i < TreeArt::baubles().size(); ++i) {
        const TreeArt::Piece& b = TreeArt::baubles()[i];
        // baubleOrnaments runs parallel to baubles(), so both take the same index.
        const TreeArt::Ornament& o = TreeArt::ornaments[size_t(TreeArt::baubleOrnaments[i])];
        // Ornaments are placed in the whole tree's picture, the sprite starts at its box: x 84 in
        // a box from 70 is column 14.
        EXPECT_GT(alpha(b.key, int(o.x - b.box.minX()), int(o.y - b.box.minY())), 250) << b.key;
    }
}

TEST(YetiPaint, PolylineOfOnePointIsOnlyAStart) {
    PaintContext g(4, 4);
    const YetiArt::Paint paint{g};
    // Flat x, y pairs: two numbers make one point, six make three.
    const CGFloat one[] = {1, 2}, three[] = {0, 0, 1, 1, 2, 0};
    EXPECT_EQ(paint.path(one).elementCount(), 1);
    // A start and two lines; a closing line would make it 4.
    EXPECT_EQ(paint.path(three).elementCount(), 3);
}
