#pragma once
// The settings model's services over the real system: the Qt main loop, Qt's screens, the XDG
// autostart entry of this program, the build's update site. Create after the QGuiApplication.
#include <memory>
#include <string>

#include "app/SettingsModel.h"

namespace kestrove {

class QtScheduler;
class QtScreenSource;
class Autostart;

class SystemServices {
  public:
    SystemServices();
    ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    // The application (bus) identifier the program is built with.
    static const std::string& bundleID();

    Scheduler& scheduler();
    // Services for a model; they refer to this object, which must outlive the model.
    SettingsModel::Services services();

  private:
    std::unique_ptr<QtScheduler> scheduler_;
    std::unique_ptr<QtScreenSource> screens_;
    std::unique_ptr<Autostart> login_; // none when the identifier makes no file name
};

} // namespace kestrove
