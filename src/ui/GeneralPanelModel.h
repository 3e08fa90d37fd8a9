#pragma once
// The General section's rules: the music row's state and detail, the volume row's state, the battery
// saver's detail, the display rows (on unless excluded; a switch writes only a real change) and the frame
// rate choices. QML lays them out.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/SettingsBridge.h"

namespace kestrove {

class GeneralPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsBridge* bridge READ bridge WRITE setBridge NOTIFY changed)
    Q_PROPERTY(bool musicEnabled READ musicEnabled NOTIFY changed)
    Q_PROPERTY(QString musicDetail READ musicDetail NOTIFY changed)
    Q_PROPERTY(bool volumeEnabled READ volumeEnabled NOTIFY changed)
    Q_PROPERTY(QString batteryDetail READ batteryDetail NOTIFY changed)
    // {id, label, detail, on}, in the model's order.
    Q_PROPERTY(QVariantList displays READ displays NOTIFY changed)
    // {value, label}: 24 "Eco", 30 "30 fps", 60 "60 fps".
    Q_PROPERTY(QVariantList frameRates READ frameRates CONSTANT)
    Q_PROPERTY(int frameRateIndex READ frameRateIndex NOTIFY changed) // −1: a value not offered

public:
    explicit GeneralPanelModel(QObject* parent = nullptr) : QObject(parent) {}
    SettingsBridge* bridge() const { return bridge_; }
    void setBridge(SettingsBridge* b);

    bool musicEnabled() const;
    QString musicDetail() const;
    bool volumeEnabled() const;
    QString batteryDetail() const;
    QVariantList displays() const;
    static QVariantList frameRates();
    int frameRateIndex() const;

    // A display's switch moved to `on`: toggles it only when that differs from its state.
    Q_INVOKABLE void setDisplay(const QString& id, bool on);
    Q_INVOKABLE void chooseFrameRate(int index);

signals:
    void changed();

private:
    QPointer<SettingsBridge> bridge_;
    QMetaObject::Connection watch_;
};

} // namespace kestrove
