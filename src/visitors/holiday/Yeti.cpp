/*
 * Runs one Yeti visit as a state machine held in the optional `visit`. send() looks for a ledge
 * and enter() builds the Visit; update() then ages the loose snow, follows or loses the ledge,
 * finds the target and hands over to stepPhase(), whose false return ends the visit. Once a visit
 * runs, phases change through setPhase(), which restarts `age`, the clock of the phase durations.
 * copyFrame() has to come before any geometry, because the helpers read scale, top and ceiling
 * from members. strike() cuts in between updates, and the callbacks are called only when set.
 */
#include "visitors/holiday/Yeti.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/holiday/HolidayQuads.h"

namespace kestrove {

using holiday::stepOf;
using Phase = Yeti::Phase;

namespace {

constexpr CGFloat pi = 3.141592653589793;
constexpr CGFloat inf = std::numeric_limits<CGFloat>::infinity();
constexpr CGFloat sheetPixel = 118.0 / 286; // points per sheet pixel at scale 1

bool meetsAny(const std::vector<CGRect>& rects, const CGRect& r) {
    return std::any_of(rects.begin(), rects.end(), [&](const CGRect& a) { return a.intersects(r); });
}

// `swung` is not reset here: the end of a roar clears it, so a punch cut short by a hit can strike
// again after the next sneak and roar.
void setPhase(Yeti::Visit& v, Phase phase) {
    v.phase = phase;
    v.age = 0;
    if (phase == Phase::roar) v.landed = false; // each roar phase calls out its own roar
}

} // namespace

Yeti::Yeti(const Cast& cast) : cast(cast) {
    puffs.reserve(puffCapacity);
    bursts.reserve(burstCapacity);
    rope_.reserve(128);
}

void Yeti::copyFrame(const SceneFrame& frame) {
    const CGFloat W = frame.size.width, H = frame.size.height;
    scale = holiday::sizeFactor(frame.scale) * 1.24;
    still = frame.reducedMotion;
    behind = frame.behind;
    top = H;
    now = frame.time;
    ceiling = H;
    // Only a strip that reaches the top edge and spans at least 80% of the width lowers the
    // ceiling. On a 1000 by 900 screen a full-width bar from 875 to 900 gives 875; a bar 700 wide
    // leaves 900.
    for (const CGRect& r : frame.avoid)
        if (r.maxY() >= H - 1 && r.width() >= 0.8 * W) ceiling = std::min(ceiling, r.minY());
}

CGFloat Yeti::snowAt(uint64_t shelf, CGFloat x) const {
    return depth ? depth(shelf, x) : 0;
}

// Takes a screen x, unlike Visit::x. The feet sink in: 10 points of snow lift them by 8. fall()
// and draw() repeat the 0.8, so the three must change together.
CGFloat Yeti::ground(const Visit& v, CGFloat x) const {
    return v.y + 0.8 * snowAt(v.shelf, x);
}

CGPoint Yeti::chest(const Visit& v) const {
    const CGFloat X = v.origin + v.x;
    return {X, ground(v, X) + v.height + 60 * scale};
}

// A clip without "rope" metadata, or with an empty list, gives 0, which puts the rope right at the
// feet. Otherwise the first value counts: 100 sheet pixels are about 41 points at scale 1.
CGFloat Yeti::ropeReach(std::string_view name) const {
    const Clip& clip = cast.clip(name);
    auto it = clip.meta.find("rope");
    if (it == clip.meta.end() || it->second.empty()) return 0;
    return it->second.front() * scale * sheetPixel;
}

void Yeti::clear() {
    visit.reset();
    puffs.clear();
    bursts.clear();
}

void Yeti::send(const SceneFrame& frame, std::optional<Snowfolk::Target> target) {
    const CGFloat W = frame.size.width;
    if (visit || !(W > 0)) return;
    copyFrame(frame);
    const CGFloat s = scale;
    // The stretch must be wider than the body (104), hold the anchor, and leave 118 scaled points
    // plus 32 under the ceiling. At scale 1 a ledge at y 200 needs a ceiling of 350 or more.
    auto usable = [&](const Shelf& shelf, CGFloat lo, CGFloat hi, CGFloat a) {
        return hi - lo > 104 * s && ceiling >= shelf.y + 118 * s + 32 && lo <= a && a <= hi;
    };

    if (target && !frame.shelves.empty()) {
        auto shelf = std::find_if(frame.shelves.begin(), frame.shelves.end(),
                                  [&](const Shelf& sh) { return sh.id == target->shelfID; });
        const ClosedRange* span = shelf != frame.shelves.end() ? shelf->spanAt(target->x) : nullptr;
        if (span) {
            const CGFloat lo = std::max(span->lower, 0.0), hi = std::min(span->upper, W);
            if (usable(*shelf, lo, hi, target->x)) {
                // The target is tied to the visit only when the entry is on its own ledge. If that
                // fails, the search below starts a visit without a target, which ends its roar in
                // a gloat and not in a punch.
                if (auto v = enter(frame, *shelf, lo, hi, target->x)) {
                    v->target = target->id;
                    visit = v;
                    return;
                }
            }
        }
    }
    // Windows come before the Dock and the Dock before the floor; the first place that works is
    // taken. If none does, `visit` stays empty.
    for (ShelfKind kind : {ShelfKind::window, ShelfKind::dock, ShelfKind::floor}) {
        for (const Shelf& shelf : frame.shelves) {
            if (shelf.kind != kind) continue;
            for (const ClosedRange& span : shelf.spans) {
                const CGFloat lo = std::max(span.lower, 0.0), hi = std::min(span.upper, W);
                // The middle is tried first, then the points a fifth in from either end: a stretch
                // from 100 to 600 gives the anchors 350, 200 and 500.
                for (CGFloat f : {0.5, 0.2, 0.8}) {
                    const CGFloat a = lo + f * (hi - lo);
                    if (!usable(shelf, lo, hi, a)) continue;
                    if (auto v = enter(frame, shelf, lo, hi, a)) {
                        visit = v;
                        return;
                    }
                }
            }
        }
    }
}

// Tries the roomier side of the anchor first and the other one if that fails. The visit's
// positions are stored relative to shelf.x, so they stay right when the shelf moves.
std::optional<Yeti::Visit> Yeti::enter(const SceneFrame& frame, const Shelf& shelf, CGFloat lo, CGFloat hi,
                                       CGFloat a) {
    const CGFloat s = scale;
    const CGFloat right = hi - a, left = a - lo;
    const CGFloat first = right > left ? 1 : -1;
    for (CGFloat side : {first, -first}) {
        // Half a body width stays free at the end of the stretch, and 40 must remain because the
        // goal lies that far from the anchor. At scale 1, 120 points to the right leave a room of
        // 68, which also caps the distance of the start.
        const CGFloat room = (side > 0 ? right : left) - 52 * s;
        if (!(room >= 40 * s)) continue;
        const CGFloat start = a + side * std::min(room, s * (150 + 60 * random.next()));
        // The whole strip the body sweeps between start and anchor, half a body wider at both
        // ends; one avoided rectangle in it rules this side out.
        const CGRect lane(std::min(start, a) - 52 * s, shelf.y, std::abs(start - a) + 104 * s, 118 * s + 32);
        if (meetsAny(frame.avoid, lane)) continue;

        // The rope needs more than 205 scaled points of height and a free column up to the
        // ceiling. Without them, or with reduced motion, it sneaks in and fades up from 0.
        const bool byRope =
            !still && ceiling - shelf.y > 205 * s &&
            !meetsAny(frame.avoid, CGRect(start - 52 * s, shelf.y, 104 * s, ceiling - shelf.y));
        Visit v;
        v.shelf = shelf.id;
        v.span = {lo, hi};
        v.y = shelf.y;
        v.origin = shelf.x;
        v.goal = a + side * 40 * s - shelf.x;
        if (byRope) v.rope = start - shelf.x;
        v.x = start - shelf.x;
        v.facing = -side;
        v.phase = byRope ? Phase::descend : Phase::sneak;
        // The same height that descend() computes at the start of its slide, just above the
        // screen, so the first step shows no jump and yields no false speed.
        v.height = byRope ? 40 * s + (top - shelf.y) : 0;
        v.fade = byRope ? 1 : 0;
        v.resume = Phase::sneak;
        v.footing = shelf.y;
        v.layer = shelf.zIndex;
        v.impact = inf;
        return v;
    }
    return std::nullopt;
}

// Adds nothing under reduced motion and stops quietly once the list is full, so a call may add
// fewer than n puffs.
void Yeti::puff(CGPoint at, int n) {
    if (still) return;
    const CGFloat s = scale;
    for (int i = 0; i < n && puffs.size() < puffCapacity; ++i) {
        const CGFloat u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next();
        puffs.push_back(
            {at, {s * (240 * u1 - 120), s * (150 * u2 + 20)}, s * (1 + 2.8 * u3), 0.25 + 0.35 * u4});
    }
}

// When the list is full the new burst is dropped and the old ones play on.
void Yeti::addBurst(CGPoint at, CGFloat size, bool behindYeti) {
    if (bursts.size() < burstCapacity) bursts.push_back({at, 0, size, 1, behindYeti, false});
}

void Yeti::update(const SceneFrame& frame) {
    copyFrame(frame);
    const CGFloat dt = stepOf(frame.dt);
    const CGFloat s = scale, W = frame.size.width;

    // Loose snow moves on before the check for a visit, so puffs and bursts left behind by a
    // finished visit still die out.
    for (Puff& p : puffs) {
        p.life -= dt;
        p.v.dy -= 480 * dt;
        p.at = p.at + p.v * dt;
    }
    std::erase_if(puffs, [](const Puff& p) { return p.life <= 0; });
    for (Burst& b : bursts) {
        b.age += dt;
        if (b.dying) b.fade -= 7 * dt;
    }
    std::erase_if(bursts, [](const Burst& b) { return b.age > 0.6 || b.fade <= 0; });
    if (!visit) return;
    Visit& v = *visit;

    // Riding the ledge, or losing it.
    if (!v.adrift) {
        // Place and layer are read anew in each update, so the Yeti rides along with a moving
        // ledge. The feet may be up to 76 scaled points outside a stretch, which covers the stand
        // and exit points that lie 50 beyond its ends.
        bool found = false;
        for (const Shelf& shelf : frame.shelves) {
            if (shelf.id != v.shelf) continue;
            const CGFloat feet = shelf.x + v.x;
            for (const ClosedRange& r : shelf.spans) {
                if (!(feet >= r.lower - 76 * s && feet <= r.upper + 76 * s)) continue;
                v.y = shelf.y;
                v.origin = shelf.x;
                v.layer = shelf.zIndex;
                const CGFloat lo = std::max(r.lower, 0.0);
                // The outer max keeps the range from turning inside out when the stretch lies off
                // the screen: -80 to -10 becomes 0 to 0.
                v.span = {lo, std::max(lo, std::min(r.upper, W))};
                found = true;
                break;
            }
            break;
        }
        if (!found) loseLedge(v);
    }

    v.age += dt;
    v.sore = std::max(v.sore - dt, 0.0);
    // Fades in within a quarter of a second. leave() and fall() lower the value later in the same
    // update, so their fading wins over this rise.
    v.fade = std::min(v.fade + 4 * dt, 1.0);
    v.squash.step(dt, 0);
    v.sway.step(dt, 0);
    if (still) v.squash.value = v.sway.value = 0;
    v.slip *= std::exp(-17 * dt);
    v.shove *= std::exp(-6 * dt);
    // The push works only on the ground; landing writes an exact 0, so the comparison holds. A
    // fresh shove of 120 dies down after carrying it about 19 points.
    if (std::abs(v.shove) > 4 && v.height == 0) v.x += v.shove * dt;

    // The target counts as alive only while it is found on the Yeti's own ledge; one that moved to
    // another shelf is treated as gone.
    Aim aim;
    if (v.target && resolve)
        if (auto spot = resolve(*v.target); spot && spot->shelfID == v.shelf)
            aim = {true, spot->x - v.origin};

    // A rope that was let go rolls up in half a second and is then forgotten. Meanwhile `ropeFree`
    // is false, which makes leave() go on foot.
    if (v.ropeEnd) {
        v.drop = std::max(v.drop - 2 * dt, 0.0);
        if (v.drop == 0) {
            v.ropeEnd.reset();
            v.rope.reset();
        }
    }
    const bool ropeFree = !v.ropeEnd;

    // `v` refers into `visit`, so nothing may use it after the reset.
    if (!stepPhase(v, frame, aim, ropeFree, dt)) {
        visit.reset();
        return;
    }
    // The last feet height on a ledge is kept because loseLedge() starts the fall or the climb
    // from it.
    if (!v.adrift) v.footing = ground(v, v.origin + v.x);
}

// Decides between falling and escaping up the rope. First the feet are pinned to the last footing,
// since the shelf can no longer supply a height.
void Yeti::loseLedge(Visit& v) {
    const CGFloat s = scale;
    v.adrift = true;
    v.shelf = noShelf;
    v.y = v.footing;
    v.shove = 0;
    for (Puff& p : puffs) p.life = std::min(p.life, 0.1);
    for (Burst& b : bursts) b.dying = true;

    // fall() moves `y` itself and drawing adds `height` on top, so the height must be 0. `fell`
    // lasts for the rest of the visit: it stops the footstep puffs and slows the start of the run.
    auto fall = [&] {
        v.height = 0;
        v.fell = true;
        v.vy = 0;
        v.tilt = 0;
        v.impact = inf;
        setPhase(v, Phase::fall);
    };
    auto grab = [&] {
        v.sway.speed += v.facing * 8;
        v.x = *v.rope;
        v.pulls = 0;
        v.scared = true;
        setPhase(v, Phase::climb);
        // Off the screen there is no catch to show. This height equals the end height in climb(),
        // so only the rope is left to wind up.
        if (v.height >= top - v.footing)
            v.height = top - v.footing + 60 * s; // already above the screen
        else
            v.grab = 0.5;
    };
    if (v.phase == Phase::climb) {
        v.scared = true;
        // An age of 2 is past the 1.1 seconds of the startled bubble, so none pops up in the
        // middle of the climb.
        v.age = 2; // it keeps climbing
    } else if (v.rope && v.ropeEnd) {
        fall();
    } else if (v.rope && still) {
        v.ropeEnd = v.footing;
        fall();
    } else if (v.rope && v.phase == Phase::descend) {
        // Drops any upward speed and limits the slide that climb() lets run out: 460 fades away
        // over about 35 scaled points.
        v.vy = std::max(std::min(v.vy, 0.0), -460 * s);
        grab();
    } else if (v.rope && std::abs(v.x - *v.rope) < 48 * s) {
        v.facing = *v.rope > v.x ? 1 : -1;
        // Chosen so that draw() at first shows the body where it stood. With x 30, rope 50, facing
        // 1 and a reach of 10 the slip is -10, and -10 + 50 - 10 is 30 again; it then decays
        // towards the rope.
        v.slip = (v.x - *v.rope) + ropeReach("yeti.slide") * v.facing;
        v.vy = 0;
        grab();
    } else if (v.rope) {
        v.ropeEnd = v.footing;
        fall();
    } else {
        fall();
    }
}

bool Yeti::stepPhase(Visit& v, const SceneFrame& frame, const Aim& aim, bool ropeFree, CGFloat dt) {
    const CGFloat s = scale;
    switch (v.phase) {
    case Phase::descend:
        descend(v, dt);
        return true;
    case Phase::land:
        if (v.age > 0.74) setPhase(v, v.target ? Phase::sneak : Phase::look);
        return true;
    case Phase::sneak:
        if (aim.alive) {
            // Stops 87 scaled points short of the target, on the side it comes from: from 100
            // towards a target at 300 it heads for 213 at scale 1. This is worked out in each
            // update, so a moving target is followed.
            const CGFloat side = aim.tx > v.x ? -1 : 1;
            // The lower bound first: a span narrower than the reach still gives a stand point.
            CGFloat stand = std::max(v.origin + aim.tx + 87 * s * side, v.span.lower - 50 * s);
            stand = std::min(stand, v.span.upper + 50 * s) - v.origin;
            if (walk(v, stand, v.age < 0.9 ? 58 : 82, dt)) {
                v.facing = -side;
                setPhase(v, Phase::roar);
            }
        } else if (!v.target && !v.rope) {
            // The age limit lets the visit go on even if the goal is not reached.
            if (walk(v, v.goal, 82, dt) || v.age > 8) setPhase(v, Phase::look);
        } else {
            // The target is gone, or it came by rope without one and was stunned on the way: there
            // is nothing to walk to.
            setPhase(v, Phase::gloat);
        }
        return true;
    case Phase::look:
        if (v.age > 2.5) setPhase(v, Phase::roar);
        return true;
    case Phase::roar:
        if (aim.alive) v.facing = v.x > aim.tx ? -1 : 1;
        // `landed` serves here as the mark that this roar was called out, so onRoar runs once a
        // roar. At 0.42 the drawing reaches the frame after its first four holds.
        if (!v.landed && v.age > 0.42) {
            v.landed = true;
            v.squash.speed = -2;
            if (onRoar) onRoar();
        }
        if (v.age > 1.9) {
            v.landed = v.swung = false;
            setPhase(v, v.target ? Phase::punch : Phase::gloat);
        }
        return true;
    case Phase::punch:
        if (!v.swung && v.age > 0.46) {
            v.swung = true;
            const CGFloat F = v.origin + v.x + 58 * s * v.facing;
            puff({F, v.y + 50 * s}, 12);
            if (!still) addBurst({F + 14 * s * v.facing, v.y}, 1, false);
            // With the target gone the blow still lands, 60 scaled points ahead. P is relative to
            // the origin, which is added again for the callback.
            const CGFloat P = aim.alive ? aim.tx : v.x + 60 * s * v.facing;
            if (onPunch) onPunch({v.origin + P - 8 * v.facing, v.y});
        }
        if (v.age > 1.36) setPhase(v, Phase::gloat);
        return true;
    case Phase::gloat:
        if (v.age > 1.32) setPhase(v, Phase::back);
        return true;
    case Phase::stunned:
        // Three hits lead to flight after a shorter stun; otherwise it goes back to the phase that
        // strike() noted in `resume`.
        if (v.scared ? v.age > 0.62 : v.age > 0.95) setPhase(v, v.scared ? Phase::flee : v.resume);
        return true;
    case Phase::back:
    case Phase::flee:
        return leave(v, ropeFree, dt);
    case Phase::climb:
        return climb(v, dt);
    case Phase::fall:
        return fall(v, frame, dt);
    case Phase::dazed:
        v.tilt *= std::exp(-16 * dt);
        if (v.age > 1.02) {
            v.tilt = 0;
            v.stride = 0;
            setPhase(v, Phase::flee);
        }
        return true;
    }
    return true;
}

void Yeti::descend(Visit& v, CGFloat dt) {
    const CGFloat s = scale;
    // The rope unrolls in half a second, and the slide begins at 0.4, when 80% of it is out.
    v.drop = std::min(2 * v.age, 1.0);
    const CGFloat t = std::clamp((v.age - 0.4) / 1.25, 0.0, 1.0);
    // Speeds up over the first 70% of the time, covering 86% of the way, then brakes to a stop
    // over the rest. Both branches give 0.86 at t = 0.7, so the motion has no step.
    const CGFloat m =
        t < 0.7 ? 0.86 * std::pow(t / 0.7, 1.7) : 0.86 + 0.14 * (1 - std::pow((1 - t) / 0.3, 2));
    const CGFloat height = (40 * s + top - v.y) * (1 - m);
    // loseLedge() needs this speed if the ledge goes during the slide; a dt of 0 keeps the old
    // value.
    if (dt > 0) v.vy = (height - v.height) / dt;
    v.height = height;
    if (v.age < 0.45) v.sway.speed += dt * (random.next() - 0.5) * 6;
    if (t < 1) return;

    // Down: the feet step off the rope, which stays where the hand held it.
    v.height = 0;
    v.x -= ropeReach("yeti.slide") * v.facing;
    v.squash.speed = 2;
    const CGFloat X = v.origin + v.x;
    const CGPoint foot{X, ground(v, X)};
    puff(foot, 14);
    if (!still) addBurst(foot, 0.85, false);
    if (onLand) onLand({X, v.y});
    // Hits on the rope do not change the phase, so a Yeti scared up there starts to flee only now.
    setPhase(v, v.scared ? Phase::flee : Phase::land);
}

// The step never passes `to`, and the result tells whether it was within 1.5 points before the
// step. Closer than 1 point it keeps its facing, so it does not flicker at the goal.
bool Yeti::walk(Visit& v, CGFloat to, CGFloat speed, CGFloat dt) {
    const CGFloat s = scale;
    const CGFloat d = to - v.x;
    const CGFloat step = std::min(speed * s * dt, std::abs(d));
    if (std::abs(d) > 1) v.facing = d < 0 ? -1 : 1;
    v.x += d < 0 ? -step : step;
    const CGFloat before = std::floor(2 * v.stride);
    // One clip cycle covers 54 scaled points at a walk and 137 at a run. Each half cycle is a
    // footfall, so a walk throws a puff every 27 points.
    v.stride += step / (s * (speed > 200 ? 137 : 54));
    if (std::floor(2 * v.stride) != before && !v.fell) {
        const CGFloat X = v.origin + v.x;
        puff({X, ground(v, X)}, speed > 200 ? 3 : 1);
    }
    return std::abs(d) <= 1.5;
}

bool Yeti::leave(Visit& v, bool ropeFree, CGFloat dt) {
    const CGFloat s = scale;
    const bool back = v.phase == Phase::back;
    if (v.rope && ropeFree) {
        const CGFloat side = *v.rope > v.x ? 1 : -1;
        if (walk(v, *v.rope - ropeReach("yeti.climb") * side, back ? 112 : 262, dt)) {
            v.facing = side;
            v.x = *v.rope;
            v.pulls = 0;
            setPhase(v, Phase::climb);
        }
        return true;
    }
    // On foot off the nearer end of the ledge, fading out beyond it.
    if (v.leavingAt == 0) {
        // The nearer end is chosen once and kept, with 0 meaning not yet chosen; fall() sets it
        // back to 0 on a new ledge.
        const bool leftHalf = v.origin + v.x < (v.span.lower + v.span.upper) / 2;
        v.leavingAt = (leftHalf ? v.span.lower - 50 * s : v.span.upper + 50 * s) - v.origin;
    }
    const CGFloat speed = back ? 130 : v.fell ? 210 + 80 * smooth(std::clamp(v.age / 0.4, 0.0, 1.0)) : 290;
    walk(v, v.leavingAt, speed, dt);
    const CGFloat out = std::max(v.span.lower - v.origin - v.x, v.origin + v.x - v.span.upper);
    // `out` is negative inside the stretch. Fading starts 20 scaled points before the end and is
    // complete 32 beyond it, short of the exit point at 50. At scale 1, 6 points beyond gives 1 -
    // 26/52 = 0.5.
    if (out > -20 * s) v.fade = std::min(v.fade, std::max(0.0, 1 - (out + 20 * s) / (52 * s)));
    return !(v.fade <= 0.02 || v.age > 12);
}

bool Yeti::climb(Visit& v, CGFloat dt) {
    const CGFloat s = scale, k = s * sheetPixel;
    const CGFloat C = top - v.y + 60 * s;
    if (v.grab > 0) {
        // Catching the rope: it slides a little further down, then takes the climbing pose.
        v.vy *= std::exp(-13 * dt);
        v.height = std::max(v.height + v.vy * dt, 0.0);
        v.grab -= dt;
        if (v.grab <= 0) {
            const Clip& slide = cast.clip("yeti.slide");
            const Clip& up = cast.clip("yeti.climb");
            if (!slide.frames.empty() && !up.frames.empty()) {
                const size_t a = std::min<size_t>(slide.frames.size(), 5) - 1;
                const size_t b = std::min<size_t>(up.frames.size(), 4) - 1;
                // Evens out the different foot heights of the two frames, so the change of clip
                // does not make the body jump. The 0.01 in `pulls` keeps rounding from picking the
                // frame before.
                v.height += k * (slide.frames[a].foot.y - up.frames[b].foot.y);
                v.pulls = 3.01 / CGFloat(up.frames.size());
            }
        }
    } else if (v.height < C) {
        const Clip& up = cast.clip("yeti.climb");
        auto it = up.meta.find("rise");
        const size_t n = up.frames.size();
        if (it != up.meta.end() && it->second.size() == n && n > 0) {
            const std::vector<CGFloat>& rise = it->second;
            // The clip plays at 20 frames a second (36 when scared), each frame lifting by its rise.
            CGFloat rate = (v.scared ? 36 : 20) * dt / CGFloat(n);
            // A long step can span several frames with different rises, so it is used up frame by
            // frame. With 10 frames, 0.1 seconds scared is 0.36 of the clip, or 3.6 frames. The
            // 0.00001 carries `pulls` over each frame edge; without it a step could round to 0 and
            // the loop would hang.
            while (rate > 0) {
                const CGFloat p = holiday::fraction(v.pulls) * CGFloat(n);
                const size_t i = std::min(n - 1, size_t(p));
                const CGFloat step = std::min((CGFloat(i) + 1 - p) / CGFloat(n) + 0.00001, rate);
                v.height += rise[i] * k * step * CGFloat(n);
                v.pulls += step;
                rate -= step;
            }
            CGFloat total = 0;
            for (CGFloat r : rise) total += r * k;
            // A clip that gains no height would never reach the top, so it is put there at once.
            if (!(total > 0)) v.height = C;
            v.sway.speed += std::cos(4 * pi * v.pulls) * dt * 0.8;
            v.height = std::min(v.height, C);
        } else {
            v.height = C;
        }
    }
    if (v.height > top - v.y - 10 * s) v.drop = std::max(v.drop - dt / 0.6, 0.0); // the rope goes up after it
    // Both must be done: the Yeti above the screen and the rope wound up after it.
    return !(v.height >= C && v.drop <= 0);
}

bool Yeti::fall(Visit& v, const SceneFrame& frame, CGFloat dt) {
    const CGFloat s = scale;
    if (still) {
        // update() has already added 4 a second, so the net loss is about 5 and the Yeti is gone
        // in roughly 0.2 seconds.
        v.fade = std::max(v.fade - 9 * dt, 0.0);
        return v.fade > 0;
    }
    const CGFloat X = v.origin + v.x;
    const CGFloat previous = v.y;
    if (v.age < 0.44) {
        // For 0.44 seconds it hangs in the air, with a small hop and then a sag of 5, before
        // gravity takes over.
        const CGFloat hop = v.age < 0.2 ? 7 * std::sin(pi * v.age / 0.2) : 0;
        v.y = v.footing + s * (hop - 5 * smooth(std::clamp((v.age - 0.2) / 0.24, 0.0, 1.0)));
    } else {
        v.vy -= 1500 * dt;
        v.y += v.vy * dt;
    }

    // The highest surface under it that is not above it; the floor always counts.
    const Shelf* on = nullptr;
    const ClosedRange* onSpan = nullptr;
    CGFloat V = -1;
    for (const Shelf& shelf : frame.shelves) {
        const ClosedRange* span = shelf.spanAt(X);
        if (!span) continue;
        const CGFloat surface = shelf.y + 0.8 * snowAt(shelf.id, X);
        // Compares with the height before this step, so a fast fall does not miss a thin ledge:
        // from 105 to 80, a surface at 100 still counts and is then landed on.
        if (shelf.kind != ShelfKind::floor && !(surface <= previous + 2)) continue;
        if (surface > V) {
            V = surface;
            on = &shelf;
            onSpan = span;
        }
    }
    v.below = on ? std::optional<CGFloat>(V) : std::nullopt;
    // Seconds to the surface at the present speed: 30 points at 600 a second give 0.05. The wobble
    // dies out as this runs down, so it lands upright.
    v.impact = on && v.vy < 0 ? std::max(v.y - V, 0.0) / -v.vy : inf;
    v.tilt = smooth(std::clamp(v.impact / 0.22, 0.0, 1.0)) *
             smooth(std::clamp(4 * (v.age - 0.44), 0.0, 1.0)) * std::sin(7 * (v.age - 0.44)) * 0.15 *
             v.facing;
    if (!(v.vy < 0)) return true;
    if (!on || !(v.y <= V)) return !(v.y < -220 * s); // below the screen: gone

    // Down on a surface: dazed, and then off on foot.
    if (v.rope) *v.rope += v.origin - on->x; // the rope keeps its place on the screen
    v.adrift = false;
    v.shelf = on->id;
    // Measured from the new origin, the screen position stays the same: at 400 over a shelf at
    // 150, x becomes 250.
    v.x = X - on->x;
    v.y = on->y;
    v.origin = on->x;
    v.layer = on->zIndex;
    const ClosedRange span = onSpan ? *onSpan : v.span;
    const CGFloat lo = std::max(span.lower, 0.0);
    v.span = {lo, std::max(lo, std::min(span.upper, frame.size.width))};
    v.vy = 0;
    v.target.reset();
    v.leavingAt = 0;
    v.squash.speed = 3.5;
    addBurst({X, V}, 1.1, true);
    setPhase(v, Phase::dazed);
    return true;
}

bool Yeti::strike(CGPoint point, CGFloat reach, CGFloat from, int weight) {
    if (!visit) return false;
    Visit& v = *visit;
    const CGFloat s = scale;
    // The pause after a hit keeps one blow from counting twice. Refusing a scared Yeti also means
    // onFlee is called at most once a visit.
    if (v.sore > 0 || v.phase == Phase::fall || v.phase == Phase::dazed || v.scared ||
        (v.phase == Phase::climb && v.height >= 200 * s))
        return false;
    const CGPoint C = chest(v);
    if (!(distance(point, C) < reach + 56 * s)) return false;

    v.hits += weight;
    // The sign of `from` gives the push; with 0 it is pushed away from the point of the hit.
    const CGFloat dir = from > 0 ? 1 : from < 0 ? -1 : (C.x > point.x ? 1 : -1);
    if (v.phase == Phase::descend) {
        v.sway.speed += 2.6 * dir; // it swings on its rope
    } else {
        v.shove = 120 * dir;
        v.hitFrom = dir;
        // A broken roar or punch starts over from the approach. A hit during a stun leaves
        // `resume` alone, or the Yeti would return to being stunned again and again.
        if (v.phase == Phase::roar || v.phase == Phase::punch)
            v.resume = Phase::sneak;
        else if (v.phase != Phase::stunned)
            v.resume = v.phase;
        puff(C, 10);
        setPhase(v, Phase::stunned);
        v.squash.speed = 2.5;
    }
    if (v.hits >= 3) {
        v.scared = true;
        if (onFlee) onFlee({C.x, v.y});
    }
    v.sore = 0.42;
    if (onBonk) onBonk(C);
    return true;
}

// The point is tested against a circle, but the square around that circle is returned.
std::optional<CGRect> Yeti::touchArea(CGPoint at) const {
    if (!cast.yetis.sheet || !visit) return std::nullopt;
    const Visit& v = *visit;
    if (v.phase == Phase::climb || v.phase == Phase::fall || v.phase == Phase::dazed) return std::nullopt;
    const CGPoint C = chest(v);
    const CGFloat r = 50 * scale;
    if (!(distance(at, C) < r)) return std::nullopt;
    return CGRect(C.x - r, C.y - r, 2 * r, 2 * r);
}

} // namespace kestrove
