/*
 * Sits between QML and a SettingsModel, holding no settings of its own: the getters written here
 * ask the model at each call, and the setters and operations written here hand straight on to it.
 * A view's write therefore comes back to the views by way of the model, whose change notice leads
 * to sync(), which compares new readings with the kept ones and emits the signals. Types change at
 * this border: UTF-8 std::string to QString, an absent number to -1, an absent text to "", a
 * DesktopChoice to an int. The model is held by reference, so it must outlive the bridge.
 */
#pragma once
// The settings model's only face in QML: each member a view uses as a property, notified once the model has
// stored a change (never on the announcement before it), setters that write through the model's setters
// (equal writes included) and its operations. Works over a preview model and a real one. Main thread only.
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "settings/SettingsModel.h"

namespace kestrove {

// `UpdateStatus` as QML reads it.
struct VellUpdateStatus {
    // A gadget has properties but no signals, so QML works on a copy that never updates itself. A
    // new status reaches a view only when the whole updateStatus property is notified and read
    // again.
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(bool hasNotes MEMBER hasNotes)
    Q_PROPERTY(QString notes MEMBER notes)
    Q_PROPERTY(QString message MEMBER message)
    QML_VALUE_TYPE(vellUpdateStatus)

public:
    // The default lets a value that nobody has filled in read as idle instead of as a kind no view
    // knows.
    QString kind = "idle"; // "idle", "checking", "upToDate", "available", "unavailable"
    QString version;
    QUrl url;
    // Kept beside the text because an empty QString alone cannot tell QML notes that are absent
    // from notes that are empty.
    bool hasNotes = false;
    QString notes;
    QString message;
    // The conversion runs one way, from the model's status to QML's; nothing here turns such a
    // value back into an UpdateStatus.
    static VellUpdateStatus from(const UpdateStatus& s);
    // Compares member by member, so a status that differs in its message alone still counts as
    // different. Qt 6 uses this operator when two QVariants hold this type; without it, equal
    // statuses would compare as unequal.
    friend bool operator==(const VellUpdateStatus&, const VellUpdateStatus&) = default;
};

// QML can name this type, as UpdatesModel's bridge property does, but cannot make one: C++ has to
// build it around a model. A property declared without WRITE is read-only to a view and changes
// only when the model does.
class SettingsBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings come from the program.")

    // The stored settings (StoredSettings.h); a DesktopChoice crosses as its stored integer.
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(double amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(double toyScale READ toyScale WRITE setToyScale NOTIFY toyScaleChanged)
    Q_PROPERTY(bool settle READ settle WRITE setSettle NOTIFY settleChanged)
    Q_PROPERTY(bool behind READ behind WRITE setBehind NOTIFY behindChanged)
    Q_PROPERTY(bool sound READ sound WRITE setSound NOTIFY soundChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool musicLights READ musicLights WRITE setMusicLights NOTIFY musicLightsChanged)
    Q_PROPERTY(bool batterySaver READ batterySaver WRITE setBatterySaver NOTIFY batterySaverChanged)
    Q_PROPERTY(
        bool pauseFullscreen READ pauseFullscreen WRITE setPauseFullscreen NOTIFY pauseFullscreenChanged)
    Q_PROPERTY(int fps READ fps WRITE setFps NOTIFY fpsChanged)
    Q_PROPERTY(int snowDayIdle READ snowDayIdle WRITE setSnowDayIdle NOTIFY snowDayIdleChanged)
    Q_PROPERTY(int wallpaper READ wallpaper WRITE setWallpaper NOTIFY wallpaperChanged)
    Q_PROPERTY(int folders READ folders WRITE setFolders NOTIFY foldersChanged)
    Q_PROPERTY(int petChoice READ petChoice WRITE setPetChoice NOTIFY petChoiceChanged)
    Q_PROPERTY(int yetiChoice READ yetiChoice WRITE setYetiChoice NOTIFY yetiChoiceChanged)
    Q_PROPERTY(int snowmanChoice READ snowmanChoice WRITE setSnowmanChoice NOTIFY snowmanChoiceChanged)
    Q_PROPERTY(int plowChoice READ plowChoice WRITE setPlowChoice NOTIFY plowChoiceChanged)
    Q_PROPERTY(bool windowLights READ windowLights WRITE setWindowLights NOTIFY windowLightsChanged)
    Q_PROPERTY(bool santaEnabled READ santaEnabled WRITE setSantaEnabled NOTIFY santaEnabledChanged)
    Q_PROPERTY(
        bool cableCarEnabled READ cableCarEnabled WRITE setCableCarEnabled NOTIFY cableCarEnabledChanged)
    Q_PROPERTY(bool treeEnabled READ treeEnabled WRITE setTreeEnabled NOTIFY treeEnabledChanged)
    Q_PROPERTY(bool frostEnabled READ frostEnabled WRITE setFrostEnabled NOTIFY frostEnabledChanged)
    Q_PROPERTY(
        bool calmWhileWorking READ calmWhileWorking WRITE setCalmWhileWorking NOTIFY calmWhileWorkingChanged)
    Q_PROPERTY(
        bool autoCheckUpdates READ autoCheckUpdates WRITE setAutoCheckUpdates NOTIFY autoCheckUpdatesChanged)

    // The other settings and the state the interface shows.
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool surprises READ surprises WRITE setSurprises NOTIFY surprisesChanged)
    Q_PROPERTY(QString atmosphere READ atmosphere NOTIFY atmosphereChanged)
    Q_PROPERTY(QString pinnedScene READ pinnedScene NOTIFY pinnedSceneChanged) // "" follows the day
    Q_PROPERTY(
        QString selectedSection READ selectedSection WRITE setSelectedSection NOTIFY selectedSectionChanged)
    Q_PROPERTY(QString currentScene READ currentScene NOTIFY currentSceneChanged)
    Q_PROPERTY(int dressingWallpaper READ dressingWallpaper NOTIFY dressingWallpaperChanged)
    Q_PROPERTY(int resolvedPet READ resolvedPet NOTIFY resolvedPetChanged) // −1: off
    Q_PROPERTY(int resolvedYeti READ resolvedYeti NOTIFY resolvedYetiChanged)
    Q_PROPERTY(int resolvedSnowman READ resolvedSnowman NOTIFY resolvedSnowmanChanged)
    Q_PROPERTY(int resolvedPlow READ resolvedPlow NOTIFY resolvedPlowChanged)
    Q_PROPERTY(int wantedWallpaper READ wantedWallpaper NOTIFY wantedWallpaperChanged) // −1: none
    Q_PROPERTY(int wantedFolders READ wantedFolders NOTIFY wantedFoldersChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool lowPower READ lowPower NOTIFY lowPowerChanged)
    Q_PROPERTY(QVariantList screens READ screens NOTIFY screensChanged) // {id, label, detail}
    Q_PROPERTY(QStringList excluded READ excluded NOTIFY excludedChanged)
    Q_PROPERTY(QString statusNote READ statusNote NOTIFY statusNoteChanged) // "" none
    Q_PROPERTY(QString errorBanner READ errorBanner WRITE setErrorBanner NOTIFY errorBannerChanged)
    Q_PROPERTY(QStringList errors READ errors NOTIFY errorsChanged) // every current error, oldest first
    Q_PROPERTY(bool applyingFolders READ applyingFolders NOTIFY applyingFoldersChanged)
    Q_PROPERTY(bool desktopAccessDenied READ desktopAccessDenied NOTIFY desktopAccessDeniedChanged)
    Q_PROPERTY(bool folderIconsUnsupported READ folderIconsUnsupported NOTIFY folderIconsUnsupportedChanged)
    Q_PROPERTY(kestrove::VellUpdateStatus updateStatus READ updateStatus NOTIFY updateStatusChanged)
    Q_PROPERTY(bool preview READ preview CONSTANT)

public:
    // The parent, if given, owns the bridge in the usual QObject way; it has no bearing on the
    // model's lifetime, which the caller must look after.
    explicit SettingsBridge(SettingsModel& model, QObject* parent = nullptr);
    // Gives out a model that can be changed even from a const bridge, because const on the bridge
    // does not reach through a reference. UpdatesModel relies on it for what has no property here:
    // the time of the last check, the clock and the calendar.
    SettingsModel& model() const { return model_; }

    bool running() const { return s().running; }
    // No setter in this group checks a range or emits a signal. A number goes to the model as QML
    // gave it, and the view learns what was really stored by reading the property again after the
    // signal.
    void setRunning(bool v) { model_.setRunning(v); }
    double amount() const { return s().amount; }
    void setAmount(double v) { model_.setAmount(v); }
    double toyScale() const { return s().toyScale; }
    void setToyScale(double v) { model_.setToyScale(v); }
    bool settle() const { return s().settle; }
    void setSettle(bool v) { model_.setSettle(v); }
    bool behind() const { return s().behind; }
    void setBehind(bool v) { model_.setBehind(v); }
    bool sound() const { return s().sound; }
    void setSound(bool v) { model_.setSound(v); }
    double volume() const { return s().volume; }
    void setVolume(double v) { model_.setVolume(v); }
    bool musicLights() const { return s().musicLights; }
    void setMusicLights(bool v) { model_.setMusicLights(v); }
    bool batterySaver() const { return s().batterySaver; }
    void setBatterySaver(bool v) { model_.setBatterySaver(v); }
    bool pauseFullscreen() const { return s().pauseFullscreen; }
    void setPauseFullscreen(bool v) { model_.setPauseFullscreen(v); }
    int fps() const { return s().fps; }
    void setFps(int v) { model_.setFps(v); }
    int snowDayIdle() const { return s().snowDayIdle; }
    void setSnowDayIdle(int v) { model_.setSnowDayIdle(v); }
    // The six choices leave as stored() and return through fromStored(), so the model is given a
    // DesktopChoice and never a bare number. The cast brings the stored integer to the int that
    // the property is declared with.
    int wallpaper() const { return int(s().wallpaper.stored()); }
    // The integer comes from QML unchecked; making a choice out of whatever number arrives is left
    // to fromStored().
    void setWallpaper(int v) { model_.setWallpaper(DesktopChoice::fromStored(v)); }
    int folders() const { return int(s().folders.stored()); }
    void setFolders(int v) { model_.setFolders(DesktopChoice::fromStored(v)); }
    int petChoice() const { return int(s().petChoice.stored()); }
    void setPetChoice(int v) { model_.setPetChoice(DesktopChoice::fromStored(v)); }
    int yetiChoice() const { return int(s().yetiChoice.stored()); }
    void setYetiChoice(int v) { model_.setYetiChoice(DesktopChoice::fromStored(v)); }
    int snowmanChoice() const { return int(s().snowmanChoice.stored()); }
    void setSnowmanChoice(int v) { model_.setSnowmanChoice(DesktopChoice::fromStored(v)); }
    int plowChoice() const { return int(s().plowChoice.stored()); }
    void setPlowChoice(int v) { model_.setPlowChoice(DesktopChoice::fromStored(v)); }
    bool windowLights() const { return s().windowLights; }
    void setWindowLights(bool v) { model_.setWindowLights(v); }
    bool santaEnabled() const { return s().santaEnabled; }
    void setSantaEnabled(bool v) { model_.setSantaEnabled(v); }
    bool cableCarEnabled() const { return s().cableCarEnabled; }
    void setCableCarEnabled(bool v) { model_.setCableCarEnabled(v); }
    bool treeEnabled() const { return s().treeEnabled; }
    void setTreeEnabled(bool v) { model_.setTreeEnabled(v); }
    bool frostEnabled() const { return s().frostEnabled; }
    void setFrostEnabled(bool v) { model_.setFrostEnabled(v); }
    bool calmWhileWorking() const { return s().calmWhileWorking; }
    void setCalmWhileWorking(bool v) { model_.setCalmWhileWorking(v); }
    bool autoCheckUpdates() const { return s().autoCheckUpdates; }
    void setAutoCheckUpdates(bool v) { model_.setAutoCheckUpdates(v); }

    // From here on the values come from the model's own accessors instead of the StoredSettings
    // that s() returns, so a new stored setting belongs in the group above.
    bool launchAtLogin() const { return model_.launchAtLogin(); }
    void setLaunchAtLogin(bool v) { model_.setLaunchAtLogin(v); }
    bool surprises() const { return model_.surprises(); }
    void setSurprises(bool v) { model_.setSurprises(v); }
    QString atmosphere() const;
    QString pinnedScene() const;
    // Both directions convert as UTF-8, so letters outside ASCII survive the trip to the model and
    // back.
    QString selectedSection() const { return QString::fromStdString(model_.selectedSection()); }
    void setSelectedSection(const QString& v) { model_.setSelectedSection(v.toStdString()); }
    QString currentScene() const;
    // Passed on as it is, with no fallback number, unlike the optional values that follow.
    int dressingWallpaper() const { return model_.dressing().wallpaper; }
    // QML has no optional int, so a missing value becomes -1. A value of 0 passes through as 0, so
    // a view must compare with -1 and not test for truth, or 0 would look the same as nothing. The
    // same holds for the five readings after this one.
    int resolvedPet() const { return model_.resolvedPet().value_or(-1); }
    int resolvedYeti() const { return model_.resolvedYeti().value_or(-1); }
    int resolvedSnowman() const { return model_.resolvedSnowman().value_or(-1); }
    int resolvedPlow() const { return model_.resolvedPlow().value_or(-1); }
    int wantedWallpaper() const { return model_.wantedWallpaper().value_or(-1); }
    int wantedFolders() const { return model_.wantedFolders().value_or(-1); }
    bool busy() const { return model_.busy(); }
    bool lowPower() const { return model_.lowPower(); }
    QVariantList screens() const;
    QStringList excluded() const;
    // A note that is absent and one that is empty both read as "", so a view can only ask whether
    // there is text to show.
    QString statusNote() const { return QString::fromStdString(model_.statusNote().value_or("")); }
    // The banner is lost in the same way as the note when absent: "" is what a view sees, and it
    // is also the value that setErrorBanner takes to dismiss it.
    QString errorBanner() const { return QString::fromStdString(model_.errorBanner().value_or("")); }
    // An empty text dismisses the banner.
    void setErrorBanner(const QString& v);
    QStringList errors() const;
    bool applyingFolders() const { return model_.applyingFolders(); }
    bool desktopAccessDenied() const { return model_.desktopAccessDenied(); }
    bool folderIconsUnsupported() const { return model_.folderIconsUnsupported(); }
    // Makes a new value at each read. C++ code that needs the model's own status takes it through
    // model(), as UpdatesModel does.
    VellUpdateStatus updateStatus() const { return VellUpdateStatus::from(model_.updateStatus()); }
    // Declared CONSTANT, so QML expects no notice for it: the model's answer must stay the same
    // for as long as the bridge lives.
    bool preview() const { return model_.preview(); }

    // Operations: a WinterAction by its raw value ("clear", "yeti", …); a scene by its raw value, "" to
    // follow the day. `dismissCover` and `quit` do nothing more without their callbacks (quit writes first).
    Q_INVOKABLE void perform(const QString& action);
    // The operations written here only convert their arguments and call the model. What they
    // change reaches the views through the property signals, not through a return value.
    Q_INVOKABLE void showSettings(const QString& section) { model_.showSettings(section.toStdString()); }
    // The one operation that answers its caller: the model's result goes back to QML unchanged.
    Q_INVOKABLE bool persist() { return model_.persist(); }
    Q_INVOKABLE void requestRefresh() { model_.requestRefresh(); }
    Q_INVOKABLE void resetToDefaults() { model_.resetToDefaults(); }
    // Takes the id from an entry of screens, not its label or its place in the list.
    Q_INVOKABLE void toggleScreen(const QString& id) { model_.toggleScreen(id.toStdString()); }
    Q_INVOKABLE void chooseScene(const QString& scene);
    Q_INVOKABLE void matchDesktopToScene() { model_.matchDesktopToScene(); }
    Q_INVOKABLE void previewIdleTakeover() { model_.previewIdleTakeover(); }
    Q_INVOKABLE void openDesktopPrivacy() { model_.openDesktopPrivacy(); }
    // The flag is handed on untouched; UpdatesModel::check() passes true.
    Q_INVOKABLE void checkForUpdates(bool manual) { model_.checkForUpdates(manual); }
    Q_INVOKABLE void openUpdateDownload() { model_.openUpdateDownload(); }
    // Names the error by its text and not by its place in errors, so a caller needs no index into
    // a list that may have changed since it was read.
    Q_INVOKABLE void clearError(const QString& text) { model_.clearError(text.toStdString()); }
    Q_INVOKABLE void dismissCover();
    Q_INVOKABLE void quit();

    // Reads every property again and tells what changed (the model's change notice calls it).
    void sync();

signals:
    // After a sync that found any change.
    void changed();

    // One signal for each property lets a binding be worked out again only when its own value
    // changed. The signals carry no value, so a handler reads the property and gets the model's
    // present state. A new property needs a signal here and a reading in sync(); without both,
    // views would go on showing the old value.
    void runningChanged();
    void amountChanged();
    void toyScaleChanged();
    void settleChanged();
    void behindChanged();
    void soundChanged();
    void volumeChanged();
    void musicLightsChanged();
    void batterySaverChanged();
    void pauseFullscreenChanged();
    void fpsChanged();
    void snowDayIdleChanged();
    void wallpaperChanged();
    void foldersChanged();
    void petChoiceChanged();
    void yetiChoiceChanged();
    void snowmanChoiceChanged();
    void plowChoiceChanged();
    void windowLightsChanged();
    void santaEnabledChanged();
    void cableCarEnabledChanged();
    void treeEnabledChanged();
    void frostEnabledChanged();
    void calmWhileWorkingChanged();
    void autoCheckUpdatesChanged();
    void launchAtLoginChanged();
    void surprisesChanged();
    void atmosphereChanged();
    void pinnedSceneChanged();
    void selectedSectionChanged();
    void currentSceneChanged();
    void dressingWallpaperChanged();
    void resolvedPetChanged();
    void resolvedYetiChanged();
    void resolvedSnowmanChanged();
    void resolvedPlowChanged();
    void wantedWallpaperChanged();
    void wantedFoldersChanged();
    void busyChanged();
    void lowPowerChanged();
    void screensChanged();
    void excludedChanged();
    void statusNoteChanged();
    void errorBannerChanged();
    void errorsChanged();
    void applyingFoldersChanged();
    void desktopAccessDeniedChanged();
    void folderIconsUnsupportedChanged();
    void updateStatusChanged();

private:
    // Returns a reference into the model that is asked for anew at each call and not kept, so a
    // getter cannot read settings from before the last change.
    const StoredSettings& s() const { return model_.stored(); }

    // Being a reference, it ties the bridge to one model for life; showing another model takes
    // another bridge.
    SettingsModel& model_;
    // QVariant lets flags, numbers, texts and lists share one vector. An entry means something
    // only by its position, so sync() must read the properties in the same order each time, or one
    // property would be compared with another's old value.
    std::vector<QVariant> values_; // the last values read, by property
    // As the last member it is destroyed first, while values_ is still whole.
    SettingsModel::Subscription watch_;
};

// The bridge's property for a stored setting's key ("scale" is toyScale), for checking the table against it.
const char* bridgePropertyFor(const char* storeKey);

} // namespace kestrove
