#include "visitors/holiday/AlpineLift.h"

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {
constexpr CGFloat fadeOut = 1.9; // seconds after `duration` until the cable is gone
constexpr CGFloat puffLife = 0.54;
} // namespace

void AlpineLift::reset() {
    isPassing = false;
    elapsed = 0;
    blink = 0;
    wavePhase = 0;
    puff.reset();
    previousSpeed = 0;
    pendulum = Spring{0, 0, 23, 2.7};
}

bool AlpineLift::send(const SceneFrame& frame, bool) {
    if (isPassing || !(frame.size.width > 0) || !(frame.size.height > 0)) return false;
    reset();
    isPassing = true;
    width = frame.size.width;
    scale = frame.scale;
    still = frame.reducedMotion;
    duration = random.range(22, 28);
    direction = random.next() < 0.5 ? -1 : 1;
    return true;
}

void AlpineLift::update(const SceneFrame& frame, CGFloat night) {
    this->night = night;
    still = frame.reducedMotion;
    if (!isPassing) return;
    const CGFloat dt = frame.dt;
    elapsed += dt;
    if (elapsed >= duration + fadeOut || std::abs(frame.size.width - width) > 1) {
        reset();
        return;
    }
    if (!still) wavePhase += 6.5 * (dt + std::min(blink, dt));
    blink = std::max(blink - dt, 0.0);
    if (puff) {
        puff->age += dt;
        if (puff->age >= puffLife) puff.reset();
    }
}

bool AlpineLift::press(CGPoint at, std::optional<CGFloat> impact) {
    if (!touchArea(at)) return false;
    blink = 0.95;
    CGFloat toward = impact ? *impact : direction;
    if (!still) pendulum.speed = toward >= 0 ? 1.45 : -1.45;
    if (impact) puff = Puff{at, 0};
    return true;
}

std::optional<CGRect> AlpineLift::touchArea(CGPoint) const {
    return std::nullopt;
}

std::optional<CGPoint> AlpineLift::cabin() const {
    return std::nullopt;
}

void AlpineLift::draw(Canvas&) {}

void AlpineLift::registerSprites(SpriteBank&) {}

} // namespace kestrove
