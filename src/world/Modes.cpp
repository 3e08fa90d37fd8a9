/*
 * Turns stored text back into enumeration values by comparing it with what toString gives, so
 * reading and writing share one spelling.
 */
#include "world/Modes.h"

#include <array>

namespace kestrove {
namespace {
// Only values listed in the caller's array can be found; a new enumerator must be added there as
// well as in toString.
template <typename E, size_t N> std::optional<E> lookup(std::string_view s, const std::array<E, N>& all) {
    for (E e : all)
        if (toString(e) == s) return e;
    return std::nullopt;
}
} // namespace

std::optional<Sky> skyFromString(std::string_view s) {
    return lookup(s, std::array{Sky::snow, Sky::clear});
}
std::optional<WinterAction> winterActionFromString(std::string_view s) {
    return lookup(s, std::array{WinterAction::clear, WinterAction::yeti, WinterAction::santa,
                                WinterAction::plow, WinterAction::snowman, WinterAction::cableCar});
}
std::optional<AtmosphereMode> atmosphereModeFromString(std::string_view s) {
    return lookup(s, std::array{AtmosphereMode::automatic, AtmosphereMode::quiet, AtmosphereMode::manual});
}

} // namespace kestrove
