// One frame of the snow folk: riding, rolling, flying, landing, tumbling, pushing apart, particles.
#include <algorithm>
#include <cmath>

#include "visitors/folk/Snowfolk.h"
#include "world/SnowPack.h"

namespace kestrove {

namespace {

// v kept within lo...hi; never undefined, whatever the bounds.
CGFloat within(CGFloat v, CGFloat lo, CGFloat hi) {
    // If lo exceeds hi the result is lo, where std::clamp would be undefined: 5 within 10...4
    // gives 10.
    return std::max(lo, std::min(v, hi));
}

CGFloat sign(CGFloat v) {
    return v < 0 ? -1 : 1;
}

} // namespace

// The order matters. The copied frame values and dockSpan feed the later steps, and collide needs
// everybody moved first. A resident whose expires is set to 0 during the pass is still present for
// the rest of the frame and goes at the expiry step of the next update.
void Snowfolk::update(const SceneFrame& frame, SnowPack& pack) {
    // 1. Frame copy; the time step is bounded here too.
    dt_ = std::isfinite(frame.dt) ? std::clamp(frame.dt, 0.0, 0.25) : 0;
    now = frame.time;
    scale = frame.scale;
    wide = frame.size.width;
    height_ = frame.size.height;
    quiet = frame.reducedMotion;
    extraMotion = !frame.reducedMotion && !frame.lowPower;

    // 2. Dock span.
    dockSpan.reset();
    for (const Shelf& s : frame.shelves)
        if (s.kind == ShelfKind::dock && s.y < 230) {
            // The first low dock, widened by 26 at both ends: x 100 and width 300 give 74...426.
            // Loose balls are kept from resting on the floor inside this span.
            dockSpan = ClosedRange{s.x - 26, s.x + s.width + 26};
            break;
        }

    // 3. Grip.
    if (grip) gripStep(frame, pack);

    // 4. Expiry.
    removeIf([&](const Resident* r) { return r != carrying && r->expires && *r->expires <= 0; });

    // 5. Rally.
    if (rally) rallyStep(frame);

    // 6...11.
    pass(frame, pack);
    collide();
    folkTimers();
    finishedSnowmen();
    boutStep(frame);
    particles(frame, pack);
}

// Works from a snapshot because a tumbling snowman can crumble midway, which removes it and other
// residents and adds new balls. Hence the onStage checks before a resident is touched again.
void Snowfolk::pass(const SceneFrame& frame, SnowPack& pack) {
    const CGFloat dt = dt_;
    size_t count = 0;
    const Snapshot shot = snapshot(count);
    for (size_t i = 0; i < count; ++i) {
        Resident& r = *shot[i];
        if (!onStage(&r)) continue; // removed by an earlier resident's step

        // 1. Timers.
        if (r.expires) *r.expires -= dt;
        r.age += dt;
        r.hit = std::max(r.hit - dt, 0.0);
        r.celebrate = std::max(r.celebrate - dt, 0.0);
        r.stackBounce = std::max(r.stackBounce - dt, 0.0);
        // Grows from 0 to 1 in 0.8 seconds; collide ignores a resident until it reaches 1.
        r.growth = std::min(r.growth + dt / 0.8, 1.0);
        if (dt > 0) r.give.step(dt, 0);
        if (quiet) r.give.value = 0;

        // 2. Held or hopping: nothing more.
        if (&r == carrying || r.lifted) continue;

        // 3. Assembly.
        if (r.assembling && !assemble(r, frame)) continue;

        // 4. Motion.
        if (r.angularVelocity) {
            tumble(r, frame, pack);
        } else {
            // A resident that loses its shelf here falls within the same frame. One that rolled
            // off an edge returns Motion::ends and starts to fall in the next.
            Motion m = r.shelf ? shelfRule(r, frame, pack) : Motion::falls;
            if (m == Motion::falls && onStage(&r)) airRule(r, frame, pack);
        }
        // tumble may have crumbled this resident, so nothing below may touch it unless it is still
        // on stage.
        if (!onStage(&r)) continue;

        // 5. A finished snowman stands, dresses and faces the danger on its shelf.
        if (r.isFinishedSnowman() && !r.angularVelocity) {
            r.standing += dt;
            dressing(r);
            if (danger && r.shelf && *r.shelf == danger->shelf) r.facing = r.x > danger->x ? -1 : 1;
        }
    }
}

// Moves a resident along with its shelf by comparing the shelf with the anchor stored last frame.
// The result tells pass whether it stays, falls now, or is finished for this frame.
Snowfolk::Motion Snowfolk::shelfRule(Resident& r, const SceneFrame& frame, SnowPack& pack) {
    const CGFloat dt = dt_, s = scale;
    r.occluded = false;

    // 1. The shelf.
    const Shelf* found = findShelf(frame.shelves, *r.shelf);
    if (!found) {
        r.droppedFrom = r.shelf;
        r.shelf.reset();
        return Motion::falls;
    }
    const Shelf& S = *found;

    // 2. Window movement; a resize at the left edge leaves the residents in place.
    CGFloat move = S.x - r.anchor.x;
    // If the width changed but the right edge stayed within 1, the left edge was dragged. Going
    // from x 100, width 400 to x 150, width 350 would otherwise carry the residents 50 along.
    if (S.width != r.anchor.width && std::abs((S.x + S.width) - (r.anchor.x + r.anchor.width)) < 1) move = 0;
    const CGFloat dy = S.y - r.anchor.y;
    const CGFloat cx = r.x + move;

    // 3. Staying or sliding off.
    const bool high = tooHigh(S, r, frame);
    const CGFloat windowLo = std::max(S.x + 8, 0.0), windowHi = std::min(S.x + S.width - 8, wide);
    // On a window, a resident at least 8 in from the edges stays even where no open span lies
    // under it; it is marked occluded instead of dropped.
    const bool windowMode = S.kind == ShelfKind::window && cx >= windowLo && cx <= windowHi && !high;
    if (!windowMode && (high || !S.spanAt(cx))) {
        // Left behind by the shelf, it flies against the movement: a move of 40 gives -62, and a
        // move of 200 is held at -300.
        r.vx = std::clamp(-1.55 * move, -300.0, 300.0);
        r.vy = quiet || high ? 0 : 132;
        burst({r.x, r.y}, 12);
        // Keeps airRule from landing it straight back on the shelf it has just slid off.
        r.droppedFrom = S.id;
        r.shelf.reset();
        return Motion::falls;
    }

    // 4. Riding along.
    r.x = cx;
    r.occluded = !S.spanAt(cx);

    // 5. A finished snowman keeps away from the ends of its span.
    if (r.isFinishedSnowman()) {
        const ClosedRange* span = S.spanAt(r.x);
        std::optional<ClosedRange> ends;
        if (windowMode)
            ends = ClosedRange{S.x + 8, S.x + S.width - 8};
        else if (span)
            ends = *span;
        if (ends) {
            // Keeps 72 clear at both ends: at scale 1, ends 100...500 allow 172...428. A span too
            // narrow for that leaves hi below lo, and the snowman is not moved.
            const CGFloat lo = std::max(ends->lower, 0.0) + 72 * s, hi = std::min(ends->upper, wide) - 72 * s;
            if (hi >= lo) {
                const CGFloat target = std::clamp(r.x, lo, hi);
                // Covers a share of the remaining distance per frame, a fifth at dt 1/60, and
                // never more than all of it.
                const CGFloat k = quiet ? 1 : std::min(12 * dt, 1.0);
                const CGFloat step = (target - r.x) * k;
                if (step != 0 && !meetsAvoid(body(r).offsetBy(step, dy), frame)) r.x += step;
            }
        }
    }

    // 6. Height and anchor.
    r.y += dy;
    // Next frame's movement is measured from here, so this must be stored after the ride has been
    // applied.
    r.anchor = {S.x, S.y, S.width};
    if (std::abs(move) > 0.8) {
        // The floor of 1/120 keeps the division finite when the time step is zero: a move of 6
        // then gives 720.
        r.slip = move / std::max(dt, 1.0 / 120);
        r.lastSlide = now;
    }

    // 7. Size.
    r.looseSize += (r.rest - r.looseSize) * std::min(8 * dt, 1.0);
    if (std::abs(r.rest - r.looseSize) < 0.1) r.looseSize = r.rest;

    // 8. A ball: the dock pushes it out; it rolls.
    if (r.parts == 1) {
        // A ball at rest on the floor in the dock span is started toward the nearer end. With
        // 74...426 and x 120, the left end is nearer, so it gets -70.
        if (!r.assembling && !r.expires && S.kind == ShelfKind::floor && r.vx == 0 && dockSpan &&
            dockSpan->contains(r.x))
            r.vx = dockSpan->upper - r.x > r.x - dockSpan->lower ? -70 : 70;
        if (r.vx != 0 && roll(r, S, frame, pack)) return Motion::ends;
    }

    // 9. The snow top.
    if (!r.occluded) {
        const CGFloat t = snowTop(S, r.x, pack);
        if (quiet) {
            r.y = t;
            r.tilt = 0;
        } else {
            // pass has already added dt to age, so this holds only in a resident's first frame,
            // which puts it right on the snow. Later it eases there.
            const CGFloat k = r.age <= dt ? 1 : std::min(14 * dt, 1.0);
            r.y += (t - r.y) * k;
            r.tilt = std::clamp(0.0024 * move + r.tilt * std::exp(-8 * dt), -0.12, 0.12);
        }
    }
    return Motion::stays;
}

// Returns true only when the ball has left its shelf. On the floor it never does.
bool Snowfolk::roll(Resident& r, const Shelf& S, const SceneFrame&, SnowPack& pack) {
    const CGFloat dt = dt_;
    const CGFloat R = std::max(r.looseSize * 0.5 * scale, 4.0);
    // Limited to half the screen so the left and right limits can't cross.
    const CGFloat m = std::min(0.5 * wide, R);
    const CGFloat old = r.x;
    CGFloat nx = r.x + r.vx * dt;
    if (nx < m && r.vx < 0) {
        nx = m;
        r.vx *= -0.5;
    } else if (nx > wide - m && r.vx > 0) {
        nx = wide - m;
        r.vx *= -0.5;
    }
    // Turns by distance over radius, as rolling without slipping does: 10 to the right at radius
    // 20 turns it by -0.5.
    r.spin -= (nx - old) / R;
    r.vx *= std::exp(-0.9 * dt);
    const CGFloat moved = std::abs(nx - old);
    if (moved > 0.15) {
        if (SnowPack::Bank* bank = pack.banks.find(S.id)) pack.displace(*bank, old, nx, 0.2, std::nullopt);
        // Rolling gathers snow: 100 travelled adds 2 to the rest size, up to 70. The outer max
        // keeps a ball that is already larger from shrinking.
        r.rest = std::max(r.rest, std::min(r.rest + 0.02 * moved, 70.0));
    }
    r.x = nx;

    if (S.kind == ShelfKind::floor) {
        // In the dock span the speed is held at 70 or more so the ball can't stop there. Elsewhere
        // on the floor it stops below 6.
        if (dockSpan && dockSpan->contains(nx) && std::abs(r.vx) < 70) {
            if (r.vx != 0)
                r.vx = 70 * sign(r.vx);
            else
                r.vx = nx < (dockSpan->lower + dockSpan->upper) / 2 ? -70 : 70;
        } else if (std::abs(r.vx) < 6) {
            r.vx = 0;
        }
        return false;
    }
    if (std::abs(r.vx) < 6) r.vx = 0;
    if (S.kind == ShelfKind::window && nx >= std::max(S.x + 8, 0.0) &&
        nx <= std::min(S.x + S.width - 8, wide)) {
        r.occluded = !S.spanAt(nx);
        return false;
    }
    if (S.spanAt(nx)) return false;
    // Past the last span: a small hop starts the fall, and droppedFrom keeps the ball off the
    // shelf it came from.
    r.droppedFrom = S.id;
    r.shelf.reset();
    r.airborne = 0;
    r.vy = 24;
    return true;
}

// Shared by airRule and settle. The fresh anchor matters: with an old one, shelfRule would take
// the gap between two shelves for window movement. Speed is cleared, so a caller that wants to
// keep some must save it first.
void Snowfolk::land(Resident& r, const Shelf& S, CGFloat top) {
    r.shelf = S.id;
    r.occluded = false;
    r.jumpingOn.reset();
    r.droppedFrom.reset();
    r.anchor = {S.x, S.y, S.width};
    r.airborne = 0;
    r.vx = 0;
    r.vy = 0;
    r.lastSlide = -1;
    r.slip = 0;
    r.y = top;
}

// One frame of flight: move, bounce at the sides, let a thrown ball strike, then look for a
// landing. y0 is the height before the move and is used to tell whether a surface was crossed.
void Snowfolk::airRule(Resident& r, const SceneFrame& frame, SnowPack& pack) {
    const CGFloat dt = dt_, s = scale;
    const CGFloat y0 = r.y;

    // 1. Flight.
    r.airborne += dt;
    r.vy -= gravity * dt;
    r.x += r.vx * dt;
    r.y += r.vy * dt;

    // 2. Screen edges.
    const bool single = r.parts == 1 && !r.assembling;
    const CGFloat margin = std::min(single ? 30 * s : 72 * s, 0.5 * wide);
    if (r.x < margin || r.x > wide - margin) {
        r.x = within(r.x, margin, wide - margin);
        r.vx *= r.parts == 1 ? -0.55 : -0.32;
    }

    // 3. A ball spins and, while thrown, may strike.
    if (r.parts == 1) {
        r.spin -= dt * r.vx / std::max(s * r.looseSize * 0.5, 6.0);
        // While thrown lasts, onStrike is asked first; if it accepts, the ball is spent and marked
        // to expire. Otherwise the first finished snowman it overlaps wobbles and turns to face
        // where the ball came from, and the ball flies on.
        if (r.thrown > 0) {
            r.thrown = std::max(r.thrown - dt, 0.0);
            const CGPoint at{r.x, r.y + 0.46 * r.looseSize * s};
            if (onStrike && onStrike(at, {r.vx, r.vy})) {
                burst(at, 26);
                r.thrown = 0;
                r.expires = 0;
                return;
            }
            for (Resident* o : residents) {
                if (o == &r || !o->isFinishedSnowman()) continue;
                if (at.x >= o->x - 40 * s && at.x <= o->x + 40 * s && at.y >= o->y &&
                    at.y <= o->y + 181 * s) {
                    o->hit = 0.45;
                    o->facing = r.vx > 0 ? -1 : 1;
                    break;
                }
            }
        }
    }

    // 4. Lean; rising, nothing more.
    r.tilt = quiet ? 0 : std::clamp(-0.0012 * r.vx, -0.4, 0.4);
    if (r.vy > 0) return;

    // 5. The best shelf to land on.
    const Shelf* best = nullptr;
    // The highest surface that passes the tests wins, and one at -1 or lower can't be chosen.
    CGFloat top = -1;
    for (const Shelf& S : frame.shelves) {
        const bool floor = S.kind == ShelfKind::floor;
        // The floor is exempt from these tests, so it can still catch a resident that no other
        // shelf takes.
        if (!floor && (!S.spanAt(r.x) || tooHigh(S, r, frame) || r.droppedFrom == S.id)) continue;
        const CGFloat t = snowTop(S, r.x, pack);
        if (!(t > top)) continue;
        if (!(quiet || t >= r.y)) continue;
        // Together with the test above, this asks whether the feet crossed the surface this frame.
        // From 103 down to 95, a top at 100 is caught; from 90 it would be too high to count.
        if (!floor && !(t <= y0 + 4)) continue;
        const CGRect b = body(r);
        if (meetsAvoid(b.offsetBy(0, t - r.y), frame)) continue;
        top = t;
        best = &S;
    }

    // 6. Landing, or a bounce.
    if (best) {
        const CGFloat t = top;
        if (r.airborne > 0.16) {
            if (r.isFinishedSnowman()) {
                r.y = t;
                r.give.speed = 3.7;
                burst({r.x, t}, 9);
                impact = Impact{{r.x, t}, 0, best->id};
            } else {
                burst({r.x, t}, 13);
            }
        }
        // Harder landings squash more, up to a limit: -400 gives 3.6, while -700 would give 6.3
        // and is held at 5.5.
        if (r.vy < -160) r.give.speed = std::min(-0.009 * r.vy, 5.5);
        // A fast loose ball bounces and stays without a shelf: falling at -400 it leaves at 120.
        // The next fall is usually too slow to bounce again, so it lands.
        if (r.isLooseBall() && r.vy < -300 && !quiet) {
            r.y = t;
            r.vx *= 0.8;
            r.vy *= -0.3;
            r.airborne = 0;
            r.droppedFrom.reset();
            if (SnowPack::Bank* bank = pack.banks.find(best->id))
                pack.displace(*bank, r.x - 26 * s, r.x + 26 * s, 0.5, std::nullopt);
            return;
        }
        // Saved because land clears it; a loose ball then rolls on with 85 percent of its speed.
        const CGFloat vx = r.vx;
        const bool loose = r.isLooseBall();
        land(r, *best, t);
        if (loose && !quiet) r.vx = 0.85 * vx;
        r.thrown = 0;
        return;
    }

    // 7. Below the screen: gone.
    if (r.y < 0) {
        r.expires = 0;
        r.y = 0;
        r.vy = 0;
    }
}

// A knocked snowman turns and falls until it meets a surface, a side limit or the top of the
// screen, and then crumbles. After that call r is gone.
void Snowfolk::tumble(Resident& r, const SceneFrame& frame, const SnowPack& pack) {
    const CGFloat dt = dt_, s = scale, H = frame.size.height;
    const CGFloat y0 = r.y;
    r.tilt += *r.angularVelocity * dt;
    r.vy -= gravity * dt;
    r.y += r.vy * dt;
    const CGFloat raw = r.x + r.vx * dt;
    CGFloat lo = 66 * s, hi = wide - 66 * s;
    if (!(lo <= hi)) lo = hi = wide / 2; // a screen too narrow for the clamp
    r.x = within(raw, lo, hi);

    std::optional<CGFloat> crossed;
    for (const Shelf& S : frame.shelves) {
        if (!S.spanAt(r.x)) continue;
        const CGFloat t = snowTop(S, r.x, pack);
        if (t >= r.y && (S.kind == ShelfKind::floor || t <= y0 + 3))
            crossed = std::max(crossed.value_or(t), t);
    }
    // Tests the unclamped x, since the clamped one can't show that the side limit was passed.
    if (crossed || raw <= lo || raw >= hi || r.y + 153 * s >= H) {
        r.y = std::min(std::max(r.y, crossed.value_or(0)), H - 153 * s);
        crumble(r);
    }
}

// Separates loose balls that share a shelf and bounces them off standing stacks. Anything held,
// lifted or still growing is left out.
void Snowfolk::collide() {
    const CGFloat s = scale;
    auto free = [&](const Resident* r) { return r != carrying && !r->lifted && r->growth >= 1; };
    for (size_t i = 0; i < residents.size(); ++i) {
        Resident& a = *residents[i];
        if (!a.isLooseBall() || !a.shelf || !free(&a)) continue;
        for (size_t j = 0; j < residents.size(); ++j) {
            Resident& b = *residents[j];
            if (&b == &a || b.shelf != a.shelf || !free(&b)) continue;
            if (b.parts < 2) {
                // Handles a pair of balls once, when the outer loop is at the earlier one. Stacks
                // are tested from the ball's side, so order doesn't matter there.
                if (j <= i) continue;
                if (rally && (rally->inQueue(&a) || rally->inQueue(&b))) continue;
                // Overlap of the two balls: two of size 60 at scale 1 touch at 55.2, so at a
                // distance of 50 the overlap is 5.2 and both move 2.6. With equal x, a goes right
                // and b left.
                const CGFloat o = (a.looseSize + b.looseSize) * 0.46 * s - std::abs(a.x - b.x);
                if (o > 0) {
                    const CGFloat d = a.x < b.x ? -1 : 1;
                    a.x += 0.5 * o * d;
                    b.x -= 0.5 * o * d;
                    // Only balls still approaching trade speeds, less a fifth: 100 against 0
                    // becomes 0 and 80. Without the test, a pair already parting could be turned
                    // back.
                    if ((a.vx - b.vx) * d < 0) {
                        const CGFloat av = a.vx;
                        a.vx = 0.8 * b.vx;
                        b.vx = 0.8 * av;
                    }
                }
            } else {
                if (rally && rally->base == &b) continue;
                // Bounces only a ball moving toward the stack, which itself stays put: 200 becomes
                // -90, and above 120 the stack wobbles too.
                if (std::abs(a.x - b.x) < 58 * s && (a.x - b.x) * a.vx < 0) {
                    if (std::abs(a.vx) > 120) b.hit = std::max(b.hit, 0.3);
                    a.vx *= -0.45;
                }
            }
        }
    }
}

// untouched counts the time since a resident was last carried. An impact lasts half a second and
// is then dropped.
void Snowfolk::folkTimers() {
    const CGFloat dt = dt_;
    untouched = carrying ? 0 : untouched + dt;
    boutCooldown = std::max(boutCooldown - dt, 0.0);
    if (impact) {
        impact->age += dt;
        if (impact->age >= 0.5) impact.reset();
    }
}

// Finished snowmen turn toward a cabin passing above them, but a danger takes precedence.
void Snowfolk::finishedSnowmen() {
    const CGFloat dt = dt_;
    for (Resident* r : residents) {
        if (!r->isFinishedSnowman()) continue;
        r->laugh = std::max(r->laugh - dt, 0.0);
        if (r->laugh > 0 && dt > 0) r->hat.step(dt, 0);
        if (passingCabin && std::abs(passingCabin->x - r->x) < 215 && passingCabin->y > r->y && !danger &&
            !quiet)
            r->facing = passingCabin->x < r->x ? -1 : 1;
    }
}

// Quiet mode empties the three lists at once, so switching it on midway leaves nothing in the air.
void Snowfolk::particles(const SceneFrame& frame, const SnowPack& pack) {
    const CGFloat dt = dt_;
    if (quiet) {
        crumbs.clear();
        keepsakes.clear();
        sparks.clear();
        return;
    }
    for (Spark& p : sparks) p.age += dt;
    std::erase_if(sparks, [](const Spark& p) { return p.age > 0.86; });

    for (Keepsake& k : keepsakes) {
        k.v.dy -= 0.86 * gravity * dt;
        k.angle += k.spin * dt;
        const CGFloat y0 = k.p.y;
        k.p = k.p + k.v * dt;
        k.life -= dt;
        // Only a falling keepsake can land, so one thrown up passes through the shelves above it.
        if (!(k.v.dy < 0)) continue;
        std::optional<CGFloat> level;
        for (const Shelf& S : frame.shelves) {
            if (!S.spanAt(k.p.x)) continue;
            // It rests a third of its height above the snow; the shelf counts only if the keepsake
            // was above that level, give or take 1, before this move.
            const CGFloat l = snowTop(S, k.p.x, pack) + 0.33 * k.size.height * scale;
            if (l >= k.p.y && l <= y0 + 1) level = std::max(level.value_or(l), l);
        }
        if (!level) continue;
        k.p.y = *level;
        k.v = {0.55 * k.v.dx, -0.32 * k.v.dy};
        k.spin *= 0.45;
        // Landing at 200 bounces back at 64; slower than about 62 and it lies still and flat.
        // Gravity pulls again next frame, and the same test sets it back on the snow.
        if (k.v.dy < 20) {
            k.v = {};
            k.angle = 0;
            k.spin = 0;
        }
    }
    std::erase_if(keepsakes, [](const Keepsake& k) { return k.life <= 0 || k.p.y < -60; });

    for (Crumb& c : crumbs) {
        c.life -= dt;
        c.v.dy -= 520 * dt;
        c.p = c.p + c.v * dt;
    }
    std::erase_if(crumbs, [](const Crumb& c) { return c.life <= 0; });
}

// Puts a resident on a nearby shelf without a fall. If no shelf fits, only its age has changed and
// it stays as it was.
void Snowfolk::settle(Resident& r, const SceneFrame& frame, const SnowPack& pack) {
    const CGFloat s = scale;
    // Longer than the largest time step, so shelfRule eases its height instead of treating it as
    // new and snapping.
    r.age = 0.4;
    const Shelf* best = nullptr;
    CGFloat bestTop = 0, bestE = 0;
    for (const Shelf& S : frame.shelves) {
        if (!S.spanAt(r.x)) continue;
        const CGFloat t = snowTop(S, r.x, pack);
        if (meetsAvoid(body(r).offsetBy(0, t - r.y), frame)) continue;
        // Measured from 30 above the feet. At scale 1 and y 100, tops from 92 to 143 are accepted,
        // and the one nearest 130 wins.
        const CGFloat e = r.y + 30 * s - t;
        if (!(e >= -13 * s && e <= 38 * s)) continue;
        if (!best || std::abs(e) < bestE) {
            best = &S;
            bestTop = t;
            bestE = std::abs(e);
        }
    }
    if (!best) return;
    land(r, *best, bestTop);
}

} // namespace kestrove
