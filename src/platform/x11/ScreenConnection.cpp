/*
 * Connects to a display and walks the server's list of screens to the default one to find its root
 * window.
 */
#include "platform/x11/ScreenConnection.h"

namespace kestrove {

ScreenConnection connectToScreen(const char* display) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return {};
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    // Nothing remains when the number is past the list, as with screen 2 of two.
    if (!it.rem) {
        xcb_disconnect(c);
        return {};
    }
    return {c, it.data->root};
}

} // namespace kestrove
