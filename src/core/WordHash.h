#pragma once
// A 64-bit hash of 8-byte words, fast enough for every record of a frame: what a kept picture was drawn
// from, compared frame by frame.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrove {

struct WordHash {
    __extension__ using Wide = unsigned __int128;
    uint64_t h = 0x9E3779B97F4A7C15ull;
    void add(uint64_t w) {
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    }
    // Two words at a time, folded through one 128-bit product: half the multiplies of a word at a time.
    void add(const void* data, size_t words) {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t k = 0;
        for (; k + 1 < words; k += 2) {
            uint64_t a, b;
            std::memcpy(&a, p + 8 * k, 8);
            std::memcpy(&b, p + 8 * k + 8, 8);
            const Wide m = static_cast<Wide>(h ^ a ^ 0xA0761D6478BD642Full) * (b ^ 0xE7037ED1A0B428DBull);
            h ^= static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
        }
        if (k < words) {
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
    void add(double d) {
        uint64_t w;
        std::memcpy(&w, &d, 8);
        add(w);
    }
};

} // namespace kestrove
