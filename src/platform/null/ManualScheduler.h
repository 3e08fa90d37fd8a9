#pragma once
// A scheduler driven by hand: posts (from any thread) wait for `turn()`, timers for `advance()` or `fire()`.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/Scheduler.h"
#include "platform/null/ManualClock.h"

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
    // Waits (at most `timeoutSeconds`) until `count` posts are queued, then runs one turn; answers how
    // many ran. For work that posts from another thread.
    int turnWhenPosted(std::size_t count = 1, double timeoutSeconds = 5);
    // Moves time on by `seconds`, running every post and every timer that falls due, in time order.
    void advance(double seconds);

    // A pending timer and its delay from now.
    struct Pending {
        Timer timer = 0;
        double delay = 0;
    };
    // Pending timers, soonest first.
    std::vector<Pending> pending() const;
    // The delay of the only pending timer; none unless exactly one is set.
    std::optional<double> onlyDelay() const;
    // Runs one pending timer now, without moving time; false when it is not pending.
    bool fire(Timer timer);
    // Runs every timer pending at the call now, without moving time (timers they set stay pending).
    void fireAll();

    double now() const { return now_; }
    std::size_t pendingPosts() const;
    std::size_t pendingTimers() const { return timers_.size(); }

private:
    void drainPosts();
    ManualClock* clock_;
    double now_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> posts_;
    std::map<std::pair<double, Timer>, Task> timers_;
    std::map<Timer, double> dueOf_;
    Timer next_ = 1;
};

} // namespace kestrove
