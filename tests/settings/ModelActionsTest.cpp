/*
 * Drives a settings model through its actions and checks what reaches the callbacks, the notes and
 * errors, the store and the fake services. A test sets the fixture fields that make() copies, such
 * as the update site, builds the model and then acts on it. Refreshes and login registration wait
 * for the next scheduler turn, and notes and the first update check wait for a set time, so the
 * scheduler has to be moved before their results are read. Update requests stay open until the
 * test calls the callback kept in checks.
 */
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "settings/Updater.h"

using namespace kestrove;
using namespace kestrove::testing;

namespace {
struct ModelActions : ModelFixture {};
} // namespace

TEST_F(ModelActions, RefreshesCoalescePerTurnAndNeedAHost) {
    SettingsModel& m = make();
    int refreshes = 0;
    m.requestRefresh(); // before the host installs its callback: lost
    m.onRefresh = [&] { ++refreshes; };
    scheduler.turn();
    EXPECT_EQ(refreshes, 0);

    // Twenty requests and the setter's own share one queued call. The single request further down
    // then raises the count to 2, which shows that the gate opens again once a refresh has run.
    for (int i = 0; i < 20; ++i) m.requestRefresh();
    m.setSettle(false); // setters refresh through the same gate
    EXPECT_EQ(refreshes, 0) << "nothing runs before the next turn";
    scheduler.turn();
    EXPECT_EQ(refreshes, 1);
    m.requestRefresh();
    scheduler.turn();
    EXPECT_EQ(refreshes, 2);

    m.requestRefresh();
    // This destroys the model while its request is still queued. The reference m dangles from here
    // on, so the rest of the test reads just the counter.
    model.reset(); // a queued refresh of a model that is gone does nothing
    EXPECT_NO_FATAL_FAILURE(scheduler.turn());
    EXPECT_EQ(refreshes, 2);
}

TEST_F(ModelActions, PerformRefusals) {
    // Each row sets the three switches and says whether the action gets through. The yeti needs a
    // running, idle scene; clear passes even when stopped or busy; santa also depends on its own
    // switch. The cable car row is both stopped and busy, so it does not tell which of the two
    // refuses it.
    struct Case {
        WinterAction action;
        bool running, busy, santa;
        bool passes;
    } cases[] = {
        {WinterAction::yeti, true, false, true, true},      {WinterAction::yeti, false, false, true, false},
        {WinterAction::yeti, true, true, true, false},      {WinterAction::clear, false, false, true, true},
        {WinterAction::clear, true, true, true, true},      {WinterAction::santa, true, false, false, false},
        {WinterAction::santa, true, false, true, true},     {WinterAction::snowman, true, false, false, true},
        {WinterAction::cableCar, false, true, true, false},
    };
    SettingsModel& m = make();
    m.setPlowChoice(DesktopChoice::own()); // the scene refuses an absent plow, not the model
    std::vector<WinterAction> passed;
    m.onAction = [&](WinterAction a) { passed.push_back(a); };
    for (const auto& c : cases) {
        // Emptied for each row, so the size below counts this action alone and not those passed by
        // earlier rows.
        passed.clear();
        m.setRunning(c.running);
        m.setBusy(c.busy);
        m.setSantaEnabled(c.santa);
        m.perform(c.action);
        EXPECT_EQ(passed.size(), c.passes ? 1u : 0u)
            << toString(c.action) << " running " << c.running << " busy " << c.busy << " santa " << c.santa;
    }
    // The last row left the model stopped and busy, so both are put right before the plow is
    // tried.
    m.setRunning(true);
    m.setBusy(false);
    passed.clear();
    m.perform(WinterAction::plow);
    EXPECT_EQ(passed, std::vector<WinterAction>{WinterAction::plow});
}

TEST_F(ModelActions, NewerNoteKeepsItsFullTime) {
    SettingsModel& m = make();
    m.note("first");
    // The first note is due to clear at 4 s and the second, set at 3 s, at 7 s. The checks fall at
    // 6.5 s, when a leftover clearing would already have removed the newer note, and at 7.1 s.
    scheduler.advance(3);
    m.note("second");
    scheduler.advance(3.5); // the first note's clearing would have been due at 4 s
    EXPECT_EQ(m.statusNote(), "second");
    scheduler.advance(0.6);
    EXPECT_EQ(m.statusNote(), std::nullopt);
}

TEST_F(ModelActions, ShowSettingsReadsOldSectionNames) {
    SettingsModel& m = make();
    std::vector<std::string> shown;
    m.onSettings = [&](const std::string& s) { shown.push_back(s); };
    // The old name "Toys" is turned into "Scenes" before the callback sees it, while a current
    // name passes through unchanged.
    m.showSettings("Toys");
    m.showSettings("General");
    EXPECT_EQ(shown, (std::vector<std::string>{"Scenes", "General"}));
    EXPECT_EQ(m.selectedSection(), "General");
}

TEST_F(ModelActions, ProtectedAreasAreRelativeToTheirDisplay) {
    SettingsModel& m = make();
    // The display starts at x 1512. The first frame spans 1400 to 1800, which is -112 to 288 on
    // that display, and is cut to 0 to 288. The second ends at x 300, left of the display, and is
    // dropped.
    m.protectedFrames = {CGRect(1400, 100, 400, 300), CGRect(0, 0, 300, 300)};
    // The 24 becomes a full-width strip along the bottom edge, at y 1080 - 24 = 1056, and comes
    // before the window frames in the result.
    auto areas = m.protectedAreas(CGRect(1512, 0, 1920, 1080), 24);
    EXPECT_EQ(areas, (std::vector<CGRect>{CGRect(0, 1056, 1920, 24), CGRect(0, 100, 288, 300)}));
}

TEST_F(ModelActions, DisplayListAndExclusions) {
    displays.show({"DP-1", "DP-2"});
    SettingsModel& m = make();
    ASSERT_EQ(m.screens().size(), 2u);
    EXPECT_EQ(m.screens()[0].id, "output:DP-1");
    // The size in the display's own pixels (Qt's logical pixels times the display's scale).
    EXPECT_EQ(m.screens()[0].detail, "1513 × 982 pixels");
    // The scale is applied before rounding: 1512.6 × 2 = 3025.2 gives 3025, whereas doubling the
    // rounded 1513 would give 3026.
    displays.list[1].pixelRatio = 2;
    m.refreshScreens();
    EXPECT_EQ(m.screens()[1].detail, "3025 × 1964 pixels");
    const std::string a = m.screens()[0].id, b = m.screens()[1].id;

    // The exclusion is held as a set in the model but saved as a list of strings, hence the two
    // types compared here.
    m.toggleScreen(a);
    EXPECT_EQ(m.excluded(), std::set<std::string>{a});
    EXPECT_EQ(std::get<std::vector<std::string>>(store.values()["excluded"]), std::vector<std::string>{a});
    // With a already excluded, b is the last display left, so the toggle is refused and a note
    // explains why.
    m.toggleScreen(b);
    EXPECT_EQ(m.excluded(), std::set<std::string>{a}) << "the last display with snow stays";
    EXPECT_EQ(m.statusNote(), "Leave one display on, or pause Kestrove.");

    // Two sets are at work: the exclusions in force and the ones remembered. With a as the sole
    // display its exclusion is lifted for now but stays remembered, so it applies again once DP-2
    // is back.
    displays.show({"DP-1"}); // only the excluded display is left
    m.refreshScreens();
    EXPECT_TRUE(m.excluded().empty());
    EXPECT_EQ(m.persistedExcluded(), std::set<std::string>{a});
    displays.show({"DP-1", "DP-2"});
    m.refreshScreens();
    EXPECT_EQ(m.excluded(), std::set<std::string>{a}) << "excluded again when the other display returns";

    m.toggleScreen(a);
    EXPECT_TRUE(m.excluded().empty());
    EXPECT_TRUE(std::get<std::vector<std::string>>(store.values()["excluded"]).empty());
}

TEST_F(ModelActions, ErrorsStayApartAndEachIsClearedOnItsOwn) {
    SettingsModel& m = make();
    login.fail = true;
    m.setLaunchAtLogin(true);
    // The login failure is raised during this turn. Running it before raiseError is what puts it
    // first in the list and makes the graphics error the newest.
    scheduler.turn();
    m.raiseError("Graphics unavailable. Restart Kestrove.");
    m.raiseError("Graphics unavailable. Restart Kestrove."); // once per text
    EXPECT_EQ(m.errors(), (std::vector<std::string>{SettingsModel::loginFailureText,
                                                    "Graphics unavailable. Restart Kestrove."}));
    EXPECT_EQ(m.errorBanner(), "Graphics unavailable. Restart Kestrove.") << "the newest";
    m.clearError("Graphics unavailable. Restart Kestrove.");
    EXPECT_EQ(m.errors(), std::vector<std::string>{SettingsModel::loginFailureText});
    m.clearError("not shown"); // nothing to clear
    EXPECT_EQ(m.errors().size(), 1u);
    m.setErrorBanner(std::nullopt); // dismissing everything
    EXPECT_TRUE(m.errors().empty());
    // Of the failures 0 to 19 the last eight are kept, 12 to 19, so the front one is 12.
    for (int i = 0; i < 20; ++i) m.raiseError("failure " + std::to_string(i));
    EXPECT_EQ(m.errors().size(), 8u) << "bounded; the oldest go first";
    EXPECT_EQ(m.errors().front(), "failure 12");
}

TEST_F(ModelActions, LaunchAtLoginRegistersAndReadsTheRealStateBack) {
    SettingsModel& m = make();
    m.setLaunchAtLogin(true);
    EXPECT_EQ(login.calls, 0) << "registered on the next turn";
    scheduler.turn();
    EXPECT_TRUE(login.on);
    EXPECT_TRUE(m.launchAtLogin());
    EXPECT_EQ(m.errorBanner(), std::nullopt);

    // The fake now refuses the change and stays on. The model must go back to showing on, although
    // the user asked for off.
    login.fail = true;
    m.setLaunchAtLogin(false);
    scheduler.turn();
    EXPECT_EQ(m.errorBanner(), SettingsModel::loginFailureText);
    EXPECT_TRUE(m.launchAtLogin()) << "the switch shows the real state";
    EXPECT_EQ(login.calls, 2) << "reading the state back registers nothing";
    // An extra turn gives a registration queued by the read-back the chance to run; the count
    // staying at 2 shows there was none.
    scheduler.turn();
    EXPECT_EQ(login.calls, 2);

    login.fail = false;
    login.on = false; // changed outside the program
    m.refreshLoginStatus();
    scheduler.turn();
    EXPECT_FALSE(m.launchAtLogin());
    EXPECT_EQ(login.calls, 2);
}

TEST_F(ModelActions, LaunchAtLoginSaysWhyNoneCanBeRegistered) {
    SettingsModel& m = make();
    login.reason = "Launch at login needs Kestrove installed.";
    // The reason becomes the error text and setEnabled is not called. The fake would have accepted
    // the call, so the zero count shows that the model asked for the reason first.
    m.setLaunchAtLogin(true);
    scheduler.turn();
    EXPECT_EQ(m.errorBanner(), "Launch at login needs Kestrove installed.");
    EXPECT_FALSE(m.launchAtLogin());
    EXPECT_EQ(login.calls, 0);

    login.on = true; // an entry written earlier can still be removed
    m.refreshLoginStatus();
    // The reason is still set here, but it blocks turning on and not turning off.
    m.setLaunchAtLogin(false);
    scheduler.turn();
    EXPECT_EQ(login.calls, 1);
    EXPECT_FALSE(login.on);
}

TEST_F(ModelActions, OpenDesktopPrivacyShowsTheDesktopFolder) {
    SettingsModel& m = make();
    m.openDesktopPrivacy();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile("/home/user/Desktop")});
}

TEST_F(ModelActions, UpdateCheckSchedule) {
    SettingsModel& m = make();
    // Stops just short of 5 s, then passes it at 5.1 s, to pin down the delay of the first check.
    scheduler.advance(4.9);
    EXPECT_TRUE(checks.empty());
    scheduler.advance(0.2);
    ASSERT_EQ(checks.size(), 1u) << "the first check runs 5 s after start";
    EXPECT_EQ(m.updateStatus().kind, UpdateStatus::Kind::checking);
    m.checkForUpdates(true);
    EXPECT_EQ(checks.size(), 1u) << "one request at a time";
    // Answering the request ends it, which records the check time and lets a later check start.
    checks[0](UpdateStatus::upToDate("1.0.0"));
    EXPECT_EQ(m.updateStatus(), UpdateStatus::upToDate("1.0.0"));
    EXPECT_EQ(m.lastUpdateCheck(), clock.now());
    EXPECT_EQ(store.date("lastUpdateCheck"), clock.now());

    clock.advance(23 * 3600);
    m.checkForUpdates(false);
    EXPECT_EQ(checks.size(), 1u) << "an automatic check waits a day";
    m.checkForUpdates(true);
    EXPECT_EQ(checks.size(), 2u) << "a manual check always runs";
    // The second request has to be answered too, or the check below would be held back as a second
    // one in flight.
    checks[1](UpdateStatus::unavailable("x"));

    // The time since this check comes out as minus three days, which a plain "less than a day ago"
    // test would take as recent.
    m.setLastUpdateCheck(addingSeconds(clock.now(), 3 * 86400)); // a clock that was set back
    m.checkForUpdates(false);
    EXPECT_EQ(checks.size(), 3u) << "a check dated in the future is due";
}

TEST_F(ModelActions, UpdateCheckWithoutASiteAndOpeningDownloads) {
    // Has to be set before make(), which copies the site into the services.
    site = "http://updates.example/"; // not https: no site
    SettingsModel& m = make();
    std::optional<Date> before = addingSeconds(clock.now(), -5);
    // A known earlier time, so the test can show that a check refused for want of a site does not
    // count as one made.
    m.setLastUpdateCheck(before);
    m.checkForUpdates(true);
    EXPECT_TRUE(checks.empty());
    EXPECT_EQ(m.updateStatus(), UpdateStatus::unavailable(Updater::invalidMessage));
    EXPECT_EQ(m.lastUpdateCheck(), before);

    // This address differs from the accepted one below just by its user part, and that is enough
    // to refuse it. The up-to-date status after it carries no download, so nothing opens there
    // either.
    m.setUpdateStatus(UpdateStatus::available("2.0.0", QUrl("https://user@updates.example/k.tar"), {}));
    m.openUpdateDownload();
    m.setUpdateStatus(UpdateStatus::upToDate("1.0.0"));
    m.openUpdateDownload();
    EXPECT_TRUE(opened.empty());
    m.setUpdateStatus(UpdateStatus::available("2.0.0", QUrl("https://updates.example/k.tar"), {}));
    m.openUpdateDownload();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://updates.example/k.tar")});
}
