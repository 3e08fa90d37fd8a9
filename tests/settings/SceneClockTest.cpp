/*
 * Checks what the settings model derives from a moment in time and the user's choices: the scene,
 * its dressing, the New Year countdown, the Christmas flags, costumes and pictures. Tests pass a
 * time and a calendar to updateClock and then read the model together with its program, which must
 * agree. A pinned scene takes precedence over the one picked by date, so tests that depend on the
 * date clear the pin first. The last test covers the choices themselves, with their saving and
 * refreshing.
 */
#include <gtest/gtest.h>

#include "ModelFixture.h"

using namespace kestrove;
using namespace kestrove::testing;

namespace {
struct SceneClock : ModelFixture {};

// Compares the four fields one by one, so a dressing counts as the same when picture, snowfall,
// wind and night all match.
bool sameDressing(const holiday::Dressing& a, const holiday::Dressing& b) {
    return a.wallpaper == b.wallpaper && a.snowfall == b.snowfall && a.wind == b.wind && a.night == b.night;
}
} // namespace

TEST_F(SceneClock, DatesAroundChristmasAndTheNewYear) {
    struct Case {
        Date at;
        // Empty lets the date and hour choose the scene.
        std::optional<HolidayScene> pinned;
        HolidayScene scene;
        // True when the New Year dressing replaces the scene's own. The pinned robin at 20:00
        // keeps its own dressing although the countdown is running.
        bool newYearDressing;
        // Seconds from midnight, negative before it: 18:00 gives -6 × 3600 and 00:30 gives 1800.
        // It is empty at 17:59 and again at 01:00, so the countdown covers the hours between 18:00
        // and 01:00.
        std::optional<double> midnight;
        // In late December this is the coming year, but on 1 November 2027 it is still 2027, so it
        // is not simply the year of the next 1 January.
        int newYear;
        // The eve begins at 17:00 on 24 December and gives way to the day at midnight. Over is set
        // from 7 January, still holds on 31 October and is off again on 1 November.
        bool eve, day, over;
    } cases[] = {
        {localDate(2026, 12, 31, 17, 59), {}, HolidayScene::village, false, {}, 2027, false, false, false},
        {localDate(2026, 12, 31, 18, 0),
         {},
         HolidayScene::village,
         true,
         -6 * 3600.0,
         2027,
         false,
         false,
         false},
        {localDate(2026, 12, 31, 20, 0), HolidayScene::robin, HolidayScene::robin, false, -4 * 3600.0, 2027,
         false, false, false},
        {localDate(2027, 1, 1, 0, 30), {}, HolidayScene::village, true, 1800.0, 2027, false, false, false},
        {localDate(2027, 1, 1, 1, 0), {}, HolidayScene::globe, false, {}, 2027, false, false, false},
        {localDate(2026, 12, 24, 16, 59), {}, HolidayScene::village, false, {}, 2027, false, false, false},
        {localDate(2026, 12, 24, 17, 0), {}, HolidayScene::village, false, {}, 2027, true, false, false},
        {localDate(2026, 12, 25, 0, 0), {}, HolidayScene::globe, false, {}, 2027, false, true, false},
        {localDate(2026, 12, 25, 23, 59), {}, HolidayScene::globe, false, {}, 2027, false, true, false},
        {localDate(2027, 1, 6, 12), {}, HolidayScene::robin, false, {}, 2027, false, false, false},
        {localDate(2027, 1, 7, 12), {}, HolidayScene::robin, false, {}, 2027, false, false, true},
        {localDate(2027, 10, 31, 7), {}, HolidayScene::express, false, {}, 2027, false, false, true},
        {localDate(2027, 11, 1, 19), {}, HolidayScene::cocoa, false, {}, 2027, false, false, false},
    };
    SettingsModel& m = make();
    for (const auto& c : cases) {
        // One model serves all rows, so the pin is set even when empty; otherwise robin would
        // carry over into the rows after it.
        m.setPinnedScene(c.pinned);
        m.updateClock(c.at, Calendar(testZone()));
        // Names the row by its local time in failure messages, since the rows have no titles.
        std::string when =
            QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(c.at.time_since_epoch()).count(),
                testZone())
                .toString(Qt::ISODate)
                .toStdString();
        EXPECT_EQ(m.currentScene(), c.scene) << when;
        EXPECT_EQ(m.program.scene, c.scene) << when;
        // The scene stays the village even under the New Year dressing, so the expected dressing
        // is chosen apart from the scene.
        holiday::Dressing want = c.newYearDressing ? holiday::newYearDressing : holiday::dressing(c.scene);
        EXPECT_TRUE(sameDressing(m.dressing(), want)) << when;
        EXPECT_EQ(m.program.night, want.night) << when;
        EXPECT_EQ(m.program.midnight, c.midnight) << when;
        EXPECT_EQ(m.program.newYear, c.newYear) << when;
        EXPECT_EQ(m.program.christmasEve, c.eve) << when;
        EXPECT_EQ(m.program.christmasDay, c.day) << when;
        EXPECT_EQ(m.program.christmasOver, c.over) << when;
    }
}

TEST_F(SceneClock, LocalTimeComesFromTheCalendarsZone) {
    SettingsModel& m = make();
    Date instant = localDate(2026, 12, 31, 17, 30); // 16:30 UTC
    m.updateClock(instant, Calendar(testZone()));
    EXPECT_EQ(m.program.midnight, std::nullopt);
    // The same instant is now past 18:00 on the local clock, so the countdown appears: 19:30 is
    // 4.5 hours before midnight.
    m.updateClock(instant, Calendar(QTimeZone(3 * 3600))); // 19:30 three hours east of UTC
    ASSERT_TRUE(m.program.midnight);
    EXPECT_DOUBLE_EQ(*m.program.midnight, -4.5 * 3600);
    // 31 December 2026 is day 365 of its year, and 365 % 7 is 1.
    EXPECT_EQ(m.program.day, 365 % 7);
}

TEST_F(SceneClock, CostumesWallpaperAndFolders) {
    SettingsModel& m = make();
    m.chooseScene(HolidayScene::cocoa);
    // Pet picks are clamped: 9 comes out as 4, both in the model and in the program. The yeti's
    // own() choice gives no skin at all.
    m.setPetChoice(DesktopChoice::pick(9));
    m.setYetiChoice(DesktopChoice::own());
    EXPECT_EQ(m.resolvedPet(), 4);
    EXPECT_EQ(m.program.petSkin, 4);
    EXPECT_EQ(m.program.yetiSkin, std::nullopt);
    EXPECT_EQ(m.resolvedSnowman(), 3) << "theme follows the scene";
    EXPECT_EQ(m.wantedWallpaper(), 4);
    EXPECT_EQ(m.wantedFolders(), 3);
    m.setWallpaper(DesktopChoice::pick(11));
    EXPECT_EQ(m.wantedWallpaper(), 11) << "a picture pick is not clamped";
    m.setFolders(DesktopChoice::own());
    EXPECT_EQ(m.wantedFolders(), std::nullopt);

    // The pin has to go first, because a pinned scene keeps its own dressing on New Year's Eve.
    // The wallpaper also goes back to theme below, or the pick of 11 would still win.
    m.chooseScene(std::nullopt);
    m.updateClock(localDate(2026, 12, 31, 21), Calendar(testZone()));
    m.setWallpaper(DesktopChoice::theme());
    EXPECT_EQ(m.wantedWallpaper(), 6) << "the New Year picture";
}

TEST_F(SceneClock, ChoosingScenesAndModes) {
    SettingsModel& m = make();
    int refreshes = 0;
    m.onRefresh = [&] { ++refreshes; };
    int revision = m.program.revision;
    // Stopped on purpose, so that choosing a scene can be seen to start it again. Both changes
    // fall in one turn and give one refresh.
    m.setRunning(false);
    m.chooseScene(HolidayScene::globe);
    EXPECT_EQ(m.currentScene(), HolidayScene::globe);
    EXPECT_EQ(m.program.revision, revision + 1);
    EXPECT_TRUE(m.running()) << "replaying resumes";
    EXPECT_EQ(std::get<std::string>(store.values()["pinnedScene"]), "globe");
    scheduler.turn();
    EXPECT_EQ(refreshes, 1);

    // Clears the list of writes, so that an empty list afterwards means that choosing the mode
    // already in force saved nothing.
    forgetWrites();
    m.chooseMode(AtmosphereMode::automatic); // already in force
    scheduler.turn();
    EXPECT_TRUE(store.writes.empty());
    EXPECT_EQ(refreshes, 1);

    // Turning surprises off is the same as choosing the quiet mode, so it is saved under the
    // mode's key.
    m.setSurprises(false);
    EXPECT_EQ(m.atmosphere(), AtmosphereMode::quiet);
    EXPECT_EQ(m.program.mode, AtmosphereMode::quiet);
    EXPECT_EQ(std::get<std::string>(store.values()["sceneMode"]), "quiet");

    // Set by hand as if work had been noticed. Turning the calming off must bring it back to 0 at
    // once, with no scheduler turn in between.
    m.program.workFocus = 0.8;
    m.setCalmWhileWorking(false);
    EXPECT_EQ(m.program.workFocus, 0);
    EXPECT_FALSE(m.program.calmWhileWorking);
}
