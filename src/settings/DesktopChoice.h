#pragma once
// A desktop or costume choice: a numbered pick, follow the scene (theme), or the user's own.
#include <cstdint>

namespace kestrove {

struct DesktopChoice {
    enum class Kind { pick, theme, own };
    Kind kind = Kind::theme;
    int number = 0; // only for pick, from 0

    static constexpr DesktopChoice pick(int n) { return {Kind::pick, n < 0 ? 0 : n}; }
    static constexpr DesktopChoice theme() { return {Kind::theme, 0}; }
    static constexpr DesktopChoice own() { return {Kind::own, 0}; }

    // Stored as an integer: -1 theme, -2 own, n ≥ 0 pick(n); other negative numbers read as own,
    // numbers past the range of int read as the largest pick.
    constexpr std::int64_t stored() const {
        return kind == Kind::pick ? number : kind == Kind::theme ? -1 : -2;
    }
    static constexpr DesktopChoice fromStored(std::int64_t v) {
        if (v == -1) return theme();
        if (v < 0) return own();
        return pick(v > 2147483647 ? 2147483647 : static_cast<int>(v));
    }

    friend constexpr bool operator==(const DesktopChoice&, const DesktopChoice&) = default;
};

} // namespace kestrove
