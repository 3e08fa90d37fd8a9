#pragma once
// Numbers written as text (commands, stored values), read the same in every locale.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrove {

// A decimal number ("0.5", "-1", "1e2", surrounding blanks allowed); none for anything else.
// Too large a value reads as infinity, which callers clamp.
std::optional<double> readNumber(std::string_view text);
// A whole number with an optional sign; too large a value saturates; none for anything else.
std::optional<std::int64_t> readWholeNumber(std::string_view text);

// A count of minutes for the settings: 0...1440 (a day).
constexpr int maxMinutes = 1440;
constexpr int clampMinutes(std::int64_t minutes) {
    return minutes < 0 ? 0 : minutes > maxMinutes ? maxMinutes : static_cast<int>(minutes);
}

} // namespace kestrove
