#pragma once
// Timers and posts on the main thread.
#include <cstdint>
#include <functional>

namespace kestrove {

class HostScheduler {
  public:
    using Task = std::function<void()>;
    virtual ~HostScheduler() = default;
    // Runs `task` on the main thread `seconds` from now; the answer cancels it through `cancel`.
    virtual uint64_t after(double seconds, Task task) = 0;
    // Cancelling a timer that already ran or an unknown one does nothing.
    virtual void cancel(uint64_t timer) = 0;
    // Runs `task` on the main thread soon; callable from any thread.
    virtual void post(Task task) = 0;
};

} // namespace kestrove
