#pragma once
// The music level for the lights: turns the loudness of what other programs play into a brightness from
// 0 to 1, read once per rendered frame. It owns at most one `BeatTap`, which reports the loudest buffer
// since the last read; the meter follows those peaks with a slow baseline, a fast attack and a smooth decay.
//
// `start()`, `stop()` and `level()` run on the main thread (the thread that made the meter; `start()` moves
// itself there). Taps are connected and disconnected only on the serial `control` queue; a failure hops
// back to the main loop and is reported only while that tap is still the current one.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/Lifeline.h"
#include "core/Scheduler.h"
#include "core/SerialQueue.h"
#include "sound/BeatTap.h"

namespace kestrove {

class BeatMeter {
public:
    using MakeTap = std::function<std::shared_ptr<BeatTap>()>;

    struct Services {
        Scheduler* scheduler = nullptr; // the main loop: failures, and `start()` from other threads
        std::function<double()> uptime; // monotonic seconds; none: the steady clock
        MakeTap makeTap;                // a new, unconnected tap; none: nothing is ever heard
        // The build's system-audio privacy description; none: KESTROVE_AUDIO_CAPTURE_USAGE.
        std::optional<std::string> usage;
    };

    static constexpr const char* missingUsage =
        "This build is missing its system audio privacy description. Reinstall Kestrove to use music sync.";

    BeatMeter() : BeatMeter(Services{}) {}
    explicit BeatMeter(Services services);
    // Stops, then waits for the control queue (a connection under way ends within about a second).
    ~BeatMeter();
    BeatMeter(const BeatMeter&) = delete;
    BeatMeter& operator=(const BeatMeter&) = delete;

    // Begins music sync unless it runs; returns at once. A blank privacy description is reported here.
    void start();
    // Ends music sync and resets the level; returns at once.
    void stop();
    // The brightness for this frame, 0…1; 0 with no tap. Takes the peak at most every 3 ms.
    double level();

    // The user-facing reason why music sync cannot run; called on the main thread.
    std::function<void(const std::string& reason)> onFailure;

    // Read by tests.
    const std::shared_ptr<BeatTap>& current() const { return current_; }
    double baseline() const { return baseline_; }
    // Blocks until the control queue has run what was queued so far.
    void drain() { control_.drain(); }

private:
    double now() const;
    // Logs `code` (when there is one) and reports `reason`, while `tap` is still the current one.
    void failed(const std::shared_ptr<BeatTap>& tap, const std::string& reason, const std::string& code);

    Lifeline life_;
    Services services_;
    std::thread::id mainThread_;
    SerialQueue control_{"Kestrove.light-meter.control"};
    std::shared_ptr<BeatTap> current_;
    double lastRead_ = 0;   // uptime of the last peak taken; 0: never
    double lastSample_ = 0; // uptime of the last fresh peak
    double rms_ = 0;        // the loudness held from the last fresh peak
    double baseline_ = 0.02;
    double brightness_ = 0;
};

} // namespace kestrove
