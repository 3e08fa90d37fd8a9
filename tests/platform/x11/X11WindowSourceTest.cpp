/*
 * Runs X11WindowSource and X11Input against a live X server that each test starts through
 * XSession. xterm, xdotool and xprop play the other programs, while a connection of the test's own
 * makes docks and panels and edits their properties. The window manager acts on all this in its
 * own time, so a test makes a change, polls with `eventually` until the reading shows it, and then
 * checks the details on that same reading. Window lists and mouse events use root coordinates with
 * y down; screens and the pointer's state count y up from the bottom.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "../../support/XSession.h"
#include "platform/Clock.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11WindowSource.h"

using namespace kestrove;
using namespace kestrove::testing;
using Entry = WindowSource::Entry;

namespace {

// Members are destroyed in reverse order, so the connection `x` closes before the session it talks
// to ends. Keep `session` declared first.
struct Desktop : ::testing::Test {
    XSession session;
    std::unique_ptr<X11Connection> x;

    void SetUp() override {
        if (!session.start()) {
            // A failed assertion returns from SetUp, so a start that recorded a failure fails the
            // test here and is not passed off as a skip for missing tools.
            ASSERT_EQ(session.failure, "");
            GTEST_SKIP() << "Xvfb, openbox, xprop, xdotool and xev are needed";
        }
        x = X11Connection::open(session.display);
        ASSERT_TRUE(x) << "no connection to " << session.display;
    }

    // Reads the property afresh on each call. A property that is absent becomes an empty list, so
    // a poll through `listedStacked` goes on instead of failing.
    std::vector<uint32_t> clients() {
        return x->cardinals(x->root(), x->atom(X11Connection::clientListStacking), 1024)
            .value_or(std::vector<uint32_t>{});
    }

    // Opens an xterm with a title and answers its window once the window manager lists it; 0 (and a failure
    // saying so) when it never does.
    uint32_t xterm(const std::string& title, const std::string& geometry) {
        session.launch({"xterm", "-T", title, "-geometry", geometry});
        uint32_t id = 0;
        const bool up = eventually([&] {
            // The anchors keep a longer title that merely contains this one from matching. xdotool
            // prints one id a line and `stoul` stops at the line's end, so the first match is
            // taken.
            auto out = XSession::run({"xdotool", "search", "--name", "^" + title + "$"});
            if (!out || out->empty()) return false;
            id = uint32_t(std::stoul(*out));
            // A window can be found by name before the window manager has taken it up, so being
            // found is not enough for the poll to end.
            return listedStacked(id);
        });
        if (!up) ADD_FAILURE() << "the xterm \"" << title << "\" was not listed within 60 s";
        // `id` may be set although the window was never listed; answering 0 then lets a caller
        // stop with a plain ASSERT_TRUE.
        return up ? id : 0;
    }
    bool listedStacked(uint32_t window) {
        auto list = clients();
        return std::find(list.begin(), list.end(), window) != list.end();
    }

    // A dock window of our own, centred at the bottom; with `strut`, it reserves the bottom edge from
    // `strutStart` to `strutEnd` (root x).
    uint32_t dock(int width, int height, uint32_t strut = 0, uint32_t strutStart = 0, uint32_t strutEnd = 0) {
        xcb_connection_t* c = x->xcb();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t w = xcb_generate_id(c);
        // The position follows from the screen: on one of 1280 x 800, a dock of 600 x 48 goes to x
        // = (1280 - 600) / 2 = 340 and y = 800 - 48 = 752.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root,
                          int16_t((screen->width_in_pixels - width) / 2),
                          int16_t(screen->height_in_pixels - height), uint16_t(width), uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t type = x->atom(X11Connection::wmWindowType),
                         dockType = x->atom(X11Connection::typeDock);
        // The type has to be on the window before it is mapped, since the window manager looks at
        // it when it takes the window up.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &dockType);
        // The two flags in the first word say that position and size were given by the user, which
        // asks the window manager to keep them. The words not written here are zero.
        uint32_t hints[18] = {1 | 2, uint32_t((screen->width_in_pixels - width) / 2),
                              uint32_t(screen->height_in_pixels - height), uint32_t(width), uint32_t(height)};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                            18, hints);
        if (strut) {
            // The order is left, right, top, bottom, then a start and an end for each edge in the
            // same order. So the fourth word is the bottom's height and the last two are its range
            // in x.
            const uint32_t partial[12] = {0, 0, 0, strut, 0, 0, 0, 0, 0, 0, strutStart, strutEnd};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x->atom(X11Connection::strutPartial),
                                XCB_ATOM_CARDINAL, 32, 12, partial);
        }
        xcb_map_window(c, w);
        // xcb buffers requests. Without the flush the window manager, a separate process, might
        // not hear of the window yet.
        xcb_flush(c);
        return w;
    }

    // Asks the window manager to keep a window above the others.
    void keepAbove(uint32_t window) {
        // The state of a mapped window is changed by asking: the message goes to the root, where
        // the window manager listens through the substructure masks. It is applied later, so a
        // caller has to poll for the effect. Words left unset stay zero, and the 1 in the fourth
        // marks the request as coming from an ordinary application.
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = window;
        m.type = x->atom(X11Connection::wmState);
        m.data.data32[0] = 1; // add
        m.data.data32[1] = x->atom(X11Connection::stateAbove);
        m.data.data32[3] = 1;
        xcb_send_event(x->xcb(), 0, x->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&m));
        xcb_flush(x->xcb());
    }

    // The client window's own size, without the decorations around it. A window that is gone gives
    // no reply and so a zero size; the reply belongs to the caller and is freed here, which is
    // harmless for null.
    CGSize clientSize(uint32_t window) {
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(x->xcb(), xcb_get_geometry(x->xcb(), window), nullptr);
        CGSize s = g ? CGSize{CGFloat(g->width), CGFloat(g->height)} : CGSize{};
        std::free(g);
        return s;
    }
};

// Each display's visible frame, for a failure's message.
std::string visibleFrames(const std::vector<DesktopInput::Screen>& screens) {
    std::string out;
    for (const auto& s : screens) {
        const CGRect& v = s.visibleFrame;
        // Two monitors read as "0,0 1280x800; 1280,30 1280x770": origin, then size, with fractions
        // cut off.
        out += (out.empty() ? "" : "; ") + std::to_string(int(v.minX())) + "," +
               std::to_string(int(v.minY())) + " " + std::to_string(int(v.width())) + "x" +
               std::to_string(int(v.height()));
    }
    return out;
}
// Takes the result of `X11Input::open` as it comes, so an input that failed to open still gives a
// readable message.
std::string visibleFrames(const std::unique_ptr<X11Input>& input) {
    return input ? visibleFrames(input->screens()) : "(no input)";
}

// The pointer leads into `r.entries`, so it holds only until that reading is assigned again or
// destroyed; copy the entry to keep it longer.
const Entry* find(const WindowSource::Reading& r, uint32_t number) {
    for (const Entry& e : r.entries)
        if (e.number == number) return &e;
    return nullptr;
}

// Entries run front to back, so a smaller index is nearer the front. A window that is missing gets
// the size of the list and so compares as behind all that are there.
size_t indexOf(const WindowSource::Reading& r, uint32_t number) {
    for (size_t i = 0; i < r.entries.size(); ++i)
        if (r.entries[i].number == number) return i;
    return r.entries.size();
}

} // namespace

TEST_F(Desktop, WindowList) {
    const uint32_t alpha = xterm("alpha", "60x20+100+100");
    const uint32_t beta = xterm("beta", "60x20+500+300");
    const uint32_t gamma = xterm("gamma", "40x10+800+100");
    ASSERT_TRUE(alpha && beta && gamma);
    const uint32_t bar = dock(600, 48);
    ASSERT_TRUE(eventually([&] { return listedStacked(bar); })) << "the dock was not listed within 60 s";
    ASSERT_TRUE(XSession::run({"xdotool", "windowminimize", "--sync", std::to_string(gamma)}));
    // Activating comes after the minimising, which may itself pass the focus on, so that beta ends
    // as the active window in front of alpha.
    ASSERT_TRUE(XSession::run({"xdotool", "windowactivate", "--sync", std::to_string(beta)}));
    ASSERT_TRUE(XSession::run({"xdotool", "mousemove", "--sync", "321", "234"}));

    X11WindowSource source(session.display);
    std::optional<WindowSource::Reading> r;
    // `r` is captured by reference, so the checks below look at the very reading that met the
    // condition and not at a later one.
    ASSERT_TRUE(eventually([&] {
        r = source.read();
        return r && find(*r, alpha) && find(*r, beta) && find(*r, bar) && !find(*r, gamma) &&
               indexOf(*r, beta) < indexOf(*r, alpha);
    })) << "within 60 s the list did not show alpha, beta and the dock without the minimised gamma, beta in "
           "front of alpha; entries: "
        << (r ? r->entries.size() : 0);

    // Front to back: the dock (kept above by the window manager), then the active window.
    EXPECT_LT(indexOf(*r, bar), indexOf(*r, beta));
    const Entry a = *find(*r, alpha); // copies: `r` is read again below
    const Entry d = *find(*r, bar);
    EXPECT_EQ(a.layer, WindowSource::normalLayer);
    EXPECT_FALSE(a.dock);
    EXPECT_FALSE(a.alpha);
    // The outer frame: placed where asked, larger than the client by the decorations.
    EXPECT_EQ(a.bounds.origin, (CGPoint{100, 100}));
    const CGSize inner = clientSize(alpha);
    EXPECT_GT(a.bounds.width(), inner.width);
    // The margin of 10 asks for more than thin borders: the frame must include something of a
    // title bar's height.
    EXPECT_GT(a.bounds.height(), inner.height + 10);
    EXPECT_TRUE(d.dock);
    EXPECT_EQ(d.layer, WindowSource::dockLayer);
    // The place `dock` asked for on the 1280 x 800 screen: (1280 - 600) / 2 = 340 across and 800 -
    // 48 = 752 down.
    EXPECT_EQ(d.bounds, CGRect(340, 752, 600, 48));
    EXPECT_EQ(r->pointer, (CGPoint{321, 234}));

    // Moved, kept above, made translucent, sent to another workspace.
    const uint32_t delta = xterm("delta", "40x10+900+400");
    ASSERT_TRUE(XSession::run({"xdotool", "windowmove", "--sync", std::to_string(alpha), "200", "150"}));
    keepAbove(beta);
    ASSERT_TRUE(XSession::run({"xprop", "-id", std::to_string(alpha), "-f", "_NET_WM_WINDOW_OPACITY", "32c",
                               "-set", "_NET_WM_WINDOW_OPACITY", "0x7fffffff"}));
    // Workspaces count from 0, so 1 is the second one. Delta leaves the current workspace and with
    // it the list.
    ASSERT_TRUE(XSession::run({"xdotool", "set_desktop_for_window", std::to_string(delta), "1"}));
    ASSERT_TRUE(eventually([&] {
        r = source.read();
        const Entry* moved = r ? find(*r, alpha) : nullptr;
        const Entry* above = r ? find(*r, beta) : nullptr;
        return moved && above && moved->alpha && above->layer == WindowSource::floatingLayer &&
               !find(*r, delta);
    })) << "within 60 s the list did not show alpha translucent, beta kept above and delta gone";
    const Entry& m = *find(*r, alpha);
    EXPECT_EQ(m.bounds.size, a.bounds.size);
    // The property is a fraction of 0xffffffff, and 0x7fffffff / 0xffffffff falls just short of
    // one half, hence the tolerance.
    EXPECT_NEAR(*m.alpha, 0.5, 1e-6);
    EXPECT_EQ(m.bounds.origin, (CGPoint{200, 150}));

    // At two device pixels per point, the list comes in points.
    X11WindowSource points(session.display, 2);
    const auto half = points.read();
    ASSERT_TRUE(half && find(*half, alpha));
    // Both origin and size are divided by the scale of 2: alpha at (200, 150) in pixels is at
    // (100, 75) in points.
    EXPECT_EQ(find(*half, alpha)->bounds, CGRect(100, 75, m.bounds.width() / 2, m.bounds.height() / 2));
}

// A dock whose plate is a small part of its window: the list reports the plate, where it takes input.
TEST_F(Desktop, ADockIsWhereItTakesInput) {
    ASSERT_TRUE(xterm("anchor", "20x5+0+0")); // the window manager manages windows by now
    const uint32_t bar = dock(1200, 140);
    ASSERT_TRUE(eventually([&] { return listedStacked(bar); })) << "the dock was not listed within 60 s";
    // Relative to the dock's window, which lies at x = (1280 - 1200) / 2 = 40 and y = 800 - 140 =
    // 660. On the root the plate is therefore at (40 + 400, 660 + 80) = (440, 740), the bounds
    // awaited below.
    const xcb_rectangle_t plate{400, 80, 400, 60};
    // Changes the input region alone; the window's geometry stays 1200 x 140. Setting it with one
    // rectangle replaces the region, and setting it with none, as further down, leaves an empty
    // region instead of the default of the whole window.
    xcb_shape_rectangles(x->xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, bar, 0,
                         0, 1, &plate);
    xcb_flush(x->xcb());
    X11WindowSource source(session.display);
    std::optional<WindowSource::Reading> r;
    ASSERT_TRUE(eventually([&] {
        r = source.read();
        return r && find(*r, bar) && find(*r, bar)->bounds == CGRect(440, 740, 400, 60);
    })) << "within 60 s the dock was not listed at its plate; its width: "
        << (r && find(*r, bar) ? find(*r, bar)->bounds.width() : -1);
    EXPECT_TRUE(find(*r, bar)->dock);
    // A dock that takes input nowhere (hidden away) is not in the list.
    xcb_shape_rectangles(x->xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, bar, 0,
                         0, 0, nullptr);
    xcb_flush(x->xcb());
    EXPECT_TRUE(eventually([&] {
        r = source.read();
        return r && !find(*r, bar);
    })) << "the dock without input stayed in the list for 60 s";
}

// The properties kept from one read to the next: each change of one, and each removal, shows in the first
// read after it; a window that goes is forgotten.
TEST_F(Desktop, KeptPropertiesFollowEveryChange) {
    ASSERT_TRUE(xterm("anchor", "20x5+0+0")); // the window manager manages windows by now
    const uint32_t bar = dock(600, 48);
    ASSERT_TRUE(eventually([&] { return listedStacked(bar); })) << "the dock was not listed within 60 s";
    xcb_connection_t* c = x->xcb();
    // Answers once the server has done every request sent before.
    auto sync = [&] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    X11WindowSource source(session.display);
    auto read = [&] {
        // The server handles one connection's requests in order, so once this round trip is over
        // the change just made is in place. One read must then show it; polling instead would let
        // a stale kept property pass.
        sync();
        std::optional<WindowSource::Reading> r = source.read();
        const Entry* e = r ? find(*r, bar) : nullptr;
        // Answers a copy, since `r` and the entry in it end with this call.
        return e ? std::optional<Entry>(*e) : std::nullopt;
    };
    const std::optional<Entry> first = read();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->dock);
    EXPECT_FALSE(first->alpha);
    // The anchor's xterm and the dock make at least two.
    EXPECT_GE(source.keptWindows(), 2u);

    const xcb_atom_t opacity = x->atom(X11Connection::windowOpacity), strut = x->atom(X11Connection::strut);
    // The opacities are fractions of 0xffffffff, so about 0.5 and exactly 1. The strut's words are
    // left, right, top and bottom: 48 at the top.
    const uint32_t half = 0x7fffffff, whole = 0xffffffff, top[4] = {0, 0, 48, 0};
    struct Change {
        const char* what;
        xcb_atom_t property;
        const uint32_t* value; // none: deleted
        uint32_t length;
        std::optional<double> alpha;
        int layer;
    };
    // The rows build on each other: each starts from the properties the row before left on the
    // same dock. An opacity of 1 and no opacity are told apart, and reserving the top edge moves
    // the window from the dock's layer to the menu's until the strut is removed.
    const Change changes[] = {
        {"made translucent", opacity, &half, 1, 0.5, WindowSource::dockLayer},
        {"made opaque", opacity, &whole, 1, 1.0, WindowSource::dockLayer},
        {"without an opacity", opacity, nullptr, 0, std::nullopt, WindowSource::dockLayer},
        {"reserving the top edge", strut, top, 4, std::nullopt, WindowSource::menuLayer},
        {"reserving nothing", strut, nullptr, 0, std::nullopt, WindowSource::dockLayer},
    };
    for (const Change& change : changes) {
        if (change.value)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar, change.property, XCB_ATOM_CARDINAL, 32,
                                change.length, change.value);
        else
            xcb_delete_property(c, bar, change.property);
        const std::optional<Entry> e = read();
        ASSERT_TRUE(e) << change.what << ": the dock was not listed";
        // An absent alpha becomes -1, outside the range of an opacity, so absent against 1.0 fails
        // the comparison while absent on both sides passes.
        EXPECT_NEAR(e->alpha.value_or(-1), change.alpha.value_or(-1), 1e-6) << change.what;
        EXPECT_EQ(e->layer, change.layer) << change.what;
        EXPECT_EQ(e->dock, change.layer == WindowSource::dockLayer) << change.what;
    }

    // Taken while the dock still exists. The count is compared again after the source's first read
    // since the dock left, and must be lower by exactly that one window.
    const size_t kept = source.keptWindows();
    xcb_destroy_window(c, bar);
    ASSERT_TRUE(eventually([&] { return !listedStacked(bar); })) << "the dock stayed listed for 60 s";
    EXPECT_FALSE(read());
    EXPECT_EQ(source.keptWindows(), kept - 1);
}

TEST_F(Desktop, InputAndDisplays) {
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    // The input hands over its tasks here, possibly from a thread of its own, so the queue is
    // locked. They run nowhere but in `runPosted`, on the test's thread, which is why `changes`
    // and `mice` need no lock.
    auto input = X11Input::open(session.display, 0.4, [&](std::function<void()> task) {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(task));
    });
    ASSERT_TRUE(input);
    auto runPosted = [&] {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            // The tasks are swapped out and run after the lock is released, so one that posts
            // another does not deadlock on the mutex.
            run.swap(posted);
        }
        for (auto& t : run) t();
    };

    const auto screens = input->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, CGRect(0, 0, 1280, 800));
    EXPECT_EQ(screens[0].visibleFrame, CGRect(0, 0, 1280, 800));

    std::vector<std::pair<DesktopInput::MouseEvent, CGPoint>> mice;
    int changes = 0;
    input->watch({[&] { ++changes; },
                  [&](DesktopInput::MouseEvent e, CGPoint at) {
                      mice.push_back({e, at});
                  }});
    ASSERT_TRUE(XSession::run({"xdotool", "mousemove", "--sync", "300", "200"}));
    EXPECT_EQ(input->state().location, (CGPoint{300, 600})); // y up from the bottom
    // No key has been pressed in this new session, which has to read as a very long time and not
    // as zero.
    EXPECT_GT(input->secondsSinceKeyDown(), 1000);

    const uint32_t before = input->leftDownCount(), beforeRight = input->rightDownCount();
    ASSERT_TRUE(XSession::run({"xdotool", "click", "1", "click", "3", "key", "shift"}));
    ASSERT_TRUE(eventually([&] {
        runPosted();
        // Two clicks make four button events, yet three are awaited: the right button's press
        // shows in `rightDownCount` but is not told to the watcher, which hears leftDown, leftUp
        // and rightUp.
        return mice.size() >= 3;
    })) << "within 60 s the input told "
        << mice.size() << " of three button events";
    EXPECT_EQ(input->leftDownCount(), before + 1);
    EXPECT_EQ(input->rightDownCount(), beforeRight + 1);
    ASSERT_EQ(mice.size(), 3u);
    EXPECT_EQ(mice[0].first, DesktopInput::MouseEvent::leftDown);
    EXPECT_EQ(mice[0].second, (CGPoint{300, 200})); // window-list coordinates
    EXPECT_EQ(mice[1].first, DesktopInput::MouseEvent::leftUp);
    EXPECT_EQ(mice[2].first, DesktopInput::MouseEvent::rightUp);
    EXPECT_TRUE(eventually([&] { return input->secondsSinceKeyDown() < 5; }));
    // The pointer's idle time counts its motion and buttons, not keys.
    EXPECT_LT(input->secondsSincePointer(), 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // time for the pointer to lie still
    // Seen once the input's last key or pointer time lies after the moment the event was made.
    auto after = [](double sent, double since) { return Clock::system().uptime() - since >= sent; };
    // Taken before xdotool runs, so the event cannot be older. With `sent` at 100, an uptime of
    // 100.5 and 0.2 s since the last key, that key came at 100.3 and counts; 3 s since would put
    // it at 97.5, an earlier one.
    double sent = Clock::system().uptime();
    ASSERT_TRUE(XSession::run({"xdotool", "key", "shift"}));
    EXPECT_TRUE(eventually([&] { return after(sent, input->secondsSinceKeyDown()); }))
        << "the key press was not seen within 60 s";
    // The pointer has been still for at least the 0.6 s slept above, so a value under 0.5 would
    // mean that the key press had reset its idle time.
    EXPECT_GT(input->secondsSincePointer(), 0.5);
    sent = Clock::system().uptime();
    ASSERT_TRUE(XSession::run({"xdotool", "mousemove_relative", "--", "5", "0"}));
    EXPECT_TRUE(eventually([&] { return after(sent, input->secondsSincePointer()); }))
        << "the pointer's move was not seen within 60 s";

    ASSERT_TRUE(XSession::run({"xdotool", "mousedown", "1", "keydown", "alt"}));
    const auto held = input->state();
    EXPECT_EQ(held.buttons, 1u);
    EXPECT_EQ(held.modifiers, uint32_t(DesktopInput::option));
    // Let go again, so that no held button or modifier reaches the steps below.
    ASSERT_TRUE(XSession::run({"xdotool", "keyup", "alt", "mouseup", "1"}));

    // Our own panel coming up is no change; another program's window is. The workspace's number written
    // again is one change, told after everything the input saw before it.
    auto fence = [&] {
        // Waits for one more change than there was, running the posted tasks itself since nothing
        // else does. A failed assertion in here leaves the lambda, not the test.
        const int before = changes;
        ASSERT_TRUE(XSession::run(
            {"xprop", "-root", "-f", "_NET_CURRENT_DESKTOP", "32c", "-set", "_NET_CURRENT_DESKTOP", "0"}));
        ASSERT_TRUE(eventually([&] {
            runPosted();
            return changes > before;
        })) << "the workspace written again was not told as a change within 60 s";
    };
    runPosted();
    // Changes already queued are run first and then forgotten, so the count below holds just what
    // the panel and the fence cause.
    changes = 0;
    xcb_connection_t* conn = x->xcb();
    const xcb_window_t panel = xcb_generate_id(conn);
    // The id is generated on the client's side, so the panel can be declared our own before the
    // server has heard of the window and before it can be seen coming up.
    input->setOwnPanels({panel});
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, panel, screen->root, 0, 0, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // Asks the window manager not to give the panel the keyboard focus, so that its coming up is
    // not mixed with a change of the active window.
    const uint32_t noInput[9] = {1, 0}; // WM_HINTS: input false
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, panel, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        noInput);
    xcb_map_window(conn, panel);
    xcb_flush(conn);
    ASSERT_TRUE(eventually([&] { return listedStacked(panel); })) << "our panel was not listed within 60 s";
    fence();
    // The one change is the fence's own. Had the panel been told as well, it would have come
    // before the fence and made the count 2.
    EXPECT_EQ(changes, 1) << "our own panel coming up was told as a change";

    // Otherwise the fence's change would satisfy the poll at once.
    changes = 0;
    ASSERT_TRUE(xterm("epsilon", "40x10+100+100"));
    EXPECT_TRUE(eventually([&] {
        runPosted();
        return changes > 0;
    })) << "another program's window was not told as a change within 60 s";
    // The callbacks refer to `changes` and `mice`, which are declared after `input` and so
    // destroyed before it; the watch has to end while they still exist.
    input->unwatch();
}

// Two monitors on one screen: a bottom panel on the right one trims only the right one's visible frame.
TEST(DesktopMonitors, EachMonitorHasItsOwnWorkArea) {
    XSession session;
    // xrandr is looked for first, so without it no session is started and the test is skipped.
    if (!onPath("xrandr") || !session.start("2560x800x24")) {
        ASSERT_EQ(session.failure, "");
        GTEST_SKIP() << "Xvfb, openbox, xprop, xdotool, xev and xrandr are needed";
    }
    // Splits the 2560 pixels into two monitors of 1280 x 800, the second beginning at x = 1280.
    // The figures after the slashes are sizes in millimetres. The screen's one output goes to the
    // left monitor, so the right one is made with none.
    ASSERT_TRUE(XSession::run({"xrandr", "--setmonitor", "left", "1280/340x800/210+0+0", "screen"}));
    ASSERT_TRUE(XSession::run({"xrandr", "--setmonitor", "right", "1280/340x800/210+1280+0", "none"}));
    std::unique_ptr<X11Connection> x = X11Connection::open(session.display);
    ASSERT_TRUE(x) << "no connection to " << session.display;
    // Posted tasks are dropped: this test watches nothing and just asks for the screens.
    auto input = X11Input::open(session.display, 0.4, [](std::function<void()>) {});
    ASSERT_TRUE(input);
    ASSERT_EQ(input->screens().size(), 2u);

    xcb_connection_t* c = x->xcb();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 1280, 770, 1280, 30, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t type = x->atom(X11Connection::wmWindowType), dockType = x->atom(X11Connection::typeDock);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &dockType);
    // Reserves 30 pixels at the bottom, from x = 1280 to 2559 with both ends included, which is
    // the right monitor's width exactly. This range is what keeps the left monitor's frame whole.
    const uint32_t partial[12] = {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1280, 2559};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x->atom(X11Connection::strutPartial), XCB_ATOM_CARDINAL,
                        32, 12, partial);
    xcb_map_window(c, w);
    xcb_flush(c);
    ASSERT_TRUE(eventually([&] { return XSession::listed(w); })) << "the panel was not managed within 60 s";
    std::vector<DesktopInput::Screen> screens;
    ASSERT_TRUE(eventually([&] {
        screens = input->screens();
        return screens.size() == 2 && screens[1].visibleFrame != screens[1].frame;
    })) << "within 60 s the panel's strut did not trim the right monitor: visible "
        << visibleFrames(screens) << ", read afresh "
        << visibleFrames(X11Input::open(session.display, 0.4, [](std::function<void()>) {}));
    // Screen coordinates, y up: the right monitor's visible frame starts above the panel.
    EXPECT_EQ(screens[0].visibleFrame, CGRect(0, 0, 1280, 800));
    // With y up, the panel takes 0 to 30, so the frame starts at 30 and is 800 - 30 = 770 high.
    EXPECT_EQ(screens[1].visibleFrame, CGRect(1280, 30, 1280, 770));
}
