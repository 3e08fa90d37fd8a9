#include "app/LinuxDesktop.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "host/ActivityRules.h"
#include "host/DesktopCoordinator.h"
#include "host/WindowProbe.h"
#include "platform/DisplayLink.h"
#include "platform/dbus/IdleInhibitors.h"
#include "platform/dbus/LinuxSystemEvents.h"
#include "platform/dbus/SessionIdleDelay.h"
#include "platform/pulse/PulseOutput.h"
#include "platform/pulse/PulseTap.h"
#include "platform/pulse/RecordingStreams.h"
#include "platform/screens/QtScreenSource.h"
#include "platform/x11/DisplayPowerWatch.h"
#include "platform/x11/DisplaySleep.h"
#include "platform/x11/IdleSource.h"
#include "platform/x11/WorkspaceWatch.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11WindowSource.h"
#include "render/Cast.h"
#include "render/FolkArt.h"
#include "render/SleighArt.h"
#include "render/SpriteBank.h"
#include "render/TreeArt.h"
#include "render/YetiArt.h"
#include "render/gpu/KestroveGPU.h"
#include "visitors/holiday/AlpineLift.h"
#include "visitors/pet/Pet.h"
#include "world/Atmosphere.h"

namespace kestrove {

namespace {

// The displays with their identifiers: the X server's list (primary first, y-up frames) matched by
// output name with the screens' identity, and each display's refresh rate.
std::vector<DesktopCoordinator::Screen> linuxScreens(DesktopInput& input) {
    std::vector<ScreenInfo> infos = QtScreenSource().screens();
    std::vector<std::string> ids = kestroveIDs(infos);
    std::vector<DesktopCoordinator::Screen> list;
    for (const DesktopInput::Screen& d : input.screens()) {
        DesktopCoordinator::Screen s;
        s.display = d;
        s.id = d.name;
        s.label = d.name;
        for (size_t i = 0; i < infos.size(); ++i)
            if (infos[i].name == d.name) {
                s.id = ids[i];
                s.label = infos[i].label();
            }
        for (QScreen* q : QGuiApplication::screens())
            if (q->name().toStdString() == d.name) {
                double rate = q->refreshRate();
                if (std::isfinite(rate) && rate >= 1 && rate <= 1000)
                    s.maximumFramesPerSecond = int(rate + 0.5);
            }
        list.push_back(std::move(s));
    }
    return list;
}

// The shared sheet and every painter of the program, in the order the bank is filled.
void paintSprites(SpriteBank& bank, Cast& cast) {
    cast.registerSheets(bank);
    Atmosphere::registerSprites(bank);
    FolkArt::registerSprites(bank);
    Pet::registerSprites(bank);
    YetiArt::registerSprites(bank);
    SleighArt::registerSprites(bank);
    AlpineLift::registerSprites(bank);
    TreeArt::registerSprites(bank);
}

} // namespace

std::unique_ptr<LinuxDesktop> LinuxDesktop::open(Scheduler& scheduler) {
    double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    double interval = qGuiApp ? qGuiApp->styleHints()->mouseDoubleClickInterval() / 1000.0 : 0.5;
    std::unique_ptr<X11Input> input = X11Input::open(
        {}, interval, [&scheduler](std::function<void()> task) { scheduler.post(std::move(task)); }, ratio);
    if (!input) {
        logLine("Kestrove cannot reach the X server");
        return nullptr;
    }
    return std::unique_ptr<LinuxDesktop>(new LinuxDesktop(scheduler, std::move(input), ratio));
}

LinuxDesktop::LinuxDesktop(Scheduler& scheduler, std::unique_ptr<X11Input> input, double devicePixelRatio)
    : scheduler_(scheduler), ratio_(devicePixelRatio), input_(std::move(input)),
      system_(
          std::make_unique<LinuxSystemEvents>(QDBusConnection::systemBus(), QDBusConnection::sessionBus())),
      idle_(std::make_unique<IdleSource>()), workspace_(std::make_unique<WorkspaceWatch>()),
      displayPower_(std::make_unique<DisplayPowerWatch>()) {
    LinuxSystemEvents* system = system_.get();
    workspace_->onChange = [system](std::optional<std::uint32_t> w) { system->reportWorkspace(w); };
    system_->reportWorkspace(workspace_->current());
    displayPower_->onChange = [system](std::optional<bool> asleep) { system->reportDisplayPower(asleep); };
    system_->reportDisplayPower(displayPower_->asleep());
}

LinuxDesktop::~LinuxDesktop() = default;

std::unique_ptr<DesktopCoordinator> LinuxDesktop::coordinator(SettingsModel& model, PanelMaker* panels) {
    using Seams = DesktopCoordinator::Seams;
    Seams seams;
    seams.clock = &Clock::system();
    seams.scheduler = &scheduler_;
    seams.system = system_.get();
    seams.input = input_.get();
    X11Input* in = input_.get();
    IdleSource* idle = idle_.get();
    seams.screens = [in] { return linuxScreens(*in); };
    // The X server reports the time since any input; the pointer's own comes from its raw events, and is
    // never shorter than that.
    seams.idle = [idle, in] {
        double seconds = idle->idleSeconds().value_or(0);
        return IdleTimes{seconds, std::clamp(in->secondsSincePointer(), seconds, 1e9)};
    };
    seams.probe = std::make_unique<WindowProbe>(
        Clock::system(), scheduler_, std::make_shared<X11WindowSource>(std::string(), ratio_), *in);
    seams.activity = std::make_unique<ActivityProbe>(activitySources(), scheduler_);
    seams.paintSprites = paintSprites;
    seams.makeGPU = [](SpriteBank& bank) { return std::make_unique<KestroveGPU>(bank); };
    seams.makeLink = [](const DesktopCoordinator::Screen& s, std::function<void(DisplayLink&)> tick) {
        return std::make_unique<DisplayLink>(s.maximumFramesPerSecond, std::move(tick));
    };
    seams.overlay.panels = panels;
    seams.overlay.input = in;
    seams.overlay.scheduler = &scheduler_;
    LinuxSystemEvents* sys = system_.get();
    seams.overlay.systemLowPower = [sys] { return sys->lowPower().value_or(false); };
    if (!sound_) sound_ = std::make_unique<PulseOutput>(KESTROVE_BUNDLE_ID);
    seams.sound = sound_.get();
    seams.makeTap = [] { return std::make_shared<PulseTap>(); };
    return std::make_unique<DesktopCoordinator>(model, std::move(seams));
}

ActivityProbe::Sources LinuxDesktop::activitySources() {
    ActivityProbe::Sources s;
    s.microphoneBusy = [] {
        auto streams = readRecordingStreams();
        return streams && ActivityRules::microphoneBusy(*streams, static_cast<int>(getpid()));
    };
    s.displaySleepPrevented = [] {
        auto inhibitors = readIdleInhibitors(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        return ActivityRules::displaySleepPrevented(inhibitors, static_cast<int>(getpid()));
    };
    s.displaySleepMinutes = []() -> std::optional<int> {
        auto timeouts = readDisplaySleepTimeouts();
        if (!timeouts) return std::nullopt;
        timeouts->session = readSessionIdleDelay(QDBusConnection::sessionBus()).value_or(0);
        return ActivityRules::displaySleepMinutes(*timeouts);
    };
    return s;
}

} // namespace kestrove
