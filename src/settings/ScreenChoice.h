#pragma once
// One display in the settings' display list.
#include <string>

namespace kestrove {

struct ScreenChoice {
    std::string id;     // the display identifier
    std::string label;  // the display's name
    std::string detail; // its size, "1512 × 982 pt"
    friend bool operator==(const ScreenChoice&, const ScreenChoice&) = default;
};

} // namespace kestrove
