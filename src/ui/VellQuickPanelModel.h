#pragma once
// The popover's rules over the settings: the status line, the sound and run buttons, the four visitor
// buttons, the visitor row, the snowfall percentage and what "Clear snow" does. QML lays them out.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/SettingsBridge.h"

namespace kestrove {

class VellQuickPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsBridge* bridge READ bridge WRITE setBridge NOTIFY changed)
    // "cover" (a button that ends the snow cover), "scene" or "paused".
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString soundSymbol READ soundSymbol NOTIFY changed)
    Q_PROPERTY(QString soundLabel READ soundLabel NOTIFY changed)
    Q_PROPERTY(QString runSymbol READ runSymbol NOTIFY changed)
    Q_PROPERTY(QString runLabel READ runLabel NOTIFY changed)
    // {action, verb, title, art, fallback, enabled, help, label}, in row order; label: the verb and title.
    Q_PROPERTY(QVariantList visitors READ visitors NOTIFY changed)
    Q_PROPERTY(bool rowEnabled READ rowEnabled NOTIFY changed)
    Q_PROPERTY(QString percent READ percent NOTIFY changed)
    // "dismissCover" while busy, else "clear".
    Q_PROPERTY(QString clearTarget READ clearTarget NOTIFY changed)

public:
    struct Visitor {
        QString action, verb, title, art, fallback;
        bool enabled = false;
        QString help, label; // label: the verb and the title
    };

    explicit VellQuickPanelModel(QObject* parent = nullptr) : QObject(parent) {}

    SettingsBridge* bridge() const { return bridge_; }
    void setBridge(SettingsBridge* b);

    QString statusKind() const;
    QString statusText() const;
    QString soundSymbol() const;
    QString soundLabel() const;
    QString runSymbol() const;
    QString runLabel() const;
    std::vector<Visitor> visitorList() const;
    QVariantList visitors() const;
    bool rowEnabled() const;
    QString percent() const;
    QString clearTarget() const;

    // The button's action: "Clear snow" ends the cover while busy, else clears.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void perform(const QString& action);

signals:
    void changed();

private:
    const SettingsModel* model() const { return bridge_ ? &bridge_->model() : nullptr; }
    QPointer<SettingsBridge> bridge_;
    QMetaObject::Connection watch_;
};

} // namespace kestrove
