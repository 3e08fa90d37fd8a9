#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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

// A lit sprite: a sprite from a sheet tinted white (color1's alpha) with a round glow pair over it, drawn as
// the sprite and then the glow pair would be. color0 holds the glow's colours and alpha, color1's first
// three values its centre in fractions of the quad (along the bottom and the left edge) and minus its radius
// (points); its quad reaches as far beyond the sprite's as the glow's square does (Canvas::litSprite).
inline bool litSprite(const Instance& r) {
    return r.uv[0] >= 0 && r.color1[2] < 0;
}

// A stretch of a draw list's records marked by the scene as one group: the same `key` names it frame after
// frame, so the renderer may keep it drawn while its records stay the same. A held group's records are not
// in the list: they are those the canvas kept from the frame that drew them, and stand before the list's
// record `first`.
struct RecordGroup {
    uint64_t key = 0;
    uint32_t first = 0; // index of its first record
    uint32_t count = 0;
    uint64_t version = 0;           // names everything its records follow from; 0: not known
    const Instance* held = nullptr; // its `count` records, when held
};

// The records of a group of `commands`, its own list or those held.
inline std::span<const Instance> recordsOf(const RecordGroup& g, std::span<const Instance> commands) {
    if (g.held) return {g.held, g.count};
    if (g.first > commands.size() || g.count > commands.size() - g.first) return {};
    return commands.subspan(g.first, g.count);
}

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
    cached = 8 // the renderer's: pixels of a group kept drawn, color0 its corners' place in the atlas (u, v)
};

// Whether records of this drawing mode draw their pixels from their own values alone (flat shapes, ribbons,
// glows and wires): a group of only those stands alone, and may be kept as records or as a picture.
constexpr bool standsAlone(int mode) {
    return mode == int(DrawMode::flat) || mode == int(DrawMode::ribbon) || mode == int(DrawMode::glow) ||
           mode == int(DrawMode::wire);
}

} // namespace kestrove
