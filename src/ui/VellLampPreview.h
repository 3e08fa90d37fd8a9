#pragma once
// The window-lights picture in its 54 × 42 frame: a sagging wire and the three lamp pictures, turned
// +10°, 0 and −10°, with an amber glow while `lit`. `hasLamps` is false unless exactly three lamp pictures
// exist; QML then shows the bulb symbol instead.
#include <QImage>
#include <vector>

#include "ui/VellPaintedItem.h"

namespace kestrove {

class VellLampPreview : public VellPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool lit READ lit WRITE setLit NOTIFY lampsChanged)
    Q_PROPERTY(bool hasLamps READ hasLamps CONSTANT)

public:
    explicit VellLampPreview(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    bool lit() const { return lit_; }
    void setLit(bool on);
    bool hasLamps() const { return lamps_.size() == 3; }

    // Lamp i's centre in the 54 × 42 frame, and its turn in degrees clockwise.
    static QPointF lampCentre(int i);
    static double lampTurn(int i) { return (1 - i) * 10.0; }

signals:
    void lampsChanged();

private:
    std::vector<QImage> lamps_;
    QImage glow_; // the lamps' amber glow, made on the main thread
    bool lit_ = false;
    void makeGlow();
};

} // namespace kestrove
