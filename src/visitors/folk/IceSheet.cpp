#include "visitors/folk/IceSheet.h"

namespace kestrove {

IceSheet::IceSheet(const SceneFrame& frame, bool story)
    : story(story), mask(std::make_shared<std::vector<uint8_t>>()), size(frame.size) {}

void IceSheet::update(const SceneFrame&) {}

void IceSheet::wake() {
    if (phase == Phase::idleAwake || thawing) return;
    if (alpha <= 0) {
        thawing = true; // nothing to wipe yet: melt instead
        return;
    }
    phase = Phase::idleAwake;
}

} // namespace kestrove
