// The frost a world puts up: each display's seed salt reaches its sheet.
#include <gtest/gtest.h>

#include "scene/WinterScene.h"

namespace kestrove {
namespace {

TEST(SceneFrost, ADisplaysSaltMovesItsFrostAndOnlyIts) {
    constexpr CGSize size{480, 320};
    auto frost = [&](uint64_t salt) {
        WinterScene world(size);
        world.mixSeeds(salt);
        world.beginIdleTakeover(TakeoverKind::frost, false, false);
        EXPECT_TRUE(world.hearth->ice);
        return world.hearth->ice ? world.hearth->ice->fullMask : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> unsalted = frost(0);
    ASSERT_FALSE(unsalted.empty());
    EXPECT_NE(frost(11), unsalted);
    EXPECT_NE(frost(11), frost(12));
    EXPECT_EQ(frost(12), frost(12));
}

} // namespace
} // namespace kestrove
