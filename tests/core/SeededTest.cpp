/*
 * Pins the generator's exact output, so a seed keeps its sequence.
 */
#include <gtest/gtest.h>

#include "core/Seeded.h"

using namespace kestrove;

TEST(Seeded, SplitMix64KnownAnswers) {
    // Reference outputs of SplitMix64 from state 0.
    const uint64_t expected[] = {0xe220a8397b1dcdafull, 0x6e789e6aa1b965f4ull, 0x06c45d188009454full};
    Seeded g{0};
    // The top 53 bits, as many as a double holds exactly, scaled into [0, 1).
    for (uint64_t z : expected) EXPECT_EQ(g.next(), static_cast<double>(z >> 11) * 0x1.0p-53);
    // One increment per draw, wrapping modulo 2^64.
    EXPECT_EQ(g.state, 3 * 0x9E3779B97F4A7C15ull);

    Seeded a{369102}, b{369102};
    const double u = a.next();
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
    EXPECT_EQ(b.range(0.45, 0.95), 0.45 + (0.95 - 0.45) * u);
}
