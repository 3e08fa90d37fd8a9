/*
 * Wraps a connection with its atoms looked up once and offers property and monitor reads on top of
 * it. open connects and hands the connection to the object, whose destructor closes it. The
 * constructor also finds out whether the server can list monitors, and monitors() falls back to
 * the root window's size when it can't. Reads wait for the server's reply, and a failed one yields
 * none or the fallback.
 */
#include "platform/x11/X11Connection.h"
#include "platform/x11/ScreenConnection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <xcb/randr.h>

namespace kestrove {

namespace {

// Indexed by the Atom enum, so both lists must keep the same order: a name added in one place only
// shifts the atoms after it.
constexpr const char* atomNames[X11Connection::atomCount] = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CLIENT_LIST",
    "_NET_CURRENT_DESKTOP",
    "_NET_WORKAREA",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_DESKTOP",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_WM_STRUT_PARTIAL",
    "_NET_WM_STRUT",
};

// Frees an xcb reply at the end of the scope; replies come from malloc, and a null one is fine to
// free.
template <typename T> struct Freed {
    T* p;
    ~Freed() { std::free(p); }
};

} // namespace

std::unique_ptr<X11Connection> X11Connection::open(const std::string& display) {
    auto [c, root] = connectToScreen(display.empty() ? nullptr : display.c_str());
    if (!c) return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(c, root));
}

X11Connection::X11Connection(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root) {
    // The requests all go out before the first reply is awaited, so the lookups cost about one
    // round trip instead of one for each name.
    xcb_intern_atom_cookie_t cookies[atomCount];
    for (int i = 0; i < atomCount; ++i)
        cookies[i] = xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(atomNames[i])), atomNames[i]);
    for (int i = 0; i < atomCount; ++i) {
        Freed<xcb_intern_atom_reply_t> r{xcb_intern_atom_reply(c_, cookies[i], nullptr)};
        atoms_[i] = r.p ? r.p->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    Freed<xcb_randr_query_version_reply_t> v{
        xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr)};
    // The monitor list came with RandR 1.5: 1.4 is refused, 1.5 and any 2.x pass.
    randr_ = v.p && (v.p->major_version > 1 || v.p->minor_version >= 5);
}

X11Connection::~X11Connection() {
    xcb_disconnect(c_);
}

void X11Connection::discardEvents() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
}

std::optional<std::vector<uint32_t>> X11Connection::cardinals(xcb_get_property_reply_t* reply,
                                                              uint32_t limit) {
    // An absent property has type none. Other types are not told apart, so lists of windows or
    // atoms pass as well as cardinals.
    if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const int bytes = xcb_get_property_value_length(reply);
    if (bytes < 0) return std::nullopt;
    // The length is in bytes: 48 bytes make 12 items. A trailing part of an item is dropped.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(bytes) / 4, limit);
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    return std::vector<uint32_t>(v, v + n);
}

std::optional<std::vector<uint32_t>> X11Connection::cardinals(xcb_window_t window, xcb_atom_t property,
                                                              uint32_t limit) {
    if (property == XCB_ATOM_NONE) return std::nullopt;
    // The request's length counts 32-bit units, so `limit` passes through unchanged.
    Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, limit), nullptr)};
    return cardinals(r.p, limit);
}

std::vector<X11Connection::Monitor> X11Connection::monitors() {
    std::vector<Monitor> out;
    if (randr_) {
        // The last argument asks for active monitors only.
        Freed<xcb_randr_get_monitors_reply_t> r{
            xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, root_, 1), nullptr)};
        if (r.p) {
            std::vector<xcb_get_atom_name_cookie_t> names;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r.p); it.rem && out.size() < 64;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                // Skipped before either list grows, since names[i] must belong to out[i].
                if (m->width == 0 || m->height == 0) continue;
                Monitor mon{m->x, m->y, m->width, m->height, m->primary != 0, 0, {}};
                if (xcb_randr_monitor_info_outputs_length(m) > 0)
                    mon.output = xcb_randr_monitor_info_outputs(m)[0];
                // Only requested here; the replies are collected after the walk, so the names
                // don't each cost a round trip.
                names.push_back(xcb_get_atom_name(c_, m->name));
                out.push_back(mon);
            }
            for (size_t i = 0; i < out.size(); ++i) {
                Freed<xcb_get_atom_name_reply_t> n{xcb_get_atom_name_reply(c_, names[i], nullptr)};
                // Without a reply the name stays empty and the monitor is kept.
                if (n.p) out[i].name.assign(xcb_get_atom_name_name(n.p), xcb_get_atom_name_name_length(n.p));
            }
        }
    }
    // The list is never left empty, which lets callers use front() unchecked. If the size can't be
    // read either, the entry is 0 by 0.
    if (out.empty()) {
        Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr)};
        Monitor whole;
        whole.width = g.p ? g.p->width : 0;
        whole.height = g.p ? g.p->height : 0;
        whole.primary = true;
        out.push_back(whole);
    }
    // The primary first (the first one when none is marked), the others in the server's order.
    auto primary = std::find_if(out.begin(), out.end(), [](const Monitor& m) { return m.primary; });
    // Rotating only the part up to the primary keeps the others in order: A B P C becomes P A B C.
    if (primary != out.end()) std::rotate(out.begin(), primary, primary + 1);
    out.front().primary = true;
    return out;
}

// Asks the server again on each call, so callers that need it often keep the result.
X11Connection::Monitor X11Connection::primary() {
    return monitors().front();
}

} // namespace kestrove
