#pragma once
// The program's only random generator: SplitMix64 over one 64-bit state.
#include <cstdint>

#include "core/Geometry.h"

namespace kestrove {

struct Seeded {
    uint64_t state = 0;

    // One draw: the unit value in [0, 1) from the top 53 bits.
    double next() {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z = z ^ (z >> 31);
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
    // A random value in a...b: a + (b - a) * u, one draw.
    CGFloat range(CGFloat a, CGFloat b) { return a + (b - a) * next(); }
};

} // namespace kestrove
