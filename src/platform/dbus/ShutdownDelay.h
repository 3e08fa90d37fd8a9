#pragma once
// A delay inhibitor of the login manager: holds off shutdown and sleep for a short while (the manager's
// own limit) so that a stop under way can put the desktop back. Released when this object goes.
#include <QDBusConnection>
#include <memory>

class QDBusPendingCallWatcher;

namespace kestrove {

class ShutdownDelay {
public:
    ShutdownDelay();
    ~ShutdownDelay();
    ShutdownDelay(const ShutdownDelay&) = delete;
    ShutdownDelay& operator=(const ShutdownDelay&) = delete;

    // Asks for the inhibitor without waiting; without a login manager nothing happens.
    void take(QDBusConnection system = QDBusConnection::systemBus());
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::unique_ptr<QDBusPendingCallWatcher> pending_;
};

} // namespace kestrove
