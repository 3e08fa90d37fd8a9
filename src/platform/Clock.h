#pragma once
// Time sources: the wall clock (dates) and a monotonic clock (seconds of uptime).
#include <chrono>

namespace kestrove {

using Date = std::chrono::system_clock::time_point;

// Seconds from `from` to `to` (negative when `to` comes first).
inline double secondsBetween(Date from, Date to) {
    return std::chrono::duration<double>(to - from).count();
}

// `date` moved by `seconds`.
inline Date addingSeconds(Date date, double seconds) {
    return date + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // Monotonic seconds since an arbitrary start; never goes back.
    virtual double uptime() const = 0;

    // The system's clocks.
    static Clock& system();
};

} // namespace kestrove
