#pragma once
// A 64-bit hash of 8-byte words, fast enough for every record of a frame: what a kept picture was drawn
// from, compared frame by frame.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrove {

struct WordHash {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    void add(uint64_t w) {
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    }
    void add(const void* data, size_t words) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t k = 0; k < words; ++k) {
            uint64_t w;
            std::memcpy(&w, p + 8 * k, 8);
            add(w);
        }
    }
    void add(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        add(uint64_t(w));
    }
};

} // namespace kestrove
