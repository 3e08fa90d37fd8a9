// The tree breaking into its pieces, and the motion of its particles: puffs, sparks and debris.
#include <algorithm>
#include <cmath>

#include "visitors/folk/Snowfolk.h"
#include "visitors/holiday/ChristmasTree.h"
#include "visitors/holiday/HolidayQuads.h"

namespace kestrove {

using holiday::turned;
using State = ChristmasTree::State;

namespace {

constexpr CGFloat twoPi = 6.283185307179586;

// What each kind of piece does: launch A = base + spread x r (times s), then the table of its kind.
struct Kind {
    // `K` scales the sideways throw and, at a quarter, the outward part of the upward one. The
    // spin factors are negative so that a piece thrown right turns clockwise, as if rolling that
    // way.
    CGFloat launch, launchSpread, K, spinFactor;
    CGFloat life, lifeSpread;
    int bounces;
    CGFloat spring;
    CGFloat weight, weightSpread;
    CGFloat swell;
    bool rolls, glints;
};
constexpr Kind bough{90, 240, 250, -4.4, 1.5, 0.7, 1, 0.28, 0.7, 0.18, 1, false, false};
constexpr Kind pot{150, 60, 95, -4.2, 2.6, 0, 2, 0.4, 1, 0, 1, false, false};
constexpr Kind bauble{190, 230, 330, -8, 1.8, 0.7, 3, 0.52, 1, 0, 1.6, true, true};
constexpr Kind star{430, 70, 70, -7, 2.7, 0, 3, 0.46, 0.85, 0, 1.25, false, true};

} // namespace

CGFloat ChristmasTree::Debris::size() const {
    // A piece grows towards its `swell` during its first 0.16 s, and shrinks towards 0.86 of its
    // size as its life runs out.
    return unit * (1 + (swell - 1) * smooth(age / 0.16)) * (0.86 + 0.14 * smooth(2 * life));
}

CGFloat ChristmasTree::Debris::reach(CGFloat a) const {
    return piece ? piece->depth(a) * size() : 0;
}

void ChristmasTree::particles(const SceneFrame& frame, CGFloat dt) {
    const CGFloat s = scale, W = frame.size.width;
    // Ageing comes before the removal, so no puff reaches the drawing at 0.6 s or older.
    for (Puff& p : puffs) p.age += dt;
    std::erase_if(puffs, [](const Puff& p) { return p.age >= 0.6; });

    for (Spark& k : sparks) {
        k.age += dt;
        // Exponential damping slows a spark equally over a given time, whatever the frame length.
        k.v.dx *= std::exp(-1.7 * dt);
        k.v.dy = k.v.dy * std::exp(-1.2 * dt) - 92 * dt;
        k.p = k.p + k.v * dt;
    }
    std::erase_if(sparks, [](const Spark& k) { return k.age >= k.life; });

    for (Debris& d : debris) {
        // Life and reach are kept from before the step: the glint below needs the moment life
        // passes 0.3, and the landing test needs where the bottom was at the old angle and size.
        const CGFloat lifeBefore = d.life;
        const CGFloat reachBefore = d.reach(d.angle);
        d.age += dt;
        // Until its first touch a piece ages at 0.6 speed, so a life of 1.5 lasts 2.5 s in the air
        // and long falls don't end in mid-air so soon.
        d.life -= d.touched ? dt : 0.6 * dt;

        const Shelf* on = nullptr;
        if (d.ledge) {
            for (const Shelf& sh : frame.shelves)
                if (sh.id == *d.ledge) {
                    on = &sh;
                    break;
                }
            // The floor carries a piece anywhere, other shelves only where they are open at its x.
            // A piece that loses its shelf, or whose shelf is no longer in the frame, starts
            // falling in this same step.
            if (on && on->kind != ShelfKind::floor && !on->opensAt(d.p.x)) on = nullptr;
            if (!on) d.ledge.reset();
        }
        if (on) {
            // Riding its shelf: a bauble rolls on, the others slide to the nearest angle they rest at.
            if (d.rolls) {
                d.v.dx *= std::exp(-2.4 * dt);
                d.p.x += d.v.dx * dt;
                // Rolling without slipping: the turn is distance over radius, negative because
                // moving right means clockwise. The lower bound of 1 avoids dividing by a zero
                // reach.
                d.angle -= d.v.dx / std::max(d.reach(d.angle), 1.0) * dt;
            } else {
                d.v.dx *= std::exp(-9 * dt);
                d.p.x += d.v.dx * dt;
                if (d.piece && !d.piece->rests.empty()) {
                    // `remainder` brings the difference into -pi to pi: from angle 6 to a rest at
                    // 0 it gives about +0.28, not -6.
                    CGFloat turn = std::remainder(d.piece->rests.front() - d.angle, twoPi);
                    for (CGFloat r : d.piece->rests) {
                        const CGFloat t = std::remainder(r - d.angle, twoPi);
                        if (std::abs(t) < std::abs(turn)) turn = t;
                    }
                    d.angle += turn * (1 - std::exp(-11 * dt)); // the shorter way round
                }
            }
            // Set after the turn, since the reach changes with the angle; the lowest point thus
            // stays on the shelf, even when the shelf moves.
            d.p.y = on->y + d.reach(d.angle);
        } else {
            const CGPoint before = d.p;
            // A lighter piece falls slower and drags more: weight 0.7 gives a drag of 0.65 and a
            // pull of 756, weight 1 gives 0.35 and 1080.
            d.v.dx *= std::exp(-(1.35 - d.weight) * dt);
            d.v.dy -= 1080 * d.weight * dt;
            d.p = d.p + d.v * dt;
            d.angle += d.spin * dt;
            const CGFloat h = (d.piece ? d.piece->box.width() : 0) * d.size() / 2;
            // Only a piece still heading outwards is turned back; otherwise one already on its way
            // in could be flipped into the wall again.
            if ((d.p.x < h && d.v.dx < 0) || (d.p.x > W - h && d.v.dx > 0)) {
                d.p.x =
                    std::min(std::max(d.p.x, h), W - h); // a screen narrower than the piece: its right wall
                d.v.dx *= -0.45;
                d.spin *= -0.6;
            }
            if (d.v.dy < 0) {
                const CGFloat reach = d.reach(d.angle);
                // A shelf above the floor catches a piece only if its bottom was over it before
                // the step, with 2 points of slack. The floor has no such condition, so it also
                // catches a piece that began below it.
                const CGFloat bottomBefore = before.y - reachBefore, bottom = d.p.y - reach;
                const Shelf* best = nullptr;
                for (const Shelf& sh : frame.shelves) {
                    if (!(bottom <= sh.y) || !(sh.y > -1)) continue;
                    if (sh.kind != ShelfKind::floor && (!(bottomBefore >= sh.y - 2) || !sh.opensAt(d.p.x)))
                        continue;
                    // Of several shelves crossed in one long step the highest wins, being the
                    // first the piece would have met.
                    if (!best || sh.y > best->y) best = &sh;
                }
                if (best) {
                    d.p.y = best->y + reach;
                    d.touched = true;
                    // A bauble hitting at 200 leaves at 200 * 0.52 = 104. If it comes back at
                    // about that speed it leaves at 54, and the next hit, under 70, lets it rest
                    // with bounces to spare.
                    if (d.bounces > 0 && d.v.dy < -70) {
                        --d.bounces;
                        d.v.dx *= 0.66;
                        d.v.dy = -d.v.dy * d.spring;
                        d.spin *= 0.6;
                    } else {
                        // The sideways speed is kept, so from the next step the piece rolls or
                        // slides on along the shelf.
                        d.ledge = best->id;
                        d.v.dy = 0;
                        d.spin = 0;
                    }
                }
            }
        }
        // Life only falls, so it crosses 0.3 once and each glinting piece gives at most one spark.
        if (d.glints && lifeBefore > 0.3 && d.life <= 0.3 && sparks.size() < sparkCapacity)
            sparks.push_back({d.p, {0, 26 * s}, 0.03, 0.5, 4.2 * s, random.next() < 0.5});
    }
    std::erase_if(debris, [](const Debris& d) { return d.life <= 0 || d.p.y < -80; });
}

void ChristmasTree::shatter(CGPoint P, CGVector N, Snowfolk& folk) {
    if (!foot) return;
    // Called before anything is changed, while the tree's state and foot are still set.
    if (folk.onBreak) folk.onBreak();
    const CGFloat s = scale, u = unit;

    // Pieces, puffs and sparks, unless motion is reduced; the tree goes in any case.
    if (!still) {
        const CGPoint B = world({84.5, 132});
        // The same clamp as in `draw`, so the pieces start at the angle the tree was last shown
        // at.
        const CGFloat th = state == State::home ? std::clamp(sway.value, -0.13, 0.13) : sway.value;
        // On a floor, N = (0, 1), the pieces keep 0.34 of the sideways speed. On a wall with N =
        // (1, 0), a velocity of (-600, 200) gives a kick of (210, 60), away from the wall.
        const CGVector kick{0.34 * velocity.dx * N.dy + (90 + 0.2 * std::abs(velocity.dx)) * N.dx,
                            std::abs(N.dx) * std::clamp(0.3 * velocity.dy, -120.0, 180.0)};
        auto add = [&](const TreeArt::Piece& piece, const Kind& kind) {
            // At the cap further pieces are dropped, the star first, because it is added last.
            if (debris.size() >= debrisCapacity) return;
            const CGPoint c = world({piece.box.midX(), piece.box.midY()});
            const CGVector d = c - B;
            const CGFloat dist = std::max(length(d), 1.0);
            const CGFloat A = kind.launch + kind.launchSpread * random.next();
            const CGFloat life = kind.life + (kind.lifeSpread > 0 ? kind.lifeSpread * random.next() : 0);
            const CGFloat weight =
                kind.weight + (kind.weightSpread > 0 ? kind.weightSpread * random.next() : 0);
            CGFloat side = d.dx >= 0 ? 1 : -1;
            // Pieces near the middle line would otherwise all lean to one side, so chance picks
            // theirs.
            if (std::abs(d.dx) < 4 * s && random.next() < 0.5) side = -side;
            const CGFloat speed = 0.6 + 0.6 * random.next();
            const CGFloat spinBy = 0.7 + 0.5 * random.next();
            Debris piece1;
            piece1.piece = &piece;
            piece1.unit = u;
            piece1.p = c;
            // Sideways speed mixes the true direction with a fixed push, so even a piece straight
            // above B leaves the middle: a star there gets 0.4 * 70 = 28 sideways and 430 to 500
            // plus 17.5 upwards, before `speed`, `s` and the kick.
            piece1.v = {s * speed * (0.6 * d.dx / dist + 0.4 * side) * kind.K + kick.dx,
                        s * (A + kind.K / 4 * d.dy / dist) + kick.dy};
            piece1.angle = th;
            piece1.spin = spinBy * side * kind.spinFactor;
            piece1.life = life;
            piece1.bounces = kind.bounces;
            piece1.spring = kind.spring;
            piece1.weight = weight;
            piece1.swell = kind.swell;
            piece1.rolls = kind.rolls;
            piece1.glints = kind.glints;
            debris.push_back(piece1);
        };
        for (const TreeArt::Piece& p : pieces.boughs) add(p, bough);
        if (pieces.pot) add(*pieces.pot, pot);
        for (const TreeArt::Piece& p : pieces.baubles) add(p, bauble);
        if (pieces.star) add(*pieces.star, star);

        // The angle of N from upright: 0 on a floor, a quarter turn on a wall. The two puffs sit
        // on opposite sides of P along the surface and start partly aged.
        const CGFloat a = std::atan2(N.dx, N.dy);
        addPuff({P.x - 18 * s * N.dy, P.y + 18 * s * N.dx}, 0.1, 0.5, a, false);
        addPuff({P.x + 30 * s * N.dy, P.y - 30 * s * N.dx}, 0.06, 0.36, a, false);
        for (size_t i = 0; i < bulbs.size() && sparks.size() < sparkCapacity; i += 2) {
            const CGFloat side = random.next(), up = random.next(), life = random.next(), r = random.next();
            const bool pale = random.next() < 0.5;
            sparks.push_back({world(bulbs[i]),
                              {s * (-130 + 260 * side) + kick.dx / 2, s * (60 + 170 * up)},
                              0.03,
                              0.6 + 0.5 * life,
                              s * (3 + 2.6 * r),
                              pale});
        }
    }

    // Everything tied to the old tree is reset, including a grip still in progress. `rest` is left
    // alone because `sprout` needs the remembered spot, and the particles live on without a foot.
    state = State::gone;
    pause = 38;
    foot.reset();
    custom = false;
    ledge.reset();
    grip.reset();
    handDown = false;
    tappedAt = -10;
    slip = velocity = {};
    covers.clear();
    sway = Spring{0, 0, 94, 5.6};
}

} // namespace kestrove
