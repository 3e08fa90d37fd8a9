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

#include "host/DesktopInput.h"
#include "platform/x11/X11PanelMaker.h"

namespace kestrove {

namespace {

constexpr uint32_t everyDesktop = 0xFFFFFFFF;

Qt::WindowFlags flagsFor(bool ignores) {
    Qt::WindowFlags f =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (ignores) f |= Qt::WindowTransparentForInput;
    return f;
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
    setFlags(flagsFor(true));
    setTitle(QStringLiteral("Kestrove"));
    setGeometry(maker_.toNative(rect_));
    create();
    if (!surface_) store_ = std::make_unique<QBackingStore>(this);
}

X11Panel::~X11Panel() {
    maker_.gone(this);
    store_.reset();
    destroy();
}

uint32_t X11Panel::number() const {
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
    bool bandChanged = band(level) != band(level_);
    level_ = level;
    if (bandChanged && shown_) writeStates(true);
    if (shown_) maker_.restack();
}

void X11Panel::setIgnoresMouse(bool ignores) {
    if (ignores == ignores_) return;
    ignores_ = ignores;
    // Qt keeps the input shape empty while the window is transparent for input.
    setFlag(Qt::WindowTransparentForInput, ignores_);
}

// _NET_WM_STATE and _NET_WM_DESKTOP: written as properties before mapping (the window manager reads them
// when it takes the window) and sent as requests while mapped.
void X11Panel::writeStates(bool mapped) {
    xcb_connection_t* c = maker_.connection();
    if (!c || !handle()) return;
    const xcb_window_t w = static_cast<xcb_window_t>(winId());
    const xcb_atom_t state = maker_.atom("_NET_WM_STATE");
    const xcb_atom_t above = maker_.atom("_NET_WM_STATE_ABOVE");
    const xcb_atom_t below = maker_.atom("_NET_WM_STATE_BELOW");
    const xcb_atom_t desktop = maker_.atom("_NET_WM_DESKTOP");
    std::vector<xcb_atom_t> wanted = {maker_.atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                      maker_.atom("_NET_WM_STATE_SKIP_PAGER"),
                                      maker_.atom("_NET_WM_STATE_STICKY")};
    const bool isBelow = band(level_) == 0;
    wanted.push_back(isBelow ? below : above);
    if (!mapped) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(wanted.size()), wanted.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
        return;
    }
    auto send = [&](xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = type;
        e.data.data32[0] = d0;
        e.data.data32[1] = d1;
        e.data.data32[2] = d2;
        e.data.data32[3] = 1; // from an application
        xcb_send_event(c, 0, maker_.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    };
    constexpr uint32_t remove = 0, add = 1;
    send(state, remove, isBelow ? above : below, 0);
    for (xcb_atom_t a : wanted) send(state, add, a, 0);
    send(desktop, everyDesktop, 1, 0);
    xcb_flush(c);
}

void X11Panel::orderFront() {
    if (closed_) return;
    if (!shown_) {
        writeStates(false);
        shown_ = true;
        setGeometry(maker_.toNative(rect_));
        show();
        writeStates(true);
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
    clicks_ = event->button() == lastButton_ && t - lastPress_ <= interval ? clicks_ + 1 : 1;
    lastPress_ = t;
    lastButton_ = event->button();
    if (onMouseDown) onMouseDown(Click{buttonOf(event->button()), modifiersOf(event->modifiers()), clicks_});
}

void X11Panel::mouseReleaseEvent(QMouseEvent* event) {
    if (onMouseUp) onMouseUp(Click{buttonOf(event->button()), modifiersOf(event->modifiers()), clicks_});
}

} // namespace kestrove
