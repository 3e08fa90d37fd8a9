#pragma once
// The Scenes section's rules: the six fixed cards (follow the day, then the five scenes) with their pictures
// and which one is selected, the first card's "Now:" value, the match-scene row's text, the calm row's
// state, the idle row's detail and its choices (a stored odd value gets its own, in order). QML lays them
// out.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "ui/SettingsBridge.h"

namespace kestrove {

class ScenesPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsBridge* bridge READ bridge WRITE setBridge NOTIFY changed)
    // {scene ("" follows the day), title, picture (−1: the day-to-night picture), cast}, fixed.
    Q_PROPERTY(QVariantList cards READ cards CONSTANT)
    Q_PROPERTY(int selectedCard READ selectedCard NOTIFY changed)
    Q_PROPERTY(QString nowValue READ nowValue NOTIFY changed)
    Q_PROPERTY(QString matchText READ matchText NOTIFY changed) // "": no row
    Q_PROPERTY(bool calmEnabled READ calmEnabled NOTIFY changed)
    Q_PROPERTY(QString idleDetail READ idleDetail NOTIFY changed)
    Q_PROPERTY(QVariantList idleChoices READ idleChoices NOTIFY changed) // {value, label}
    Q_PROPERTY(int idleIndex READ idleIndex NOTIFY changed)
    Q_PROPERTY(bool previewEnabled READ previewEnabled NOTIFY changed)

public:
    explicit ScenesPanelModel(QObject* parent = nullptr) : QObject(parent) {}
    SettingsBridge* bridge() const { return bridge_; }
    void setBridge(SettingsBridge* b);

    static QVariantList cards();
    int selectedCard() const;
    QString nowValue() const;
    QString matchText() const;
    bool calmEnabled() const;
    QString idleDetail() const;
    // The idle minutes offered for a stored value: 0, 1, 3, 5, 15, and the stored one when it is none of
    // them, in ascending order.
    static std::vector<int> idleValues(int stored);
    QVariantList idleChoices() const;
    int idleIndex() const;
    bool previewEnabled() const;

    Q_INVOKABLE void choose(int card);
    Q_INVOKABLE void chooseIdle(int index);

signals:
    void changed();

private:
    QPointer<SettingsBridge> bridge_;
    QMetaObject::Connection watch_;
};

} // namespace kestrove
