/*
 * Creates the platform objects that a settings model works with and lends them out. The
 * constructor makes the scheduler, screen source and file manager in every case, but the login
 * entry only when the identifier yields a path. services() then fills a plain struct with raw
 * pointers into these members and with callbacks, so this object keeps ownership throughout.
 */
#include "app/SystemServices.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "core/Log.h"
#include "core/Memory.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/QtScheduler.h"
#include "platform/dbus/FileManager.h"
#include "platform/files/Autostart.h"
#include "platform/screens/QtScreenSource.h"
#include "render/Resources.h"
#include "settings/Updater.h"

#include <filesystem>
#include <unistd.h>

#ifndef KESTROVE_BUNDLE_ID
#define KESTROVE_BUNDLE_ID "org.kestrove.Kestrove"
#endif
#ifndef KESTROVE_SITE
#define KESTROVE_SITE ""
#endif
#ifndef KESTROVE_INSTALLED_PROGRAM
#define KESTROVE_INSTALLED_PROGRAM ""
#endif

namespace kestrove {

SystemServices::SystemServices()
    : scheduler_(std::make_unique<QtScheduler>()), screens_(std::make_unique<QtScreenSource>()),
      files_(std::make_unique<FileManager>(QDBusConnection::sessionBus(),
                                           [](const QUrl& folder) { return openExternal(folder); })) {
    if (auto path = Autostart::defaultPath(bundleID()))
        login_ = std::make_unique<Autostart>(
            *path,
            loginProgram(QCoreApplication::applicationFilePath().toStdString(), KESTROVE_INSTALLED_PROGRAM));
    else
        logLine(formatMessage("The identifier %@ cannot name an autostart entry.", bundleID()));
}

// Defined here, where the member types are complete: the header only declares them, and unique_ptr
// needs the full type to delete.
SystemServices::~SystemServices() = default;

const std::string& SystemServices::bundleID() {
    static const std::string id = KESTROVE_BUNDLE_ID;
    return id;
}

std::optional<std::string> SystemServices::loginProgram(const std::string& running,
                                                        const std::string& installed) {
    // An empty answer lets the running program through at once, without looking at the installed
    // path.
    if (buildTreeOf(std::filesystem::path(running).parent_path().string()).empty()) return running;
    // The cheap string tests come first, so the file system is asked only about a path that is set
    // and differs from the running one.
    if (!installed.empty() && installed != running && ::access(installed.c_str(), X_OK) == 0)
        return installed;
    return std::nullopt;
}

Scheduler& SystemServices::scheduler() {
    return *scheduler_;
}

SettingsModel::Services SystemServices::services() {
    SettingsModel::Services s;
    s.scheduler = scheduler_.get();
    s.screens = screens_.get();
    // Null when the constructor got no autostart path.
    s.login = login_.get();
    s.clock = [] { return Clock::system().now(); };
    s.calendar = [] { return Calendar::gregorian(); };
    s.openURL = [](const QUrl& url) { return openExternal(url); };
    s.checkUpdate = [](const QUrl& site, std::function<void(UpdateStatus)> done) {
        Updater::check(site, [done = std::move(done)](UpdateStatus status) {
            if (done) done(std::move(status));
            // The TLS libraries' code and tables serve again at the next check.
            releaseLibraries({"libssl", "libcrypto"});
        });
    };
    s.site = KESTROVE_SITE;
    s.desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
    // The callback captures this pointer by value; it stays usable only as long as files_ does.
    FileManager* files = files_.get();
    s.showFolderProperties = [files](const std::string& path) { files->showProperties(path); };
    return s;
}

} // namespace kestrove
