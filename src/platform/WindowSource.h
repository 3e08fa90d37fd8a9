#pragma once
// The window server's list of shown windows, read off the main thread.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Geometry.h"

namespace kestrove {

class WindowSource {
public:
    // Stacking layers of an entry.
    static constexpr int desktopLayer = -1; // the desktop itself
    static constexpr int normalLayer = 0;
    static constexpr int floatingLayer = 3; // kept above others
    static constexpr int dockLayer = 20;
    static constexpr int menuLayer = 24; // the panel along the top of a display

    // One shown window, as the window server reports it.
    struct Entry {
        uint32_t number = 0;
        CGRect bounds; // outer frame in window-list coordinates (primary display's top left, y down)
        int layer = normalLayer;
        bool dock = false;           // the Dock (a bottom or side panel)
        std::optional<double> alpha; // 0...1 when the window has an opacity
    };

    struct Reading {
        std::vector<Entry> entries; // front to back
        CGPoint pointer;            // window-list coordinates
    };

    virtual ~WindowSource() = default;
    // Runs on the probe's worker queue, one call at a time. None when the list cannot be read.
    virtual std::optional<Reading> read() = 0;
};

} // namespace kestrove
