/*
 * Turns the stored desktop choices and the model's resolved state into lists of tiles that QML can
 * bind to. The tile builders read the bridge's model afresh on each call and return plain structs;
 * outfits, wallpapers and packs convert those to maps and add what QML needs to send a choice
 * back. Nothing is cached, so the bridge's changed signal, passed on as this class's own, is what
 * makes QML read again. Without a bridge the tile builders return empty lists.
 */
#include "ui/DesktopPanelModel.h"

#include <array>

namespace kestrove {
namespace {

// The names stay out of visitors(): they reach QML through outfitTiles, since each needs its state
// beside it.
struct Visitor {
    const char* title;
    const char* key;
    const char* prefix;
    const char* fallback;
    const char* caption;
    std::array<const char*, 5> names;
};
// The order is the visitor index v in outfitTiles, whose two arrays must follow it. A name's
// position is the number its pick stores, so reordering names would change what a saved pick
// means.
const std::array<Visitor, 4> cast{{
    {"Companion pet",
     "petChoice",
     "pet",
     "pawprint.fill",
     "",
     {"Fox", "Puppy", "Raccoon", "Gingerbread", "Penguin"}},
    {"Snowmen & snowballs",
     "snowmanChoice",
     "skin-snowman",
     "snowflake",
     "Snowballs gather as it snows. Two snowmen have friendly snowball fights.",
     {"Knit beanie", "Elf hat", "Conductor", "Candy stripe", "Top hat"}},
    {"Snowplow",
     "plowChoice",
     "skin-plow",
     "truck.box.fill",
     "Clears window tops and the floor once snow piles up.",
     {"Lantern", "Garden", "Express", "Cocoa", "Arctic"}},
    {"Yeti",
     "yetiChoice",
     "skin-yeti",
     "mountain.2.fill",
     "Drops in from the mountains when a snowman has been out for a while.",
     {"Crimson", "Forest", "Midnight", "Cocoa", "Glacier"}},
}};

// Runs parallel to wallpaperNumbers, which maps the display position to the stored number: "Winter
// Garden" at position 1 is wallpaper 3. Change both together.
const std::array<const char*, 9> wallpaperNames{"Lantern Lane", "Winter Garden",    "First Train",
                                                "Cocoa Break",  "Northern Lights",  "By the Fire",
                                                "Toy Workshop", "Gingerbread Town", "Old Town"};
const std::array<const char*, 6> packNames{"Christmas Village", "Winter Garden", "Mountain Railway",
                                           "Cocoa & Cookies",   "Frozen Night",  "Classic"};
// The last pack's position, which also ends the loop in packTiles.
constexpr int classic = 5;

QVariantMap tileMap(const DesktopPanelModel::Tile& t) {
    return {{"name", t.name},     {"picked", t.picked},       {"showing", t.showing},
            {"badge", t.badge()}, {"selected", t.selected()}, {"dimmed", t.dimmed}};
}

} // namespace

// The old connection is dropped first, or a replaced bridge would go on triggering changed here.
// The closing emit is needed because every bound value may differ under the new bridge, or fall
// back to its default when it is null.
void DesktopPanelModel::setBridge(SettingsBridge* b) {
    if (b == bridge_) return;
    disconnect(watch_);
    bridge_ = b;
    if (b) watch_ = connect(b, &SettingsBridge::changed, this, &DesktopPanelModel::changed);
    emit changed();
}

QVariantList DesktopPanelModel::visitors() {
    QVariantList list;
    for (const Visitor& v : cast)
        list.push_back(QVariantMap{{"title", v.title},
                                   {"key", v.key},
                                   {"prefix", v.prefix},
                                   {"fallback", v.fallback},
                                   {"caption", v.caption}});
    return list;
}

std::vector<DesktopPanelModel::Tile> DesktopPanelModel::outfitTiles(int v) const {
    std::vector<Tile> tiles;
    // The range check protects the indexing of cast and of the two four-element arrays below.
    if (!bridge_ || v < 0 || v > 3) return tiles;
    const SettingsModel& m = bridge_->model();
    const StoredSettings& s = m.stored();
    const DesktopChoice choices[] = {s.petChoice, s.snowmanChoice, s.plowChoice, s.yetiChoice};
    const std::optional<int> shown[] = {m.resolvedPet(), m.resolvedSnowman(), m.resolvedPlow(),
                                        m.resolvedYeti()};
    // Picked comes from the stored choice, showing from the resolved one. If the pet follows the
    // scene and resolves to 2, Raccoon is showing but not picked and so gets the badge. An empty
    // resolved value equals no n, so no tile shows and all five are dimmed.
    for (int n = 0; n < 5; ++n)
        tiles.push_back({cast[std::size_t(v)].names[std::size_t(n)], choices[v] == DesktopChoice::pick(n),
                         shown[v] == n, !shown[v].has_value()});
    return tiles;
}

std::vector<DesktopPanelModel::Tile> DesktopPanelModel::wallpaperTiles() const {
    std::vector<Tile> tiles;
    if (!bridge_) return tiles;
    const SettingsModel& m = bridge_->model();
    const DesktopChoice choice = m.stored().wallpaper;
    for (std::size_t i = 0; i < wallpaperNames.size(); ++i) {
        const int n = wallpaperNumbers[i];
        const bool picked = choice == DesktopChoice::pick(n);
        // A pick counts as showing without asking the dressing; only a choice that follows the
        // scene does. Any other choice, such as own, leaves all the tiles unmarked.
        const bool showing = picked || (choice == DesktopChoice::theme() && m.dressing().wallpaper == n);
        tiles.push_back({wallpaperNames[i], picked, showing, false});
    }
    return tiles;
}

std::vector<DesktopPanelModel::Tile> DesktopPanelModel::packTiles() const {
    std::vector<Tile> tiles;
    if (!bridge_) return tiles;
    const SettingsModel& m = bridge_->model();
    const DesktopChoice choice = m.stored().folders;
    for (int p = 0; p <= classic; ++p) {
        const bool picked = choice == DesktopChoice::pick(p);
        // Classic belongs to no scene, so it can be in use only through a pick.
        const bool inUse =
            picked || (choice == DesktopChoice::theme() && p != classic && p == index(m.currentScene()));
        Tile t{packNames[std::size_t(p)], false, false, false};
        // While icons are being applied, the tile in use changes its name and keeps both flags
        // false, so it has neither badge nor selected look until the work is over.
        if (inUse && m.applyingFolders()) {
            t.name = "Applying…";
        } else if (inUse) {
            // Refused access or a desktop without settable icons clears showing but not picked.
            // The pick stays visible to QML, while selected() is false because it needs both.
            t.showing = !m.desktopAccessDenied() && !m.folderIconsUnsupported();
            t.picked = picked;
        }
        tiles.push_back(t);
    }
    return tiles;
}

QVariantList DesktopPanelModel::outfits() const {
    QVariantList all;
    // The outer position is the visitor. Without a bridge this gives four empty lists, not one
    // empty list, so indexing by visitor still works.
    for (int v = 0; v < 4; ++v) {
        QVariantList tiles;
        for (const Tile& t : outfitTiles(v)) tiles.push_back(tileMap(t));
        all.push_back(tiles);
    }
    return all;
}

QVariantList DesktopPanelModel::wallpapers() const {
    QVariantList list;
    const auto tiles = wallpaperTiles();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        QVariantMap m = tileMap(tiles[i]);
        // QML needs the number because the tile's position differs from it: position 8, "Old
        // Town", is number 6.
        m.insert("number", wallpaperNumbers[i]);
        list.push_back(m);
    }
    return list;
}

QVariantList DesktopPanelModel::packs() const {
    QVariantList list;
    const auto tiles = packTiles();
    for (std::size_t p = 0; p < tiles.size(); ++p) {
        QVariantMap m = tileMap(tiles[p]);
        m.insert("number", int(p));
        QStringList icons;
        // Classic has icon names of its own, in an order that is not numeric. The others are built
        // from the pack and a count, so pack 2 gives "pack-2-0" to "pack-2-3".
        if (int(p) == classic)
            icons = {"folder-0", "folder-1", "folder-4", "folder-2"};
        else
            for (int i = 0; i < 4; ++i) icons << QString("pack-%1-%2").arg(p).arg(i);
        m.insert("icons", icons);
        list.push_back(m);
    }
    return list;
}

bool DesktopPanelModel::foldersUnsupported() const {
    return bridge_ && bridge_->model().folderIconsUnsupported();
}

// Someone who keeps their own folder icons needs no access, so the refusal is not reported to
// them.
bool DesktopPanelModel::privacyBanner() const {
    return bridge_ && bridge_->model().desktopAccessDenied() &&
           bridge_->model().stored().folders != DesktopChoice::own();
}

} // namespace kestrove
