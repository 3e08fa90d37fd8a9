// How the snow folk react to thumps, punches, vehicles, cheers and breaks, and how they are emptied.
#include <algorithm>
#include <cmath>

#include "visitors/folk/Snowfolk.h"

namespace kestrove {

namespace {

// Applies sudden events to the residents: thumps, blows, passing vehicles, cheers, breaks and
// removals. Heights grow upward, so a positive vy throws things up. Breaking a snowman turns it
// into loose balls that join the residents list, while hats, arms and crumbs go into capped lists
// that only decorate. A resident leaves its shelf by having that field reset, after which the
// frame step flies it. The quiet flag drops the particles and thrown motion, but snowmen still
// break and residents are still removed. The paths that split or remove snowmen call disband
// first, so no rally goes on with them.
CGFloat awayFrom(CGFloat x, CGFloat from) {
    return x < from ? -1 : 1;
}

// Plus for a negative horizontal speed, minus otherwise.
CGFloat spinSign(CGFloat vx) {
    return vx < 0 ? 1 : -1;
}

} // namespace

// Ordinary keepsakes push out the oldest ones to stay within keepsakeCapacity. With pastCap the
// list may grow by keepsakeHeadroom before the oldest is dropped, so the next ordinary call may
// have several to erase, hence its loop.
void Snowfolk::addKeepsake(const Keepsake& k, bool pastCap) {
    if (pastCap) {
        if (keepsakes.size() >= keepsakeCapacity + keepsakeHeadroom) keepsakes.erase(keepsakes.begin());
    } else {
        while (keepsakes.size() >= keepsakeCapacity) keepsakes.erase(keepsakes.begin());
    }
    keepsakes.push_back(k);
}

// Unlike addKeepsake, an ordinary crumb is turned away when the list is full. Only a pastCap crumb
// may use the headroom, and only that kind pushes out the oldest.
void Snowfolk::addCrumb(const Crumb& c, bool pastCap) {
    if (crumbs.size() >= crumbCapacity + crumbHeadroom) {
        if (!pastCap) return;
        crumbs.erase(crumbs.begin());
    } else if (!pastCap && crumbs.size() >= crumbCapacity) {
        return;
    }
    crumbs.push_back(c);
}

std::optional<Clip::Frame> Snowfolk::hatFrame(const Resident& r) const {
    // The double remainder keeps the index in 0...4 for a negative skin too: -1 gives 4, and 7
    // gives 2.
    const Clip& head = cast.clip(heads[size_t(((r.skin % 5) + 5) % 5)]);
    if (head.frames.empty()) return std::nullopt;
    // Takes the twelfth frame, or the last of a shorter clip: 20 frames give index 11, 3 frames
    // give index 2. The empty check above keeps the subtraction from wrapping.
    Clip::Frame f = head.frames[std::min<size_t>(head.frames.size(), 12) - 1];
    f.foot = {f.size.width / 2, f.size.height / 2}; // it turns about its middle
    return f;
}

// Strength fades linearly with horizontal distance. A reach that is zero, negative or not finite
// is refused, since it divides below.
void Snowfolk::jolt(CGPoint at, CGFloat reach) {
    if (quiet || !std::isfinite(reach) || !(reach > 0)) return;
    for (Resident* r : residents) {
        if (r == carrying || r->lifted || !r->shelf) continue;
        // Written as negated comparisons so that a position that is not a number is skipped as
        // well.
        if (!(std::abs(r->y - at.y) < 60 * scale) || !(std::abs(r->x - at.x) < reach)) continue;
        // 1 right at the thump, 0 at the edge of reach. At half the reach c is 0.5, so a ball
        // gains 45 sideways and leaves at 205 upward.
        const CGFloat c = 1 - std::abs(r->x - at.x) / reach;
        if (r->isLooseBall()) {
            r->shelf.reset();
            r->vx += 90 * c * awayFrom(r->x, at.x);
            r->vy = 130 + 150 * c;
        } else {
            // Taking the larger value means a weak thump can't cut short a longer wobble already
            // running.
            r->hit = std::max(r->hit, 0.2 + 0.2 * c);
        }
    }
}

// Walks a snapshot because the loop appends to residents. Balls added here are therefore not
// struck by the same blow, and residents that must go are only marked, then removed after the
// loop.
void Snowfolk::scatter(CGPoint at, CGFloat force) {
    const CGFloat s = scale;
    size_t count = 0;
    const Snapshot shot = snapshot(count);
    for (size_t n = 0; n < count; ++n) {
        Resident& r = *shot[n];
        if (&r == carrying || r.parts < 2) continue;
        if (!(std::abs(r.x - at.x) < 220 * s) || !(std::abs(r.y - at.y) < 55 * s)) continue;
        const CGFloat d = awayFrom(r.x, at.x);

        // Outer ring: a wobble.
        if (std::abs(r.x - at.x) >= 112 * s) {
            if (r.isFinishedSnowman()) r.hit = std::max(r.hit, 0.34);
            continue;
        }

        // Inner ring: knocked apart.
        disband();
        // Only a three-part snowman sheds a hat and two arms; a partly built stack just splits
        // into balls.
        if (r.parts == 3 && !quiet) {
            if (std::optional<Clip::Frame> hat = hatFrame(r)) {
                Keepsake k;
                k.frame = hat;
                // The hat is drawn at 31/74 of its frame: a frame 148 wide gives a hat 62 wide.
                k.size = {hat->size.width * 31 / 74, hat->size.height * 31 / 74};
                k.mirrored = r.facing < 0;
                k.p = {r.x, r.y + 162 * s};
                k.v = {150 * d * force, 520 * force};
                k.life = 8;
                k.spin = spinSign(k.v.dx) * random.range(3.2, 6.8);
                addKeepsake(k, false);
            }
            for (CGFloat side : {-1.0, 1.0}) {
                Keepsake k;
                k.key = "cast.snowman.arm";
                k.size = {62, 30};
                k.mirrored = side < 0;
                k.p = {r.x + 51 * s * side, r.y + 90 * s};
                const CGFloat vx = random.range(70, 230) * d * force;
                const CGFloat vy = random.range(240, 420) * force;
                k.v = {vx, vy};
                k.life = 8;
                k.spin = spinSign(vx) * random.range(3.2, 6.8);
                addKeepsake(k, false);
            }
        }
        burst({r.x, r.y + 68 * s}, 34);
        // With too many loose balls about, this one is marked for the removal at the end instead
        // of adding more.
        if (looseCount() > 4) {
            r.expires = 0;
            continue;
        }

        // The snowman becomes its bottom ball; its other parts roll out as balls of their own.
        const int parts = r.parts;
        // The same object carries on as a different resident, so it takes a new id and loses its
        // snowman state.
        r.id = ++nextResidentID;
        r.snapX = 0;
        r.completion = 0;
        r.standing = 0;
        r.dressed = 0;
        r.celebrate = 0;
        r.stackBounce = 0;
        r.parts = 1;
        r.jumpingOn.reset();
        r.assembling = false;
        // Starts large and shrinks: shelfRule eases looseSize from 84 toward the rest size of 66
        // once the ball is on a shelf.
        r.looseSize = 84;
        r.rest = 66;
        if (!quiet) {
            // Without a shelf the next pass sends it through airRule. In quiet mode it keeps its
            // shelf and stays put.
            r.shelf.reset();
            r.vx = random.range(60, 120) * d * force;
            r.vy = 170 * force;
        }
        // Three parts give at most two extra balls, the first from the middle and the second from
        // higher up. The loop stops early at five loose balls or when take has none to give.
        for (int i = 1; i < parts; ++i) {
            if (looseCount() >= 5) break;
            Resident* b = take(r.x, r.y, nullptr);
            if (!b) break;
            if (!quiet) {
                if (i == 1) {
                    b->y = r.y + 54 * s;
                    const CGFloat vx = random.range(130, 210) * d * force;
                    b->vx = vx;
                    b->vy = random.range(330, 400) * force;
                    b->looseSize = 65;
                    b->rest = 60;
                } else {
                    b->y = r.y + 94 * s;
                    const CGFloat vx = random.range(190, 290) * d * force;
                    b->vx = vx;
                    b->vy = random.range(430, 520) * force;
                    b->looseSize = 53;
                    b->rest = 54;
                }
            } else {
                // No flight in quiet mode: the first ball is set down on the side the blow came
                // from, the second on the far side.
                b->x = r.x + (i == 1 ? -72 : 72) * s * d;
            }
            residents.push_back(b);
        }
    }
    // Now that the snapshot is done with, the marked residents can go. The carried one is spared.
    removeIf([&](const Resident* r) { return r != carrying && r->expires && *r->expires == 0; });
}

// Adds small crumbs up to crumbCapacity and never touches the headroom that addCrumb can use.
void Snowfolk::burst(CGPoint at, int count) {
    if (quiet) return;
    const CGFloat s = scale;
    for (int i = 0; i < count; ++i) {
        if (crumbs.size() >= crumbCapacity) continue; // skipped, and no draws taken
        Crumb c;
        c.p = at;
        const CGFloat vx = random.range(-155, 155);
        const CGFloat vy = random.range(16, 171);
        c.v = {vx * s, vy * s};
        c.r = random.range(0.95, 3.9) * s;
        c.life = random.range(0.24, 0.57);
        crumbs.push_back(c);
    }
}

// Balls on the vehicle's shelf are shoved ahead of it; other residents standing there jump over
// it. Held, lifted and airborne ones are left alone.
void Snowfolk::dodge(const Vehicle& vehicle, uint64_t on, CGFloat speed, CGFloat from) {
    if (quiet) return;
    const CGFloat s = scale, width = vehicle.width, sign = vehicle.sign;
    for (Resident* r : residents) {
        if (r == carrying || r->lifted || r->airborne != 0 || !r->shelf || *r->shelf != on) continue;
        // Skips those well behind the starting point. With from 100, width 50 and sign 1, anyone
        // at x 70 or less is ignored.
        if ((r->x - from) * sign <= -0.6 * width) continue;
        // Distance ahead of the vehicle in its direction of travel, negative once it has passed.
        const CGFloat m = (r->x - vehicle.at.x) * sign;
        if (r->isLooseBall()) {
            // Contact distance: a ball of size 60 at scale 1 and a vehicle 100 wide give 24 + 47 =
            // 71. A ball from 20 behind the centre up to 71 ahead is moved to exactly 71 ahead.
            const CGFloat e = 0.4 * r->looseSize * s + 0.47 * width;
            if (!(m > -0.2 * width && m < e)) continue;
            const CGFloat pushed = vehicle.at.x + e * sign;
            if (wide > 0 && (pushed < 26 * s || pushed > wide - 26 * s)) {
                // Thrown back over the vehicle instead of off the screen.
                CGFloat lo = 26 * s, hi = wide - 26 * s;
                if (!(lo <= hi)) lo = hi = wide / 2;
                r->x = std::max(lo, std::min(r->x, hi));
                r->vx = -sign * random.range(150, 240);
                r->vy = 470;
                r->shelf.reset();
                // airRule refuses the shelf named in droppedFrom, so it is cleared to let the ball
                // come down on this same shelf.
                r->droppedFrom.reset();
                r->airborne = 0;
            } else {
                r->x = pushed;
                // Slightly faster than the vehicle, so the ball draws ahead instead of being
                // touched again at once.
                r->vx = sign * speed * 1.04;
            }
            continue;
        }
        // The jump time divides by speed, so a standing vehicle causes no jump.
        if (!(speed > 0)) continue;
        const bool expiringBall = r->parts == 1 && !r->assembling && r->expires;
        const CGFloat w = expiringBall ? 30 : 72;
        // Air time is the longer of two needs: letting the vehicle pass beneath, and rising high
        // enough for its width. With w 72, scale 1, width 100 and speed 200 these are about 1.18
        // and 0.88, so 1.18 wins and vy becomes about 645.
        const CGFloat t = std::max((2 * 0.8 * w * s + width) * 1.1 / speed,
                                   2 * std::sqrt(std::max(2.1 * width / 1090, 0.0)));
        // Takes off when the vehicle is half the air time away, so it is underneath at the top of
        // the jump. In the same example that is from 118 down to just over 50 ahead.
        if (m > 0.5 * width && m <= speed * t / 2) {
            r->vx = 0;
            r->jumpingOn = on;
            r->vy = t * 1090 / 2;
            r->give.speed = -5;
            r->droppedFrom.reset();
            r->shelf.reset();
            burst({r->x, r->y}, 8);
        }
    }
}

// Everyone finished within 260 cheers. Only if nobody is that close does the single nearest one
// within 450 cheer instead; on a tie the later in the list wins.
void Snowfolk::celebrateSnowman(CGPoint near) {
    const CGFloat s = scale;
    bool any = false;
    for (Resident* r : residents) {
        if (!r->isFinishedSnowman()) continue;
        if (distance({r->x, r->y}, near) <= 260 * s) {
            cheer(*r);
            any = true;
        }
    }
    if (any) return;
    Resident* nearest = nullptr;
    CGFloat best = 0;
    for (Resident* r : residents) {
        if (!r->isFinishedSnowman()) continue;
        const CGFloat d = distance({r->x, r->y}, near);
        if (d <= 450 * s && (!nearest || d <= best)) {
            nearest = r;
            best = d;
        }
    }
    if (nearest) cheer(*nearest);
}

void Snowfolk::cheer(Resident& r) {
    const CGFloat s = scale;
    // Set before the quiet check, so the celebration timer runs even when no sparks are made.
    r.celebrate = 1.6;
    if (quiet) return;
    const int n = extraMotion ? 16 : 7;
    for (int i = 0; i < n; ++i) {
        if (sparks.size() >= sparkCapacity) continue;
        const CGFloat side = i % 2 == 0 ? -1 : 1;
        Spark p;
        const CGFloat ox = random.range(23, 52), oy = random.range(89, 141);
        p.origin = {r.x + ox * side * s, r.y + oy * s};
        const CGFloat vx = random.range(12, 38), vy = random.range(70, 116);
        p.velocity = {vx * side * s, vy * s};
        // Staggers the sparks by starting them below zero: of 16, the first starts at 0 and the
        // last near -0.74. particles() adds the time step and drops them past 0.86.
        p.age = -0.79 * i / n;
        p.phase = random.range(0, 6.28);
        p.heart = i % 3 == 0;
        sparks.push_back(p);
    }
}

// Stops the bout but leaves boutCooldown and throwsThisBout as they are; clear() resets those too.
void Snowfolk::endFight() {
    for (Resident* r : residents) {
        r->windup = 0;
        r->duck = 0;
    }
    pair.reset();
    toss.reset();
    boutRemaining = 0;
}

// The lifted flags must go with the rally: pass() skips lifted residents, so one left set would
// hang motionless.
void Snowfolk::disband() {
    for (Resident* r : residents) r->lifted = false;
    rally.reset();
}

void Snowfolk::clear() {
    for (Resident* r : residents) {
        r->windup = 0;
        r->duck = 0;
    }
    untouched = 0;
    tapped.reset();
    boutRemaining = 0;
    boutCooldown = 0;
    throwsThisBout = 0;
    pair.reset();
    toss.reset();
    impact.reset();
    residents.clear();
    crumbs.clear();
    sparks.clear();
    keepsakes.clear();
    rally.reset();
    grip.reset();
    // Must not keep pointing at a resident that is no longer in the list.
    carrying = nullptr;
    handDown = false;
}

// Bursts are made before the removal, while the positions can still be read. Residents still
// assembling go as well, but loose balls stay.
void Snowfolk::clearSnowmen() {
    endFight();
    disband();
    if (carrying && carrying->isFinishedSnowman()) letGo();
    for (const Resident* r : residents)
        if (r->isFinishedSnowman()) burst({r->x, r->y + 60 * scale}, 16);
    removeIf([](const Resident* r) { return r->isFinishedSnowman() || r->assembling; });
    tapped.reset();
}

// Replaces one snowman with two loose balls. The resident is removed midway, so r must not be used
// after that point, and callers must check that it is still on stage.
void Snowfolk::crumble(Resident& r) {
    const CGFloat s = scale;
    endFight();
    disband();
    tapped.reset();
    const CGPoint at{r.x, r.y + 66 * s};
    impact = Impact{at, 0, r.shelf};

    // Only a tumbling snowman throws its hat and the big crumbs; one that breaks upright gets just
    // the small burst.
    if (r.angularVelocity && !quiet) {
        // The hat flies toward the middle of the screen; big crumbs go whatever the lists hold.
        const CGFloat h = r.x > wide / 2 ? -1 : 1;
        if (std::optional<Clip::Frame> hat = hatFrame(r)) {
            Keepsake k;
            k.frame = hat;
            k.size = {hat->size.width * 31 / 74, hat->size.height * 31 / 74};
            k.mirrored = r.facing < 0;
            k.p = at;
            k.v = {160 * h, 420};
            k.angle = r.tilt;
            k.spin = -7 * h;
            k.life = 3.2;
            addKeepsake(k, true);
        }
        for (int i = 0; i < 18; ++i) {
            Crumb c;
            c.p = at;
            const CGFloat vx = random.range(-320, 320);
            const CGFloat vy = random.range(60, 360);
            c.v = {vx, vy};
            c.r = random.range(4, 11) * s;
            c.life = random.range(0.48, 0.96);
            addCrumb(c, true);
        }
    }
    // Runs after the big crumbs, so it fills only what room is left below crumbCapacity.
    burst(at, 42);

    const bool carried = carrying == &r;
    // Copied out because the new balls need the position after r has been removed.
    const CGFloat x = r.x, y = r.y;
    remove(&r);
    if (carried) letGo();

    // Brings the loose count down to three so the two new balls make at most five. The earliest in
    // the list goes first; the carried ball is never chosen, and the loop ends if no other is
    // left.
    while (looseCount() >= 4) {
        auto it = std::find_if(residents.begin(), residents.end(),
                               [&](const Resident* b) { return b->isLooseBall() && b != carrying; });
        if (it == residents.end()) break;
        residents.erase(it);
    }

    for (CGFloat k : {-1.0, 1.0}) {
        Resident* b = take(x + 29 * s * k, y + 16 * s, nullptr);
        if (!b) break;
        b->fromBreak = true;
        b->vx = k * random.range(90, 155);
        b->vy = random.range(148, 222);
        residents.push_back(b);
    }
    // Called last, when the old snowman is gone and the new balls are already in the list.
    if (onBreak) onBreak();
}

} // namespace kestrove
