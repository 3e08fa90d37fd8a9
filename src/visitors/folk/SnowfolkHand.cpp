// The pointer's hold on a resident: press, release, let go and the grip step.
#include <algorithm>
#include <cmath>
#include <limits>

#include "visitors/folk/Snowfolk.h"
#include "world/SnowPack.h"

namespace kestrove {

bool Snowfolk::press(CGPoint at, bool option, bool doubleClicked) {
    if (carrying) return false;
    Resident* r = reachable(at);
    if (!r) return false;
    untouched = 0;
    if (r->isFinishedSnowman()) {
        const bool tappedBefore =
            tapped && tapped->id == r->id && now - tapped->time >= 0 && now - tapped->time < 0.5;
        if (option || doubleClicked || tappedBefore) {
            crumble(*r);
            return true;
        }
        carrying = r;
        handDown = true;
    } else if (r->isLooseBall()) {
        disband();
        carrying = r;
        handDown = true;
        r->shelf.reset();
        r->vx = 0;
        r->vy = 0;
    } else {
        r->hit = 0.4; // a figure, an assembling snowman, a ball on its way out: a wobble
        return true;
    }
    Grip g;
    g.start = at;
    g.origin = {r->x, r->y};
    g.lastShake = -std::numeric_limits<CGFloat>::infinity();
    g.trail.reset({now, at});
    grip = g;
    return true;
}

void Snowfolk::release(std::optional<CGPoint> at) {
    handDown = false;
    Resident* r = carrying;
    if (!r || !r->isFinishedSnowman() || !grip || grip->moved) return;
    if (at && !(distance(*at, grip->start) <= 6)) return;
    // A tap: it laughs.
    tapped = Tap{r->id, now};
    grip.reset();
    carrying = nullptr;
    r->laugh = 0.86;
    r->hat.speed = 214;
    r->give.speed = 2.6;
    if (onChime) onChime();
}

void Snowfolk::letGo() {
    if (!grip) return;
    grip.reset();
    handDown = false;
    if (carrying) {
        carrying->droppedFrom.reset();
        carrying->vx = 0;
        carrying->vy = 0;
        carrying = nullptr;
    }
}

void Snowfolk::gripStep(const SceneFrame& frame, SnowPack& pack) {
    Resident* r = carrying;
    if (!r || !onStage(r)) {
        grip.reset();
        carrying = nullptr;
        handDown = false;
        return;
    }
    const PointerSample& pointer = frame.pointer;
    const CGPoint p = pointer.isInside && isFinite(pointer.point) ? pointer.point
                      : !grip->trail.empty()                      ? grip->trail.back().p
                                                                  : grip->start;
    const bool held = (pointer.primaryDown || pointer.leftDown) && handDown;
    if (r->isFinishedSnowman())
        carrySnowman(*r, frame, pack, p, held);
    else
        carryBall(*r, frame, pack, p, held);
}

void Snowfolk::carryBall(Resident& r, const SceneFrame& frame, SnowPack& pack, CGPoint p, bool held) {
    const CGFloat s = scale;
    Grip& g = *grip;

    // 1. The trail of the last 0.1 s (at most its capacity).
    g.trail.push({now, p});
    while (g.trail.size() > 2 && g.trail.front().t < now - 0.1) g.trail.dropFirst();

    // 2, 3. Moved: the ball hangs below the pointer.
    if (distance(p, g.start) > 5) g.moved = true;
    if (g.moved) {
        r.spin -= (p.x - r.x) / std::max(30 * s, 6.0);
        r.x = p.x;
        r.y = p.y - 30 * s;
    }

    // 4. Still held.
    if (held) return;

    // 5. The hand opened.
    const Grip done = g;
    grip.reset();
    carrying = nullptr;
    handDown = false;

    // 5.1 Dropped where it may not be: back where it was taken.
    if (meetsAvoid(body(r), frame)) {
        r.x = done.origin.x;
        r.y = done.origin.y;
        settle(r, frame, pack);
        return;
    }

    // 5.2 The throw.
    r.age = 0.4;
    r.airborne = 0;
    r.droppedFrom.reset();
    const TrailPoint first = done.trail.front(), last = done.trail.back();
    const CGFloat span = std::max(last.t - first.t, 1.0 / 120);
    const CGVector v{(last.p.x - first.p.x) / span, (last.p.y - first.p.y) / span};
    const CGFloat speed = length(v);

    // 5.3 A click: it hops out of the hand.
    if (!done.moved) {
        const CGFloat side = random.next() < 0.5 ? -1 : 1;
        r.vx = side * random.range(120, 190);
        r.vy = 250;
        burst({r.x, r.y}, 9);
        if (onThrow) onThrow();
        return;
    }

    // 5.4 Stacked onto a ball or figure below it.
    if (snowmanCount() <= 2)
        if (Resident* t = stackingTarget(r, frame)) {
            stack(r, *t, false);
            return;
        }

    // 5.5 Set down gently, 5.6 or flung.
    if (speed < 520) {
        settle(r, frame, pack);
        return;
    }
    const CGFloat k = std::min(1500 / speed, 1.0);
    r.vx = v.dx * k;
    r.vy = v.dy * k;
    r.thrown = 2.5;
    burst(p, 7);
    if (onThrow) onThrow();
}

Snowfolk::Resident* Snowfolk::stackingTarget(const Resident& ball, const SceneFrame& frame) const {
    const CGFloat s = scale;
    const Resident* figure = nullptr;
    for (const Resident* r : residents)
        if (r->isTwoPartFigure()) {
            figure = r;
            break;
        }
    Resident* best = nullptr;
    CGFloat bestScore = 0;
    for (Resident* t : residents) {
        if (t == &ball || t->assembling || t->lifted || t->expires || t->parts > 2 || !t->shelf ||
            t->growth < 1)
            continue;
        if (figure && t != figure) continue; // only the first two-part figure may take the head
        const CGFloat dx = std::abs(t->x - ball.x);
        const CGFloat dy = ball.y - t->y - (t->parts == 2 ? 42 * s : 0);
        if (!(dx <= std::max(84 * s, 48.0)) || !(dy >= -36 * s && dy <= 96 * s)) continue;
        if (!fits(fullHeightBox(*t), frame)) continue;
        const CGFloat score = dx + 0.2 * std::abs(dy);
        if (!best || score < bestScore) {
            best = t;
            bestScore = score;
        }
    }
    return best;
}

void Snowfolk::carrySnowman(Resident& r, const SceneFrame& frame, const SnowPack& pack, CGPoint p,
                            bool held) {
    const CGFloat dt = dt_;
    Grip& g = *grip;

    // 1, 2. Not moved yet: a tap when the hand opens.
    if (distance(p, g.start) > 6) g.moved = true;
    if (!g.moved) {
        if (!held) release(std::nullopt);
        return;
    }

    // 3. Picked up and moved: any bout ends quietly.
    if (pair) endFight();

    // 4. The hand's speed.
    const CGPoint l = g.trail.empty() ? g.start : g.trail.back().p;
    if ((p != l || handDown) && dt > 0) g.hand.sample(l, p, dt);
    const CGFloat w = (p.x - l.x) / std::max(dt, 1.0 / 120);

    // 5. Shakes: quick strokes back and forth.
    if (std::abs(w) > 710 && std::abs(p.x - l.x) > 10) {
        if (now - g.lastShake > 0.32)
            g.reversals = 0;
        else if (g.lastDirection * w < 0)
            g.reversals += 1;
        g.lastDirection = w;
        g.lastShake = now;
    }

    // 6. It follows, keeping the offset it was taken at.
    r.celebrate = 0;
    r.vx = 0;
    r.vy = 0;
    r.shelf.reset();
    r.jumpingOn.reset();
    r.droppedFrom.reset();
    r.x = p.x + (g.origin.x - g.start.x);
    r.y = p.y + (g.origin.y - g.start.y);

    // 7. Lean; 8. the trail is the last point.
    const CGFloat target = quiet ? 0 : -0.17 * std::tanh(w / 620);
    r.tilt += (target - r.tilt) * std::min(12 * dt, 1.0);
    g.trail.reset({now, p});

    // 9. Shaken hard: it breaks.
    if (g.reversals > 1) {
        crumble(r);
        return;
    }

    // 10. Still held.
    if (held) return;

    // 11. The hand opened: flung, or set down.
    const CGVector u = g.hand.v;
    const CGPoint origin = g.origin;
    letGo();
    if (length(u) >= 330 && !quiet) {
        r.vx = std::clamp(u.dx, -1450.0, 1450.0);
        r.vy = std::clamp(u.dy, -900.0, 900.0) + 110;
        r.angularVelocity = -0.009 * r.vx;
        r.airborne = 0;
        tapped.reset();
        return;
    }
    putDown(r, frame, pack, p, origin);
}

void Snowfolk::putDown(Resident& r, const SceneFrame& frame, const SnowPack& pack, CGPoint p,
                       CGPoint origin) {
    const CGFloat s = scale;
    if (meetsAvoid(body(r), frame)) {
        r.x = origin.x; // back where it was taken
        r.y = origin.y;
    }
    r.airborne = 0.2;
    const CGFloat c = ceiling(frame);
    const Shelf* best = nullptr;
    CGFloat top = 0;
    for (const Shelf& S : frame.shelves) {
        if (!S.spanAt(r.x)) continue;
        const CGFloat t = snowTop(S, r.x, pack);
        if (!(t >= r.y - 4) || !(t <= std::max(r.y + 32 * s, p.y)) || !(c > t + 177 * s)) continue;
        if (!(t > (best ? top : -1))) continue;
        if (meetsAvoid(body(r).offsetBy(0, t - r.y), frame)) continue;
        best = &S;
        top = t;
    }
    if (!best) return; // it falls, and lands with the hard landing's puff
    land(r, *best, top);
    r.give.speed = 3.7;
    burst({r.x, top}, 9);
    impact = Impact{{r.x, top}, 0, best->id};
}

} // namespace kestrove
