#include "sound/BeatMeter.h"

namespace kestrove {

void BeatMeter::start() {
    // Nothing to connect to yet; the meter stays silent rather than reporting a failure.
}

void BeatMeter::stop() {
    level_ = 0;
}

} // namespace kestrove
