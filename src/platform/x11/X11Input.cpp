/*
 * Watches the desktop's input and layout on a thread of its own and answers questions about
 * pointer, keys and screens on the caller's side. Each side has its own connection: listen uses
 * events_, the queries use main_. The thread hands mouse events and desktop changes to post_ as
 * closures that hold the hub weakly. Screen changes only set screensDirty_, and the next call to
 * screens or state then rebuilds the list. Idle times and press counts pass between the threads as
 * atomics.
 */
#include "platform/x11/X11Input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xinput.h>

#include "platform/Clock.h"
#include "platform/x11/X11Connection.h"

namespace kestrove {

namespace {

// Frees an xcb reply when the scope ends, on early returns too.
template <typename T> struct Freed {
    T* p;
    ~Freed() { std::free(p); }
};

} // namespace

std::unique_ptr<X11Input> X11Input::open(const std::string& display, double interval, Post post,
                                         double devicePixelRatio) {
    auto main = X11Connection::open(display);
    auto events = X11Connection::open(display);
    // listen calls the post function without checking it, so an empty one is refused here.
    if (!main || !events || !post) return nullptr;
    xcb_connection_t* c = events->xcb();
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    if (!xi || !xi->present) return nullptr;
    // Asked on the events connection because the server keeps the agreed XInput version for each
    // client, and this is the client that selects the raw events.
    Freed<xcb_input_xi_query_version_reply_t> v{
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)};
    if (!v.p || v.p->major_version < 2) return nullptr;
    // NaN, infinity, zero, negative values and anything above 5 fall back to 0.4; 5 itself is
    // accepted.
    if (!(std::isfinite(interval) && interval > 0 && interval <= 5)) interval = 0.4;
    return std::unique_ptr<X11Input>(new X11Input(std::move(main), std::move(events), interval,
                                                  std::move(post),
                                                  X11Connection::pointsPerPixel(devicePixelRatio)));
}

X11Input::X11Input(std::unique_ptr<X11Connection> main, std::unique_ptr<X11Connection> events,
                   double interval, Post post, double pointsPerPixel)
    : main_(std::move(main)), events_(std::move(events)), doubleClickInterval_(interval), k_(pointsPerPixel),
      post_(std::move(post)), lastKey_(-std::numeric_limits<double>::infinity()),
      lastPointer_(-std::numeric_limits<double>::infinity()) {
    xcb_connection_t* c = events_->xcb();
    const xcb_window_t root = events_->root();
    // Generic events from different extensions share one event type; listen tells XInput's by this
    // opcode. open has already made sure that the extension is there.
    xinputOpcode_ = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;

    // The request expects the mask words directly behind the header, and the header's 1 says that
    // one word follows.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
             XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                 XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    // Raw events are selected on the root window and report input whichever window has the focus.
    xcb_input_xi_select_events(c, root, 1, &select.head);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    if (const xcb_query_extension_reply_t* r = xcb_get_extension_data(c, &xcb_randr_id); r && r->present) {
        // The server assigns the extension's event numbers, so listen compares against this base.
        // It matters only when RandR is present.
        randrEvent_ = r->first_event;
        xcb_randr_select_input(c, root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    // The selections may still sit in xcb's buffer; they must reach the server before the thread
    // waits for events.
    xcb_flush(c);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, since listen reads the fields set above. It gets a weak reference, so the
    // thread doesn't keep the hub alive.
    thread_ = std::thread([this, hub = std::weak_ptr<Hub>(hub_)] { listen(hub); });
}

X11Input::~X11Input() {
    // Goes first, so that closures already posted but run later find no hub and do nothing.
    hub_.reset();
    if (wake_ >= 0) {
        const uint64_t one = 1;
        // Makes the descriptor readable, which ends the endless poll in listen.
        [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    }
    // The thread polls wake_ and reads through events_, so it has to be finished before either
    // goes away.
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) ::close(wake_);
}

void X11Input::watch(Handlers handlers) {
    // The handlers have no lock. This call, unwatch and the posted closures must therefore run on
    // the same thread.
    hub_->handlers = std::move(handlers);
}
void X11Input::unwatch() {
    hub_->handlers = {};
}

void X11Input::setOwnPanels(const std::vector<uint32_t>& numbers) {
    // listen reads the list on its own thread. A new list counts from the next stacking
    // notification on; nothing is compared again here.
    std::lock_guard lock(panelsMutex_);
    panels_ = numbers;
}

double X11Input::secondsSinceKeyDown() {
    // Infinite until the first key press, because the stored time starts at minus infinity.
    return Clock::system().uptime() - lastKey_.load();
}

double X11Input::secondsSincePointer() {
    return Clock::system().uptime() - lastPointer_.load();
}

void X11Input::listen(const std::weak_ptr<Hub>& hub) {
    xcb_connection_t* c = events_->xcb();
    const int fd = xcb_get_file_descriptor(c);
    // The thread's own copy, used to place clicks. The primaryX_ and primaryY_ fields belong to
    // the callers' side and are not touched here.
    auto primary = events_->primary();
    // The stacking list without our own panels, to tell their coming and going from the desktop's changes.
    auto others = [&] {
        // A list that can't be read counts as empty.
        auto list =
            events_->cardinals(events_->root(), events_->atom(X11Connection::clientListStacking), 1024)
                .value_or(std::vector<uint32_t>{});
        std::lock_guard lock(panelsMutex_);
        std::erase_if(
            list, [&](uint32_t w) { return std::find(panels_.begin(), panels_.end(), w) != panels_.end(); });
        return list;
    };
    // The starting point for the first comparison.
    std::vector<uint32_t> stacking = others();
    while (!events_->broken()) {
        // Events that came in with a reply (the reads above and below) wait in the connection's queue
        // already, and the socket would not wake the poll for them.
        xcb_generic_event_t* e = xcb_poll_for_queued_event(c);
        if (!e) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
            // No timeout: only the server or the destructor ends the wait. A failed poll, as after
            // a signal, goes back to the loop's condition.
            if (::poll(fds, wake_ >= 0 ? 2 : 1, -1) < 0) continue;
            if (fds[1].revents) return;
            e = xcb_poll_for_event(c);
        }
        bool changed = false;
        // Drains everything at hand, including events that arrive with replies read inside the
        // loop, before reporting a change.
        for (; e; e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_GE_GENERIC) {
                auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
                if (ge->extension == xinputOpcode_) {
                    // The button layout is used for all raw events here, but `detail` is read only
                    // once the type is known to be a button's.
                    auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(e);
                    std::optional<MouseEvent> mouse;
                    // Any button counts, including the wheel, which X reports as button presses.
                    // Releases don't.
                    if (ge->event_type == XCB_INPUT_RAW_MOTION ||
                        ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS)
                        lastPointer_.store(Clock::system().uptime());
                    if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
                        lastKey_.store(Clock::system().uptime());
                    } else if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS && raw->detail == 1) {
                        presses_.fetch_add(1);
                        mouse = MouseEvent::leftDown;
                    } else if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS && raw->detail == 3) {
                        // Right presses are only counted; the handler hears of the right button
                        // when it is released.
                        rightPresses_.fetch_add(1);
                    } else if (ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE && raw->detail == 1) {
                        mouse = MouseEvent::leftUp;
                    } else if (ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE && raw->detail == 3) {
                        mouse = MouseEvent::rightUp;
                    }
                    if (mouse) {
                        CGPoint at;
                        // Raw events carry no position on the root, so the pointer is asked for
                        // now and may have moved a little since the click.
                        Freed<xcb_query_pointer_reply_t> p{
                            xcb_query_pointer_reply(c, xcb_query_pointer(c, events_->root()), nullptr)};
                        // Relative to the primary's top left, y down, unlike state(). With the
                        // primary at x 1920 and a factor of 0.5, a pointer at 2020 gives 50.
                        // Without a reply the event still goes out, with the default point.
                        if (p.p) at = CGPoint{(p.p->root_x - primary.x) * k_, (p.p->root_y - primary.y) * k_};
                        post_([hub, event = *mouse, at] {
                            if (auto h = hub.lock(); h && h->handlers.mouse) h->handlers.mouse(event, at);
                        });
                    }
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const xcb_atom_t atom = reinterpret_cast<xcb_property_notify_event_t*>(e)->atom;
                using A = X11Connection;
                // The client list matters because its windows' struts shape the visible frames. By
                // itself it marks the screens but reports no change.
                if (atom == events_->atom(A::workarea) || atom == events_->atom(A::currentDesktop) ||
                    atom == events_->atom(A::clientList))
                    screensDirty_.store(true);
                if (atom == events_->atom(A::clientListStacking)) {
                    std::vector<uint32_t> now = others();
                    // The order counts too: raising a window is a change, while a move of our own
                    // panels leaves both lists equal.
                    if (now != stacking) changed = true;
                    stacking = std::move(now);
                } else if (atom == events_->atom(A::activeWindow) ||
                           atom == events_->atom(A::currentDesktop)) {
                    changed = true;
                }
            } else if (randrEvent_ && (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                       type == randrEvent_ + XCB_RANDR_NOTIFY)) {
                screensDirty_.store(true);
                // Read again at once, so that later clicks are placed against the new layout.
                primary = events_->primary();
                changed = true;
            }
            std::free(e);
        }
        // One report for the whole batch, however many events asked for it.
        if (changed) {
            post_([hub] {
                if (auto h = hub.lock(); h && h->handlers.changed) h->handlers.changed();
            });
        }
    }
}

void X11Input::refreshScreens() {
    const auto monitors = main_->monitors();
    // monitors() always returns at least one entry, the primary first.
    const auto& p = monitors.front();
    primaryX_ = p.x;
    primaryY_ = p.y;
    primaryHeight_ = p.height;
    std::vector<CGRect> frames;
    for (const auto& m : monitors) frames.push_back(CGRect(m.x, m.y, m.width, m.height));
    // Root coordinates: one desktop's work area serves a single monitor; with several, each monitor is
    // trimmed by the edges the panels and docks reserve where they reach it.
    std::vector<CGRect> visible = frames;
    std::optional<CGRect> work = frames.size() == 1 ? workArea() : std::nullopt;
    if (work) {
        // Keeps the work area within the monitor if the window manager reports a larger one.
        visible[0] = frames[0].intersection(*work);
    } else {
        auto [width, height] = rootSize();
        visible = workAreas(frames, struts(width, height), width, height);
    }
    // Screen coordinates: origin at the primary's bottom left, y up.
    auto toScreen = [&](const CGRect& r) {
        // With a primary 1080 high at the origin and a factor of 1, a frame from y 30 to 1080 gets
        // its bottom at 0, and a monitor below it, from 1080 to 2160, gets -1080. The flip is done
        // in pixels and scaled last.
        return CGRect((r.minX() - p.x) * k_, (primaryHeight_ - (r.maxY() - p.y)) * k_, r.width() * k_,
                      r.height() * k_);
    };
    screens_.clear();
    for (size_t i = 0; i < monitors.size(); ++i) {
        CGRect v = visible[i];
        // A work area that misses the monitor would leave nothing, so the whole frame is used.
        if (v.isEmpty()) v = frames[i];
        screens_.push_back(Screen{monitors[i].output, monitors[i].name, toScreen(frames[i]), toScreen(v), 0});
    }
}

std::optional<CGRect> X11Input::workArea() {
    using A = X11Connection;
    const auto desktop = main_->cardinals(main_->root(), main_->atom(A::currentDesktop), 1);
    // Without a current desktop the first one's area is taken.
    const uint32_t index = desktop && !desktop->empty() ? (*desktop)[0] : 0;
    if (index >= 64) return std::nullopt;
    // The property holds four values for each desktop: for desktop 2, twelve are read and items 8
    // to 11 used. The bound on the index keeps this product small.
    const auto areas = main_->cardinals(main_->root(), main_->atom(A::workarea), 4 * (index + 1));
    if (!areas || areas->size() < 4 * (index + 1)) return std::nullopt;
    const uint32_t* a = areas->data() + 4 * index;
    // A negative coordinate read as unsigned is far above this bound, so it is refused as well.
    if (a[0] >= 65536 || a[1] >= 65536 || a[2] >= 65536 || a[3] >= 65536) return std::nullopt;
    return CGRect(a[0], a[1], a[2], a[3]);
}

std::pair<uint32_t, uint32_t> X11Input::rootSize() {
    xcb_connection_t* c = main_->xcb();
    Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, xcb_get_geometry(c, main_->root()), nullptr)};
    // A size of 0 makes Strut::from zero every depth, so no edge is reserved.
    return g.p ? std::pair<uint32_t, uint32_t>{g.p->width, g.p->height} : std::pair<uint32_t, uint32_t>{0, 0};
}

std::vector<Strut> X11Input::struts(uint32_t rootWidth, uint32_t rootHeight) {
    using A = X11Connection;
    xcb_connection_t* c = main_->xcb();
    const auto clients = main_->cardinals(main_->root(), main_->atom(A::clientList), 1024);
    std::vector<Strut> out;
    if (!clients) return out;
    auto ask = [&](xcb_window_t w, A::Atom a, uint32_t n) {
        return xcb_get_property(c, 0, w, main_->atom(a), XCB_ATOM_CARDINAL, 0, n);
    };
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(clients->size());
    // Both forms are requested for all windows before any reply is read, so a long client list
    // doesn't cost a wait for each window.
    for (uint32_t w : *clients) cookies.push_back({ask(w, A::strutPartial, 12), ask(w, A::strut, 4)});
    for (auto& [partial, plain] : cookies) {
        Freed<xcb_get_property_reply_t> a{xcb_get_property_reply(c, partial, nullptr)};
        Freed<xcb_get_property_reply_t> b{xcb_get_property_reply(c, plain, nullptr)};
        std::optional<Strut> s;
        // The partial form wins when it has its twelve values, even if its depths were rejected;
        // the plain one is looked at only otherwise.
        if (auto v = A::cardinals(a.p, 12); v && v->size() == 12) s = Strut::from(*v, rootWidth, rootHeight);
        if (!s)
            if (auto v = A::cardinals(b.p, 4); v && v->size() == 4)
                s = Strut::from(*v, rootWidth, rootHeight);
        if (s) out.push_back(*s);
    }
    main_->discardEvents();
    return out;
}

std::vector<DesktopInput::Screen> X11Input::screens() {
    // The flag is cleared before the refresh, so a change that the thread marks meanwhile is kept
    // for the next call.
    if (screensDirty_.exchange(false)) refreshScreens();
    return screens_;
}

DesktopInput::State X11Input::state() {
    // Needed before the pointer is placed, because the primary's origin and height come from the
    // refresh.
    if (screensDirty_.exchange(false)) refreshScreens();
    State s;
    xcb_connection_t* c = main_->xcb();
    Freed<xcb_query_pointer_reply_t> p{
        xcb_query_pointer_reply(c, xcb_query_pointer(c, main_->root()), nullptr)};
    main_->discardEvents();
    // Without a reply the caller gets a default state.
    if (!p.p) return s;
    // Here y runs up from the primary's bottom: with a height of 1080 and a factor of 1, a pointer
    // at row 100 gives 980.
    s.location = CGPoint{(p.p->root_x - primaryX_) * k_, (primaryHeight_ - (p.p->root_y - primaryY_)) * k_};
    const uint16_t m = p.p->mask;
    if (m & XCB_BUTTON_MASK_1) s.buttons |= 1;
    // X numbers the middle button 2 and the right one 3, while the result has right as bit 2 and
    // middle as bit 4.
    if (m & XCB_BUTTON_MASK_3) s.buttons |= 2;
    if (m & XCB_BUTTON_MASK_2) s.buttons |= 4;
    if (m & XCB_MOD_MASK_SHIFT) s.modifiers |= shift;
    if (m & XCB_MOD_MASK_CONTROL) s.modifiers |= control;
    // The assignment is fixed: Mod1 and Mod4 are usually Alt and Super, but the server's modifier
    // map isn't consulted.
    if (m & XCB_MOD_MASK_1) s.modifiers |= option;
    if (m & XCB_MOD_MASK_4) s.modifiers |= command;
    return s;
}

} // namespace kestrove
