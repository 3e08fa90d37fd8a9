/*
 * Checks the text commands from splitting to effect. The plain tests cover how text is split and
 * which text is accepted at all; the fixture's tests send whole commands through
 * runRemoteCommand() and read the outcome from the model, the window counters or the store.
 * Commands in one test act on the same model, so their order matters.
 */
#include "app/RemoteCommands.h"

#include "../settings/ModelFixture.h"
#include "settings/TextNumbers.h"

namespace kestrove::testing {
namespace {

struct RemoteCommands : ModelFixture {
    int hides = 0, shows = 0;
    RemoteWindows windows{[this] { ++hides; }, [this] { ++shows; }};
    // Dereferences the model, so a test calls make() before its first send().
    void send(std::string_view text) { runRemoteCommand(text, *model, windows); }
};

// An empty piece before the first colon is dropped and the rest becomes the command without
// another split: "::x" gives ":x", not "x". Later colons stay in the argument, as in "a:b:c".
TEST(RemoteText, SplitsAtTheFirstColonDroppingEmptyPieces) {
    struct Case {
        const char* text;
        const char* command;
        const char* argument;
    } cases[] = {
        {"", "", ""},
        {"pause", "pause", ""},
        {"scene:", "scene", ""},
        {":yeti", "yeti", ""},
        {"scene:globe", "scene", "globe"},
        {"a:b:c", "a", "b:c"},
        {":", "", ""},
        {"::x", ":x", ""},
    };
    for (const auto& c : cases) {
        RemoteCommand r = splitRemoteCommand(c.text);
        EXPECT_EQ(r.command, c.command) << c.text;
        EXPECT_EQ(r.argument, c.argument) << c.text;
    }
}

TEST(RemoteText, RefusesLongOrMalformedText) {
    EXPECT_TRUE(acceptableRemoteText("scene:globe"));
    EXPECT_TRUE(acceptableRemoteText("sound:é❄😀"));
    // The limit is inclusive: exactly maxRemoteText bytes pass, and one more is refused.
    EXPECT_TRUE(acceptableRemoteText(std::string(maxRemoteText, 'a')));
    EXPECT_FALSE(acceptableRemoteText(std::string(maxRemoteText + 1, 'a')));
    for (const char* bad : {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"})
        EXPECT_FALSE(acceptableRemoteText(bad)) << "byte " << int(static_cast<unsigned char>(bad[0]));
}

TEST_F(RemoteCommands, SwitchesReadOffExactly) {
    SettingsModel& m = make();
    send("sound:off");
    EXPECT_FALSE(m.sound());
    // Only the exact argument "off" switches off. "OFF" counts as something else and so switches
    // on, as a missing argument does.
    send("sound:OFF");
    EXPECT_TRUE(m.sound());
    send("sound:off");
    send("sound");
    EXPECT_TRUE(m.sound());
    send("lights");
    EXPECT_TRUE(m.musicLights());
    send("lights:off");
    EXPECT_FALSE(m.musicLights());
    send("calm:off");
    EXPECT_FALSE(m.calmWhileWorking());
    send("surprise:off");
    EXPECT_EQ(m.atmosphere(), AtmosphereMode::quiet);
    send("surprise");
    EXPECT_EQ(m.atmosphere(), AtmosphereMode::automatic);
    // The argument is ignored here: "pause:now" pauses just as "pause" would.
    send("pause:now");
    EXPECT_FALSE(m.running());
    send("resume");
    EXPECT_TRUE(m.running());
    send("Pause"); // case matters
    EXPECT_TRUE(m.running());
}

TEST_F(RemoteCommands, NumbersAreReadAndClamped) {
    SettingsModel& m = make();
    // The rows run in order on one model, so each expects what earlier rows left behind.
    // "snowfall:snow" is no number and keeps the 0.25 of the row before, and "idle:1.5" is no
    // whole number and keeps 12. Numbers out of range are clamped instead: 1.7 becomes 1.0, and -5
    // becomes 0.
    struct Case {
        const char* text;
        double amount;
        int idle;
    } cases[] = {
        {"snowfall:1.7", 1.0, 3},   {"snowfall:0.25", 0.25, 3},
        {"snowfall:snow", 0.25, 3}, {"snowfall:-3", 0.0, 3},
        {"snowfall:1e999", 1.0, 3}, {"idle:-5", 1.0, 0},
        {"idle:", 1.0, 0},          {"idle:12", 1.0, 12},
        {"idle:1.5", 1.0, 12},      {"idle:99999999999999999999", 1.0, maxMinutes},
    };
    for (const auto& c : cases) {
        send(c.text);
        EXPECT_DOUBLE_EQ(m.amount(), c.amount) << c.text;
        EXPECT_EQ(m.snowDayIdle(), c.idle) << c.text;
    }
}

TEST_F(RemoteCommands, ScenesWindowsAndActions) {
    SettingsModel& m = make();
    send("scene:globe");
    EXPECT_EQ(m.pinnedScene(), HolidayScene::globe);
    send("scene:auto");
    EXPECT_EQ(m.pinnedScene(), std::nullopt);
    // Pins a scene again, so that the unknown name below is seen to clear the pin and not merely
    // to leave it empty.
    send("scene:globe");
    send("scene:nowhere");
    EXPECT_EQ(m.pinnedScene(), std::nullopt);

    send("hide");
    send("show:now");
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(shows, 1);

    std::vector<WinterAction> actions;
    m.onAction = [&](WinterAction a) { actions.push_back(a); };
    int dismissed = 0;
    m.onDismissCover = [&] { ++dismissed; };
    // With Santa disabled, "santa" must yield no action.
    m.setSantaEnabled(false);
    send("santa");
    send(":yeti");
    // Once stopped, "yeti" is dropped, while "clear" and "dismiss" still get through. The one yeti
    // expected below is the one sent before this.
    m.setRunning(false);
    send("clear");
    send("yeti");
    send("dismiss");
    EXPECT_EQ(actions, (std::vector<WinterAction>{WinterAction::yeti, WinterAction::clear}));
    EXPECT_EQ(dismissed, 1);
}

TEST_F(RemoteCommands, EveryMessageWritesTheSettingsBack) {
    SettingsModel& m = make();
    // Taken after make(), so only the flushes caused by the two messages count. The unknown
    // command flushes as well.
    int before = store.flushes;
    send("nonsense:1");
    send("sound:off");
    EXPECT_EQ(store.flushes, before + 2);
    EXPECT_FALSE(store.boolean("sound"));
    (void)m;
}

} // namespace
} // namespace kestrove::testing
