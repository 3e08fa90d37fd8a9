/*
 * Keeps the user's settings in memory, announces changes to observers, derives the scene programme
 * from them and writes them to a key-value store. The constructor migrates and loads the store,
 * and only then subscribes an observer that restarts a debounce timer; when that timer fires,
 * persist() compares the pairs with the store and writes what differs. Choices are resolved into
 * program by syncCast() and updateClock(), while refreshes of the host are merged into one queued
 * call. Callbacks that may come late hold a weak token, so they do nothing once the model is gone.
 */
#include "settings/SettingsModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Log.h"
#include "platform/files/KeyValueStore.h"
#include "platform/files/LoginItem.h"
#include "platform/screens/ScreenSource.h"
#include "settings/Updater.h"

namespace kestrove {
namespace {

// A store holding a lower number goes through migrate(), which then records this one.
constexpr int defaultsVersion = 4;
// Each announced change restarts this wait, so a run of quick changes ends in one write.
constexpr double debounceSeconds = 0.105;
constexpr double noteSeconds = 4;
constexpr double firstCheckSeconds = 5;
// One day in seconds: an automatic check sooner than this after the last is skipped, a manual one
// is not.
constexpr double checkInterval = 86400;
// Stored display lists longer than this, or identifiers longer than this, are cut.
constexpr std::size_t maxExcluded = 64;
constexpr std::size_t maxIdentifier = 256;
// Distinct errors shown at once; a newer one pushes the oldest out.
constexpr std::size_t maxErrors = 8;

// A setting's value as the store holds it.
StoreValue storeValue(bool v) {
    return v;
}
StoreValue storeValue(double v) {
    return v;
}
StoreValue storeValue(int v) {
    // Widened because whole numbers are stored as std::int64_t, the type DesktopChoice::stored()
    // returns too.
    return std::int64_t{v};
}
StoreValue storeValue(DesktopChoice v) {
    return v.stored();
}

// The default member values of StoredSettings are the source of these defaults, so a new table
// entry needs no second list. The list is built on the first call and then reused.
const KeyValueStore::Defaults& registeredDefaults() {
    static const KeyValueStore::Defaults defaults = [] {
        KeyValueStore::Defaults list;
        const StoredSettings settings;
        forEachSetting(settings, [&](const char* key, const auto& value, auto...) {
            list.emplace_back(key, storeValue(value));
        });
        return list;
    }();
    return defaults;
}

// A stored number that is not finite reads as the default.
bool storedNonFinite(const KeyValueStore& store, const std::string& key) {
    auto v = store.object(key);
    auto* d = v ? std::get_if<double>(&*v) : nullptr;
    // A missing key or a value of another type gives false and is left to the store's typed
    // getter.
    return d && !std::isfinite(*d);
}

// A setting loaded by the table's rule; a number that is not finite loads as `fallback`, the default.
bool loaded(const KeyValueStore& store, const std::string& key, bool) {
    return store.boolean(key);
}
// Overload resolution in load() picks the reader from the member's type and rule: bool and
// DesktopChoice come without a rule, a double needs a Range and an int a WholeRule. Every stored
// integer gives some choice, for example -7 reads as own.
DesktopChoice loaded(const KeyValueStore& store, const std::string& key, DesktopChoice) {
    return DesktopChoice::fromStored(store.integer(key));
}
double loaded(const KeyValueStore& store, const std::string& key, double fallback, Range range) {
    // The finite test comes before the clamp because NaN compares false with both bounds, so a
    // clamp can't be relied on to replace it.
    return clampTo(range, storedNonFinite(store, key) ? fallback : store.number(key));
}
int loaded(const KeyValueStore& store, const std::string& key, int fallback, WholeRule rule) {
    return wholeSetting(rule, storedNonFinite(store, key) ? fallback : store.integer(key));
}

// A number given to a setter: clamped into its range; not a number gives the default.
template <double StoredSettings::*member> double givenNumber(double v) {
    // Only NaN takes the default here. An infinity goes on to clampTo(), whereas loading replaces
    // a stored infinity with the default.
    return clampTo(ruleOf(member), std::isnan(v) ? StoredSettings().*member : v);
}

// Treats two further names as "Scenes", for stored sections and for showSettings() alike. Other
// names pass unchanged; load() then checks them against the known sections.
std::string sectionFor(std::string section) {
    if (section == "Themes" || section == "Toys") return "Scenes";
    return section;
}

} // namespace

// Subscriptions

SettingsModel::Subscription& SettingsModel::Subscription::operator=(Subscription&& other) noexcept {
    // Without the self-test, a move onto itself would cancel its own registration. The old
    // registration is cancelled before the new one is taken, otherwise its observer would stay in
    // the list with nothing left to remove it.
    if (this != &other) {
        cancel();
        list_ = std::move(other.list_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

SettingsModel::Subscription::~Subscription() {
    cancel();
}

// Reaches the list through a weak pointer, so a subscription that outlives the model finds nothing
// to erase. Clearing both fields makes a second call do nothing.
void SettingsModel::Subscription::cancel() {
    if (auto list = list_.lock()) list->erase(id_);
    list_.reset();
    id_ = 0;
}

SettingsModel::Subscription SettingsModel::observe(std::function<void()> willChange) {
    // One counter serves both lists, and the maps are ordered by id, so observers run in the order
    // they registered.
    std::uint64_t id = nextObserver_++;
    observers_->emplace(id, std::move(willChange));
    return Subscription(observers_, id);
}

SettingsModel::Subscription SettingsModel::observeChanges(std::function<void()> didChange) {
    std::uint64_t id = nextObserver_++;
    changeObservers_->emplace(id, std::move(didChange));
    return Subscription(changeObservers_, id);
}

namespace {
// Calls copies of the functions, because an observer may subscribe or cancel while it runs and so
// change the map being walked. An observer cancelled during a round is therefore still called in
// that round, and one added is first called in the next.
void callAll(const std::map<std::uint64_t, std::function<void()>>& list) {
    if (list.empty()) return;
    std::vector<std::function<void()>> calls;
    calls.reserve(list.size());
    for (const auto& [id, f] : list) calls.push_back(f);
    for (auto& f : calls) f();
}
} // namespace

// raiseError() and clearError() call this before they touch errors_, and didChange() afterwards,
// so an observer here still reads the old state.
void SettingsModel::willChange() {
    callAll(*observers_);
}

void SettingsModel::didChange() {
    callAll(*changeObservers_);
}

// Wraps a callback so that it does nothing once the destructor has reset alive_. The token is only
// tested, not held while f runs, so callbacks and destruction have to share a thread.
std::function<void()> SettingsModel::weakly(std::function<void()> f) {
    return [alive = std::weak_ptr<int>(alive_), f = std::move(f)] {
        if (alive.lock()) f();
    };
}

template <class F> void SettingsModel::later(F f) {
    services_.scheduler->post(weakly(std::move(f)));
}

// Construction

SettingsModel::SettingsModel(KeyValueStore& settings, bool preview, Services services)
    : settings_(settings), preview_(preview), services_(std::move(services)),
      observers_(std::make_shared<std::map<std::uint64_t, std::function<void()>>>()),
      changeObservers_(std::make_shared<std::map<std::uint64_t, std::function<void()>>>()),
      alive_(std::make_shared<int>(0)) {
    // Absent services do nothing: no date moves, no address opens, no check goes out.
    if (!services_.clock) services_.clock = [] { return Date(); };
    if (!services_.calendar) services_.calendar = [] { return Calendar(QTimeZone::utc()); };
    if (!services_.openURL) services_.openURL = [](const QUrl&) { return false; };
    if (!services_.site) services_.site = std::string();
    if (!services_.desktopFolder) services_.desktopFolder = std::string();
    // Copied after the fallback above is in place, so clock can be called even when no service was
    // given.
    clock = services_.clock;

    // Starting values: all of these but primary are set again by updateClock() and syncCast()
    // before the constructor ends.
    program.night = 0.7;
    program.santaEnabled = program.cableCarEnabled = program.treeEnabled = program.primary = true;
    program.frostEnabled = program.calmWhileWorking = true;

    // Comes before load(), which reads typed values without testing for a missing key.
    settings_.registerDefaults(registeredDefaults());
    // A store that can't be read is not migrated, and only what changes from now on is written to it.
    blind_ = !preview_ && settings_.unreadable();
    // Has to run before load(), so that the choices migrate() writes are the ones read.
    if (!preview_ && !blind_ && settings_.integer("defaultsVersion") < defaultsVersion) migrate();
    load();
    // The values as loaded become the baseline from which persist() tells what has changed since.
    if (blind_) written_ = persistedPairs();

    program.mode = atmosphere_;
    updateClock(clock(), services_.calendar());
    screens_ = screenChoices();
    // Needs screens_ filled, since it tests whether every connected display is excluded.
    syncExcluded();

    // Subscribing this late means the loading and clock update above start no write. A preview
    // gets neither the timers nor the subscription.
    if (!preview_) {
        if (stored_.autoCheckUpdates)
            firstCheck_ = services_.scheduler->after(firstCheckSeconds, weakly([this] {
                                                         firstCheck_ = 0;
                                                         checkForUpdates(false);
                                                     }));
        // The state just read from the login service counts as seen, so setting the same value
        // again sends no request to it.
        loginSeen_ = launchAtLogin_;
        persistence_ = observe([this] {
            // The observer runs before the value changes, so it only arms a timer and persist()
            // reads the new value later. Cancelling first restarts the wait: changes at 0, 0.05
            // and 0.1 s give one write at about 0.205 s.
            services_.scheduler->cancel(debounce_);
            debounce_ = services_.scheduler->after(debounceSeconds, weakly([this] {
                                                       debounce_ = 0;
                                                       persist();
                                                   }));
        });
        if (settings_.damagedCopy()) note(damagedStoreText);
        // Records that the error is raised here, so persist() reports only a later change of
        // state.
        storeUnreadable_ = blind_;
        if (blind_) raiseError(unreadableStoreText);
    }
}

// The token goes first, so callbacks already queued do nothing; then the subscription, so no new
// debounce starts; then the timers. A write still waiting on the debounce is dropped with them, so
// a caller who needs it calls persist() beforehand.
SettingsModel::~SettingsModel() {
    alive_.reset();
    persistence_.cancel();
    for (auto timer : {debounce_, notice_, firstCheck_}) services_.scheduler->cancel(timer);
}

void SettingsModel::migrate() {
    if (settings_.contains("snowDayIdle") && settings_.integer("snowDayIdle") < 1)
        settings_.remove("snowDayIdle");
    settings_.remove("sceneLights");
    // True only for a stored bool that is false; a missing key or another type doesn't count.
    auto isFalse = [&](const char* key) {
        auto v = settings_.object(key);
        auto* b = v ? std::get_if<bool>(&*v) : nullptr;
        return b && !*b;
    };
    // A switch that was off becomes the own choice, stored as -2. One that was on or missing
    // leaves the choice key as it is.
    if (isFalse("changesWallpaper")) settings_.set("wallpaperChoice", DesktopChoice::own().stored());
    if (isFalse("changesFolders")) settings_.set("folderChoice", DesktopChoice::own().stored());
    // Removed only after the two tests above have read the first two keys.
    for (const char* key :
         {"changesWallpaper", "changesFolders", "hasChosenScene", "desktopFolderTheme", "restoreDecorOnQuit"})
        settings_.remove(key);
    // Marks the steps as done, so the next start skips them.
    settings_.set("defaultsVersion", std::int64_t{defaultsVersion});
    settings_.flush();
}

void SettingsModel::load() {
    auto mode = settings_.string("sceneMode");
    // A missing or unknown mode loads as automatic, and "manual" is read as quiet.
    atmosphere_ =
        mode && (*mode == "quiet" || *mode == "manual") ? AtmosphereMode::quiet : AtmosphereMode::automatic;
    auto pinned = settings_.string("pinnedScene");
    pinnedScene_ = pinned ? holidaySceneFromString(*pinned) : std::nullopt;
    // With no pinned scene, village only fills the gap until the constructor's updateClock() picks
    // one from the date.
    currentScene_ = pinnedScene_.value_or(HolidayScene::village);
    dressing_ = holiday::dressing(currentScene_);

    const StoredSettings defaults;
    forEachSettingMember([&](const char* key, auto member, auto... rule) {
        stored_.*member = loaded(settings_, key, defaults.*member, rule...);
    });
    lastUpdateCheck_ = settings_.date("lastUpdateCheck");
    // Taken from the login service, not from the store, so it shows what the system holds.
    launchAtLogin_ = !preview_ && services_.login && services_.login->enabled();
    auto section = settings_.string("selectedSection");
    selectedSection_ = section ? sectionFor(*section) : "Scenes";
    // Any other name falls back to "Scenes", so a section from the store is one of these four.
    if (selectedSection_ != "Scenes" && selectedSection_ != "Desktop" && selectedSection_ != "General" &&
        selectedSection_ != "Updates")
        selectedSection_ = "Scenes";
    persistedExcluded_.clear();
    // The set drops duplicates before they count, so the limit applies to distinct identifiers.
    // Empty and overlong ones are skipped whole, not shortened.
    if (auto list = settings_.stringList("excluded"))
        for (const auto& id : *list)
            if (persistedExcluded_.size() < maxExcluded && !id.empty() && id.size() <= maxIdentifier)
                persistedExcluded_.insert(id);
}

// Setters

void SettingsModel::refreshAndCast() {
    // The cast in program changes at once and the refresh is queued, so onRefresh finds it up to
    // date.
    syncCast();
    requestRefresh();
}

void SettingsModel::setRunning(bool v) {
    assign(stored_.running, v);
    requestRefresh();
}
void SettingsModel::setAmount(double v) {
    // Not a number is no snow (the "snowfall" command's rule), unlike the other numbers.
    assign(stored_.amount, givenNumber<&StoredSettings::amount>(std::isnan(v) ? 0 : v));
}
void SettingsModel::setToyScale(double v) {
    assign(stored_.toyScale, givenNumber<&StoredSettings::toyScale>(v));
}
void SettingsModel::setSettle(bool v) {
    assign(stored_.settle, v);
    requestRefresh();
}
void SettingsModel::setBehind(bool v) {
    assign(stored_.behind, v);
    requestRefresh();
}
void SettingsModel::setSound(bool v) {
    assign(stored_.sound, v);
    requestRefresh();
}
void SettingsModel::setVolume(double v) {
    assign(stored_.volume, givenNumber<&StoredSettings::volume>(v));
}
void SettingsModel::setBatterySaver(bool v) {
    assign(stored_.batterySaver, v);
    requestRefresh();
}
// Sends a request to the login service only when the value differs from the last one seen.
// loginSeen_ also follows a value that refreshLoginStatus() restores: if switching on fails, both
// fields return to false, and a second try with true is again a change and gets through.
void SettingsModel::setLaunchAtLogin(bool v) {
    assign(launchAtLogin_, v);
    requestRefresh();
    if (preview_ || v == loginSeen_) return;
    loginSeen_ = v;
    if (!isRestoringLogin_) later([this, v] { handleLogin(v); });
}
void SettingsModel::setPauseFullscreen(bool v) {
    assign(stored_.pauseFullscreen, v);
    requestRefresh();
}
void SettingsModel::setFps(int v) {
    assign(stored_.fps, wholeSetting(ruleOf(&StoredSettings::fps), v));
    requestRefresh();
}
// Takes 64 bits so that a large number reaches the rule before it is narrowed to the setting's
// range.
void SettingsModel::setSnowDayIdle(std::int64_t minutes) {
    assign(stored_.snowDayIdle, wholeSetting(ruleOf(&StoredSettings::snowDayIdle), minutes));
    requestRefresh();
}
void SettingsModel::setWallpaper(DesktopChoice v) {
    assign(stored_.wallpaper, v);
    requestRefresh();
}
void SettingsModel::setFolders(DesktopChoice v) {
    assign(stored_.folders, v);
    // Called after the assignment because wantedFolders() reads the new choice, and called even
    // when the same choice is picked again.
    if (onFolderPick) onFolderPick(wantedFolders());
    requestRefresh();
}
void SettingsModel::setPetChoice(DesktopChoice v) {
    assign(stored_.petChoice, v);
    refreshAndCast();
}
void SettingsModel::setYetiChoice(DesktopChoice v) {
    assign(stored_.yetiChoice, v);
    refreshAndCast();
}
void SettingsModel::setSnowmanChoice(DesktopChoice v) {
    assign(stored_.snowmanChoice, v);
    refreshAndCast();
}
void SettingsModel::setPlowChoice(DesktopChoice v) {
    assign(stored_.plowChoice, v);
    refreshAndCast();
}
void SettingsModel::setSantaEnabled(bool v) {
    assign(stored_.santaEnabled, v);
    refreshAndCast();
}
void SettingsModel::setCableCarEnabled(bool v) {
    assign(stored_.cableCarEnabled, v);
    refreshAndCast();
}
void SettingsModel::setTreeEnabled(bool v) {
    assign(stored_.treeEnabled, v);
    refreshAndCast();
}
void SettingsModel::setWindowLights(bool v) {
    assign(stored_.windowLights, v);
    refreshAndCast();
}
void SettingsModel::setFrostEnabled(bool v) {
    assign(stored_.frostEnabled, v);
    refreshAndCast();
}
void SettingsModel::setCalmWhileWorking(bool v) {
    assign(stored_.calmWhileWorking, v);
    refreshAndCast();
}
void SettingsModel::setAutoCheckUpdates(bool v) {
    assign(stored_.autoCheckUpdates, v);
    requestRefresh();
}
void SettingsModel::setMusicLights(bool v) {
    assign(stored_.musicLights, v);
    requestRefresh();
}
// This and setPinnedScene() change just their own field. chooseMode(), chooseScene() and
// resetToDefaults() bring program into line afterwards.
void SettingsModel::setAtmosphere(AtmosphereMode v) {
    assign(atmosphere_, v);
}
void SettingsModel::setPinnedScene(std::optional<HolidayScene> v) {
    assign(pinnedScene_, v);
}
void SettingsModel::setSelectedSection(std::string v) {
    assign(selectedSection_, std::move(v));
}
void SettingsModel::setUpdateStatus(UpdateStatus v) {
    assign(updateStatus_, std::move(v));
}
void SettingsModel::setLastUpdateCheck(std::optional<Date> v) {
    assign(lastUpdateCheck_, v);
}
void SettingsModel::setDesktopAccessDenied(bool v) {
    assign(desktopAccessDenied_, v);
}
void SettingsModel::setFolderIconsUnsupported(bool v) {
    assign(folderIconsUnsupported_, v);
}
void SettingsModel::setApplyingFolders(bool v) {
    assign(applyingFolders_, v);
}
void SettingsModel::setLowPower(bool v) {
    assign(lowPower_, v);
}
void SettingsModel::setScreens(std::vector<ScreenChoice> v) {
    assign(screens_, std::move(v));
}
// Sets the exclusions in effect, which are not stored. persistedPairs() writes persistedExcluded_,
// and the next syncExcluded() derives this set from it again.
void SettingsModel::setExcluded(std::set<std::string> v) {
    assign(excluded_, std::move(v));
    requestRefresh();
}
void SettingsModel::setStatusNote(std::optional<std::string> v) {
    assign(statusNote_, std::move(v));
}
// Shows the newest error; once clearError() removes it, the one before shows again.
std::optional<std::string> SettingsModel::errorBanner() const {
    if (errors_.empty()) return std::nullopt;
    return errors_.back();
}
// A text is added to the list, while nullopt dismisses all errors and not only the one shown.
void SettingsModel::setErrorBanner(std::optional<std::string> v) {
    if (v)
        raiseError(std::move(*v));
    else if (!errors_.empty())
        assign(errors_, {});
}
void SettingsModel::raiseError(std::string text) {
    // A text already listed keeps its place and is not announced again.
    if (std::find(errors_.begin(), errors_.end(), text) != errors_.end()) return;
    willChange();
    // With eight errors listed, a ninth removes the first, so the size stays at eight.
    if (errors_.size() >= maxErrors) errors_.erase(errors_.begin());
    errors_.push_back(std::move(text));
    didChange();
}
void SettingsModel::clearError(const std::string& text) {
    auto it = std::find(errors_.begin(), errors_.end(), text);
    if (it == errors_.end()) return;
    willChange();
    errors_.erase(it);
    didChange();
}
void SettingsModel::setBusy(bool v) {
    assign(busy_, v);
}
void SettingsModel::setCurrentScene(HolidayScene v) {
    assign(currentScene_, v);
    requestRefresh();
}
void SettingsModel::setDressing(holiday::Dressing v) {
    assign(dressing_, v);
    requestRefresh();
}

// Writing back

KeyValueStore::Defaults SettingsModel::persistedPairs() const {
    std::vector<std::string> excluded(persistedExcluded_.begin(), persistedExcluded_.end()); // sorted
    // Order and length are the same on every call, which lets persist() match a pair with written_
    // by index. The last update check is left out, as checkForUpdates() writes it itself.
    KeyValueStore::Defaults pairs;
    pairs.emplace_back("sceneMode", std::string(toString(atmosphere_)));
    pairs.emplace_back("pinnedScene", pinnedScene_ ? std::string(toString(*pinnedScene_)) : std::string());
    forEachSetting(std::as_const(stored_), [&](const char* key, const auto& value, auto...) {
        pairs.emplace_back(key, storeValue(value));
    });
    pairs.emplace_back("excluded", std::move(excluded));
    return pairs;
}

bool SettingsModel::persist() {
    syncCast();
    // Tested after syncCast(), so a preview still gets its cast updated; it reports success
    // without writing.
    if (preview_) return true;
    KeyValueStore::Defaults pairs = persistedPairs();
    bool refused = false;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        auto& [key, value] = pairs[i];
        // Loaded without the file: only a setting changed since then is written over what it holds.
        bool same = false;
        if (blind_)
            same = sameValue(written_[i].second, value);
        else if (std::optional<StoreValue> current = settings_.object(key))
            same = sameValue(*current, value);
        // Unchanged values are not set again. A key for which the store returns nothing counts as
        // changed.
        if (same) continue;
        if (!settings_.set(key, value)) {
            refused = true; // the store has no room for it: tried again on the next call
            continue;
        }
        // The baseline moves only after a successful set, so a refused value still differs and is
        // tried again.
        if (blind_) written_[i].second = std::move(value);
    }
    // A failure is logged by the store and retried on the next call; a refused value is not kept.
    const bool written = settings_.flush() && !refused;
    // Told when the file turns unreadable, cleared once it is read again (a dismissal holds till then).
    if (settings_.unreadable() != storeUnreadable_) {
        // Flipped so that each change of state is reported once. The announcement restarts the
        // debounce and leads to another persist(), which finds the flag matching if the store's
        // state has not changed again.
        storeUnreadable_ = !storeUnreadable_;
        if (storeUnreadable_)
            raiseError(unreadableStoreText);
        else
            clearError(unreadableStoreText);
    }
    return written;
}

void SettingsModel::resetToDefaults() {
    // The pin goes first because updateClock() further down would otherwise keep the pinned scene.
    setPinnedScene(std::nullopt);
    setAtmosphere(AtmosphereMode::automatic);
    program.mode = AtmosphereMode::automatic;
    // Every stored setting to its default, each announced; then their setters' side effects: a cast sync
    // that still sees the calm setting as it was (so an off calm leaves no work focus), the refresh and the
    // later cast syncs through updateClock and replayScene, the folder pick once the clock chose the scene.
    syncCast();
    // Launch at login and the last update check are not part of StoredSettings, so a reset leaves
    // them alone.
    const StoredSettings defaults;
    forEachSettingMember(
        [&](const char*, auto member, auto...) { assign(stored_.*member, defaults.*member); });
    persistedExcluded_.clear();
    syncExcluded();
    updateClock(clock(), services_.calendar());
    if (onFolderPick) onFolderPick(wantedFolders());
    replayScene();
    persist();
    note("Restored default settings.");
}

// Scene clock and programme

void SettingsModel::updateClock(Date now, const Calendar& calendar) {
    Calendar::Components c = calendar.components(now);
    // If the calendar gives no components, these stand for noon on 1 December, which falls outside
    // the Christmas and New Year cases below.
    int year = c.year.value_or(0), hour = c.hour.value_or(12), month = c.month.value_or(12),
        day = c.day.value_or(1);

    HolidayScene scene = pinnedScene_.value_or(holiday::local(hour, month, day));
    // Set only on a difference, so a clock tick within the same scene queues no refresh.
    if (scene != currentScene_) setCurrentScene(scene);

    // Runs from 18:00 on 31 December, as the test is hour > 17, to the end of the first hour of 1
    // January. Christmas Eve below uses >= and so starts at 17:00.
    bool newYearWindow = (month == 12 && day == 31 && hour > 17) || (month == 1 && day == 1 && hour <= 0);
    holiday::Dressing dressing =
        newYearWindow && !pinnedScene_ ? holiday::newYearDressing : holiday::dressing(scene);
    // Only a difference in one of these four values replaces the dressing. A pinned scene keeps
    // its own dressing in the New Year window, though the midnight count below still runs.
    if (dressing.wallpaper != dressing_.wallpaper || dressing.snowfall != dressing_.snowfall ||
        dressing.wind != dressing_.wind || dressing.night != dressing_.night)
        setDressing(dressing);

    program.scene = scene;
    // Has to follow setCurrentScene(), because a theme choice resolves to the index of
    // currentScene_.
    syncCast();
    program.christmasDay = month == 12 && day == 25;
    // True from 7 January to the end of October, false in November, December and the first six
    // days of January.
    program.christmasOver = (month >= 2 && month <= 10) || (month == 1 && day >= 7);
    // Names the same year on both sides of midnight: 31 December 2030 and 1 January 2031 both give
    // 2031, so both measure from the same midnight.
    program.newYear = year + (month == 12 ? 1 : 0);
    // Stays empty outside the window or when that midnight can't be formed. Inside it holds
    // seconds since midnight, negative before it: -30 at 23:59:30 and 10 at 00:00:10.
    program.midnight.reset();
    if (newYearWindow)
        if (auto midnight = calendar.startOfDay(program.newYear, 1, 1))
            program.midnight = secondsBetween(*midnight, now);
    program.night = dressing.night;
    program.christmasEve = month == 12 && day == 24 && hour >= 17;
    // Gives 0 to 6, moving on by one each day: 1 February is day 32 of the year and gives 4. The
    // day of the month stands in when the ordinal is missing.
    program.day = c.ordinal.value_or(day) % 7;
}

// No scene means following the clock again. updateClock() runs before the replay, so program
// already holds the new scene when its revision goes up.
void SettingsModel::chooseScene(std::optional<HolidayScene> scene) {
    setPinnedScene(scene);
    updateClock(clock(), services_.calendar());
    replayScene();
}

void SettingsModel::chooseMode(AtmosphereMode mode) {
    if (atmosphere_ == mode) return;
    setAtmosphere(mode);
    program.mode = mode;
    updateClock(clock(), services_.calendar());
    requestRefresh();
    persist();
}

void SettingsModel::replayScene() {
    // The new revision tells a replay apart even when the scene itself stays the same.
    program.revision += 1;
    if (!stored_.running) setRunning(true);
    requestRefresh();
    // Writes at once instead of waiting for the debounce.
    persist();
}

void SettingsModel::matchDesktopToScene() {
    // The tests skip choices that already follow the theme, so onFolderPick is not called without
    // need.
    if (stored_.wallpaper != DesktopChoice::theme()) setWallpaper(DesktopChoice::theme());
    if (stored_.folders != DesktopChoice::theme()) setFolders(DesktopChoice::theme());
    persist();
}

std::optional<int> SettingsModel::resolved(DesktopChoice choice) const {
    switch (choice.kind) {
    case DesktopChoice::Kind::pick:
        // A stored pick may be as large as an int allows, so it is limited here: pick 9 gives 4.
        return std::clamp(choice.number, 0, 4);
    case DesktopChoice::Kind::theme:
        return index(currentScene_);
    case DesktopChoice::Kind::own:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> SettingsModel::wantedWallpaper() const {
    switch (stored_.wallpaper.kind) {
    case DesktopChoice::Kind::pick:
        // Passed on as stored, without the 0 to 4 limit that resolved() applies.
        return stored_.wallpaper.number;
    case DesktopChoice::Kind::theme:
        return dressing_.wallpaper;
    case DesktopChoice::Kind::own:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> SettingsModel::wantedFolders() const {
    switch (stored_.folders.kind) {
    case DesktopChoice::Kind::pick:
        return stored_.folders.number;
    case DesktopChoice::Kind::theme:
        // Folders follow the scene itself, while the wallpaper follows dressing_; the New Year
        // dressing can therefore change the wallpaper but not the folders.
        return index(currentScene_);
    case DesktopChoice::Kind::own:
        return std::nullopt;
    }
    return std::nullopt;
}

// Copies the settings the cast depends on into program. The fields are written directly without an
// announcement, so persist() can call this without restarting its own debounce.
void SettingsModel::syncCast() {
    program.petSkin = resolvedPet();
    program.yetiSkin = resolvedYeti();
    program.snowmanSkin = resolvedSnowman();
    program.plowSkin = resolvedPlow();
    program.santaEnabled = stored_.santaEnabled;
    program.cableCarEnabled = stored_.cableCarEnabled;
    program.treeEnabled = stored_.treeEnabled;
    program.lights = stored_.windowLights;
    program.frostEnabled = stored_.frostEnabled;
    program.calmWhileWorking = stored_.calmWhileWorking;
    // Turning calm off drops the focus at once; turning it on leaves workFocus as it is.
    if (!stored_.calmWhileWorking) program.workFocus = 0;
}

// Actions, notes and displays

void SettingsModel::perform(WinterAction action) {
    // Clear goes through even while paused or busy. Every other action needs a running, idle
    // model, and santa must be enabled as well.
    if (action != WinterAction::clear) {
        if (!stored_.running || busy_) return;
        if (action == WinterAction::santa && !stored_.santaEnabled) return;
    }
    if (onAction) onAction(action);
}

void SettingsModel::requestRefresh() {
    // Requests made while one is queued are merged into it; without a handler nothing is queued.
    if (!onRefresh || refreshQueued_) return;
    refreshQueued_ = true;
    later([this] {
        // Cleared before the call, so a request made inside onRefresh queues another round. The
        // handler is tested again because it may have been removed in the meantime.
        refreshQueued_ = false;
        if (onRefresh) onRefresh();
    });
}

void SettingsModel::showSettings(std::string section) {
    setSelectedSection(sectionFor(std::move(section)));
    if (onSettings) onSettings(selectedSection_);
}

void SettingsModel::previewIdleTakeover() {
    if (!stored_.running) setRunning(true);
    if (onPreviewTakeover) onPreviewTakeover();
}

void SettingsModel::note(std::string text) {
    // Without this, the timer of an earlier note would clear the new one too soon. A note at 0 s
    // followed by another at 3 s leaves the second up until 7 s.
    services_.scheduler->cancel(notice_);
    setStatusNote(std::move(text));
    notice_ = services_.scheduler->after(noteSeconds, weakly([this] {
                                             notice_ = 0;
                                             setStatusNote(std::nullopt);
                                         }));
}

// Returns areas relative to the screen's own origin, the menu strip first. With y growing upwards,
// a 1920 × 1080 screen and a menu height of 24 give a strip at y 1056. Frames are cut to the
// screen and then shifted: on a screen starting at x 1920, a frame at x 2000 lands at 80.
std::vector<CGRect> SettingsModel::protectedAreas(CGRect screenFrame, CGFloat menuHeight) const {
    std::vector<CGRect> areas;
    areas.emplace_back(0, screenFrame.height() - menuHeight, screenFrame.width(), menuHeight);
    for (const CGRect& frame : protectedFrames) {
        if (!frame.intersects(screenFrame)) continue;
        CGRect part = frame.intersection(screenFrame);
        areas.push_back(part.offsetBy(-screenFrame.minX(), -screenFrame.minY()));
    }
    return areas;
}

std::vector<ScreenChoice> SettingsModel::screenChoices() const {
    std::vector<ScreenChoice> choices;
    if (!services_.screens) return choices;
    std::vector<ScreenInfo> list = services_.screens->screens();
    // Runs parallel to list, so one index serves both below.
    std::vector<std::string> ids = kestroveIDs(list);
    // The size in the display's own pixels, as its settings and its box tell it.
    auto pixels = [](CGFloat v, double ratio) {
        // A ratio that is not finite, not above 0 or above 16 counts as 1. A width of 1512 at
        // ratio 2 gives 3024.
        const double p = v * (std::isfinite(ratio) && ratio > 0 && ratio <= 16 ? ratio : 1);
        // Clamped before rounding because llround has no defined result for values beyond its
        // range; a size that is not finite reads as 0.
        return std::to_string(std::isfinite(p) ? std::llround(std::clamp(p, -1.0e9, 1.0e9)) : 0);
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        const CGRect& f = list[i].frame;
        const double k = list[i].pixelRatio;
        choices.push_back(
            {ids[i], list[i].label(), pixels(f.width(), k) + " × " + pixels(f.height(), k) + " pixels"});
    }
    // Two monitors of one model would read alike: each such label names its output too.
    std::vector<std::string> labels;
    // Counting uses a copy of the labels as they were. Counted in the changing list, the second of
    // two equal labels would no longer find its twin and would stay unmarked.
    for (const ScreenChoice& c : choices) labels.push_back(c.label);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const std::string output = cleanText(list[i].name);
        if (std::count(labels.begin(), labels.end(), labels[i]) > 1 && !output.empty())
            choices[i].label += " (" + output + ")";
    }
    return choices;
}

void SettingsModel::refreshScreens() {
    auto choices = screenChoices();
    if (choices != screens_) setScreens(std::move(choices));
    // Follows the update of screens_, since the result depends on which displays are connected.
    syncExcluded();
}

// Derives the exclusions in effect from the stored ones and keeps at least one connected display
// on. With A and B stored and only those two connected in that order, A is let back in;
// persistedExcluded_ is untouched, so both are excluded again once C appears.
void SettingsModel::syncExcluded() {
    std::set<std::string> effective = persistedExcluded_;
    // The test for an empty list is needed because all_of is true for no elements, and front()
    // below needs one.
    bool all = !screens_.empty() && std::all_of(screens_.begin(), screens_.end(), [&](const ScreenChoice& s) {
        return effective.count(s.id) != 0;
    });
    if (all) effective.erase(screens_.front().id);
    if (effective != excluded_) setExcluded(std::move(effective));
}

void SettingsModel::toggleScreen(const std::string& id) {
    if (excluded_.count(id)) {
        persistedExcluded_.erase(id);
    } else {
        // Counts the connected displays still on; with fewer than two, switching one off could
        // leave none.
        auto included = std::count_if(screens_.begin(), screens_.end(),
                                      [&](const ScreenChoice& s) { return excluded_.count(s.id) == 0; });
        if (included < 2) {
            note("Leave one display on, or pause Kestrove.");
            return;
        }
        // The same limits as in load(), so an identifier accepted here is not dropped at the next
        // start.
        if (id.empty() || id.size() > maxIdentifier || persistedExcluded_.size() >= maxExcluded) return;
        persistedExcluded_.insert(id);
    }
    syncExcluded();
    persist();
}

void SettingsModel::openDesktopPrivacy() {
    if (!services_.desktopFolder || services_.desktopFolder->empty()) return;
    // The properties view takes precedence; opening the folder by its address is the fallback.
    if (services_.showFolderProperties) {
        services_.showFolderProperties(*services_.desktopFolder);
        return;
    }
    QUrl folder = QUrl::fromLocalFile(QString::fromStdString(*services_.desktopFolder));
    if (folder.isValid() && services_.openURL) services_.openURL(folder);
}

// Asks whether the service is unavailable only when switching on, and then doesn't try to enable
// it. An empty error means success. An unavailable service's own text is shown, while other errors
// go to the log and the user sees a general message.
void SettingsModel::handleLogin(bool on) {
    const std::optional<std::string> unavailable =
        on && services_.login ? services_.login->unavailable() : std::nullopt;
    std::string error = unavailable       ? *unavailable
                        : services_.login ? services_.login->setEnabled(on)
                                          : std::string("no login item service");
    if (!error.empty()) {
        logLine(formatMessage("Launch at login: %@", error));
        raiseError(unavailable ? *unavailable : std::string(loginFailureText));
    }
    // Reads the real state back whatever the result, so a switch that failed returns to its true
    // position.
    refreshLoginStatus();
}

void SettingsModel::refreshLoginStatus() {
    if (preview_) return;
    bool enabled = services_.login && services_.login->enabled();
    if (enabled == launchAtLogin_) return;
    // The setter tests this flag while it runs, so the value read back is not sent to the service
    // as a new request.
    isRestoringLogin_ = true;
    setLaunchAtLogin(enabled);
    requestRefresh();
    isRestoringLogin_ = false;
}

// Updates

std::optional<QUrl> SettingsModel::site() const {
    QUrl url(QString::fromStdString(*services_.site));
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return std::nullopt;
    return url;
}

void SettingsModel::checkForUpdates(bool manual) {
    if (updateStatus_.kind == UpdateStatus::Kind::checking) return;
    if (!manual) {
        // Tested when the timer fires, since automatic checks may have been turned off after it
        // was started.
        if (!stored_.autoCheckUpdates || preview_) return;
        Date now = clock();
        // A last check dated in the future (a clock set back) counts as due.
        if (lastUpdateCheck_) {
            // A check 82800 s ago is too recent, while one 90000 s ago is due.
            double since = secondsBetween(*lastUpdateCheck_, now);
            if (since >= 0 && since < checkInterval) return;
        }
    }
    auto url = site();
    if (!url) {
        setUpdateStatus(UpdateStatus::unavailable(Updater::invalidMessage));
        return;
    }
    // Leaves before the status turns to checking, which would otherwise block later checks with no
    // answer to end it.
    if (!services_.checkUpdate) return;
    setUpdateStatus(UpdateStatus::checking());
    // The answer may come after the model is gone, so the token is tested before any member is
    // used.
    services_.checkUpdate(*url, [alive = std::weak_ptr<int>(alive_), this](UpdateStatus status) {
        if (!alive.lock()) return;
        setUpdateStatus(std::move(status));
        // The time is recorded whatever status came back, so the next automatic check waits a full
        // day after a failed one too.
        Date when = clock();
        setLastUpdateCheck(when);
        if (!preview_) {
            settings_.set("lastUpdateCheck", when);
            settings_.flush();
        }
    });
}

void SettingsModel::openUpdateDownload() {
    if (updateStatus_.kind != UpdateStatus::Kind::available) return;
    // An available update is opened only if Updater::secure() accepts its address.
    if (!Updater::secure(updateStatus_.url)) return;
    services_.openURL(updateStatus_.url);
}

} // namespace kestrove
