#include "visitors/holiday/Yeti.h"

#include <limits>

namespace kestrove {

namespace {
constexpr CGFloat visitLength = 10; // seconds
} // namespace

Yeti::Yeti(const Cast& cast) : cast(cast) {
    puffs.reserve(puffCapacity);
}

void Yeti::send(const SceneFrame& frame, std::optional<Snowfolk::Target> target) {
    if (visit || !(frame.size.width > 0)) return;
    // Come down on the target's shelf, else on the floor.
    const Shelf* stage = nullptr;
    for (const Shelf& s : frame.shelves) {
        if (target ? s.id == target->shelfID : s.kind == ShelfKind::floor) {
            stage = &s;
            break;
        }
    }
    if (!stage || stage->spans.empty()) return;
    Visit v;
    v.shelf = stage->id;
    v.span = {std::max(stage->spans.front().lower, 0.0),
              std::min(stage->spans.front().upper, frame.size.width)};
    if (!(v.span.upper > v.span.lower)) return;
    v.y = stage->y;
    v.origin = stage->x;
    if (target) v.target = target->id;
    CGFloat at = target ? target->x : (v.span.lower + v.span.upper) / 2;
    v.x = at - v.origin;
    v.goal = v.x;
    v.rope = v.x;
    v.height = frame.size.height;
    v.layer = stage->zIndex;
    v.impact = std::numeric_limits<CGFloat>::infinity();
    visit = v;
}

void Yeti::update(const SceneFrame& frame) {
    scale = frame.scale * 1.24;
    top = frame.size.height;
    now = frame.time;
    still = frame.reducedMotion;
    behind = frame.behind;
    if (!visit) return;
    // A visit stays for a walk-in's length: in, a look round, a roar, a gloat, and out again.
    visit->age += frame.dt;
    if (visit->age > visitLength) visit.reset();
}

void Yeti::clear() {
    visit.reset();
    puffs.clear();
    bursts = {};
}

bool Yeti::strike(CGPoint, CGFloat, CGFloat, int) {
    return false;
}

std::optional<CGRect> Yeti::touchArea(CGPoint) const {
    return std::nullopt;
}

void Yeti::draw(Canvas&) {}

} // namespace kestrove
