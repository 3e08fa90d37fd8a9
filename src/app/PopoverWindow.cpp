#include "app/PopoverWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "core/Log.h"
#include "ui/SettingsBridge.h"
#include "ui/VellStyle.h"

namespace kestrove {
namespace {
// The grabs are retried every 50 ms for half a second; then a focus loss closes the popover instead.
constexpr int retryMs = 50, attempts = 10;
} // namespace

PopoverWindow::PopoverWindow(QQmlEngine& engine, SettingsBridge& bridge) : QQuickView(&engine, nullptr) {
    setFlags(Qt::Popup | Qt::FramelessWindowHint);
    setTitle("Kestrove");
    setColor(vell::panel);
    setResizeMode(QQuickView::SizeRootObjectToView);
    const QSize size(width, height);
    resize(size);
    setMinimumSize(size);
    setMaximumSize(size);

    QQmlComponent component(&engine);
    component.setData("import Kestrove.Vell\nKestrovePopover { }", QUrl("qrc:/kestrove/Popover.qml"));
    QObject* root = component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&bridge)}},
                                                          engine.rootContext());
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        setContent(QUrl(), &component, item);
    } else {
        logLine("The popover did not load: " + component.errorString().toStdString());
        delete root;
    }

    retry_.setInterval(retryMs);
    QObject::connect(&retry_, &QTimer::timeout, [this] { tryGrab(); });
}

PopoverWindow::~PopoverWindow() {
    retry_.stop();
    releaseGrabs();
}

void PopoverWindow::showAt(QPoint topLeft) {
    setPosition(topLeft);
    if (!isVisible()) show();
    requestActivate();
}

void PopoverWindow::showEvent(QShowEvent* e) {
    QQuickView::showEvent(e);
    attempts_ = 0;
    grabbed_ = false;
    if (onShown) onShown();
}

void PopoverWindow::exposeEvent(QExposeEvent* e) {
    QQuickView::exposeEvent(e);
    if (isExposed() && isVisible() && !grabbed_ && attempts_ == 0) tryGrab();
}

void PopoverWindow::tryGrab() {
    if (!isVisible()) {
        retry_.stop();
        return;
    }
    ++attempts_;
    const bool pointer = setMouseGrabEnabled(true);
    const bool keyboard = setKeyboardGrabEnabled(true);
    grabbed_ = pointer && keyboard;
    if (grabbed_ || attempts_ >= attempts)
        retry_.stop();
    else if (!retry_.isActive())
        retry_.start();
}

void PopoverWindow::releaseGrabs() {
    setMouseGrabEnabled(false);
    setKeyboardGrabEnabled(false);
    grabbed_ = false;
}

void PopoverWindow::hideEvent(QHideEvent* e) {
    retry_.stop();
    releaseGrabs();
    QQuickView::hideEvent(e);
    if (onHidden) onHidden();
}

void PopoverWindow::mousePressEvent(QMouseEvent* e) {
    if (!QRect(QPoint(), size()).contains(e->position().toPoint())) {
        e->accept(); // the press that closes the popover reaches nothing else
        hide();
        return;
    }
    QQuickView::mousePressEvent(e);
}

void PopoverWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        hide();
        return;
    }
    QQuickView::keyPressEvent(e);
}

void PopoverWindow::focusOutEvent(QFocusEvent* e) {
    QQuickView::focusOutEvent(e);
    // Without the grabs nothing else tells of a click elsewhere.
    if (!grabbed_ && !retry_.isActive() && isVisible()) hide();
}

} // namespace kestrove
