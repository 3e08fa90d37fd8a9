/*
 * Moves a focus value between 0 and 1 from periodic samples, keeping the last sample time, click
 * counter and click deadline between calls.
 */
#include "host/WorkFocus.h"

#include <algorithm>

namespace kestrove {

std::optional<double> WorkFocus::sample(const Sample& s, double focus) {
    double elapsed = s.now - focusSample;
    if (elapsed < 0.16) return std::nullopt;
    // The first sample and gaps of a second or more just record the counter, so old clicks do not
    // count as work.
    if (elapsed < 1 && focusSample > 0 && s.clicks != lastClicks) {
        std::uint32_t advanced = s.clicks - lastClicks; // modulo 2^32
        // A lone click is not work: it takes two in one sample, or another within 1.8 s.
        if (s.now - lastClick < 1.8 || advanced >= 2) clickingUntil = s.now + 2.2;
        lastClick = s.now;
    }
    focusSample = s.now;
    lastClicks = s.clicks;
    if (!s.calmWhileWorking) return 0.0;
    bool working = s.windowWork || clickingUntil > s.now;
    // The cap limits a stall to a rise of 0.14. Rising from 0 to 1 takes about 2.9 s, falling back
    // 18 s.
    double step = std::min(elapsed, 0.4);
    if (working || s.keyIdle < 2.2) return std::min(1.0, focus + 0.35 * step);
    if (s.idle > 8 && s.keyIdle > 6) return std::max(0.0, focus - step / 18);
    return focus;
}

} // namespace kestrove
