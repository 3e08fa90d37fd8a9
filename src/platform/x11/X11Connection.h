#pragma once
// One xcb connection with the atoms and the reads that the window list, the displays and the input share.
// A connection belongs to one thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace kestrove {

class X11Connection {
public:
    enum Atom : int {
        clientListStacking,
        clientList,
        currentDesktop,
        workarea,
        activeWindow,
        wmDesktop,
        wmWindowType,
        typeDesktop,
        typeDock,
        typeToolbar,
        typeMenu,
        typeUtility,
        wmState,
        stateHidden,
        stateAbove,
        stateFullscreen,
        frameExtents,
        gtkFrameExtents,
        windowOpacity,
        strutPartial,
        strut,
        atomCount
    };

    // A display as RandR reports it, in root coordinates.
    struct Monitor {
        int x = 0, y = 0, width = 0, height = 0;
        bool primary = false;
        uint32_t output = 0;
        std::string name;
    };

    // `display` empty: $DISPLAY. None when the server cannot be reached.
    static std::unique_ptr<X11Connection> open(const std::string& display);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* xcb() const { return c_; }
    xcb_window_t root() const { return root_; }
    xcb_atom_t atom(Atom a) const { return atoms_[a]; }
    bool broken() const { return xcb_connection_has_error(c_) != 0; }
    // Drops queued events and errors (a window that vanished during a read answers with an error event); for
    // connections that select no events.
    void discardEvents();

    // Up to `limit` 32-bit items of a property; none when it is absent or of another format.
    std::optional<std::vector<uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property, uint32_t limit);
    static std::optional<std::vector<uint32_t>> cardinals(xcb_get_property_reply_t* reply, uint32_t limit);

    // Points per device pixel for a device pixel ratio the program runs at; 1 for a ratio out of bounds.
    static double pointsPerPixel(double devicePixelRatio) {
        return devicePixelRatio >= 0.25 && devicePixelRatio <= 8 ? 1 / devicePixelRatio : 1;
    }

    // Active monitors, the primary first; the whole root when RandR gives none.
    std::vector<Monitor> monitors();
    // The primary monitor (the origin of window-list coordinates).
    Monitor primary();

private:
    X11Connection(xcb_connection_t* c, xcb_window_t root);
    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t atoms_[atomCount] = {};
    bool randr_ = false;
};

} // namespace kestrove
