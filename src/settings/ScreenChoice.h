#pragma once
// One display in the settings' display list.
#include <string>

namespace kestrove {

struct ScreenChoice {
    std::string id;     // the display identifier
    std::string label;  // the display's name
    std::string detail; // its size in its own pixels, "3024 × 1964 pixels"
    friend bool operator==(const ScreenChoice&, const ScreenChoice&) = default;
};

} // namespace kestrove
