/*
 * Derives the General section's row states from the bridge and its model at each read, and sends
 * display and frame rate choices back through the bridge. A row's position in the frame rate list
 * is its only identity, so frameRates, frameRateIndex and chooseFrameRate all work from the same
 * table.
 */
#include "ui/GeneralPanelModel.h"

#include <array>

namespace kestrove {
namespace {
constexpr std::array<int, 3> rates{24, 30, 60};
} // namespace

void GeneralPanelModel::setBridge(SettingsBridge* b) {
    if (b == bridge_) return;
    // Comes before the new connection overwrites watch_, the only handle to the old one.
    disconnect(watch_);
    bridge_ = b;
    if (b) watch_ = connect(b, &SettingsBridge::changed, this, &GeneralPanelModel::changed);
    emit changed();
}

bool GeneralPanelModel::musicEnabled() const {
    return bridge_ && bridge_->windowLights();
}

QString GeneralPanelModel::musicDetail() const {
    return musicEnabled() ? "Audio stays on this computer and isn’t recorded."
                          : "Turn on window string lights in Desktop first.";
}

bool GeneralPanelModel::volumeEnabled() const {
    return bridge_ && bridge_->sound();
}

QString GeneralPanelModel::batteryDetail() const {
    // Low power without the saver switched on is put down to the system's power mode; when both
    // hold, the saver's text wins.
    if (!bridge_ || !bridge_->lowPower()) return {};
    return bridge_->batterySaver() ? "Lower resolution and frame rate"
                                   : "Active because power saver mode is on";
}

QVariantList GeneralPanelModel::displays() const {
    QVariantList list;
    if (!bridge_) return list;
    const SettingsModel& m = bridge_->model();
    for (const ScreenChoice& s : m.screens())
        list.push_back(QVariantMap{{"id", QString::fromStdString(s.id)},
                                   {"label", QString::fromStdString(s.label)},
                                   {"detail", QString::fromStdString(s.detail)},
                                   {"on", !m.excluded().count(s.id)}});
    return list;
}

QVariantList GeneralPanelModel::frameRates() {
    QVariantList list;
    for (int r : rates)
        list.push_back(
            QVariantMap{{"value", r}, {"label", r == 24 ? QString("Eco") : QString("%1 fps").arg(r)}});
    return list;
}

// A stored rate outside the table, say 45, gives −1, so no choice is marked rather than the
// nearest one.
int GeneralPanelModel::frameRateIndex() const {
    if (!bridge_) return -1;
    for (std::size_t i = 0; i < rates.size(); ++i)
        if (rates[i] == bridge_->fps()) return int(i);
    return -1;
}

void GeneralPanelModel::setDisplay(const QString& id, bool on) {
    if (!bridge_) return;
    // The bridge can only toggle, so the present state is compared first. Otherwise a switch that
    // reports the state it already has would flip the display the wrong way.
    const bool shown = !bridge_->model().excluded().count(id.toStdString());
    if (on != shown) bridge_->toggleScreen(id);
}

// An index of −1, as frameRateIndex may return, is ignored. The sign is tested before the cast,
// which would turn it into a huge number.
void GeneralPanelModel::chooseFrameRate(int index) {
    if (bridge_ && index >= 0 && std::size_t(index) < rates.size())
        bridge_->setFps(rates[std::size_t(index)]);
}

} // namespace kestrove
