#pragma once
// Temporary stand-in for the character sheets until their own header is merged; replaced by render/Cast.h.
#include <array>
#include <optional>

namespace kestrove::Cast {

struct Slot {
    std::optional<int> wanted;
    void request(std::optional<int> theme) { wanted = theme; }
};

inline Slot pets;
inline Slot yetis;
inline Slot plows;
inline std::array<Slot, 5> heads;
inline std::optional<int> primaryHead;

} // namespace kestrove::Cast
