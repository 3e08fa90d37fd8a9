/*
 * Runs posted tasks and timers only when the caller asks, on the calling thread. Posts wait in a
 * queue guarded by the mutex, so other threads may add to it; the timers are used without that
 * lock. timers_ is sorted by due time and id while dueOf_ finds the due time from an id, so the
 * two must change together.
 */
#include "platform/null/ManualScheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kestrove {

void ManualScheduler::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        posts_.push_back(std::move(task));
    }
    posted_.notify_all();
}

Scheduler::Timer ManualScheduler::after(double seconds, Task task) {
    // Negative, infinite and NaN delays all become 0. Timers due at the same moment run in the
    // order they were made, since ids rise.
    double delay = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    Timer id = next_++;
    timers_.emplace(std::make_pair(now_ + delay, id), std::move(task));
    dueOf_.emplace(id, now_ + delay);
    return id;
}

void ManualScheduler::cancel(Timer timer) {
    auto it = dueOf_.find(timer);
    if (it == dueOf_.end()) return;
    timers_.erase({it->second, timer});
    dueOf_.erase(it);
}

std::size_t ManualScheduler::pendingPosts() const {
    std::lock_guard lock(mutex_);
    return posts_.size();
}

int ManualScheduler::turn() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        // Swapping the queue out lets tasks run without the lock, so they may post again; such
        // posts wait for the next turn.
        batch.swap(posts_);
    }
    for (auto& task : batch) task();
    return static_cast<int>(batch.size());
}

int ManualScheduler::turnWhenPosted(std::size_t count, double timeoutSeconds) {
    {
        std::unique_lock lock(mutex_);
        posted_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                         [&] { return posts_.size() >= count; });
    }
    return turn();
}

void ManualScheduler::drainPosts() {
    // The bound ends the loop when tasks keep posting new ones.
    for (int guard = 0; guard < 10000 && turn() > 0; ++guard) {
    }
}

// Time jumps from timer to timer. With advance(5), a timer due at 2 that sets another for 2
// seconds later runs both, at 2 and 4, before time ends at 5.
void ManualScheduler::advance(double seconds) {
    double end = now_ + (std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
    drainPosts();
    while (!timers_.empty() && timers_.begin()->first.first <= end) {
        // Taken out before it runs, so the task can add or cancel timers freely.
        auto node = timers_.extract(timers_.begin());
        dueOf_.erase(node.key().second);
        double due = node.key().first;
        if (clock_) clock_->advance(due - now_);
        now_ = due;
        node.mapped()();
        drainPosts();
    }
    if (clock_) clock_->advance(end - now_);
    now_ = end;
}

std::vector<ManualScheduler::Pending> ManualScheduler::pending() const {
    std::vector<Pending> out;
    for (const auto& [key, task] : timers_) out.push_back({key.second, key.first - now_});
    return out;
}

std::optional<double> ManualScheduler::onlyDelay() const {
    if (timers_.size() != 1) return std::nullopt;
    return timers_.begin()->first.first - now_;
}

// Runs the timer early without moving now_ or the clock.
bool ManualScheduler::fire(Timer timer) {
    auto it = dueOf_.find(timer);
    if (it == dueOf_.end()) return false;
    auto node = timers_.extract({it->second, timer});
    dueOf_.erase(it);
    node.mapped()();
    return true;
}

void ManualScheduler::fireAll() {
    // pending() is a snapshot: timers added by these tasks are left alone, and ones they cancel
    // are skipped by fire().
    for (const Pending& p : pending()) fire(p.timer);
}

} // namespace kestrove
