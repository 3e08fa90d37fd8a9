// The pet's acts and its behaviour per frame: hearts, the grip, leaps, riding, falling and standing.
#include "visitors/pet/Pet.h"

#include <algorithm>
#include <cmath>

#include "render/Canvas.h"
#include "visitors/pet/Placement.h"
#include "world/SnowPack.h"

namespace kestrove {

namespace {

// Points per second squared, shared by the leap arc and the free fall, so a leap cut short
// continues as a matching fall.
constexpr CGFloat gravity = 960;

// Zero counts as right, so a facing is never 0.
CGFloat signOf(CGFloat v) {
    return v >= 0 ? 1 : -1;
}

} // namespace

CGFloat Pet::Quirk::length() const {
    CGFloat sum = 0;
    for (int i = 0; i < count; ++i) sum += steps[size_t(i)].hold;
    return sum;
}

// Spends the elapsed time step by step; a time on a boundary belongs to the next step. With holds
// of 0.05, 0.09 and 0.06, time 0.1 gives the second step. Past the end the last frame stays.
int Pet::Quirk::frame() const {
    if (count <= 0) return 0;
    CGFloat left = time;
    for (int i = 0; i < count; ++i) {
        if (steps[size_t(i)].hold > left) return steps[size_t(i)].frame;
        left -= steps[size_t(i)].hold;
    }
    return steps[size_t(count - 1)].frame;
}

Pet::Pet(const Cast& cast) : cast(cast) {
    hearts.reserve(heartCapacity);
    madeUpFloor_.spans.reserve(1);
}

int Pet::gait() const {
    const Cast::Sheet* sheet = cast.pets.sheet.get();
    return std::clamp(sheet ? sheet->theme : kind, 0, 4);
}

// MARK: Small operations

void Pet::become(Act next) {
    // Velocity and posture survive this reset, but wait does not, so callers that want a timed act
    // must set wait afterwards.
    act = next;
    age = 0;
    wait = 0;
    quirk.reset();
    leap.reset();
}

void Pet::begin(Act next, CGFloat seconds) {
    act = next;
    age = 0;
    wait = seconds;
    quirk.reset();
    leap.reset();
    // Sitting down postpones the first fidget, so a quirk does not start at once.
    if (next == Act::sit) nextQuirk = random.range(0.8, 2.4);
}

CGPoint Pet::position() const {
    if (dream) return dream->foot;
    CGFloat lift = 0;
    if (act == Act::jump && wait > 0) {
        // As age gains what wait loses, their sum stays the length of the jump. The parabola is 0
        // at both ends and reaches jumpHeight halfway.
        const CGFloat p = age / (age + wait);
        lift = 4 * jumpHeight * p * (1 - p);
    }
    return {x, y + lift};
}

void Pet::face(CGFloat dt) {
    // A held or falling pet turns at once; turnAge of -1 means that no turn is running.
    if (act == Act::held || act == Act::fall) {
        shownFacing = facing;
        turnAge = -1;
        return;
    }
    if (turnAge < 0 && facing != shownFacing) turnAge = 0;
    if (turnAge < 0) return;
    const CGFloat before = turnAge;
    turnAge += dt;
    // Tests for crossing the middle of the 0.22 second turn, so the flip happens once even when a
    // long frame steps over it.
    if (before < 0.11 && turnAge >= 0.11) shownFacing = facing;
    if (turnAge >= 0.22) turnAge = -1;
}

void Pet::pose(CGFloat dt) {
    CGFloat goal = 0;
    switch (act) {
    case Act::sit:
    case Act::joy:
        goal = 5;
        break;
    case Act::sleep:
        goal = 19;
        break;
    default:
        goal = 0;
    }
    if (still) {
        posture = goal;
    } else if (goal > posture) {
        // Sitting down takes about 0.36 seconds from 0 to 5. Falling asleep adds about 1.15
        // seconds from 5 to 8 and one more from 8 to 19.
        const CGFloat rate = posture < 5 ? 14 : (posture < 8 ? 2.6 : 11);
        // The cap makes posture land on the goal exactly, which fidget relies on when it compares
        // with 5.
        posture = std::min(posture + rate * dt, goal);
    } else if (goal < posture) {
        const CGFloat rate = posture > 8 ? 26 : 22;
        posture = std::max(posture - rate * dt, goal);
    }
}

void Pet::love(int count) {
    if (still) return;
    const CGFloat s = scale;
    for (int i = 0; i < count; ++i) {
        if (hearts.size() >= heartCapacity) continue; // a heart that does not fit takes no draws
        Heart h;
        h.at.x = x + s * random.range(-24, 24);
        h.at.y = y + 62 * s * random.range(0.7, 1.05);
        // Negative ages stagger the hearts: the fifth starts at -0.44 and reaches age 0 that much
        // later. update removes each once past 1.1.
        h.age = -0.11 * i;
        h.phase = random.range(0, 6);
        hearts.push_back(h);
    }
}

void Pet::clear() {
    here = false;
    awakeUntil = 0;
    shelf.reset();
    grip.reset();
    leap.reset();
    handDown = false;
    dream.reset();
    occluded = false;
    vx = 0;
    vy = 0;
    puff.reset();
    act = Act::sit;
    hearts.clear();
    turnAge = -1;
}

std::optional<CGRect> Pet::touchArea(CGPoint at) const {
    if (!here || occluded || !cast.pets.sheet || dream) return std::nullopt;
    const CGFloat e = 62 * scale, h = act == Act::sleep ? 0.66 * e : e;
    const CGRect square(x - e / 2, position().y, e, h);
    // The hit test is 3 points more generous on each side than the square that is returned.
    if (!square.insetBy(-3, -3).contains(at)) return std::nullopt;
    return square;
}

// MARK: One frame

void Pet::update(const SceneFrame& frame, const World& world, const SnowPack& pack) {
    if (!here) return;
    scale = frame.scale;
    now = frame.time;
    still = frame.reducedMotion;
    const CGFloat dt = frame.dt, s = scale, W = frame.size.width, H = frame.size.height;

    for (Heart& h : hearts) h.age += dt;
    std::erase_if(hearts, [](const Heart& h) { return h.age > 1.1; });
    if (puff) {
        if (puff->age >= 0.46)
            puff.reset();
        else
            puff->age += dt;
    }

    // Under the snow cover.
    if (!world.front && dream) {
        // The pet wakes seated where the dream left its foot. If that is more than 2 points above
        // its shelf, the shelf is forgotten and behave lets it fall.
        y = dream->foot.y;
        dream.reset();
        begin(Act::sit, 5);
        posture = 5;
        if (shelf)
            if (const Shelf* on = findShelf(frame.shelves, *shelf); on && y > on->y + 2) shelf.reset();
    }
    if (world.front) {
        // startDream may leave dream empty; the frame then goes on as if there were no cover.
        if (!dream) startDream(frame, world);
        if (dream) {
            stepDream(frame, *world.front);
            return;
        }
    }

    // The pointer's grip: a pat, a carry, a toss.
    if (grip) {
        Grip& g = *grip;
        // With the pointer outside, the last point stands in, so the pet does not jump and no
        // false speed is sampled.
        const CGPoint p = frame.pointer.isInside ? frame.pointer.point : g.last;
        if (handDown || p != g.last) g.hand.sample(g.last, p, dt);
        // Six points of travel separate a carry from a pat. Once moved is set, the press can no
        // longer end as a pat.
        if (!g.moved && distance(g.start, p) > 6) {
            shelf.reset();
            posture = 0;
            become(Act::held);
            g.moved = true;
        }
        if (g.moved) {
            if (std::abs(p.x - g.last.x) > 0.2) {
                facing = shownFacing = signOf(p.x - g.last.x);
                turnAge = -1;
            }
            // The margin is at most half the width, and the inner max keeps the upper bound from
            // falling below the lower one, which std::clamp requires.
            const CGFloat m = std::min(34 * s, W / 2);
            x = std::clamp(p.x, m, std::max(m, W - m));
            y = std::clamp(p.y - 0.92 * 62 * s, 0.0, std::max(H - 62 * s, 0.0));
        }
        if (handDown && (frame.pointer.leftDown || frame.pointer.primaryDown)) {
            g.last = p;
        } else {
            const bool carried = g.moved;
            const CGVector v = g.hand.v;
            grip.reset();
            handDown = false;
            // A carried pet falls by default; the toss below overrides this when the hand was fast
            // enough.
            if (act == Act::held) {
                vx = vy = 0;
                become(Act::fall);
            }
            if (carried && !still && length(v) >= 240) {
                vx = std::clamp(v.dx, -1250.0, 1250.0);
                // The throw gets 140 of extra lift within limits: a hand speed of -800 gives -460,
                // and 1050 or more gives 1190.
                vy = v.dy < 1050 ? std::max(v.dy, -600.0) + 140 : 1190;
                facing = shownFacing = signOf(vx);
                turnAge = -1;
                become(Act::toss);
            } else if (!carried && shelf) {
                love(5);
                if (onJoy) onJoy();
                // A pat during a leap must not change the act, because become would drop the leap
                // in mid-air.
                if (!leap) {
                    become(Act::joy);
                    wait = 1.9;
                }
            }
        }
        // A pressed pet stays put, but a leap already in flight is carried through to its landing.
        if (grip && !leap) return;
    }
    behave(frame, world, pack);
}

void Pet::behave(const SceneFrame& frame, const World& world, const SnowPack& pack) {
    const CGFloat dt = frame.dt, s = scale, W = frame.size.width;
    const CGFloat m = std::min(34 * s, W / 2);
    occluded = false;
    nextLeap -= dt;

    // A leap in flight: the arc under gravity, bent to end on the landing point.
    if (leap) {
        age += dt;
        wait -= dt;
        // A copy, because become clears leap while its lift is still needed for the fall below.
        const Leap L = *leap;
        const CGFloat t = still ? L.duration : std::min(age, L.duration);
        // The landing shelf is looked up again every frame, so the arc follows a moving window. If
        // it is gone, the pet falls on with the arc's current vertical speed.
        const Shelf* to = findShelf(frame.shelves, L.to);
        if (!to) {
            shelf.reset();
            become(Act::fall);
            vy = L.lift - gravity * t;
            vx = 0;
            return;
        }
        const CGFloat lx = std::clamp(to->x + L.offset, m, std::max(m, W - m));
        const CGFloat ly = surface(*to, lx, pack);
        const CGFloat p = t / L.duration;
        x = L.from.x + p * (lx - L.from.x);
        // The last term spreads the miss of the plain arc over the flight. From 100 with lift 480
        // over one second the arc returns to 100; for a landing at 130 it adds 15 halfway and 30
        // at the end. The duration must not be zero.
        y = L.from.y + L.lift * t - gravity / 2 * t * t +
            p * (ly - (L.from.y + L.lift * L.duration - gravity / 2 * L.duration * L.duration));
        if (p < 1) return;
        shelf = L.to;
        anchor = {to->x, to->y, to->width};
        vy = 0;
        posture = 0;
        if (!still) puff = Puff{{x, y}, 0};
        begin(Act::sit, random.range(2, 4.5));
        return;
    }

    // From the floor onto a low Dock in front of it.
    if (shelf) {
        const Shelf* on = findShelf(frame.shelves, *shelf);
        if (on && on->kind == ShelfKind::floor) {
            for (const Shelf& d : frame.shelves) {
                if (d.kind != ShelfKind::dock || !(d.y > 0 && d.y < 230) || d.spans.empty() || !d.opensAt(x))
                    continue;
                // Only the shelf and anchor change here; y then eases up to the Dock below. The
                // first Dock open at x decides, whether or not the pet can stand there.
                if (canStand(frame, d, {x, d.y})) {
                    shelf = d.id;
                    anchor = {d.x, d.y, d.width};
                }
                break;
            }
        }
    }

    // On its shelf: ride along, slide, settle on the snow.
    const Shelf* on = shelf ? findShelf(frame.shelves, *shelf) : nullptr;
    if (on) {
        const CGFloat H = frame.size.height;
        const CGFloat dy = on->y - anchor.y;
        CGFloat dx = on->x - anchor.x;
        // When the width changes but the right edge stays, the left edge was dragged and the pet
        // keeps its place. Going from x 100, width 400 to x 150, width 350 would otherwise push it
        // by 50.
        if (on->width != anchor.width && std::abs((on->x + on->width) - (anchor.x + anchor.width)) < 1)
            dx = 0;
        if (vx != 0) {
            // Speed left over from a toss becomes a slide. The exponential decay does not depend
            // on the frame rate, and a full 1250 dies out in about 0.8 seconds.
            const CGFloat nx = x + vx * dt;
            if (canStand(frame, *on, {nx, y})) {
                x = nx;
                vx *= std::exp(-7 * dt);
                if (std::abs(vx) < 4) vx = 0;
            } else {
                vx = 0;
            }
        }
        const CGFloat before = x;
        x = std::clamp(x + dx, m, std::max(m, W - m));
        y = std::clamp(y + dy, 0.0, std::max(H - 62 * s, 0.0));
        // The walking target rides along by the distance really moved, after clamping.
        target += x - before;
        anchor = {on->x, on->y, on->width};
        // Covered by something else, the pet keeps its shelf and pauses instead of falling. Near
        // the window's ends or off the screen this does not apply, and canStand decides.
        if (on->kind == ShelfKind::window && !on->opensAt(x) && x >= on->x + 8 &&
            x <= on->x + on->width - 8 && x >= 0 && x <= W && !world.front && !dream) {
            occluded = true;
            return;
        }
        // Closes about 27 percent of the gap per frame at 60 frames per second; the cap prevents
        // overshooting on long frames.
        y += (surface(*on, x, pack) - y) * std::min(16 * dt, 1.0);
        if (canStand(frame, *on, {x, y})) {
            stand(frame, *on, world, pack);
            return;
        }
    }
    shelf.reset();
    // A landing sets shelf again, so the pet already stands in the same frame.
    if (!fallFrame(frame, pack)) return;
    if (const Shelf* landed = shelf ? findShelf(frame.shelves, *shelf) : nullptr)
        stand(frame, *landed, world, pack);
}

bool Pet::fallFrame(const SceneFrame& frame, const SnowPack& pack) {
    const CGFloat dt = frame.dt, s = scale, W = frame.size.width, H = frame.size.height;
    const CGFloat m = std::min(34 * s, W / 2);
    // Entering from another act starts at rest, whereas a toss or a broken leap arrives with its
    // act set and keeps its speed.
    if (act != Act::fall && act != Act::toss) {
        become(Act::fall);
        vx = vy = 0;
    }
    age += dt;
    const bool tossed = act == Act::toss;
    if (tossed) {
        x += vx * dt;
        if (x < m || x > std::max(m, W - m)) {
            x = std::clamp(x, m, std::max(m, W - m));
            vx *= -0.52;
            facing = shownFacing = signOf(vx);
        }
    }
    vy -= gravity * dt;
    const CGFloat previous = y;
    y = previous + vy * dt;
    const CGFloat ceiling = std::max(H - 62 * s, 0.0);
    if (y > ceiling) {
        y = ceiling;
        vy = -0.38 * std::abs(vy);
    }
    // Landing is tested only on the way down, so a pet thrown upwards passes through shelves above
    // it.
    if (vy > 0) return false;

    const Shelf* best = nullptr;
    CGFloat top = -1;
    for (const Shelf& c : frame.shelves) {
        const CGFloat h = surface(c, x, pack);
        if (!(h >= y)) continue;
        // A surface must lie between the new and the previous height, with some slack. Falling
        // from 300 to 290 at scale 1, a dropped pet still catches a window at 320, a tossed one
        // only up to 302. The floor catches from any depth.
        if (c.kind != ShelfKind::floor && !(h <= previous + (tossed ? 2 : 31 * s))) continue;
        if (!(h > top) || !canStand(frame, c, {x, h})) continue;
        best = &c;
        top = h;
    }
    if (best) {
        shelf = best->id;
        anchor = {best->x, best->y, best->width};
        y = top;
        vy = 0;
        // vx is left alone on landing, so a tossed pet slides on in behave.
        posture = tossed ? 5 : 0;
        if (!still) puff = Puff{{x, top}, 0};
        if (tossed) {
            begin(Act::joy, 1.35);
            love(3);
            if (onJoy) onJoy();
        } else {
            begin(Act::sit, 3);
        }
        return true;
    }
    if (!(y < 0)) return false;

    // Fallen off the bottom: the nearest floor or Dock spot in 12-point steps around x.
    const int n = placement::index(W / 6 + 1, 0, 1 << 20);
    for (int k = 0; k < n; ++k) {
        // The integer division gives offsets 0, +12, -12, +24, -24 and so on. With a width of 1200
        // the search reaches 1200 points to both sides.
        const CGFloat step = 12 * ((k + 1) / 2);
        const CGFloat c = x + (k % 2 == 1 ? step : -step);
        for (const Shelf& sh : frame.shelves) {
            if (sh.kind == ShelfKind::window || !sh.opensAt(c) || !canStand(frame, sh, {c, sh.y})) continue;
            x = c;
            y = sh.y;
            shelf = sh.id;
            anchor = {sh.x, sh.y, sh.width};
            vx = vy = 0;
            begin(Act::sit, 3);
            return true;
        }
    }
    // With no spot found the pet waits at the bottom edge without a shelf, so the next frame
    // searches again.
    y = 0;
    vy = 0;
    return false;
}

void Pet::stand(const SceneFrame& frame, const Shelf& on, const World& world, const SnowPack& pack) {
    const CGFloat dt = frame.dt;
    age += dt;
    wait -= dt;
    face(dt);
    pose(dt);
    // From here each branch that returns outranks those below: dodging, joy, sleep, reduced
    // motion, hiding, walking, and last the idle choices.
    if (!still && dodge(frame, world, on)) return;
    if (act == Act::joy) {
        if (wait <= 0) begin(Act::sit, random.range(2, 4.5));
        return;
    }
    if (world.idle > 90 && now >= awakeUntil) {
        if (act != Act::sleep) become(Act::sleep);
        return;
    }
    if (act == Act::sleep) begin(Act::sit, 3);
    if (still) {
        if (act != Act::sit) begin(Act::sit, 4);
        return;
    }
    if (world.yeti && !world.yeti->scared && world.yeti->shelf == on.id && world.yeti->height < 100 &&
        std::abs(world.yeti->x - x) < 158 * scale) {
        if (act != Act::hide) {
            act = Act::hide;
            age = 0;
            quirk.reset();
            leap.reset();
        }
        // Renewed every frame while the yeti is near, so the pet stays hidden for 0.7 seconds
        // after it has gone.
        wait = 0.7;
        return;
    }
    if (act == Act::stroll || act == Act::run) {
        // Calm slows a run to a stroll without changing the target.
        if (act == Act::run && world.calm) become(Act::stroll);
        walk(frame, on, world, pack);
        return;
    }
    if (act == Act::hide) {
        if (wait <= 0) begin(Act::sit, random.range(2, 4.5));
        return;
    }
    fidget(dt);
    // Once the rest is over, a calm pet roams, while a lively one has a 16 percent chance of joy
    // first.
    if (wait > 0) return;
    if (world.calm) {
        roam(frame, on, world, pack);
    } else if (random.next() < 0.16) {
        become(Act::joy);
        wait = 1.35;
    } else {
        roam(frame, on, world, pack);
    }
}

void Pet::fidget(CGFloat dt) {
    if (posture != 5) return;
    if (quirk) {
        quirk->time += dt;
        if (quirk->time >= quirk->length()) quirk.reset();
        return;
    }
    nextQuirk -= dt;
    if (nextQuirk > 0) return;
    nextQuirk = random.range(1.4, 3.8);
    const CGFloat u = random.next();
    Quirk q;
    // No bounds check here: the longest sequence adds seven steps, so steps must have room for
    // seven.
    auto add = [&q](int frame, CGFloat hold) { q.steps[size_t(q.count++)] = {frame, hold}; };
    // Chances are 58, 22 and 20 percent, for sequences lasting 0.2, 1.38 to 2.28 and 2.75 seconds.
    if (u < 0.58) {
        add(1, 0.05);
        add(2, 0.09);
        add(3, 0.06);
    } else if (u < 0.8) {
        add(4, 0.07);
        add(5, random.range(0.6, 1.1));
        add(4, 0.06);
        add(7, 0.07);
        add(6, random.range(0.5, 0.9));
        add(7, 0.08);
    } else {
        add(7, 0.07);
        add(8, 0.35);
        add(9, 0.5);
        add(10, 0.75);
        add(2, 0.1);
        add(11, 0.9);
        add(7, 0.08);
    }
    quirk = q;
}

CGFloat Pet::surface(const Shelf& s, CGFloat at, const SnowPack& pack) const {
    if (s.kind != ShelfKind::window) return s.y;
    // Feet sink up to 3 scaled points into the snow: at scale 1, a depth of 10 lifts the pet by 7
    // and a depth of 2 not at all.
    return s.y + std::max(pack.height(s.id, at) - 3 * scale, 0.0);
}

} // namespace kestrove
