#include "visitors/folk/IceSheet.h"

#include <algorithm>

namespace kestrove {

namespace {
constexpr CGFloat storyCreep = 3; // seconds
constexpr CGFloat idleCreep = 9;
constexpr CGFloat thawTime = 1.1;
} // namespace

IceSheet::IceSheet(const SceneFrame& frame, bool story)
    : story(story), mask(std::make_shared<std::vector<uint8_t>>()), size(frame.size) {
    if (frame.reducedMotion) rest();
}

void IceSheet::update(const SceneFrame& frame) {
    const CGFloat dt = frame.dt;
    if (frame.pointer.doubleClicked && frame.pointer.isInside) thaw();
    for (Glitter& g : glitter) {
        g.life -= dt;
        g.at.y -= (103 - 115 * g.life) * dt;
        g.at.x += g.dx * dt;
    }
    std::erase_if(glitter, [](const Glitter& g) { return g.life <= 0; });
    if (thawing) {
        alpha = std::max(alpha - dt / thawTime, 0.0);
        return;
    }
    if (phase == Phase::idleCreeping) {
        creep = std::min(creep + dt / (story ? storyCreep : idleCreep), 1.0);
        if (frame.reducedMotion || creep >= 0.999999999) rest();
    }
    // A sheet without a painted mask has no frost to wipe: once wipeable it thaws.
    if (phase == Phase::idleAwake && (!mask || mask->empty())) thaw();
}

void IceSheet::rest() {
    phase = story ? Phase::idleAwake : Phase::idleResting;
}

void IceSheet::wake() {
    if (phase == Phase::idleAwake || thawing) return;
    if (phase == Phase::idleCreeping &&
        (!mask || std::none_of(mask->begin(), mask->end(), [](uint8_t v) { return v != 0; })))
        thawing = true; // nothing to wipe yet: melt instead
    phase = Phase::idleAwake;
}

void IceSheet::thaw() {
    thawing = true;
    phase = Phase::idleAwake;
}

} // namespace kestrove
