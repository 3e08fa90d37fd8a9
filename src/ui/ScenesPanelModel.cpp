/*
 * Supplies the Scenes section's fixed cards and the texts and choices that depend on the settings,
 * and turns a chosen position back into a scene or a number of minutes. Cards come from a constant
 * table, so their positions are stable. The idle list depends on the stored minutes, so its
 * positions are meaningful only together with that value.
 */
#include "ui/ScenesPanelModel.h"

#include <algorithm>
#include <array>

#include "ui/SceneTitles.h"

namespace kestrove {
namespace {

// An empty scene stands for following the day.
struct Card {
    std::optional<HolidayScene> scene;
    int picture;
};
// Card positions are what selectedCard returns and choose accepts. The pictures use the wallpaper
// numbering of the Desktop section, not the scene order: Winter Garden is 3 and First Train is 2.
constexpr std::array<Card, 6> deck{{{std::nullopt, -1},
                                    {HolidayScene::village, 0},
                                    {HolidayScene::robin, 3},
                                    {HolidayScene::express, 2},
                                    {HolidayScene::cocoa, 4},
                                    {HolidayScene::globe, 5}}};

// The length is passed along because a string_view need not end in a zero.
QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

void ScenesPanelModel::setBridge(SettingsBridge* b) {
    if (b == bridge_) return;
    disconnect(watch_);
    bridge_ = b;
    if (b) watch_ = connect(b, &SettingsBridge::changed, this, &ScenesPanelModel::changed);
    emit changed();
}

QVariantList ScenesPanelModel::cards() {
    QVariantList list;
    for (const Card& c : deck)
        list.push_back(QVariantMap{{"scene", c.scene ? text(toString(*c.scene)) : QString()},
                                   {"title", text(sceneTitle(c.scene))},
                                   {"picture", c.picture},
                                   {"cast", c.scene ? index(*c.scene) : -1}});
    return list;
}

int ScenesPanelModel::selectedCard() const {
    // An empty value matches the first card, so a missing bridge and an unpinned scene both select
    // it.
    const auto pinned = bridge_ ? bridge_->model().pinnedScene() : std::nullopt;
    for (std::size_t i = 0; i < deck.size(); ++i)
        if (deck[i].scene == pinned) return int(i);
    return 0;
}

QString ScenesPanelModel::nowValue() const {
    return bridge_ ? "Now: " + text(sceneTitle(bridge_->model().currentScene())) : QString();
}

QString ScenesPanelModel::matchText() const {
    if (!bridge_) return {};
    const StoredSettings& s = bridge_->model().stored();
    // Whatever does not follow the scene counts as fixed, including own as well as a pick.
    const bool wallpaper = s.wallpaper != DesktopChoice::theme(),
               folders = s.folders != DesktopChoice::theme();
    if (wallpaper && folders) return "Wallpaper and folder icons stay fixed";
    if (wallpaper) return "Wallpaper stays fixed";
    if (folders) return "Folder icons stay fixed";
    return {};
}

bool ScenesPanelModel::calmEnabled() const {
    return bridge_ && bridge_->model().surprises();
}

QString ScenesPanelModel::idleDetail() const {
    return calmEnabled() ? "Display sleep can shorten or prevent the takeover."
                         : "Waits until “Let things happen” is on.";
}

std::vector<int> ScenesPanelModel::idleValues(int stored) {
    std::vector<int> values{0, 1, 3, 5, 15};
    // Adding the stored value only when it is absent avoids a duplicate row. A stored 10 gives 0,
    // 1, 3, 5, 10, 15.
    if (std::find(values.begin(), values.end(), stored) == values.end()) {
        values.push_back(stored);
        std::sort(values.begin(), values.end());
    }
    return values;
}

QVariantList ScenesPanelModel::idleChoices() const {
    QVariantList list;
    for (int v : idleValues(bridge_ ? bridge_->snowDayIdle() : 0))
        list.push_back(
            QVariantMap{{"value", v}, {"label", v == 0 ? QString("Off") : QString("After %1 min").arg(v)}});
    return list;
}

int ScenesPanelModel::idleIndex() const {
    const int stored = bridge_ ? bridge_->snowDayIdle() : 0;
    const std::vector<int> values = idleValues(stored);
    // idleValues includes the stored value, so the search cannot run off the end.
    return int(std::find(values.begin(), values.end(), stored) - values.begin());
}

bool ScenesPanelModel::previewEnabled() const {
    return bridge_ && !bridge_->busy();
}

void ScenesPanelModel::choose(int card) {
    if (!bridge_ || card < 0 || std::size_t(card) >= deck.size()) return;
    // Goes to the model directly with the optional scene, so no text needs parsing; the first card
    // passes an empty one, which removes the pin.
    bridge_->model().chooseScene(deck[std::size_t(card)].scene);
}

void ScenesPanelModel::chooseIdle(int index) {
    if (!bridge_) return;
    // The list is rebuilt from the value stored now, before the write. With 10 stored, position 4
    // means 10 and position 5 means 15; after 15 is chosen, the list shrinks and 15 sits at
    // position 4.
    const std::vector<int> values = idleValues(bridge_->snowDayIdle());
    if (index >= 0 && std::size_t(index) < values.size()) bridge_->setSnowDayIdle(values[std::size_t(index)]);
}

} // namespace kestrove
