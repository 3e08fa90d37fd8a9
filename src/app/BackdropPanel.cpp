/*
 * Keeps one picture painted on a desktop window while holding as little of it in memory as
 * possible. Changes end in update(), which defers to present(): that hands a finished painting to
 * the X server as the window's background, or falls back to paintStore() while two pictures
 * cross-fade or the hand-over fails. A non-null fading_ is the mark of a running cross-fade, and
 * the other methods branch on it. Since picture_ may have been let go of, code that must paint
 * anew calls ask() first and leaves the repaint when it answers true.
 */
#include "app/BackdropPanel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "platform/x11/DesktopWindows.h"

namespace kestrove {

namespace {
constexpr int desktopWindowType = 0x2; // Qt's xcb window type for _NET_WM_WINDOW_TYPE_DESKTOP
}

BackdropPanel::BackdropPanel() {
    setSurfaceType(QSurface::RasterSurface);
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
             Qt::WindowTransparentForInput);
    // Read by Qt when the native window is made.
    setProperty("_q_xcb_wm_window_type", desktopWindowType);
    setOpacity(0);
    crossFade_.setStartValue(0.0);
    crossFade_.setEndValue(1.0);
    QObject::connect(&crossFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        mix_ = v.toDouble();
        update();
    });
    // Clearing fading_ ends the fade for fadeRunning(), so the update() below takes present()'s
    // background path again and the backing store can go.
    QObject::connect(&crossFade_, &QVariantAnimation::finished, this, [this] {
        fading_ = QImage();
        current_ = QImage();
        previous_.reset();
        mix_ = 1;
        update();
    });
    QObject::connect(&opacity_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& v) { setOpacity(v.toDouble()); });
}

BackdropPanel::~BackdropPanel() {
    // The members go before the QObject base drops the connections, so both animations are stopped
    // while their lambdas still have members to write to.
    crossFade_.stop();
    opacity_.stop();
}

// Flips the y axis about the primary screen's bottom edge. On a 1920x1080 primary at 0,0, a frame
// at x 100, y 50, 400 wide and 300 high has its top at 350, which gives 100,730 400x300. Values
// that are not finite count as 0, and a side is kept within 1 to 65535, so the window never gets
// an empty size.
QRect BackdropPanel::toNative(const CGRect& frame) {
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect p = primary ? primary->geometry() : QRect();
    auto bound = [](CGFloat v) { return std::isfinite(v) ? std::clamp(v, -1.0e6, 1.0e6) : 0.0; };
    const CGRect r = frame.standardized();
    return QRect(static_cast<int>(std::lround(bound(r.minX()) + p.x())),
                 static_cast<int>(std::lround(p.y() + p.height() - bound(r.maxY()))),
                 static_cast<int>(std::lround(std::clamp(bound(r.width()), 1.0, 65535.0))),
                 static_cast<int>(std::lround(std::clamp(bound(r.height()), 1.0, 65535.0))));
}

void BackdropPanel::setFrame(const CGRect& frame, bool topPanel) {
    const QRect native = toNative(frame);
    const bool repaint = topPanel != topPanel_;
    topPanel_ = topPanel;
    if (native != geometry()) setGeometry(native);
    restack();
    // Only a switch of topPanel repaints here, as it adds or removes the shade; a new size
    // repaints through resizeEvent(). In a fade only the incoming picture is painted again.
    if (repaint && !ask()) {
        if (fadeRunning()) current_ = render(picture_);
        update();
    }
}

bool BackdropPanel::ask() {
    if (picture_ || !wanted) return false;
    // On a later turn: the backdrop may be amid a call to this panel.
    QTimer::singleShot(0, this, [this] {
        // Both are looked at again, since the picture may have come or `wanted` been cleared
        // before this turn.
        if (!picture_ && wanted) wanted();
    });
    return true;
}

QImage BackdropPanel::render(const std::shared_ptr<const QImage>& picture) const {
    if (!picture || width() <= 0 || height() <= 0) return QImage();
    const qreal dpr = devicePixelRatio();
    QImage out(QSize(width(), height()) * dpr, QImage::Format_RGB32);
    out.setDevicePixelRatio(dpr);
    QPainter p(&out);
    Backdrop::paint(p, {double(width()), double(height())}, *picture, topPanel_ ? &shade_ : nullptr);
    return out;
}

void BackdropPanel::resizeEvent(QResizeEvent*) {
    if (ask()) return; // the server shows the old painting until the picture comes again
    if (fadeRunning()) {
        // A fade that began from pixels read back from the server has no previous_, so fading_
        // becomes null here and the new picture shows without the rest of the fade.
        current_ = render(picture_);
        fading_ = render(previous_);
    }
    background_ = false; // painted for the old size
    update();
}

void BackdropPanel::exposeEvent(QExposeEvent*) {
    // The X server paints the background itself; the backing store's painting is made again.
    if (isExposed() && !background_) update();
}

bool BackdropPanel::fadeRunning() const {
    return !fading_.isNull();
}

void BackdropPanel::update() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before present(), so a change made during the painting queues another turn
        // instead of being lost.
        pending_ = false;
        present();
    });
}

void BackdropPanel::present() {
    if (!fadeRunning() && picture_ && width() > 0 && height() > 0) {
        // winId() is handed over below, so the native window must exist first.
        if (!handle()) create();
        background_ = DesktopWindows::showAsBackground(static_cast<std::uint32_t>(winId()), render(picture_));
        if (background_) {
            store_.reset(); // what it held is the background now
            // Nor is the picture needed until a change is painted anew.
            if (letGo) {
                // Let go of before the call, so holdsPicture() already answers false inside
                // letGo().
                picture_.reset();
                letGo();
            }
            return;
        }
    }
    if (!picture_ && background_) return; // what the server shows stands until the picture comes again
    // From here the store holds the painting, and exposeEvent() must paint it again when asked.
    background_ = false;
    paintStore();
}

void BackdropPanel::paintStore() {
    if (!isExposed()) return; // painted when exposed
    if (!store_) store_ = std::make_unique<QBackingStore>(this);
    const QRect all(0, 0, width(), height());
    if (store_->size() != all.size()) store_->resize(all.size());
    store_->beginPaint(all);
    {
        // The painter lives in this block because it must have ended before endPaint(). Black goes
        // first, then the old picture opaque and the new one over it: at mix_ 0.25 a pixel is a
        // quarter new and three quarters old.
        QPainter p(store_->paintDevice());
        p.fillRect(all, Qt::black);
        if (!fading_.isNull() && mix_ < 1) p.drawImage(0, 0, fading_);
        if (!current_.isNull()) {
            p.setOpacity(fading_.isNull() ? 1 : mix_);
            p.drawImage(0, 0, current_);
        } else if (picture_) {
            Backdrop::paint(p, {double(width()), double(height())}, *picture_, topPanel_ ? &shade_ : nullptr);
        }
    }
    store_->endPaint();
    store_->flush(all);
}

// Replaces the picture, fading when `fade` is above 0 seconds and there is something to fade from.
// Otherwise fading_ stays null, mix_ is 1 and the new picture is shown at the next present().
void BackdropPanel::setPicture(std::shared_ptr<const QImage> image, double fade) {
    crossFade_.stop();
    previous_ = fade > 0 && picture_ ? picture_ : nullptr;
    // Painted copies only while they cross-fade; otherwise the picture is painted as it stands. Without the
    // picture it let go of, the panel fades from what the server shows.
    if (previous_) {
        // When a fade was already running, current_ is the painting of the picture now being
        // replaced and is used again.
        fading_ = current_.isNull() ? render(previous_) : current_;
    } else if (fade > 0 && !picture_ && background_ && handle()) {
        fading_ = DesktopWindows::shown(static_cast<std::uint32_t>(winId()));
        fading_.setDevicePixelRatio(devicePixelRatio());
    } else {
        fading_ = QImage();
    }
    picture_ = std::move(image);
    current_ = fadeRunning() ? render(picture_) : QImage();
    mix_ = fadeRunning() ? 0 : 1;
    if (fadeRunning()) {
        crossFade_.setDuration(static_cast<int>(fade * 1000));
        crossFade_.start();
    }
    update();
}

void BackdropPanel::setShade(const Backdrop::Shade& shade) {
    if (shade == shade_) return;
    shade_ = shade;
    // The shade is stored even when this is not the top panel, so a later setFrame() that makes it
    // one paints with the latest values.
    if (!topPanel_ || ask()) return;
    if (fadeRunning()) current_ = render(picture_);
    update();
}

void BackdropPanel::fadeOpacity(double to, double seconds, std::function<void()> then) {
    opacity_.stop();
    // A replaced fade's `then` must not run at the end of the new one: bringUp() during fadeAway()
    // thus cancels the hiding and its `closed`. The valueChanged connection stays.
    QObject::disconnect(&opacity_, &QVariantAnimation::finished, nullptr, nullptr);
    if (seconds <= 0) {
        setOpacity(to);
        if (then) then();
        return;
    }
    // Starting from the present opacity lets a fade turn round midway without a jump.
    opacity_.setStartValue(opacity());
    opacity_.setEndValue(to);
    opacity_.setDuration(static_cast<int>(seconds * 1000));
    if (then) QObject::connect(&opacity_, &QVariantAnimation::finished, this, std::move(then));
    opacity_.start();
}

void BackdropPanel::restack() {
    // Without this test winId() would create the native window.
    if (!handle()) return;
    std::optional<DesktopWindow> icons = DesktopWindows::covering(geometry());
    if (icons && icons->translucent)
        DesktopWindows::restackBelow(static_cast<std::uint32_t>(winId()), icons->window);
}

void BackdropPanel::bringUp(double seconds) {
    shown_ = true;
    if (!isVisible()) {
        setOpacity(0);
        show();
    }
    // After show(), since restack() does nothing before the native window exists.
    restack();
    fadeOpacity(1, seconds, nullptr);
}

void BackdropPanel::fadeAway(double seconds, Backdrop::Task closed) {
    shown_ = false;
    // `closed` may delete this panel, so it runs on a later turn, not inside the animation's signal.
    fadeOpacity(0, seconds, [this, closed = std::move(closed)] {
        // With zero seconds this runs inside fadeAway() itself; `closed` is still queued, on the
        // application object, so it outlives the panel.
        hide();
        if (closed) QMetaObject::invokeMethod(QCoreApplication::instance(), closed, Qt::QueuedConnection);
    });
}

void BackdropPanel::closeNow() {
    shown_ = false;
    opacity_.stop();
    crossFade_.stop();
    // The backing store belongs to the native window, so it goes before destroy().
    store_.reset();
    destroy();
}

} // namespace kestrove
