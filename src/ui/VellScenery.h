#pragma once
// The scenic views: a scene picture (VellLandscape), the starry night backdrop (VellNight) and the header
// picture (VellHero).
#include <QImage>

#include "ui/VellArtwork.h"
#include "ui/VellPaintedItem.h"

namespace kestrove {

class VellLandscape : public VellPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY landscapeChanged)
    Q_PROPERTY(bool showsPicture READ showsPicture NOTIFY landscapeChanged)

public:
    explicit VellLandscape(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    int index() const { return index_; }
    void setIndex(int i);
    bool showsPicture() const { return !picture_.isNull(); }

    // Scene picture `index` filling `frame` (cropped to it), or the blue-to-black radial gradient.
    static void draw(QPainter& p, const QRectF& frame, const VellPicture& picture);
    // Scene picture `index` for a frame of `pixels` device pixels.
    static VellPicture picture(int index, const QSizeF& pixels);

signals:
    void landscapeChanged();

protected:
    void fitPictures() override;

private:
    int index_ = -1;
    VellPicture picture_;
};

class VellNight : public VellPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit VellNight(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    struct Star {
        QPointF centre;
        double radius;
        double opacity;
    };
    static constexpr int starCount = 65;
    static Star star(int i, double width, double height);
    static void draw(QPainter& p, const QRectF& frame);
};

class VellHero : public VellPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY heroChanged)
    Q_PROPERTY(int wallpaper READ wallpaper WRITE setWallpaper NOTIFY heroChanged)
    Q_PROPERTY(bool showsFigure READ showsFigure NOTIFY heroChanged)

public:
    explicit VellHero(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    bool compact() const { return compact_; }
    void setCompact(bool c);
    int wallpaper() const { return wallpaper_; }
    void setWallpaper(int w);
    // Whether the sleigh picture (not the brand) is the figure.
    bool showsFigure() const { return !santa_.isNull(); }

    static constexpr int dotCount = 74;
    // Dot i of the trail: the square its circle fills.
    static QRectF dot(int i, double width, double height);
    // The sleigh figure's frame before its turn, and the brand's.
    static QRectF figureFrame(double width, double height);
    static QRectF brandFrame(double width, double height);

signals:
    void heroChanged();

protected:
    void fitPictures() override;

private:
    bool compact_ = false;
    int wallpaper_ = 0;
    VellPicture landscape_, santa_, brand_;
    QImage snowflake1_, snowflake2_;
};

} // namespace kestrove
