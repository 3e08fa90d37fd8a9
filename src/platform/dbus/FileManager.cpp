/*
 * Tries three ways of showing a folder, each only after the one before it failed. Every bus call
 * carries the next step as its error callback, so the fallback order is the nesting of the lambdas
 * in `showProperties`. The call watchers are children of this object, so destroying it ends a
 * chain still waiting for an answer.
 */
#include "platform/dbus/FileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>

#include "core/Log.h"

namespace kestrove {
namespace {
constexpr int timeoutMs = 10000;
} // namespace

FileManager::FileManager(QDBusConnection bus, std::function<bool(const QUrl&)> openFolder)
    : bus_(std::move(bus)), openFolder_(std::move(openFolder)) {}

void FileManager::showProperties(const std::string& path) {
    const QString folder = QString::fromStdString(path);
    if (folder.isEmpty()) return;
    const QUrl item = QUrl::fromLocalFile(folder);
    call("ShowItemProperties", item, [this, item, folder] {
        call("ShowItems", item, [this, folder] {
            // For "/srv/data" this is "/srv", the folder in which the item can be seen.
            const QString parent = QFileInfo(folder).absoluteDir().absolutePath();
            if (!openFolder_ || !openFolder_(QUrl::fromLocalFile(parent)))
                logLine("Kestrove could not show the Desktop folder's properties: no file manager answered.");
        });
    });
}

void FileManager::call(const char* method, const QUrl& item, std::function<void()> onError) {
    // Without a bus the error callback runs before `call` returns, so the whole chain down to the
    // opener can finish inside `showProperties`.
    if (!bus_.isConnected()) {
        onError();
        return;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", method);
    // Both methods take a list of URIs and a startup id, which stays empty here.
    message << QStringList{item.toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, timeoutMs), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [onError = std::move(onError)](QDBusPendingCallWatcher* w) {
                         const bool failed = w->isError();
                         w->deleteLater();
                         if (failed) onError();
                     });
}

} // namespace kestrove
