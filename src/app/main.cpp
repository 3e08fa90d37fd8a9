// The program: one instance per user, a tray icon and the winter scene over the desktop.
#include <QApplication>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/AppBus.h"
#include "app/CommandLine.h"
#include "app/KestroveDelegate.h"
#include "app/LinuxDesktop.h"
#include "app/LostDisplay.h"
#include "app/QuitSignals.h"
#include "app/SystemServices.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "host/DesktopCoordinator.h"
#include "platform/dbus/ShutdownDelay.h"
#include "platform/files/JsonStore.h"
#include "platform/screens/QtScreenSource.h"
#include "platform/x11/X11PanelMaker.h"
#include "render/gpu/KestroveGPU.h"

namespace kestrove {
namespace {

// How long an orderly stop may take before the process ends regardless: the host's folder restore
// has 45 s of its own.
constexpr double stopDeadlineSeconds = 60;

void darkPalette(QApplication& app) {
    app.setStyle(QStyleFactory::create("Fusion"));
    QPalette p;
    p.setColor(QPalette::Window, QColor(29, 35, 48));
    p.setColor(QPalette::WindowText, QColor(236, 240, 246));
    p.setColor(QPalette::Base, QColor(20, 24, 33));
    p.setColor(QPalette::AlternateBase, QColor(36, 43, 58));
    p.setColor(QPalette::Text, QColor(236, 240, 246));
    p.setColor(QPalette::Button, QColor(44, 52, 70));
    p.setColor(QPalette::ButtonText, QColor(236, 240, 246));
    p.setColor(QPalette::Highlight, QColor(92, 148, 220));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(29, 35, 48));
    p.setColor(QPalette::ToolTipText, QColor(236, 240, 246));
    app.setPalette(p);
}

// The desktop host over the coordinator of the Linux session.
class CoordinatorHost final : public DesktopHost {
public:
    CoordinatorHost(std::unique_ptr<LinuxDesktop> desktop, std::unique_ptr<DesktopCoordinator> coordinator)
        : desktop_(std::move(desktop)), coordinator_(std::move(coordinator)) {
        coordinator_->onChange = [this] {
            if (onChange) onChange();
        };
        coordinator_->onSessionHidden = [this] {
            if (onSessionHidden) onSessionHidden();
        };
        coordinator_->actionScreen = [this]() -> std::optional<std::string> {
            QScreen* screen = actionScreen ? actionScreen() : nullptr;
            if (!screen) return std::nullopt;
            const QList<QScreen*> all = QGuiApplication::screens();
            const std::vector<std::string> ids = kestroveIDs(QtScreenSource().screens());
            const qsizetype i = all.indexOf(screen);
            if (i < 0 || std::size_t(i) >= ids.size()) return std::nullopt;
            return ids[std::size_t(i)];
        };
    }
    void start() override { coordinator_->start(); }
    void stop(std::function<void()> then) override { coordinator_->stop(std::move(then)); }
    void setDarkMenuText(bool dark) override {
        Backdrop& backdrop = coordinator_->decor().backdrop();
        if (backdrop.darkMenuText() != dark) backdrop.setDarkMenuText(dark);
    }
    void applicationBecameActive() override { coordinator_->applicationBecameActive(); }
    void restoreNow() override { coordinator_->decor().restoreNow(); }

private:
    std::unique_ptr<LinuxDesktop> desktop_;           // what the coordinator's seams point into
    std::unique_ptr<DesktopCoordinator> coordinator_; // goes first
};

KestroveDelegate::HostFactory desktopHost(Scheduler& scheduler, PanelMaker& panels,
                                          std::shared_ptr<KeyValueStore> settings) {
    return [&scheduler, &panels, settings](SettingsModel& model) -> std::unique_ptr<DesktopHost> {
        auto desktop = LinuxDesktop::open(scheduler, settings);
        if (!desktop) return nullptr; // the X server cannot be reached: no snow, the rest works
        auto coordinator = desktop->coordinator(model, &panels);
        return std::make_unique<CoordinatorHost>(std::move(desktop), std::move(coordinator));
    };
}

} // namespace

int KestroveMain::main(int argc, char** argv) {
    const CommandLine line = CommandLine::parse(argc, argv);
    switch (line.action) {
    case CommandLine::Action::help:
        std::fputs(CommandLine::helpText(SystemServices::bundleID(), JsonStore::defaultPath()).c_str(),
                   stdout);
        return 0;
    case CommandLine::Action::version:
        std::fputs(CommandLine::versionText().c_str(), stdout);
        return 0;
    case CommandLine::Action::refuse:
        std::fprintf(stderr, "%s\n", line.error.c_str());
        return 2;
    case CommandLine::Action::run:
        break;
    }
    if (const auto problem = prepareDisplay()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    tuneAllocator();
    KestroveGPU::prepareProcess();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setApplicationName("Kestrove");
    app.setDesktopFileName(QString::fromStdString(SystemServices::bundleID()));

    // The single-instance claim comes before anything else exists.
    AppBus bus(SystemServices::bundleID());
    const AppBus::Claim claim = bus.claim();
    if (claim == AppBus::Claim::taken) {
        if (!bus.askToShow()) logLine("Kestrove is already running but did not answer.");
        return 0;
    }
    if (claim == AppBus::Claim::noBus)
        logLine("No session bus: Kestrove cannot check that it runs only once.");

    QuitSignals quitSignals([] { KestroveDelegate::requestQuit(); });

    darkPalette(app);
    // Everything below lives on this stack and ends in the reverse order of its making, the delegate (with
    // the host, its overlays and panels) first, while the panel maker, the store and the application live.
    // One store for the settings file, shared by the model and the desktop's records.
    auto store = std::make_shared<JsonStore>(JsonStore::defaultPath());
    SystemServices system;
    X11PanelMaker panels;
    ShutdownDelay shutdownDelay;
    auto shell = std::make_unique<KestroveDelegate>(
        *store, system.services(), desktopHost(system.scheduler(), panels, store),
        [] { QCoreApplication::exit(0); },
        [&shutdownDelay] {
            QuitSignals::startWatchdog(stopDeadlineSeconds);
            shutdownDelay.take();
        });
    KestroveMain::delegate = shell.get();
    KestroveDelegate::Launch launch;
    launch.quiet = line.hidden;
    launch.bus = claim == AppBus::Claim::claimed ? &bus : nullptr;
    launch.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    launch.onCurrentWorkspace = [&panels](const QWindow& window) {
        return panels.onCurrentWorkspace(static_cast<uint32_t>(window.winId()));
    };
    panels.onWorkspaceChange = [] {
        if (KestroveMain::delegate) KestroveMain::delegate->workspaceChanged();
    };

    int status = 0;
    {
        // A lost X server, from the launch on, ends the process from its exit handlers: it writes the
        // settings, puts the desktop back (what needs no X server) and goes. What that uses and makes on
        // first use is made first, so that it outlives the hook: the file-type database, the image readers.
        QMimeDatabase fileTypes;
        QImageReader::supportedImageFormats();
        LostDisplay lostDisplay([&store] {
            store->flush();
            if (KestroveMain::delegate) KestroveMain::delegate->restoreDesktopNow();
        });
        shell->applicationDidFinishLaunching(launch);
        status = app.exec();
    }
    QuitSignals::startWatchdog(stopDeadlineSeconds); // teardown too must end
    KestroveMain::delegate = nullptr;
    panels.onWorkspaceChange = nullptr;
    shell.reset();
    return status;
}

} // namespace kestrove

int main(int argc, char** argv) {
    return kestrove::KestroveMain::main(argc, argv);
}
