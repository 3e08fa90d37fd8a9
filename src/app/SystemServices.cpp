#include "app/SystemServices.h"

#include <QCoreApplication>

#include "core/Log.h"
#include "platform/QtScheduler.h"
#include "platform/files/Autostart.h"
#include "platform/screens/QtScreenSource.h"

#ifndef KESTROVE_BUNDLE_ID
#define KESTROVE_BUNDLE_ID "org.kestrove.Kestrove"
#endif

namespace kestrove {

SystemServices::SystemServices()
    : scheduler_(std::make_unique<QtScheduler>()), screens_(std::make_unique<QtScreenSource>()) {
    if (auto path = Autostart::defaultPath(bundleID()))
        login_ = std::make_unique<Autostart>(*path, QCoreApplication::applicationFilePath().toStdString());
    else
        logLine(formatMessage("The identifier %@ cannot name an autostart entry.", bundleID()));
}

SystemServices::~SystemServices() = default;

const std::string& SystemServices::bundleID() {
    static const std::string id = KESTROVE_BUNDLE_ID;
    return id;
}

Scheduler& SystemServices::scheduler() {
    return *scheduler_;
}

SettingsModel::Services SystemServices::services() {
    SettingsModel::Services s;
    s.scheduler = scheduler_.get();
    s.screens = screens_.get();
    s.login = login_.get();
    return s;
}

} // namespace kestrove
