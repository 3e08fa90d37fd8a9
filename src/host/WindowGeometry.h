#pragma once
// Turns one read of the window list into one display's shelves and occluders.
#include <array>
#include <cstdint>
#include <optional>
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
        bool opaque = true; // nothing shows through it
        friend bool operator==(const Window&, const Window&) = default;
    };

    // Centre x, centre y, half width, half height in display-local points (y up).
    using Occluder = std::array<float, 4>;
    static constexpr int maxOccluders = 64;

    struct Snapshot {
        std::vector<Shelf> shelves;
        std::vector<Occluder> occluders; // front-most first
        // Opaque windows, panels and Docks together hide the display's whole visible frame.
        bool covered = false;
        friend bool operator==(const Snapshot& a, const Snapshot& b);
    };

    // `windows` front to back; `frame` the display's frame in screen coordinates (y up); `primaryTop` the
    // maximum y of the primary display's frame; `visibleFrame` the part panels leave free (screen
    // coordinates; none: the whole frame). Where a panel reserves the display's bottom, the floor lies on
    // top of that reservation, and a bottom Dock stands on the floor.
    static Snapshot layout(const std::vector<Window>& windows, const CGRect& frame, CGFloat primaryTop,
                           std::optional<CGRect> visibleFrame = std::nullopt);

    // How far panels reserve the bottom of a display: from its frame and its visible frame (screen
    // coordinates), bounded as a Dock's height is.
    static CGFloat floorHeight(const CGRect& frame, const CGRect& visibleFrame);
};

} // namespace kestrove
