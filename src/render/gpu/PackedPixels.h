#pragma once
// RGBA8 pixels without their runs of fully transparent pixels: what a texture keeps of itself while its
// storage is released. Sprite sheets are mostly transparent, so this is a fraction of the pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrove {

class PackedPixels {
public:
    PackedPixels() = default;
    // Packs `count` pixels of 4 bytes each.
    PackedPixels(const uint8_t* rgba, size_t count);

    size_t pixels() const { return pixels_; }
    size_t bytes() const { return data_.size(); }
    // Writes the pixels back into `out`, which holds pixels() x 4 bytes.
    void unpack(uint8_t* out) const;

private:
    size_t pixels_ = 0;
    std::vector<uint8_t> data_; // runs: zero pixels (uint32), literal pixels (uint32), the literal bytes
};

} // namespace kestrove
