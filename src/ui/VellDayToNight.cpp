/*
 * Composes a still scene in layers: the night fills the frame, the day is laid over its left part,
 * then come a dark top and the dotted arc. The two scenes are fetched in fitPictures for the
 * item's current pixel size, and paint only draws what is held.
 */
#include "ui/VellDayToNight.h"

#include <QLinearGradient>
#include <QPainter>

#include "ui/VellScenery.h"

namespace kestrove {

VellDayToNight::VellDayToNight(QQuickItem* parent) : VellPaintedItem(parent) {}

void VellDayToNight::fitPictures() {
    night_ = VellLandscape::picture(5, pixelSize());
    day_ = VellLandscape::picture(3, pixelSize());
    update();
}

QPainterPath VellDayToNight::sunPath(double w, double h) {
    QPainterPath path(QPointF(0.26 * w, 0.4 * h));
    // The control point is not on the curve: the arc peaks halfway, at 0.25 × 0.4 + 0.5 × 0.08 +
    // 0.25 × 0.4 = 0.24 of the height.
    path.quadTo(QPointF(0.5 * w, 0.08 * h), QPointF(0.74 * w, 0.4 * h));
    return path;
}

QPen VellDayToNight::sunPen() {
    QPen pen(QColor::fromRgbF(1, 1, 1, 0.85f), 1.6, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // 0.5 on and 5 off, in units of the line's width.
    pen.setDashPattern({0.5 / 1.6, 5 / 1.6});
    pen.setDashOffset(0);
    return pen;
}

void VellDayToNight::paint(QPainter* p) {
    const double w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    const QRectF frame(0, 0, w, h);
    p->setRenderHint(QPainter::Antialiasing);
    applyClip(*p);
    VellLandscape::draw(*p, frame, night_);

    // The day, faded out from 30 % to 70 % of the width.
    const double ratio = pixelRatio();
    // The day needs its own layer, because DestinationIn below would otherwise erase the night
    // too. Rounding up covers fractional sizes: 100.5 points at ratio 1.5 take 151 pixels.
    QImage day(QSize(int(std::ceil(w * ratio)), int(std::ceil(h * ratio))),
               QImage::Format_ARGB32_Premultiplied);
    day.setDevicePixelRatio(ratio);
    day.fill(Qt::transparent);
    {
        QPainter d(&day);
        VellLandscape::draw(d, frame, day_);
        // Only the mask's alpha counts here, so black means keep; at half the width the day is at
        // 50 %.
        d.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(QPointF(0.3 * w, 0), QPointF(0.7 * w, 0));
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        d.fillRect(frame, mask);
    }
    p->drawImage(frame, day);

    QLinearGradient top(QPointF(0, 0), QPointF(0, h));
    top.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.4f));
    top.setColorAt(1, Qt::transparent);
    p->fillRect(frame, top);

    p->setPen(sunPen());
    p->setBrush(Qt::NoBrush);
    p->drawPath(sunPath(w, h));
}

} // namespace kestrove
