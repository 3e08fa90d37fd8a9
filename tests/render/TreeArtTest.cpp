#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/TreeArt.h"

using namespace kestrove;

namespace {
constexpr CGFloat degree = std::numbers::pi / 180;

Picture filled(int w, int h, uint8_t alpha) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = alpha;
    return Picture(w, h, std::move(px));
}
} // namespace

TEST(TreeArt, DepthInterpolatesOverOneTurn) {
    TreeArt::Piece p;
    p.box = CGRect(0, 0, 10, 30);
    for (int i = 0; i < 72; ++i) p.depths.push_back(10 + i);
    struct Case {
        CGFloat angle, want;
    } cases[] = {
        {0, 10},
        {2.5 * degree, 10.5},
        {5 * degree, 11},
        {-5 * degree, 81},                 // depths[71]
        {-2.5 * degree, (81 + 10) / 2.0},  // between the last step and the first
        {-365 * degree, 81},               // more than a turn back
        {(720 + 7.5) * degree, 11.5},      // two turns on
        {357.5 * degree, (81 + 10) / 2.0}, // wraps to depths[0]
    };
    for (const Case& c : cases) EXPECT_NEAR(p.depth(c.angle), c.want, 1e-9) << c.angle / degree;
    p.depths.clear();
    EXPECT_EQ(p.depth(1), 15);
}

TEST(TreeArt, PieceWithoutAnOpaquePixel) {
    const Picture faint =
        filled(TreeArt::pictureWidth, TreeArt::pictureHeight, 110); // just below the threshold
    const TreeArt::Piece p = TreeArt::piece("faint", TreeArt::ball(0, 0), &faint);
    ASSERT_TRUE(p.image);
    ASSERT_EQ(p.depths.size(), 72u);
    for (CGFloat d : p.depths) EXPECT_EQ(d, 0);
    ASSERT_EQ(p.rests.size(), 72u);
    EXPECT_NEAR(p.rests[71], 355 * degree, 1e-12);
    EXPECT_EQ(p.box.width(), 3); // the crop around no pixels
    EXPECT_EQ(p.depth(1), 0);

    const TreeArt::Piece none = TreeArt::piece("none", TreeArt::ball(0, 0), nullptr);
    EXPECT_FALSE(none.image);
    EXPECT_TRUE(none.depths.empty() && none.rests.empty());
    EXPECT_FALSE(none.box.isEmpty());
}

TEST(TreeArt, SolidPieceRestsOnItsFlatSides) {
    // A 20 x 10 block lies flat at 0 and 180 degrees.
    const Picture solid = filled(TreeArt::pictureWidth, TreeArt::pictureHeight, 255);
    PaintPath block;
    block.addRect({40, 40, 20, 10});
    const TreeArt::Piece p = TreeArt::piece("block", block, &solid);
    EXPECT_EQ(p.box, CGRect(39, 39, 22, 12)); // the crop is held to the cut's bounds
    EXPECT_NEAR(p.depths[0], 4.5, 1e-9);      // measured to pixel centres
    EXPECT_NEAR(p.depths[18], 9.5, 1e-9);     // turned a quarter: half the width
    ASSERT_EQ(p.rests.size(), 2u);
    EXPECT_NEAR(p.rests[0], 0, 1e-12);
    EXPECT_NEAR(p.rests[1], std::numbers::pi, 1e-12);
}

TEST(TreeArt, BoughKeepsOrCutsAnOrnamentAtTheBoundary) {
    // Ornament 0 straight right of the ellipse's centre, at squared normalised distance 0.79 or 0.81.
    const Picture solid = filled(TreeArt::pictureWidth, TreeArt::pictureHeight, 255);
    const TreeArt::Ornament& o = TreeArt::ornaments[0];
    for (CGFloat squared : {0.79, 0.81}) {
        const TreeArt::Ellipse e{o.x - std::sqrt(squared) * 40, o.y, 40, 20};
        const TreeArt::Piece p = TreeArt::bough(0, e, &solid);
        ASSERT_TRUE(p.image);
        auto at = [&](CGFloat x, CGFloat y) {
            return int(p.image->pixel(int(x - p.box.minX()), int(y - p.box.minY()))[3]);
        };
        if (squared < 0.8) {
            EXPECT_EQ(at(o.x, o.y), 255);
            EXPECT_EQ(at(o.x, o.y - o.radius + 1), 255); // the ball's top, above the needles
            EXPECT_EQ(at(o.x, o.hook + 1), 255);         // and its hanger
        } else {
            EXPECT_EQ(at(o.x, o.y), 0);
            EXPECT_EQ(at(o.x, o.y - o.radius + 1), 0);
        }
    }
}

TEST(TreeArt, BoughOutlineHasTheSpecifiedPoints) {
    // Bough 0: (27 + 17) x 0.62 = 27.28, so 27 outer and 27 inner points.
    const PaintPath shape = TreeArt::boughShape(0, TreeArt::boughEllipses[0]);
    EXPECT_EQ(shape.elementCount(), 54 + 1); // the points and the closing line
}
