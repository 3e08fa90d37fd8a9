#pragma once
// A picture of the application's resources, fitted and smoothly scaled, or its fallback symbol in the
// highlight colour with a 7-point margin. "toy-santa" gets its reins drawn behind it.
#include <QImage>
#include <QPainterPath>

#include "ui/VellArtwork.h"
#include "ui/VellPaintedItem.h"

namespace kestrove {

class VellIcon : public VellPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString resource READ resource WRITE setResource NOTIFY iconChanged)
    Q_PROPERTY(QString fallback READ fallback WRITE setFallback NOTIFY iconChanged)
    Q_PROPERTY(bool showsPicture READ showsPicture NOTIFY iconChanged)

public:
    explicit VellIcon(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QString resource() const { return resource_; }
    void setResource(const QString& r);
    QString fallback() const { return fallback_; }
    void setFallback(const QString& f);
    bool showsPicture() const { return !picture_.isNull(); }

    // The picture of `size` fitted into `frame`, centred.
    static QRectF fitted(const QSizeF& size, const QRectF& frame);
    // The two reins of the sleigh picture drawn in `picture` (the fitted picture's rectangle).
    static QPainterPath reins(const QRectF& picture);
    static double reinWidth(const QRectF& picture);
    // Paints what an icon of these pictures shows in `frame`.
    static void draw(QPainter& p, const QRectF& frame, const QString& resource, const VellPicture& picture,
                     const QImage& fallback1, const QImage& fallback2, double pixelRatio);

signals:
    void iconChanged();

protected:
    void fitPictures() override;

private:
    QString resource_, fallback_;
    VellPicture picture_;
    QImage fallback1_, fallback2_;
};

} // namespace kestrove
