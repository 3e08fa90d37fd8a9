// The activity probe's readings on a Linux desktop.
#include <unistd.h>

#include <QDBusConnection>

#include "host/ActivityProbe.h"
#include "host/ActivityRules.h"
#include "platform/dbus/SessionIdleDelay.h"

namespace kestrove {

ActivityProbe::Sources ActivityProbe::linuxSources() {
    Sources s;
    // A failed reading of the streams counts as not busy.
    s.microphoneBusy = [] {
        auto streams = readRecordingStreams();
        return streams && ActivityRules::microphoneBusy(*streams, static_cast<int>(getpid()));
    };
    s.displaySleepPrevented = [] {
        auto inhibitors = readIdleInhibitors(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        return ActivityRules::displaySleepPrevented(inhibitors, static_cast<int>(getpid()));
    };
    s.displaySleepMinutes = []() -> std::optional<int> {
        // Without these timeouts there is no answer at all, since 0 would say that the display
        // never sleeps.
        auto timeouts = readDisplaySleepTimeouts();
        if (!timeouts) return std::nullopt;
        // A session delay that can't be read becomes 0, which the rules skip, so the other
        // timeouts still decide.
        timeouts->session = readSessionIdleDelay(QDBusConnection::sessionBus()).value_or(0);
        return ActivityRules::displaySleepMinutes(*timeouts);
    };
    return s;
}

} // namespace kestrove
