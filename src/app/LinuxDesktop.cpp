/*
 * Connects the program's platform-neutral desktop coordinator to a Linux session: X11 input and
 * windows, D-Bus, PulseAudio, and the picture and icon stores of the running desktop.
 * LinuxDesktop::open makes the X11 input first and gives up without it; the constructor then wires
 * the workspace and display-power watchers into one system-events object. coordinator() packs all
 * of this into a Seams bundle of callbacks and bare pointers, so the LinuxDesktop must outlive the
 * coordinator it returns. The free functions above it choose desktop-specific services by
 * XDG_CURRENT_DESKTOP, and many of their lambdas query the system anew at each call instead of
 * caching.
 */
#include "app/LinuxDesktop.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleHints>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/BackdropPanel.h"
#include "core/Log.h"
#include "decor/Decor.h"
#include "decor/DesktopPicturePanel.h"
#include "host/ActivityRules.h"
#include "host/DesktopCoordinator.h"
#include "host/WindowProbe.h"
#include "platform/DisplayLink.h"
#include "platform/dbus/IdleInhibitors.h"
#include "platform/dbus/LinuxSystemEvents.h"
#include "platform/dbus/SessionIdleDelay.h"
#include "platform/filemanagers/GioMetadataStore.h"
#include "platform/filemanagers/KDirNotify.h"
#include "platform/files/DirectoryFileStore.h"
#include "platform/files/InotifyFolderWatch.h"
#include "platform/files/JsonStore.h"
#include "platform/files/RecoveredFiles.h"
#include "platform/pictures/GSettingsPictures.h"
#include "platform/pictures/PlasmaPictures.h"
#include "platform/pictures/XfconfPictures.h"
#include "platform/pulse/PulseOutput.h"
#include "platform/pulse/PulseTap.h"
#include "platform/pulse/RecordingStreams.h"
#include "platform/screens/QtScreenSource.h"
#include "platform/x11/DesktopWindows.h"
#include "platform/x11/DisplayPowerWatch.h"
#include "platform/x11/DisplaySleep.h"
#include "platform/x11/IdleSource.h"
#include "platform/x11/WorkspaceWatch.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11WindowSource.h"
#include "render/Cast.h"
#include "render/Resources.h"
#include "render/SpriteBank.h"
#include "render/gpu/KestroveGPU.h"
#include "scene/SceneSprites.h"
#include "visitors/holiday/AlpineLift.h"
#include "visitors/pet/Pet.h"
#include "world/Atmosphere.h"

namespace kestrove {

namespace {

// The displays with their identifiers: the X server's list (primary first, y-up frames) matched by
// output name with the screens' identity, and each display's refresh rate.
std::vector<DesktopCoordinator::Screen> linuxScreens(DesktopInput& input) {
    std::vector<ScreenInfo> infos = QtScreenSource().screens();
    // ids runs parallel to infos: ids[i] belongs to infos[i], which the matching loop below relies
    // on.
    std::vector<std::string> ids = kestroveIDs(infos);
    std::vector<DesktopCoordinator::Screen> list;
    for (const DesktopInput::Screen& d : input.screens()) {
        DesktopCoordinator::Screen s;
        s.display = d;
        // The output name stands in as identifier and label, and stays so when Qt's list has no
        // screen of that name, for instance while the two lists disagree during a display change.
        s.id = d.name;
        s.label = d.name;
        for (size_t i = 0; i < infos.size(); ++i)
            if (infos[i].name == d.name) {
                s.id = ids[i];
                s.label = infos[i].label();
            }
        for (QScreen* q : QGuiApplication::screens())
            if (q->name().toStdString() == d.name) {
                // Rounds to the nearest whole rate: 59.94 becomes 60 and 143.86 becomes 144. A
                // rate that is NaN, infinite or outside 1 to 1000 is ignored and the struct's
                // default stays, which also keeps the cast to int in range.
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
    registerSceneSprites(bank, cast);
}

// Resolves symbolic links and dot segments. Returns an empty string when the path does not
// resolve, for example because it does not exist, so callers must test for empty before using the
// result.
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The XDG desktop folder, canonical; none when it is missing, the home folder or the root.
std::optional<std::string> desktopFolder() {
    // Both sides of the home comparison go through realPath, so a Desktop entry that is a link to
    // the home folder is caught too. Without that check the folder code would take the whole home
    // folder for the Desktop.
    const std::string desktop =
        realPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString());
    if (desktop.empty() || desktop == "/" || desktop == realPath(QDir::homePath().toStdString()))
        return std::nullopt;
    return desktop;
}

// Only an absolute XDG_DATA_HOME counts; an unset, empty or relative value falls back to
// ~/.local/share. The result is not checked for existence.
std::string dataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    return QDir::homePath().toStdString() + "/.local/share";
}

// Splits the variable at colons and compares whole entries, case included, so "KDE" matches and
// "kde" does not. An unset variable reads as an empty list and gives false.
bool onKde() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    std::stringstream names(current ? current : "");
    std::string name;
    while (std::getline(names, name, ':'))
        if (name == "KDE") return true;
    return false;
}

// The folder icons on the Desktop: the file calls, the icon store of this desktop (chosen on the folders
// queue at the first job), the ownership records in the settings file, the bundle's pictures.
// The names in XDG_CURRENT_DESKTOP.
bool desktopNamed(std::initializer_list<const char*> names) {
    // Any one match is enough: with "ubuntu:GNOME", a query for GNOME, Unity or Budgie returns
    // true on the second entry.
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    std::stringstream list(current ? current : "");
    std::string name;
    while (std::getline(list, name, ':'))
        for (const char* n : names)
            if (name == n) return true;
    return false;
}

// The screen with identifier `id`, as Qt lists it.
std::optional<ScreenInfo> screenWithID(const std::string& id) {
    const std::vector<ScreenInfo> screens = QtScreenSource().screens();
    const std::vector<std::string> ids = kestroveIDs(screens);
    // Identifiers are computed over the whole current list and looked up by index, so the same
    // list must feed both. An identifier whose display is unplugged gives none.
    for (std::size_t i = 0; i < ids.size() && i < screens.size(); ++i)
        if (ids[i] == id) return screens[i];
    return std::nullopt;
}

// The records of desktop pictures changed to scene pictures, and this desktop's own picture setting.
LegacyWallpaper::Services legacyWallpaper(WorkspaceWatch* workspace, std::shared_ptr<KeyValueStore> records) {
    LegacyWallpaper::Services s;
    s.records = std::move(records);
    s.displays = [] { return kestroveIDs(QtScreenSource().screens()); };
    s.dataHome = dataHome();
    // The first matching branch wins, so the order matters for sessions that list several names:
    // "Budgie:GNOME" takes the GNOME flavour. With no match the setting stays null, which the
    // backdrop code below tests before it offers a picture panel.
    if (desktopNamed({"GNOME", "Unity", "Budgie"}))
        s.setting = GSettingsPictures::open(GSettingsPictures::Flavour::gnome);
    else if (desktopNamed({"X-Cinnamon", "Cinnamon"}))
        s.setting = GSettingsPictures::open(GSettingsPictures::Flavour::cinnamon);
    else if (desktopNamed({"MATE"}))
        s.setting = GSettingsPictures::open(GSettingsPictures::Flavour::mate);
    else if (desktopNamed({"XFCE"}))
        s.setting = std::make_shared<XfconfPictures>(XfconfPictures::Services{
            [](const std::string& id) -> std::optional<std::string> {
                // The setting is addressed by output name here, while the rest of the program uses
                // identifiers, so each call translates with the screens connected at that moment.
                std::optional<ScreenInfo> screen = screenWithID(id);
                return screen ? std::optional<std::string>(screen->name) : std::nullopt;
            },
            [workspace] { return workspace ? static_cast<int>(workspace->current().value_or(0)) : 0; },
            [workspace]() -> std::optional<int> {
                // The workspace pointer is captured bare and must stay valid as long as this
                // setting is used. An unknown count stays none, and a known one is capped at 1024:
                // 4 stays 4, 5000 becomes 1024.
                std::optional<std::uint32_t> n = workspace ? workspace->count() : std::nullopt;
                return n ? std::optional<int>(static_cast<int>(std::min<std::uint32_t>(*n, 1024)))
                         : std::nullopt;
            }});
    else if (desktopNamed({"KDE"}))
        s.setting = std::make_shared<PlasmaPictures>(
            PlasmaPictures::Services{[](const std::string& id) -> std::optional<QRect> {
                std::optional<ScreenInfo> screen = screenWithID(id);
                if (!screen) return std::nullopt;
                // The floating-point frame is cut to whole numbers toward zero, not rounded.
                const CGRect& f = screen->frame;
                return QRect(int(f.origin.x), int(f.origin.y), int(f.size.width), int(f.size.height));
            }});
    return s;
}

// Another program's opaque desktop window covers the display: it paints the picture and the icons in one.
bool paintsItsOwnPicture(const Backdrop::Display& d) {
    // The frame is converted to native X coordinates before the lookup. No covering window at all
    // counts as false, the same as a translucent one.
    std::optional<DesktopWindow> w = DesktopWindows::covering(BackdropPanel::toNative(d.frame));
    return w && !w->translucent;
}

DesktopDecor::Services folderDecoration(Scheduler& scheduler, const std::shared_ptr<LegacyWallpaper>& legacy,
                                        std::shared_ptr<KeyValueStore> records) {
    auto files = std::make_shared<PosixFolderFiles>();
    const std::string data = dataHome() + "/kestrove";
    Decor::Services s;
    s.files = files;
    s.records = std::move(records);
    s.dataFolder = data;
    s.desktop = desktopFolder;
    // Canonical like the result of desktopFolder, so the two paths can be compared as text.
    s.home = realPath(QDir::homePath().toStdString());
    s.artwork = [](const std::string& name) -> std::optional<std::string> {
        std::optional<std::string> file = resourceFile(name, "png");
        if (!file) return std::nullopt;
        std::ifstream in(*file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // The stream is in a failed state here when the file could not be opened, which gives none
        // instead of an empty picture.
        return in ? std::optional<std::string>(bytes.str()) : std::nullopt;
    };
    // Mixes the clock with the process id in the upper 32 bits, so two processes that read the
    // same clock value still get different seeds.
    s.seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             (static_cast<std::uint64_t>(::getpid()) << 32);
    // Copied out because the lambda below needs it by value, while s itself is moved into the
    // Decor later.
    const std::uint64_t seed = s.seed;
    s.chooseStore = [files, data, seed]() -> Decor::StoreChoice {
        if (onKde()) {
            // The member order is binding: recovered refers to files, and store to both. Members
            // are built in declaration order and destroyed in reverse, so no reference outlives
            // its target.
            struct Kde {
                Kde(std::shared_ptr<FolderFiles> f, const std::string& data, std::uint64_t seed)
                    : files(std::move(f)), recovered(*files, data + "/recovered", nullptr),
                      store(*files, recovered, data + "/folder-icons", notifyFilesChanged, seed) {}
                std::shared_ptr<FolderFiles> files;
                RecoveredFiles recovered;
                DirectoryFileStore store;
            };
            auto kde = std::make_shared<Kde>(files, data, seed);
            // An aliasing pointer: the caller sees only the store, but shares ownership of the
            // whole Kde object, which keeps files and recovered alive with it.
            return {std::shared_ptr<IconStore>(kde, &kde->store), {}};
        }
        // Xfce's desktop draws its folders from the icon theme alone (a picture file inside a folder at
        // most): neither GIO's custom icons nor .directory files show there.
        if (desktopNamed({"XFCE"})) return {nullptr, "Xfce's desktop shows no custom folder icons."};
        // The desktop folder itself is probed, since GIO metadata support depends on where the
        // folder lives. With no usable Desktop folder the probe is skipped and the refusal below
        // is returned.
        if (std::optional<std::string> desktop = desktopFolder();
            desktop && GioMetadataStore::available(*desktop))
            return {std::make_shared<GioMetadataStore>(), {}};
        return {nullptr,
                "its file manager keeps them neither in .directory files (KDE) nor in GIO metadata."};
    };
    DesktopDecor::Services services;
    services.folders = std::make_shared<Decor>(std::move(s));
    services.keeper.queue = FolderKeeper::workerQueue(std::string(KESTROVE_BUNDLE_ID) + ".folders");
    // The scheduler is captured by reference in this and the backdrop's post, so it must outlive
    // the services returned here.
    services.keeper.post = [&scheduler](FolderKeeper::Task t) { scheduler.post(std::move(t)); };
    services.keeper.watch =
        [](std::function<void()> onWrite,
           std::function<void(std::function<void()>)> post) -> std::unique_ptr<FolderWatch> {
        // Looked up again at each call, so a Desktop folder that was moved or created meanwhile is
        // found. None means nothing to watch, and a null watch is returned.
        std::optional<std::string> desktop = desktopFolder();
        if (!desktop) return nullptr;
        return InotifyFolderWatch::open(*desktop, std::move(onWrite), std::move(post));
    };
    // The scene picture backdrop, pictures decoded on their own queue. Under another program's translucent
    // desktop window (or with none) a desktop-type panel per display; where an opaque desktop window paints
    // the picture and the icons in one, the desktop's own picture, when its setting can be reached.
    services.legacy = legacy;
    services.backdrop.makePanel = [legacy](const Backdrop::Display& d) -> std::unique_ptr<Backdrop::Panel> {
        const bool opaque = paintsItsOwnPicture(d);
        if (!opaque) {
            auto panel = std::make_unique<BackdropPanel>();
            // The opposite test to the picture panel's below: at any moment a display suits one
            // kind or the other, so a panel stops fitting once an opaque desktop window appears or
            // goes away.
            panel->fitting = [](const Backdrop::Display& now) { return !paintsItsOwnPicture(now); };
            return panel;
        }
        if (!legacy->services().setting) return nullptr;
        // The panel works on the shared LegacyWallpaper, which the lambda's captured pointer keeps
        // alive for as long as makePanel exists.
        auto panel = std::make_unique<DesktopPicturePanel>(d.id, *legacy);
        panel->fitting = paintsItsOwnPicture;
        return panel;
    };
    // True in the same case in which makePanel returns null for lack of a setting; keep the two
    // conditions in step. The setting is tested first, so the window lookup is skipped when one
    // exists.
    services.backdrop.blocked = [legacy](const Backdrop::Display& d) {
        return !legacy->services().setting && paintsItsOwnPicture(d);
    };
    services.backdrop.decode = [](int number, const std::vector<QSize>& displays) {
        return Backdrop::decodeResource(number, displays);
    };
    services.backdrop.pixelRatio = [] {
        // The largest ratio of all screens, and at least 1: screens at 1, 1.5 and 2 give 2, so a
        // picture is not too coarse for the densest one.
        double ratio = 1;
        for (const QScreen* s : QGuiApplication::screens()) ratio = std::max(ratio, s->devicePixelRatio());
        return ratio;
    };
    services.backdrop.decoder = FolderKeeper::workerQueue(std::string(KESTROVE_BUNDLE_ID) + ".backdrop");
    services.backdrop.post = [&scheduler](Backdrop::Task t) { scheduler.post(std::move(t)); };
    return services;
}

} // namespace

// Returns null when the X server cannot be reached; callers must check before asking for a
// coordinator.
std::unique_ptr<LinuxDesktop> LinuxDesktop::open(Scheduler& scheduler,
                                                 std::shared_ptr<KeyValueStore> settings) {
    double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    // Qt gives milliseconds and the input wants seconds: 400 becomes 0.4. Without an application
    // object half a second is used.
    double interval = qGuiApp ? qGuiApp->styleHints()->mouseDoubleClickInterval() / 1000.0 : 0.5;
    std::unique_ptr<X11Input> input = X11Input::open(
        {}, interval, [&scheduler](std::function<void()> task) { scheduler.post(std::move(task)); }, ratio);
    if (!input) {
        logLine("Kestrove cannot reach the X server");
        return nullptr;
    }
    return std::unique_ptr<LinuxDesktop>(
        new LinuxDesktop(scheduler, std::move(input), ratio, std::move(settings)));
}

LinuxDesktop::LinuxDesktop(Scheduler& scheduler, std::unique_ptr<X11Input> input, double devicePixelRatio,
                           std::shared_ptr<KeyValueStore> settings)
    : scheduler_(scheduler), settings_(std::move(settings)), ratio_(devicePixelRatio),
      input_(std::move(input)), system_(std::make_unique<LinuxSystemEvents>(QDBusConnection::systemBus(),
                                                                            QDBusConnection::sessionBus())),
      idle_(std::make_unique<IdleSource>()), workspace_(std::make_unique<WorkspaceWatch>()),
      displayPower_(std::make_unique<DisplayPowerWatch>()) {
    // The callbacks hold this bare pointer, so system_ must not be replaced or destroyed while the
    // watchers can still report.
    LinuxSystemEvents* system = system_.get();
    workspace_->onChange = [system](std::optional<std::uint32_t> w) { system->reportWorkspace(w); };
    // Hands over the present workspace at once, since the callback alone would leave it unknown
    // until a change; the display power below is treated the same way.
    system_->reportWorkspace(workspace_->current());
    displayPower_->onChange = [system](std::optional<bool> asleep) { system->reportDisplayPower(asleep); };
    system_->reportDisplayPower(displayPower_->asleep());
}

// Defined here because destroying the unique_ptr members needs their complete types.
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
        // An unknown idle time counts as 0, that is, as input just now. With 30 seconds idle, a
        // pointer time of 12 is raised to 30, while 90 stays 90; an endless one is cut to 1e9.
        double seconds = idle->idleSeconds().value_or(0);
        return IdleTimes{seconds, std::clamp(in->secondsSincePointer(), seconds, 1e9)};
    };
    seams.probe = std::make_unique<WindowProbe>(
        Clock::system(), scheduler_, std::make_shared<X11WindowSource>(std::string(), ratio_), *in);
    seams.activity = std::make_unique<ActivityProbe>(activitySources(), scheduler_);
    seams.paintSprites = paintSprites;
    // The GPU object is made in two steps: this call builds it unfinished, and finishGPU below
    // must run on the same object to complete it.
    seams.makeGPU = [](SpriteBank& bank) {
        return std::make_unique<KestroveGPU>(bank, KestroveGPU::Unfinished{});
    };
    seams.finishGPU = [](SpriteBank&, KestroveGPU* gpu) { gpu->finish(); };
    seams.makeLink = [](const DesktopCoordinator::Screen& s, std::function<void(DisplayLink&)> tick) {
        return std::make_unique<DisplayLink>(s.maximumFramesPerSecond, std::move(tick));
    };
    seams.overlay.panels = panels;
    seams.overlay.input = in;
    seams.overlay.scheduler = &scheduler_;
    LinuxSystemEvents* sys = system_.get();
    // When the power state is unknown, low power is taken as off.
    seams.overlay.systemLowPower = [sys] { return sys->lowPower().value_or(false); };
    // Made on the first call and kept by this object, so a later coordinator reuses the same
    // output and must not free it.
    if (!sound_) sound_ = std::make_unique<PulseOutput>(KESTROVE_BUNDLE_ID);
    seams.sound = sound_.get();
    // A preview gets no decor services, so it sets up neither folder icons nor a backdrop on the
    // real desktop. Otherwise one LegacyWallpaper and the one settings store are shared by folders
    // and pictures.
    if (!model.preview()) {
        auto legacy = std::make_shared<LegacyWallpaper>(legacyWallpaper(workspace_.get(), settings_));
        seams.decor = folderDecoration(scheduler_, legacy, settings_);
    }
    seams.makeTap = [] { return std::make_shared<PulseTap>(); };
    return std::make_unique<DesktopCoordinator>(model, std::move(seams));
}

ActivityProbe::Sources LinuxDesktop::activitySources() {
    ActivityProbe::Sources s;
    s.microphoneBusy = [] {
        // A failed reading counts as not busy, so a missing sound server does not look like a
        // recording in progress.
        auto streams = readRecordingStreams();
        return streams && ActivityRules::microphoneBusy(*streams, static_cast<int>(getpid()));
    };
    s.displaySleepPrevented = [] {
        auto inhibitors = readIdleInhibitors(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        return ActivityRules::displaySleepPrevented(inhibitors, static_cast<int>(getpid()));
    };
    s.displaySleepMinutes = []() -> std::optional<int> {
        // Without the server's timeouts there is no answer at all, but a missing session idle
        // delay only sets that part to 0 and the rest is still evaluated.
        auto timeouts = readDisplaySleepTimeouts();
        if (!timeouts) return std::nullopt;
        timeouts->session = readSessionIdleDelay(QDBusConnection::sessionBus()).value_or(0);
        return ActivityRules::displaySleepMinutes(*timeouts);
    };
    return s;
}

} // namespace kestrove
