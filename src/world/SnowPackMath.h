#pragma once
// Small numeric helpers shared by the snow pack's source files.
#include <cmath>
#include <cstdint>

#include "core/Geometry.h"
#include "world/SnowPack.h"

namespace kestrove::snowmath {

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

// `ripple` along increasing x, reusing the lattice values of the previous call.
struct RippleRun {
    uint64_t seed = 0;
    int64_t k = 0;
    bool primed = false;
    CGFloat v0 = 0, v1 = 0;

    explicit RippleRun(uint64_t s) : seed(s) {}
    CGFloat operator()(CGFloat x) {
        if (!std::isfinite(x)) return 0;
        x = clampTo(x, -0x1.0p60, 0x1.0p60);
        const CGFloat f = std::floor(x);
        const auto at = static_cast<int64_t>(f);
        if (!primed || at != k) {
            if (primed && at == k + 1) {
                v0 = v1;
            } else {
                v0 = rippleValue(at, seed);
            }
            v1 = rippleValue(at + 1, seed);
            k = at;
            primed = true;
        }
        const CGFloat w = x - f;
        return v0 + (3 * w * w - 2 * w * w * w) * (v1 - v0);
    }
};

// A section's drawn points in the canvas's single precision, worked out once for the two pairs it joins.
struct Vertex {
    float bx, by;             // bottom
    float sy;                 // shoulder
    float cy;                 // crest
    float gy;                 // top of the glaze on thin snow
    float lx0, ly0, lx1, ly1; // crest line: lower and upper edge
    float ex, ey;             // end glow: upper edge
    float px0, py0, px1, py1; // lip highlight: lower and upper edge
    CGFloat shown;            // cover times presence
    CGFloat height, rim;
};

// The cross-section of a bank at x, with the overhang's noise read through `ra` and `rb`.
SnowPack::Section section(const SnowPack::Bank& bank, CGFloat x, RippleRun& ra, RippleRun& rb);

} // namespace kestrove::snowmath
