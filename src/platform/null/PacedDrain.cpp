/*
 * One thread sleeps until `wake`, then turns elapsed time into owed frames every 5 ms and renders
 * them into a scratch buffer, until the mixer is idle. `mutex_` guards only the two flags and is
 * released while mixing, so `wake` does not wait for a render.
 */
#include "platform/null/PacedDrain.h"

#include <algorithm>
#include <chrono>

#include <pthread.h>

namespace kestrove {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto tick = std::chrono::milliseconds(5);
constexpr std::size_t chunk = AudioMixer::rate / 20; // 50 ms
constexpr double mostOwed = AudioMixer::rate / 4.0;  // after a stall, catch up a quarter second at most
} // namespace

PacedDrain::PacedDrain(AudioMixer& mixer, std::function<bool()> othersPull)
    : mixer_(mixer), othersPull_(std::move(othersPull)), scratch_(2 * chunk) {
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), "Kestrove.drain");
}

PacedDrain::~PacedDrain() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PacedDrain::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

void PacedDrain::step(double& owed) {
    if (othersPull_ && othersPull_()) {
        // Time another consumer covered is forgotten, or it would be mixed again once that
        // consumer stops.
        owed = 0;
        return;
    }
    // The fraction below one frame stays in `owed` for the next tick, so rounding loses no time.
    while (owed >= 1) {
        const auto n = std::min(static_cast<std::size_t>(owed), chunk);
        if (!mixer_.render(scratch_.data(), n)) {
            owed = 0; // someone else mixes right now
            return;
        }
        owed -= static_cast<double>(n);
    }
}

void PacedDrain::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || woken_; });
        if (quit_) return;
        woken_ = false;
        // Starts at the wake, so time spent asleep is not owed.
        auto last = Clock::now();
        double owed = 0; // frames
        for (;;) {
            changed_.wait_for(lock, tick, [this] { return quit_; });
            if (quit_) return;
            const auto now = Clock::now();
            owed = std::min(owed + std::chrono::duration<double>(now - last).count() * AudioMixer::rate,
                            mostOwed);
            last = now;
            lock.unlock();
            step(owed);
            const bool idle = mixer_.idle();
            lock.lock();
            // A wake that came while the lock was free may make `idle` out of date, so the loop
            // goes on.
            if (idle && !woken_) break; // asleep until the next voice
            woken_ = false;
        }
    }
}

} // namespace kestrove
