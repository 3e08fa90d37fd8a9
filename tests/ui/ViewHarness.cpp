/*
 * Runs QML in a real window inside one application and one engine that all tests of the process
 * share. The first harness sets both up; load then compiles the source, shows it and fails on
 * warnings, and find and findAll walk the resulting items. Input is sent to the window at scene
 * positions, followed by a short run of the event loop so that its effects are visible to the next
 * check. Qt's messages reach a harness through a single global pointer, so only the harness built
 * last collects them.
 */
#include "ViewHarness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

#include "UiFixtures.h"
#include "ui/VellArtwork.h"
#include "ui/VellEngine.h"

namespace kestrove::testing {
namespace {

// The handler that was installed before ours; messages are passed on to it so that they still
// appear in the test output.
QtMessageHandler previous = nullptr;
QStringList* capture = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Debug and info messages are left out, so a console.log in QML does not fail a load.
    if (capture && type != QtDebugMsg && type != QtInfoMsg) capture->push_back(message);
    if (previous) previous(type, context, message);
}

QQmlEngine& sharedEngine() {
    // Built on first use and never deleted, so it outlives every view. It needs the application,
    // hence ensureGuiApp comes first in the constructor.
    static QQmlEngine* engine = [] {
        auto* e = new QQmlEngine;
        prepareVellEngine(*e);
        return e;
    }();
    return *engine;
}

} // namespace

void ensureGuiApp() {
    // An application that already exists is kept as it is: the environment, message handler and
    // artwork folder below are then not touched.
    if (QGuiApplication::instance()) return;
    // offscreen, or offscreen with a screen configuration of the test's own
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith("offscreen"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The environment has to be complete before the application is constructed, as platform and
    // fonts are set up from it.
    qputenv("FONTCONFIG_FILE", KESTROVE_TEST_FONTCONFIG);
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); // must change nothing
    // QGuiApplication keeps references to argc and argv for its whole life, so they must be
    // static.
    static int argc = 1;
    static char name[] = "kestrove_ui_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    previous = qInstallMessageHandler(handler);
    VellArtwork::useFolder(fixtureFolder());
}

QString fixtureFolder() {
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        // Set before writing, so a failure is reported once and not retried by later calls.
        made = true;
        EXPECT_TRUE(writeUiFixtures(dir.path()));
    }
    return dir.path();
}

QString emptyFolder() {
    static QTemporaryDir dir;
    return dir.path();
}

ViewHarness::ViewHarness() {
    ensureGuiApp();
    view_ = std::make_unique<QQuickView>(&sharedEngine(), nullptr);
    view_->setColor(Qt::black);
    // Set last, so messages from building the view itself are not counted.
    capture = &warnings;
}

ViewHarness::~ViewHarness() {
    // Capturing stops first, so messages raised while the QML is torn down are not recorded.
    capture = nullptr;
    view_.reset();
}

QQuickItem* ViewHarness::load(const QString& body, QSize size, const QVariantMap& properties) {
    const QString source =
        "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Kestrove.Vell\n" + body;
    QQmlComponent component(&sharedEngine());
    component.setData(source.toUtf8(), QUrl("qrc:/test/View.qml"));
    if (component.isError()) {
        for (const auto& e : component.errors()) warnings.push_back(e.toString());
        ADD_FAILURE() << warnings.join("\n").toStdString();
        return nullptr;
    }
    // Initial properties are set before bindings are first evaluated, so a binding on the model
    // never sees it missing.
    QObject* object = component.createWithInitialProperties(properties, view_->rootContext());
    root_ = qobject_cast<QQuickItem*>(object);
    // Covers both a failed creation, where object is null, and a root that is not an Item, which
    // is deleted here.
    if (!root_) {
        for (const auto& e : component.errors()) warnings.push_back(e.toString());
        ADD_FAILURE() << "not an item: " << warnings.join("\n").toStdString();
        delete object;
        return nullptr;
    }
    view_->setContent(QUrl(), &component, root_);
    view_->resize(size);
    // By default a QQuickView fits the window to its root and not the reverse, so the root is
    // sized as well.
    root_->setSize(size);
    view_->show();
    if (!QTest::qWaitForWindowExposed(view_.get())) ADD_FAILURE() << "window not exposed";
    wait(30);
    // The list is not cleared by load, so anything captured since construction counts. On this
    // path root_ stays set, although the caller gets null.
    if (!warnings.isEmpty()) {
        ADD_FAILURE() << "QML warnings:\n" << warnings.join("\n").toStdString();
        return nullptr;
    }
    return root_;
}

namespace {
// Depth first over the visual tree (Repeater delegates have no QObject parent), in drawing order.
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    // The item is tested before its children, so find prefers an outer match to one nested in it.
    if (item->objectName() == name) out.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, name, out);
}
} // namespace

QQuickItem* ViewHarness::find(const QString& objectName) const {
    const QList<QQuickItem*> all = findAll(objectName);
    return all.isEmpty() ? nullptr : all.first();
}

QList<QQuickItem*> ViewHarness::findAll(const QString& objectName) const {
    QList<QQuickItem*> out;
    if (root_) collect(root_, objectName, out);
    return out;
}

QPointF ViewHarness::sceneCentre(QQuickItem* item) const {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

void ViewHarness::click(QQuickItem* item, QPointF at) {
    ASSERT_NE(item, nullptr);
    // A negative x stands for the centre; otherwise the point is in the item's own coordinates. An
    // unscaled 80 by 20 item at scene (100, 50) is clicked at (140, 60).
    const QPointF p = at.x() < 0 ? sceneCentre(item) : item->mapToScene(at);
    clickAt(p);
}

void ViewHarness::clickAt(QPointF p) {
    // Moves there first, so hover handling sees the pointer arrive before the press.
    QTest::mouseMove(view_.get(), p.toPoint());
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
    wait(10);
}

void ViewHarness::hover(QQuickItem* item, QPointF at) {
    ASSERT_NE(item, nullptr);
    hoverAt(at.x() < 0 ? sceneCentre(item) : item->mapToScene(at));
}

void ViewHarness::hoverAt(QPointF p) {
    QTest::mouseMove(view_.get(), p.toPoint());
    wait(10);
}

void ViewHarness::drag(QPointF from, QPointF to, int steps) {
    QTest::mouseMove(view_.get(), from.toPoint());
    QTest::mousePress(view_.get(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int i = 1; i <= steps; ++i) {
        // From x 0 to 80 in 8 steps the moves land on 10, 20 and so on up to 80, so the last one
        // is already at the release point.
        const QPointF p = from + (to - from) * (double(i) / steps);
        QTest::mouseMove(view_.get(), p.toPoint());
        wait(5);
    }
    QTest::mouseRelease(view_.get(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
    wait(10);
}

QImage ViewHarness::grab() {
    wait(20);
    return view_->grabWindow();
}

void ViewHarness::save(const QImage& image, const QString& name) const {
    const QString dir = QDir::current().filePath("ui-shots");
    QDir().mkpath(dir);
    image.save(dir + "/" + name + ".png");
}

void ViewHarness::wait(int ms) {
    // Keeps processing events while it waits, so timers, animations and bindings go on; a plain
    // sleep would freeze them.
    QTest::qWait(ms);
}

} // namespace kestrove::testing
