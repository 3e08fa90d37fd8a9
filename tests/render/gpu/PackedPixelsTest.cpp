/*
 * Packs RGBA pixels, unpacks them into a fresh buffer and expects the same bytes back, then bounds
 * the packed size of a mostly transparent sheet, which is also the last round-trip case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/PackedPixels.h"

using namespace kestrove;

TEST(PackedPixels, GivesBackThePixelsItPacked) {
    auto pixel = [](uint8_t r, uint8_t a) { return std::vector<uint8_t>{r, 0, 0, a}; };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<uint8_t> zero = pixel(0, 0), red = pixel(255, 255), faint = pixel(0, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> rgba;
    };
    std::vector<Case> cases = {
        {"nothing", {}},
        {"one transparent pixel", zero},
        {"one pixel", red},
        {"transparent, then colour", join({zero, zero, red, faint})},
        {"colour, then transparent", join({red, zero, zero, zero})},
        {"alternating", join({zero, red, zero, red, zero})},
        {"a pixel with only alpha", join({faint, faint})},
    };
    std::vector<uint8_t> sheet(4 * 4096, 0); // mostly transparent, a few spans
    for (size_t i = 1000; i < 1200; ++i) sheet[4 * i + 3] = 200;
    // Red 7 with alpha 0: a packer that judged pixels by alpha alone would drop this one and fail
    // the round trip.
    for (size_t i = 3000; i < 3001; ++i) sheet[4 * i] = 7;
    cases.push_back({"a sheet", sheet});
    for (const Case& c : cases) {
        // The empty case gives n = 0, with a data() that may be null.
        const size_t n = c.rgba.size() / 4;
        PackedPixels packed(c.rgba.data(), n);
        EXPECT_EQ(packed.pixels(), n) << c.what;
        // Prefilled with a nonzero byte, so a transparent pixel that unpack skips instead of
        // writing as zeros shows as a mismatch.
        std::vector<uint8_t> out(c.rgba.size(), 0xAB);
        packed.unpack(out.data());
        EXPECT_EQ(out, c.rgba) << c.what;
    }
    PackedPixels packed(sheet.data(), sheet.size() / 4);
    // 200 + 1 coloured pixels take 804 bytes; with 64 to spare the limit is 868, against 16384
    // unpacked.
    EXPECT_LT(packed.bytes(), 201 * 4 + 64) << "only the coloured spans are kept";
}
