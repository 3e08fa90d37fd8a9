/*
 * Turns posts into queued calls and delays into single-shot Qt timers, all tied to one context
 * object whose thread runs the tasks. The map holds just the timers still waiting, so cancelling a
 * fired or unknown id does nothing.
 */
#include "platform/QtScheduler.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace kestrove {

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default; // the context owns the timers; queued calls die with it

void QtScheduler::post(Task task) {
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

Scheduler::Timer QtScheduler::after(double seconds, Task task) {
    // The cap of 2.0e9 ms, about 23 days, keeps the value within the int that `start` takes.
    double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 2.0e9) : 0.0;
    Timer id = next_++;
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(ms < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, timer, task = std::move(task)] {
        // The entry goes before the task runs, so a task that cancels its own id finds nothing.
        timers_.erase(id);
        timer->deleteLater();
        task();
    });
    timers_.emplace(id, timer);
    timer->start(static_cast<int>(std::llround(ms)));
    return id;
}

void QtScheduler::cancel(Timer timer) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

} // namespace kestrove
