#pragma once
// The idle takeover's decisions and the maintenance timer's cadences, as plain rules over plain inputs.
// The coordinator reads the system and its overlays, asks these rules, and carries out the answer.
#include <optional>

#include "core/Geometry.h"
#include "world/Modes.h"

namespace kestrove {

namespace IdleTakeover {

// The seconds since an input event that stand for "never": no key pressed (or pointer moved) since start.
inline constexpr double never = 1e9;

// The idle seconds at which the snow takeover is due: 0 when none may come. The chosen minutes, capped
// at 40 s before display sleep (0 minutes: never sleeps); a cap below one minute allows none.
double limit(int snowDayIdle, int sleepMinutes);

// One maintenance tick's inputs.
struct Inputs {
    // settings
    int snowDayIdle = 0;
    bool frostEnabled = false;
    AtmosphereMode atmosphere = AtmosphereMode::automatic;
    // readings
    double idle = 0;                // seconds of user idle time (0 when unknown)
    double keyIdle = 0;             // seconds since the last key press; infinite when none was pressed
    double mouseIdle = 0;           // seconds since the last pointer move; infinite when none was seen
    double lastIdle = 0;            // the idle reading of the previous tick
    std::optional<double> midnight; // seconds relative to New Year's midnight, inside its window only
    int sleepMinutes = 0;
    // coordinator state
    bool running = false; // the scene may run
    bool reduced = false;
    bool activityReady = false;
    bool sleepPrevented = false;
    bool microphoneBusy = false;
    bool snowDayActive = false;
    std::optional<TakeoverKind> activeTakeoverKind;
    bool previewActive = false;
    // the worlds
    bool inMotion = false;      // a held idle-takeover element that does not rest yet
    bool anyElement = false;    // some overlay holds an idle-takeover element
    bool anySnowCover = false;  // some world holds a snow cover (manual ones included)
    bool anyFullScreen = false; // some overlay's display shows a full-screen window
};

// Programme fields written in place on each tick.
struct ProgramUpdate {
    bool pointerVisible = false;
    bool homecoming = false; // increment the homecoming counter
    double idle = 0;
    bool typing = false; // continue the typing count (else it restarts at 0)
    double takeoverAt = 0;
    bool watching = false;
};

enum class Ending { none, cancel, reset };

struct Decision {
    ProgramUpdate program;
    double limit = 0;
    bool blocked = false;
    Ending ending = Ending::none;      // what happens to a running takeover first
    std::optional<TakeoverKind> start; // the takeover to begin on every overlay afterwards
};

Decision decide(const Inputs& in);

// Which housekeeping steps tick n (counted from 0) runs.
struct Cadence {
    bool lockCheck = false;    // re-read the screen lock
    bool updateClock = false;  // advance the scene clock
    bool powerCheck = false;   // read the power source (and maybe the display sleep)
    bool displaySleep = false; // read the display sleep whatever the power source did
    bool checkUpdates = false; // automatic release check
    bool activityPoll = false; // queue the activity poll
    bool idleWork = false;     // read the idle time and run the programme and takeover steps
};

struct CadenceInputs {
    long n = 0;
    bool locked = false;
    bool hasMidnight = false;
    bool running = false; // the scene may run
    bool pollingActivity = false;
    bool runningSetting = false;
    bool snowDayActive = false;
    bool calmWhileWorking = false;
    AtmosphereMode atmosphere = AtmosphereMode::automatic;
    int snowDayIdle = 0;
};

Cadence cadence(const CadenceInputs& in);

// The power check of a 30-tick step: read the display sleep again when the source changed; reconfigure
// when the source changed or the low-power state no longer matches.
struct PowerCheck {
    bool readDisplaySleep = false;
    bool reconfigure = false;
};
PowerCheck powerCheck(bool battery, bool wasOnBattery, bool lowPowerMode, bool batterySaver, bool lowPower);

// The frame loop's wake test of a running takeover: any button, pointer travel (1 pt for frost,
// 85 pt for snow or an unknown kind) or a key press within 0.4 s.
bool wakes(std::optional<TakeoverKind> kind, CGPoint origin, CGPoint pointer, bool anyButton, double keyIdle);

// The preview's wake test: for its first 0.65 s the origin follows the pointer; afterwards the
// preview wakes on more than 28 pt of travel or the left button.
bool previewWakes(double sinceStart, CGPoint& origin, CGPoint pointer, bool leftDown);

} // namespace IdleTakeover

} // namespace kestrove
