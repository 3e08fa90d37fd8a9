#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrove {

using Float4 = std::array<float, 4>;
using Float2 = std::array<float, 2>;

// One GPU quad: the shader's per-instance record, 96 bytes.
struct Instance {
    Float4 bottom{}; // lower-left (x, y), lower-right (x, y)
    Float4 top{};    // upper-left (x, y), upper-right (x, y)
    Float4 uv{};     // texture rectangle (left u, top v, right u, bottom v), or -mode and its parameters
    Float4 color0{}; // tint of the lower corners
    Float4 color1{}; // tint of the upper corners; alpha + 4 x depth limit
    Float2 clipX{};  // horizontal clip range; off when upper <= lower
    Float2 pad{};    // the renderer's: where the record's occluders lie in its frame's lists (first, count)
};

static_assert(sizeof(Instance) == 96);
static_assert(offsetof(Instance, bottom) == 0);
static_assert(offsetof(Instance, top) == 16);
static_assert(offsetof(Instance, uv) == 32);
static_assert(offsetof(Instance, color0) == 48);
static_assert(offsetof(Instance, color1) == 64);
static_assert(offsetof(Instance, clipX) == 80);

// A stretch of a draw list's records marked by the scene as one group: the same `key` names it frame after
// frame, so the renderer may keep it drawn while its records stay the same.
struct RecordGroup {
    uint64_t key = 0;
    uint32_t first = 0; // index of its first record
    uint32_t count = 0;
};

// Drawing modes: minus the mode is the first uv value.
enum class DrawMode : int {
    sprite = 0,
    flat = 1,
    frost = 2,
    backdrop = 3,
    drift = 4,
    ribbon = 5,
    glow = 6, // uv: -6, a pair's outer over inner size (0: one glow), its reach (0: all the quad)
    wire = 7,
    cached = 8 // the renderer's: pixels of a group kept drawn, offset by (uv[1], uv[2]) texels
};

} // namespace kestrove
