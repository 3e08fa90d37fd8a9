#pragma once
#include <xcb/xcb.h>

namespace kestrove {

// A new connection to `display` (null: $DISPLAY) and the root window of its default screen; a null connection
// when the server cannot be reached or names no such screen.
struct ScreenConnection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
};
ScreenConnection connectToScreen(const char* display);

} // namespace kestrove
