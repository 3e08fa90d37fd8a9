#include <gtest/gtest.h>

#include "render/TextOutline.h"

using namespace kestrove;

// This executable runs no GUI application: fonts are out of reach, and the outline is empty, not a crash.
TEST(TextOutline, WithoutFontDatabaseGivesNothing) {
    const TextOutline out = TextOutline::make("2027", 100, 7);
    EXPECT_TRUE(out.contours.empty());
    EXPECT_TRUE(out.bounds.isEmpty());
}
