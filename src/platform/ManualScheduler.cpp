/*
 * Runs queued tasks only when the caller asks, against a virtual time that starts at zero and
 * moves only in `advance`. Posts wait in a deque under the mutex; timers are unguarded, in a map
 * ordered by due time and then id. A second map from id to due time lets `cancel` rebuild a
 * timer's key.
 */
#include "platform/ManualScheduler.h"

#include <algorithm>
#include <cmath>

namespace kestrove {

void ManualScheduler::post(Task task) {
    std::lock_guard lock(mutex_);
    posts_.push_back(std::move(task));
}

Scheduler::Timer ManualScheduler::after(double seconds, Task task) {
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
        // The lock is dropped before the tasks run, so a task may post again without deadlock; its
        // post waits for the next turn.
        std::lock_guard lock(mutex_);
        batch.swap(posts_);
    }
    for (auto& task : batch) task();
    return static_cast<int>(batch.size());
}

void ManualScheduler::drainPosts() {
    for (int guard = 0; guard < 10000 && turn() > 0; ++guard) {
    }
}

void ManualScheduler::advance(double seconds) {
    double end = now_ + (std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
    drainPosts();
    // The earliest timer is looked up afresh each round because tasks may add or cancel some. In
    // `advance(1)` from 0, a 0.3 s timer that starts another 0.3 s timer runs both, at 0.3 and
    // 0.6.
    while (!timers_.empty() && timers_.begin()->first.first <= end) {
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

} // namespace kestrove
