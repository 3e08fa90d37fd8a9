#pragma once
// Shows a folder's properties in the desktop's file manager over the session bus
// (org.freedesktop.FileManager1): ShowItemProperties, else ShowItems, else the folder's parent through the
// injected opener; a line in the log when all of them fail. Calls never wait for the answer. Main thread.
#include <QDBusConnection>
#include <QObject>
#include <QUrl>
#include <functional>
#include <string>

namespace kestrove {

class FileManager : public QObject {
public:
    // `openFolder` opens a folder's address the ordinary way (false when it could not).
    FileManager(QDBusConnection bus, std::function<bool(const QUrl&)> openFolder);

    void showProperties(const std::string& path);

private:
    void call(const char* method, const QUrl& item, std::function<void()> onError);
    QDBusConnection bus_;
    std::function<bool(const QUrl&)> openFolder_;
};

} // namespace kestrove
