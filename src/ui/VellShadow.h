#pragma once
// A blurred, tinted copy of another item (grabbed with grabToImage, so it works on every scene graph),
// drawn behind it. Fill the source with margins of −reach; raise `revision` when the source's look changes
// without a change of size.
#include <QImage>
#include <QPointer>
#include <QTimer>

#include "ui/VellPaintedItem.h"

namespace kestrove {

class VellShadow : public VellPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shadowChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shadowChanged)
    Q_PROPERTY(QVariant revision READ revision WRITE setRevision NOTIFY shadowChanged)
    Q_PROPERTY(double reach READ reach NOTIFY shadowChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit VellShadow(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QQuickItem* source() const { return source_; }
    void setSource(QQuickItem* s);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    double radius() const { return radius_; }
    void setRadius(double r);
    QVariant revision() const { return revision_; }
    void setRevision(const QVariant& v);
    double reach() const;
    bool ready() const { return !shadow_.isNull(); }

signals:
    void sourceChanged();
    void shadowChanged();
    void readyChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void schedule();
    void grab();

    QPointer<QQuickItem> source_;
    QColor color_ = QColor::fromRgbF(0, 0, 0, 0.6f);
    double radius_ = 8;
    QVariant revision_;
    QImage shadow_;
    double shadowRatio_ = 1;
    int tries_ = 0;
    QTimer timer_;
    QList<QMetaObject::Connection> watches_;
    QMetaObject::Connection shown_; // waits for a hidden window to show
};

} // namespace kestrove
