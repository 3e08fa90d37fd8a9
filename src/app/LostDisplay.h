#pragma once
// When the X server goes away, Qt's and libX11's error paths end the process with exit(). That would run
// the process's exit handlers while the event loop, the windows and their GL contexts still live. While a
// LostDisplay is armed, that exit is instead the one way out after a lost display: it writes what `save`
// writes and ends the process at once with status 1, tearing nothing down (the connection is gone).
// `save` runs from the exit handlers: a static made after the LostDisplay is already destroyed by then, so
// what `save` uses must exist before it is armed.
#include <functional>

namespace kestrove {

class LostDisplay {
public:
    // Arms the hook (installed with atexit on first use). Main thread; one at a time.
    explicit LostDisplay(std::function<void()> save);
    // Disarms it: an exit() from then on is an ordinary one.
    ~LostDisplay();
    LostDisplay(const LostDisplay&) = delete;
    LostDisplay& operator=(const LostDisplay&) = delete;

    // The way out: says so, saves, ends with status 1. Any thread; the first caller ends the process.
    [[noreturn]] static void end();
};

} // namespace kestrove
