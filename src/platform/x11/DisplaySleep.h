#pragma once
// The X server's display-sleep settings: the screen saver's timeout and the DPMS timeouts.
#include "platform/ActivityRecords.h"
#include <optional>

namespace kestrove {

// Reads the timeouts from the display named by `display` (null: $DISPLAY) on a connection of its own.
// None when the server can't be reached. Safe on any thread.
std::optional<DisplaySleepTimeouts> readDisplaySleepTimeouts(const char* display = nullptr);

} // namespace kestrove
