#include "app/PopoverWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <xcb/xcb.h>

#include "core/Log.h"
#include "ui/SettingsBridge.h"
#include "ui/VellStyle.h"

namespace kestrove {
namespace {
// The grabs are retried every 50 ms for half a second; then a focus loss closes the popover instead.
constexpr int retryMs = 50, attempts = 10;

xcb_connection_t* x11() {
    if (QGuiApplication::platformName() != "xcb") return nullptr;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

// The window that has the X keyboard focus; none (0) or PointerRoot (1) when no window has it.
xcb_window_t inputFocus() {
    xcb_connection_t* c = x11();
    if (!c) return XCB_NONE;
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t w = r ? r->focus : xcb_window_t(XCB_NONE);
    free(r);
    return w;
}

// Gives the focus to `w` if it still exists (a window gone meanwhile is an error that is swallowed here).
void giveFocus(xcb_window_t w) {
    xcb_connection_t* c = x11();
    if (!c || w == XCB_NONE || w == XCB_INPUT_FOCUS_POINTER_ROOT) return;
    free(xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME)));
}
} // namespace

PopoverWindow::PopoverWindow(QQmlEngine& engine, SettingsBridge& bridge) : QQuickView(&engine, nullptr) {
    // Override-redirect like a popup, but not a Qt popup: one is never given the keyboard focus on X11 and
    // is left out of the accessibility tree. Bypassing the window manager, activation sets the focus
    // directly.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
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
    if (!isVisible()) {
        const xcb_window_t before = inputFocus();
        focusBefore_ = before == xcb_window_t(winId()) ? 0 : before;
        show();
    }
    requestActivate();
}

void PopoverWindow::showEvent(QShowEvent* e) {
    QQuickView::showEvent(e);
    attempts_ = 0;
    grabbed_ = false;
    focusLost_ = false;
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
    // Focus that went elsewhere while it tried closes it now that it has no grabs to tell of a click.
    if (!grabbed_ && !retry_.isActive() && focusLost_ && !isActive()) hide();
}

void PopoverWindow::releaseGrabs() {
    setMouseGrabEnabled(false);
    setKeyboardGrabEnabled(false);
    grabbed_ = false;
}

void PopoverWindow::hideEvent(QHideEvent* e) {
    retry_.stop();
    releaseGrabs();
    // Focus left with the popover would fall to the root window: it goes back where it was.
    if (focusBefore_ && inputFocus() == xcb_window_t(winId())) giveFocus(focusBefore_);
    focusBefore_ = 0;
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
    const std::function<void()>* key = nullptr;
    if (e->modifiers() == Qt::ControlModifier && e->key() == Qt::Key_Comma) key = &onSettingsKey;
    if (e->modifiers() == Qt::ControlModifier && e->key() == Qt::Key_Q) key = &onQuitKey;
    if (key && *key) {
        e->accept();
        (*key)();
        return;
    }
    QQuickView::keyPressEvent(e);
}

void PopoverWindow::focusOutEvent(QFocusEvent* e) {
    QQuickView::focusOutEvent(e);
    // Without the grabs nothing else tells of a click elsewhere; while it still tries for them, the
    // loss is kept for when they end.
    focusLost_ = true;
    if (!grabbed_ && !retry_.isActive() && isVisible()) hide();
}

} // namespace kestrove
