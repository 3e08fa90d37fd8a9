#pragma once
// The sounds of the scene, made in memory. For now only the list of one-shot keys.
#include <algorithm>
#include <array>
#include <string_view>

namespace kestrove {

class WinterWave {
public:
    static constexpr std::array<std::string_view, 12> cues{"sleigh", "gift",   "pop",  "build",
                                                           "plow",   "freeze", "lift", "roar",
                                                           "swat",   "whoosh", "tick", "crackle"};
    static bool isCue(std::string_view key) { return std::find(cues.begin(), cues.end(), key) != cues.end(); }
};

} // namespace kestrove
