/*
 * Defines the world's small choices and ties three of them to text. The toString overloads give
 * the text of a value, and the FromString functions search for the value whose toString matches.
 * Changing a returned string therefore also changes which stored text is still recognised.
 * TakeoverKind has no text form here.
 */
#pragma once
// Small enumerations of the world with their stored strings.
#include <optional>
#include <string_view>

namespace kestrove {

enum class Sky { snow, clear };
enum class TakeoverKind { snow, frost };
enum class WinterAction { clear, yeti, santa, plow, snowman, cableCar };
enum class AtmosphereMode { automatic, quiet, manual };

constexpr std::string_view toString(Sky v) {
    return v == Sky::snow ? "snow" : "clear";
}
constexpr std::string_view toString(WinterAction v) {
    switch (v) {
    case WinterAction::clear:
        return "clear";
    case WinterAction::yeti:
        return "yeti";
    case WinterAction::santa:
        return "santa";
    case WinterAction::plow:
        return "plow";
    case WinterAction::snowman:
        return "snowman";
    case WinterAction::cableCar:
        return "cableCar";
    }
    // Reached only by a value that matches no case, such as one cast from an integer out of range.
    return "clear";
}
constexpr std::string_view toString(AtmosphereMode v) {
    switch (v) {
    case AtmosphereMode::automatic:
        return "automatic";
    case AtmosphereMode::quiet:
        return "quiet";
    case AtmosphereMode::manual:
        return "manual";
    }
    return "automatic";
}

// Construction from the stored strings: any other text (case included) gives no value.
std::optional<Sky> skyFromString(std::string_view s);
std::optional<WinterAction> winterActionFromString(std::string_view s);
std::optional<AtmosphereMode> atmosphereModeFromString(std::string_view s);

} // namespace kestrove
