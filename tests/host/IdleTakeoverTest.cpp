/*
 * Checks the takeover rules as plain calls: inputs go in, an answer comes out, and no timer,
 * window or real clock takes part. The start and ending tables take fresh inputs from ready(), in
 * which a takeover is allowed, change a few of them and compare what decide() answers, so a
 * failure points to the changed value. What has to last from one call to the next, such as the
 * previous idle time or the origin of a preview, is carried by the test itself.
 */
#include "host/IdleTakeover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kestrove {
namespace {

using namespace IdleTakeover;

TEST(IdleTakeoverTest, LimitFollowsDisplaySleep) {
    struct Case {
        int minutes, sleep;
        double limit;
    };
    // The results fit the smaller of the chosen minutes and the display sleep less 40 s. With 3
    // and 2 minutes that is min(180, 120 - 40) = 80, with 15 and 5 it is min(900, 300 - 40) = 260.
    // A display sleep of 1 minute would leave 20 s, and the answer is 0, no takeover. A display
    // sleep of 0 sets no bound, and zero or negative minutes give 0.
    const Case cases[] = {{3, 10, 180}, {3, 2, 80},   {3, 1, 0},  {3, 0, 180}, {0, 10, 0},
                          {1, 0, 60},   {15, 5, 260}, {1, 2, 60}, {-3, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(limit(c.minutes, c.sleep), c.limit) << c.minutes << " min, display sleep " << c.sleep;
}

// The starting point for the tables: the limit is 180 s, half of it 90 s, and nothing stands in
// the way of a start. The idle time is left for the test to set. Key and mouse idle times of 1000
// s keep recent input out of the result.
Inputs ready() {
    Inputs in;
    in.snowDayIdle = 3;
    in.sleepMinutes = 10;
    in.frostEnabled = true;
    in.running = true;
    in.activityReady = true;
    in.keyIdle = in.mouseIdle = 1000;
    return in;
}

struct StartCase {
    const char* what;
    std::function<void(Inputs&)> change;
    // std::nullopt means that decide() must start nothing, whether a start is blocked, too early
    // or already done.
    std::optional<TakeoverKind> start;
};

TEST(IdleTakeoverTest, StartDecisions) {
    // The inner lambda copies s, because it is called long after idle() has returned.
    auto idle = [](double s) { return [s](Inputs& in) { in.idle = s; }; };
    // Sets an idle time of 200 s, past the limit of 180 s, so that snow would start if f changed
    // nothing. A case expecting std::nullopt therefore shows that its own change blocks the start.
    // f runs last and can still overwrite the idle time.
    auto snowAnd = [](std::function<void(Inputs&)> f) {
        return [f](Inputs& in) {
            in.idle = 200;
            f(in);
        };
    };
    // Frost is due from half the limit and snow from the limit itself. A display sleep of 2
    // minutes lowers the limit to 80 s, so frost comes at 40 s. Midnight is given in seconds
    // relative to it, negative before: -599 and 119 block a start, -660 and 120 allow one.
    const StartCase cases[] = {
        {"before half the limit", idle(89), std::nullopt},
        {"frost at half the limit", idle(90), TakeoverKind::frost},
        {"snow at the limit", idle(180), TakeoverKind::snow},
        {"frost off waits for snow", [](Inputs& in) { in.idle = 150, in.frostEnabled = false; },
         std::nullopt},
        {"frost off, snow at the limit", [](Inputs& in) { in.idle = 180, in.frostEnabled = false; },
         TakeoverKind::snow},
        {"display sleep 2 min: frost at 40 s", [](Inputs& in) { in.idle = 40, in.sleepMinutes = 2; },
         TakeoverKind::frost},
        {"display sleep 2 min: snow at 80 s", [](Inputs& in) { in.idle = 80, in.sleepMinutes = 2; },
         TakeoverKind::snow},
        {"display sleep 1 min allows none", [](Inputs& in) { in.idle = 1000, in.sleepMinutes = 1; },
         std::nullopt},
        {"off", snowAnd([](Inputs& in) { in.snowDayIdle = 0; }), std::nullopt},
        {"quiet mode", snowAnd([](Inputs& in) { in.atmosphere = AtmosphereMode::quiet; }), std::nullopt},
        {"manual mode", snowAnd([](Inputs& in) { in.atmosphere = AtmosphereMode::manual; }), std::nullopt},
        {"reduce motion", snowAnd([](Inputs& in) { in.reduced = true; }), std::nullopt},
        {"no poll yet", snowAnd([](Inputs& in) { in.activityReady = false; }), std::nullopt},
        {"not running", snowAnd([](Inputs& in) { in.running = false; }), std::nullopt},
        {"microphone", snowAnd([](Inputs& in) { in.microphoneBusy = true; }), std::nullopt},
        {"display kept awake", snowAnd([](Inputs& in) { in.sleepPrevented = true; }), std::nullopt},
        {"full-screen window", snowAnd([](Inputs& in) { in.anyFullScreen = true; }), std::nullopt},
        {"a snow cover already up", snowAnd([](Inputs& in) { in.anySnowCover = true; }), std::nullopt},
        {"preview", snowAnd([](Inputs& in) { in.previewActive = true; }), std::nullopt},
        {"10 min before midnight", snowAnd([](Inputs& in) { in.midnight = -599; }), std::nullopt},
        {"11 min before midnight", snowAnd([](Inputs& in) { in.midnight = -660; }), TakeoverKind::snow},
        {"just under 2 min after", snowAnd([](Inputs& in) { in.midnight = 119; }), std::nullopt},
        {"2 min after", snowAnd([](Inputs& in) { in.midnight = 120; }), TakeoverKind::snow},
        {"frost upgrades to snow", snowAnd([](Inputs& in) {
             // A running takeover is described by three values together: the active flag, an
             // element on screen and the kind. Here frost is up while 200 s of idle time call for
             // snow, so a start is expected although something runs.
             in.snowDayActive = in.anyElement = true;
             in.activeTakeoverKind = TakeoverKind::frost;
         }),
         TakeoverKind::snow},
        {"frost stays frost",
         [](Inputs& in) {
             // 100 s lies between 90 and 180, so frost is the kind wanted, and it is already up.
             // Starting it again would repeat a takeover that is still showing.
             in.idle = 100;
             in.snowDayActive = in.anyElement = true;
             in.activeTakeoverKind = TakeoverKind::frost;
         },
         std::nullopt},
        {"snow runs already", snowAnd([](Inputs& in) {
             // Snow is the last stage, so more idle time leads to no further start.
             in.snowDayActive = in.anyElement = true;
             in.activeTakeoverKind = TakeoverKind::snow;
         }),
         std::nullopt},
        {"ended by itself starts again",
         [](Inputs& in) {
             // The active flag is set but anyElement is not, as when the elements have gone
             // without the flag being cleared. The flag alone must not block the next start.
             in.idle = 100;
             in.snowDayActive = true;
             in.activeTakeoverKind = TakeoverKind::frost;
         },
         TakeoverKind::frost},
    };
    for (const StartCase& c : cases) {
        // Built anew for each case, so that no change leaks into the next one.
        Inputs in = ready();
        c.change(in);
        EXPECT_EQ(decide(in).start, c.start) << c.what;
    }
}

TEST(IdleTakeoverTest, RunningTakeoverEndings) {
    struct Case {
        const char* what;
        std::function<void(Inputs&)> change;
        Ending ending;
    };
    // A takeover that runs bears more than one about to start. At -300 s it stays, though a start
    // is blocked from ten minutes before midnight, and it is cancelled at -9 s. A display kept
    // awake cancels it while inMotion is set and leaves it alone at rest. Missing elements give a
    // reset instead of a cancel.
    const Case cases[] = {
        {"nothing changed", [](Inputs&) {}, Ending::none},
        {"microphone cancels", [](Inputs& in) { in.microphoneBusy = true; }, Ending::cancel},
        {"kept awake while rising cancels", [](Inputs& in) { in.sleepPrevented = in.inMotion = true; },
         Ending::cancel},
        {"kept awake while resting stays", [](Inputs& in) { in.sleepPrevented = true; }, Ending::none},
        {"10 s before midnight cancels", [](Inputs& in) { in.midnight = -9; }, Ending::cancel},
        {"5 min before midnight stays", [](Inputs& in) { in.midnight = -300; }, Ending::none},
        {"quiet mode cancels", [](Inputs& in) { in.atmosphere = AtmosphereMode::quiet; }, Ending::cancel},
        {"switched off cancels", [](Inputs& in) { in.snowDayIdle = 0; }, Ending::cancel},
        {"reduce motion cancels", [](Inputs& in) { in.reduced = true; }, Ending::cancel},
        {"elements gone resets", [](Inputs& in) { in.anyElement = false; }, Ending::reset},
    };
    for (const Case& c : cases) {
        Inputs in = ready();
        // Snow is up and the idle time is past the limit, so without a change decide() has no
        // reason to end it.
        in.idle = 200;
        in.snowDayActive = in.anyElement = true;
        in.activeTakeoverKind = TakeoverKind::snow;
        c.change(in);
        Decision d = decide(in);
        EXPECT_EQ(d.ending, c.ending) << c.what;
        // The idle time is still 200 s here, which by itself calls for snow. A cancel must not
        // come with a start, or the takeover would return in the same step.
        if (d.ending == Ending::cancel) {
            EXPECT_FALSE(d.start) << c.what;
        }
    }
}

TEST(IdleTakeoverTest, ProgrammeFields) {
    Inputs in = ready();
    in.idle = 30;
    // A key 1.5 s ago still counts as typing, and 1.7 s further down no longer does. The mouse
    // moved later than the key was pressed, so the pointer is visible even while typing.
    in.keyIdle = 1.5;
    in.mouseIdle = 0.5;
    Decision d = decide(in);
    EXPECT_TRUE(d.program.pointerVisible);
    EXPECT_TRUE(d.program.typing);
    EXPECT_EQ(d.program.takeoverAt, 180);
    EXPECT_FALSE(d.program.watching);
    EXPECT_EQ(d.program.idle, 30);

    in.keyIdle = 1.7;
    // Two inputs change at once but reach different fields: the key time ends typing, and the
    // prevented sleep sets takeoverAt to 0 and turns watching on.
    in.sleepPrevented = true;
    d = decide(in);
    EXPECT_FALSE(d.program.typing);
    EXPECT_EQ(d.program.takeoverAt, 0);
    EXPECT_TRUE(d.program.watching); // kept awake and idle above 20 s

    // Cleared first, so that the missing poll alone accounts for the 0 that follows. The same care
    // is taken before the idle time becomes NaN.
    in.sleepPrevented = false;
    in.activityReady = false;
    EXPECT_EQ(decide(in).program.takeoverAt, 0);
    in.activityReady = true;
    in.idle = std::nan("");
    EXPECT_EQ(decide(in).program.idle, 0); // an unreadable idle time counts as 0

    // No key pressed since start: the input answers an endless time, which is no typing, and the pointer
    // that moved since is the one in use.
    in.idle = 30;
    in.keyIdle = std::numeric_limits<double>::infinity();
    in.mouseIdle = 30;
    d = decide(in);
    EXPECT_FALSE(d.program.typing);
    EXPECT_TRUE(d.program.pointerVisible);
    EXPECT_EQ(d.program.idle, 30);
    in.mouseIdle = std::numeric_limits<double>::infinity(); // nor a pointer move: nothing is in use
    // Two endless times are equal, so neither input is the later one, and the pointer does not win
    // by default.
    EXPECT_FALSE(decide(in).program.pointerVisible);
    in.keyIdle = std::nan(""); // an unreadable key time counts as a key pressed just now
    in.mouseIdle = 30;
    d = decide(in);
    EXPECT_TRUE(d.program.typing);
    EXPECT_FALSE(d.program.pointerVisible);
}

TEST(IdleTakeoverTest, HomecomingCountsOnceAndOnlyInAutomaticMode) {
    Inputs in = ready();
    int homecoming = 0;
    double lastIdle = 0;
    // The idle time falls from 80 s to 1 s once, and that drop is the homecoming. The following
    // steps, 1 to 0.5 and 0.5 to 1.5, start from a short idle time and must not count again.
    // decide() is told the previous value through lastIdle, so the caller has to update it after
    // each call.
    for (double idle : {70.0, 80.0, 1.0, 0.5, 1.5}) {
        in.idle = idle;
        in.lastIdle = lastIdle;
        if (decide(in).program.homecoming) ++homecoming;
        lastIdle = idle;
    }
    EXPECT_EQ(homecoming, 1);

    in.atmosphere = AtmosphereMode::quiet;
    // From 90 s to 1 s is as clear a drop as the one counted above, so the mode is what suppresses
    // it.
    in.lastIdle = 90;
    in.idle = 1;
    EXPECT_FALSE(decide(in).program.homecoming);
}

TEST(IdleTakeoverTest, MaintenanceCadences) {
    CadenceInputs in;
    in.running = in.runningSetting = true;
    // Captures `in` by reference, so each later change to it applies to the calls after it. The
    // copy keeps n out of the shared inputs.
    auto at = [&](long n) {
        CadenceInputs c = in;
        c.n = n;
        return cadence(c);
    };
    Cadence first = at(0);
    // At 0 the regular work is due at once, so the state is known from the start and not after a
    // first interval. The update check is left out, though 0 is a multiple of 3600.
    EXPECT_TRUE(first.updateClock && first.powerCheck && first.displaySleep && first.activityPoll &&
                first.idleWork);
    EXPECT_FALSE(first.checkUpdates || first.lockCheck);
    EXPECT_FALSE(at(1).updateClock || at(1).powerCheck || at(1).activityPoll);
    EXPECT_TRUE(at(5).activityPoll);
    // The power check comes round at 30, while reading the display sleep waits for 600.
    EXPECT_TRUE(at(30).powerCheck && !at(30).displaySleep);
    EXPECT_TRUE(at(600).displaySleep);
    EXPECT_TRUE(at(3600).checkUpdates);
    EXPECT_FALSE(at(1800).checkUpdates);

    in.hasMidnight = true;
    EXPECT_TRUE(at(7).updateClock); // every second around New Year
    in.locked = true;
    EXPECT_TRUE(at(7).lockCheck);
    in.pollingActivity = true;
    EXPECT_FALSE(at(10).activityPoll); // one poll in flight at most
    in.pollingActivity = false;
    in.running = false;
    // 10 is a multiple of 5 and no poll is under way, so a poll would be due if `running` were
    // set.
    EXPECT_FALSE(at(10).activityPoll);

    // `running` stays false from here on, which shows that idle work follows the setting instead.
    // An active takeover keeps the idle work going with the setting off. In quiet mode the setting
    // is not enough, but a nonzero snowDayIdle brings the work back.
    in.runningSetting = false;
    EXPECT_FALSE(at(3).idleWork);
    in.snowDayActive = true;
    EXPECT_TRUE(at(3).idleWork);
    in.snowDayActive = false;
    in.runningSetting = true;
    in.atmosphere = AtmosphereMode::quiet;
    EXPECT_FALSE(at(3).idleWork);
    in.snowDayIdle = 5;
    EXPECT_TRUE(at(3).idleWork);
}

TEST(IdleTakeoverTest, PowerCheck) {
    struct Case {
        // In the order of the arguments: on battery now, on battery at the last check, low power
        // mode, saver, and low power already applied.
        bool battery, was, lowPowerMode, saver, lowPower;
        bool read, reconfigure;
    };
    // A change of power source asks for both answers. Otherwise the display sleep is not read
    // again, and a reconfiguration is due when low power is wanted but not applied: in the third
    // row the saver wants it on battery, in the fifth low power mode does. The fourth row has it
    // applied already, so nothing happens.
    const Case cases[] = {
        {false, false, false, false, false, false, false}, {true, false, false, false, false, true, true},
        {true, true, false, true, false, false, true}, // saver on battery but low power not on yet
        {true, true, false, true, true, false, false},     {false, false, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        PowerCheck p = powerCheck(c.battery, c.was, c.lowPowerMode, c.saver, c.lowPower);
        EXPECT_EQ(p.readDisplaySleep, c.read);
        EXPECT_EQ(p.reconfigure, c.reconfigure);
    }
}

TEST(IdleTakeoverTest, WakeTests) {
    CGPoint o{100, 100};
    // Frost gives way after 1 point of movement, snow after 85.
    EXPECT_TRUE(wakes(TakeoverKind::frost, o, {101, 100}, false, 10));
    EXPECT_FALSE(wakes(TakeoverKind::frost, o, {100.5, 100}, false, 10));
    EXPECT_FALSE(wakes(TakeoverKind::snow, o, {184, 100}, false, 10));
    EXPECT_TRUE(wakes(TakeoverKind::snow, o, {185, 100}, false, 10));
    // 61 points on each axis are about 86.3 in a straight line, so this passes 85 by distance
    // although neither axis does. Without a kind the long distance is enough to wake.
    EXPECT_TRUE(wakes(std::nullopt, o, {161, 161}, false, 10));
    // The pointer has not moved here or in the next two checks, so the flag, or a last value of
    // 0.3, wakes without any movement. 0.4 is too much for that.
    EXPECT_TRUE(wakes(TakeoverKind::snow, o, o, true, 10));
    EXPECT_TRUE(wakes(TakeoverKind::snow, o, o, false, 0.3));
    EXPECT_FALSE(wakes(TakeoverKind::snow, o, o, false, 0.4));

    // Not const, because previewWakes() moves it while the preview is young. The later checks
    // therefore measure from 50: 78 is 28 points away and stays, 79 is 29 away and wakes. The flag
    // that was ignored at 0.3 s wakes at 0.7 s without movement.
    CGPoint origin{0, 0};
    EXPECT_FALSE(previewWakes(0.3, origin, {50, 0}, true)); // the first 0.65 s only follow the pointer
    EXPECT_EQ(origin, (CGPoint{50, 0}));
    EXPECT_FALSE(previewWakes(0.7, origin, {78, 0}, false));
    EXPECT_TRUE(previewWakes(0.7, origin, {79, 0}, false));
    EXPECT_TRUE(previewWakes(0.7, origin, {50, 0}, true));
}

} // namespace
} // namespace kestrove
