// Stands in for a file manager's desktop window: a window of type _NET_WM_WINDOW_TYPE_DESKTOP over the whole
// root, translucent (a 32-bit visual, cleared to transparent) or opaque (grey). Prints its id, then stays
// until killed. Usage: kestrove_fake_desktop argb|opaque
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Asks the server for the atom and waits for the reply. The 0 lets the server create a name it
// doesn't know yet. A failed request gives XCB_NONE; the reply is ours to free.
static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

int main(int argc, char** argv) {
    // Exits with 2 for wrong usage, and with 1 without a display or a 32-bit visual.
    if (argc != 2) return 2;
    const bool argb = std::strcmp(argv[1], "argb") == 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_visualid_t visual = s->root_visual;
    uint8_t depth = s->root_depth;
    if (argb) {
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != 32) continue;
            xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data);
            if (v.rem) {
                visual = v.data->visual_id;
                depth = 32;
            }
        }
        if (depth != 32) return 1;
    }
    const xcb_colormap_t map = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, map, s->root, visual);
    const xcb_window_t w = xcb_generate_id(c);
    // The values must follow the order of the mask bits. Border and colormap are set because their
    // defaults come from the parent, which fails when the depths differ.
    const uint32_t values[] = {argb ? 0u : 0x808080u, 0u, map};
    xcb_create_window(c, depth, w, s->root, 0, 0, s->width_in_pixels, s->height_in_pixels, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
    // Type and pid are set before mapping, so whoever sees the window appear can already read
    // them.
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &type);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c, w);
    xcb_flush(c);
    std::printf("0x%x\n", w);
    // Output to a pipe stays in the buffer until flushed, and the loop below blocks until the
    // connection ends.
    std::fflush(stdout);
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) std::free(e);
    return 0;
}
