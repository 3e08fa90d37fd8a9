// New loose balls, the gathering of three into a snowman, and the rally that stacks them.
#include <algorithm>
#include <cmath>

#include "visitors/folk/Snowfolk.h"

namespace kestrove {

namespace {

// Brings loose balls in, picks a place where three of them can become a snowman, and then steers
// the building. A gathering first tops the chosen shelf up to three balls and only then creates
// the rally. On each step the rally waits for grown balls, chooses a base and a queue sorted by
// distance, and sends the queue's first ball walking, bracing and hopping onto the base. The rally
// object carries the progress between steps, and disbanding is the way out when something gets in
// the way.
const Shelf* firstFloor(const SceneFrame& frame) {
    for (const Shelf& s : frame.shelves)
        if (s.kind == ShelfKind::floor) return &s;
    return nullptr;
}

} // namespace

std::optional<Snowfolk::Stage> Snowfolk::stage(const SceneFrame& frame) const {
    const CGFloat s = scale, W = frame.size.width;
    const CGFloat c = ceiling(frame);
    for (const Shelf& S : frame.shelves) {
        if (S.kind != ShelfKind::window || !(S.y < c - 250 * s) || S.spans.empty()) continue;
        // The widest span is picked before clamping to the screen, and only the first window that
        // is low enough and has spans is tried. If it proves too narrow the search moves on to the
        // dock, not to another window.
        const ClosedRange* widest = &S.spans[0];
        for (const ClosedRange& span : S.spans)
            if (span.length() > widest->length()) widest = &span;
        // Clamped to the screen; a span off the screen comes out narrower than any stage.
        const ClosedRange clamped{std::max(widest->lower, 0.0), std::min(widest->upper, W)};
        if (clamped.upper - clamped.lower >= 400 * s) return Stage{&S, clamped};
        break;
    }
    for (const Shelf& S : frame.shelves) {
        if (S.kind != ShelfKind::dock || !(S.y < 230)) continue;
        if (!S.spans.empty() && S.spans[0].length() >= 400 * s) return Stage{&S, S.spans[0]};
        return std::nullopt;
    }
    return std::nullopt;
}

bool Snowfolk::sprinkle(const SceneFrame& frame, std::optional<uint64_t> on) {
    const CGFloat s = scale;
    // At most five loose balls: the call that finds four adds the fifth, and the next is refused.
    if (looseCount() > 4 || residents.size() >= poolSize) return false;
    const Shelf* floor = firstFloor(frame);
    if (on && floor && *on == floor->id) return floorEntry(frame, *floor);

    const std::optional<Stage> st = stage(frame);
    if (!st) return on ? false : floor && floorEntry(frame, *floor);
    const Shelf& S = *st->shelf;
    // A requested shelf is met exactly or not at all. Falling back to the floor is only for calls
    // without one, since gather counts on the ball landing on its target.
    if (on && S.id != *on) return false;
    if (!on) {
        const auto lying = std::count_if(residents.begin(), residents.end(), [&](const Resident* r) {
            return r->isLooseBall() && r != carrying && r->shelf == S.id;
        });
        if (lying > 2) return floor && floorEntry(frame, *floor);
    }

    for (int attempt = 0; attempt < 8; ++attempt) {
        // A margin of 34 * s at each end keeps the ball on the span. A stage is at least 400 * s
        // wide, so the range cannot be empty.
        const CGFloat x = random.range(st->span.lower + 34 * s, st->span.upper - 34 * s);
        const CGRect room(x - 34 * s, S.y, 68 * s, 70 * s + 32);
        if (meetsAvoid(room, frame)) continue;
        // The negative inset widens the box by 30 on each side, so no ball appears right under the
        // pointer.
        if (frame.pointer.isInside && room.insetBy(-30, -30).contains(frame.pointer.point)) continue;
        const bool crowded = std::any_of(residents.begin(), residents.end(), [&](const Resident* r) {
            return r->shelf == S.id && std::abs(r->x - x) < (r->parts <= 1 ? 66 : 104) * s;
        });
        if (crowded) continue;
        Resident* r = take(x, S.y, &S);
        if (!r) return false;
        r->looseSize = r->rest = random.range(52, 66);
        // Starting at 0 lets the ball grow into view, and muster passes it over until its growth
        // reaches 1.
        r->growth = quiet ? 1 : 0;
        const CGFloat speed = random.range(8, 34);
        r->vx = (random.next() < 0.5 ? -1 : 1) * speed;
        residents.push_back(r);
        return true;
    }
    return on ? false : floor && floorEntry(frame, *floor);
}

bool Snowfolk::floorEntry(const SceneFrame& frame, const Shelf& F) {
    const CGFloat s = scale, W = frame.size.width;
    const CGFloat u = 34 * s;
    const bool rightFirst = random.next() < 0.5;
    const CGFloat v = random.range(0.07, 0.24) * W;
    auto usable = [&](bool right) {
        const CGFloat entry = right ? W - u : u;
        // The lane runs from the screen edge inward and must be free along its whole length. With
        // W = 1440, s = 1 and v = 200 the right one spans 1172 to 1440, the ball starts at 1406
        // and rolls left at 180.
        const CGRect lane(right ? W - 2 * u - v : 0, F.y, v + 2 * u, 70 * s + 32);
        return F.spanAt(entry) && !meetsAvoid(lane, frame);
    };
    bool right = rightFirst;
    if (!usable(right)) {
        right = !right;
        if (!usable(right)) return false;
    }
    const CGFloat entry = right ? W - u : u;
    Resident* r = take(entry, F.y, &F);
    if (!r) return false;
    r->vx = 0.9 * v * (entry > W / 2 ? -1 : 1);
    r->looseSize = r->rest = random.range(50, 60);
    r->growth = quiet ? 1 : 0.3;
    residents.push_back(r);
    return true;
}

bool Snowfolk::gather(const SceneFrame& frame) {
    if (rally || snowmanCount() > 2 || carrying || quiet) return false;
    if (std::any_of(residents.begin(), residents.end(),
                    [](const Resident* r) { return r->isTwoPartFigure(); }))
        return false;
    const Shelf* floor = firstFloor(frame);
    const Resident* last = newest();
    const bool hasNewestShelf = last && last->shelf;
    const uint64_t newestShelf = hasNewestShelf ? *last->shelf : 0;
    auto isNewestShelf = [&](uint64_t id) { return hasNewestShelf && id == newestShelf; };
    auto lyingOn = [&](uint64_t id) {
        return std::count_if(residents.begin(), residents.end(), [&](const Resident* r) {
            return r->isLooseBall() && r != carrying && r->shelf == id;
        });
    };
    std::optional<uint64_t> crowded;
    // Three balls already lying together are used first, wherever they are, except on the shelf of
    // the newest resident. The floor fallback below skips that exception, so the floor can be used
    // again.
    for (const Shelf& S : frame.shelves) {
        if (isNewestShelf(S.id)) continue;
        if (lyingOn(S.id) > 2) {
            crowded = S.id;
            break;
        }
    }
    std::optional<uint64_t> target = crowded;
    if (!target) {
        const std::optional<Stage> st = stage(frame);
        if (st && !isNewestShelf(st->shelf->id))
            target = st->shelf->id;
        else if (floor)
            target = floor->id;
    }
    if (!target) return false;

    // The count is signed, so a shelf with more than three balls gives a negative need and the
    // loop is skipped. One ball lying there means two calls.
    for (auto need = 3 - lyingOn(*target); need > 0; --need) {
        // sprinkle refuses at this limit, so a ball resting on another shelf is given up to make
        // room. Its position is read before the removal, because the burst needs it afterwards.
        if (looseCount() > 4) {
            auto it = std::find_if(residents.begin(), residents.end(), [&](const Resident* r) {
                return r->isLooseBall() && r->shelf && *r->shelf != *target && r->vx == 0;
            });
            if (it == residents.end()) return false;
            const CGPoint at{(*it)->x, (*it)->y};
            remove(*it);
            burst(at, 6);
        }
        if (!sprinkle(frame, *target)) return false;
    }
    Rally rl;
    rl.shelf = *target;
    rally = rl;
    return true;
}

CGFloat Snowfolk::room(const Resident& c, const SceneFrame& frame) const {
    const CGFloat s = scale, W = frame.size.width;
    const Shelf* S = findShelf(frame.shelves, rally->shelf);
    CGFloat gap = std::min(W - c.x, c.x);
    if (S)
        if (const ClosedRange* span = S->spanAt(c.x))
            gap = std::min(std::min(span->upper, W) - c.x, c.x - std::max(span->lower, 0.0));
    // The distances to its two nearest neighbours among the candidates (itself counts with 0).
    std::array<CGFloat, 3> nearest{};
    // Keeps the three smallest distances in order, each swap pushing the larger value along. For
    // 0, 300, 100 and 50 it ends with 0, 50 and 100, a crowd of 150.
    size_t n = 0;
    for (const Resident* b : residents) {
        if (!b->isLooseBall() || b == carrying || b->growth < 1 || b->shelf != rally->shelf) continue;
        CGFloat d = std::abs(b->x - c.x);
        for (size_t i = 0; i < n; ++i)
            if (d < nearest[i]) std::swap(d, nearest[i]);
        if (n < nearest.size()) nearest[n++] = d;
    }
    CGFloat crowd = 0;
    for (size_t i = 0; i < n; ++i) crowd += nearest[i];
    // Higher is better. The penalties are preferences, not bans: neighbours at 120 and 200 score
    // -320, or -6320 with a finished snowman close by, and such a ball still becomes the base if
    // no other scores higher.
    CGFloat score = -crowd;
    if (gap < 74 * s) score -= 4000;
    if (S && S->kind == ShelfKind::floor && dockSpan && dockSpan->contains(c.x)) score -= 9000;
    const bool nearSnowman = std::any_of(residents.begin(), residents.end(), [&](const Resident* m) {
        return m->isFinishedSnowman() && m->shelf == c.shelf && std::abs(m->x - c.x) < 240 * s;
    });
    if (nearSnowman) score -= 6000;
    return score;
}

void Snowfolk::muster(const SceneFrame& frame) {
    Rally& rl = *rally;
    std::array<Resident*, poolSize> candidates{};
    size_t n = 0;
    for (Resident* b : residents)
        if (b->isLooseBall() && b != carrying && b->growth >= 1 && b->shelf == rl.shelf) candidates[n++] = b;
    // Runs again on each step until three grown balls lie on the shelf; the time limit in
    // rallyStep ends a wait that never succeeds.
    if (rl.age <= 1.2 || n <= 2) return; // wait for three
    Resident* base = nullptr;
    CGFloat best = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!fits(fullHeightBox(*candidates[i]), frame)) continue;
        const CGFloat score = room(*candidates[i], frame);
        if (!base || score > best) {
            base = candidates[i];
            best = score;
        }
    }
    if (!base) {
        disband();
        return;
    }
    rl.base = base;
    std::array<Resident*, poolSize> others{};
    size_t m = 0;
    for (size_t i = 0; i < n; ++i)
        if (candidates[i] != base) others[m++] = candidates[i];
    // The nearest ball goes first; the stable sort leaves equally distant ones in resident order.
    std::stable_sort(others.begin(), others.begin() + std::ptrdiff_t(m),
                     [&](const Resident* a, const Resident* b) {
                         return std::abs(a->x - base->x) < std::abs(b->x - base->x);
                     });
    rl.queued = std::min(m, Rally::queueCapacity);
    for (size_t i = 0; i < rl.queued; ++i) rl.queue[i] = others[i];
}

void Snowfolk::rallyStep(const SceneFrame& frame) {
    const CGFloat dt = dt_, s = scale;
    Rally& rl = *rally;
    rl.age += dt;
    if (rl.age >= 26 || !findShelf(frame.shelves, rl.shelf)) {
        disband();
        return;
    }
    if (!rl.base) {
        muster(frame);
        // muster may have disbanded the rally, so the optional itself is checked again before rl
        // is used any further.
        if (!rally || !rally->base) return;
    }
    Resident& b = *rl.base;
    // These cases only pause the rally. Its age keeps running, so a base that never comes back
    // ends in the time limit.
    if (!onStage(&b) || b.shelf != rl.shelf || &b == carrying || rl.queued == 0) return;
    Resident& f = *rl.queue[0];
    if (!onStage(&f)) return;
    if (&f == carrying || f.parts != 1 || f.assembling || f.expires) {
        disband();
        return;
    }
    if (!fits(fullHeightBox(b), frame)) return;
    b.vx = 0;

    // A hop under way: a parabola from where it started to the top of the base.
    if (rl.hop >= 0) {
        rl.hop += dt / 0.46;
        // The cap makes the last step land exactly on the base, however far the time step
        // overshoots.
        const CGFloat p = std::min(rl.hop, 1.0);
        // The hop ends 46 * s up on a single ball and 92 * s up on a two-part figure. The parabola
        // adds 60 * s at its middle, so onto a level single ball at scale 1 the halfway height is
        // 23 + 60 = 83.
        const CGFloat k = b.parts == 1 ? 46 : 92;
        f.x = rl.from.x + p * (b.x - rl.from.x);
        f.y = rl.from.y + p * (b.y + k * s - rl.from.y) + 240 * s * p * (1 - p);
        f.spin += f.x < b.x ? -9 * dt : 9 * dt;
        if (p >= 1) {
            f.lifted = false;
            rl.popFront();
            rl.hop = -1;
            // Starting below zero makes the next ball wait about half a second, from -0.34 to
            // 0.17, with the crouch as it crosses zero.
            rl.brace = -0.34;
            const bool done = rl.queued == 0;
            stack(f, b, true);
            // Comes last because rl refers into the rally, which must outlive its final use.
            if (done) rally.reset(); // the snowman is complete
        }
        return;
    }

    if (f.shelf == rl.shelf) {
        const CGFloat dx = b.x - f.x;
        if (std::abs(dx) > 70 * s) {
            // Slows down as it comes near: 140 at a distance of 100, and the full 190 from about
            // 171 outward.
            f.vx = (dx < 0 ? -1 : 1) * std::min(0.7 * std::abs(dx) + 70, 190.0);
        } else if (rl.brace < 0.17) {
            f.vx = 0;
            const CGFloat before = rl.brace;
            rl.brace += dt;
            if (before < 0 && rl.brace >= 0) f.give.speed = 3.6; // a crouch
        } else {
            rl.hop = 0;
            rl.brace = 0;
            f.give.speed = -5;
            rl.from = {f.x, f.y};
            // Marks the ball as in flight: with its shelf cleared, drawing takes the depth from
            // the rally, and stackingTarget ignores it.
            f.lifted = true;
            f.shelf.reset();
            f.vx = 0;
            f.vy = 0;
        }
        return;
    }
    // Reached only when the ball is neither hopping nor on the rally's shelf. A short fall is
    // tolerated, a longer one gives up the rally.
    if (f.airborne > 1.5) disband();
}

} // namespace kestrove
