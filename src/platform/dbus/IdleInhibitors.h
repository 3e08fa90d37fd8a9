#pragma once
// Who keeps the display awake: the login manager's inhibitors and the session's screensaver inhibitors.
#include "platform/ActivityRecords.h"
#include <optional>
#include <string>
#include <vector>

class QDBusConnection;

namespace kestrove {

// Reads the inhibitors from logind on `system` and from the desktop's session manager on `session`,
// all of it bounded by three times `timeoutMs`. Missing services give no entries. Blocking: call it off the
// main thread.
std::vector<IdleInhibitor> readIdleInhibitors(const QDBusConnection& system, const QDBusConnection& session,
                                              int timeoutMs = 1000);

} // namespace kestrove
