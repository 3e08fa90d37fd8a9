#include "platform/x11/X11PanelMaker.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/x11/X11Panel.h"

namespace kestrove {

namespace {

// The screen number of $DISPLAY (":0.1" is 1); 0 when it has none.
int screenOfDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    if (!dot) return 0;
    long n = std::strtol(dot + 1, nullptr, 10);
    return n >= 0 && n < 64 ? static_cast<int>(n) : 0;
}

} // namespace

X11PanelMaker::X11PanelMaker() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        connection_ = x11->connection();
    if (connection_) {
        screenNumber_ = screenOfDisplay();
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
            if (i == screenNumber_ || root_ == 0) root_ = it.data->root;
            if (i == screenNumber_) break;
        }
    }
}

X11PanelMaker::~X11PanelMaker() = default;

std::unique_ptr<PanelWindow> X11PanelMaker::make(const CGRect& rect, bool surface) {
    auto panel = std::make_unique<X11Panel>(*this, rect, surface);
    panels_.push_back(panel.get());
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
    for (const auto& [key, value] : atoms_)
        if (key == name) return value;
    xcb_atom_t value = XCB_ATOM_NONE;
    if (connection_) {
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
    auto bound = [](CGFloat v) { return std::isfinite(v) ? std::clamp(v, -1.0e6, 1.0e6) : 0.0; };
    CGRect r = rect.standardized();
    int x = static_cast<int>(std::lround(bound(r.minX()) + p.x()));
    int y = static_cast<int>(std::lround(p.y() + p.height() - bound(r.maxY())));
    int w = static_cast<int>(std::lround(std::clamp(bound(r.width()), 1.0, 65535.0)));
    int h = static_cast<int>(std::lround(std::clamp(bound(r.height()), 1.0, 65535.0)));
    return QRect(x, y, w, h);
}

void X11PanelMaker::shown(X11Panel*) {
    restack();
}

void X11PanelMaker::restack() {
    // Within each band, raise the shown panels from the lowest level up, so a click panel stays over its
    // overlay. The window manager keeps the bands themselves in order.
    std::vector<X11Panel*> order;
    for (X11Panel* p : panels_)
        if (p->isVisible()) order.push_back(p);
    std::stable_sort(order.begin(), order.end(),
                     [](X11Panel* a, X11Panel* b) { return a->level() < b->level(); });
    for (X11Panel* p : order) p->raise();
}

} // namespace kestrove
