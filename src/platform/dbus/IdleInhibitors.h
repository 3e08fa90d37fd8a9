#pragma once
// Who keeps the display awake: the login manager's inhibitors and the session's screensaver inhibitors.
#include <optional>
#include <string>
#include <vector>

class QDBusConnection;

namespace kestrove {

struct IdleInhibitor {
    std::string what;       // colon-separated list ("idle", "sleep:idle", …)
    std::string who;        // the name the holder gave
    std::string mode;       // "block" or "delay"
    std::optional<int> pid; // the holder's process, when known
    std::string process;    // the holder's process name (/proc/<pid>/comm), when known
};

// Reads the inhibitors from logind on `system` and from the desktop's session manager on `session`,
// all of it bounded by three times `timeoutMs`. Missing services give no entries. Blocking: call it off the
// main thread.
std::vector<IdleInhibitor> readIdleInhibitors(const QDBusConnection& system, const QDBusConnection& session,
                                              int timeoutMs = 1000);

} // namespace kestrove
