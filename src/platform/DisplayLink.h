#pragma once
// The frame clock: calls its tick on the main thread on the display's refresh grid, at most at the
// preferred frame rate, with the time the frame is meant for. A precise Qt timer stands in for the
// display's own refresh signal; the grid starts when the link is made.
#include <functional>
#include <memory>

class QTimer;

namespace kestrove {

class DisplayLink {
public:
    using Tick = std::function<void(DisplayLink&)>;
    // `refreshRate` in Hz (outside 1...1000 or not finite: 60). Starts ticking at once.
    DisplayLink(double refreshRate, Tick tick);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // The preferred rate in frames per second; 0 or more than the display's rate: every refresh.
    void setPreferredFrameRate(int fps);
    int preferredFrameRate() const { return preferred_; }
    int maximumFramesPerSecond() const;

    bool paused() const { return paused_; }
    void setPaused(bool paused);
    // Stops for good; the tick is never called again (safe from inside the tick).
    void invalidate();
    bool valid() const { return static_cast<bool>(tick_); }

    // During a tick: the refresh it fired for, and the next one (when the frame shows), in seconds of
    // the monotonic clock (Clock::uptime).
    double timestamp() const { return timestamp_; }
    double targetTimestamp() const { return timestamp_ + period_; }

    // The grid time of the next tick: the first refresh at or after both `now` and one preferred
    // interval (one refresh without a preference), less 0.5 ms, after the refresh `last` ticked for
    // (negative: none yet).
    static double nextTick(double anchor, double period, double last, int preferred, double now);

private:
    void schedule(double now);
    void fire();

    double period_;
    double anchor_;
    int preferred_ = 0;
    bool paused_ = false;
    double timestamp_ = 0;
    double last_ = -1;
    double due_ = 0;
    bool firing_ = false;
    Tick tick_;
    std::unique_ptr<QTimer> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace kestrove
