/*
 * Works out what the settings window shows around its panels: the section, header controls, status
 * line, error banners and picture. The section is kept as text in the bridge and passes through
 * tabFor at each read, so the other getters here deal only with known titles. Commands go to the
 * bridge and do nothing without one.
 */
#include "ui/KestroveSettingsViewModel.h"

#include <array>

namespace kestrove {
namespace {
struct Tab {
    const char* title;
    const char* symbol;
};
// Sidebar order, which tabIndex returns positions in. The first entry is also the fallback for an
// unknown section, and the titles are compared as text elsewhere here.
constexpr std::array<Tab, 4> sections{{{"Scenes", "sparkles"},
                                       {"Desktop", "macwindow"},
                                       {"General", "slider.horizontal.3"},
                                       {"Updates", "arrow.triangle.2.circlepath"}}};
} // namespace

void KestroveSettingsViewModel::setBridge(SettingsBridge* b) {
    if (b == bridge_) return;
    // Releases the old bridge before watch_ is reused, so only the current one triggers changed.
    disconnect(watch_);
    bridge_ = b;
    if (b) watch_ = connect(b, &SettingsBridge::changed, this, &KestroveSettingsViewModel::changed);
    emit changed();
}

QVariantList KestroveSettingsViewModel::tabs() {
    QVariantList list;
    for (const Tab& t : sections) list.push_back(QVariantMap{{"title", t.title}, {"symbol", t.symbol}});
    return list;
}

QString KestroveSettingsViewModel::tabFor(const QString& section) {
    for (const Tab& t : sections)
        if (section == QLatin1String(t.title)) return section;
    return sections[0].title;
}

QString KestroveSettingsViewModel::tab() const {
    return tabFor(bridge_ ? bridge_->selectedSection() : QString());
}

int KestroveSettingsViewModel::tabIndex() const {
    const QString t = tab();
    // tab() has already been narrowed to one of these titles, so the search finds a match.
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (t == QLatin1String(sections[i].title)) return int(i);
    return 0;
}

QString KestroveSettingsViewModel::headerControls() const {
    const QString t = tab();
    return t == "Scenes" ? "scenes" : t == "Desktop" ? "desktop" : "";
}

QString KestroveSettingsViewModel::statusText() const {
    if (!bridge_) return {};
    // A note outranks the Desktop subtitle, and statusIsNote tests the same text so that the style
    // agrees with it.
    const QString note = bridge_->statusNote();
    if (!note.isEmpty()) return note;
    return tab() == "Desktop" ? desktopSubtitle : QString();
}

bool KestroveSettingsViewModel::statusIsNote() const {
    return bridge_ && !bridge_->statusNote().isEmpty();
}

QStringList KestroveSettingsViewModel::banners() const {
    return bridge_ ? bridge_->errors() : QStringList();
}

int KestroveSettingsViewModel::heroWallpaper() const {
    if (!bridge_) return 0;
    // A negative wanted wallpaper means none is asked for by number, so the dressing's is used.
    // For example, wanted −1 with dressing 3 gives 3, while wanted 0 is a real choice and gives 0.
    const int wanted = bridge_->wantedWallpaper();
    return wanted >= 0 ? wanted : bridge_->dressingWallpaper();
}

// The text is stored as it comes; an unknown title is read back as the first section.
void KestroveSettingsViewModel::select(const QString& t) {
    if (bridge_) bridge_->setSelectedSection(t);
}

void KestroveSettingsViewModel::clearSnow() {
    if (bridge_) bridge_->perform("clear");
}

void KestroveSettingsViewModel::dismiss(const QString& error) {
    if (bridge_) bridge_->clearError(error);
}

void KestroveSettingsViewModel::quit() {
    if (bridge_) bridge_->quit();
}

} // namespace kestrove
