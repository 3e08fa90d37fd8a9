/*
 * Finds other programs' desktop windows through the window manager's list on the root window, and
 * exchanges pixels with windows over the X connection Qt already holds. Nothing is cached: the
 * server is asked again on each call, and since a window can vanish between two requests, a
 * missing reply means skipping it or giving up. showAsBackground() and shown() move pixels without
 * converting them, so both first ask takesRGB32().
 */
#include "platform/x11/DesktopWindows.h"

#include <QGuiApplication>
#include <QImage>
#include <QSysInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>
#include <xcb/xcb.h>

namespace kestrove {

namespace {

// Borrowed from Qt, which owns it, so it must not be disconnected here. Null without a
// QGuiApplication or when Qt runs on something other than X11.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : XCB_NONE;
}

// Costs a round trip per name. The 0 has the server create an atom it doesn't know yet, so
// XCB_NONE means the request failed.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return r ? r->atom : XCB_NONE;
}

// A property of 32-bit items, at most `limit` of them.
std::vector<uint32_t> items(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                            uint32_t limit = 4096) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, limit), nullptr), &std::free);
    // A property that isn't set comes back with format 0, so it too ends as an empty list.
    if (!r || r->format != 32) return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    return std::vector<uint32_t>(data, data + std::max(n, 0));
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Whether pixels of 32 bits, 0x00RRGGBB in this machine's order, are what the server takes for the windows
// of `depth` and `visual`.
bool takesRGB32(xcb_connection_t* c, uint8_t depth, xcb_visualid_t visual) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // Translucent 32-bit windows and 30-bit ones stop here, as does a server whose byte order
    // differs from this machine's.
    if (depth != 24 ||
        setup->image_byte_order != (little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST))
        return false;
    bool format = false;
    // Depth 24 can be stored in 3 or 4 bytes a pixel; only 4 gives rows of width × 4 bytes like
    // the image's.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) format = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!format) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return d.data->depth == depth && v.data->red_mask == 0xff0000 &&
                           v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
    return false;
}

} // namespace

std::vector<DesktopWindow> DesktopWindows::list() {
    xcb_connection_t* c = connection();
    if (!c) return {};
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE"), desktop = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    std::vector<DesktopWindow> out;
    for (uint32_t w : items(c, root, atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW)) {
        const std::vector<uint32_t> types = items(c, w, type, XCB_ATOM_ATOM, 16);
        if (std::find(types.begin(), types.end(), desktop) == types.end()) continue;
        const std::vector<uint32_t> pid = items(c, w, pidAtom, XCB_ATOM_CARDINAL, 1);
        // A window that sets no pid can't be recognised as ours and is kept.
        if (!pid.empty() && pid[0] == static_cast<uint32_t>(::getpid())) continue;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
        if (!g) continue;
        // Geometry gives a position relative to the parent, often the window manager's frame, so
        // the window's own corner (0, 0) is translated to the root instead.
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> t(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr),
            &std::free);
        if (!t) continue;
        out.push_back({w, QRect(t->dst_x, t->dst_y, g->width, g->height), g->depth == 32});
    }
    return out;
}

std::optional<DesktopWindow> DesktopWindows::covering(const QRect& area) {
    std::optional<DesktopWindow> top;
    // list() runs bottom to top, so the last match is the topmost. A window that covers only part
    // of the area doesn't count.
    for (const DesktopWindow& w : list())
        if (w.frame.contains(area)) top = w;
    return top;
}

bool DesktopWindows::showAsBackground(std::uint32_t window, const QImage& image) {
    xcb_connection_t* c = connection();
    if (!c || image.isNull() || image.format() != QImage::Format_RGB32) return false;
    const Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                            &std::free);
    const Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    // The sizes must match exactly, as a background smaller than its window would be tiled. The
    // 32767 bound keeps the row offset below within int16_t.
    if (!g || !a || g->width != image.width() || g->height != image.height() || image.width() > 32767 ||
        image.height() > 32767 || !takesRGB32(c, g->depth, a->visual))
        return false;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // This request is waited for because the server may have no memory for the pixmap, and the
    // window is still unchanged at this point.
    if (const Reply<xcb_generic_error_t> e(
            xcb_request_check(c,
                              xcb_create_pixmap_checked(c, g->depth, pixmap, window, uint16_t(image.width()),
                                                        uint16_t(image.height()))),
            &std::free);
        e)
        return false;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands of rows that fit a request (its length counts 4-byte units, after a 24-byte header).
    const auto row = static_cast<size_t>(image.bytesPerLine());
    // A maximum of 65535 units gives 262140 - 24 = 262116 bytes, so rows of 7680 bytes (1920
    // pixels) go in bands of 34. The cap keeps one request within 4 MiB where the server allows
    // more.
    const size_t room = std::min<size_t>(size_t(xcb_get_maximum_request_length(c)) * 4, 1 << 22) - 24;
    const int band = std::max(1, int(room / row));
    for (int y = 0; y < image.height(); y += band) {
        // The last band may be shorter: 1080 rows in bands of 34 make 31 full ones and one of 26.
        const int rows = std::min(band, image.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(image.width()), uint16_t(rows), 0,
                      int16_t(y), 0, g->depth, uint32_t(row * size_t(rows)), image.constScanLine(y));
    }
    xcb_free_gc(c, gc);
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_pixmap(c, pixmap); // the window keeps it
    // Setting a background doesn't repaint the window; this clear does, and width and height 0
    // make it reach the far edges.
    xcb_clear_area(c, 0, window, 0, 0, 0, 0);
    xcb_flush(c);
    return true;
}

QImage DesktopWindows::shown(std::uint32_t window) {
    xcb_connection_t* c = connection();
    if (!c) return {};
    const Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                            &std::free);
    const Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    if (!g || !a || g->width == 0 || g->height == 0 || !takesRGB32(c, g->depth, a->visual)) return {};
    // The server refuses this for a window that is unmapped or reaches off the screen; there is
    // then no reply and the result is a null image.
    const Reply<xcb_get_image_reply_t> r(
        xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, g->width, g->height, ~0u), nullptr),
        &std::free);
    if (!r || r->depth != g->depth ||
        size_t(xcb_get_image_data_length(r.get())) != size_t(g->width) * size_t(g->height) * 4)
        return {};
    // QImage only wraps the reply's buffer, which is freed on return, so the copy gives the caller
    // pixels of its own.
    return QImage(xcb_get_image_data(r.get()), g->width, g->height, QImage::Format_RGB32).copy();
}

void DesktopWindows::restackBelow(std::uint32_t window, std::uint32_t sibling) {
    xcb_connection_t* c = connection();
    if (!c) return;
    const xcb_window_t root = rootOf(c);
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atom(c, "_NET_RESTACK_WINDOW");
    e.data.data32[0] = 2; // from a pager-like source, so the manager follows it
    e.data.data32[1] = sibling;
    e.data.data32[2] = XCB_STACK_MODE_BELOW;
    // Window managers receive such messages through the root's substructure masks. The manager
    // decides what to do, and no result comes back here.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

} // namespace kestrove
