#pragma once
// The base of the kit's painted items: QPainter work on the render thread over what the main thread
// prepared, clipped to an enclosing rounded shape when one is given (QML clips only rectangles).
#include <QPainter>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kestrove {

class VellPaintedItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    // The enclosing shape in this item's coordinates (none while empty) and its corner radius.
    Q_PROPERTY(QRectF clipRect READ clipRect WRITE setClipRect NOTIFY clipChanged)
    Q_PROPERTY(double clipRadius READ clipRadius WRITE setClipRadius NOTIFY clipChanged)

public:
    explicit VellPaintedItem(QQuickItem* parent = nullptr);
    QRectF clipRect() const { return clipRect_; }
    void setClipRect(const QRectF& r);
    double clipRadius() const { return clipRadius_; }
    void setClipRadius(double r);

signals:
    void clipChanged();

protected:
    // Clips `p` to the enclosing shape, if any.
    void applyClip(QPainter& p) const;
    // The pixels per point the item is drawn at, and its size in those pixels.
    double pixelRatio() const;
    QSizeF pixelSize() const { return size() * pixelRatio(); }
    // On the main thread before the next frame, once the item was shown, resized or moved to a window of
    // another pixel ratio, or refit() was called: the place to fetch pictures at the size they are drawn.
    virtual void fitPictures() {}
    void refit() { polish(); }

    void geometryChange(const QRectF& now, const QRectF& before) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void updatePolish() override;
    // A hidden item keeps no texture (nor the image it was painted in); shown again, it is painted anew.
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    // Likewise out of sight, for items no shadow grabs (a grab would find nothing there): further than
    // `sightMargin` points outside the window or an enclosing clip, as the scrolled-away part of a page.
    void dropOutOfSight();

private:
    bool outOfSight() const;
    void lookAgain();

    QRectF clipRect_;
    double clipRadius_ = 0;
    bool dropsOutOfSight_ = false, outOfSight_ = false;
    QMetaObject::Connection frames_;

public:
    static constexpr double sightMargin = 120;
};

// `VellButtonShape` in QML: the corner shape filled and stroked inside its edge; a point counts as inside
// only within the outline, so it serves as a control's containment mask.
class VellShapeItem : public VellPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(VellButtonShape)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(double insetAmount READ insetAmount WRITE setInsetAmount NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY shapeChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY shapeChanged)

public:
    explicit VellShapeItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    bool contains(const QPointF& point) const override;

    double radius() const { return radius_; }
    void setRadius(double v);
    double insetAmount() const { return inset_; }
    void setInsetAmount(double v);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    QColor strokeColor() const { return stroke_; }
    void setStrokeColor(const QColor& c);
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double v);

signals:
    void shapeChanged();

private:
    double radius_ = 0, inset_ = 0, strokeWidth_ = 0;
    QColor color_ = Qt::transparent, stroke_ = Qt::transparent;
};

// A blurred copy of the corner shape, moved down: the glow behind a primary button. It lies `reach` points
// outside the button on every side (place it with anchors.margins: −reach).
class VellGlow : public VellPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY glowChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY glowChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY glowChanged)
    Q_PROPERTY(double offsetY READ offsetY WRITE setOffsetY NOTIFY glowChanged)
    Q_PROPERTY(double reach READ reach NOTIFY glowChanged)

public:
    explicit VellGlow(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    double radius() const { return radius_; }
    void setRadius(double v);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    double blur() const { return blur_; }
    void setBlur(double v);
    double offsetY() const { return offsetY_; }
    void setOffsetY(double v);
    double reach() const;

signals:
    void glowChanged();

private:
    double radius_ = 0, blur_ = 10, offsetY_ = 4;
    QColor color_ = Qt::transparent;
};

} // namespace kestrove
