/*
 * Reduces interleaved stereo to one loudness figure per full buffer and holds the largest until it
 * is taken. The audio thread runs absorb, which passes each full buffer to measured, and that
 * folds the result into the shared reading. takePeak empties the reading from the other side, and
 * cancel closes it for good; check turns that flag into an exception for a connection under way.
 */
#include "sound/BeatTap.h"

#include <algorithm>
#include <cmath>

namespace kestrove {

BeatTap::Failure::Failure(std::int32_t status, std::string detail)
    : status_(status), detail_(std::move(detail)) {}

const char* BeatTap::Failure::what() const noexcept {
    return "Music sync couldn’t start. Check your audio output and that your sound server (PulseAudio or "
           "PipeWire) is running. Then turn sync on again.";
}

std::string BeatTap::Failure::logText() const {
    return "Music sync couldn’t start: PulseAudio status " + std::to_string(status_) +
           (detail_.empty() ? std::string() : " (" + detail_ + ")") + ".";
}

void BeatTap::absorb(Buffer& buffer, const float* stereo, std::size_t frames) noexcept {
    if (!stereo) {
        buffer = Buffer{};
        return;
    }
    while (frames > 0) {
        // Takes only what the current buffer still lacks: with 500 frames held and 100 arriving,
        // 12 complete it and the other 88 begin the next.
        const std::size_t take = std::min(frames, bufferFrames - buffer.frames);
        double squares = buffer.squares;
        for (std::size_t i = 0; i < take; ++i) {
            const float mono = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f;
            squares += static_cast<double>(mono) * mono;
        }
        buffer.squares = squares;
        buffer.frames += take;
        stereo += 2 * take;
        frames -= take;
        if (buffer.frames == bufferFrames) {
            measured(static_cast<float>(std::sqrt(buffer.squares / bufferFrames)));
            buffer = Buffer{};
        }
    }
}

void BeatTap::measured(float rms) noexcept {
    if (!lock_.try_lock()) return; // busy: this buffer is dropped rather than waited for
    // The flag is tested under the lock, so a late buffer leaves no peak after cancel. Without the
    // finite test an infinite loudness would be held as a full 1.
    if (!reading_.cancelled && std::isfinite(rms))
        reading_.peak = std::max(reading_.peak.value_or(0.f), std::min(rms, 1.f));
    lock_.unlock();
}

std::optional<float> BeatTap::takePeak() {
    std::lock_guard hold(lock_);
    std::optional<float> peak = reading_.peak;
    reading_.peak.reset();
    return peak;
}

void BeatTap::cancel() {
    std::lock_guard hold(lock_);
    reading_.cancelled = true;
    reading_.peak.reset();
}

bool BeatTap::cancelled() const {
    std::lock_guard hold(lock_);
    return reading_.cancelled;
}

void BeatTap::check() const {
    if (cancelled()) throw Cancelled();
}

} // namespace kestrove
