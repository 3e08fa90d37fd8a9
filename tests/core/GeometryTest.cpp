/*
 * Checks rectangle arithmetic on small whole numbers, which floating point holds exactly, so plain
 * equality is enough.
 */
#include <gtest/gtest.h>

#include "core/Geometry.h"

using namespace kestrove;

TEST(Geometry, RectOperations) {
    CGRect a(0, 0, 100, 50), b(50, 25, 100, 50);
    EXPECT_EQ(a.intersection(b), CGRect(50, 25, 50, 25));
    EXPECT_TRUE(a.intersects(b));
    EXPECT_EQ(a.unionWith(b), CGRect(0, 0, 150, 75));
    EXPECT_EQ(a.insetBy(10, 5), CGRect(10, 5, 80, 40));
    EXPECT_EQ(a.insetBy(-2, -2), CGRect(-2, -2, 104, 54));
    // 60 off each side takes 120 from a width of 100: the result is null, not a negative width.
    EXPECT_TRUE(a.insetBy(60, 0).isNull());
    EXPECT_EQ(a.offsetBy(3, -4), CGRect(3, -4, 100, 50));
    // The origin moves to the minimum corner: 10 - 10 = 0 and 10 - 5 = 5.
    EXPECT_EQ(CGRect(10, 10, -10, -5).standardized(), CGRect(0, 5, 10, 5));
    EXPECT_TRUE(a.contains(CGPoint{0, 0}));
    EXPECT_FALSE(a.contains(CGPoint{100, 10}));                           // maximum edge is outside
    EXPECT_FALSE(CGRect(0, 0, 10, 10).intersects(CGRect(10, 0, 10, 10))); // touching edges only
    EXPECT_TRUE(CGRect(0, 0, 0, 10).isEmpty());
    EXPECT_EQ(a.mid(), (CGPoint{50, 25}));
    EXPECT_FALSE(CGRect(0, 0, NAN, 1).isFinite());
}
