#include "sound/Soundscape.h"

#include <algorithm>
#include <cmath>

#include "sound/WinterWave.h"

namespace kestrove {

void Soundscape::request(std::string_view key) {
    if (master_ <= 0 || !WinterWave::isCue(key)) return;
    // No synthesis yet: the request is accepted and nothing sounds.
}

void Soundscape::update(bool enabled, double volume, bool fire) {
    if (!enabled || !std::isnormal(volume) || volume <= 0) {
        if (master_ > 0) stop();
        return;
    }
    master_ = static_cast<float>(std::min(volume, 1.0));
    fire_ = fire;
}

void Soundscape::stop() {
    master_ = 0;
    fire_ = false;
}

} // namespace kestrove
