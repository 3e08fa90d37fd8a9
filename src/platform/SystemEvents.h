#pragma once
// The machine's and the session's state as the desktop host needs it: sleep, lock, user switch, power,
// reduce motion, clock, workspace and screens. The host installs the callbacks and reads the values; the
// Linux implementation feeds it from the system, tests feed it through the report calls.
//
// A value nobody could read is unknown (none). For telling changes apart an unknown value counts as its
// safe default (awake, displays on, unlocked, session active, on mains, no low power, no reduce motion), so
// the first answer of a service calls back only when it differs from that default.
#include <cstdint>
#include <functional>
#include <optional>

namespace kestrove {

class SystemEvents {
public:
    virtual ~SystemEvents() = default;

    std::function<void()> onSleep; // the machine is about to sleep
    std::function<void()> onWake;
    std::function<void()> onLock; // the screen was locked
    std::function<void()> onUnlock;
    std::function<void()> onScreenSleep; // the displays went dark (screen saver blanking, power saving)
    std::function<void()> onScreenWake;
    std::function<void(bool active)> onSessionActive; // false: another user was switched in
    std::function<void(bool onBattery)> onPowerSource;
    std::function<void(bool lowPower)> onLowPower; // the system's power-saver profile
    std::function<void(bool reduce)> onReduceMotion;
    std::function<void()> onClockChange; // the clock was set or the time zone changed
    std::function<void()> onWorkspaceChange;
    std::function<void()> onScreensChanged; // a screen was added, removed or changed

    std::optional<bool> asleep() const { return asleep_; }
    std::optional<bool> locked() const { return locked_; }
    std::optional<bool> screenAsleep() const { return screenAsleep_; }
    std::optional<bool> sessionActive() const { return sessionActive_; }
    std::optional<bool> onBattery() const { return onBattery_; }
    std::optional<bool> lowPower() const { return lowPower_; }
    std::optional<bool> reduceMotion() const { return reduceMotion_; }
    std::optional<std::uint32_t> workspace() const { return workspace_; }

    // Asks the system for the lock state again; a change arrives through onLock / onUnlock later.
    virtual void refreshLock() {}

    // What the system reported. Each stores the value and calls back when the state changed.
    void reportSleep(bool asleep);
    void reportLocked(std::optional<bool> locked);
    void reportScreenAsleep(std::optional<bool> asleep);
    void reportSessionActive(std::optional<bool> active);
    void reportPowerSource(std::optional<bool> onBattery);
    void reportLowPower(std::optional<bool> lowPower);
    void reportReduceMotion(std::optional<bool> reduce);
    void reportClockChange();
    void reportWorkspace(std::optional<std::uint32_t> workspace);
    void reportScreensChanged();

private:
    std::optional<bool> asleep_;
    std::optional<bool> locked_;
    std::optional<bool> screenAsleep_;
    std::optional<bool> sessionActive_;
    std::optional<bool> onBattery_;
    std::optional<bool> lowPower_;
    std::optional<bool> reduceMotion_;
    std::optional<std::uint32_t> workspace_;
};

} // namespace kestrove
