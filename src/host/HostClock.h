#pragma once
// The host's time source: monotonic seconds of the machine clock that frame pacing also uses.
#include <chrono>

namespace kestrove {

class HostClock {
  public:
    virtual ~HostClock() = default;
    // Seconds of the monotonic clock; safe to call from any thread.
    virtual double uptime() const = 0;
};

// Seconds of the system's monotonic clock (steady_clock), the time base of every uptime in the host.
inline double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class SteadyClock final : public HostClock {
  public:
    double uptime() const override { return monotonicSeconds(); }
};

} // namespace kestrove
