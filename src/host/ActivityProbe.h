#pragma once
// The activity and display-sleep probes: their readings run on the queue "Kestrove.activity" and each
// answer comes back on the main loop through the scheduler. An answer older than one already delivered is
// dropped, and no answer arrives once the probe is gone.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/SerialQueue.h"

namespace kestrove {

class Scheduler;

class ActivityProbe {
public:
    struct Answer {
        bool microphoneBusy = false;
        bool sleepPrevented = false;
    };
    // The readings, run on the probe's queue. Missing ones answer "not busy" and "not prevented"; a
    // display-sleep reading that finds no answer (none) delivers nothing, so the last value stays.
    struct Sources {
        std::function<bool()> microphoneBusy;
        std::function<bool()> displaySleepPrevented;
        std::function<std::optional<int>()> displaySleepMinutes;
    };

    // The answers come back through `main`, which must outlive the probe.
    ActivityProbe(Sources sources, Scheduler& main);
    ~ActivityProbe();
    ActivityProbe(const ActivityProbe&) = delete;
    ActivityProbe& operator=(const ActivityProbe&) = delete;

    // Both questions of one poll; `done` runs on the main loop.
    void poll(std::function<void(Answer)> done);
    // The display-sleep minutes; `done` runs on the main loop.
    void readDisplaySleep(std::function<void(int)> done);

    const std::string& label() const { return queue_.label(); }
    // Blocks until the queued readings ran (their answers may still be on the way to the main loop).
    void drain() { queue_.drain(); }

private:
    // Main-thread record of what was asked and answered; shared weakly with the answers in flight.
    struct Book {
        std::uint64_t polls = 0, pollAnswered = 0;
        std::uint64_t sleeps = 0, sleepAnswered = 0;
    };
    std::shared_ptr<Book> book_ = std::make_shared<Book>();
    std::shared_ptr<const Sources> sources_;
    Scheduler& main_;
    SerialQueue queue_{"Kestrove.activity"};
};

} // namespace kestrove
