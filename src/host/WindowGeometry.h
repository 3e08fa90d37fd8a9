#pragma once
// Turns one read of the window list into one display's shelves and occluders.
#include <array>
#include <cstdint>
#include <vector>

#include "core/Geometry.h"
#include "world/Shelf.h"

namespace kestrove {

struct WindowGeometry {
    // One sampled window.
    struct Window {
        uint64_t id = 0;        // window number + 2 (0 and 1 are the floor and the Dock)
        CGRect rect;            // window-list coordinates: origin at the primary display's top left, y down
        bool isDock = false;    // the Dock
        bool isMenuBar = false; // the menu bar (top panel)
        bool canCollect = false;
        friend bool operator==(const Window&, const Window&) = default;
    };

    // Centre x, centre y, half width, half height in display-local points (y up).
    using Occluder = std::array<float, 4>;
    static constexpr int maxOccluders = 64;

    struct Snapshot {
        std::vector<Shelf> shelves;
        std::vector<Occluder> occluders; // front-most first
        friend bool operator==(const Snapshot& a, const Snapshot& b);
    };

    // `windows` front to back; `frame` the display's frame in screen coordinates (y up); `primaryTop` the
    // maximum y of the primary display's frame.
    static Snapshot layout(const std::vector<Window>& windows, const CGRect& frame, CGFloat primaryTop);
};

} // namespace kestrove
