#include "visitors/pet/Plow.h"

namespace kestrove {

Plow::Plow(const Cast& cast) : cast(cast) {
    bits.reserve(bitCapacity);
}

void Plow::update(const SceneFrame& frame, SnowPack&) {
    stage = frame.size;
    scale = frame.scale;
    now = frame.time;
    shelves = frame.shelves;
    avoid = frame.avoid;
    lowPower = frame.lowPower;
}

void Plow::clear() {
    machine.reset();
    road.reset();
    cover.reset();
    bits.clear();
    puffs.clear();
}

void Plow::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on) return;
    if (!cover) {
        clear();
    } else if (cover->phase == Cover::Phase::clearing && !cover->reduced) {
        cover->reduced = true;
        cover->tempo = 1;
        cover->age = 0;
        cover->hurried = false;
    }
}

bool Plow::send(const SceneFrame& frame, SnowPack& pack, std::optional<Standing>, bool rehearsal) {
    auto route = firstRoad(frame, pack, (frame.amount * 15 + 11) * 0.68);
    if (!route && rehearsal) route = firstRoad(frame, pack, 0);
    return false; // a run needs a road; none is found yet
}

std::optional<Plow::Route> Plow::firstRoad(const SceneFrame&, SnowPack&, CGFloat) const {
    if (!enabled_ || machine || cover) return std::nullopt;
    return std::nullopt;
}

std::optional<Plow::Approach> Plow::approach() const {
    if (!machine || !road) return std::nullopt;
    return std::nullopt;
}

std::optional<Plow::Front> Plow::front() const {
    if (!cover || cover->manual || cover->reduced || !(stage.height > 0)) return std::nullopt;
    Front f;
    f.resting = cover->phase == Cover::Phase::resting;
    f.clearing = cover->phase == Cover::Phase::clearing;
    f.slept = cover->slept;
    f.age = cover->age;
    f.tempo = cover->tempo;
    return f;
}

void Plow::beginIdleBlanket(const SceneFrame& frame, bool fastPreview) {
    clear();
    if (!(frame.size.width > 0) || !(frame.size.height > 0)) return;
    stage = frame.size;
    lowPower = frame.lowPower;
    Cover c;
    c.size = frame.size;
    c.manual = false;
    c.fast = fastPreview;
    c.reduced = frame.reducedMotion;
    c.lanes = Cover::lanesFor(frame.size.height);
    c.phase = Cover::Phase::rising;
    c.active = c.lanes;
    c.scale = frame.scale;
    c.begun = c.reduced ? 0 : 1;
    cover = std::move(c);
}

void Plow::wakeIdleBlanket(const SceneFrame& frame) {
    if (!cover || cover->phase == Cover::Phase::clearing) return;
    if (!(frame.size.height > 0)) {
        clear();
        return;
    }
    cover->slept = cover->phase == Cover::Phase::resting;
    cover->reduced = cover->reduced || frame.reducedMotion;
    cover->phase = Cover::Phase::clearing;
    cover->age = 0;
    if (!enabled_ && !cover->reduced) {
        cover->reduced = true;
        cover->tempo = 1;
        cover->age = 0;
        cover->hurried = false;
    }
}

void Plow::draw(Canvas&) {}

} // namespace kestrove
