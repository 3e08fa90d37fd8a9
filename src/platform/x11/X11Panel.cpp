/*
 * Keeps one native window per panel in step with the frame, level, mouse and visibility state held
 * here. Construction makes the window hidden and click-through; orderFront() shows it and has the
 * maker restack the shown panels, orderOut() only hides it, and close() ends its use until the
 * destructor takes the window down. A surface panel is drawn by the GPU through present(), any
 * other by paintFill() on expose. The maker is held by reference and called from the destructor,
 * so it must outlive its panels.
 */
#include "platform/x11/X11Panel.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <algorithm>
#include <cmath>
#include <vector>

#include <xcb/xfixes.h>

#include "platform/DesktopInput.h"
#include "platform/x11/X11PanelMaker.h"

namespace kestrove {

namespace {

constexpr uint32_t everyDesktop = 0xFFFFFFFF;

constexpr uint8_t inputShape = 2; // the shape extension's input kind

// Override-redirect: the window manager neither frames nor stacks nor focuses the panels, so an empty
// input shape really lets clicks through (a frame would catch them), and they are in no taskbar, pager or
// window list. The maker keeps them stacked.
Qt::WindowFlags panelFlags() {
    return Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
}

uint32_t modifiersOf(Qt::KeyboardModifiers m) {
    uint32_t out = 0;
    if (m & Qt::ShiftModifier) out |= DesktopInput::shift;
    if (m & Qt::ControlModifier) out |= DesktopInput::control;
    if (m & Qt::AltModifier) out |= DesktopInput::option;
    if (m & Qt::MetaModifier) out |= DesktopInput::command;
    return out;
}

PanelWindow::Button buttonOf(Qt::MouseButton b) {
    if (b == Qt::LeftButton) return PanelWindow::Button::left;
    if (b == Qt::RightButton) return PanelWindow::Button::right;
    return PanelWindow::Button::other;
}

} // namespace

// Surface type, format and flags are set before create(), which makes the native window from them.
// The backing store, the hints and the input shape come after it, since writeStates() and
// applyInputShape() do nothing without a handle.
X11Panel::X11Panel(X11PanelMaker& maker, const CGRect& rect, bool surface)
    : maker_(maker), surface_(surface), rect_(rect) {
    QSurfaceFormat format = KestroveGPU::surfaceFormat();
    if (surface_) {
        setSurfaceType(QSurface::OpenGLSurface);
    } else {
        setSurfaceType(QSurface::RasterSurface);
        format.setRenderableType(QSurfaceFormat::DefaultRenderableType);
    }
    setFormat(format);
    setFlags(panelFlags());
    setTitle(QStringLiteral("Kestrove"));
    setGeometry(maker_.toNative(rect_));
    create();
    if (!surface_) store_ = std::make_unique<QBackingStore>(this);
    writeStates();
    applyInputShape();
}

X11Panel::~X11Panel() {
    // Leaves the maker's list first, so that no restack or ownNumbers() reaches a panel whose
    // window is going.
    maker_.gone(this);
    store_.reset();
    destroy();
}

uint32_t X11Panel::number() const {
    // winId() would create a missing native window, so the handle is checked first; 0 means there
    // is none.
    return handle() ? static_cast<uint32_t>(winId()) : 0;
}

int X11Panel::band(int level) {
    if (level < WindowLevel::floating) return 0;
    if (level < WindowLevel::dock) return 1;
    return 2;
}

void X11Panel::setFrame(const CGRect& rect) {
    if (!rect.isFinite()) return;
    rect_ = rect;
    setGeometry(maker_.toNative(rect_));
}

void X11Panel::setLevel(int level) {
    level_ = level;
    if (shown_) maker_.restack();
}

void X11Panel::setIgnoresMouse(bool ignores) {
    if (ignores == ignores_) return;
    ignores_ = ignores;
    applyInputShape();
}

// An empty input region while the panel ignores the mouse; the default (the whole window) otherwise.
void X11Panel::applyInputShape() {
    xcb_connection_t* c = maker_.connection();
    if (!c || !handle() || !maker_.hasFixes()) return;
    const xcb_window_t w = static_cast<xcb_window_t>(winId());
    if (ignores_) {
        const xcb_xfixes_region_t region = xcb_generate_id(c);
        // A region of no rectangles takes no clicks anywhere. The server copies it into the
        // window's shape, so it can be destroyed at once.
        xcb_xfixes_create_region(c, region, 0, nullptr);
        xcb_xfixes_set_window_shape_region(c, w, inputShape, 0, 0, region);
        xcb_xfixes_destroy_region(c, region);
    } else {
        xcb_xfixes_set_window_shape_region(c, w, inputShape, 0, 0, XCB_NONE);
    }
    xcb_flush(c);
}

// Hints for desktop tools that look at every window: on every workspace, in no taskbar or pager.
void X11Panel::writeStates() {
    xcb_connection_t* c = maker_.connection();
    if (!c || !handle()) return;
    const xcb_window_t w = static_cast<xcb_window_t>(winId());
    const std::vector<xcb_atom_t> states = {maker_.atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                            maker_.atom("_NET_WM_STATE_SKIP_PAGER"),
                                            maker_.atom("_NET_WM_STATE_STICKY")};
    // No window manager manages an override-redirect window, so the properties are written
    // directly rather than asked for by a message to the root.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, maker_.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, maker_.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &everyDesktop);
}

void X11Panel::orderFront() {
    if (closed_) return;
    if (!shown_) {
        shown_ = true;
        // The native place depends on the primary screen, which may have changed while the panel
        // was hidden.
        setGeometry(maker_.toNative(rect_));
        show();
        applyInputShape();
    }
    maker_.shown(this);
}

void X11Panel::orderOut() {
    if (!shown_) return;
    shown_ = false;
    hide();
}

void X11Panel::close() {
    if (closed_) return;
    orderOut();
    // From here orderFront() and present() refuse; the native window itself stays until the
    // destructor.
    closed_ = true;
    onMouseDown = nullptr;
    onMouseUp = nullptr;
}

double X11Panel::backingScale() const {
    QScreen* s = screen();
    double dpr = s ? s->devicePixelRatio() : 1;
    return std::isfinite(dpr) && dpr > 0 ? dpr : 1;
}

void X11Panel::setDrawable(double, int pixelWidth, int pixelHeight) {
    // At least 1, which tells a set size from the initial 0 that present() takes as no limit.
    pixelWidth_ = std::clamp(pixelWidth, 1, 16384);
    pixelHeight_ = std::clamp(pixelHeight, 1, 16384);
}

bool X11Panel::present(KestroveGPU& gpu, const Canvas& canvas, KestroveGPU::Slot& slot) {
    if (!surface_ || closed_ || !shown_ || !isExposed()) return false;
    // The window's own pixel size is what its default framebuffer holds.
    const double dpr = devicePixelRatio();
    KestroveGPU::Target target;
    target.surface = this;
    target.width = std::max(1, static_cast<int>(std::lround(width() * dpr)));
    target.height = std::max(1, static_cast<int>(std::lround(height() * dpr)));
    // A window of 1000 by 500 pixels with a drawable of 800 by 600 is drawn at 800 by 500.
    if (pixelWidth_ > 0 && pixelHeight_ > 0) {
        target.width = std::min(target.width, pixelWidth_);
        target.height = std::min(target.height, pixelHeight_);
    }
    return gpu.submit(canvas, target, this, slot, false);
}

void X11Panel::paintFill() {
    if (!store_ || !isExposed()) return;
    const QRect area(0, 0, width(), height());
    store_->resize(area.size());
    store_->beginPaint(area);
    if (QPaintDevice* device = store_->paintDevice()) {
        QPainter painter(device);
        // Source replaces the old pixels; blending could add up alpha over repeated exposes.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, QColor(0, 0, 0, 1)); // practically invisible, yet there to be clicked
    }
    store_->endPaint();
    store_->flush(area);
}

void X11Panel::exposeEvent(QExposeEvent*) {
    paintFill();
}

void X11Panel::mousePressEvent(QMouseEvent* event) {
    const ulong t = event->timestamp();
    const auto interval =
        static_cast<ulong>(std::max(0, QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    // Unsigned arithmetic: a timestamp earlier than the last press gives a huge difference and
    // restarts the count at 1. With an interval of 400, left presses at 1000, 1300 and 1900 count
    // 1, 2, 1.
    clicks_ = event->button() == lastButton_ && t - lastPress_ <= interval ? clicks_ + 1 : 1;
    lastPress_ = t;
    lastButton_ = event->button();
    if (onMouseDown) onMouseDown(Click{buttonOf(event->button()), modifiersOf(event->modifiers()), clicks_});
}

void X11Panel::mouseReleaseEvent(QMouseEvent* event) {
    // Carries the count of the latest press, so both halves of a double click report 2.
    if (onMouseUp) onMouseUp(Click{buttonOf(event->button()), modifiersOf(event->modifiers()), clicks_});
}

} // namespace kestrove
