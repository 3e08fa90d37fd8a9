#pragma once
// The Desktop section's rules: for each outfit, wallpaper and folder-icon tile its caption and whether it is
// picked (the setting holds exactly it), showing (the desktop shows it now), badged (showing without the
// pick: it follows the scene), selected-looking (both) and dimmed (its visitor is off); which header option
// is selected; and whether the Desktop-access banner shows. Choices cross as their stored integers
// (−1 follows the scene, −2 own or off, n ≥ 0 a pick). QML lays them out.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

#include "ui/SettingsBridge.h"

namespace kestrove {

class DesktopPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsBridge* bridge READ bridge WRITE setBridge NOTIFY changed)
    // {title, key, prefix, fallback, caption} for the pet, snowmen, plow and Yeti, fixed.
    Q_PROPERTY(QVariantList visitors READ visitors CONSTANT)
    // Per visitor, its five tiles: {name, picked, showing, badge, selected, dimmed}.
    Q_PROPERTY(QVariantList outfits READ outfits NOTIFY changed)
    Q_PROPERTY(QVariantList wallpapers READ wallpapers NOTIFY changed) // {number, ...tile}
    Q_PROPERTY(QVariantList packs READ packs NOTIFY changed)           // {number, icons, ...tile}
    Q_PROPERTY(bool privacyBanner READ privacyBanner NOTIFY changed)
    // The desktop shows no folder icons a program can set: the tab says so, and no pack shows as applied.
    Q_PROPERTY(bool foldersUnsupported READ foldersUnsupported NOTIFY changed)

public:
    struct Tile {
        QString name;
        bool picked = false, showing = false;
        bool dimmed = false;
        bool badge() const { return showing && !picked; }
        bool selected() const { return showing && picked; }
    };

    explicit DesktopPanelModel(QObject* parent = nullptr) : QObject(parent) {}
    SettingsBridge* bridge() const { return bridge_; }
    void setBridge(SettingsBridge* b);

    static QVariantList visitors();
    // The tiles of visitor v (0 pet, 1 snowmen, 2 plow, 3 Yeti).
    std::vector<Tile> outfitTiles(int v) const;
    std::vector<Tile> wallpaperTiles() const;
    std::vector<Tile> packTiles() const;
    QVariantList outfits() const;
    QVariantList wallpapers() const;
    QVariantList packs() const;
    bool privacyBanner() const;
    bool foldersUnsupported() const;

    static constexpr int wallpaperNumbers[9] = {0, 3, 2, 4, 5, 1, 7, 8, 6};

signals:
    void changed();

private:
    QPointer<SettingsBridge> bridge_;
    QMetaObject::Connection watch_;
};

} // namespace kestrove
