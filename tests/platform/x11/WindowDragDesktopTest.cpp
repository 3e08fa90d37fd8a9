// The window probe over the X server's own window list and input while xdotool drags a window by its title
// bar: between two reads the dragged window's shelf and occluder follow the pointer, in the same frame
// (decorations included) that the reads report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <xcb/xcb.h>

#include "../../support/XSession.h"
#include "host/WindowProbe.h"
#include "platform/Clock.h"
#include "platform/null/ManualScheduler.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11WindowSource.h"

using namespace kestrove;
using namespace kestrove::testing;

namespace {

struct Frame {
    CGFloat left = 0, top = 0, width = 0; // the decorated frame, root coordinates
};

// The frame the window manager keeps around `window` right now.
std::optional<Frame> frameOf(X11Connection& x, uint32_t window) {
    xcb_connection_t* c = x.xcb();
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    auto* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x.root(), 0, 0), nullptr);
    std::optional<Frame> f;
    if (g && t) {
        const auto ext = x.cardinals(window, x.atom(X11Connection::frameExtents), 4);
        const bool e = ext && ext->size() == 4;
        f = Frame{CGFloat(t->dst_x - (e ? (*ext)[0] : 0)), CGFloat(t->dst_y - (e ? (*ext)[2] : 0)),
                  CGFloat(g->width + (e ? (*ext)[0] + (*ext)[1] : 0))};
    }
    std::free(g);
    std::free(t);
    return f;
}

struct Drag : ::testing::Test {
    XSession session;
    std::unique_ptr<X11Connection> x;

    void SetUp() override {
        if (!onPath("xterm") || !session.start("1600x1000x24")) {
            ASSERT_EQ(session.failure, "");
            GTEST_SKIP() << "Xvfb, openbox, xterm, xprop, xdotool and xev are needed";
        }
        x = X11Connection::open(session.display);
        ASSERT_TRUE(x) << "no connection to " << session.display;
    }

    // An xterm with a title, once the window manager lists it and it shows; 0 (and a failure saying so)
    // when it never does.
    uint32_t xterm(const std::string& title, const std::string& geometry) {
        session.launch({"xterm", "-T", title, "-geometry", geometry});
        uint32_t id = 0;
        const bool up = eventually([&] {
            auto out = XSession::run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
            if (!out || out->empty()) return false;
            id = uint32_t(std::stoul(*out));
            return XSession::listed(id) && frameOf(*x, id).has_value();
        });
        if (!up) ADD_FAILURE() << "the xterm \"" << title << "\" did not show within 60 s";
        return up ? id : 0;
    }
};

// How far the dragged window's shelf lags behind the window's frame while a drag runs, with the main loop
// drawing a frame every `frameSeconds` (the probe's answers wait for it).
struct Lag {
    size_t samples = 0;
    double horizontal = 0, vertical = 0, occluder = 0; // mean, mean, worst; points
    double seconds = 0;                                // the horizontal lag in time
};

void drag(Drag& t, double frameSeconds, Lag& lag) {
    XSession& session = t.session;
    X11Connection* x = t.x.get();
    const uint32_t win = t.xterm("dragged", "70x16+200+400");
    ASSERT_TRUE(win);
    ASSERT_TRUE(XSession::run({"xdotool", "windowactivate", "--sync", std::to_string(win)}));

    ManualScheduler scheduler;
    auto input = X11Input::open(session.display, 0.4, [&](std::function<void()> t) { scheduler.post(t); });
    ASSERT_TRUE(input);
    WindowProbe probe(Clock::system(), scheduler, std::make_shared<X11WindowSource>(session.display), *input);
    probe.start();
    const DesktopInput::Screen screen = input->screens().front();
    const CGFloat H = screen.frame.height();
    const uint64_t id = uint64_t(win) + 2;

    double last = Clock::system().uptime();
    auto pump = [&] {
        const double now = Clock::system().uptime();
        scheduler.turn();
        scheduler.advance(now - last);
        last = now;
        probe.project(now);
    };
    auto shelf = [&]() -> std::optional<Shelf> {
        auto it = probe.snapshots().find(WindowProbe::displayID(screen));
        if (it == probe.snapshots().end()) return std::nullopt;
        for (const Shelf& s : it->second.shelves)
            if (s.id == id) return s;
        return std::nullopt;
    };
    ASSERT_TRUE(eventually([&] {
        pump();
        auto s = shelf();
        auto f = frameOf(*x, win);
        return s && f && s->x == f->left && s->y == H - f->top;
    })) << "the probe never saw the window where it is";

    // Grab the title bar and pull the window right and down in steady steps.
    const Frame start = *frameOf(*x, win);
    const int gx = int(start.left) + 120, gy = int(start.top) + 8;
    ASSERT_TRUE(XSession::run({"xdotool", "mousemove", "--sync", std::to_string(gx), std::to_string(gy)}));
    ASSERT_TRUE(XSession::run({"xdotool", "mousedown", "1"}));
    const int steps = 90;
    const double stepSeconds = 1.0 / 60;
    const CGFloat sx = 6, sy = 2; // points per step: 360 and 120 points per second
    pid_t mover = session.launch({"sh", "-c",
                                  "i=0; while [ $i -lt " + std::to_string(steps) +
                                      " ]; do i=$((i+1)); xdotool mousemove_relative -- " +
                                      std::to_string(int(sx)) + " " + std::to_string(int(sy)) + "; sleep " +
                                      std::to_string(stepSeconds) + "; done"});
    ASSERT_GT(mover, 0);

    // Sample the shelf against the true frame each frame of the drag.
    std::vector<double> dx, dy, ox;
    double firstAt = 0, lastAt = 0, firstLeft = 0, lastLeft = 0; // the window's true speed
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    bool moving = false;
    while (std::chrono::steady_clock::now() < until) {
        pump();
        auto s = shelf();
        auto f = frameOf(*x, win);
        if (s && f) {
            moving = moving || f->left > start.left + 30;
            if (moving && f->left < start.left + steps * sx - 20) {
                const double now = Clock::system().uptime();
                if (dx.empty()) firstAt = now, firstLeft = f->left;
                lastAt = now;
                lastLeft = f->left;
                dx.push_back(f->left - s->x);
                dy.push_back(s->y - (H - f->top));
                // The occluder is the window's, where its shelf is.
                auto it = probe.snapshots().find(WindowProbe::displayID(screen));
                for (const auto& o : it->second.occluders)
                    if (std::abs(o[2] * 2 - s->width) < 0.5 && std::abs(o[1] + o[3] - s->y) < 40)
                        ox.push_back(double(o[0] - o[2]) - s->x);
            }
        }
        int status = 0;
        if (!moving && ::waitpid(mover, &status, WNOHANG) == mover) break;
        std::this_thread::sleep_for(std::chrono::duration<double>(frameSeconds));
    }
    ASSERT_TRUE(XSession::run({"xdotool", "mouseup", "1"}));
    ASSERT_GT(dx.size(), 10u) << "the window was not dragged";

    auto mean = [](const std::vector<double>& v) {
        double s = 0;
        for (double a : v) s += std::abs(a);
        return v.empty() ? 0 : s / double(v.size());
    };
    auto worst = [](const std::vector<double>& v) {
        double m = 0;
        for (double a : v) m = std::max(m, std::abs(a));
        return m;
    };
    const double speed = lastAt > firstAt ? (lastLeft - firstLeft) / (lastAt - firstAt) : sx / stepSeconds;
    lag = Lag{dx.size(), mean(dx), mean(dy), worst(ox), mean(dx) / speed};
    std::printf("frames every %.0f ms, %zu samples at %.0f pt/s: horizontal lag mean %.1f pt (%.3f s), worst "
                "%.1f; vertical offset mean %.1f, worst %.1f; occluder offset worst %.1f\n",
                frameSeconds * 1000, dx.size(), speed, mean(dx), mean(dx) / speed, worst(dx), mean(dy),
                worst(dy), worst(ox));
}

} // namespace

TEST_F(Drag, ShelfAndOccluderFollowATitleBarDrag) {
    ASSERT_TRUE(xterm("back", "100x30+700+150"));
    Lag lag;
    drag(*this, 0.008, lag);
    EXPECT_LT(lag.vertical, 4) << "the shelf does not sit on the window's frame";
    EXPECT_LT(lag.seconds, 0.05) << "the shelf lags behind the drag";
    EXPECT_LT(lag.occluder, 1) << "the occluder does not follow the shelf";
}

// A busy main loop answers the probe's reads late; the drift still follows between them.
TEST_F(Drag, ABusyMainLoopStillFollows) {
    ASSERT_TRUE(xterm("back", "100x30+700+150"));
    Lag lag;
    drag(*this, 0.045, lag);
    EXPECT_LT(lag.vertical, 4);
    EXPECT_LT(lag.seconds, 0.06);
    EXPECT_LT(lag.occluder, 1);
}
