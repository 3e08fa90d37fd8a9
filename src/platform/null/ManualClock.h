#pragma once
// A clock that moves only when told to. Its uptime may be read from any thread.
#include <atomic>

#include "platform/Clock.h"

namespace kestrove {

class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{}, double uptime = 0) : date_(start), uptime_(uptime) {}
    Date now() const override { return date_; }
    double uptime() const override { return uptime_.load(); }
    void set(Date date) { date_ = date; }
    void setUptime(double seconds) { uptime_.store(seconds); }
    // Moves the date and the uptime on together.
    void advance(double seconds) {
        date_ = addingSeconds(date_, seconds);
        uptime_.store(uptime_.load() + seconds);
    }

private:
    Date date_;
    std::atomic<double> uptime_;
};

} // namespace kestrove
