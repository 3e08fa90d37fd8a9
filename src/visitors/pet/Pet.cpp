#include "visitors/pet/Pet.h"

namespace kestrove {

Pet::Pet(const Cast& cast) : cast(cast) {
    hearts.reserve(heartCapacity);
}

void Pet::arrive(const SceneFrame&) {
    if (here) return;
}

void Pet::update(const SceneFrame& frame, const World&, SnowPack&) {
    now = frame.time;
    still = frame.reducedMotion;
}

void Pet::clear() {
    here = false;
    shelf.reset();
    grip.reset();
    leap.reset();
    puff.reset();
    dream.reset();
    handDown = false;
    vx = 0;
    vy = 0;
    hearts.clear();
    act = Act::sit;
}

std::optional<CGRect> Pet::touchArea(CGPoint) const {
    return std::nullopt;
}

void Pet::begin(Act next, CGFloat seconds) {
    act = next;
    wait = seconds;
    age = 0;
    quirk.reset();
    leap.reset();
}

void Pet::draw(Canvas&) {}

void Pet::registerSprites(SpriteBank&) {}

} // namespace kestrove
