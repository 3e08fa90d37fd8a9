/*
 * Grabs the source item as an image, tints and blurs it, and paints the result at the source's
 * place. Changes go through schedule(), whose single-shot timer folds several in one turn of the
 * event loop into one grab. The grab finishes later, and the previous shadow stays until the new
 * one replaces it.
 */
#include "ui/VellShadow.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <cmath>

#include "ui/VellBlur.h"

namespace kestrove {

VellShadow::VellShadow(QQuickItem* parent) : VellPaintedItem(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &VellShadow::grab);
    connect(this, &VellShadow::shadowChanged, this, [this] {
        tries_ = 0;
        schedule();
    });
}

double VellShadow::reach() const {
    return vellBlurReach(radius_);
}

void VellShadow::schedule() {
    // A pending timer is left as it is, including a 50 ms retry, which then serves the new request
    // too.
    if (!timer_.isActive()) timer_.start(0);
}

void VellShadow::itemChange(ItemChange change, const ItemChangeData& data) {
    VellPaintedItem::itemChange(change, data);
    // grab() gives up without rescheduling while the item is hidden, so showing it or changing its
    // scene has to start a new round.
    if (change == ItemSceneChange || change == ItemVisibleHasChanged) {
        tries_ = 0;
        schedule();
    }
}

void VellShadow::setSource(QQuickItem* s) {
    if (s == source_) return;
    // Otherwise the former source would keep triggering grabs of the new one.
    for (const auto& c : watches_) disconnect(c);
    watches_.clear();
    source_ = s;
    if (s) {
        auto again = [this] {
            tries_ = 0;
            schedule();
        };
        watches_ << connect(s, &QQuickItem::widthChanged, this, again)
                 << connect(s, &QQuickItem::heightChanged, this, again)
                 << connect(s, &QQuickItem::visibleChanged, this, again)
                 << connect(s, &QQuickItem::windowChanged, this, again);
    }
    emit sourceChanged();
    schedule();
}

void VellShadow::grab() {
    if (!source_ || !source_->window() || !isVisible() || source_->width() <= 0 || source_->height() <= 0)
        return;
    // A hidden window renders nothing to grab: the shadow is taken once it shows again.
    QQuickWindow* window = source_->window();
    if (!window->isVisible()) {
        // Repeated grabs on a hidden window would otherwise pile up waiting connections.
        disconnect(shown_);
        shown_ = connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible) return;
            disconnect(shown_);
            tries_ = 0;
            schedule();
        });
        return;
    }
    const double k = source_->window()->effectiveDevicePixelRatio();
    // Rounded up so that a partly covered pixel is kept: 100.5 points at ratio 1.5 give 151
    // pixels.
    const QSize pixels(int(std::ceil(source_->width() * k)), int(std::ceil(source_->height() * k)));
    QSharedPointer<QQuickItemGrabResult> result = source_->grabToImage(pixels);
    // Counted from zero, 20 failed attempts end the round after about a second; a later change can
    // start another.
    if (!result) {
        // Not rendered yet: try again shortly, a few times.
        if (++tries_ < 20) timer_.start(50);
        return;
    }
    // The captured pointer keeps the result alive until it is ready, and the captured ratio is the
    // one the image was grabbed at.
    connect(result.data(), &QQuickItemGrabResult::ready, this, [this, result, k] {
        const bool was = ready();
        // The blur works in pixels: radius 8 at ratio 2 becomes 16.
        const int margin = vellBlurReach(radius_ * k);
        shadow_ = vellBlur(vellTinted(result->image(), color_), radius_ * k, margin);
        shadowRatio_ = k;
        update();
        if (was != ready()) emit readyChanged();
    });
}

void VellShadow::paint(QPainter* p) {
    if (shadow_.isNull() || !source_) return;
    applyClip(*p);
    // The ratio of the grab, not the window's present one, turns the stored pixels back into
    // points.
    const double k = shadowRatio_;
    const QPointF at = mapFromItem(source_, QPointF(0, 0));
    const double margin = vellBlurReach(radius_ * k) / k;
    p->drawImage(QRectF(at.x() - margin, at.y() - margin, shadow_.width() / k, shadow_.height() / k),
                 shadow_);
}

void VellShadow::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    emit shadowChanged();
}
void VellShadow::setRadius(double r) {
    if (r == radius_) return;
    radius_ = r;
    emit shadowChanged();
}
void VellShadow::setRevision(const QVariant& v) {
    // Only a value that differs from the last one causes a new grab.
    if (v == revision_) return;
    revision_ = v;
    emit shadowChanged();
}

} // namespace kestrove
