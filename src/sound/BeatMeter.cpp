/*
 * Turns the peaks of an audio tap into a brightness from 0 to 1 that jumps on beats and fades
 * between them. start() makes the tap and connects it on the control_ queue; a failure comes back
 * through the scheduler to failed(). level() is polled and does the signal work itself, carrying
 * its state from read to read. stop() and level() use the same fields as start() without a lock,
 * so they belong on the main thread.
 */
#include "sound/BeatMeter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include "core/Log.h"
#include "sound/AudioCaptureUsage.h"

namespace kestrove {

namespace {

constexpr double readEvery = 0.003; // the peak is taken at most this often
constexpr double holdFor = 0.045;   // a loudness without a fresh peak is held this long
constexpr double firstStep = 1.0 / 60;
constexpr double longestStep = 1.0; // a longer gap between reads counts as this long
constexpr double quiet = 0.0015;    // subtracted from every sample
// Time constants in seconds: after one of them the baseline has closed about 63% of its gap, and
// the brightness has fallen to about 37%.
constexpr double baselineTime = 0.31;
constexpr double decayTime = 0.135;
constexpr double resetBaseline = 0.02;

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

} // namespace

BeatMeter::BeatMeter(Services services)
    : services_(std::move(services)), mainThread_(std::this_thread::get_id()) {
    if (!services_.usage) services_.usage = audioCaptureUsage;
}

BeatMeter::~BeatMeter() {
    life_.end();
    stop();
    control_.drain(); // each connection checks `cancelled` often, so this ends within about a second
}

double BeatMeter::now() const {
    if (services_.uptime) return services_.uptime();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BeatMeter::start() {
    if (std::this_thread::get_id() != mainThread_) {
        if (services_.scheduler)
            services_.scheduler->post(life_.guard(*this, [](BeatMeter& m) { m.start(); }));
        return;
    }
    if (current_) return;
    if (blank(*services_.usage)) {
        if (onFailure) onFailure(missingUsage);
        return;
    }
    if (!services_.makeTap) return;
    std::shared_ptr<BeatTap> tap = services_.makeTap();
    if (!tap) return;
    // Set before the connection is queued, so stop() can cancel a connect() that is still running
    // and a second start() makes no second tap.
    current_ = tap;
    auto back = life_.guard(*this, [tap](BeatMeter& m, const std::string& reason, const std::string& code) {
        m.failed(tap, reason, code);
    });
    control_.async([tap, back, scheduler = services_.scheduler] {
        std::string reason, code;
        try {
            tap->connect();
            return;
        } catch (const BeatTap::Cancelled&) {
            // stop() queues a disconnect() for the same tap as well, so that call has to bear
            // being repeated.
            tap->disconnect();
            return; // stopped meanwhile: nothing to tell
        } catch (const BeatTap::Failure& f) {
            reason = f.what();
            code = f.logText();
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
            const BeatTap::Failure f(BeatTap::badObject);
            reason = f.what();
            code = f.logText();
        }
        tap->disconnect();
        if (scheduler) scheduler->post([back, reason, code] { back(reason, code); });
    });
}

void BeatMeter::failed(const std::shared_ptr<BeatTap>& tap, const std::string& reason,
                       const std::string& code) {
    if (current_ != tap) return; // stopped or replaced: never reported
    current_.reset();
    if (!code.empty()) logLine(code);
    if (onFailure) onFailure(reason);
}

void BeatMeter::stop() {
    if (!current_) return;
    std::shared_ptr<BeatTap> tap = std::move(current_);
    current_.reset();
    tap->cancel();
    lastRead_ = 0;
    lastSample_ = 0;
    rms_ = 0;
    baseline_ = resetBaseline;
    brightness_ = 0;
    control_.async([tap] { tap->disconnect(); }); // after any connect() of this tap has returned
}

double BeatMeter::level() {
    if (!current_) return 0;
    const double t = now();
    if (!(t - lastRead_ > readEvery)) return brightness_;
    const double previous = lastRead_;
    lastRead_ = t;

    if (std::optional<float> peak = current_->takePeak()) {
        rms_ = *peak;
        lastSample_ = t;
    } else if (t - lastSample_ > holdFor) {
        // With reads 16 ms apart and no new peak, the old loudness still counts at 16 and 32 ms
        // and drops to 0 at 48 ms.
        rms_ = 0;
    }
    const double sample = rms_;
    const double level = std::isfinite(sample) && sample > quiet ? sample - quiet : 0;
    const double dt = previous == 0 ? firstStep : std::min(t - previous, longestStep);

    const double base = baseline_;
    baseline_ = base + (1 - std::exp(-dt / baselineTime)) * (level - base);
    // Measured against the baseline from before this read, so a beat does not raise its own
    // threshold. A level of 0.1 over a base of 0.02 gives about 3.9, capped to 1; over a base of
    // 0.1 it gives 0, and only the loudness term below is left. The 0.013 keeps the divisor above
    // zero in silence.
    const double punch = std::min(std::max(level - 1.08 * base, 0.0) / (0.013 + base) * 1.65, 1.0);
    const double target = std::min(punch * 0.83 + std::sqrt(std::min(4.5 * level, 1.0)) * 0.23, 1.0);
    // Brightness rises at once but falls no faster than this curve, whose use of dt makes the fade
    // independent of how often level() is called.
    const double floor = brightness_ * std::exp(-dt / decayTime);
    brightness_ = std::max(target, floor);
    // The decay alone would only creep towards 0; from full brightness in silence this ends it
    // after about 0.93 seconds.
    if (brightness_ < 0.001) brightness_ = 0;
    return brightness_;
}

} // namespace kestrove
