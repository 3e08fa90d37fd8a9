// The pet's dream under the idle snow cover: its bed on the floor, lying down, and climbing out as the
// digger comes.
#include <algorithm>
#include <cmath>

#include "render/Canvas.h"
#include "visitors/pet/Pet.h"

namespace kestrove {

namespace {

// Where the dreaming pet's feet rest on a shelf: above the snow it lies in.
CGFloat footHeight(const Shelf& s, CGFloat scale) {
    return s.y + (s.kind == ShelfKind::dock ? 12 : 34) * scale;
}

} // namespace

// The made-up floor lives in the pet, so the reference, and the pointer `bed` takes from it,
// outlives the call. Its contents are rewritten by the next call for a frame without a floor.
const Shelf& Pet::floorOf(const SceneFrame& frame) const {
    for (const Shelf& s : frame.shelves)
        if (s.kind == ShelfKind::floor) return s;
    const CGFloat W = frame.size.width;
    madeUpFloor_.id = 0;
    madeUpFloor_.x = 0;
    madeUpFloor_.y = 0;
    madeUpFloor_.width = W;
    madeUpFloor_.kind = ShelfKind::floor;
    madeUpFloor_.spans.assign(1, ClosedRange{0, std::max(W, 0.0)});
    madeUpFloor_.bounds.reset();
    madeUpFloor_.zIndex = 0;
    return madeUpFloor_;
}

Pet::Bed Pet::bed(const SceneFrame& frame, std::optional<CGPoint> tree) const {
    const CGFloat W = frame.size.width, s = scale;
    const Shelf& floor = floorOf(frame);
    // From `start`, the points start + 8i and start - 8i in turn, the first one free in lo...hi.
    auto walk = [&](CGFloat lo, CGFloat hi, CGFloat start) -> std::optional<CGFloat> {
        const int n = static_cast<int>(std::clamp((hi - lo) / 8 + 1, 0.0, 1.0e6));
        for (int i = 0; i <= n; ++i) {
            for (CGFloat c : {start + 8 * i, start - 8 * i}) {
                if (!(lo <= c && c <= hi)) continue;
                if (tree && tree->y < 62 * s && std::abs(tree->x - c) < 78 * s) continue;
                if (!canStand(frame, floor, {c, 0})) continue;
                return c;
            }
        }
        return std::nullopt;
    };
    const Shelf* dock = nullptr;
    for (const Shelf& d : frame.shelves)
        if (d.kind == ShelfKind::dock && d.y > 0 && d.y < 230 && !d.spans.empty()) {
            dock = &d;
            break;
        }
    if (!dock) {
        // On a stage narrower than 112 s the margin shrinks to half the width, which keeps lo at
        // or below hi. With W = 1000 and s = 1 the search tries 680, 688, 672, 696 and so on; if
        // nothing is free, 0.68 W is used anyway, so there is a bed in either case.
        const CGFloat m = std::min(56 * s, W / 2), lo = m, hi = W - m;
        const CGFloat start = std::clamp(0.68 * W, lo, std::max(lo, hi));
        return {&floor, walk(lo, hi, start).value_or(0.68 * W)};
    }

    // The gaps beside the Dock, widest first (the right one on a near tie).
    const CGFloat L = dock->x, R = dock->x + dock->width;
    struct Gap {
        CGFloat width, lo, hi, middle;
    };
    std::array<Gap, 2> gaps{};
    int count = 0;
    auto add = [&](CGFloat from, CGFloat to, CGFloat lo, CGFloat hi) {
        if (!(to - from >= 90 * s)) return;
        const CGFloat middle = (from + to) / 2;
        // The two margins add up to 104 s but 90 s is enough for a gap, so one of 95 s has its
        // limits crossed; its middle is then the single spot tried.
        if (hi < lo) lo = hi = middle;
        gaps[size_t(count++)] = {to - from, lo, hi, middle};
    };
    add(R, W, R + 48 * s, W - 56 * s);
    add(0, L, 56 * s, L - 48 * s);
    if (count == 2 && gaps[1].width > gaps[0].width + 1) std::swap(gaps[0], gaps[1]);
    for (int i = 0; i < count; ++i) {
        const Gap& g = gaps[size_t(i)];
        if (auto c = walk(g.lo, g.hi, std::clamp(g.middle, g.lo, g.hi))) return {&floor, *c};
    }
    return {dock, std::min(std::max(L + 40 * s, 0.68 * W), R - 40 * s)};
}

void Pet::startDream(const SceneFrame& frame, const World& world) {
    const Plow::Front& front = *world.front;
    const Bed b = bed(frame, world.tree);
    const CGFloat fy = footHeight(*b.shelf, scale);
    const bool settled = front.resting || (front.clearing && front.slept);
    // The switch to the dream waits until the snow covers both places: 40 s above the bed's foot
    // line, and the pet's full height where it stands. With s = 1 a floor bed needs a crest of 74,
    // but a pet on a shelf at 300 holds it back until 362.
    const bool buried =
        !front.resting && !front.clearing && front.crest >= std::max(fy + 40 * scale, y + 62 * scale);
    if (!settled && !buried) return;
    Dream d;
    d.foot = {b.x, fy};
    d.age = settled ? 0.25 : 0;
    d.down = settled ? 1 : 0;
    dream = d;
    shelf = b.shelf->id;
    vx = vy = 0;
    turnAge = -1;
    occluded = false;
    puff.reset();
    hearts.clear();
    begin(Act::sit, 5);
}

void Pet::stepDream(const SceneFrame& frame, const Plow::Front& front) {
    Dream& d = *dream;
    const CGFloat dt = frame.dt;
    const Shelf* found = shelf ? findShelf(frame.shelves, *shelf) : nullptr;
    const Shelf& on = found ? *found : floorOf(frame);
    x = d.foot.x;
    y = on.y;
    anchor = {on.x, on.y, on.width};
    shelf = on.id;
    facing = shownFacing = -1;
    const CGFloat base = footHeight(on, scale);
    d.age += dt;
    CGFloat goal = base;
    if (!front.clearing) {
        d.down = front.resting ? 1 : std::min(d.down + dt / 1.65, 1.0);
    } else {
        // Seconds before the digging reaches the pet; the warning is fixed in the clearing's first frame.
        const CGFloat v = (x - front.entry) / front.speed - front.since;
        // Fixed once: taken anew each frame, the lead would shrink along with v and r would stay
        // at 0, so the pet would not get up in time. `early` marks a pet that was still lying down
        // when the clearing began.
        if (!d.lead) {
            d.lead = std::isfinite(v) ? std::clamp(v, 0.3, 1.5) : 1.5;
            d.early = d.down < 1;
        }
        if (d.early) {
            d.down = std::max(d.down - std::max(front.tempo, 1.0) * dt / 0.6, 0.0);
            d.awake = true;
        }
        // r is 0 when the warning starts and 1 when the digging arrives; a lead of 1.5 seconds
        // with 0.75 left gives 0.5. The pet is up by 0.42, its feet sink to the shelf from 0.46 to
        // 0.92, and the zoom would finish only at 1.32.
        const CGFloat r = 1 - v / *d.lead;
        if (r > 0) {
            d.down = std::min(d.down, 1 - smooth(r / 0.42));
            const CGFloat a = (r - 0.46) / 0.46, b = (r - 0.46) / 0.86;
            d.zoom = 1.45 - 0.45 * smooth(b);
            goal = base - (base - on.y) * smooth(a);
            d.awake = true;
        }
    }
    // The limit is kept from going negative because `std::clamp` needs its bounds in order. At
    // scale 1, tempo 1 and 60 frames a second the feet move at most 5 points a frame.
    const CGFloat most = std::max(300 * scale * std::max(front.tempo, 1.0) * dt, 0.0);
    d.foot.y += std::clamp(goal - d.foot.y, -most, most);
}

} // namespace kestrove
