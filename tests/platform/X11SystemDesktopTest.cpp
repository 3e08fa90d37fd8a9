// The X11 system readers against an Xvfb server that the test starts itself.
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/SpinUntil.h"
#include "../support/XSession.h"
#include "host/ActivityRules.h"
#include "platform/pulse/RecordingStreams.h"
#include "platform/x11/DisplayPowerWatch.h"
#include "platform/x11/DisplaySleep.h"
#include "platform/x11/IdleSource.h"
#include "platform/x11/WorkspaceWatch.h"

namespace kestrove {
namespace {

using kestrove::testing::spinUntil;

// A generous bound on what the tests wait for: a loaded machine is slow.
constexpr int waitMs = 60000;

// One Xvfb for the whole run, without a window manager: the tests set the desktop's properties themselves.
class Server {
public:
    // The static local is built on the first call, so the X server starts with the first test that
    // asks for it and is shared from then on.
    static Server& shared() {
        static Server s;
        return s;
    }
    const std::string& display() const { return session_.display; }
    bool up() const { return up_; }

private:
    Server() : up_(session_.start("640x480x24", false)) {}
    // Must stay declared before up_: members are initialised in this order, and up_ gets its value
    // by calling start on the session.
    testing::XSession session_;
    bool up_;
};

// A second client that changes the server's settings the way a desktop would.
class Client {
public:
    explicit Client(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Client() { xcb_disconnect(c_); }
    void setScreenSaver(int seconds) {
        auto cookie = xcb_set_screen_saver_checked(c_, static_cast<int16_t>(seconds), 600,
                                                   XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
        // Waits for the server's verdict, so the new timeout is in force before a test reads it
        // back over another connection.
        xcb_generic_error_t* error = xcb_request_check(c_, cookie);
        EXPECT_EQ(error, nullptr) << (error ? error->error_code : 0);
        std::free(error);
    }
    // Blanks the screen, or ends the blanking, as the screen saver would.
    void forceScreenSaver(bool on) {
        xcb_force_screen_saver(c_, on ? XCB_SCREEN_SAVER_ACTIVE : XCB_SCREEN_SAVER_RESET);
        // Requests wait in the connection's buffer; without the flush a test could wait for a
        // change that the server was never asked to make.
        xcb_flush(c_);
    }
    void setWorkspace(uint32_t n) {
        const char* name = "_NET_CURRENT_DESKTOP";
        // The 0 lets the server create the atom if no client has named it yet, which matters here
        // because no window manager has done so.
        auto* atom = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &n);
        std::free(atom);
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

class X11System : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests can use display() without
        // checking the server again.
        if (!Server::shared().up()) GTEST_SKIP() << "Xvfb could not be started";
    }
    const char* display() const { return Server::shared().display().c_str(); }
};

TEST_F(X11System, DisplaySleepFromTheScreenSaverTimeout) {
    Client client(display());
    client.setScreenSaver(300);
    auto t = readDisplaySleepTimeouts(display());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->screenSaver, 300);
    EXPECT_FALSE(t->dpmsEnabled); // this server has no DPMS
    EXPECT_EQ(ActivityRules::displaySleepMinutes(*t), 5);
    // A timeout of 0 switches the screen saver off in X, and the rule reports that as 0 minutes.
    // The 300 s above came out as 300 / 60 = 5.
    client.setScreenSaver(0);
    EXPECT_EQ(ActivityRules::displaySleepMinutes(*readDisplaySleepTimeouts(display())), 0);
}

TEST_F(X11System, IdleTimeIsRead) {
    IdleSource idle(display());
    auto first = idle.idleSeconds();
    ASSERT_TRUE(first);
    EXPECT_GE(*first, 0);
    EXPECT_TRUE(idle.idleSeconds()); // the connection is kept
}

TEST_F(X11System, WorkspaceChangesArriveThroughTheEventLoop) {
    Client client(display());
    client.setWorkspace(1);
    // Created after workspace 1 is set, so that is its starting value; the callback is attached
    // later still and sees just the move to 3.
    WorkspaceWatch watch(display());
    EXPECT_EQ(watch.current(), 1u);
    std::optional<uint32_t> seen;
    watch.onChange = [&](std::optional<uint32_t> w) { seen = w; };
    client.setWorkspace(3);
    ASSERT_TRUE(spinUntil([&] { return seen.has_value(); }, waitMs))
        << "no workspace change told within 60 s";
    EXPECT_EQ(*seen, 3u);
    EXPECT_EQ(watch.current(), 3u);
}

TEST_F(X11System, TheScreenSaverBlankingIsADisplaySleep) {
    Client client(display());
    DisplayPowerWatch watch(display());
    EXPECT_EQ(watch.asleep(), false); // this server has a screen saver and no DPMS
    std::vector<std::optional<bool>> seen;
    watch.onChange = [&](std::optional<bool> a) { seen.push_back(a); };
    client.forceScreenSaver(true);
    ASSERT_TRUE(spinUntil([&] { return watch.asleep() == true; }, waitMs)) << "no blanking seen within 60 s";
    client.forceScreenSaver(false);
    ASSERT_TRUE(spinUntil([&] { return watch.asleep() == false; }, waitMs)) << "no waking seen within 60 s";
    // The whole list is compared, so a repeated notice of the same state would fail even though
    // both waits succeeded.
    EXPECT_EQ(seen, (std::vector<std::optional<bool>>{true, false}));
}

TEST(X11SystemMissing, NoServerMeansUnknown) {
    const char* nowhere = ":239";
    EXPECT_FALSE(readDisplaySleepTimeouts(nowhere));
    IdleSource idle(nowhere);
    // This asks for a missing value, not for zero: an idle time of 0 s would fail here.
    EXPECT_FALSE(idle.idleSeconds());
    WorkspaceWatch watch(nowhere);
    EXPECT_FALSE(watch.current());
    DisplayPowerWatch power(nowhere);
    EXPECT_FALSE(power.asleep());
}

TEST(SoundServerMissing, NoServerMeansNoReading) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/kestrove-test");
    QElapsedTimer timer;
    timer.start();
    // The limit below is half of the 60000 given to the reader, so an answer in that time cannot
    // come from waiting it out.
    EXPECT_FALSE(readRecordingStreams(60000));
    EXPECT_LT(timer.elapsed(), 30000); // refused, not timed out
    // The checks above are EXPECT, not ASSERT, so this line is reached even when one fails and the
    // setting does not leak into later tests.
    qunsetenv("PULSE_SERVER");
}

} // namespace
} // namespace kestrove

int main(int argc, char** argv) {
    // Lives in main so that it exists before the first test waits for a change to come through
    // Qt's event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
