// kestrove-ui-review [--scale K] [--bare] [--resources] --out DIR (STATE… | --all)
// Renders views of the interface over a preview model in named states, offscreen, as DIR/<state>@<K>x.png
// (DIR/bare-… with --bare). Pictures: the stand-ins by default, none with --bare, the application's own with
// --resources.
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>

#include "UiFixtures.h"
#include "common/ToolArguments.h"
#include "platform/QtScheduler.h"
#include "platform/files/MemoryStore.h"
#include "settings/SettingsModel.h"
#include "ui/SettingsBridge.h"
#include "ui/VellArtwork.h"
#include "ui/VellEngine.h"

using namespace kestrove;

namespace {

// Renders named states of the interface to PNG files. A state couples a window size and a piece of
// QML with a function that puts a fresh settings model into the wanted condition. main looks the
// names up in the table from states(), and for each one builds a model, applies the function,
// wraps the model in a bridge, hands the bridge to the QML and grabs the window after a short
// wait. The engine, the scheduler and the artwork folder are shared by the whole run; store,
// model, bridge and view are made anew for each state.
struct State {
    QSize size;
    // The root has to declare a required property named bridge, because main passes it under that
    // name when it creates the object.
    QString qml; // the view, given `bridge`
    // Runs before the bridge and the view exist, so the view is built with these values already in
    // the model.
    std::function<void(SettingsModel&)> set;
};

// The sheet of single controls behind the "kit" state. The toggle and the sliders are tied to the
// bridge by target and key, so they read a model just as in the real views. The QML is compiled
// only when the state is rendered, and a mistake in it shows up then as a component error.
const char* kitSheet = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrove.Vell

VellAppearance {
    required property SettingsBridge bridge
    VellNight { anchors.fill: parent }
    ColumnLayout {
        x: 20; y: 16; width: parent.width - 40; spacing: 14
        RowLayout { spacing: 12
            VellBrandMark { size: 34 }
            VellTitle { text: "Kestrove"; size: 21 }
            Item { Layout.fillWidth: true }
            VellCheck { size: 18 }
            VellCircleButton { symbol: "speaker.wave.2.fill"; label: "Mute sound" }
            VellCircleButton { symbol: "play.fill"; label: "Resume Kestrove" }
        }
        RowLayout { spacing: 10
            Repeater {
                model: [VellButton.Primary, VellButton.Secondary, VellButton.Quiet, VellButton.Tile]
                VellButton { required property int modelData; kind: modelData; radius: 10; implicitWidth: 86; implicitHeight: 34
                    contentItem: VellText { text: ["Primary", "Secondary", "Quiet", "Tile"][parent.kind]; horizontalAlignment: Text.AlignHCenter } }
            }
            VellButton { kind: VellButton.Tile; selected: true; radius: 10; implicitWidth: 86; implicitHeight: 34
                contentItem: VellText { text: "Selected"; horizontalAlignment: Text.AlignHCenter } }
            VellButton { kind: VellButton.Primary; enabled: false; radius: 10; implicitWidth: 86; implicitHeight: 34
                contentItem: VellText { text: "Disabled"; horizontalAlignment: Text.AlignHCenter } }
        }
        RowLayout { spacing: 10
            VellPill { title: "Clear snow"; symbol: "eraser"; pillHeight: 28 }
            VellPill { title: "Preview"; symbol: "play.fill"; pillHeight: 30; primary: true }
            VellRunButton { model: bridge }
            VellResetButton { model: bridge }
            VellPill { title: "Open"; symbol: "arrow.up.right"; pillHeight: 40; primary: true }
        }
        VellSectionHeader { Layout.fillWidth: true; title: "Visitors and outfits"
            VellPill { title: "Match scene"; symbol: "wand.and.stars"; pillHeight: 28 } }
        VellPanel { Layout.fillWidth: true; radius: 18
            ColumnLayout { spacing: 0; width: parent.width
                VellToggle { Layout.fillWidth: true; title: "Snow on windows and Dock"; symbol: "macwindow"; target: bridge; key: "settle";
                    detail: "Snow settles on the tops of windows and on the Dock" }
                VellRule { Layout.fillWidth: true; inset: 49 }
                VellSlider { Layout.fillWidth: true; title: "Snowfall"; symbol: "cloud.snow"; target: bridge; key: "amount" }
                VellRule { Layout.fillWidth: true; inset: 49 }
                VellSlider { Layout.fillWidth: true; title: "Visitor size"; symbol: "pawprint"; target: bridge; key: "toyScale"; from: 0.7; to: 1.5 }
            }
        }
        RowLayout { spacing: 10
            VellLandscape { index: 0; Layout.preferredWidth: 120; Layout.preferredHeight: 70; clipRect: Qt.rect(0, 0, width, height); clipRadius: 14 }
            VellLandscape { index: 99; Layout.preferredWidth: 120; Layout.preferredHeight: 70; clipRect: Qt.rect(0, 0, width, height); clipRadius: 14 }
            VellIcon { resource: "toy-santa"; fallback: "gift.fill"; Layout.preferredWidth: 54; Layout.preferredHeight: 42 }
            VellIcon { resource: "toy-santa"; fallback: "gift.fill"; Layout.preferredWidth: 43; Layout.preferredHeight: 23 }
            VellIcon { resource: "missing"; fallback: "mountain.2.fill"; Layout.preferredWidth: 43; Layout.preferredHeight: 43 }
            VellHero { wallpaper: 3; Layout.preferredWidth: 160; Layout.preferredHeight: 90 }
            VellLabel { title: "Quit Kestrove"; symbol: "power"; color: VellStyle.secondary }
        }
    }
}
)";

// Builds the table from name to state. The map is sorted by name, which is the order in which
// --all renders. A name is also part of the picture's file name, so renaming a state renames its
// picture.
std::map<QString, State> states() {
    std::map<QString, State> s;
    s["kit"] = {QSize(760, 560), kitSheet, [](SettingsModel&) {}};
    const QString popover =
        "import Kestrove.Vell\nKestrovePopover { required property SettingsBridge bridge; model: bridge }";
    // The two loops give popover-running, popover-running-busy, popover-paused and
    // popover-paused-busy.
    for (bool running : {true, false})
        for (bool busy : {false, true})
            s[QString("popover-%1%2").arg(running ? "running" : "paused", busy ? "-busy" : "")] = {
                QSize(296, 292), popover, [running, busy](SettingsModel& m) {
                    m.setRunning(running);
                    m.setBusy(busy);
                    // Only the running popover that isn't busy also changes the yeti choice; the
                    // other three keep the model's own.
                    if (running && !busy) m.setYetiChoice(DesktopChoice::own());
                }};
    const QString settings = "import Kestrove.Vell\nKestroveSettingsView { required property SettingsBridge "
                             "bridge; model: bridge }";
    const std::pair<const char*, QSize> sizes[] = {
        {"", QSize(816, 680)}, {"-min", QSize(790, 585)}, {"-wide", QSize(1400, 900)}};
    // Four sections in three sizes give twelve states, such as settings-scenes,
    // settings-scenes-min and settings-scenes-wide. The name uses the section in lower case, while
    // the model gets it as written here. The captured pointer stays valid because it points to a
    // string literal.
    for (const char* section : {"Scenes", "Desktop", "General", "Updates"})
        for (const auto& [suffix, size] : sizes)
            s[QString("settings-%1%2").arg(QString(section).toLower(), suffix)] = {
                size, settings, [section](SettingsModel& m) { m.setSelectedSection(section); }};
    s["settings-banner"] = {QSize(816, 680), settings, [](SettingsModel& m) {
                                m.setSelectedSection("Desktop");
                                // Two errors are raised in a row, the second with tags in its
                                // text, so the picture shows how the view treats a follow-up error
                                // and markup.
                                m.raiseError(
                                    "Music sync needs access to the sound server, which did not answer. "
                                    "Check that PulseAudio or PipeWire is running, then try again.");
                                m.raiseError("<b>Launch at login</b> could not be changed");
                            }};
    s["settings-updates-available"] = {
        QSize(816, 680), settings, [](SettingsModel& m) {
            m.setSelectedSection("Updates");
            // The notes begin and end with line breaks and are indented, so the picture shows what
            // the view does with space around the text.
            m.setUpdateStatus(UpdateStatus::available(
                "2.0.0", QUrl("https://kestrove.org/download"),
                "\n  Snow settles on more windows, and the plow finds its way home.\n"));
        }};
    s["settings-updates-checking"] = {QSize(816, 680), settings, [](SettingsModel& m) {
                                          m.setSelectedSection("Updates");
                                          m.setUpdateStatus(UpdateStatus::checking());
                                      }};
    s["settings-updates-failed"] = {
        QSize(604 + 186, 585), settings, [](SettingsModel& m) {
            m.setSelectedSection("Updates");
            m.setUpdateStatus(UpdateStatus::unavailable(
                "The update site could not be reached. Check your connection, then try "
                "again."));
        }};
    // The whole General section, two displays of one model, one of them excluded, on low power.
    s["settings-general-all"] = {QSize(816, 1560), settings, [](SettingsModel& m) {
                                     m.setSelectedSection("General");
                                     m.setWindowLights(false);
                                     m.setSound(false);
                                     m.setLowPower(true);
                                 }};
    // The whole Scenes section at the widest panel, a scene pinned and the wallpaper kept.
    s["settings-scenes-all"] = {QSize(1000, 1420), settings, [](SettingsModel& m) {
                                    m.setSelectedSection("Scenes");
                                    m.chooseScene(HolidayScene::cocoa);
                                    m.setWallpaper(DesktopChoice::own());
                                    m.setSurprises(false);
                                    m.setSnowDayIdle(7);
                                }};
    // The whole Desktop section: the pet off, the snowmen picked, the plow beyond its tiles, the folders
    // refused.
    s["settings-desktop-all"] = {QSize(1000, 2300), settings, [](SettingsModel& m) {
                                     m.setSelectedSection("Desktop");
                                     m.setPetChoice(DesktopChoice::own());
                                     m.setSnowmanChoice(DesktopChoice::pick(2));
                                     m.setPlowChoice(DesktopChoice::pick(7));
                                     m.setWindowLights(false);
                                     m.setFolders(DesktopChoice::pick(5));
                                     m.setDesktopAccessDenied(true);
                                 }};
    s["settings-note"] = {QSize(816, 680), settings, [](SettingsModel& m) {
                              m.setSelectedSection("Desktop");
                              // This goes through note() and not raiseError(), so the two kinds of
                              // message can be compared with settings-banner.
                              m.note("Kestrove needs at least one display");
                          }};
    return s;
}

} // namespace

// Arguments are checked in full before Qt's application starts. A state that fails to build or
// save is counted and the run goes on to the next, so one broken view doesn't hide the others; the
// exit code tells at the end whether there was a failure.
int main(int argc, char** argv) {
    QCommandLineParser cli;
    cli.setApplicationDescription("Renders views of the interface in named states to DIR/<state>@<K>x.png.");
    ToolArguments arguments("kestrove-ui-review", cli);
    cli.addOption({"out", "Folder for the pictures (required).", "DIR"});
    cli.addOption({"scale", "Scale of the interface, 0.5 to 4 (default 1).", "K", "1"});
    cli.addOption({"bare", "Without pictures (files named bare-...)."});
    cli.addOption({"resources", "With the application's own pictures in place of the stand-ins."});
    cli.addOption({"all", "Every state."});
    cli.addPositionalArgument("STATE", "A state to render; several may be given.", "[STATE...]");
    if (const auto done = arguments.read(argc, argv, true)) return *done;
    const QString out = cli.value("out");
    // The scale is kept as the text that was typed, for the environment variable and the file
    // name, so 1.50 gives @1.50x. The call below only checks its range.
    const QString scale = cli.value("scale");
    arguments.number("scale", 0.5, 4);
    const bool bare = cli.isSet("bare"), resources = cli.isSet("resources"), all = cli.isSet("all");
    if (out.isEmpty()) arguments.refuse("--out names no folder for the pictures");
    if (bare && resources) arguments.refuse("--bare and --resources exclude each other");
    const auto table = states();
    QStringList wanted = cli.positionalArguments();
    if (wanted.isEmpty() && !all) arguments.refuse("name the states to render, or --all");
    // Unknown names are refused one by one, so a single run lists all the misspelt ones.
    for (const QString& name : wanted)
        if (!table.count(name)) arguments.refuse("no state named " + name);
    if (arguments.refused()) return ToolArguments::badArguments;
    // A platform already chosen in the environment is respected. This and the scale have to be set
    // before QGuiApplication is constructed, since it reads them then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The sizes in the table are in unscaled units: at scale 2 a state of 816 by 680 gives a
    // picture of 1632 by 1360 pixels.
    qputenv("QT_SCALE_FACTOR", scale.toUtf8());
    QGuiApplication app(argc, argv);
    // The folder is deleted with its contents at the end of main. It is declared before the
    // engine, so it is still there while the engine and the views are in use.
    QTemporaryDir pictures;
    if (bare)
        VellArtwork::useFolder(pictures.path());
    else if (!resources) {
        writeUiFixtures(pictures.path());
        VellArtwork::useFolder(pictures.path());
    }
    QQmlEngine engine;
    prepareVellEngine(engine);
    QtScheduler scheduler;
    if (all)
        for (const auto& [name, state] : table) wanted << name;
    // The result isn't looked at here: if the folder can't be made, the saves below fail and are
    // counted.
    QDir().mkpath(out);
    int failures = 0;
    for (const QString& name : wanted) {
        auto it = table.find(name);
        if (it == table.end()) {
            std::fprintf(stderr, "no state %s\n", qPrintable(name));
            ++failures;
            continue;
        }
        // A new store and model for each state keep the settings of one from showing up in the
        // next. Locals are destroyed in reverse, so the view goes before the bridge, the bridge
        // before the model and the model before its store.
        MemoryStore store;
        SettingsModel::Services services;
        services.scheduler = &scheduler;
        SettingsModel model(store, true, services);
        it->second.set(model);
        SettingsBridge bridge(model);
        QQuickView view(&engine, nullptr);
        QQmlComponent component(&engine);
        // The address is made up from the state's name and nothing is loaded from it; it makes QML
        // messages name the state they come from.
        component.setData(it->second.qml.toUtf8(), QUrl("qrc:/review/" + name + ".qml"));
        if (component.isError()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(component.errorString()));
            ++failures;
            continue;
        }
        // A required property needs its value at creation. Setting bridge afterwards would be too
        // late, as the object would already have failed to build.
        QObject* root =
            component.createWithInitialProperties({{"bridge", QVariant::fromValue<QObject*>(&bridge)}});
        auto* item = qobject_cast<QQuickItem*>(root);
        // This covers both a failed creation, where root is null and the delete does nothing, and
        // a root that isn't a visual item, which has to be freed here because no view has taken
        // it.
        if (!item) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(component.errorString()));
            delete root;
            ++failures;
            continue;
        }
        view.setContent(QUrl(), &component, item);
        view.resize(it->second.size);
        // By default a QQuickView follows the size of its root item, so the item gets the size as
        // well as the window.
        item->setSize(it->second.size);
        view.show();
        // The event loop runs for 300 ms before the grab, giving bindings, image loading and
        // timers time to work. Whatever still moves after that is caught in mid-motion.
        QEventLoop wait;
        QTimer::singleShot(300, &wait, &QEventLoop::quit);
        wait.exec();
        // The backend is printed because pictures drawn by different ones can differ in detail,
        // which matters when two runs are compared.
        const auto api = view.rendererInterface() ? view.rendererInterface()->graphicsApi()
                                                  : QSGRendererInterface::Unknown;
        std::printf("backend: %s\n", api == QSGRendererInterface::Software    ? "software"
                                     : api == QSGRendererInterface::OpenGLRhi ? "opengl"
                                                                              : "other");
        const QString file = QDir(out).filePath((bare ? "bare-" : "") + name + "@" + scale + "x.png");
        if (!view.grabWindow().save(file)) ++failures;
        std::printf("%s\n", qPrintable(file));
    }
    return failures == 0 ? 0 : 1;
}
