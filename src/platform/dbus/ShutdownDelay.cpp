/*
 * Asks logind for a delay inhibitor and keeps a duplicate of the descriptor it answers with;
 * closing that releases the lock. A take() while pending_ or fd_ is set does nothing.
 */
#include "platform/dbus/ShutdownDelay.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

namespace kestrove {

ShutdownDelay::ShutdownDelay() = default;

ShutdownDelay::~ShutdownDelay() {
    // Drops the watcher first, because its callback writes to this object.
    pending_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void ShutdownDelay::take(QDBusConnection system) {
    if (pending_ || fd_ >= 0 || !system.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown:sleep") << QStringLiteral("Kestrove")
         << QStringLiteral("Putting the desktop back") << QStringLiteral("delay");
    pending_ = std::make_unique<QDBusPendingCallWatcher>(system.asyncCall(call, 2000));
    QObject::connect(pending_.get(), &QDBusPendingCallWatcher::finished, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        // The reply closes its own descriptor, hence the duplicate; close-on-exec keeps child
        // programs from prolonging the lock.
        if (reply.isValid() && reply.value().isValid())
            fd_ = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        // The watcher is still emitting, so it is deleted later and pending_ lets go of it without
        // deleting.
        w->deleteLater();
        (void)pending_.release();
    });
}

} // namespace kestrove
