/*
 * Keeps the last reported value of each state and calls back when its effective value changes. The
 * new value is stored before the callback runs, so a callback that reads the getters sees it.
 * Clock and screen changes have no stored value and call back on every report.
 */
#include "platform/SystemEvents.h"

namespace kestrove {

namespace {
// Stores `value`; true when the effective state (unknown = `fallback`) changed.
bool store(std::optional<bool>& slot, std::optional<bool> value, bool fallback) {
    // With fallback false, unknown to false is stored but answers false, unknown to true answers
    // true, and true back to unknown answers true again.
    bool before = slot.value_or(fallback);
    slot = value;
    return slot.value_or(fallback) != before;
}
} // namespace

void SystemEvents::reportSleep(bool asleep) {
    if (!store(asleep_, asleep, false)) return;
    if (asleep && onSleep) onSleep();
    if (!asleep && onWake) onWake();
}

void SystemEvents::reportLocked(std::optional<bool> locked) {
    if (!store(locked_, locked, false)) return;
    // A locked screen whose state becomes unknown takes the unlock branch, because unknown counts
    // as unlocked.
    if (locked_.value_or(false)) {
        if (onLock) onLock();
    } else if (onUnlock) {
        onUnlock();
    }
}

void SystemEvents::reportScreenAsleep(std::optional<bool> asleep) {
    if (!store(screenAsleep_, asleep, false)) return;
    if (screenAsleep_.value_or(false)) {
        if (onScreenSleep) onScreenSleep();
    } else if (onScreenWake) {
        onScreenWake();
    }
}

void SystemEvents::reportSessionActive(std::optional<bool> active) {
    if (store(sessionActive_, active, true) && onSessionActive)
        onSessionActive(sessionActive_.value_or(true));
}

void SystemEvents::reportPowerSource(std::optional<bool> onBattery) {
    if (store(onBattery_, onBattery, false) && onPowerSource) onPowerSource(onBattery_.value_or(false));
}

void SystemEvents::reportLowPower(std::optional<bool> lowPower) {
    if (store(lowPower_, lowPower, false) && onLowPower) onLowPower(lowPower_.value_or(false));
}

void SystemEvents::reportReduceMotion(std::optional<bool> reduce) {
    if (store(reduceMotion_, reduce, false) && onReduceMotion) onReduceMotion(reduceMotion_.value_or(false));
}

void SystemEvents::reportClockChange() {
    if (onClockChange) onClockChange();
}

void SystemEvents::reportWorkspace(std::optional<std::uint32_t> workspace) {
    // Workspaces have no default to stand for unknown, so unknown to 0 is a change here, and so is
    // 0 to unknown.
    if (workspace == workspace_) return;
    workspace_ = workspace;
    if (onWorkspaceChange) onWorkspaceChange();
}

void SystemEvents::reportScreensChanged() {
    if (onScreensChanged) onScreensChanged();
}

} // namespace kestrove
