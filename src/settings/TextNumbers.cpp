/*
 * Turns text into numbers without consulting the locale, through std::from_chars or a plain digit
 * loop. Both readers drop the blanks and tabs around the text first and reject it if a character
 * is left over. A value beyond the type's range is no failure: it comes back as a limit that the
 * caller can clamp.
 */
#include "settings/TextNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kestrove {
namespace {
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
} // namespace

std::optional<double> readNumber(std::string_view text) {
    text = trim(text);
    // from_chars accepts a leading minus but no plus, so the plus goes first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 64) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow or underflow: tell them apart by the exponent
        bool negative = text.front() == '-';
        auto e = text.find_first_of("eE");
        // With at most 64 characters only an exponent can leave the range, so its sign tells the
        // two cases apart: "1e-400" reads as 0, "1e400" as infinity.
        bool tiny = e != std::string_view::npos && text.find('-', e) != std::string_view::npos;
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (error != std::errc()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> readWholeNumber(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t cap = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
    for (char c : text) {
        std::uint64_t digit = std::uint64_t(c - '0');
        // Tests before multiplying, so the sum never passes the cap of 2^63. At magnitude
        // 922337203685477580 a further digit 8 still fits and gives exactly the cap, which is the
        // lowest negative value; a 9 saturates.
        if (magnitude > (cap - digit) / 10) {
            magnitude = cap;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude >= cap ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    return magnitude >= cap ? std::numeric_limits<std::int64_t>::max() : std::int64_t(magnitude);
}

} // namespace kestrove
