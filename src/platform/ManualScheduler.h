#pragma once
// A scheduler driven by hand (tests): posts wait for `turn()`, timers for `advance()`.
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/Clock.h"
#include "platform/Scheduler.h"

namespace kestrove {

class ManualScheduler final : public Scheduler {
  public:
    // With a clock, `advance` moves it too.
    explicit ManualScheduler(ManualClock* clock = nullptr) : clock_(clock) {}

    void post(Task task) override;
    Timer after(double seconds, Task task) override;
    void cancel(Timer timer) override;

    // Runs the posts queued before the call (one turn of the loop); answers how many ran.
    int turn();
    // Moves time on by `seconds`, running every post and every timer that falls due, in time order.
    void advance(double seconds);

    double now() const { return now_; }
    std::size_t pendingPosts() const;
    std::size_t pendingTimers() const { return timers_.size(); }

  private:
    void drainPosts();
    ManualClock* clock_;
    double now_ = 0;
    mutable std::mutex mutex_;
    std::deque<Task> posts_;
    std::map<std::pair<double, Timer>, Task> timers_;
    std::map<Timer, double> dueOf_;
    Timer next_ = 1;
};

} // namespace kestrove
