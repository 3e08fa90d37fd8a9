/*
 * Calls a tick at display rate from a single-shot timer, which schedule() sets again after each
 * tick. Due times lie on a grid of whole periods from the anchor, so timer delays do not add up.
 * The tick may pause, retime, invalidate or destroy the link, and fire() checks for this before it
 * schedules again.
 */
#include "platform/DisplayLink.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/Clock.h"

namespace kestrove {

DisplayLink::DisplayLink(double refreshRate, Tick tick)
    : tick_(std::move(tick)), timer_(std::make_unique<QTimer>()) {
    if (!std::isfinite(refreshRate) || refreshRate < 1 || refreshRate > 1000) refreshRate = 60;
    period_ = 1.0 / refreshRate;
    anchor_ = Clock::system().uptime();
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { fire(); });
    schedule(anchor_);
}

DisplayLink::~DisplayLink() {
    *alive_ = false;
    timer_->stop();
    // The handler holds a plain pointer to this link, and the timer may outlive it until
    // deleteLater runs.
    timer_->disconnect();
    if (firing_) timer_.release()->deleteLater(); // destroyed from inside its own timeout
}

int DisplayLink::maximumFramesPerSecond() const {
    return static_cast<int>(std::lround(1.0 / period_));
}

double DisplayLink::nextTick(double anchor, double period, double last, int preferred, double now) {
    double want = now;
    double interval = preferred > 0 ? 1.0 / preferred : period;
    // At 60 Hz with a preferred 30, a tick at 1.0 gives want = 1.0328, which rounds up to grid
    // step 62, or 1.0333. The 0.0005 slack keeps rounding from costing a further step.
    if (last >= 0) want = std::max(want, last + interval - 0.0005);
    double steps = std::ceil((want - anchor) / period - 1e-9);
    return anchor + std::max(0.0, steps) * period;
}

void DisplayLink::setPreferredFrameRate(int fps) {
    // Zero means every refresh, and also stands for rates at or above the display's own.
    int rate = fps > 0 && fps < maximumFramesPerSecond() ? fps : 0;
    if (rate == preferred_) return;
    preferred_ = rate;
    if (tick_ && !paused_) schedule(Clock::system().uptime());
}

void DisplayLink::setPaused(bool paused) {
    if (paused == paused_ || !tick_) return;
    paused_ = paused;
    if (paused)
        timer_->stop();
    else
        schedule(Clock::system().uptime());
}

void DisplayLink::invalidate() {
    tick_ = nullptr;
    timer_->stop();
}

void DisplayLink::schedule(double now) {
    due_ = nextTick(anchor_, period_, last_, preferred_, now);
    double wait = std::max(0.0, due_ - now);
    // Rounded up to whole milliseconds so the timer does not aim before the due time: 4.2 ms
    // becomes 5.
    timer_->start(static_cast<int>(std::ceil(wait * 1000)));
}

void DisplayLink::fire() {
    if (!tick_ || paused_) return;
    timestamp_ = due_;
    // Set before the tick, so that a reschedule from inside it counts from this frame.
    last_ = due_;
    std::weak_ptr<bool> alive = alive_;
    Tick tick = tick_; // the tick may invalidate or destroy the link
    firing_ = true;
    tick(*this);
    if (alive.expired()) return;
    firing_ = false;
    // An active timer means the tick has already rescheduled through a setter.
    if (!tick_ || paused_ || timer_->isActive()) return;
    schedule(Clock::system().uptime());
}

} // namespace kestrove
