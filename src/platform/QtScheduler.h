#pragma once
// The scheduler over the Qt event loop of the thread that creates it (the main thread).
#include <QObject>
#include <map>
#include <memory>

#include "core/Scheduler.h"

class QTimer;

namespace kestrove {

class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override; // pending timers and posts are dropped

    void post(Task task) override;
    Timer after(double seconds, Task task) override;
    void cancel(Timer timer) override;

private:
    std::unique_ptr<QObject> context_;
    std::map<Timer, QTimer*> timers_;
    Timer next_ = 1;
};

} // namespace kestrove
