/*
 * Two sources feed one path: a single asynchronous Read at construction and the SettingChanged
 * signal afterwards. Both unwrap their value with scheme() and hand it to report(), which reduces
 * it to dark or light text and calls onTone_ when that differs from last_. A failed or empty
 * answer counts as no preference.
 */
#include "platform/dbus/MenuTone.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kestrove {
namespace {

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// Peels up to four nested variants, since the portal's Read wraps its value in an extra one. A
// negative number or another type gives none.
std::optional<unsigned> scheme(QVariant v) {
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    if (v.metaType() == QMetaType::fromType<uint>()) return v.toUInt();
    if (v.metaType() == QMetaType::fromType<int>() && v.toInt() >= 0) return unsigned(v.toInt());
    return std::nullopt;
}

} // namespace

MenuTone::MenuTone(std::function<void(bool)> onTone, QDBusConnection session)
    : onTone_(std::move(onTone)), session_(std::move(session)) {
    if (!session_.isConnected()) {
        // onTone_ runs here, before the constructor returns.
        report(std::nullopt);
        return;
    }
    // Subscribed before the first Read, so a change made while that is under way is not missed.
    session_.connect(portal, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portal, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearance << colorScheme;
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusMessage r = w->reply();
        report(r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()
                   ? scheme(r.arguments().constFirst())
                   : std::nullopt);
        w->deleteLater();
    });
}

void MenuTone::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group == appearance && key == colorScheme) report(scheme(value.variant()));
}

void MenuTone::report(std::optional<unsigned> s) {
    const bool dark = darkMenuText(s);
    // last_ starts empty, so the first report gets through even when it is light; a later step
    // from 0 to 1 stays light and is not told.
    if (last_ == dark) return;
    last_ = dark;
    if (onTone_) onTone_(dark);
}

} // namespace kestrove
