#pragma once
// The "follow the day" picture: the night scene, the day scene fading out across the middle, a darker top
// and the sun's dotted path. It is still. The sun and moon symbols lie over it in QML.
#include <QImage>
#include <QPainterPath>
#include <QPen>

#include "ui/VellArtwork.h"
#include "ui/VellPaintedItem.h"

namespace kestrove {

class VellDayToNight : public VellPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit VellDayToNight(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    // The sun's path in a w × h frame, and its pen: white at 0.85, 1.6 wide, round caps, a dot every 5.5.
    static QPainterPath sunPath(double w, double h);
    static QPen sunPen();

protected:
    void fitPictures() override;

private:
    VellPicture night_, day_;
};

} // namespace kestrove
