// The folk's records, the pool and the small queries the other folk files share.
#include "visitors/folk/Snowfolk.h"

#include <algorithm>
#include <cmath>

#include "world/SnowPack.h"

namespace kestrove {

// Compares by identity over the first `queued` slots; the slots past them don't count as queued.
bool Snowfolk::Rally::inQueue(const Resident* r) const {
    for (size_t i = 0; i < queued; ++i)
        if (queue[i] == r) return true;
    return false;
}

// Shifts the rest down one place, so the order stays nearest first, and nulls the vacated slot. An
// empty queue is left as it is.
void Snowfolk::Rally::popFront() {
    if (queued == 0) return;
    for (size_t i = 1; i < queued; ++i) queue[i - 1] = queue[i];
    queue[--queued] = nullptr;
}

void Snowfolk::Trail::push(TrailPoint point) {
    // Making room first keeps the write index at 15 or below; a seventeenth point pushes out the
    // first.
    if (count_ == capacity) dropFirst();
    points_[count_++] = point;
}

// The point left behind at the old end is stale but lies past `count_`, so `back` won't return it.
void Snowfolk::Trail::dropFirst() {
    if (count_ == 0) return;
    for (size_t i = 1; i < count_; ++i) points_[i - 1] = points_[i];
    --count_;
}

// Leaves exactly one point, so `front` and `back` are valid afterwards; on an empty trail `back`
// would index before the array.
void Snowfolk::Trail::reset(TrailPoint point) {
    count_ = 0;
    push(point);
}

Snowfolk::Snowfolk(const Cast& c) : cast(c) {
    pool.reserve(poolSize);
    // The constructor argument is a reference that each new resident increments, so the pool
    // starts with ids 1 to 8.
    for (size_t i = 0; i < poolSize; ++i) pool.push_back(std::make_unique<Resident>(nextResidentID));
    residents.reserve(poolSize);
    crumbs.reserve(crumbCapacity + crumbHeadroom);
    sparks.reserve(sparkCapacity);
    keepsakes.reserve(keepsakeCapacity + keepsakeHeadroom);
}

// A resident counts as free when it is missing from `residents`. Until the caller appends the
// result, a second call would hand out the same object again.
Snowfolk::Resident* Snowfolk::take(CGFloat x, CGFloat y, const Shelf* shelf) {
    Resident* r = nullptr;
    for (const auto& candidate : pool)
        if (!onStage(candidate.get())) {
            r = candidate.get();
            break;
        }
    if (!r) return nullptr;
    // Skin and `above` are carried over the reset from the resident's last use; the other fields
    // return to their start values.
    const int skin = r->skin;
    const CGFloat above = r->above;
    *r = Resident();
    // A fresh id keeps ids stored from the object's earlier use, such as those in `pair` or
    // `toss`, from finding the new resident.
    r->id = ++nextResidentID;
    r->skin = skin;
    r->above = above;
    r->x = x;
    r->y = y;
    r->spin = random.range(0, 6.28);
    if (shelf) {
        r->shelf = shelf->id;
        r->anchor = {shelf->x, shelf->y, shelf->width};
    }
    return r;
}

// The box is centred on x and stands on y, the foot point. A loose ball of size 63 at scale 1
// spans x - 31.5 to x + 31.5.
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

Snowfolk::Resident* Snowfolk::reachable(CGPoint point) const {
    // Walks backwards, so where boxes overlap the resident latest in the list wins.
    for (auto it = residents.rbegin(); it != residents.rend(); ++it) {
        Resident* r = *it;
        if (r == carrying || r->occluded || r->lifted || r->angularVelocity || r->growth < 1 || r->expires)
            continue;
        CGFloat grow = 5 * scale;
        // The negative inset widens the box by 5 scaled units on each side to make grabbing
        // easier.
        if (body(*r).insetBy(-grow, -grow).contains(point)) return r;
    }
    return nullptr;
}

CGFloat Snowfolk::ceiling(const SceneFrame& frame) {
    const CGFloat H = frame.size.height, W = frame.size.width;
    CGFloat c = H;
    for (const CGRect& r : frame.avoid)
        if (r.maxY() >= H - 1 && r.width() >= 0.8 * W) c = std::min(c, r.minY());
    return c;
}

int Snowfolk::snowmanCount() const {
    return static_cast<int>(
        std::count_if(residents.begin(), residents.end(), [](const Resident* r) { return r->isSnowman(); }));
}

int Snowfolk::looseCount() const {
    return static_cast<int>(std::count_if(residents.begin(), residents.end(),
                                          [](const Resident* r) { return r->isLooseBall(); }));
}

bool Snowfolk::onStage(const Resident* r) const {
    return std::find(residents.begin(), residents.end(), r) != residents.end();
}

// The pointers stay valid after a removal because the pool owns the objects, but a walker must
// check `onStage` before using one. Slots past `count` are null.
Snowfolk::Snapshot Snowfolk::snapshot(size_t& count) const {
    Snapshot s{};
    count = std::min(residents.size(), s.size());
    std::copy_n(residents.begin(), count, s.begin());
    return s;
}

// Searches the stage, not the pool, so an id whose resident has left gives null and callers must
// test for it.
Snowfolk::Resident* Snowfolk::find(int id) const {
    for (Resident* r : residents)
        if (r->id == id) return r;
    return nullptr;
}

void Snowfolk::dropHold() {
    grip.reset();
    handDown = false;
    carrying = nullptr;
}

void Snowfolk::remove(const Resident* resident) {
    removeIf([&](const Resident* r) { return r == resident; });
}

// A loose ball counts as 42 scaled units whatever its `looseSize`.
CGFloat Snowfolk::height(const Resident& r) const {
    if (r.parts <= 1) return 42 * scale;
    return (r.parts == 2 ? 120 : 177) * scale;
}

CGFloat Snowfolk::highestFoot(const Resident& r, const SceneFrame& frame) const {
    return ceiling(frame) - height(r);
}

// A shelf exactly at the highest foot is already too high. At scale 1 under a ceiling of 900, a
// full snowman needs a shelf below 723.
bool Snowfolk::tooHigh(const Shelf& shelf, const Resident& r, const SceneFrame& frame) const {
    return !(shelf.y < highestFoot(r, frame));
}

CGFloat Snowfolk::snowTop(const Shelf& shelf, CGFloat x, const SnowPack& pack) const {
    // The foot sinks 2 scaled units into the snow but not below the shelf: at scale 1, snow 10
    // deep gives shelf.y + 8, snow 1 deep gives shelf.y.
    return shelf.y + std::max(0.0, pack.height(shelf.id, x) - 2 * scale);
}

// Sized for the finished figure whatever `parts` says, so a snowman still growing already claims
// its final room.
CGRect Snowfolk::fullHeightBox(const Resident& r) const {
    return CGRect(r.x - 84 * scale, r.y, 168 * scale, 188 * scale);
}

bool Snowfolk::fits(const CGRect& box, const SceneFrame& frame) const {
    return !(box.maxY() > frame.size.height) && !meetsAvoid(box, frame);
}

bool Snowfolk::meetsAvoid(const CGRect& rect, const SceneFrame& frame) {
    return std::any_of(frame.avoid.begin(), frame.avoid.end(),
                       [&](const CGRect& a) { return a.intersects(rect); });
}

const Snowfolk::Resident* Snowfolk::newest() const {
    const Resident* best = nullptr;
    for (const Resident* r : residents) {
        // Completion numbers start at 1 in `finish`, so 0 means it has not been through there.
        if (!r->isFinishedSnowman() || r == carrying || r->completion == 0) continue;
        if (!best || r->completion > best->completion) best = r;
    }
    return best;
}

std::optional<CGFloat> Snowfolk::highestHat() const {
    std::optional<CGFloat> best;
    for (const Resident* r : residents) {
        if (!r->isSnowman() || !r->shelf || r->occluded) continue;
        // Uses the full hat height even for a snowman still being assembled.
        CGFloat hat = r->y + 186 * scale;
        if (!best || hat > *best) best = hat;
    }
    return best;
}

std::optional<Snowfolk::Target> Snowfolk::oldestTarget() const {
    const Resident* best = nullptr;
    for (const Resident* r : residents) {
        // A snowman qualifies after standing 25 seconds, in view on a shelf and out of the hand.
        // On equal times the one earlier in the list stays chosen.
        if (!r->isFinishedSnowman() || !r->shelf || r == carrying || r->occluded || r->standing < 25)
            continue;
        if (!best || r->standing > best->standing) best = r;
    }
    if (!best) return std::nullopt;
    return Target{best->id, *best->shelf, best->x, best->y};
}

} // namespace kestrove
