/*
 * Joins the settings model, the host's coordinator, the tray icon, the windows and the bus object,
 * and carries events between them. applicationDidFinishLaunching() builds and connects the parts,
 * then starts the coordinator; later events come back through callbacks bound to life_, so that
 * they do nothing once the delegate is gone. The popover, the settings window and their shared QML
 * engine are made on demand and dropped again after closing. A quit goes from requestQuit()
 * through terminate() to applicationShouldTerminate(), which sets leaving_ and lets the
 * coordinator stop before the process ends.
 */
#include "app/KestroveDelegate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "app/AppBus.h"
#include "app/PopoverPlacement.h"
#include "app/PopoverWindow.h"
#include "app/RemoteCommands.h"
#include "app/SettingsWindow.h"
#include "app/TrayIcon.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "platform/dbus/MenuTone.h"
#include "platform/files/KeyValueStore.h"
#include "render/gpu/KestroveGPU.h"
#include "ui/SettingsBridge.h"
#include "ui/VellEngine.h"

namespace kestrove {

// Null while there is no delegate; requestQuit() then leaves the event loop directly.
KestroveDelegate* KestroveMain::delegate = nullptr;

namespace {

constexpr const char* accessibleName = "Kestrove";
constexpr const char* toolTip = "Kestrove. Secondary click for quick actions.";

// The tray's tooltip, with the reason when snow cannot show (the banner of the settings window).
QString trayTip(const SettingsModel* model) {
    const auto banner = model ? model->errorBanner() : std::nullopt;
    return banner ? QString(toolTip) + "\n" + QString::fromStdString(*banner) : QString(toolTip);
}

} // namespace

KestroveDelegate::KestroveDelegate(KeyValueStore& store, SettingsModel::Services services,
                                   HostFactory makeHost, std::function<void()> endProcess,
                                   std::function<void()> onLeaving)
    : store_(store), services_(std::move(services)), makeHost_(std::move(makeHost)),
      endProcess_(std::move(endProcess)), onLeaving_(std::move(onLeaving)) {
    // Made here rather than at launch because fillQuickMenu() uses it unchecked. It has no parent,
    // so the destructor deletes it.
    quickMenu_ = new QMenu();
}

KestroveDelegate::~KestroveDelegate() {
    // Ended first, so that callbacks set off by the teardown below, such as a window hiding, no
    // longer reach the delegate. The order after it goes from user to used: the icon before its
    // menu, the windows before the engine and the bridge they were built with, and the coordinator
    // and the bridge before the model.
    life_.end();
    delete status_;
    popover_.reset();
    delete settingsWindow_;
    delete quickMenu_;
    menuTone_.reset();
    coordinator_.reset();
    engine_.reset();
    bridge_.reset();
    model_.reset();
}

// The model comes first, since the host and the bridge are built on it. The callbacks are all set
// before the coordinator starts, so nothing it reports while starting is missed.
void KestroveDelegate::applicationDidFinishLaunching(const Launch& launch) {
    model_ = std::make_unique<SettingsModel>(store_, false, services_);
    if (makeHost_) coordinator_ = makeHost_(*model_);
    bridge_ = std::make_unique<SettingsBridge>(*model_);

    if (launch.trayAvailable) {
        status_ = new QSystemTrayIcon();
        status_->setToolTip(trayTip(model_.get()));
        // The icon is the timer's context, so an update still waiting when the icon is deleted is
        // dropped.
        auto tip = std::make_shared<SettingsModel::Subscription>(model_->observe([this] {
            QTimer::singleShot(0, status_, [this] { status_->setToolTip(trayTip(model_.get())); });
        }));
        QObject::connect(status_, &QObject::destroyed, [tip] {}); // the watch ends with the icon
        status_->setContextMenu(quickMenu_);
        // Refilled at each opening, so the first entry matches whether the snow runs at that
        // moment.
        QObject::connect(quickMenu_, &QMenu::aboutToShow, life_.guard(*this, [](KestroveDelegate& d) {
            d.closePopover();
            d.fillQuickMenu();
        }));
        QObject::connect(
            status_, &QSystemTrayIcon::activated,
            life_.guard(*this, [](KestroveDelegate& d, QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::Trigger) return; // the quick menu opens itself
                // Asks the window system for the keys held now: a click on the tray does not go to
                // a window of this program, so Qt's last known modifiers could be out of date.
                const bool control = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
                d.toggle(control, QCursor::pos());
            }));
    } else {
        logLine("This desktop shows no tray icons; start Kestrove again to open its settings.");
    }
    // Gives the menu its entries before it is first opened.
    fillQuickMenu();

    // The section name passed along is not used here; settings() only brings the window up.
    model_->onSettings = life_.guard(*this, [](KestroveDelegate& d, const std::string&) { d.settings(); });
    model_->onQuit = [] { KestroveDelegate::requestQuit(); };

    onCurrentWorkspace_ = launch.onCurrentWorkspace;
    bus_ = launch.bus;
    if (bus_) {
        // Commands run as they come; the ones that come together are written once, then answered.
        std::function<bool(const std::string&)> film;
        std::function<bool()> save;
        // Read once, at launch: changing the setting takes effect at the next start. Without it
        // both functions stay empty and the object offers only "show".
        if (store_.boolean("filmRemote")) {
            // These two must return an answer, so they test the watch themselves: once the
            // delegate is gone they answer false and the caller gets an error.
            film = [this, alive = life_.watch()](const std::string& t) {
                return !alive.expired() && performRemote(t);
            };
            save = [this, alive = life_.watch()] { return !alive.expired() && model_ && model_->persist(); };
        }
        bus_->serve(life_.guard(*this, [](KestroveDelegate& d) { d.settings(); }), film, save);
    }

    if (coordinator_) {
        coordinator_->onChange = life_.guard(*this, [](KestroveDelegate& d) { d.refreshIcon(); });
        // A held grab would keep the screen locker out.
        coordinator_->onSessionHidden = life_.guard(*this, [](KestroveDelegate& d) { d.closePopover(); });
        // Gives the popover's screen only while the popover shows, otherwise null.
        coordinator_->actionScreen = [this, alive = life_.watch()]() -> QScreen* {
            if (alive.expired() || !popoverShown()) return nullptr;
            return popover_->screen();
        };
        menuTone_ = std::make_unique<MenuTone>(life_.guard(*this, [](KestroveDelegate& d, bool dark) {
            if (d.coordinator_) d.coordinator_->setDarkMenuText(dark);
        }));
    }

    // One guarded callback is shared by every screen's signals. The connections have no context
    // object: they end with the screen that sends them, and the guard covers the delegate's own
    // end.
    auto screensChanged =
        life_.guard(*this, [](KestroveDelegate& d) { d.applicationDidChangeScreenParameters(); });
    auto watch = [screensChanged](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, [screensChanged] { screensChanged(); });
        QObject::connect(s, &QScreen::availableGeometryChanged, [screensChanged] { screensChanged(); });
    };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    if (auto* app = qGuiApp) {
        // A screen plugged in later needs its own connections, and its arrival counts as a change
        // too.
        QObject::connect(app, &QGuiApplication::screenAdded, [watch, screensChanged](QScreen* s) {
            watch(s);
            screensChanged();
        });
        QObject::connect(app, &QGuiApplication::screenRemoved, [screensChanged] { screensChanged(); });
        QObject::connect(app, &QGuiApplication::applicationStateChanged,
                         life_.guard(*this, [](KestroveDelegate& d, Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) d.applicationDidBecomeActive();
                         }));
    }

    // Only now, with onChange, onSessionHidden and actionScreen in place.
    if (coordinator_) coordinator_->start();
    didStart_ = true;
    // Sets the picture before show(), as a tray icon needs one to be seen.
    refreshIcon();
    if (status_) status_->show();
    // The interface's libraries ran only to load; their code and tables are read again when a window opens.
    if (!engine_) releaseInterfaceCode();

    if (!launch.quiet)
        QTimer::singleShot(150, life_.guard(*this, [](KestroveDelegate& d) {
            // A quit may come within the 150 ms, so leaving_ is looked at when they are over.
            if (!d.leaving_ && d.model_) d.model_->showSettings("Scenes");
        }));
}

// Does its work only when the symbol changes, however often the coordinator reports. A banner that
// changes without the symbol reaches the tooltip through the model's observer instead.
void KestroveDelegate::refreshIcon() {
    const std::string symbol = model_ && model_->running() ? "snowflake" : "pause.circle";
    if (symbol == lastSymbol_) return;
    lastSymbol_ = symbol;
    if (!status_) return;
    status_->setIcon(trayIcon(symbol));
    status_->setToolTip(trayTip(model_.get()));
}

void KestroveDelegate::fillQuickMenu() {
    // The menu owns its actions, so clearing it deletes them along with their connections, and
    // refilling does not pile up handlers.
    quickMenu_->clear();
    const bool running = model_ && model_->running();
    // Wraps a member function as a guarded slot; the open parameter list swallows the checked flag
    // that triggered() sends.
    auto act = [this](void (KestroveDelegate::*f)()) {
        return life_.guard(*this, [f](KestroveDelegate& d, auto&&...) { (d.*f)(); });
    };
    QObject::connect(quickMenu_->addAction(running ? "Pause Kestrove" : "Resume Kestrove"),
                     &QAction::triggered, act(&KestroveDelegate::pause));
    QObject::connect(quickMenu_->addAction("Clear snow"), &QAction::triggered, act(&KestroveDelegate::clear));
    quickMenu_->addSeparator();
    QAction* s = quickMenu_->addAction("Settings…");
    s->setShortcut(QKeySequence("Ctrl+,"));
    QObject::connect(s, &QAction::triggered, act(&KestroveDelegate::openSettings));
    QAction* q = quickMenu_->addAction("Quit Kestrove");
    q->setShortcut(QKeySequence("Ctrl+Q"));
    QObject::connect(q, &QAction::triggered, act(&KestroveDelegate::quit));
}

// A secondary activation opens the quick menu, and only when there is a tray icon. Any other one
// opens or closes the popover, except while the model is busy.
void KestroveDelegate::toggle(bool secondary, std::optional<QPoint> pointer) {
    if (secondary) {
        // The popover holds the pointer, so it closes before the menu opens.
        closePopover();
        if (status_) {
            fillQuickMenu();
            quickMenu_->popup(pointer.value_or(QCursor::pos()));
        }
        return;
    }
    // While busy, an activation dismisses the cover and shows the popover, even if it is already
    // shown, rather than closing it.
    if (model_ && model_->busy()) {
        if (model_->onDismissCover) model_->onDismissCover();
        showPanel(pointer);
        return;
    }
    // The press that closes a shown popover never reaches the icon (the popover holds the pointer), so an
    // activation while it shows comes from elsewhere (a keyboard, a tray without the grab): it closes.
    if (popoverShown())
        closePopover();
    else
        showPanel(pointer);
}

namespace {

// On a software rasteriser Qt Quick draws the windows with its software scene graph, on this thread, between
// the overlay's frames. Its default, a GL context drawn on a thread of Qt Quick's, crashed there: the
// rasteriser shares one screen between the process's contexts, and draws from two threads at once corrupt
// it. The software scene graph also takes less memory and CPU on such a machine. Chosen once, before the
// first window is made; a scene graph the environment names stands.
void chooseSceneGraph() {
    static bool chosen = false;
    if (chosen) return;
    chosen = true;
    // A variable that is set but empty counts as named.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE")) return;
    if (KestroveGPU::softwareRasteriser()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace

// Made at first use, and again after releaseEngine() has dropped it, so the reference must not be
// kept beyond the windows built on it.
QQmlEngine& KestroveDelegate::engine() {
    if (!engine_) {
        chooseSceneGraph(); // before the engine's first window
        engine_ = std::make_unique<QQmlEngine>();
        prepareVellEngine(*engine_);
    }
    return *engine_;
}

QQuickWindow* KestroveDelegate::settingsWindow() const {
    return settingsWindow_;
}

QQuickWindow* KestroveDelegate::popover() const {
    return popover_.get();
}

bool KestroveDelegate::popoverShown() const {
    return popover_ && popover_->isVisible();
}

// Only hides; popoverDidClose() sees to the deletion later.
void KestroveDelegate::closePopover() {
    if (popover_) popover_->hide();
}

// Shows the popover near the icon or the pointer. Without a tray icon, or when no place is found,
// the settings window opens instead, so an activation still leads somewhere.
void KestroveDelegate::showPanel(std::optional<QPoint> point) {
    if (!status_) {
        settings();
        return;
    }
    std::vector<PlacementScreen> screens;
    const QList<QScreen*> all = QGuiApplication::screens();
    // Filled in the order of `all`, since the placement answers with an index that is used on that
    // list below.
    for (QScreen* s : all) screens.push_back({s->geometry(), s->availableGeometry()});
    // An empty rectangle means the tray does not tell where its icon is; it is then passed as none
    // and the pointer is what remains to go by.
    const QRect tray = status_->geometry();
    const auto place =
        placePopover(tray.isEmpty() ? std::nullopt : std::optional<QRect>(tray), point, screens,
                     int(all.indexOf(QGuiApplication::primaryScreen())), QSize(popoverWidth, popoverHeight));
    if (!place) {
        settings();
        return;
    }
    if (!popover_) {
        popover_ = std::make_unique<PopoverWindow>(engine(), *bridge_);
        popover_->onShown = life_.guard(*this, [](KestroveDelegate& d) { d.popoverDidShow(); });
        popover_->onHidden = life_.guard(*this, [](KestroveDelegate& d) { d.popoverDidClose(); });
        popover_->onSettingsKey = life_.guard(*this, [](KestroveDelegate& d) { d.settingsKey(); });
        popover_->onQuitKey = life_.guard(*this, [](KestroveDelegate& d) { d.quit(); });
    }
    // Counted so that the timer of an earlier close can tell that the popover has been shown
    // since.
    ++popoverShows_;
    // Only while hidden, because Qt may recreate a native window whose screen changes.
    if (!popover_->isVisible()) popover_->setScreen(all[place->screen]);
    popover_->showAt(place->topLeft);
}

void KestroveDelegate::popoverDidShow() {
    updateProtectedFrames(nullptr);
}

void KestroveDelegate::popoverDidClose() {
    updateProtectedFrames(nullptr);
    // A popover closed for a while goes, and with the settings window gone, so does the QML engine.
    QTimer::singleShot(quickGrace, life_.guard(*this, [shows = popoverShows_](KestroveDelegate& d) {
        // Suppose the popover closes at count 3, is shown again (4) and closes once more. The
        // first timer finds 4 instead of 3 and leaves it alone, so the grace period runs in full
        // from the last close.
        if (!d.popover_ || d.popover_->isVisible() || d.popoverShows_ != shows) return;
        d.popover_.reset();
        d.releaseEngine();
    }));
}

// Both windows use the one engine, so it goes only when neither exists. Callers must clear their
// window's pointer first, or this does nothing.
void KestroveDelegate::releaseEngine() {
    if (popover_ || settingsWindow_ || !engine_) return;
    engine_.reset();
    // What the engine and its windows freed goes back to the system, and the code they ran.
    returnFreeMemory();
    releaseInterfaceCode();
}

void KestroveDelegate::releaseInterfaceCode() {
    releaseLibraries({"libQt6Qml", "libQt6Quick"});
}

void KestroveDelegate::settings() {
    // Once a quit is under way no window may open again.
    if (leaving_) return;
    closePopover();
    if (!settingsWindow_) {
        settingsWindow_ = new SettingsWindow(engine(), *bridge_, store_);
        settingsWindow_->onShown = life_.guard(*this, [](KestroveDelegate& d) {
            d.updateProtectedFrames(nullptr);
            d.applicationDidBecomeActive();
        });
        settingsWindow_->onFrameChanged =
            life_.guard(*this, [](KestroveDelegate& d) { d.updateProtectedFrames(nullptr); });
        settingsWindow_->onClosed =
            life_.guard(*this, [](KestroveDelegate& d) { d.settingsWindowWillClose(); });
        settingsWindow_->onQuitKey = [] { KestroveDelegate::requestQuit(); };
        settingsWindow_->onSettingsKey = life_.guard(*this, [](KestroveDelegate& d) { d.settingsKey(); });
    }
    // A minimised window still counts as visible to Qt, so show() alone would not bring it back.
    if (settingsWindow_->visibility() == QWindow::Minimized) settingsWindow_->showNormal();
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->requestActivate();
    updateProtectedFrames(nullptr);
}

void KestroveDelegate::settingsWindowWillClose() {
    SettingsWindow* window = settingsWindow_;
    // The window may still count as visible during its closing, so it is left out by hand.
    updateProtectedFrames(window);
    // Deleted on a later turn because this runs inside the window's own callback. By then it may
    // have been shown again or replaced, and in both cases it is left alone.
    QTimer::singleShot(0, life_.guard(*this, [window](KestroveDelegate& d) {
        if (d.settingsWindow_ != window || !window || window->isVisible()) return;
        // Cleared before the delete, so nothing the destructor sets off finds a half-destroyed
        // window through this pointer.
        d.settingsWindow_ = nullptr;
        delete window;
        d.releaseEngine();
    }));
}

// From Qt's coordinates with y down to a frame with y up from the primary screen's bottom left. On
// a 1920x1080 primary at 0,0, a window at 100,200 of 400x300 ends at 500 from the top, so its y is
// 1080 - 500 = 580.
CGRect KestroveDelegate::screenFrame(const QRect& window, const QRect& primary) {
    return CGRect(window.x() - primary.x(), primary.y() + primary.height() - (window.y() + window.height()),
                  window.width(), window.height());
}

// Collects the frames of the program's own windows that are in view and gives them to the model.
// `excluding` leaves out a window that is about to close.
void KestroveDelegate::updateProtectedFrames(const QWindow* excluding) {
    if (!model_) return;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect origin = primary ? primary->geometry() : QRect();
    std::vector<CGRect> frames;
    for (const QWindow* w :
         {static_cast<const QWindow*>(popover_.get()), static_cast<const QWindow*>(settingsWindow_)}) {
        if (!w || w == excluding || !w->isVisible() || w->visibility() == QWindow::Minimized) continue;
        // Without the callback each window counts as being on the current workspace.
        if (onCurrentWorkspace_ && !onCurrentWorkspace_(*w)) continue;
        frames.push_back(screenFrame(w->frameGeometry(), origin));
    }
    auto same = [](const std::vector<CGRect>& a, const std::vector<CGRect>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].origin.x != b[i].origin.x || a[i].origin.y != b[i].origin.y ||
                a[i].size.width != b[i].size.width || a[i].size.height != b[i].size.height)
                return false;
        return true;
    };
    // Written only when a frame differs, as this runs at each move, show and screen change.
    if (!same(frames, model_->protectedFrames)) model_->protectedFrames = std::move(frames);
}

void KestroveDelegate::applicationDidChangeScreenParameters() {
    if (popoverShown()) {
        bool onScreen = false;
        // Touching one screen, even in part, is enough to keep the popover open.
        for (QScreen* s : QGuiApplication::screens())
            onScreen = onScreen || s->geometry().intersects(popover_->frameGeometry());
        if (!onScreen) closePopover();
    }
    updateProtectedFrames(nullptr);
}

// Also called when the settings window is shown, besides the application's own activation.
void KestroveDelegate::applicationDidBecomeActive() {
    if (coordinator_ && !leaving_) coordinator_->applicationBecameActive();
}

void KestroveDelegate::workspaceChanged() {
    updateProtectedFrames(nullptr);
}

// Toggles, as it serves both the Pause and the Resume entry.
void KestroveDelegate::pause() {
    if (!model_) return;
    model_->setRunning(!model_->running());
    model_->requestRefresh();
}

void KestroveDelegate::clear() {
    if (model_) model_->perform(WinterAction::clear);
}

void KestroveDelegate::openSettings() {
    settings();
}

void KestroveDelegate::settingsKey() {
    // Goes through the model with a section name, unlike openSettings(), which shows the window
    // directly.
    if (model_) model_->showSettings("Scenes");
}

void KestroveDelegate::quit() {
    if (!model_) return;
    // Saved before the quit is asked for; requestQuit() acts on a later turn.
    model_->persist();
    if (model_->onQuit) model_->onQuit();
}

void KestroveDelegate::hideWindows() {
    closePopover();
    if (settingsWindow_) settingsWindow_->hide();
    updateProtectedFrames(nullptr);
}

// False when there is no model or a quit is under way. Saving is left to the caller, so commands
// that arrive together can share one save.
bool KestroveDelegate::performRemote(const std::string& text) {
    if (!model_ || leaving_) return false;
    performRemoteCommand(text, *model_, {[this] { hideWindows(); }, [this] { settings(); }});
    return true;
}

bool KestroveDelegate::handleRemote(const std::string& text) {
    // Nothing is saved when the command was not taken.
    return performRemote(text) && model_->persist();
}

// Waits a turn so that the menu action or key handler that asked has returned before windows are
// hidden or deleted. The delegate is looked up in that turn, not when the quit is asked for.
void KestroveDelegate::requestQuit() {
    QTimer::singleShot(0, [] {
        if (KestroveMain::delegate)
            KestroveMain::delegate->terminate();
        else
            QCoreApplication::exit(0);
    });
}

void KestroveDelegate::restoreDesktopNow() {
    if (coordinator_) coordinator_->restoreNow();
}

// Ends the process here only when there is no coordinator to wait for; otherwise the callback
// given to stop() does it.
void KestroveDelegate::terminate() {
    if (applicationShouldTerminate() && endProcess_) endProcess_();
}

// True means the process may end at once. False means that a quit is already under way or that the
// coordinator has just been told to stop and the end will follow.
bool KestroveDelegate::applicationShouldTerminate() {
    // A second request, such as Ctrl+Q pressed twice, must not stop the coordinator again.
    if (leaving_) return false;
    if (!coordinator_) return true;
    // Set before anything is hidden or taken down, so that settings() and performRemote() refuse
    // from here on.
    leaving_ = true;
    if (onLeaving_) onLeaving_();
    closePopover();
    if (settingsWindow_) settingsWindow_->hide();
    if (bus_) bus_->stopServing();
    if (status_) status_->hide();
    // The host may finish after the delegate is gone: the guard is made now, not when it finishes.
    auto end = life_.guard(*this, [](KestroveDelegate& d) {
        if (d.endProcess_) d.endProcess_();
    });
    // The end waits one more turn, so endProcess_ does not run inside the coordinator's own
    // callback.
    coordinator_->stop([end] { QTimer::singleShot(0, end); });
    return false;
}

} // namespace kestrove
