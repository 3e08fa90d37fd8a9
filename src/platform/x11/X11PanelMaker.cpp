/*
 * Tracks this program's panels and talks to the X server for them over Qt's own connection. make()
 * hands each panel to the caller and keeps a bare pointer, which gone() removes when the panel is
 * destroyed. Watch turns property changes on the root and on the program's windows into at most
 * one queued restack and one queued workspace callback at a time, and restack() then places the
 * shown panels around the window manager's desktop and dock windows. Without an xcb connection the
 * queries fall back to fixed answers and nothing is stacked.
 */
#include "platform/x11/X11PanelMaker.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <xcb/xfixes.h>

#include "platform/x11/X11Panel.h"

namespace kestrove {

namespace {

// The screen number of $DISPLAY (":0.1" is 1); 0 when it has none.
int screenOfDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    // The dot is sought after the last colon, so dots in a host name do not count: "a.b:0.1" gives
    // 1 and "a.b:0" gives 0. A number outside 0 to 63 also gives 0.
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    if (!dot) return 0;
    long n = std::strtol(dot + 1, nullptr, 10);
    return n >= 0 && n < 64 ? static_cast<int>(n) : 0;
}

} // namespace

// Sees the window manager restack its windows (a change of the root's stacking list), switch workspaces,
// or move or hide a window of the program (Qt hears its own windows' property changes).
class X11PanelMaker::Watch final : public QAbstractNativeEventFilter {
public:
    explicit Watch(X11PanelMaker& maker)
        : maker_(maker), stacking_(maker.atom("_NET_CLIENT_LIST_STACKING")),
          current_(maker.atom("_NET_CURRENT_DESKTOP")), desktop_(maker.atom("_NET_WM_DESKTOP")),
          state_(maker.atom("_NET_WM_STATE")) {
        qGuiApp->installNativeEventFilter(this);
    }
    ~Watch() override {
        if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
    }
    // Returns false in every case: it only listens, and Qt goes on to handle the event.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        if (p->window == maker_.root()) {
            if (p->atom == stacking_) maker_.restackSoon();
            if (p->atom == current_) maker_.workspaceChangedSoon();
        } else if (p->atom == desktop_ || p->atom == state_) {
            maker_.workspaceChangedSoon();
        }
        return false;
    }

private:
    X11PanelMaker& maker_;
    xcb_atom_t stacking_, current_, desktop_, state_;
};

X11PanelMaker::X11PanelMaker() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        connection_ = x11->connection();
    if (connection_) {
        screenNumber_ = screenOfDisplay();
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
            // The first root stands in until the wanted screen is reached, so a screen number past
            // the end of the list leaves the first root.
            if (i == screenNumber_ || root_ == 0) root_ = it.data->root;
            if (i == screenNumber_) break;
        }
        auto cookie = xcb_xfixes_query_version(connection_, 5, 0);
        if (auto* reply = xcb_xfixes_query_version_reply(connection_, cookie, nullptr)) {
            fixes_ = true;
            std::free(reply);
        }
        // Hear root property changes on our connection too, keeping what Qt selected.
        auto* attrs = xcb_get_window_attributes_reply(connection_,
                                                      xcb_get_window_attributes(connection_, root_), nullptr);
        uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attrs);
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        watch_ = std::make_unique<Watch>(*this);
    }
}

X11PanelMaker::~X11PanelMaker() {
    // Ends the guard of the queued calls before any member they use is destroyed.
    life_.end();
}

std::unique_ptr<PanelWindow> X11PanelMaker::make(const CGRect& rect, bool surface) {
    auto panel = std::make_unique<X11Panel>(*this, rect, surface);
    panels_.push_back(panel.get());
    // Grows whenever a panel comes or goes, so a holder of ownNumbers() can tell that its list is
    // out of date.
    ++generation_;
    return panel;
}

void X11PanelMaker::gone(X11Panel* panel) {
    auto it = std::find(panels_.begin(), panels_.end(), panel);
    if (it == panels_.end()) return;
    panels_.erase(it);
    ++generation_;
}

std::vector<uint32_t> X11PanelMaker::ownNumbers() const {
    std::vector<uint32_t> numbers;
    for (X11Panel* p : panels_)
        if (uint32_t n = p->number()) numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

xcb_atom_t X11PanelMaker::atom(const char* name) {
    // A name costs a round trip only the first time; one that could not be resolved is kept too,
    // as XCB_ATOM_NONE.
    for (const auto& [key, value] : atoms_)
        if (key == name) return value;
    xcb_atom_t value = XCB_ATOM_NONE;
    if (connection_) {
        // The 0 lets the server create a missing atom, so a name can be compared even before a
        // window manager has used it.
        auto cookie = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr)) {
            value = reply->atom;
            std::free(reply);
        }
    }
    atoms_.emplace_back(name, value);
    return value;
}

bool X11PanelMaker::compositing() {
    auto now = std::chrono::steady_clock::now();
    if (compositing_ && now - checked_ < std::chrono::seconds(1)) return *compositing_;
    checked_ = now;
    bool owned = false;
    if (connection_) {
        // A compositing manager owns this selection for its screen, _NET_WM_CM_S0 for screen 0, so
        // an owner means one runs.
        std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber_);
        xcb_atom_t selection = atom(name.c_str());
        auto cookie = xcb_get_selection_owner(connection_, selection);
        if (xcb_get_selection_owner_reply_t* reply =
                xcb_get_selection_owner_reply(connection_, cookie, nullptr)) {
            owned = reply->owner != XCB_NONE;
            std::free(reply);
        }
    }
    compositing_ = owned;
    return owned;
}

QRect X11PanelMaker::toNative(const CGRect& rect) const {
    QScreen* primary = QGuiApplication::primaryScreen();
    QRect p = primary ? primary->geometry() : QRect();
    // Non-finite values become 0 and large ones are bounded, so that the conversions to int below
    // cannot overflow.
    auto bound = [](CGFloat v) { return std::isfinite(v) ? std::clamp(v, -1.0e6, 1.0e6) : 0.0; };
    CGRect r = rect.standardized();
    int x = static_cast<int>(std::lround(bound(r.minX()) + p.x()));
    // The top edge in y-down coordinates comes from the rectangle's upper edge: on a 1920 by 1080
    // primary at 0, 0 a rectangle with y 200 and height 50 has maxY 250 and lands at 1080 - 250 =
    // 830.
    int y = static_cast<int>(std::lround(p.y() + p.height() - bound(r.maxY())));
    int w = static_cast<int>(std::lround(std::clamp(bound(r.width()), 1.0, 65535.0)));
    int h = static_cast<int>(std::lround(std::clamp(bound(r.height()), 1.0, 65535.0)));
    return QRect(x, y, w, h);
}

void X11PanelMaker::shown(X11Panel*) {
    restack();
}

void X11PanelMaker::restackSoon() {
    if (restackQueued_) return;
    restackQueued_ = true;
    QTimer::singleShot(0, qGuiApp, life_.guard(*this, [](X11PanelMaker& m) {
        // Cleared before the work, so a change heard during it queues another run.
        m.restackQueued_ = false;
        m.restack();
    }));
}

void X11PanelMaker::workspaceChangedSoon() {
    if (workspaceQueued_) return;
    workspaceQueued_ = true;
    QTimer::singleShot(0, qGuiApp, life_.guard(*this, [](X11PanelMaker& m) {
        m.workspaceQueued_ = false;
        if (m.onWorkspaceChange) m.onWorkspaceChange();
    }));
}

bool X11PanelMaker::onCurrentWorkspace(uint32_t window) {
    if (!connection_ || !window) return true;
    // Up to 32 values of a property; empty when the window is gone, the property is absent or its
    // format is not 32.
    auto cardinals = [&](xcb_window_t w, const char* name, xcb_atom_t type) {
        std::vector<uint32_t> out;
        auto* r = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, w, atom(name), type, 0, 32), nullptr);
        if (r && r->format == 32) {
            auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + std::min(xcb_get_property_value_length(r) / 4, 32));
        }
        std::free(r);
        return out;
    };
    const std::vector<uint32_t> states = cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    if (std::find(states.begin(), states.end(), atom("_NET_WM_STATE_HIDDEN")) != states.end()) return false;
    constexpr uint32_t everyDesktop = 0xFFFFFFFF;
    const std::vector<uint32_t> desktop = cardinals(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
    const std::vector<uint32_t> current = cardinals(root_, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
    // Missing information counts as current. Otherwise a window on desktop 2 while desktop 0 is
    // current gives false.
    if (desktop.empty() || current.empty() || desktop[0] == everyDesktop) return true;
    return desktop[0] == current[0];
}

xcb_window_t X11PanelMaker::topLevelOf(xcb_window_t window) {
    // A reparenting window manager puts the client inside a frame, and only the frame is a sibling
    // of the panels. For client C in frame F the first round finds parent F, the second finds the
    // root and returns F. A window that has gone, or the root itself, gives 0.
    for (int depth = 0; window && depth < 8; ++depth) {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree) return 0;
        xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root_) return window;
        window = parent;
    }
    return 0;
}

void X11PanelMaker::restack() {
    if (!connection_) return;
    std::vector<X11Panel*> order;
    for (X11Panel* p : panels_)
        if (p->isVisible() && p->number()) order.push_back(p);
    if (order.empty()) return;
    // Stable, so panels of equal level keep the order they were made in.
    std::stable_sort(order.begin(), order.end(),
                     [](X11Panel* a, X11Panel* b) { return a->level() < b->level(); });

    // The topmost desktop window and the lowest dock window of the window manager's list (bottom first).
    xcb_window_t topDesktop = 0, lowestDock = 0;
    const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP"),
                     dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
    auto* list = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024),
        nullptr);
    if (list && list->format == 32) {
        auto* windows = static_cast<xcb_window_t*>(xcb_get_property_value(list));
        const int count = std::min(xcb_get_property_value_length(list) / 4, 1024);
        for (int i = 0; i < count; ++i) {
            auto* t = xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, windows[i], type, XCB_ATOM_ATOM, 0, 16),
                nullptr);
            bool desktop = false, dock = false;
            if (t && t->format == 32) {
                auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(t));
                for (int k = 0; k < xcb_get_property_value_length(t) / 4; ++k) {
                    desktop = desktop || atoms[k] == desktopType;
                    dock = dock || atoms[k] == dockType;
                }
            }
            std::free(t);
            // The list runs from the bottom up: the last desktop window met is the topmost, the
            // first dock met is the lowest.
            if (desktop) topDesktop = windows[i];
            if (dock && !lowestDock) lowestDock = windows[i];
        }
    }
    std::free(list);
    if (topDesktop) topDesktop = topLevelOf(topDesktop);
    if (lowestDock) lowestDock = topLevelOf(lowestDock);

    auto place = [&](X11Panel* p, xcb_window_t sibling, uint32_t mode) {
        const auto w = static_cast<xcb_window_t>(p->number());
        if (sibling) {
            // The values must follow the order of the mask bits, sibling before stack mode.
            const uint32_t values[] = {sibling, mode};
            xcb_configure_window(connection_, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                 values);
        } else {
            xcb_configure_window(connection_, w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        }
    };
    // Lowest level first: each panel goes over the one placed before it in its band.
    xcb_window_t lastBehind = 0;
    // band() never falls as the level rises, so sorted panels come band by band. Behind windows, A
    // then B over desktop D gives D, A, B; without D, A goes to the very bottom and B just over
    // it. Below a dock K, each goes directly under K, so B lands between A and K. Panels of the
    // top band are raised last and end over the others.
    for (X11Panel* p : order) {
        switch (X11Panel::band(p->level())) {
        case 0:
            if (lastBehind)
                place(p, lastBehind, XCB_STACK_MODE_ABOVE);
            else
                place(p, topDesktop, topDesktop ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW);
            lastBehind = static_cast<xcb_window_t>(p->number());
            break;
        case 1:
            if (lowestDock)
                place(p, lowestDock, XCB_STACK_MODE_BELOW);
            else
                place(p, 0, XCB_STACK_MODE_ABOVE);
            break;
        default:
            place(p, 0, XCB_STACK_MODE_ABOVE);
        }
    }
    xcb_flush(connection_);
}

} // namespace kestrove
