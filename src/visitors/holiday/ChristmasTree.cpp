#include "visitors/holiday/ChristmasTree.h"

namespace kestrove {

void ChristmasTree::update(const SceneFrame&, Snowfolk&, CGFloat) {}

void ChristmasTree::clear() {
    foot.reset();
    shelf.reset();
    state = State::gone;
    grip.reset();
    handDown = false;
    velocity = {};
}

bool ChristmasTree::press(CGPoint at) {
    return touchArea(at).has_value();
}

std::optional<CGRect> ChristmasTree::touchArea(CGPoint) const {
    return std::nullopt;
}

bool ChristmasTree::isLively() const {
    return grip || state == State::held || state == State::falling || state == State::flying;
}

void ChristmasTree::detach() {
    state = State::falling;
    shelf.reset();
    grip.reset();
    velocity = {};
}

void ChristmasTree::draw(Canvas&) {}

} // namespace kestrove
