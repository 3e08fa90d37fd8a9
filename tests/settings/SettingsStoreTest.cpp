/*
 * Drives the settings model over a store and checks how it loads, migrates, writes late and
 * resets. The SettingsStore tests use a store that logs its writes and a clock moved by hand, so a
 * setter's effect on the store shows once the clock has moved or persist() is called. The
 * SettingsFile tests put a real JSON file into a temporary directory, let a model work on it and
 * read the result through another JsonStore. Whatever a test wants loaded has to be in place
 * before the model is made, as loading and migration run at that point.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>

#include "core/Log.h"
#include "platform/files/JsonStore.h"

#include "ModelFixture.h"

using namespace kestrove;
using namespace kestrove::testing;

namespace {
// Adds nothing to ModelFixture; it only gives these tests a suite name of their own.
struct SettingsStore : ModelFixture {};

// A model's services over a settings file: a clock driven by hand, no update checks.
SettingsModel::Services fileServices(ManualScheduler& scheduler) {
    SettingsModel::Services s;
    // Borrowed, not owned: the scheduler has to outlive the model, so the tests declare it before
    // the model.
    s.scheduler = &scheduler;
    s.calendar = [] { return Calendar(testZone()); };
    // Drops the callback, so no answer of an update check reaches the model and no network is
    // needed.
    s.checkUpdate = [](const QUrl&, std::function<void(UpdateStatus)>) {};
    return s;
}
} // namespace

TEST_F(SettingsStore, EmptyStoreLoadsDefaultsAndFirstWriteHoldsOnlyTheUnregisteredKeys) {
    SettingsModel& m = make();
    EXPECT_TRUE(m.running());
    EXPECT_DOUBLE_EQ(m.amount(), 0.48);
    EXPECT_DOUBLE_EQ(m.toyScale(), 0.9);
    EXPECT_DOUBLE_EQ(m.volume(), 0.24);
    EXPECT_EQ(m.fps(), 30);
    EXPECT_EQ(m.snowDayIdle(), 3);
    EXPECT_EQ(m.wallpaper(), DesktopChoice::theme());
    EXPECT_FALSE(m.behind());
    EXPECT_FALSE(m.musicLights());
    EXPECT_EQ(m.atmosphere(), AtmosphereMode::automatic);
    EXPECT_EQ(m.pinnedScene(), std::nullopt);
    EXPECT_TRUE(m.excluded().empty());
    EXPECT_EQ(m.selectedSection(), "Scenes");
    // A leading dash marks a removal, logged even though the key was absent. The version mark
    // comes last, after the old keys are gone.
    EXPECT_EQ(store.writes, (std::vector<std::string>{"-sceneLights", "-changesWallpaper", "-changesFolders",
                                                      "-hasChosenScene", "-desktopFolderTheme",
                                                      "-restoreDecorOnQuit", "defaultsVersion"}))
        << "an empty store only migrates";

    forgetWrites();
    // sceneMode, pinnedScene and excluded have no registered default, so the first persist()
    // stores them although nothing was changed. Settings that equal their default stay out of the
    // store.
    m.persist();
    // Sorted because the set of keys matters here, not the order in which persist() writes them.
    std::sort(store.writes.begin(), store.writes.end());
    EXPECT_EQ(store.writes, (std::vector<std::string>{"excluded", "pinnedScene", "sceneMode"}));
    auto values = store.values();
    EXPECT_EQ(std::get<std::string>(values["sceneMode"]), "automatic");
    // No pin is stored as an empty text, which LoadRules shows being read back as none.
    EXPECT_EQ(std::get<std::string>(values["pinnedScene"]), "");
    EXPECT_TRUE(std::get<std::vector<std::string>>(values["excluded"]).empty());

    forgetWrites();
    // The three keys already hold what they would be given again, so they are skipped this time.
    m.persist();
    EXPECT_TRUE(store.writes.empty()) << "a second write with nothing changed writes nothing";
}

// Stores one raw value per case and asks a freshly loaded model what it made of it. Numbers out of
// range move to the nearer limit (scale 2 gives 1.5, scale 0.2 gives 0.7) and numbers that are not
// finite give the default. A value of another kind does not: amount "lots" loads as 0, not 0.48,
// and running "yes" as false. The frame rate is matched, not clamped, so 45 falls back to 30.
TEST_F(SettingsStore, LoadRules) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* key;
        // The kind counts as well as the value. Desktop choices are stored as an integer: 3 is
        // pick(3), -2 is own, and a lower number such as -7 also loads as own.
        StoreValue stored;
        // Takes a const model, so the generic lambdas below can ask it but not change it.
        std::function<bool(const SettingsModel&)> holds;
        const char* what;
    } cases[] = {
        {"fps", std::int64_t{45}, [](auto& m) { return m.fps() == 30; }, "fps 45 → 30"},
        {"fps", std::int64_t{24}, [](auto& m) { return m.fps() == 24; }, "fps 24"},
        {"fps", std::int64_t{60}, [](auto& m) { return m.fps() == 60; }, "fps 60"},
        {"fps", std::string("60"), [](auto& m) { return m.fps() == 30; }, "fps of another kind"},
        {"scale", 2.0, [](auto& m) { return m.toyScale() == 1.5; }, "scale 2 → 1.5"},
        {"scale", 0.2, [](auto& m) { return m.toyScale() == 0.7; }, "scale 0.2 → 0.7"},
        {"scale", inf, [](auto& m) { return m.toyScale() == 0.9; }, "scale not finite → default"},
        {"amount", std::int64_t{-1}, [](auto& m) { return m.amount() == 0; }, "amount -1 → 0"},
        {"amount", std::string("lots"), [](auto& m) { return m.amount() == 0; }, "amount not a number → 0"},
        {"amount", nan, [](auto& m) { return m.amount() == 0.48; }, "amount NaN → default"},
        {"volume", 7.5, [](auto& m) { return m.volume() == 1; }, "volume clamped"},
        {"sceneMode", std::string("manual"), [](auto& m) { return m.atmosphere() == AtmosphereMode::quiet; },
         "manual → quiet"},
        {"sceneMode", std::string("quiet"), [](auto& m) { return m.atmosphere() == AtmosphereMode::quiet; },
         "quiet"},
        {"sceneMode", std::string("Automatic"),
         [](auto& m) { return m.atmosphere() == AtmosphereMode::automatic; }, "case matters"},
        {"wallpaperChoice", std::int64_t{-7}, [](auto& m) { return m.wallpaper() == DesktopChoice::own(); },
         "-7 → own"},
        {"wallpaperChoice", std::int64_t{3}, [](auto& m) { return m.wallpaper() == DesktopChoice::pick(3); },
         "3 → pick(3)"},
        {"petChoice", std::int64_t{-2}, [](auto& m) { return !m.resolvedPet(); }, "own pet is off"},
        {"pinnedScene", std::string("cocoa"),
         [](auto& m) {
             // Asked twice: the pin must be held as a setting and must also decide the scene in
             // effect.
             return m.pinnedScene() == HolidayScene::cocoa && m.currentScene() == HolidayScene::cocoa;
         },
         "pinned cocoa"},
        {"pinnedScene", std::string(""), [](auto& m) { return !m.pinnedScene(); }, "empty pin → none"},
        {"pinnedScene", std::string("Cocoa"), [](auto& m) { return !m.pinnedScene(); }, "unknown pin → none"},
        {"selectedSection", std::string("Toys"), [](auto& m) { return m.selectedSection() == "Scenes"; },
         "Toys → Scenes"},
        {"selectedSection", std::string("Desktop"), [](auto& m) { return m.selectedSection() == "Desktop"; },
         "Desktop"},
        {"snowDayIdle", std::int64_t{-5}, [](auto& m) { return m.snowDayIdle() == 0; }, "idle -5 → 0"},
        {"snowDayIdle", std::int64_t{99999999999}, [](auto& m) { return m.snowDayIdle() == 1440; },
         "idle capped at a day"},
        {"snowDayIdle", inf, [](auto& m) { return m.snowDayIdle() == 3; }, "idle not finite → default"},
        {"running", std::string("yes"), [](auto& m) { return !m.running(); }, "Bool of another kind → false"},
        {"lastUpdateCheck", std::string("2026-01-01"), [](auto& m) { return !m.lastUpdateCheck(); },
         "not a date → none"},
        {"excluded", std::vector<std::string>{"b", "a"},
         [](auto& m) {
             // The model holds a set, so the stored order b, a plays no part.
             return m.persistedExcluded() == std::set<std::string>{"a", "b"};
         },
         "excluded list"},
    };
    for (const auto& c : cases) {
        // The previous case's model goes before the store is emptied, so it cannot react to the
        // next case's values.
        model.reset();
        for (const auto& [key, value] : store.values()) store.remove(key);
        // Marks the store as already migrated. Without it make() would migrate in each case and
        // mix its own removals and writes with the value under test.
        store.set("defaultsVersion", std::int64_t{4});
        store.set(c.key, c.stored);
        EXPECT_TRUE(c.holds(make())) << c.what;
    }
}

// Gives each setter a value that differs from the default and lies within the limits, such as
// amount 0.3, scale 1.2 and fps 60. Otherwise the skipping of defaults or the clamping could hide
// a setting that is not stored.
TEST_F(SettingsStore, EverySettingChangedIsWrittenAndReadBack) {
    SettingsModel& m = make();
    m.setRunning(false);
    m.setAmount(0.3);
    m.setToyScale(1.2);
    m.setSettle(false);
    m.setBehind(true);
    m.setSound(false);
    m.setVolume(0.7);
    m.setBatterySaver(false);
    m.setPauseFullscreen(false);
    m.setFps(60);
    m.setSnowDayIdle(15);
    m.setWallpaper(DesktopChoice::pick(2));
    m.setFolders(DesktopChoice::own());
    m.setPetChoice(DesktopChoice::pick(1));
    m.setYetiChoice(DesktopChoice::own());
    m.setSnowmanChoice(DesktopChoice::pick(3));
    m.setPlowChoice(DesktopChoice::pick(4));
    m.setSantaEnabled(false);
    m.setCableCarEnabled(false);
    m.setTreeEnabled(false);
    m.setWindowLights(false);
    m.setFrostEnabled(false);
    m.setCalmWhileWorking(false);
    m.setAutoCheckUpdates(false);
    m.setMusicLights(true);
    // Drops the migration's entries from the log, so that the count below covers persist() alone.
    forgetWrites();
    m.persist();
    // The 25 setters above, plus sceneMode, pinnedScene and excluded, which are written although
    // unchanged, make 28.
    EXPECT_EQ(store.writes.size(), 28u)
        << "every stored setting differs from its default, and the three others";

    // A second model on the same store: what it reports differs from the defaults only if it was
    // stored. The first model's reference is not used from here on.
    SettingsModel& r = make();
    EXPECT_FALSE(r.running());
    EXPECT_DOUBLE_EQ(r.amount(), 0.3);
    EXPECT_DOUBLE_EQ(r.toyScale(), 1.2);
    EXPECT_FALSE(r.settle());
    EXPECT_TRUE(r.behind());
    EXPECT_FALSE(r.sound());
    EXPECT_DOUBLE_EQ(r.volume(), 0.7);
    EXPECT_FALSE(r.batterySaver());
    EXPECT_FALSE(r.pauseFullscreen());
    EXPECT_EQ(r.fps(), 60);
    EXPECT_EQ(r.snowDayIdle(), 15);
    EXPECT_EQ(r.wallpaper(), DesktopChoice::pick(2));
    EXPECT_EQ(r.folders(), DesktopChoice::own());
    EXPECT_EQ(r.petChoice(), DesktopChoice::pick(1));
    EXPECT_EQ(r.yetiChoice(), DesktopChoice::own());
    EXPECT_EQ(r.snowmanChoice(), DesktopChoice::pick(3));
    EXPECT_EQ(r.plowChoice(), DesktopChoice::pick(4));
    EXPECT_FALSE(r.santaEnabled());
    EXPECT_FALSE(r.cableCarEnabled());
    EXPECT_FALSE(r.treeEnabled());
    EXPECT_FALSE(r.windowLights());
    EXPECT_FALSE(r.frostEnabled());
    EXPECT_FALSE(r.calmWhileWorking());
    EXPECT_FALSE(r.autoCheckUpdates());
    EXPECT_TRUE(r.musicLights());
}

// Starts at version 2 with the old on/off keys. changesWallpaper false turns into wallpaperChoice
// -2, which loads as own, while changesFolders true writes no folderChoice. A stored snowDayIdle
// of 0 is removed so that the default of 3 takes over, although at version 4 zero is an ordinary
// value, as LoadRules shows for -5.
TEST_F(SettingsStore, MigratesOnceToVersionFour) {
    store.set("defaultsVersion", std::int64_t{2});
    store.set("changesWallpaper", false);
    store.set("changesFolders", true);
    store.set("snowDayIdle", std::int64_t{0});
    store.set("sceneLights", true);
    store.set("hasChosenScene", true);
    store.set("filmRemote", true);
    SettingsModel& m = make();
    // Taken after make(), since the migration changes the store while the model loads.
    auto values = store.values();
    EXPECT_EQ(std::get<std::int64_t>(values["wallpaperChoice"]), -2);
    EXPECT_FALSE(values.count("folderChoice")) << "a true changesFolders keeps the default";
    EXPECT_FALSE(values.count("snowDayIdle"));
    EXPECT_EQ(m.snowDayIdle(), 3);
    EXPECT_EQ(m.wallpaper(), DesktopChoice::own());
    for (const char* gone : {"changesWallpaper", "changesFolders", "sceneLights", "hasChosenScene"})
        EXPECT_FALSE(values.count(gone)) << gone;
    EXPECT_EQ(std::get<std::int64_t>(values["defaultsVersion"]), 4);
    EXPECT_TRUE(std::get<bool>(values["filmRemote"])) << "keys of others stay";

    // Stores the three keys without a default first. Otherwise the second launch would write them
    // and the log could not stay empty.
    m.persist();
    forgetWrites();
    make();
    // One second is well past the 105 ms delay, so a write planned while loading would show by
    // now. The next call goes through the fixture's model, which is the one from the second
    // make().
    scheduler.advance(1);
    model->persist();
    EXPECT_TRUE(store.writes.empty()) << "a second launch changes nothing";
}

// Shows that each change restarts the wait. The loop takes 60 × 1.6 ms = 96 ms; after another 100
// ms the first change is 196 ms old, but the last only 101.6 ms, so nothing is written yet. Ten
// more milliseconds make that 111.6 ms, and one write goes out with the last value, 0.01 × 59 =
// 0.59.
TEST_F(SettingsStore, ManyChangesWithinAMomentGiveOneWrite) {
    SettingsModel& m = make();
    forgetWrites();
    for (int i = 0; i < 60; ++i) {
        m.setAmount(0.01 * i);
        scheduler.advance(0.0016); // sixty changes within 100 ms
    }
    scheduler.advance(0.1);
    EXPECT_TRUE(store.writes.empty()) << "the write waits 105 ms after the last change";
    scheduler.advance(0.01);
    EXPECT_EQ(std::count(store.writes.begin(), store.writes.end(), "amount"), 1);
    EXPECT_DOUBLE_EQ(std::get<double>(store.values()["amount"]), 0.59);

    // Any announced change restarts the window; the write after it costs nothing.
    forgetWrites();
    m.setBusy(true);
    scheduler.advance(0.2);
    // The delayed write is due by now, 200 ms after the change, but amount equals what is stored
    // and is left out.
    EXPECT_EQ(std::count(store.writes.begin(), store.writes.end(), "amount"), 0);
}

// Setters keep the same limits as loading, but NaN is treated differently: setAmount turns it into
// 0, while a stored NaN loads as the default 0.48.
TEST_F(SettingsStore, SettersClampValuesFromOutside) {
    SettingsModel& m = make();
    m.setSnowDayIdle(-4);
    EXPECT_EQ(m.snowDayIdle(), 0);
    m.setSnowDayIdle(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(m.snowDayIdle(), 1440);
    // 1440 minutes × 60. The seconds have to come from the clamped minutes, as the number passed
    // in would overflow when multiplied.
    EXPECT_EQ(m.snowDayIdleSeconds(), 86400);
    m.setFps(45);
    EXPECT_EQ(m.fps(), 30);
    m.setAmount(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(m.amount(), 0);
    m.setToyScale(9);
    EXPECT_EQ(m.toyScale(), 1.5);
}

TEST_F(SettingsStore, ResetKeepsLaunchAtLoginAndReplaysTheScene) {
    login.on = true;
    // Stored values and displays have to be set before make(), which reads them.
    store.set("petChoice", std::int64_t{2});
    store.set("excluded", std::vector<std::string>{"output:DP-2"});
    displays.show({"DP-1", "DP-2"});
    SettingsModel& m = make();
    // Asserted, because the checks after the reset would say little if these two did not hold
    // before it.
    ASSERT_TRUE(m.launchAtLogin());
    ASSERT_EQ(m.excluded(), std::set<std::string>{"output:DP-2"});
    m.setAmount(0.9);
    m.setYetiChoice(DesktopChoice::own());
    std::vector<std::optional<int>> picks;
    // Installed after loading and after the setters, so picks holds the reset's calls alone.
    m.onFolderPick = [&](std::optional<int> n) { picks.push_back(n); };
    // Also taken after the setters: the reset as a whole must raise it by exactly 1, however many
    // settings it puts back.
    int revision = m.program.revision;

    m.resetToDefaults();
    EXPECT_TRUE(m.launchAtLogin());
    EXPECT_TRUE(m.excluded().empty());
    EXPECT_TRUE(m.persistedExcluded().empty());
    EXPECT_EQ(m.petChoice(), DesktopChoice::theme());
    EXPECT_EQ(m.yetiChoice(), DesktopChoice::theme());
    // With the choice back at theme, the skin follows the scene in effect.
    EXPECT_EQ(m.program.yetiSkin, index(m.currentScene()));
    EXPECT_DOUBLE_EQ(m.amount(), 0.48);
    EXPECT_EQ(m.program.revision, revision + 1);
    EXPECT_EQ(picks, (std::vector<std::optional<int>>{index(m.currentScene())}));
    EXPECT_EQ(m.statusNote(), "Restored default settings.");
    // The clock has not moved since the reset, so this cannot be the delayed write. -1 is the
    // stored form of theme.
    EXPECT_EQ(store.integer("petChoice"), -1) << "the reset is written at once";
    // The note lasts about four seconds: it is still there after 3.9 and gone after 4.1.
    scheduler.advance(3.9);
    EXPECT_EQ(m.statusNote(), "Restored default settings.");
    scheduler.advance(0.2);
    EXPECT_EQ(m.statusNote(), std::nullopt);
    EXPECT_EQ(login.calls, 0) << "launch at login is left alone";
}

// Sets the preview flag before make() and tries both ways into the store: persist() called
// directly, and the delayed write, long due after ten seconds.
TEST_F(SettingsStore, PreviewWritesNothing) {
    preview = true;
    store.set("defaultsVersion", std::int64_t{1});
    store.set("sceneLights", true);
    SettingsModel& m = make();
    // Clears the log but not the values, so a migration inside make() would still show below as a
    // missing sceneLights.
    forgetWrites();
    m.setAmount(0.1);
    m.persist();
    scheduler.advance(10);
    EXPECT_TRUE(store.writes.empty());
    EXPECT_TRUE(store.values().count("sceneLights")) << "no migration for a preview";
    EXPECT_TRUE(checks.empty()) << "no update check for a preview";
}

// The text breaks off after the fps key. Although amount 0.1 stands complete before the break, the
// model gets 0.48: a damaged file is dropped as a whole, not used in part.
TEST(SettingsFile, DamagedFileIsReportedThroughTheNoteAndDefaultsApply) {
    QTemporaryDir dir;
    std::string path = (dir.path() + "/settings.json").toStdString();
    {
        // The inner block closes the file, so its bytes are written out before JsonStore reads
        // them.
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"amount\": 0.1, \"fps\": ");
    }
    setLogSink([](std::string_view) {});
    JsonStore file(path);
    setLogSink(nullptr);
    ManualScheduler scheduler;
    const SettingsModel::Services s = fileServices(scheduler);
    SettingsModel m(file, false, s);
    EXPECT_DOUBLE_EQ(m.amount(), 0.48);
    EXPECT_EQ(m.statusNote(), SettingsModel::damagedStoreText);
    m.setFps(60);
    // Past the 105 ms delay, so the change has reached the file.
    scheduler.advance(0.2);
    JsonStore reread(path);
    EXPECT_EQ(reread.integer("fps"), 60) << "the next write makes a sound file again";
    // The migration ran over the empty values at load, and its version mark gets into the file
    // with this write.
    EXPECT_EQ(reread.integer("defaultsVersion"), 4);
}

// Follows one model while its file turns from unreadable to readable, back again, and readable
// once more. A write must read the file first and add only the settings changed since loading; if
// it cannot read, it leaves the file alone and keeps the changes for a later write.
TEST(SettingsFile, AFileThatCantBeReadIsToldAndOnlyTheChangesMadeSinceAreWritten) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/settings.json";
    const std::string path = file.toStdString();
    ASSERT_TRUE(QFile::link(file, file)); // there, and unreadable (a link to itself)
    setLogSink([](std::string_view) {});
    JsonStore store(path);
    ManualScheduler scheduler;
    const SettingsModel::Services s = fileServices(scheduler);
    {
        SettingsModel m(store, false, s);
        EXPECT_EQ(m.errors(), std::vector<std::string>{SettingsModel::unreadableStoreText});
        EXPECT_DOUBLE_EQ(m.amount(), 0.48);
        // The attempt after 0.2 s fails, so 0.3 stays pending until a write can read the file.
        m.setAmount(0.3);
        scheduler.advance(0.2);
        EXPECT_EQ(QFileInfo(file).symLinkTarget(), file) << "nothing replaces what could not be read";

        // The file comes back with the user's settings and another writer's keys.
        QFile::remove(file);
        {
            // This content differs from the defaults the model runs on and is still at version 2,
            // so a full write of the model's state or a late migration would show in it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(R"({"sceneMode": "quiet", "excluded": ["HDMI-1"], "fps": 60, "filmRemote": true,
                        "defaultsVersion": 2, "changesWallpaper": false})");
        }
        // A further change starts the next write, which carries both the pending amount and this
        // one.
        m.setSound(false);
        scheduler.advance(0.2);
        EXPECT_TRUE(m.errors().empty()) << "told no longer once the file is read again";

        // Unreadable while running: told once; a dismissal holds while it stays so.
        const QString moved = dir.path() + "/kept.json";
        // The good file is put aside whole, so that it can come back later with its contents.
        ASSERT_TRUE(QFile::rename(file, moved));
        ASSERT_TRUE(QFile::link(file, file));
        m.setVolume(0.5);
        scheduler.advance(0.2);
        EXPECT_EQ(m.errors(), std::vector<std::string>{SettingsModel::unreadableStoreText});
        m.clearError(SettingsModel::unreadableStoreText);
        // The same failure again after the dismissal; it must not bring the message back.
        m.setVolume(0.6);
        scheduler.advance(0.2);
        EXPECT_TRUE(m.errors().empty());
        QFile::remove(file);
        ASSERT_TRUE(QFile::rename(moved, file));
        // With the file back, 0.7 is stored in place of 0.5 and 0.6, which could not be written.
        m.setVolume(0.7);
        scheduler.advance(0.2);
    }
    // Left in place until the model is gone, as failing reads and writes may log as well.
    setLogSink(nullptr);
    JsonStore reread(path);
    EXPECT_DOUBLE_EQ(reread.number("amount"), 0.3) << "the change made while unreadable";
    EXPECT_FALSE(reread.boolean("sound"));
    EXPECT_EQ(reread.string("sceneMode"), "quiet")
        << "the defaults in use did not replace what the file held";
    EXPECT_EQ(reread.stringList("excluded"), std::vector<std::string>{"HDMI-1"});
    EXPECT_EQ(reread.integer("fps"), 60);
    EXPECT_TRUE(reread.boolean("filmRemote"));
    // Migration belongs to loading, when nothing could be read. At version 2 the file can still be
    // migrated by a later launch.
    EXPECT_EQ(reread.integer("defaultsVersion"), 2) << "not migrated unread";
    EXPECT_TRUE(reread.contains("changesWallpaper"));
    EXPECT_DOUBLE_EQ(reread.number("volume"), 0.7);
}

TEST(SettingsFile, AValueTheFileHasNoRoomForIsAFailedWrite) {
    // A file at its size limit: the new snowfall does not fit, and the caller must hear so.
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/settings.json").toStdString();
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Version 4 keeps the migration from adding changes of its own.
        const QByteArray head = R"({"defaultsVersion":4,"pad":")", tail = "\"}";
        // Pads the file to 4 bytes below the limit, so it still loads, while "amount":0.31 alone
        // takes 13 characters.
        f.write(head + QByteArray(JsonStore::maxFileSize - head.size() - tail.size() - 4, 'x') + tail);
    }
    setLogSink([](std::string_view) {});
    JsonStore store(path);
    ManualScheduler scheduler;
    const SettingsModel::Services s = fileServices(scheduler);
    SettingsModel m(store, false, s);
    m.setAmount(0.31);
    EXPECT_FALSE(m.persist());
    // A new store reads the disk, not the values held by the store whose write failed.
    EXPECT_FALSE(JsonStore(path).contains("amount"));
    setLogSink(nullptr);
}
