/*
 * Turns the settings model behind the bridge into ready-made strings, flags and action names for
 * QML, and sends button actions back through the same bridge. Nothing is cached: the getters read
 * the model afresh, and the bridge's change signal is passed on as the one signal the properties
 * share, so QML reads them again together. Without a bridge the getters answer as if paused and
 * silent, the visitor list is empty, and the actions do nothing.
 */
#include "ui/VellQuickPanelModel.h"

#include "ui/SceneTitles.h"
#include "ui/VellStyle.h"

namespace kestrove {
namespace {
QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
} // namespace

void VellQuickPanelModel::setBridge(SettingsBridge* b) {
    if (b == bridge_) return;
    // Dropped first, so that a replaced bridge no longer sets off changed() here.
    disconnect(watch_);
    bridge_ = b;
    if (b) watch_ = connect(b, &SettingsBridge::changed, this, &VellQuickPanelModel::changed);
    emit changed();
}

QString VellQuickPanelModel::statusKind() const {
    const SettingsModel* m = model();
    // Not running wins over busy: a paused model reports "paused" even under a cover, while
    // clearTarget() looks at busy alone and still says "dismissCover".
    if (!m || !m->running()) return "paused";
    return m->busy() ? "cover" : "scene";
}

QString VellQuickPanelModel::statusText() const {
    const QString kind = statusKind();
    if (kind == "paused") return "Paused";
    if (kind == "cover") return "Snowed in — click to clear";
    // Only "scene" gets here, and statusKind() gives that only with a model, so the pointer needs
    // no check.
    return text(sceneTitle(model()->currentScene()));
}

QString VellQuickPanelModel::soundSymbol() const {
    return model() && model()->sound() ? "speaker.wave.2.fill" : "speaker.slash.fill";
}
QString VellQuickPanelModel::soundLabel() const {
    return model() && model()->sound() ? "Mute sound" : "Turn sound on";
}
QString VellQuickPanelModel::runSymbol() const {
    return model() && model()->running() ? "pause.fill" : "play.fill";
}
QString VellQuickPanelModel::runLabel() const {
    return model() && model()->running() ? "Pause Kestrove" : "Resume Kestrove";
}

bool VellQuickPanelModel::rowEnabled() const {
    const SettingsModel* m = model();
    return m && m->running() && !m->busy();
}

std::vector<VellQuickPanelModel::Visitor> VellQuickPanelModel::visitorList() const {
    std::vector<Visitor> list;
    const SettingsModel* m = model();
    if (!m) return list;
    // With no costume resolved the art name ends in 0, so a disabled button still asks for a
    // picture.
    auto costume = [](std::optional<int> c) { return QString::number(c.value_or(0)); };
    auto make = [&](QString action, QString verb, QString title, QString art, QString fallback, bool enabled,
                    QString off) {
        // The button needs both its own rule and the row's. While paused, an available Yeti is
        // disabled but its help still reads "Call Yeti".
        Visitor v{action, verb, title, art, fallback, enabled && rowEnabled(), {}, verb + " " + title};
        // The help follows the button's own rule; the row's state does not change it.
        v.help = enabled ? v.label : !off.isEmpty() ? off : title + " is off in Desktop settings";
        list.push_back(v);
    };
    make("yeti", "Call", "Yeti", "skin-yeti-" + costume(m->resolvedYeti()), "mountain.2.fill",
         m->resolvedYeti().has_value(), {});
    make("santa", "Call", "Santa", "toy-santa", "gift.fill", m->santaEnabled(), {});
    // Two conditions, two explanations: with settling off the help points to that setting, even if
    // the plow is off as well; with it on, the empty text selects the general "is off" sentence.
    make("plow", "Send", "Plow", "skin-plow-" + costume(m->resolvedPlow()), "truck.box.fill",
         m->resolvedPlow().has_value() && m->settle(),
         m->settle() ? QString() : QString("Turn on snow on windows in General first"));
    make("snowman", "Build", "Snowman", "skin-snowman-" + costume(m->resolvedSnowman()), "snowflake",
         m->resolvedSnowman().has_value(), {});
    return list;
}

QVariantList VellQuickPanelModel::visitors() const {
    QVariantList out;
    for (const Visitor& v : visitorList())
        out.push_back(QVariantMap{{"action", v.action},
                                  {"verb", v.verb},
                                  {"title", v.title},
                                  {"art", v.art},
                                  {"fallback", v.fallback},
                                  {"enabled", v.enabled},
                                  {"help", v.help},
                                  {"label", v.label}});
    return out;
}

QString VellQuickPanelModel::percent() const {
    return vell::percentText(model() ? model()->amount() : 0);
}

QString VellQuickPanelModel::clearTarget() const {
    return model() && model()->busy() ? "dismissCover" : "clear";
}

void VellQuickPanelModel::clear() {
    if (!bridge_) return;
    if (clearTarget() == "dismissCover")
        bridge_->dismissCover();
    else
        bridge_->perform("clear");
}

void VellQuickPanelModel::perform(const QString& action) {
    if (bridge_) bridge_->perform(action);
}

} // namespace kestrove
