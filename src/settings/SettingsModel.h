#pragma once
// The one settings object: every user setting, the state the settings show, the scene clock and the
// programme handed to the worlds, and the callbacks through which the host and the shell act on them.
// Main thread only.
#include <QUrl>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "core/Scheduler.h"
#include "platform/Clock.h"
#include "platform/files/KeyValueStore.h"
#include "settings/Calendar.h"
#include "settings/DesktopChoice.h"
#include "settings/ScreenChoice.h"
#include "settings/StoredSettings.h"
#include "settings/UpdateStatus.h"
#include "world/HolidayProgram.h"
#include "world/HolidayScene.h"
#include "world/Modes.h"

namespace kestrove {

class LoginItem;
class ScreenSource;

class SettingsModel {
public:
    // What the model reaches of the system (the program's come from SystemServices). An absent entry does
    // nothing: the clock stays at the epoch in UTC, no address opens, no release check goes out, no
    // displays, launch at login cannot be changed.
    struct Services {
        Scheduler* scheduler = nullptr; // required: the main loop
        std::function<Date()> clock;
        std::function<Calendar()> calendar; // the Gregorian calendar in the current time zone
        const ScreenSource* screens = nullptr;
        LoginItem* login = nullptr;
        std::function<bool(const QUrl&)> openURL;
        std::function<void(const QUrl& site, std::function<void(UpdateStatus)>)> checkUpdate;
        std::optional<std::string> site;          // the update site; none: the build's
        std::optional<std::string> desktopFolder; // none: the user's Desktop
        // Shows a folder's properties in the file manager; none: the folder is opened instead.
        std::function<void(const std::string&)> showFolderProperties;
    };

    // Announcements made before an observable field takes a new value.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) noexcept;
        ~Subscription();
        void cancel();

    private:
        friend class SettingsModel;
        Subscription(std::weak_ptr<std::map<std::uint64_t, std::function<void()>>> list, std::uint64_t id)
            : list_(std::move(list)), id_(id) {}
        std::weak_ptr<std::map<std::uint64_t, std::function<void()>>> list_;
        std::uint64_t id_ = 0;
    };

    SettingsModel(KeyValueStore& settings, bool preview, Services services);
    ~SettingsModel();
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    [[nodiscard]] Subscription observe(std::function<void()> willChange);
    // Told after an observable field took its new value (each announced change is followed by one).
    [[nodiscard]] Subscription observeChanges(std::function<void()> didChange);

    // The plain stored settings as they stand.
    const StoredSettings& stored() const { return stored_; }

    // Stored settings, listed with their keys and load rules in StoredSettings.h (setters run the side
    // effects of each setting).
    bool running() const { return stored_.running; }
    void setRunning(bool v);
    double amount() const { return stored_.amount; }
    void setAmount(double v);
    double toyScale() const { return stored_.toyScale; }
    void setToyScale(double v);
    bool settle() const { return stored_.settle; }
    void setSettle(bool v);
    bool behind() const { return stored_.behind; }
    void setBehind(bool v);
    bool sound() const { return stored_.sound; }
    void setSound(bool v);
    double volume() const { return stored_.volume; }
    void setVolume(double v);
    bool batterySaver() const { return stored_.batterySaver; }
    void setBatterySaver(bool v);
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool v);
    bool pauseFullscreen() const { return stored_.pauseFullscreen; }
    void setPauseFullscreen(bool v);
    int fps() const { return stored_.fps; }
    void setFps(int v);
    int snowDayIdle() const { return stored_.snowDayIdle; }
    void setSnowDayIdle(std::int64_t minutes);
    // `snowDayIdle` in seconds (at most a day, so it never overflows).
    int snowDayIdleSeconds() const { return stored_.snowDayIdle * 60; }
    DesktopChoice wallpaper() const { return stored_.wallpaper; }
    void setWallpaper(DesktopChoice v);
    DesktopChoice folders() const { return stored_.folders; }
    void setFolders(DesktopChoice v);
    DesktopChoice petChoice() const { return stored_.petChoice; }
    void setPetChoice(DesktopChoice v);
    DesktopChoice yetiChoice() const { return stored_.yetiChoice; }
    void setYetiChoice(DesktopChoice v);
    DesktopChoice snowmanChoice() const { return stored_.snowmanChoice; }
    void setSnowmanChoice(DesktopChoice v);
    DesktopChoice plowChoice() const { return stored_.plowChoice; }
    void setPlowChoice(DesktopChoice v);
    bool santaEnabled() const { return stored_.santaEnabled; }
    void setSantaEnabled(bool v);
    bool cableCarEnabled() const { return stored_.cableCarEnabled; }
    void setCableCarEnabled(bool v);
    bool treeEnabled() const { return stored_.treeEnabled; }
    void setTreeEnabled(bool v);
    bool windowLights() const { return stored_.windowLights; }
    void setWindowLights(bool v);
    bool frostEnabled() const { return stored_.frostEnabled; }
    void setFrostEnabled(bool v);
    bool calmWhileWorking() const { return stored_.calmWhileWorking; }
    void setCalmWhileWorking(bool v);
    bool autoCheckUpdates() const { return stored_.autoCheckUpdates; }
    void setAutoCheckUpdates(bool v);
    bool musicLights() const { return stored_.musicLights; }
    void setMusicLights(bool v);
    AtmosphereMode atmosphere() const { return atmosphere_; }
    void setAtmosphere(AtmosphereMode v);
    std::optional<HolidayScene> pinnedScene() const { return pinnedScene_; }
    void setPinnedScene(std::optional<HolidayScene> v);
    const std::string& selectedSection() const { return selectedSection_; }
    void setSelectedSection(std::string v);

    // Derived and host-written state.
    const UpdateStatus& updateStatus() const { return updateStatus_; }
    void setUpdateStatus(UpdateStatus v);
    std::optional<Date> lastUpdateCheck() const { return lastUpdateCheck_; }
    // The calendar the model's clock is read in (the current time zone's).
    Calendar calendar() const { return services_.calendar(); }
    void setLastUpdateCheck(std::optional<Date> v);
    bool desktopAccessDenied() const { return desktopAccessDenied_; }
    void setDesktopAccessDenied(bool v);
    // The desktop shows no folder icons a program can set (written by the host).
    bool folderIconsUnsupported() const { return folderIconsUnsupported_; }
    void setFolderIconsUnsupported(bool v);
    bool applyingFolders() const { return applyingFolders_; }
    void setApplyingFolders(bool v);
    bool lowPower() const { return lowPower_; }
    void setLowPower(bool v);
    const std::vector<ScreenChoice>& screens() const { return screens_; }
    void setScreens(std::vector<ScreenChoice> v);
    const std::set<std::string>& excluded() const { return excluded_; }
    void setExcluded(std::set<std::string> v);
    const std::optional<std::string>& statusNote() const { return statusNote_; }
    void setStatusNote(std::optional<std::string> v);
    // The failures the user must see, oldest first: each stays until it is dismissed or its cause ends, and
    // one going leaves the others.
    const std::vector<std::string>& errors() const { return errors_; }
    void raiseError(std::string text); // once per text
    void clearError(const std::string& text);
    // The newest current error, or none; setting a text raises it, setting none dismisses them all.
    std::optional<std::string> errorBanner() const;
    void setErrorBanner(std::optional<std::string> v);
    bool busy() const { return busy_; }
    void setBusy(bool v);
    HolidayScene currentScene() const { return currentScene_; }
    void setCurrentScene(HolidayScene v);
    const holiday::Dressing& dressing() const { return dressing_; }
    void setDressing(holiday::Dressing v);

    // "Let things happen": the director sends visitors by itself.
    bool surprises() const { return atmosphere_ == AtmosphereMode::automatic; }
    void setSurprises(bool on) { chooseMode(on ? AtmosphereMode::automatic : AtmosphereMode::quiet); }

    const std::set<std::string>& persistedExcluded() const { return persistedExcluded_; }
    bool preview() const { return preview_; }

    // Writing back and resetting. `persist` answers whether the settings reached the store's file.
    bool persist();
    void resetToDefaults();

    // Scene clock and programme.
    void updateClock(Date now, const Calendar& calendar);
    void chooseScene(std::optional<HolidayScene> scene);
    void chooseMode(AtmosphereMode mode);
    void replayScene();
    void matchDesktopToScene();
    std::optional<int> resolvedPet() const { return resolved(stored_.petChoice); }
    std::optional<int> resolvedYeti() const { return resolved(stored_.yetiChoice); }
    std::optional<int> resolvedSnowman() const { return resolved(stored_.snowmanChoice); }
    std::optional<int> resolvedPlow() const { return resolved(stored_.plowChoice); }
    std::optional<int> wantedWallpaper() const;
    std::optional<int> wantedFolders() const;
    void syncCast();

    // Actions, notes and displays.
    void perform(WinterAction action);
    void requestRefresh();
    void showSettings(std::string section);
    void previewIdleTakeover();
    void note(std::string text);
    std::vector<CGRect> protectedAreas(CGRect screenFrame, CGFloat menuHeight) const;
    void refreshScreens();
    std::vector<ScreenChoice> screenChoices() const;
    void toggleScreen(const std::string& id);
    void syncExcluded();
    void openDesktopPrivacy();
    void refreshLoginStatus();

    // Updates.
    void checkForUpdates(bool manual);
    void openUpdateDownload();
    std::optional<QUrl> site() const;

    // Plain fields: the time source, the application's own window frames (screen coordinates: origin at the
    // primary display's bottom left, y up, as the displays' frames),
    // the programme (the host writes its live fields in place), the idle time of the previous tick.
    std::function<Date()> clock;
    std::vector<CGRect> protectedFrames;
    HolidayProgram program;
    double lastIdle = 0;

    // Host and shell callbacks; absent until installed.
    std::function<void(const std::string&)> onSettings;
    std::function<void(WinterAction)> onAction;
    std::function<void()> onPreviewTakeover;
    std::function<void()> onDismissCover;
    std::function<void()> onRefresh;
    std::function<void(std::optional<int>)> onFolderPick;
    std::function<void()> onQuit;

    static constexpr const char* loginFailureText =
        "Couldn’t change launch at login: the autostart folder can’t be written.";
    static constexpr const char* damagedStoreText =
        "Your settings file was damaged and was set aside; defaults apply.";
    static constexpr const char* unreadableStoreText =
        "Your settings file can’t be read: it is left as it is, and your changes are kept until it "
        "can be read.";

private:
    void willChange();
    void didChange();
    template <class T> void assign(T& field, T value) {
        willChange();
        field = std::move(value);
        didChange();
    }
    void refreshAndCast();
    std::optional<int> resolved(DesktopChoice choice) const;
    void migrate();
    void load();
    // The stored settings as `persist` writes them, in a fixed order.
    KeyValueStore::Defaults persistedPairs() const;
    void handleLogin(bool on);
    template <class F> void later(F f);
    std::function<void()> weakly(std::function<void()> f);

    KeyValueStore& settings_;
    bool preview_;
    Services services_;

    StoredSettings stored_;
    bool launchAtLogin_ = false; // the login item's state, not stored
    UpdateStatus updateStatus_;
    std::optional<Date> lastUpdateCheck_;
    bool desktopAccessDenied_ = false;
    bool folderIconsUnsupported_ = false;
    bool applyingFolders_ = false;
    bool lowPower_ = false;
    std::vector<ScreenChoice> screens_;
    std::set<std::string> excluded_;
    std::optional<std::string> statusNote_;
    std::vector<std::string> errors_;
    bool busy_ = false;
    std::string selectedSection_ = "Scenes";
    AtmosphereMode atmosphere_ = AtmosphereMode::automatic;
    std::optional<HolidayScene> pinnedScene_;
    HolidayScene currentScene_ = HolidayScene::village;
    holiday::Dressing dressing_ = holiday::dressing(HolidayScene::village);

    std::set<std::string> persistedExcluded_;
    bool blind_ = false;              // loaded while the store could not be read
    bool storeUnreadable_ = false;    // as the last write found it
    KeyValueStore::Defaults written_; // while blind: the values loaded or last written
    std::shared_ptr<std::map<std::uint64_t, std::function<void()>>> observers_;
    std::shared_ptr<std::map<std::uint64_t, std::function<void()>>> changeObservers_;
    std::uint64_t nextObserver_ = 1;
    Subscription persistence_;
    Scheduler::Timer debounce_ = 0;
    Scheduler::Timer notice_ = 0;
    Scheduler::Timer firstCheck_ = 0;
    bool isRestoringLogin_ = false;
    bool loginSeen_ = false;
    bool refreshQueued_ = false;
    std::shared_ptr<int> alive_;
};

} // namespace kestrove
