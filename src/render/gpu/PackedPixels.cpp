/*
 * Packs RGBA pixels as runs, each an 8-byte header followed by its literal pixels, and expands
 * them again. The constructor scans the input twice, to size the buffer and then to fill it;
 * unpack walks the headers in the same order. Ten clear pixels, two coloured and three clear
 * become two runs, 24 bytes instead of 60.
 */
#include "render/gpu/PackedPixels.h"

#include <algorithm>
#include <cstring>

namespace kestrove {
namespace {

// Tests all four bytes, not alpha alone, so a pixel with zero alpha but some colour stays literal
// and comes back exactly.
bool clear(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v == 0;
}

void put(std::vector<uint8_t>& out, uint32_t v) {
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

uint32_t get(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

PackedPixels::PackedPixels(const uint8_t* rgba, size_t count) : pixels_(count) {
    // Each run: transparent pixels, then the pixels up to the next transparent one (runs stay below 2^32).
    auto runs = [&](auto&& run) {
        size_t i = 0;
        while (i < count) {
            // Caps zeros and literals together, so both counts fit their uint32 headers.
            const size_t limit = std::min(count, i + 0xFFFFFFFFu);
            size_t zeros = i;
            while (zeros < limit && clear(rgba + 4 * zeros)) ++zeros;
            size_t literals = zeros;
            while (literals < limit && !clear(rgba + 4 * literals)) ++literals;
            run(zeros - i, zeros, literals - zeros);
            i = literals;
        }
    };
    size_t total = 0;
    runs([&](size_t, size_t, size_t literals) { total += 8 + 4 * literals; });
    data_.reserve(total);
    runs([&](size_t zeros, size_t from, size_t literals) {
        put(data_, static_cast<uint32_t>(zeros));
        put(data_, static_cast<uint32_t>(literals));
        data_.insert(data_.end(), rgba + 4 * from, rgba + 4 * (from + literals));
    });
}

void PackedPixels::unpack(uint8_t* out) const {
    if (pixels_ == 0) return;
    const uint8_t* p = data_.data();
    const uint8_t* end = p + data_.size();
    size_t at = 0;
    while (p && p + 8 <= end && at < pixels_) {
        // Both counts are clamped to the pixels still owed, so a header cannot write past the
        // output.
        const size_t zeros = std::min<size_t>(get(p), pixels_ - at);
        const size_t literals = std::min<size_t>(get(p + 4), pixels_ - at - zeros);
        p += 8;
        std::memset(out + 4 * at, 0, 4 * zeros);
        at += zeros;
        const size_t have = std::min<size_t>(literals, static_cast<size_t>(end - p) / 4);
        if (have > 0) std::memcpy(out + 4 * at, p, 4 * have);
        p += 4 * have;
        at += have;
    }
    // Zeroes whatever the runs did not cover.
    std::memset(out + 4 * at, 0, 4 * (pixels_ - at));
}

} // namespace kestrove
