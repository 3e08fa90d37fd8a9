/*
 * Presents the settings model to QML as Qt properties and turns QML's text commands into typed
 * model calls. The constructor records each property's value and then observes the model; on a
 * model change, sync reads the properties again and signals just those that differ. The panel
 * models listen to the single changed signal that follows.
 */
#include "ui/SettingsBridge.h"

#include <QMetaProperty>
#include <cstring>

namespace kestrove {

VellUpdateStatus VellUpdateStatus::from(const UpdateStatus& s) {
    VellUpdateStatus v;
    switch (s.kind) {
    case UpdateStatus::Kind::idle:
        v.kind = "idle";
        break;
    case UpdateStatus::Kind::checking:
        v.kind = "checking";
        break;
    case UpdateStatus::Kind::upToDate:
        v.kind = "upToDate";
        break;
    case UpdateStatus::Kind::available:
        v.kind = "available";
        break;
    case UpdateStatus::Kind::unavailable:
        v.kind = "unavailable";
        break;
    }
    v.version = QString::fromStdString(s.version);
    v.url = s.url;
    // Kept apart from the text, because absent notes and empty notes both become an empty string.
    v.hasNotes = s.notes.has_value();
    v.notes = QString::fromStdString(s.notes.value_or(""));
    v.message = QString::fromStdString(s.message);
    return v;
}

// Keys outside the table are property names already. In that case the caller's own pointer comes
// back, so it is valid only as long as the key is.
const char* bridgePropertyFor(const char* key) {
    static const std::pair<const char*, const char*> renamed[] = {
        {"scale", "toyScale"},
        {"fullScreen", "pauseFullscreen"},
        {"wallpaperChoice", "wallpaper"},
        {"folderChoice", "folders"},
    };
    for (const auto& [from, to] : renamed)
        if (std::strcmp(from, key) == 0) return to;
    return key;
}

SettingsBridge::SettingsBridge(SettingsModel& model, QObject* parent) : QObject(parent), model_(model) {
    const QMetaObject* meta = metaObject();
    // Starting at the offset skips the properties inherited from QObject. Properties without a
    // notify signal are stored too, so that a slot in values_ is simply the property index minus
    // the offset. This must be filled before observing starts, since sync indexes into it.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        values_.push_back(meta->property(i).read(this));
    watch_ = model_.observeChanges([this] { sync(); });
}

void SettingsBridge::sync() {
    const QMetaObject* meta = metaObject();
    bool any = false;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.hasNotifySignal()) continue;
        QVariant now = p.read(this);
        QVariant& last = values_[std::size_t(i - meta->propertyOffset())];
        if (now == last) continue;
        // Stored before the signal goes out, so a handler that leads to another sync compares
        // against the new value and does not announce it twice.
        last = std::move(now);
        any = true;
        p.notifySignal().invoke(this);
    }
    // Sent once, after the individual signals, however many properties changed; a model change
    // that alters no property stays silent.
    if (any) emit changed();
}

QString SettingsBridge::atmosphere() const {
    return QString::fromUtf8(toString(model_.atmosphere()).data(),
                             qsizetype(toString(model_.atmosphere()).size()));
}

QString SettingsBridge::pinnedScene() const {
    const auto p = model_.pinnedScene();
    // Empty text means following the day, and chooseScene reads it the same way.
    if (!p) return {};
    const std::string_view raw = toString(*p);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

QString SettingsBridge::currentScene() const {
    const std::string_view raw = toString(model_.currentScene());
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

QVariantList SettingsBridge::screens() const {
    QVariantList list;
    for (const ScreenChoice& s : model_.screens())
        list.push_back(QVariantMap{{"id", QString::fromStdString(s.id)},
                                   {"label", QString::fromStdString(s.label)},
                                   {"detail", QString::fromStdString(s.detail)}});
    return list;
}

QStringList SettingsBridge::excluded() const {
    QStringList list;
    for (const std::string& id : model_.excluded()) list.push_back(QString::fromStdString(id));
    return list;
}

QStringList SettingsBridge::errors() const {
    QStringList list;
    for (const std::string& e : model_.errors()) list.push_back(QString::fromStdString(e));
    return list;
}

void SettingsBridge::setErrorBanner(const QString& v) {
    // Empty text removes the banner instead of showing a blank one.
    model_.setErrorBanner(v.isEmpty() ? std::nullopt : std::optional<std::string>(v.toStdString()));
}

void SettingsBridge::perform(const QString& action) {
    // Text that names no action is ignored.
    if (auto a = winterActionFromString(action.toStdString())) model_.perform(*a);
}

void SettingsBridge::chooseScene(const QString& scene) {
    if (scene.isEmpty()) {
        model_.chooseScene(std::nullopt);
    } else if (auto s = holidaySceneFromString(scene.toStdString())) {
        model_.chooseScene(*s);
    }
}

void SettingsBridge::dismissCover() {
    if (model_.onDismissCover) model_.onDismissCover();
}

void SettingsBridge::quit() {
    // Settings are written first, because the handler may end the program.
    model_.persist();
    if (model_.onQuit) model_.onQuit();
}

} // namespace kestrove
