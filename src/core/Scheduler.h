#pragma once
// Work on the main loop: posts for its next turn and one-shot timers.
#include <cstdint>
#include <functional>

namespace kestrove {

class Scheduler {
public:
    using Task = std::function<void()>;
    using Timer = std::uint64_t; // 0 is never a timer

    virtual ~Scheduler() = default;
    // Runs `task` on a later turn of the main loop. Safe from any thread.
    virtual void post(Task task) = 0;
    // Runs `task` once on the main loop `seconds` from now (negative counts as 0). Main thread only.
    virtual Timer after(double seconds, Task task) = 0;
    // Drops a pending timer; fired, cancelled or unknown timers are ignored. Main thread only.
    virtual void cancel(Timer timer) = 0;
};

} // namespace kestrove
