// Snowmen: stacking, completion and outfits, assembly, dressing and the snowman action.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "visitors/folk/Snowfolk.h"

namespace kestrove {

namespace {

// The outfit index of any integer: 0...4.
int skinOf(int value) {
    // The second remainder handles negatives: -1 gives -1 + 5 = 4, and 7 gives 2.
    return ((value % 5) + 5) % 5;
}

} // namespace

// Merges ball `p` into `t`: `p` leaves the stage while `t` gains a part and keeps its id and
// place.
void Snowfolk::stack(Resident& p, Resident& t, bool silently) {
    const CGFloat s = scale;
    const CGPoint from{p.x, p.y};
    // Cleared before the removal so that `removeIf` does not see a carried resident; otherwise
    // `dropHold` would also reset the grip and `handDown`.
    if (carrying == &p) carrying = nullptr;
    remove(&p);

    t.expires.reset();
    t.parts += 1;
    t.age = 0;
    t.vx = 0;
    t.stackBounce = 0.36;
    if (!silently) {
        t.snapX = (from.x - t.x) / std::max(s, 0.01);
        // Records where the ball was let go relative to its new seat, in unscaled units. At scale
        // 1, a second part dropped 100 above the foot starts at 100 + 30 - 82 = 48. `parts` is
        // already raised here, so 82 belongs to the second part and 122 to the third.
        t.above = (from.y - t.y) / std::max(s, 0.01) + 30 - (t.parts == 2 ? 82 : 122);
    } else {
        t.snapX = 0;
        t.above = 0;
    }
    if (t.parts == 3) {
        t.discreet = silently;
        finish(t);
        if (silently)
            burst({t.x, t.y + 101 * s}, 14);
        else
            cheer(t);
    }
    burst({t.x, t.y + (t.parts == 2 ? 54 : 101) * s}, 14);
    if (!silently && onChime) onChime();
}

// Picks the first skin, counting on from the outfit, that no other finished snowman wears. With
// outfit 3 and skins 3 and 4 taken, it gives 0; with all five taken, it stays at 3.
void Snowfolk::finish(Resident& r) {
    bool used[5] = {false, false, false, false, false};
    for (const Resident* o : residents)
        if (o != &r && o->isFinishedSnowman()) used[skinOf(o->skin)] = true;
    const int first = skinOf(outfit);
    r.skin = first;
    for (int k = 0; k < 5; ++k) {
        const int candidate = (first + k) % 5;
        if (!used[candidate]) {
            r.skin = candidate;
            break;
        }
    }
    // The rising counter gives the order that `newest` and `setOutfit` rely on.
    completion += 1;
    r.completion = completion;
    r.phase = random.range(0, 2 * std::numbers::pi);
}

void Snowfolk::setOutfit(int value) {
    if (value == outfit) return;
    outfit = value;
    std::array<Resident*, poolSize> finished{};
    size_t count = 0;
    for (Resident* r : residents)
        if (r->isFinishedSnowman() && count < finished.size()) finished[count++] = r;
    std::stable_sort(finished.begin(), finished.begin() + static_cast<std::ptrdiff_t>(count),
                     [](const Resident* a, const Resident* b) { return a->completion < b->completion; });
    const int first = skinOf(outfit);
    // Hands out consecutive skins, oldest first: outfit 3 with three snowmen gives 3, 4, 0.
    for (size_t i = 0; i < count; ++i) finished[i]->skin = (first + static_cast<int>(i)) % 5;
}

// Adds one part each time `age` reaches 0.36, so the second comes at about 0.36 and the third at
// about 0.72. False means the room for the full figure is gone.
bool Snowfolk::assemble(Resident& r, const SceneFrame& frame) {
    if (!fits(fullHeightBox(r), frame)) {
        r.expires = 0; // it has lost its room: gone at the next step
        return false;
    }
    if (quiet) {
        if (r.parts == 3) return true;
        // Quiet mode skips the steps in between and completes the figure at once.
        r.parts = 3;
    } else if (r.age >= 0.36) {
        r.parts += 1;
    } else {
        return true;
    }
    r.age = 0;
    r.assembling = r.parts < 3;
    r.stackBounce = 0.36;
    r.above = 39;
    if (r.parts >= 3) {
        finish(r);
        if (onChime) onChime();
    }
    return true;
}

void Snowfolk::dressing(Resident& r) {
    const CGFloat s = scale;
    if (quiet) {
        r.dressed = std::max(r.dressed, 5);
        return;
    }
    // A loop, so one long frame can catch up on several steps: at a standing time of 0.75 an
    // undressed snowman gets the first three. The lower bound guards the array index.
    while (r.dressed >= 0 && r.dressed < 5 && r.standing >= wardrobe[size_t(r.dressed)]) {
        const size_t i = size_t(r.dressed);
        r.give.speed = i == 4 ? 3.4 : 1.9;
        r.dressed += 1;
        burst({r.x + dress[i].x * s, r.y + dress[i].y * s}, i == 4 ? 10 : 5);
        if (!r.discreet && onTick) onTick();
        // The maximum keeps a longer celebration already running from being cut short.
        if (i == 4) r.celebrate = std::max(r.celebrate, 1.5);
    }
}

void Snowfolk::build(const SceneFrame& frame) {
    // Snowmen still being assembled count too, so a fourth is refused.
    if (rally || snowmanCount() > 2) return;
    const CGFloat s = scale, W = frame.size.width;
    const Resident* last = newest();
    // True favours the right: a newest snowman in the left half sends the next one to the other
    // side. The random draw happens just when there is none to go by.
    const bool side = last ? last->x < W / 2 : random.next() < 0.5;
    const CGFloat c = ceiling(frame);
    const CGFloat room = 188 * s + 34;

    const Shelf* winner = nullptr;
    CGFloat bestX = 0, bestScore = 0;
    for (const Shelf& S : frame.shelves) {
        if (!(c - 18 > S.y + room)) continue;
        for (const ClosedRange& span : S.spans) {
            // The inset of half the figure's width keeps its box inside both the span and the
            // frame; a span too narrow for it is skipped.
            const CGFloat lo = std::max(span.lower, 0.0) + 84 * s, hi = std::min(span.upper, W) - 84 * s;
            if (!(hi >= lo)) continue;
            // Tries nine evenly spaced spots, both ends included.
            for (int i = 0; i <= 8; ++i) {
                const CGFloat t = i / 8.0, x = lo + t * (hi - lo);
                if (meetsAvoid(CGRect(x - 84 * s, S.y, 168 * s, room), frame)) continue;
                CGFloat score = std::abs(2 * t - 1) * 95;
                score += S.kind == ShelfKind::window ? 500 : S.kind == ShelfKind::dock ? 90 : 0;
                // Distance from the newest snowman on the same shelf pays up to 330, reached at
                // 600 units.
                if (last && last->shelf == S.id) score += std::min(std::abs(last->x - x) * 0.55, 330.0);
                score += 220 * (side ? x : W - x) / std::max(W, 1.0);
                const PointerSample& p = frame.pointer;
                if (p.isInside && std::abs(p.point.x - x) < 84 * s && std::abs(p.point.y - S.y) < room)
                    score -= 310;
                for (const Resident* r : residents) {
                    if (!(std::abs(r->y - S.y) <= room)) continue;
                    const bool single = r->parts == 1 && !r->assembling;
                    const CGFloat reach = (single ? 30 * s : 72 * s) + 84 * s + 14;
                    const CGFloat o = reach - std::abs(r->x - x);
                    // At scale 1 a snowman 100 away overlaps the 170 reach by 70 and costs 6 * 70
                    // + 900 = 1320, more than a window's bonus of 500. Crowding lowers the score
                    // without ruling the spot out.
                    if (o > 0) score -= 6 * o + (r->parts < 2 ? 60 : 900);
                }
                // The first candidate is taken whatever its score, since penalties can make them
                // all negative; ties keep the earlier spot.
                if (!winner || score > bestScore) {
                    winner = &S;
                    bestX = x;
                    bestScore = score;
                }
            }
        }
    }
    if (!winner) return;
    Resident* r = take(bestX, winner->y, winner);
    // With all eight residents on stage, nothing is built.
    if (!r) return;
    r->facing = bestX < W / 2 ? 1 : -1;
    if (quiet) {
        r->parts = 3;
        r->assembling = false;
        finish(*r);
    } else {
        r->parts = 1;
        // Starts as a single ball; `assemble` adds the other two parts over the next frames.
        r->assembling = true;
    }
    residents.push_back(r);
}

} // namespace kestrove
