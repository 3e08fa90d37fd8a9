// The coordinator's seams on a Linux desktop: X11 for displays, input, windows and idle time, D-Bus
// for the machine's and the session's state, the sound server and the session for activity.
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include "core/Log.h"
#include "host/DesktopCoordinator.h"
#include "host/DisplayLink.h"
#include "host/WindowProbe.h"
#include "platform/dbus/LinuxSystemEvents.h"
#include "platform/screens/QtScreenSource.h"
#include "platform/x11/IdleSource.h"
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
    // The identifiers are paired with the infos by index below, so ids[i] has to belong to
    // infos[i]; sorting or filtering one list alone would give a display another one's identity.
    std::vector<std::string> ids = kestroveIDs(infos);
    std::vector<DesktopCoordinator::Screen> list;
    for (const DesktopInput::Screen& d : input.screens()) {
        DesktopCoordinator::Screen s;
        s.display = d;
        // The output name stands in for both the identifier and the label until a match is found,
        // so a display that Qt does not list still gets an entry.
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
                // A rate that is not finite or lies outside 1 to 1000 is ignored and the Screen's
                // default stays. Adding 0.5 before the cut rounds to the nearest whole rate: 59.94
                // becomes 60.
                if (std::isfinite(rate) && rate >= 1 && rate <= 1000)
                    s.maximumFramesPerSecond = int(rate + 0.5);
            }
        list.push_back(std::move(s));
    }
    return list;
}

} // namespace

// Opens the X11 input first, because the probe, the screen list and the overlays depend on it,
// then fills the seams and hands them to the coordinator. Returns null when the X server cannot be
// opened. The seams hold `scheduler` and `panels` without owning them, so both must outlive the
// coordinator.
std::unique_ptr<DesktopCoordinator> DesktopCoordinator::forLinux(SettingsModel& model, Scheduler& scheduler,
                                                                 PanelMaker* panels) {
    double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    // Qt gives the interval in milliseconds and the input takes seconds, so 400 becomes 0.4;
    // without an application object half a second is used.
    double interval = qGuiApp ? qGuiApp->styleHints()->mouseDoubleClickInterval() / 1000.0 : 0.5;
    std::shared_ptr<X11Input> input(X11Input::open(
        {}, interval, [&scheduler](std::function<void()> task) { scheduler.post(std::move(task)); }, ratio));
    if (!input) {
        logLine("Kestrove cannot reach the X server");
        return nullptr;
    }
    auto system =
        std::make_shared<LinuxSystemEvents>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    auto idle = std::make_shared<IdleSource>();

    Seams seams;
    seams.clock = &Clock::system();
    seams.scheduler = &scheduler;
    seams.system = system.get();
    seams.input = input.get();
    X11Input* in = input.get();
    seams.screens = [in] { return linuxScreens(*in); };
    // An idle time that cannot be read counts as 0, as if the user had just acted, so a failed
    // reading does not look like a long absence.
    seams.idleSeconds = [idle] { return idle->idleSeconds().value_or(0); };
    // The X server reports the time since any input; the pointer's own idle time is not told apart.
    seams.mouseIdleSeconds = [idle] { return idle->idleSeconds().value_or(0); };
    seams.clickCount = [in] { return in->leftDownCount(); };
    seams.probe = std::make_unique<WindowProbe>(
        Clock::system(), scheduler, std::make_shared<X11WindowSource>(std::string(), ratio), *input);
    seams.activity = std::make_unique<ActivityProbe>(ActivityProbe::linuxSources());
    seams.paintSprites = [](SpriteBank& bank) {
        Cast::registerSheets(bank);
        Atmosphere::registerSprites(bank);
        FolkArt::registerSprites(bank);
        Pet::registerSprites(bank);
        YetiArt::registerSprites(bank);
        SleighArt::registerSprites(bank);
        AlpineLift::registerSprites(bank);
        TreeArt::registerSprites(bank);
    };
    seams.makeGPU = [](SpriteBank& bank) {
        auto gpu = std::make_unique<KestroveGPU>(bank);
        Cast::attach(*gpu);
        return gpu;
    };
    seams.makeLink = [](const Screen& s, std::function<void(DisplayLink&)> tick) {
        return std::make_unique<DisplayLink>(s.maximumFramesPerSecond, std::move(tick));
    };
    if (panels) {
        DesktopOverlay::Services services;
        services.panels = panels;
        services.input = input.get();
        services.scheduler = &scheduler;
        LinuxSystemEvents* sys = system.get();
        // An unknown power state counts as not low power.
        services.systemLowPower = [sys] { return sys->lowPower().value_or(false); };
        seams.makeOverlay = overlayMaker(services);
    }
    // The seams and closures above hold plain pointers to the input and the system events, so
    // their owners travel along here. Without them those pointers would dangle once this function
    // returns.
    seams.keep = {input, system, idle};
    return std::make_unique<DesktopCoordinator>(model, std::move(seams));
}

} // namespace kestrove
