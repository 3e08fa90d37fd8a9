#pragma once
// The desktop session's own blanking delay, where the desktop blanks the screen itself rather than
// through the X server's timeouts (GNOME's "idle-delay", read through the settings portal).
#include <optional>

class QDBusConnection;

namespace kestrove {

// Seconds of inactivity before the session blanks the screen; 0 = never; none when no desktop says.
// Blocking, bounded by `timeoutMs`: call it off the main thread.
std::optional<int> readSessionIdleDelay(const QDBusConnection& session, int timeoutMs = 1000);

} // namespace kestrove
