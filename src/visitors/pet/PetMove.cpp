// The pet's movement: where it may stand, its first perch, strolls and runs, leaps, and the plow dodge.
#include <algorithm>
#include <cmath>

#include "visitors/pet/Pet.h"
#include "world/SnowPack.h"

namespace kestrove {

namespace {

constexpr CGFloat gravity = 960;

bool isLowDock(const Shelf& s) {
    return s.kind == ShelfKind::dock && s.y > 0 && s.y < 230 && !s.spans.empty();
}

// x lies over a low Dock of the frame: floor spots there belong to the Dock.
bool overLowDock(const SceneFrame& frame, CGFloat x) {
    return std::any_of(frame.shelves.begin(), frame.shelves.end(),
                       [x](const Shelf& s) { return isLowDock(s) && s.opensAt(x); });
}

// The body box at a foot point fits on the stage and meets no avoid rectangle.
bool roomFor(const SceneFrame& frame, CGPoint at, CGFloat s) {
    const CGRect box(at.x - 34 * s, at.y, 68 * s, 62 * s);
    if (!(box.minX() >= 0 && box.maxX() <= frame.size.width && box.maxY() <= frame.size.height)) return false;
    return std::none_of(frame.avoid.begin(), frame.avoid.end(),
                        [&](const CGRect& r) { return r.intersects(box); });
}

} // namespace

bool Pet::canStand(const SceneFrame& frame, const Shelf& s, CGPoint at) const {
    if (!s.opensAt(at.x) || !roomFor(frame, at, scale)) return false;
    return s.kind != ShelfKind::floor || !overLowDock(frame, at.x);
}

void Pet::arrive(const SceneFrame& frame) {
    const CGFloat W = frame.size.width;
    if (here || !(W > 0)) return;
    scale = frame.scale;
    const CGFloat s = scale;
    for (const Shelf& shelf0 : frame.shelves) {
        if (shelf0.spans.empty()) continue;
        std::optional<CGFloat> best;
        for (const ClosedRange& span : shelf0.spans) {
            const CGFloat lo = std::max(span.lower, 0.0) + 36 * s, hi = std::min(span.upper, W) - 36 * s;
            if (!(hi >= lo)) continue;
            for (int i = 0; i <= 24; ++i) {
                const CGFloat c = lo + i * (hi - lo) / 24;
                if (!roomFor(frame, {c, shelf0.y + 24}, s)) continue;
                if (shelf0.kind == ShelfKind::floor && overLowDock(frame, c)) continue;
                if (!best || std::abs(c - 0.78 * W) < std::abs(*best - 0.78 * W)) best = c;
            }
        }
        // The first shelf with a free sample wins, even if a later one lies nearer to 0.78 of the
        // width. With none at all, `here` stays false and a later call can try again.
        if (!best) continue;
        here = true;
        shelf = shelf0.id;
        anchor = {shelf0.x, shelf0.y, shelf0.width};
        x = *best;
        y = shelf0.y;
        facing = shownFacing = x < W / 2 ? 1 : -1;
        posture = 5;
        begin(Act::sit, 4);
        return;
    }
}

void Pet::walk(const SceneFrame& frame, const Shelf& on, const World& world, const SnowPack& pack) {
    if (posture != 0 || turnAge >= 0) return;
    const bool running = act == Act::run;
    const int k = gait();
    const CGFloat speed = running ? 118 : (k >= 4 ? (world.calm ? 20 : 27) : (world.calm ? 32 : 44));
    const CGFloat steps = running ? 42 : stepLength[size_t(k)];
    // Capped by the distance left, so the pet does not overshoot `target`. A step of 0, or one
    // without footing, ends the walk in the sit below.
    const CGFloat step = std::min(speed * scale * frame.dt, std::abs(target - x));
    if (step > 0 && canStand(frame, on, {x + facing * step, y})) {
        x += facing * step;
        // One unit of stride is one step length and one turn of the gait clip, so the legs keep
        // pace with the ground covered, whatever the frame rate.
        stride += step / (steps * scale);
        if (std::abs(target - x) >= 0.5) return;
        if (hop(frame, on, world, pack, false)) return;
    }
    begin(Act::sit, random.range(2, 4.5));
}

CGFloat Pet::freeRun(const SceneFrame& frame, const Shelf& on, CGFloat direction, CGFloat reach) const {
    CGFloat f = 0;
    while (f < reach) {
        const CGFloat next = std::min(f + 12, reach);
        if (!canStand(frame, on, {x + direction * next, y})) break;
        f = next;
    }
    return f;
}

void Pet::roam(const SceneFrame& frame, const Shelf& on, const World& world, const SnowPack& pack) {
    // The draws come in a fixed order: length, side, then run or stroll, the last one skipped when
    // calm. Reordering them would change the later choices of the seeded generator.
    const CGFloat reach = random.range(160, 460);
    const CGFloat d = random.next() < 0.5 ? -1 : 1;
    CGFloat direction = d, run = freeRun(frame, on, d, reach);
    // The other side is probed only when this one gives less than 160, and taken only if longer:
    // 48 free one way and 120 the other means a walk of 120.
    if (run < 160) {
        const CGFloat other = freeRun(frame, on, -d, reach);
        if (other > run) {
            run = other;
            direction = -d;
        }
    }
    if (run >= 24) {
        target = x + direction * run;
        facing = direction;
        const Act next = world.calm ? Act::stroll : (random.next() < 0.45 ? Act::run : Act::stroll);
        begin(next, 0);
        scamper = next == Act::run;
        return;
    }
    // Boxed in, the pet may leap without waiting for `nextLeap`. `hop` looks only ahead, so after
    // a failed try the pet turns round and the next one searches the other side.
    if (!hop(frame, on, world, pack, true)) {
        facing = -facing;
        wait = random.range(2, 4.5);
    }
}

bool Pet::hop(const SceneFrame& frame, const Shelf& on, const World& world, const SnowPack& pack,
              bool eager) {
    if (world.calm || world.front || world.plow || now < awakeUntil || (!eager && nextLeap > 0)) return false;
    const CGFloat s = scale, H = frame.size.height;
    // Every landing point on every other shelf ahead is a candidate: count them, then take one by index.
    auto each = [&](auto visit) {
        for (const Shelf& to : frame.shelves) {
            if (to.id == on.id || (to.kind == ShelfKind::dock && to.y >= 230)) continue;
            if (world.yeti && world.yeti->shelf == to.id) continue;
            for (int j = 0; j <= 8; ++j) {
                const CGFloat c = x + facing * s * (80 + 30 * j);
                const CGFloat h = surface(to, c, pack);
                if (!(h - y <= 0.6 * H) || !canStand(frame, to, {c, h})) continue;
                if (visit(to, c, h)) return;
            }
        }
    };
    int count = 0;
    each([&](const Shelf&, CGFloat, CGFloat) {
        ++count;
        return false;
    });
    if (count == 0) return false;
    const int pick = std::min(count - 1, static_cast<int>(count * random.next()));
    const Shelf* to = nullptr;
    CGFloat c = 0, h = 0;
    int seen = 0;
    each([&](const Shelf& shelf0, CGFloat c0, CGFloat h0) {
        if (seen++ != pick) return false;
        to = &shelf0;
        c = c0;
        h = h0;
        return true;
    });
    if (!to) return false;

    const CGFloat top = std::max(h, y);
    // The arc peaks 40 s above the higher end, less if the body would leave the stage, but not
    // below that end. With s = 1, going from 0 to 200 on a tall stage, the apex is 240 and lift
    // 679: 0.71 seconds up and 0.29 down, 1.0 in all.
    const CGFloat apex = std::max(top, std::min(top + 40 * s, H - 62 * s));
    const CGFloat lift = std::sqrt(2 * gravity * (apex - y));
    const CGFloat duration = std::max(0.3, lift / gravity + std::sqrt(2 * (apex - h) / gravity));
    if (h > y) shelf = to->id; // drawn in the higher shelf's layer from take-off
    vx = 0;
    act = Act::jump;
    age = 0;
    wait = duration;
    quirk.reset();
    leap = Leap{to->id, {x, y}, c - to->x, lift, duration};
    jumpHeight = 0;
    posture = 0;
    nextLeap = random.range(15, 35);
    return true;
}

bool Pet::dodge(const SceneFrame& frame, const World& world, const Shelf& on) {
    if (act == Act::jump) {
        // A jump, whether a leap or a plow hop, owns its frames until the wait is used up. Landing
        // sets posture 5 at once, because take-off had put it at 0 and the idle clip needs 5.
        if (wait > 0) return true;
        puff = Puff{position(), 0};
        begin(Act::sit, 3);
        posture = 5;
        return true;
    }
    if (world.plow && world.plow->shelf == on.id) {
        const Vehicle& v = world.plow->vehicle;
        const CGFloat sign = v.sign;
        // Distance from the plow to the pet along the plow's travel. It is negative once the plow
        // has passed, and forced to -1 when the pet is 0.6 of a vehicle width or more behind
        // `from`.
        const CGFloat ahead = (x - world.plow->from) * sign > -0.6 * v.width ? (x - v.at.x) * sign : -1;
        if (ahead >= 0) {
            const CGFloat V = std::max(frame.size.width / 5.6, 200.0);
            // T is the time V needs for 2.3 vehicle widths, at least 0.78 seconds, and reach is
            // half that path, so at this speed the plow is level with the pet half-way through the
            // hop. A stage 1400 wide and a vehicle of 100 give V = 250, T = 0.92 and reach 115;
            // the pet reacts from 170.
            const CGFloat T = std::max(2.3 * v.width / V, 0.78), reach = V * T / 2;
            if (ahead <= 0.22 * V + reach) {
                facing = shownFacing = -sign;
                turnAge = -1;
                posture = 0;
                vx = 0;
                if (ahead <= reach) {
                    // Over the plow in one hop where it stands.
                    jumpHeight = std::max(std::min(1.01 * v.width, frame.size.height - y - 62 * scale), 0.0);
                    act = Act::jump;
                    age = 0;
                    wait = T;
                    quirk.reset();
                    leap.reset();
                    return true;
                }
                // Run at it. A run begun here is the dodge's own; a roam's run keeps being one.
                if (!(act == Act::run && !scamper)) {
                    if (act != Act::run) scamper = false;
                    act = Act::run;
                    age = 0;
                    wait = 0;
                    quirk.reset();
                    leap.reset();
                }
                const CGFloat nx = x - sign * 94 * scale * frame.dt;
                // Without footing ahead it stays where it is, still dodging, until the plow comes
                // within reach of the hop.
                if (canStand(frame, on, {nx, y})) {
                    const CGFloat moved = std::abs(nx - x);
                    x = nx;
                    if (moved > 0) stride += moved / (42 * scale);
                }
                return true;
            }
        }
    }
    // The plow no longer threatens: a run the dodge started ends.
    if (act == Act::run && !scamper) begin(Act::sit, 3);
    return false;
}

} // namespace kestrove
