#pragma once
// The desktop host's state records. Each has one writer (the coordinator, or the part named); the other
// parts and the tests read them.
#include <optional>

#include "core/Geometry.h"
#include "world/Modes.h"

namespace kestrove {

// The machine and the session, as the system reported them. Written by the coordinator.
struct Session {
    bool locked = false;
    bool screenAsleep = false;
    bool machineAsleep = false;
    bool userAway = false;  // the session is not the active one
    bool gpuFailed = false; // the renderer could not be made; never retried
    bool reduced = false;   // reduce motion, read at every reconfiguration
    bool wasOnBattery = false;
    int sleepMinutes = 0; // the display sleeps after this long; 0: never

    // The scene may run: the setting is on and nothing of the session stops it.
    bool allows(bool runningSetting) const {
        return runningSetting && !gpuFailed && !machineAsleep && !screenAsleep && !userAway && !locked;
    }
};

// The last answer of the activity poll. Written by the coordinator.
struct Activity {
    bool microphoneBusy = false;
    bool sleepPrevented = false;
    bool activityReady = false;   // a poll has answered
    bool pollingActivity = false; // a poll is on its way
};

// The idle takeover and its preview. Written by TakeoverControl.
struct Takeover {
    bool snowDayActive = false;
    std::optional<TakeoverKind> pendingTakeover; // resumed when the scene runs again after a sleep or pause
    std::optional<TakeoverKind> activeTakeoverKind;
    bool previewActive = false;
    CGPoint snowDayPointerOrigin; // where the pointer was when the takeover began
    double previewStartedAt = 0;  // media time
    CGPoint previewPointerOrigin;

    // Ends a running takeover or preview; a pending one stays.
    void reset() {
        previewActive = false;
        snowDayActive = false;
        activeTakeoverKind.reset();
    }
};

} // namespace kestrove
