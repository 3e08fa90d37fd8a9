#pragma once
// The composition root of the Linux session: the X server (displays, input, windows, idle time, workspace,
// display sleep),
// D-Bus (the machine's and the session's state) and the sound server behind the desktop host's seams.
// Owns what the seams point into; it must outlive the coordinator it makes. Needs a QGuiApplication.
#include <memory>

#include "host/ActivityProbe.h"

namespace kestrove {

class DesktopCoordinator;
class DisplayPowerWatch;
class IdleSource;
class KeyValueStore;
class LinuxSystemEvents;
class PanelMaker;
class PulseOutput;
class Scheduler;
class SettingsModel;
class WorkspaceWatch;
class X11Input;

class LinuxDesktop {
public:
    // None when the X server cannot be reached. `settings` is the settings file's store, where the desktop's
    // records live too.
    static std::unique_ptr<LinuxDesktop> open(Scheduler& scheduler, std::shared_ptr<KeyValueStore> settings);
    ~LinuxDesktop();
    LinuxDesktop(const LinuxDesktop&) = delete;
    LinuxDesktop& operator=(const LinuxDesktop&) = delete;

    // The coordinator over this session; `panels` makes the overlays' panels (none: no overlay is shown).
    std::unique_ptr<DesktopCoordinator> coordinator(SettingsModel& model, PanelMaker* panels);

    // The activity readings: the sound server's recording streams, logind's and the session's inhibitors,
    // the X server's DPMS and screen-saver timeouts with the session's own blanking.
    static ActivityProbe::Sources activitySources();

private:
    LinuxDesktop(Scheduler& scheduler, std::unique_ptr<X11Input> input, double devicePixelRatio,
                 std::shared_ptr<KeyValueStore> settings);

    Scheduler& scheduler_;
    std::shared_ptr<KeyValueStore> settings_;
    double ratio_;
    std::unique_ptr<X11Input> input_;
    std::unique_ptr<LinuxSystemEvents> system_;
    std::unique_ptr<IdleSource> idle_;
    std::unique_ptr<WorkspaceWatch> workspace_;
    std::unique_ptr<DisplayPowerWatch> displayPower_;
    std::unique_ptr<PulseOutput> sound_; // the scene's sounds on the sound server
};

} // namespace kestrove
