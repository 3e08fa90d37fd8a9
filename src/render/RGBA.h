#pragma once
#include <array>

namespace kestrove {

// A colour as four floats, straight alpha, each 0 to 1.
struct RGBA {
    std::array<float, 4> vector{0, 0, 0, 0};

    constexpr RGBA() = default;
    constexpr RGBA(float r, float g, float b, float a) : vector{r, g, b, a} {}
    // An 8-bit (red, green, blue) triple with an alpha.
    static constexpr RGBA rgb8(int r, int g, int b, float a = 1) {
        return RGBA(static_cast<float>(r) / 255.f, static_cast<float>(g) / 255.f,
                    static_cast<float>(b) / 255.f, a);
    }
    constexpr float r() const { return vector[0]; }
    constexpr float g() const { return vector[1]; }
    constexpr float b() const { return vector[2]; }
    constexpr float a() const { return vector[3]; }
    constexpr RGBA withAlpha(float a) const { return RGBA(vector[0], vector[1], vector[2], a); }
    friend constexpr bool operator==(const RGBA&, const RGBA&) = default;

    static const RGBA white;
};

inline constexpr RGBA RGBA::white{1, 1, 1, 1};

} // namespace kestrove
