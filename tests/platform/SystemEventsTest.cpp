/*
 * Feeds readings to SystemEvents and checks which callbacks come out. Each test attaches a
 * Recorder, which turns callbacks into words in one list, then reports a series of readings and
 * checks the list. What they pin down is that a callback follows a change of state, not a report.
 */
#include "platform/SystemEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

// Records every callback in order.
struct Recorder {
    std::vector<std::string> calls;
    // The callbacks capture this, so the Recorder must stay at its address for as long as the
    // events object can report.
    void attach(SystemEvents& e) {
        e.onSleep = [this] { calls.push_back("sleep"); };
        e.onWake = [this] { calls.push_back("wake"); };
        e.onLock = [this] { calls.push_back("lock"); };
        e.onUnlock = [this] { calls.push_back("unlock"); };
        e.onSessionActive = [this](bool a) { calls.push_back(a ? "active" : "away"); };
        e.onPowerSource = [this](bool b) { calls.push_back(b ? "battery" : "mains"); };
        e.onLowPower = [this](bool l) { calls.push_back(l ? "low" : "normal"); };
        e.onReduceMotion = [this](bool r) { calls.push_back(r ? "reduce" : "motion"); };
        e.onWorkspaceChange = [this] { calls.push_back("workspace"); };
    }
};

TEST(SystemEventsTest, FirstAnswersCallBackOnlyWhenTheyDifferFromTheSafeDefault) {
    SystemEvents e;
    Recorder r;
    r.attach(e);
    e.reportLocked(false);
    e.reportSessionActive(true);
    e.reportPowerSource(false);
    e.reportLowPower(false);
    e.reportReduceMotion(false);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(e.locked(), false);

    e.reportPowerSource(true);
    e.reportPowerSource(true);
    e.reportLocked(true);
    e.reportLocked(std::nullopt); // lost: counts as unlocked again
    e.reportSessionActive(false);
    e.reportReduceMotion(true);
    e.reportLowPower(true);
    e.reportSleep(true);
    // The repeated sleep is swallowed: three sleep reports leave just "sleep" and "wake" in the
    // list.
    e.reportSleep(true);
    e.reportSleep(false);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"battery", "lock", "unlock", "away", "reduce", "low",
                                                 "sleep", "wake"}));
    EXPECT_FALSE(e.locked());
    EXPECT_EQ(e.onBattery(), true);
}

TEST(SystemEventsTest, WorkspaceChangesOnlyWhenTheNumberDoes) {
    SystemEvents e;
    Recorder r;
    r.attach(e);
    e.reportWorkspace(2);
    e.reportWorkspace(2);
    // Losing the number counts as a change, so 2, 2 and nothing make two calls.
    e.reportWorkspace(std::nullopt);
    EXPECT_EQ(r.calls.size(), 2u);
    EXPECT_FALSE(e.workspace());
}

} // namespace
} // namespace kestrove
