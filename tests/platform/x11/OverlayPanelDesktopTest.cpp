// The panels on a real desktop: Xvfb, openbox and xcompmgr, started here on a free display.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "../../support/XSession.h"
#include "platform/PanelWindow.h"
#include "platform/x11/X11PanelMaker.h"
#include "render/Canvas.h"
#include "render/SpriteBank.h"

using namespace kestrove;
using namespace kestrove::testing;

namespace {

// Creates the atom if it does not exist yet. A failed request gives XCB_ATOM_NONE instead of a
// null dereference.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// Reads a property of 32-bit items, at most 4096 of them. The result is empty when the property is
// absent, has another type or the request fails, so callers cannot tell these apart. The length
// comes back in bytes, hence the division: 12 bytes are 3 values.
std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, const char* property, xcb_atom_t type) {
    auto* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, intern(c, property), type, 0, 4096), nullptr);
    std::vector<uint32_t> out;
    if (r && r->format == 32) {
        auto* v = static_cast<uint32_t*>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
}

// Position among the root's children, bottom first, of the one holding `window`; -1 when absent.
int stackIndex(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    // A window manager may put a window inside a frame of its own, and then the root's children
    // hold the frame, not the window. This climbs until the parent is the root: for a window in
    // one frame, the first pass moves to the frame and the second stops there. The bound keeps the
    // climb finite.
    for (int depth = 0; depth < 8; ++depth) {
        auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!t) return -1;
        xcb_window_t parent = t->parent;
        std::free(t);
        if (parent == root) break;
        window = parent;
    }
    auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!t) return -1;
    xcb_window_t* kids = xcb_query_tree_children(t);
    int n = xcb_query_tree_children_length(t), at = -1;
    for (int i = 0; i < n; ++i)
        if (kids[i] == window) at = i;
    std::free(t);
    return at;
}

// Tells whether the window manager counts the window among those it manages; a missing list reads
// as empty and gives false.
bool listed(xcb_connection_t* c, xcb_window_t root, uint32_t window) {
    auto list = cardinals(c, root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    return std::find(list.begin(), list.end(), window) != list.end();
}

// The window's input shape covers some of it.
bool takesInput(const std::string& display, xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    // A window whose input shape was never set reports its default rectangle, so false means an
    // explicitly empty shape or no reply.
    auto* r =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr);
    const bool some = r && xcb_shape_get_rectangles_rectangles_length(r) > 0;
    std::free(r);
    xcb_disconnect(c);
    return some;
}

// Clicks at (x, y) inside `window`, once the X server has the pointer there. The window manager may still be
// placing a new window, so the pointer is brought to where the window is now until it is seen inside it.
bool clickIn(xcb_connection_t* c, xcb_window_t window, int x, int y) {
    const bool there = eventually([&] {
        if (!XSession::run({"xdotool", "mousemove", "--sync", "--window", std::to_string(window),
                            std::to_string(x), std::to_string(y)}))
            return false;
        // The position is relative to the queried window, so if the window moved after the pointer
        // was placed, the numbers no longer match and the move is repeated.
        auto* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr);
        const bool inside = p && p->same_screen && p->win_x == x && p->win_y == y;
        std::free(p);
        return inside;
    });
    EXPECT_TRUE(there) << "the pointer was not at " << x << "," << y << " in the window within 60 s";
    // The click goes to whatever takes input at that point, which need not be `window`. The tests
    // use this to aim at a window through the panel lying over it.
    return there && XSession::run({"xdotool", "click", "1"}).has_value();
}

} // namespace

TEST(OverlayPanelDesktop, ShowsStacksByLevelAndLetsClicksThrough) {
    XSession session;
    if (!onPath("xcompmgr") || !session.start()) {
        // A failure text makes this assertion fail before the skip is reached, so a start that
        // went wrong is not passed off as a missing tool.
        ASSERT_EQ(session.failure, "");
        GTEST_SKIP() << "Xvfb, openbox, xcompmgr, xprop, xdotool and xev are needed";
    }
    int argc = 3;
    // Qt keeps referring to argc and argv, so they are locals that outlive the application object.
    char name[] = "test", flag[] = "-platform", platform[] = "xcb";
    char* argv[] = {name, flag, platform, nullptr};
    QGuiApplication app(argc, argv);
    // No event loop runs in this test, so Qt handles its events just when a wait calls this.
    auto pump = [] { QCoreApplication::processEvents(); };

    X11PanelMaker maker;
    EXPECT_FALSE(maker.compositing()) << "no compositing manager runs yet";

    // A plain window that counts the presses it gets.
    xcb_connection_t* c = xcb_connect(session.display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    const xcb_window_t counter = xcb_generate_id(c);
    // The values must stand in the order of their mask bits, background pixel before event mask.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, counter, root, 200, 150, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, counter);
    xcb_flush(c);
    ASSERT_TRUE(eventually([&] { return listed(c, root, counter); }))
        << "the window was not listed within 60 s";
    int presses = 0;
    auto countPresses = [&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            // The top bit only marks events sent by another client, so it is masked off before the
            // comparison.
            if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS) ++presses;
            std::free(e);
        }
    };
    // A click with no panel present proves that the counting works; the count then restarts, so
    // the later click through the panel has to bring it to 1 again.
    ASSERT_TRUE(clickIn(c, counter, 210, 160));
    EXPECT_TRUE(eventually([&] {
        countPresses();
        return presses == 1;
    })) << "within 60 s a bare click made "
        << presses << " presses";
    presses = 0;
    // The overlay over the whole screen, behind windows.
    auto panel = maker.make(CGRect(0, 0, 1280, 800), true);
    panel->orderFront();
    const uint32_t id = panel->number();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(maker.ownNumbers(), std::vector<uint32_t>{id});
    ASSERT_TRUE(eventually([&] {
        pump();
        return stackIndex(c, root, id) >= 0;
    })) << "the panel was not mapped within 60 s";
    // An absent window has index -1, which would also compare as lower. The wait above has to find
    // the panel first for this one to mean anything.
    EXPECT_TRUE(eventually([&] {
        pump();
        return stackIndex(c, root, id) < stackIndex(c, root, counter);
    })) << "the panel did not go behind windows within 60 s";
    // The renderer draws into it without waiting.
    {
        // Declared before the renderer that is built on it, so it is destroyed after it.
        SpriteBank bank;
        std::unique_ptr<KestroveGPU> gpu;
        try {
            gpu = std::make_unique<KestroveGPU>(bank);
        } catch (const EngineFailure& failure) {
            // Recorded without ending the test, so the stacking and click checks below still run
            // when there is no renderer.
            ADD_FAILURE() << "no renderer: " << failure.what();
        }
        if (gpu) {
            Canvas canvas(bank, CGSize{1280, 800});
            canvas.begin(canvas.size, nullptr, {});
            canvas.sprite("@glow", {200, 200}, {40, 40});
            KestroveGPU::Slot slot;
            panel->setDrawable(1, 1280, 800);
            EXPECT_TRUE(eventually([&] {
                pump();
                return panel->present(*gpu, canvas, slot);
            })) << "no frame presented within 60 s";
            // The slot frees once that frame is done, so the next frame goes into it.
            EXPECT_TRUE(eventually([&] {
                pump();
                return panel->present(*gpu, canvas, slot);
            })) << "the slot was not free again within 60 s";
        }
    }
    auto states = cardinals(c, id, "_NET_WM_STATE", XCB_ATOM_ATOM);
    EXPECT_FALSE(listed(c, root, id)) << "not one of the window manager's windows";
    for (const char* s : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_NE(std::find(states.begin(), states.end(), intern(c, s)), states.end()) << s;
    // 0xFFFFFFFF is the window manager convention for a window shown on all desktops.
    EXPECT_EQ(cardinals(c, id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<uint32_t>{0xFFFFFFFF});

    // Above windows, a click still reaches the window underneath.
    panel->setLevel(WindowLevel::floating + 1);
    EXPECT_TRUE(eventually([&] {
        pump();
        return stackIndex(c, root, id) > stackIndex(c, root, counter);
    })) << "the panel did not go above windows within 60 s";
    int panelPresses = 0;
    panel->onMouseDown = [&](const PanelWindow::Click&) { ++panelPresses; };
    ASSERT_TRUE(clickIn(c, counter, 300, 250));
    EXPECT_TRUE(eventually([&] {
        pump();
        countPresses();
        return presses == 1;
    })) << "the click through the panel did not reach the window within 60 s";
    // Checked after the press has reached the window below and the panel's events were pumped, so
    // a press taken by both would show up here.
    EXPECT_EQ(panelPresses, 0);
    // The click raised that window; the panel goes back over it.
    ASSERT_TRUE(XSession::run({"xdotool", "windowraise", std::to_string(counter)}));
    EXPECT_TRUE(eventually([&] {
        pump();
        return stackIndex(c, root, id) > stackIndex(c, root, counter);
    })) << "the panel did not go back over the raised window within 60 s";

    // Taking the mouse, the panel gets the click instead, once its input shape covers it.
    panel->setIgnoresMouse(false);
    // Without this wait the click could arrive while the input shape is still empty, pass through
    // the panel and be counted by the window below.
    ASSERT_TRUE(eventually([&] {
        pump();
        return takesInput(session.display, id);
    })) << "the panel's input shape was not set within 60 s";
    ASSERT_TRUE(clickIn(c, counter, 320, 250));
    EXPECT_TRUE(eventually([&] {
        pump();
        return panelPresses == 1;
    })) << "the panel did not get the click within 60 s";
    // Collects what is still queued before the comparison. The count was not reset, so the 1 is
    // the earlier click and this one must not have added to it.
    countPresses();
    EXPECT_EQ(presses, 1);

    // A compositing manager is seen (the answer is kept for a second).
    session.launch({"xcompmgr"});
    EXPECT_TRUE(eventually([&] { return maker.compositing(); })) << "no compositing manager seen within 60 s";

    panel->close();
    panel.reset();
    EXPECT_TRUE(maker.ownNumbers().empty());
    xcb_disconnect(c);
}

TEST(OverlayPanelDesktop, TellsWhetherAWindowOfOursShowsOnTheCurrentWorkspace) {
    XSession session;
    if (!session.start()) {
        ASSERT_EQ(session.failure, "");
        GTEST_SKIP() << "Xvfb, openbox, xprop, xdotool and xev are needed";
    }
    int argc = 3;
    char name[] = "test", flag[] = "-platform", platform[] = "xcb";
    char* argv[] = {name, flag, platform, nullptr};
    QGuiApplication app(argc, argv);
    auto pump = [] { QCoreApplication::processEvents(); };
    auto xdotool = [](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return XSession::run(args).has_value();
    };

    X11PanelMaker maker;
    int changes = 0;
    maker.onWorkspaceChange = [&] { ++changes; };
    QWindow window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    xcb_connection_t* c = xcb_connect(session.display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Desktops are numbered from 0, so the steps below, which switch to desktop 1, need at least
    // two of them.
    ASSERT_TRUE(eventually([&] {
        auto n = cardinals(c, root, "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL);
        return !n.empty() && n[0] >= 2;
    })) << "openbox named no second workspace within 60 s";
    const auto id = static_cast<uint32_t>(window.winId());
    // The first showing check and the steps rely on the window being managed and having a desktop,
    // which the window manager does some time after show().
    ASSERT_TRUE(eventually([&] {
        pump();
        return listed(c, root, id) && !cardinals(c, id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL).empty();
    })) << "the window was not listed on a workspace within 60 s";
    EXPECT_TRUE(maker.onCurrentWorkspace(id));

    struct Step {
        std::vector<std::string> command;
        bool shows;
    };
    const std::string w = std::to_string(id);
    // The steps build on one another and must keep their order. The window shows at the start and
    // each step flips the expected answer, so a stale answer from the step before cannot satisfy
    // the wait.
    const Step steps[] = {
        {{"set_desktop", "1"}, false},              // the user switched away
        {{"set_desktop_for_window", w, "1"}, true}, // and took the window along
        {{"set_desktop", "0"}, false},              // back without it
        {{"set_desktop_for_window", w, "0"}, true}, // and it follows
        {{"windowminimize", w}, false},             // minimised
    };
    for (const Step& step : steps) {
        // Taken before the command runs, so a change told while xdotool is still at work counts
        // too.
        const int before = changes;
        ASSERT_TRUE(xdotool(step.command));
        EXPECT_TRUE(eventually([&] {
            pump();
            return changes > before && maker.onCurrentWorkspace(id) == step.shows;
        })) << "within 60 s of "
            << step.command.front() << " " << step.command.back()
            << " no workspace change was told or the window's showing was not " << step.shows;
    }
    EXPECT_TRUE(maker.onCurrentWorkspace(0)) << "no window: nothing to say";
    xcb_disconnect(c);
}
