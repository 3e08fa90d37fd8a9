#pragma once
// A glyph of our own symbol set in an N × N box: one or two white masks, tinted by mode.
#include <QColor>
#include <QImage>

#include "ui/VellPaintedItem.h"

namespace kestrove {

class VellSymbol : public VellPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY symbolChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY symbolChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY symbolChanged)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor WRITE setSecondaryColor NOTIFY symbolChanged)
    Q_PROPERTY(bool found READ found NOTIFY symbolChanged)

public:
    // monochrome: both layers in `color`; hierarchical: the second at half strength; palette: the second
    // in `secondaryColor`; gradient: `color` mixed 25 % with white at the top down to `color`.
    enum Mode { Monochrome, Hierarchical, Palette, Gradient };
    Q_ENUM(Mode)

    explicit VellSymbol(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QString name() const { return name_; }
    void setName(const QString& n);
    Mode mode() const { return mode_; }
    void setMode(Mode m);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    QColor secondaryColor() const { return secondary_; }
    void setSecondaryColor(const QColor& c);
    bool found() const { return !first_.isNull(); }

    // Draws the layers fitted in `box`; nothing without a first layer.
    static void draw(QPainter& p, const QRectF& box, const QImage& first, const QImage& second, Mode mode,
                     const QColor& color, const QColor& secondary, double pixelRatio);

signals:
    void symbolChanged();

private:
    QString name_;
    Mode mode_ = Monochrome;
    QColor color_ = Qt::white, secondary_ = Qt::white;
    QImage first_, second_;
};

} // namespace kestrove
