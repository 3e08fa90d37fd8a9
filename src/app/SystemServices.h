#pragma once
// The settings model's services over the real system: the Qt main loop, the clocks and the time zone,
// Qt's screens, the XDG autostart entry of this program, the desktop's opener, the build's update site
// and release checks over HTTPS. Create after the QGuiApplication.
#include <memory>
#include <optional>
#include <string>

#include "settings/SettingsModel.h"

namespace kestrove {

class QtScheduler;
class QtScreenSource;
class Autostart;
class FileManager;

class SystemServices {
public:
    SystemServices();
    ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    // The application (bus) identifier the program is built with.
    static const std::string& bundleID();

    // The program a login starts, given the running one and where the build installs it: the running
    // program when it is an installed copy; run from its build tree, the installed copy when there is one,
    // else none (a build tree is no place to start from at every login).
    static std::optional<std::string> loginProgram(const std::string& running, const std::string& installed);

    Scheduler& scheduler();
    // Every service of a model; they refer to this object, which must outlive the model.
    SettingsModel::Services services();

private:
    std::unique_ptr<QtScheduler> scheduler_;
    std::unique_ptr<QtScreenSource> screens_;
    std::unique_ptr<Autostart> login_; // none when the identifier makes no file name
    std::unique_ptr<FileManager> files_;
};

} // namespace kestrove
