/*
 * Makes one blocking settings Read on the portal, strips the variants around the answer and
 * accepts an unsigned 32-bit count of seconds. A missing bus, an error, a timeout or another type
 * gives none, which is distinct from 0.
 */
#include "platform/dbus/SessionIdleDelay.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace kestrove {

std::optional<int> readSessionIdleDelay(const QDBusConnection& session, int timeoutMs) {
    if (!session.isConnected()) return std::nullopt;
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    m << QStringLiteral("org.gnome.desktop.session") << QStringLiteral("idle-delay");
    QDBusMessage r = session.call(m, QDBus::Block, timeoutMs);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return std::nullopt;
    QVariant v = r.arguments().constFirst();
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    if (v.metaType() != QMetaType::fromType<quint32>()) return std::nullopt;
    quint32 seconds = v.value<quint32>();
    // The cap of 604800 seconds also keeps the cast to int in range: 604800 is returned as it is,
    // 604801 and 4294967295 become 0.
    if (seconds > 7 * 24 * 3600) return 0; // beyond any real delay: never
    return static_cast<int>(seconds);
}

} // namespace kestrove
