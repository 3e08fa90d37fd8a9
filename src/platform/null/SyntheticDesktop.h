#pragma once
// A desktop without a window server: one display, a dock and a few windows, the front one dragged to the
// right between 3 s and 5 s and back between 9 s and 11 s. It answers as the window list would, so the
// program's own geometry turns it into shelves. Beyond eight, windows of a fixed spread of places and
// sizes stack behind the others, as on a busy desktop.
#include <cstdint>
#include <vector>

#include "core/Geometry.h"
#include "platform/DesktopInput.h"
#include "platform/WindowSource.h"

namespace kestrove {

class SyntheticDesktop {
public:
    struct Window {
        uint32_t number = 0;
        CGRect rect; // screen points, y up
        unsigned colour = 0;
    };

    static constexpr int maxWindows = 32;

    // `count` windows (1...maxWindows) on a display of `size` points.
    explicit SyntheticDesktop(CGSize size, int count = 3);

    // Moves the windows to where they are at `time` seconds.
    void layout(CGFloat time);

    // The one display, with a 28-point top panel left out of its visible frame.
    DesktopInput::Screen screen() const;
    // What the window list shows now: the windows front to back, then the dock, in window-list
    // coordinates (the display's top left, y down).
    WindowSource::Reading reading(CGPoint pointer = {}) const;

    CGSize size;
    CGRect dock;                 // screen points, y up
    std::vector<Window> windows; // back to front

private:
    int count_;
};

} // namespace kestrove
