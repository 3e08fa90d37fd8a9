/*
 * A window around the QML settings view that remembers its frame. The constructor loads the view,
 * then restores the stored frame or centres a default one, and only then sets placed_, which lets
 * move and resize events through to changed(). That restarts a timer whose end stores the frame;
 * closing stores it at once. Window state and shortcuts are passed on through optional callbacks.
 */
#include "app/SettingsWindow.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QStringList>
#include <cmath>
#include <xcb/xcb.h>

#include "core/Log.h"
#include "platform/files/KeyValueStore.h"
#include "ui/SettingsBridge.h"

namespace kestrove {
namespace {

constexpr int saveDelayMs = 500;
// How much of a restored frame must show on one screen for it to be used.
constexpr int minOverlapWidth = 200, minOverlapHeight = 100;

// GNOME-family window managers draw a dark title bar for a window that asks for one.
void askForDarkTitleBar(QWindow& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Null on platforms other than X11, where there is no property to set.
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    static const char name[] = "_GTK_THEME_VARIANT";
    static const char utf8[] = "UTF8_STRING";
    auto atom = [c](const char* n, std::size_t length) -> xcb_atom_t {
        // The 0 asks the server to make the atom if it does not exist yet, so none comes back only
        // when the request fails.
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(length), n), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    const xcb_atom_t property = atom(name, sizeof name - 1), type = atom(utf8, sizeof utf8 - 1);
    if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return;
    // Format 8 with length 4 stores the bytes of "dark" without a terminating NUL.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), property, type, 8, 4, "dark");
    // xcb queues requests; without the flush this one could wait until something else is sent.
    xcb_flush(c);
}

} // namespace

SettingsWindow::SettingsWindow(QQmlEngine& engine, SettingsBridge& bridge, KeyValueStore& store)
    : QQuickView(&engine, nullptr), store_(store) {
    setTitle("Kestrove");
    setColor(Qt::black);
    setResizeMode(QQuickView::SizeRootObjectToView);
    setMinimumSize(QSize(minWidth, minHeight));

    QQmlComponent component(&engine);
    component.setData("import Kestrove.Vell\nKestroveSettingsView { }", QUrl("qrc:/kestrove/Settings.qml"));
    QObject* root = component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&bridge)}},
                                                          engine.rootContext());
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        setContent(QUrl(), &component, item);
        // Connected by name because the signal belongs to the QML item and has no C++ declaration
        // to point to. A press on the background then drags the window.
        QObject::connect(item, SIGNAL(backgroundPressed()), this, SLOT(startSystemMove()));
    } else {
        logLine("The settings window did not load: " + component.errorString().toStdString());
        // Either null or an object that is not a visual item; the view did not take it, so it is
        // deleted here.
        delete root;
    }

    std::vector<QRect> available;
    for (QScreen* s : QGuiApplication::screens()) available.push_back(s->availableGeometry());
    if (auto frame = restoredFrame(store_.string(frameKey), available)) {
        setGeometry(*frame);
    } else {
        // With no usable stored frame, the window opens on the screen with the pointer, else on
        // the primary one.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        setGeometry(centred(screen ? screen->availableGeometry() : QRect(0, 0, width, height)));
    }
    // From here on, moves and resizes count as changes to store; the placement above does not.
    placed_ = true;

    save_.setSingleShot(true);
    save_.setInterval(saveDelayMs);
    QObject::connect(&save_, &QTimer::timeout, [this] { saveFrame(); });
}

SettingsWindow::~SettingsWindow() = default;

// Reads "x y width height", the form saveFrame writes, and refuses the whole text if one part is
// bad. Stored text may be missing, damaged or from another screen layout, so the caller needs a
// fallback.
std::optional<QRect> SettingsWindow::restoredFrame(const std::optional<std::string>& text,
                                                   const std::vector<QRect>& available) {
    if (!text || text->size() > 128) return std::nullopt;
    const QStringList parts = QString::fromStdString(*text).split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(v[i]) || std::abs(v[i]) > 1e6) return std::nullopt;
    }
    if (v[2] < minWidth || v[2] > maxSide || v[3] < minHeight || v[3] > maxSide) return std::nullopt;
    const QRect frame(int(std::lround(v[0])), int(std::lround(v[1])), int(std::lround(v[2])),
                      int(std::lround(v[3])));
    for (const QRect& a : available) {
        // The overlap must be reached on a single screen; parts on several are not added up. On an
        // area 1920 wide starting at 0, a frame at x 1750 shows at most 170 pixels and is refused
        // there, while one at 1720 can show the needed 200.
        const QRect overlap = a.intersected(frame);
        if (overlap.width() >= minOverlapWidth && overlap.height() >= minOverlapHeight) return frame;
    }
    return std::nullopt;
}

QRect SettingsWindow::centred(const QRect& available) {
    QRect frame(0, 0, width, height);
    frame.moveCenter(available.center());
    return frame;
}

void SettingsWindow::showEvent(QShowEvent* e) {
    QQuickView::showEvent(e);
    markDark();
    if (onShown) onShown();
}

void SettingsWindow::markDark() {
    if (QGuiApplication::platformName() == "xcb") askForDarkTitleBar(*this);
}

void SettingsWindow::moveEvent(QMoveEvent* e) {
    QQuickView::moveEvent(e);
    changed();
}

void SettingsWindow::resizeEvent(QResizeEvent* e) {
    QQuickView::resizeEvent(e);
    changed();
}

bool SettingsWindow::event(QEvent* e) {
    const bool handled = QQuickView::event(e);
    // Minimizing need not move or resize the window, so state changes are reported here, without
    // starting the save timer.
    if (e->type() == QEvent::WindowStateChange && onFrameChanged) onFrameChanged();
    return handled;
}

void SettingsWindow::changed() {
    if (!placed_) return;
    // Each start begins the wait anew, so a drag with many events ends in one write, half a second
    // after the last.
    save_.start();
    if (onFrameChanged) onFrameChanged();
}

void SettingsWindow::saveFrame() {
    // Also called straight from closeEvent, where a pending timer would otherwise save again.
    save_.stop();
    // A hidden or minimized window keeps the frame stored before.
    if (!isVisible() || visibility() == QWindow::Minimized) return;
    const QRect g = geometry();
    store_.set(
        frameKey,
        QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).toStdString());
}

void SettingsWindow::closeEvent(QCloseEvent* e) {
    // Saved first, while the window still counts as visible; once it is hidden saveFrame would
    // skip it.
    saveFrame();
    QQuickView::closeEvent(e);
    if (onClosed) onClosed();
}

void SettingsWindow::keyPressEvent(QKeyEvent* e) {
    // Control must be the only modifier: Ctrl+Shift+W goes on to the QML view. The four keys below
    // are consumed even when their callback is empty.
    if (e->modifiers() == Qt::ControlModifier) {
        switch (e->key()) {
        case Qt::Key_W:
            e->accept();
            close();
            return;
        case Qt::Key_M:
            e->accept();
            showMinimized();
            return;
        case Qt::Key_Q:
            e->accept();
            if (onQuitKey) onQuitKey();
            return;
        case Qt::Key_Comma:
            e->accept();
            if (onSettingsKey) onSettingsKey();
            return;
        default:
            break;
        }
    }
    QQuickView::keyPressEvent(e);
}

} // namespace kestrove
