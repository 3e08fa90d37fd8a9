#pragma once
// The platform seam for this program's own panels: borderless, never focused, on every workspace, out of
// taskbars and pagers, and click-through unless told to take the mouse. The overlay's panel also carries a
// GPU surface. The X11 implementation lives in platform/x11; tests use fakes.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Geometry.h"
#include "render/gpu/KestroveGPU.h"

namespace kestrove {

class Canvas;

// Stacking levels, lowest to highest. Everything below `floating` stays behind application windows,
// `floating` and up stays above them, `dock` and up stays above dock windows; within a band a higher level
// is stacked over a lower one.
struct WindowLevel {
    static constexpr int desktop = -1000;
    static constexpr int normal = 0;
    static constexpr int floating = 3;
    static constexpr int dock = 20;
};

class PanelWindow {
public:
    enum class Button { left, right, other };
    struct Click {
        Button button = Button::left;
        uint32_t modifiers = 0; // DesktopInput::Modifier bits
        int clickCount = 1;
    };

    virtual ~PanelWindow() = default;

    // The window number the window list shows for this panel (0 before it exists on the server).
    virtual uint32_t number() const = 0;
    // Screen coordinates (global, y up).
    virtual CGRect frame() const = 0;
    virtual void setFrame(const CGRect& rect) = 0;
    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;
    virtual bool ignoresMouse() const = 0;
    virtual void setIgnoresMouse(bool ignores) = 0;
    virtual bool isVisible() const = 0;
    // Shows the panel at its level without activating anything.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // For good; the panel is never shown again.
    virtual void close() = 0;

    // Surface panels only: device pixels per point of the panel's display.
    virtual double backingScale() const { return 1; }
    // Surface panels only: the drawable's contents scale and pixel size.
    virtual void setDrawable(double scale, int pixelWidth, int pixelHeight) {
        (void)scale;
        (void)pixelWidth;
        (void)pixelHeight;
    }
    // Surface panels only: draws the canvas into the next drawable without waiting; false when the frame
    // was dropped (no drawable, busy slot, nothing drawable).
    virtual bool present(KestroveGPU& gpu, const Canvas& canvas, KestroveGPU::Slot& slot) {
        (void)gpu;
        (void)canvas;
        (void)slot;
        return false;
    }

    // Mouse presses and releases on the panel while it takes the mouse.
    std::function<void(const Click&)> onMouseDown;
    std::function<void(const Click&)> onMouseUp;
};

// Makes panels and answers what the desktop offers them. Main thread only.
class PanelMaker {
public:
    virtual ~PanelMaker() = default;
    // A hidden panel over `rect` (screen coordinates) at the desktop level + 2, ignoring the mouse; with
    // `surface` it carries a translucent GPU surface.
    virtual std::unique_ptr<PanelWindow> make(const CGRect& rect, bool surface) = 0;
    // Translucent windows are shown as such (a compositing manager runs).
    virtual bool compositing() = 0;
    // The numbers of every live panel made here, ascending; `generation` changes whenever the set does.
    virtual std::vector<uint32_t> ownNumbers() const = 0;
    virtual uint64_t generation() const = 0;
};

} // namespace kestrove
