#include "platform/x11/DesktopWindows.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>
#include <xcb/xcb.h>

namespace kestrove {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : XCB_NONE;
}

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
    if (!r || r->format != 32) return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    return std::vector<uint32_t>(data, data + std::max(n, 0));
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
        if (!pid.empty() && pid[0] == static_cast<uint32_t>(::getpid())) continue;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
        if (!g) continue;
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
    for (const DesktopWindow& w : list())
        if (w.frame.contains(area)) top = w;
    return top;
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
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

} // namespace kestrove
