/*
 * The shared base of the painted items, with a filled shape and a soft glow built on it. Changes
 * of size, window, pixel ratio or visibility call refit, and updatePolish then lets the subclass
 * fetch its pictures through fitPictures. Items that called dropOutOfSight are also checked on
 * each frame of their window, and give up their scene graph node while hidden from view. Setters
 * only store a value and emit a signal, whose connection asks for the repaint.
 */
#include "ui/VellPaintedItem.h"

#include <QQuickWindow>
#include <cmath>

#include "ui/VellBlur.h"
#include "ui/VellShape.h"

namespace kestrove {

VellPaintedItem::VellPaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &VellPaintedItem::clipChanged, this, [this] { update(); });
}

void VellPaintedItem::setClipRect(const QRectF& r) {
    if (r == clipRect_) return;
    clipRect_ = r;
    emit clipChanged();
}

void VellPaintedItem::setClipRadius(double r) {
    if (r == clipRadius_) return;
    clipRadius_ = r;
    emit clipChanged();
}

void VellPaintedItem::applyClip(QPainter& p) const {
    // An empty rectangle means no clipping at all, not that everything is clipped away.
    if (clipRect_.isEmpty()) return;
    p.setClipPath(VellButtonShape{clipRadius_, 0}.path(clipRect_), Qt::IntersectClip);
}

double VellPaintedItem::pixelRatio() const {
    const QQuickWindow* w = window();
    return w ? w->effectiveDevicePixelRatio() : 1.0;
}

void VellPaintedItem::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickPaintedItem::geometryChange(now, before);
    // A mere move keeps the pictures, since they depend on the size alone.
    if (now.size() != before.size()) refit();
}

// Belongs in a subclass's constructor: itemChange reads the flag when the item enters a window, so
// setting it later starts no checks until the window changes.
void VellPaintedItem::dropOutOfSight() {
    dropsOutOfSight_ = true;
}

bool VellPaintedItem::outOfSight() const {
    const QQuickWindow* w = window();
    if (!w) return false;
    const double m = sightMargin;
    // Everything is compared in scene coordinates. The window, and then each clipping ancestor,
    // narrows the visible area; the margin around them brings an item back shortly before it
    // scrolls into view.
    QRectF sight = QRectF(QPointF(0, 0), QSizeF(w->size())).adjusted(-m, -m, m, m);
    for (const QQuickItem* a = parentItem(); a; a = a->parentItem())
        if (a->clip()) sight &= a->mapRectToScene(a->clipRect()).adjusted(-m, -m, m, m);
    return !sight.intersects(mapRectToScene(boundingRect()));
}

void VellPaintedItem::lookAgain() {
    // Each frame, before the scene graph takes the items' state.
    const bool out = isVisible() && outOfSight();
    // Only a change asks for a repaint. Calling update on every frame would itself request the
    // next frame and keep the window rendering without end.
    if (out == outOfSight_) return;
    outOfSight_ = out;
    update();
}

void VellPaintedItem::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemSceneChange && dropsOutOfSight_) {
        // The old window's connection goes first, so an item that moved is not checked by two
        // windows and one that left is not checked at all.
        disconnect(frames_);
        if (data.window)
            frames_ = connect(data.window, &QQuickWindow::afterAnimating, this, &VellPaintedItem::lookAgain);
    }
    if (change == ItemVisibleHasChanged) update();
    // `data` is a union, so boolValue may be read only after the test for the visibility change.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged ||
        (change == ItemVisibleHasChanged && data.boolValue))
        refit();
}

QSGNode* VellPaintedItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) {
    // As the base does for an item of no size.
    if (!isVisible() || outOfSight_) {
        // The node is owned here once passed in, so it is deleted before null is returned; back in
        // view, the base gets null as `old` and builds a new one.
        delete old;
        return nullptr;
    }
    return QQuickPaintedItem::updatePaintNode(old, data);
}

void VellPaintedItem::updatePolish() {
    QQuickPaintedItem::updatePolish();
    // Nothing is fetched for an item not shown or of no size yet; showing or sizing it asks again.
    if (isVisible() && !pixelSize().isEmpty()) fitPictures();
}

// VellShapeItem

VellShapeItem::VellShapeItem(QQuickItem* parent) : VellPaintedItem(parent) {
    dropOutOfSight();
    connect(this, &VellShapeItem::shapeChanged, this, [this] { update(); });
}

void VellShapeItem::paint(QPainter* p) {
    p->setRenderHint(QPainter::Antialiasing);
    applyClip(*p);
    const QRectF box(0, 0, width(), height());
    const VellButtonShape shape{radius_, inset_};
    if (color_.alpha() > 0) p->fillPath(shape.path(box), color_);
    if (strokeWidth_ > 0 && stroke_.alpha() > 0) {
        // A stroke is centred on its path, so the path moves in by half the width: a stroke 2 wide
        // runs along a path 1 inside the edge and does not spill over it.
        const QPainterPath outline = shape.inset(strokeWidth_ / 2).path(box);
        if (outline.isEmpty()) return;
        QPen pen(stroke_, strokeWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p->strokePath(outline, pen);
    }
}

// Hit testing follows the rounded, inset shape instead of the item's rectangle, so a point in a
// cut corner misses. The clip rectangle plays no part.
bool VellShapeItem::contains(const QPointF& point) const {
    return VellButtonShape{radius_, inset_}.path(QRectF(0, 0, width(), height())).contains(point);
}

void VellShapeItem::setRadius(double v) {
    if (v == radius_) return;
    radius_ = v;
    emit shapeChanged();
}
void VellShapeItem::setInsetAmount(double v) {
    if (v == inset_) return;
    inset_ = v;
    emit shapeChanged();
}
void VellShapeItem::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    emit shapeChanged();
}
void VellShapeItem::setStrokeColor(const QColor& c) {
    if (c == stroke_) return;
    stroke_ = c;
    emit shapeChanged();
}
void VellShapeItem::setStrokeWidth(double v) {
    if (v == strokeWidth_) return;
    strokeWidth_ = v;
    emit shapeChanged();
}

// VellGlow

VellGlow::VellGlow(QQuickItem* parent) : VellPaintedItem(parent) {
    dropOutOfSight();
    connect(this, &VellGlow::glowChanged, this, [this] { update(); });
}

// The space the item needs around the button on each side: blur 10 and offset −4 give 15 + 4 = 19.
// The offset counts on all sides, which keeps the button centred.
double VellGlow::reach() const {
    return vellBlurReach(blur_) + std::abs(offsetY_);
}

void VellGlow::paint(QPainter* p) {
    const double k = pixelRatio(), m = reach();
    // The button's size is worked back from the item's, so the item must be larger by twice the
    // reach: 138 wide with a reach of 19 leaves 100.
    const QRectF button(m, m, width() - 2 * m, height() - 2 * m);
    if (button.width() <= 0 || button.height() <= 0 || color_.alpha() == 0) return;
    QImage shape(QSize(int(std::ceil(button.width() * k)), int(std::ceil(button.height() * k))),
                 QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter s(&shape);
        s.setRenderHint(QPainter::Antialiasing);
        s.scale(k, k);
        s.fillPath(VellButtonShape{radius_, 0}.path(QRectF(0, 0, button.width(), button.height())), color_);
    }
    // Computed from the blur in device pixels, as rounding differs there: blur 10 at ratio 1.25
    // gives 19 pixels, or 15.2 points instead of 15. Dividing this margin by k places the glow
    // exactly.
    const int margin = vellBlurReach(blur_ * k);
    const QImage glow = vellBlur(shape, blur_ * k, margin);
    applyClip(*p);
    p->drawImage(QRectF(button.x() - margin / k, button.y() + offsetY_ - margin / k, glow.width() / k,
                        glow.height() / k),
                 glow);
}

void VellGlow::setRadius(double v) {
    if (v == radius_) return;
    radius_ = v;
    emit glowChanged();
}
void VellGlow::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    emit glowChanged();
}
void VellGlow::setBlur(double v) {
    if (v == blur_) return;
    blur_ = v;
    emit glowChanged();
}
void VellGlow::setOffsetY(double v) {
    if (v == offsetY_) return;
    offsetY_ = v;
    emit glowChanged();
}

} // namespace kestrove
