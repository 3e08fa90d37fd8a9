/*
 * Reads the window stack of an X11 display, front window first, as bounds in points, a layer and
 * an opacity, along with the pointer. read() sends the main requests for all windows before it
 * collects their replies, then leaves out windows that are not viewable, hidden or on another
 * workspace. Properties are kept per window between reads and asked again only after takeEvents()
 * hears of a change, so a window is watched before it is first asked. A broken connection ends the
 * read with no result, and the next read() opens a new one.
 */
#include "platform/x11/X11WindowSource.h"

#include <algorithm>
#include <cstdlib>

#include <xcb/shape.h>

#include "platform/x11/X11Connection.h"

namespace kestrove {

namespace {

// Decoration margins from other clients beyond this are not believed.
constexpr uint32_t maxExtent = 4096;

struct Reply {
    xcb_get_property_reply_t* p = nullptr;
    ~Reply() { std::free(p); }
};

// What one read asks of a window: its properties only when none are kept for it.
struct Cookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    bool properties = false;
    xcb_get_property_cookie_t type, state, frame, gtkFrame, opacity, desktop, strutPartial, strut;
};

bool has(const std::optional<std::vector<uint32_t>>& list, xcb_atom_t atom) {
    // An atom that could not be resolved is XCB_ATOM_NONE and must not match a stray 0 in the
    // list.
    return list && atom != XCB_ATOM_NONE && std::find(list->begin(), list->end(), atom) != list->end();
}

// Four margins (left, right, top, bottom), when present and believable.
std::optional<std::vector<uint32_t>> margins(const std::optional<std::vector<uint32_t>>& v) {
    if (!v || v->size() < 4) return std::nullopt;
    // One margin out of range drops all four: 4096 passes, 4097 does not, nor does a -1, which
    // arrives as 4294967295.
    for (int i = 0; i < 4; ++i)
        if ((*v)[i] > maxExtent) return std::nullopt;
    return v;
}

// The bounding box of the window's input shape, relative to its origin; none when the server has no shape
// extension; an empty box when the window takes no input anywhere.
std::optional<CGRect> inputBox(xcb_connection_t* c, xcb_window_t w) {
    xcb_shape_get_rectangles_reply_t* r =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), nullptr);
    // The two results differ for the caller: none leaves the window's bounds as they are, an empty
    // box drops the window.
    if (!r) return std::nullopt;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
    const int n = xcb_shape_get_rectangles_rectangles_length(r);
    CGRect box;
    bool any = false;
    for (int i = 0; i < n && i < 4096; ++i) {
        if (rects[i].width == 0 || rects[i].height == 0) continue;
        const CGRect one(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        // The first real rectangle starts the box, so the default one never joins the union.
        // Rectangles of 20 by 20 at 10, 10 and 10 by 40 at 50, 0 give 50 by 40 at 10, 0.
        box = any ? box.unionWith(one) : one;
        any = true;
    }
    std::free(r);
    return any ? box : CGRect();
}

} // namespace

// Only stores its settings; the first read() opens the connection.
X11WindowSource::X11WindowSource(std::string display, double devicePixelRatio)
    : display_(std::move(display)), k_(X11Connection::pointsPerPixel(devicePixelRatio)) {}
X11WindowSource::~X11WindowSource() = default;

void X11WindowSource::takeEvents() {
    using A = X11Connection;
    X11Connection& x = *x_;
    // Must name the same properties as read() asks for: one left out here would go on being
    // answered from kept_ after it changed.
    const xcb_atom_t kept[] = {x.atom(A::wmWindowType),    x.atom(A::wmState),       x.atom(A::frameExtents),
                               x.atom(A::gtkFrameExtents), x.atom(A::windowOpacity), x.atom(A::wmDesktop),
                               x.atom(A::strutPartial),    x.atom(A::strut)};
    while (xcb_generic_event_t* e = xcb_poll_for_event(x.xcb())) {
        // The mask drops the bit that marks events sent by another client. Errors arrive here as
        // type 0.
        switch (e->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (std::find(std::begin(kept), std::end(kept), p->atom) != std::end(kept))
                kept_.erase(p->window);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            // Its number may come back as another window's.
            kept_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
            break;
        default: // errors of windows that went during a read, and the other events of the windows watched
            break;
        }
        std::free(e);
    }
}

std::optional<WindowSource::Reading> X11WindowSource::read() {
    if (!x_ || x_->broken()) {
        kept_.clear(); // a new connection watches no window yet
        x_ = X11Connection::open(display_);
    }
    if (!x_) return std::nullopt;
    X11Connection& x = *x_;
    xcb_connection_t* c = x.xcb();
    using A = X11Connection;

    const X11Connection::Monitor primary = x.primary();
    // A request to an absent extension shuts an xcb connection down, so shapes are asked for only
    // when the server has it.
    const xcb_query_extension_reply_t* shapeExtension = xcb_get_extension_data(c, &xcb_shape_id);
    const bool shape = shapeExtension && shapeExtension->present;
    const auto stacking = x.cardinals(x.root(), x.atom(A::clientListStacking), maxWindows);
    if (!stacking) return std::nullopt;
    const auto desktop = x.cardinals(x.root(), x.atom(A::currentDesktop), 1);
    const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(c, x.root());

    auto property = [&](xcb_window_t w, A::Atom a, uint32_t n) {
        return xcb_get_property(c, 0, w, x.atom(a), XCB_GET_PROPERTY_TYPE_ANY, 0, n);
    };
    // Every change the server told of up to the list's answer; windows no longer listed are forgotten.
    takeEvents();
    std::vector<xcb_window_t> listed(stacking->begin(), stacking->end());
    std::sort(listed.begin(), listed.end());
    std::erase_if(kept_,
                  [&](const auto& k) { return !std::binary_search(listed.begin(), listed.end(), k.first); });

    // The list runs bottom to top; ask everything at once, front window first. A window seen for the first
    // time is watched before its properties are asked, so that no later change goes unheard.
    std::vector<xcb_window_t> windows(stacking->rbegin(), stacking->rend());
    // Sending everything first costs about one round trip for all windows instead of several per
    // window.
    std::vector<Cookies> cookies(windows.size());
    constexpr uint32_t watched = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (size_t i = 0; i < windows.size(); ++i) {
        const xcb_window_t w = windows[i];
        Cookies& k = cookies[i];
        k.attributes = xcb_get_window_attributes(c, w);
        k.geometry = xcb_get_geometry(c, w);
        k.origin = xcb_translate_coordinates(c, w, x.root(), 0, 0);
        if (kept_.count(w)) continue;
        k.properties = true;
        // The property mask brings the changes and the structure mask the destruction that
        // takeEvents() acts on.
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &watched);
        k.type = property(w, A::wmWindowType, 16);
        k.state = property(w, A::wmState, 32);
        k.frame = property(w, A::frameExtents, 4);
        k.gtkFrame = property(w, A::gtkFrameExtents, 4);
        k.opacity = property(w, A::windowOpacity, 1);
        k.desktop = property(w, A::wmDesktop, 1);
        k.strutPartial = property(w, A::strutPartial, 12);
        k.strut = property(w, A::strut, 4);
    }

    Reading out;
    out.entries.reserve(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        const Cookies& k = cookies[i];
        // Taken and freed for every window, including those skipped below, as unclaimed replies
        // would pile up in xcb.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, k.attributes, nullptr);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, k.geometry, nullptr);
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(c, k.origin, nullptr);
        Kept read;
        // Points at the local copy unless the full answer goes into kept_, so a partial one serves
        // this round only.
        const Kept* props = &read;
        if (k.properties) {
            Reply type{xcb_get_property_reply(c, k.type, nullptr)},
                state{xcb_get_property_reply(c, k.state, nullptr)},
                frame{xcb_get_property_reply(c, k.frame, nullptr)},
                gtk{xcb_get_property_reply(c, k.gtkFrame, nullptr)},
                opacity{xcb_get_property_reply(c, k.opacity, nullptr)},
                onDesktop{xcb_get_property_reply(c, k.desktop, nullptr)},
                strutPartial{xcb_get_property_reply(c, k.strutPartial, nullptr)},
                strut{xcb_get_property_reply(c, k.strut, nullptr)};
            read = {A::cardinals(type.p, 16),         A::cardinals(state.p, 32),
                    A::cardinals(frame.p, 4),         A::cardinals(gtk.p, 4),
                    A::cardinals(opacity.p, 1),       A::cardinals(onDesktop.p, 1),
                    A::cardinals(strutPartial.p, 12), A::cardinals(strut.p, 4)};
            // An absent property answers too; no answer is an error: the window went, nothing is kept.
            if (type.p && state.p && frame.p && gtk.p && opacity.p && onDesktop.p && strutPartial.p &&
                strut.p)
                props = &(kept_[windows[i]] = std::move(read));
        } else {
            // Still there: nothing is erased from kept_ between the two loops.
            props = &kept_.at(windows[i]);
        }
        const Kept& p = *props;
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool placed = geometry && origin;
        Entry e;
        e.number = windows[i];
        CGRect client; // the window itself, root coordinates
        if (placed) {
            CGFloat left = origin->dst_x, top = origin->dst_y, width = geometry->width,
                    height = geometry->height;
            client = CGRect(left, top, width, height);
            // Frame margins grow the client to the window with its decoration: 800 by 600 at 100,
            // 120 with margins 1, 1, 30, 1 becomes 802 by 631 at 99, 90.
            if (auto m = margins(p.frame)) {
                left -= (*m)[0];
                top -= (*m)[2];
                width += CGFloat((*m)[0]) + (*m)[1];
                height += CGFloat((*m)[2]) + (*m)[3];
            }
            if (auto m = margins(p.gtkFrame)) {
                // Client-side shadows lie outside what the user sees as the window.
                const CGFloat w = width - (*m)[0] - (*m)[1], h = height - (*m)[2] - (*m)[3];
                if (w > 0 && h > 0) {
                    left += (*m)[0];
                    top += (*m)[2];
                    width = w;
                    height = h;
                }
            }
            // Measured from the primary monitor's top left, then scaled: with that monitor at x
            // 1920 and k_ at 0.5, a left edge of 2120 becomes 100.
            e.bounds = CGRect((left - primary.x) * k_, (top - primary.y) * k_, width * k_, height * k_);
        }
        std::free(attributes);
        std::free(geometry);
        std::free(origin);
        if (!viewable || !placed) continue;

        const Items& states = p.states;
        if (has(states, x.atom(A::stateHidden))) continue;
        const Items& where = p.desktop;
        // A window is skipped only when both desktops are known and differ; the highest 32-bit
        // value means every desktop.
        if (where && !where->empty() && (*where)[0] != 0xFFFFFFFFu && desktop && !desktop->empty() &&
            (*where)[0] != (*desktop)[0])
            continue;

        const Items& types = p.types;
        const Items& partial = p.strutPartial;
        const Items& full = p.strut;
        // Index 2 is the top margin in both properties. A dock that reserves space there, such as
        // 0, 0, 28, 0, gets menuLayer and is not marked as a dock.
        const bool topStrut = (partial && partial->size() >= 3 && (*partial)[2] > 0) ||
                              (full && full->size() >= 3 && (*full)[2] > 0);
        if (has(types, x.atom(A::typeDesktop))) {
            e.layer = desktopLayer;
        } else if (has(types, x.atom(A::typeDock))) {
            e.layer = topStrut ? menuLayer : dockLayer;
            e.dock = !topStrut;
            // A dock draws a plate inside a larger transparent window; what it takes input on is the plate.
            if (shape) {
                if (auto box = inputBox(c, windows[i])) {
                    // The input box is relative to the window and may reach past it, so it is
                    // clipped first. With a client of 800 by 80 at 560, 1000 and an input box of
                    // 600 by 70 at 100, 10, the plate in root coordinates is 600 by 70 at 660,
                    // 1010. A dock that takes no input is left out.
                    const CGRect plate = box->intersection(CGRect(0, 0, client.width(), client.height()));
                    if (plate.isEmpty() || plate.width() < 1 || plate.height() < 1) continue;
                    e.bounds = CGRect((client.minX() + plate.minX() - primary.x) * k_,
                                      (client.minY() + plate.minY() - primary.y) * k_, plate.width() * k_,
                                      plate.height() * k_);
                }
            }
        } else if (has(states, x.atom(A::stateFullscreen))) {
            // Tested before the above state, so a window that is both stays in the normal layer.
            e.layer = normalLayer;
        } else if (has(states, x.atom(A::stateAbove)) || has(types, x.atom(A::typeUtility)) ||
                   has(types, x.atom(A::typeToolbar)) || has(types, x.atom(A::typeMenu))) {
            e.layer = floatingLayer;
        }
        // The property spans 0 to 0xFFFFFFFF, so 0x7FFFFFFF gives about 0.5; without it the entry
        // keeps its default.
        if (const Items& o = p.opacity; o && !o->empty()) e.alpha = double((*o)[0]) / 0xFFFFFFFFu;
        out.entries.push_back(e);
    }

    if (xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c, pointerCookie, nullptr)) {
        out.pointer = CGPoint{(p->root_x - primary.x) * k_, (p->root_y - primary.y) * k_};
        std::free(p);
    }
    // Changes that came during the read drop their windows from kept_ now; those properties are
    // asked again next time.
    takeEvents();
    if (x.broken()) {
        // Entries from a connection that broke midway may be incomplete, so they are thrown away.
        x_.reset();
        return std::nullopt;
    }
    return out;
}

} // namespace kestrove
