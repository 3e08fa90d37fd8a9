/*
 * Converts the paths to file URLs and broadcasts them in one signal; an empty list sends nothing
 * and returns false.
 */
#include "platform/filemanagers/KDirNotify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

namespace kestrove {

bool notifyFilesChanged(const std::vector<std::string>& paths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || paths.empty()) return false;
    QStringList urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p)).toString();
    QDBusMessage signal = QDBusMessage::createSignal("/", "org.kde.KDirNotify", "FilesChanged");
    signal << urls;
    // True means the message was queued, not that a file manager received it.
    return bus.send(signal);
}

} // namespace kestrove
