#pragma once
// How busy the user is: clicks, typing and window work raise the focus, a quiet spell lowers it.
// Sampled by the frame loop at most every 0.16 s; the world calms down while it is high.
#include <cstdint>
#include <limits>
#include <optional>

namespace kestrove {

class WorkFocus {
public:
    struct Sample {
        double now = 0;           // media time
        std::uint32_t clicks = 0; // left + right mouse-down counter (wraps)
        double keyIdle = 0;       // seconds since the last key press
        bool windowWork = false;  // a window move or a switch of the front window counts as work
        double idle = 0;          // the programme's idle seconds
        bool calmWhileWorking = false;
    };

    // The new focus for `focus` when a sample is due at s.now, else none (nothing changes).
    std::optional<double> sample(const Sample& s, double focus);

    double focusSample = 0;
    std::uint32_t lastClicks = 0;
    double lastClick = -std::numeric_limits<double>::infinity();
    double clickingUntil = 0;
};

} // namespace kestrove
