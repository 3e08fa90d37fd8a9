#include "visitors/folk/Snowfolk.h"

#include <algorithm>

namespace kestrove {

Snowfolk::Snowfolk(const Cast& cast) : cast(cast) {
    pool.reserve(poolSize);
    for (size_t i = 0; i < poolSize; ++i) {
        pool.push_back(std::make_unique<Resident>());
        pool.back()->id = ++nextResidentID;
    }
    residents.reserve(poolSize);
    crumbs.reserve(crumbCapacity);
    sparks.reserve(sparkCapacity);
    keepsakes.reserve(keepsakeCapacity);
}

void Snowfolk::update(const SceneFrame& frame, SnowPack&) {
    scale = frame.scale;
    now = frame.time;
    wide = frame.size.width;
    quiet = frame.reducedMotion;
    extraMotion = !frame.reducedMotion && !frame.lowPower;
}

void Snowfolk::clear() {
    residents.clear();
    crumbs.clear();
    sparks.clear();
    keepsakes.clear();
    rally.reset();
    boutRemaining = 0;
    pair.reset();
    toss.reset();
    tapped.reset();
    grip.reset();
    handDown = false;
    carrying = nullptr;
}

void Snowfolk::clearSnowmen() {
    if (carrying && carrying->isSnowman()) {
        carrying = nullptr;
        grip.reset();
        handDown = false;
    }
    std::erase_if(residents, [](const Resident* r) { return r->isSnowman(); });
    rally.reset();
    boutRemaining = 0;
    pair.reset();
    toss.reset();
}

int Snowfolk::snowmanCount() const {
    return static_cast<int>(
        std::count_if(residents.begin(), residents.end(), [](const Resident* r) { return r->isSnowman(); }));
}

void Snowfolk::build(const SceneFrame&) {
    if (rally || snowmanCount() >= 3) return;
}

bool Snowfolk::sprinkle(const SceneFrame&, std::optional<uint64_t>) {
    int loose = static_cast<int>(std::count_if(residents.begin(), residents.end(),
                                               [](const Resident* r) { return r->isLooseBall(); }));
    if (loose > 4 || residents.size() >= poolSize) return false;
    return false; // placing a ball needs a free spot; none is chosen yet
}

bool Snowfolk::gather(const SceneFrame&) {
    if (rally || snowmanCount() >= 3 || carrying) return false;
    return false;
}

bool Snowfolk::press(CGPoint at, bool, bool) {
    if (carrying) return false;
    return reachable(at) != nullptr;
}

void Snowfolk::letGo() {
    if (!grip) return;
    if (carrying) {
        carrying->vx = 0;
        carrying->vy = 0;
        carrying->shelf.reset();
        carrying->droppedFrom.reset();
        carrying = nullptr;
    }
    grip.reset();
    handDown = false;
}

void Snowfolk::release(CGPoint) {
    handDown = false;
}

Snowfolk::Resident* Snowfolk::reachable(CGPoint point) const {
    for (auto it = residents.rbegin(); it != residents.rend(); ++it) {
        Resident* r = *it;
        if (r == carrying || r->occluded || r->lifted || r->angularVelocity || r->growth < 1 || r->expires)
            continue;
        CGFloat grow = 5 * scale;
        if (body(*r).insetBy(-grow, -grow).contains(point)) return r;
    }
    return nullptr;
}

CGRect Snowfolk::body(const Resident& r) const {
    CGSize size;
    if (r.parts <= 1)
        size = {r.looseSize * scale, r.looseSize * scale};
    else if (r.parts == 2)
        size = {80 * scale, 108 * scale};
    else
        size = {80 * scale, 181 * scale};
    return CGRect(r.x - size.width / 2, r.y, size.width, size.height);
}

void Snowfolk::jolt(CGPoint, CGFloat) {}

void Snowfolk::scatter(CGPoint, CGFloat) {}

void Snowfolk::celebrateSnowman(CGPoint) {}

void Snowfolk::dodge(const Vehicle&, uint64_t, CGFloat, CGFloat) {}

std::optional<CGFloat> Snowfolk::highestHat() const {
    std::optional<CGFloat> best;
    for (const Resident* r : residents) {
        if (!r->isSnowman() || !r->shelf || r->occluded) continue;
        CGFloat hat = r->y + 186 * scale;
        if (!best || hat > *best) best = hat;
    }
    return best;
}

std::optional<Snowfolk::Target> Snowfolk::oldestTarget() const {
    const Resident* best = nullptr;
    for (const Resident* r : residents) {
        if (!r->isFinishedSnowman() || !r->shelf || r == carrying || r->occluded || r->standing < 25)
            continue;
        if (!best || r->standing > best->standing) best = r;
    }
    if (!best) return std::nullopt;
    return Target{best->id, *best->shelf, best->x, best->y};
}

void Snowfolk::draw(Canvas&, const SceneFrame&) {}

} // namespace kestrove
