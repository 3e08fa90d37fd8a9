/*
 * Decides, from plain inputs, when the idle snow or frost starts or ends, which housekeeping a
 * timer tick runs, and what wakes a takeover. On a tick, decide first fills the programme fields,
 * then judges a running takeover, then looks for one to start. No state is kept between calls: the
 * caller passes in the previous idle reading, and previewWakes moves the caller's own origin.
 */
#include "host/IdleTakeover.h"

#include <algorithm>
#include <cmath>

namespace kestrove::IdleTakeover {

namespace {
double finiteOrZero(double v) {
    return std::isfinite(v) && v > 0 ? v : 0;
}
// Seconds since an input event: "never" (an endless time) is a long time, an unreadable one counts as now.
double sinceEvent(double v) {
    // NaN fails the comparison and becomes 0, while infinity is cut to 1e9, so key and pointer
    // times can still be compared.
    return v > 0 ? std::min(v, never) : 0;
}
double travel(CGPoint a, CGPoint b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}
} // namespace

double limit(int snowDayIdle, int sleepMinutes) {
    if (snowDayIdle <= 0) return 0;
    double value = snowDayIdle * 60.0;
    if (sleepMinutes > 0) {
        // With 5 minutes chosen and display sleep after 3, the cap is 180 - 40 = 140 s; sleep
        // after 1 minute leaves 20 s, which the last line turns into 0.
        double cap = sleepMinutes * 60.0 - 40;
        if (cap < value) value = cap;
    }
    return value < 60 ? 0 : value;
}

Decision decide(const Inputs& in) {
    Decision d;
    double idle = finiteOrZero(in.idle);
    double keyIdle = sinceEvent(in.keyIdle);
    double mouseIdle = sinceEvent(in.mouseIdle);
    d.limit = limit(in.snowDayIdle, in.sleepMinutes);
    bool prevented = idle > 10 && in.sleepPrevented;
    double takeoverAt =
        d.limit > 0 && !in.reduced && in.activityReady && !prevented && !in.microphoneBusy ? d.limit : 0;

    bool automatic = in.atmosphere == AtmosphereMode::automatic;
    d.program.pointerVisible = keyIdle > mouseIdle;
    d.program.homecoming = in.lastIdle >= 75 && idle < 2 && automatic;
    d.program.idle = idle;
    d.program.typing = keyIdle < 1.6;
    d.program.takeoverAt = takeoverAt;
    d.program.watching = (prevented && idle > 20) || in.microphoneBusy;

    // -3600 stands for no midnight near: it lies outside both windows tested below.
    double m = in.midnight && std::isfinite(*in.midnight) ? *in.midnight : -3600;
    bool nearMidnight = -600 < m && m < 120;
    d.blocked = d.limit <= 0 || !in.running || !automatic || in.reduced || !in.activityReady;

    bool hasActive = in.activeTakeoverKind.has_value();
    TakeoverKind active = in.activeTakeoverKind.value_or(TakeoverKind::snow);
    bool snowCover = in.anySnowCover;
    if (in.snowDayActive) {
        bool cancel =
            d.blocked || in.microphoneBusy || (in.inMotion && in.sleepPrevented) || (-10 < m && m < 120);
        if (cancel) {
            d.ending = Ending::cancel;
            hasActive = false;
        } else if (!in.anyElement) {
            // The takeover is marked active but no overlay holds an element of it; clearing
            // hasActive lets a new one start in this same call.
            d.ending = Ending::reset;
            hasActive = false;
        }
    }

    if (d.limit <= 0) return d;
    TakeoverKind kind = TakeoverKind::snow;
    if (idle >= d.limit)
        kind = TakeoverKind::snow;
    else if (idle >= d.limit / 2 && in.frostEnabled)
        kind = TakeoverKind::frost;
    else
        return d;
    // Running snow is left alone and frost does not start over frost, but snow may replace frost:
    // with a limit of 600 s, frost is due from 300 s and snow from 600 s.
    if (hasActive && (active == TakeoverKind::snow || kind == TakeoverKind::frost)) return d;
    if (d.blocked || in.previewActive || nearMidnight || in.microphoneBusy || in.sleepPrevented) return d;
    if (d.ending == Ending::cancel) return d; // the cancelled takeover's conditions still hold
    if (snowCover || in.anyFullScreen) return d;
    d.start = kind;
    return d;
}

Cadence cadence(const CadenceInputs& in) {
    Cadence c;
    bool every30 = in.n % 30 == 0;
    c.lockCheck = in.locked;
    c.updateClock = every30 || in.hasMidnight;
    c.powerCheck = every30;
    c.displaySleep = every30 && in.n % 600 == 0;
    // Tick 0 passes every modulo test, so n > 0 keeps the release check off the first tick.
    c.checkUpdates = in.n > 0 && in.n % 3600 == 0;
    c.activityPoll = in.n % 5 == 0 && in.running && !in.pollingActivity;
    bool active = in.runningSetting || in.snowDayActive;
    c.idleWork = active && (in.calmWhileWorking || in.atmosphere == AtmosphereMode::automatic ||
                            in.snowDayIdle != 0 || in.snowDayActive);
    return c;
}

PowerCheck powerCheck(bool battery, bool wasOnBattery, bool lowPowerMode, bool batterySaver, bool lowPower) {
    PowerCheck p;
    bool expected = lowPowerMode || (battery && batterySaver);
    p.readDisplaySleep = battery != wasOnBattery;
    p.reconfigure = battery != wasOnBattery || lowPower != expected;
    return p;
}

bool wakes(std::optional<TakeoverKind> kind, CGPoint origin, CGPoint pointer, bool anyButton,
           double keyIdle) {
    if (anyButton) return true;
    double reach = kind == TakeoverKind::frost ? 1 : 85;
    if (travel(origin, pointer) >= reach) return true;
    return std::isfinite(keyIdle) && keyIdle >= 0 && keyIdle < 0.4;
}

bool previewWakes(double sinceStart, CGPoint& origin, CGPoint pointer, bool leftDown) {
    // Travel counts from the pointer's place at the last call within the first 0.65 s; a button
    // press in that time does not wake either.
    if (sinceStart < 0.65) {
        origin = pointer;
        return false;
    }
    return travel(origin, pointer) > 28 || leftDown;
}

} // namespace kestrove::IdleTakeover
