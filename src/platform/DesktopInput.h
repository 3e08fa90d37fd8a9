#pragma once
// The displays, the pointer and the input counters of the desktop session, used on the main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Geometry.h"

namespace kestrove {

class DesktopInput {
public:
    // A display in screen coordinates: global, origin at the primary display's bottom left, y up.
    struct Screen {
        uint32_t id = 0;  // display number; 0 when unknown
        std::string name; // output name
        CGRect frame;
        CGRect visibleFrame; // without panels
        CGFloat topInset = 0;
        friend bool operator==(const Screen&, const Screen&) = default;
    };

    enum Modifier : uint32_t { shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000 };

    struct State {
        CGPoint location;       // screen coordinates
        uint32_t buttons = 0;   // bit 0 left, bit 1 right, bit 2 middle
        uint32_t modifiers = 0; // `Modifier` bits
    };

    enum class MouseEvent { leftDown, leftUp, rightUp };

    struct Handlers {
        std::function<void()> changed;                           // windows, workspace or displays changed
        std::function<void(MouseEvent, CGPoint location)> mouse; // location in window-list coordinates
    };

    virtual ~DesktopInput() = default;
    // Primary display first.
    virtual std::vector<Screen> screens() = 0;
    virtual State state() = 0;
    // Infinite before the first key press.
    virtual double secondsSinceKeyDown() = 0;
    // Left-button presses so far (wraps).
    virtual uint32_t leftDownCount() = 0;
    // Right-button presses so far (wraps).
    virtual uint32_t rightDownCount() = 0;
    virtual double doubleClickInterval() = 0;
    // Handlers run on the main thread until `unwatch`.
    virtual void watch(Handlers handlers) = 0;
    virtual void unwatch() = 0;
    // This program's own panels: their showing, hiding and restacking is no change of the desktop.
    virtual void setOwnPanels(const std::vector<uint32_t>& numbers) = 0;
};

} // namespace kestrove
