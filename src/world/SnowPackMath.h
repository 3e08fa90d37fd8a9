#pragma once
// Small numeric helpers shared by the snow pack's source files.
#include <cmath>
#include <cstdint>

#include "core/Geometry.h"

namespace kestrove::snowmath {

// s(t) = 3t² - 2t³ of t clamped to 0...1; NaN gives 0.
inline CGFloat ease(CGFloat t) {
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}

inline CGFloat clampTo(CGFloat v, CGFloat lo, CGFloat hi) {
    return v > lo ? (v < hi ? v : hi) : lo;
}

// The SplitMix64 output function applied to z, as a unit value in [0, 1), advancing nothing.
inline CGFloat unitOf(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z = z ^ (z >> 31);
    return static_cast<CGFloat>(z >> 11) * 0x1.0p-53;
}

constexpr uint64_t golden = 0x9E3779B97F4A7C15ull;

// Value noise of a bank at integer position a with period b (> 0) and seed s.
inline CGFloat columnNoise(int64_t a, int64_t b, uint64_t s) {
    const uint64_t seed = s ^ (static_cast<uint64_t>(b) * 0x94D049BB133111EBull);
    int64_t e = a / b;
    const int64_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) --e; // floor division
    const CGFloat t = static_cast<CGFloat>(((r + b) % b)) / static_cast<CGFloat>(b);
    auto h = [seed](int64_t k) {
        return 2 * unitOf(seed + static_cast<uint64_t>(k) * 0xBF58476D1CE4E5B9ull + golden) - 1;
    };
    const CGFloat h0 = h(e);
    if (t == 0) return h0;
    return h0 + (3 * t * t - 2 * t * t * t) * (h(e + 1) - h0);
}

} // namespace kestrove::snowmath
