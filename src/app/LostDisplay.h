#pragma once
// When the X server goes away, Qt's and libX11's error paths end the process with exit(). That would run
// the process's exit handlers while the event loop, the windows, their GL contexts and other threads still
// live. While a LostDisplay is armed, the loss is instead the one way out: it writes what `save` writes and
// ends the process at once with status 1, tearing nothing down (the connection is gone).
//
// The loss is caught before exit() where it can be: libX11's fatal-error handler, and the warning Qt's xcb
// connection logs just before its exit(). An exit() that comes any other way runs `save` from the exit
// handlers, after the statics made since the arming were destroyed: what `save` uses must exist before.
#include <functional>

namespace kestrove {

class LostDisplay {
public:
    // Arms the hooks (installed on first use). Main thread, after the QGuiApplication is made; one at a time.
    explicit LostDisplay(std::function<void()> save);
    // Disarms them: an exit() from then on is an ordinary one.
    ~LostDisplay();
    LostDisplay(const LostDisplay&) = delete;
    LostDisplay& operator=(const LostDisplay&) = delete;

    // The way out: says so, saves, ends with status 1. Any thread; the first caller ends the process.
    [[noreturn]] static void end();
    // Whether a Qt message tells of the loss (Qt's xcb connection, before it calls exit()).
    static bool tellsOfLoss(const char* message);
};

} // namespace kestrove
