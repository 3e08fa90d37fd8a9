#pragma once
// The X server's display-sleep settings: the screen saver's timeout and the DPMS timeouts.
#include <optional>

namespace kestrove {

struct DisplaySleepTimeouts {
    int screenSaver = 0; // seconds before the screen blanks, 0 = never
    bool dpmsEnabled = false;
    int standby = 0; // seconds, 0 = never
    int suspend = 0;
    int off = 0;
    int session = 0; // seconds before the desktop session blanks the screen itself, 0 = never
};

// Reads the timeouts from the display named by `display` (null: $DISPLAY) on a connection of its own.
// None when the server can't be reached. Safe on any thread.
std::optional<DisplaySleepTimeouts> readDisplaySleepTimeouts(const char* display = nullptr);

} // namespace kestrove
