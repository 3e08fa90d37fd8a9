/*
 * Flies the sleigh across the screen and runs the presents and sparks it leaves behind, with
 * heights growing upward. A call to send plans a flight from the frame, commits it and picks drop
 * points through target. From then on update moves time forward, turns a reached drop point into a
 * present through release, steps the presents from fall to rest to removal, and rebuilds the
 * clickable rectangles. Clicks and snowballs enter through open and bump, which work on the same
 * lists. Presents and sparks can outlast their flight, so update goes on ageing them when nothing
 * is flying.
 */
#include "visitors/holiday/Sleigh.h"

#include <algorithm>
#include <cmath>

#include "visitors/holiday/HolidayQuads.h"
#include "world/SnowPack.h"

namespace kestrove {

using holiday::stepOf;

namespace {

constexpr CGFloat pi = 3.141592653589793;
constexpr CGFloat gravity = 935;
// Fading starts at 23.2 and clicks stop at 23.6, so a present that has begun to fade can still be
// opened for 0.4 s.
constexpr CGFloat clickable = 23.6; // a present older than this cannot be opened
constexpr CGFloat expiry = 24;
constexpr CGFloat fading = expiry - 0.8; // from here on a present fades out as it is drawn
constexpr CGFloat opening = 1.15;        // an opened present goes this long after the click

bool meetsAny(const std::vector<CGRect>& rects, const CGRect& r) {
    return std::any_of(rects.begin(), rects.end(), [&](const CGRect& a) { return a.intersects(r); });
}

// Origin and size are rounded separately: at scale 0.88 a box of 33.44 x 42.24 becomes 33 x 42.
// refreshGifts and openable both use this, so the listed rectangle and the one a click is tested
// against agree.
CGRect rounded(const CGRect& r) {
    return CGRect(std::round(r.minX()), std::round(r.minY()), std::round(r.width()), std::round(r.height()));
}

// A present needs a support here, so one that is still falling cannot be opened.
bool openableParcel(const Parcel& p) {
    return p.support && !p.opened && p.age < clickable;
}

// Neither opened nor fading out.
bool inPlay(const Parcel& p) {
    return !p.opened && p.age < fading;
}

} // namespace

const std::vector<std::string>& Sleigh::boxes() {
    static const std::vector<std::string> keys{"sleigh.parchment", "sleigh.pine", "sleigh.berry"};
    return keys;
}

const std::vector<std::string>& Sleigh::lidKeys() {
    static const std::vector<std::string> keys{"sleigh.parchment.lid", "sleigh.pine.lid", "sleigh.berry.lid"};
    return keys;
}

// Parcels stay within the reserved 16 because makeRoom runs before each addition, and sparks
// within their 112 through the checks in trail and open.
Sleigh::Sleigh(const Cast& cast) : cast(cast), lids(lidKeys()) {
    gifts.reserve(parcelCapacity);
    parcels.reserve(parcelCapacity + leavingCapacity);
    targets.reserve(targetCapacity);
    sparks.reserve(sparkCapacity);
}

void Sleigh::send(const SceneFrame& frame, std::optional<CGFloat> above, bool force) {
    const CGFloat W = frame.size.width, H = frame.size.height;
    if (isFlying && !force) return;
    if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return;

    // Everything is worked out first and kept only when the flight starts.
    const bool quiet = frame.reducedMotion;
    // At 1440 x 900 and frame scale 1 the limits are 2.36, 3.83 and 0.88, so s is 0.88; on a small
    // screen one of the first two takes over.
    CGFloat s = std::min({W / 610, H / 235, 0.88 * holiday::sizeFactor(frame.scale)});

    // Bars along the top of the screen: the flight keeps under the lowest.
    CGFloat ceiling = H - 28;
    bool barred = false;
    for (const CGRect& r : frame.avoid) {
        // A bar is at least 80% as wide as the screen and reaches within 2 points of its top. A
        // forced flight also passes over bars taller than 64, which would push it too far down.
        if (r.width() < 0.8 * W || r.maxY() < H - 2 || (force && r.height() > 64)) continue;
        // The first bar replaces the default ceiling even when it is higher than H - 28; further
        // bars can only lower it.
        ceiling = barred ? std::min(ceiling, r.minY()) : r.minY();
        barred = true;
    }

    // A tall snowman hat squeezes the flight.
    bool squeezed = false;
    if (above) {
        const CGFloat room = ceiling - *above - 12;
        // With s at 0.88 the squeeze applies to a room from 85 up to 250.8: a room of 180 gives
        // 180 / 225 = 0.8. Below 85 the hat is ignored, as the sleigh would become too small.
        if (room >= 85 && room < 285 * s) {
            s = std::min(s, room / 225);
            squeezed = true;
        }
    }
    const CGFloat amp = quiet ? 0 : std::min(0.047 * H, 54 * s);
    // The lowest flight height that still leaves 85 x s under the trough of the wave.
    const CGFloat low = 85 * s + amp;
    CGFloat highest = 0;
    for (const Shelf& shelf : frame.shelves)
        if (shelf.kind == ShelfKind::window && !shelf.spans.empty()) highest = std::max(highest, shelf.y);
    // The usual height is 78% of the screen, raised to clear the highest window by 148 x s but
    // held under the top. At 1440 x 900 with s = 0.88 and no high window, h is 702 and the cap is
    // 758.9.
    const CGFloat h =
        squeezed ? ceiling - 142 * s : std::min(std::max(0.78 * H, highest + 148 * s), H - low - 24);
    const CGFloat o = force ? 110 : 86;
    // Past this check an unforced flight has ceiling - 86 x s at or above low, so flightY cannot
    // come out below low. A forced flight skips it and accepts a tighter fit.
    if (!force && ceiling < 86 * s + low) return;

    subtle = quiet;
    lowPower = frame.lowPower;
    size = frame.size;
    duration = subtle ? 11 : 8;
    scale = s;
    // Must be set, along with size, scale and subtle, before target is called below, since target
    // reads them directly and through altitude.
    flightY = std::min(ceiling - o * s, std::max(h, low));
    seconds = 0;
    called = force;
    isFlying = true;
    dust = 0;
    targets.clear();

    // The first point is stored before the second is looked for, so that target keeps the two at
    // least 46 x s apart.
    if (auto t = target(frame, random.range(0.26, 0.39))) targets.push_back(*t);
    if (!subtle && W >= 780)
        if (auto t = target(frame, random.range(0.62, 0.76))) targets.push_back(*t);
}

CGFloat Sleigh::altitude(CGFloat x) const {
    const CGFloat W = size.width, H = size.height, s = scale;
    // The wave is also cut to the headroom above flightY, so a flight close to the top flattens
    // out instead of leaving the screen.
    const CGFloat amp =
        subtle ? 0 : std::min(std::max(0.0, H - flightY - 128 * s - 28), std::min(0.047 * H, 54 * s));
    return flightY + amp * std::sin(x * 6.4 / std::max(W, 1.0) - 0.9);
}

Pose Sleigh::car() const {
    const CGFloat s = scale, t = seconds;
    // Runs from -438 x s at the start to 142 x s past the right edge at the end. The furthest
    // reindeer is drawn 376 x s ahead, so the whole team starts off screen.
    const CGFloat x = (580 * s + size.width) * t / duration - 438 * s;
    CGFloat angle = 0, bob = 0;
    if (!subtle) {
        // A small rocking plus 0.44 of the path's slope angle, measured over 80 points around x.
        angle = 0.037 * std::cos(4.1 * t) + 0.44 * std::atan((altitude(x + 40) - altitude(x - 40)) / 80);
        bob = 4.5 * s * std::sin(4.1 * t);
    }
    return Pose::make({x, altitude(x) + bob}, angle, s);
}

std::optional<CGFloat> Sleigh::target(const SceneFrame& frame, CGFloat fraction) const {
    const CGFloat W = size.width, s = scale;
    const CGFloat want = fraction * W, margin = 22 * s;
    // A present leaves about this far before its landing point and glides the rest, so the height
    // check below uses the path at c - lag. Under reduced motion it falls straight down.
    const CGFloat lag = subtle ? 0 : 45 * s;
    std::optional<CGFloat> best;
    CGFloat bestCost = 0;
    for (const Shelf& shelf : frame.shelves) {
        for (const ClosedRange& span : shelf.spans) {
            const CGFloat lo = std::max(span.lower + margin, margin);
            const CGFloat hi = std::min(span.upper - margin, W - margin);
            // Skips spans too narrow for the margins; std::clamp below also requires lo not to
            // exceed hi.
            if (!(hi >= lo)) continue;
            for (int j = -4; j <= 4; ++j) {
                // Tries nine places up to 192 x s either side of the wanted x. Clamping means a
                // span further away still offers its nearest end.
                const CGFloat c = std::clamp(want + 48 * s * j, lo, hi);
                if (!(shelf.y < altitude(c - lag) - 92 * s)) continue;
                if (meetsAny(frame.avoid, CGRect(c - 22 * s, shelf.y, 44 * s, 52 * s + 36))) continue;
                auto near = [&](CGFloat x) { return std::abs(c - x) < 46 * s; };
                if (std::any_of(parcels.begin(), parcels.end(), [&](const Parcel& p) { return near(p.x); }) ||
                    std::any_of(targets.begin(), targets.end(), near))
                    continue;
                // Anything but a window costs a tenth of the width more: at 1440 wide, a window
                // spot wins unless it is over 144 points further off.
                const CGFloat cost = std::abs(c - want) + (shelf.kind == ShelfKind::window ? 0 : 0.1 * W);
                if (!best || cost < bestCost) {
                    best = c;
                    bestCost = cost;
                }
            }
        }
    }
    return best;
}

void Sleigh::update(const SceneFrame& frame, SnowPack& pack) {
    const CGFloat dt = stepOf(frame.dt);
    subtle = frame.reducedMotion;
    lowPower = frame.lowPower;

    if (isFlying) {
        size = frame.size;
        seconds += dt;
        sinceBump += dt;
        const Pose pose = car();
        const CGFloat lag = subtle ? 0 : 45 * scale;
        // The release point sits about 32 x s behind the sleigh's centre, so adding 32 x s makes
        // the present leave at target - lag. One target at most is handled per update.
        if (!targets.empty() && pose.center.x >= targets.front() - lag + 32 * scale) {
            const CGFloat t0 = targets.front();
            // The target is used up even when release then refuses it, so a blocked drop is not
            // tried again.
            targets.erase(targets.begin());
            release(frame, pack, pose, t0);
        }
        if (!subtle) trail(pose, dt);
        if (seconds >= duration) isFlying = false;
    }

    for (Spark& spark : sparks) spark.age += dt;
    std::erase_if(sparks, [](const Spark& k) { return k.age >= k.life; });

    for (Parcel& p : parcels) step(p, frame, pack, dt);
    // An opened present goes by its own clock, because step stops its age on opening.
    std::erase_if(parcels, [](const Parcel& p) { return p.opened ? *p.opened > opening : p.age >= expiry; });
    // Runs after the removals so that no rectangle stays behind for a present that has gone.
    refreshGifts();
}

bool Sleigh::release(const SceneFrame& frame, const SnowPack& pack, const Pose& pose, CGFloat t0) {
    const CGFloat s = scale;
    const CGPoint R = pose.point(-32, -37) - CGVector{0, 20 * s};
    const CGFloat launch = R.x;
    const CGFloat landing = subtle ? R.x : t0;

    // The surface it will come down on: the highest not above the release point.
    CGFloat surface = 0;
    bool found = false;
    for (const Shelf& shelf : frame.shelves) {
        if (!shelf.opensAt(landing)) continue;
        const CGFloat top = shelf.y + pack.height(shelf.id, landing);
        if (top > R.y) continue;
        if (!found || top > surface) surface = top;
        found = true;
    }
    const CGFloat drop = std::max(0.0, R.y - surface);
    // Covers the whole way down, half a present wider on each side and 52 x s above the release
    // point, so nothing protected is crossed.
    const CGRect corridor(std::min(landing, launch) - 22 * s, surface, std::abs(landing - launch) + 44 * s,
                          drop + 52 * s);
    if (meetsAny(frame.avoid, corridor)) return false;

    // Reached only after the corridor check, so a refused drop pushes no other present out, uses
    // up no paper and does not call onDrop.
    makeRoom();
    if (onDrop) onDrop();
    const size_t k = size_t(paper);
    paper = (paper + 1) % 3;
    Parcel p;
    p.key = boxes()[k];
    p.lid = lidKeys()[k];
    p.scale = s;
    p.subtle = subtle;
    p.launchX = launch;
    p.drift = landing - launch;
    // Time to fall the drop from rest: 467.5 points take 1 s. The floor of 0.1 keeps step from
    // dividing by zero when the surface is right at the release point.
    p.fall = std::max(0.1, std::sqrt(2 * drop / gravity));
    p.x = launch;
    p.y = R.y;
    parcels.push_back(p);
    return true;
}

void Sleigh::makeRoom() {
    if (std::count_if(parcels.begin(), parcels.end(), inPlay) >= std::ptrdiff_t(parcelCapacity)) {
        // The oldest resting present, else the oldest falling one; ties go to the earlier dropped.
        Parcel* oldest = nullptr;
        for (Parcel& p : parcels) {
            if (!inPlay(p)) continue;
            const bool better =
                !oldest || (p.support.has_value() != oldest->support.has_value() ? p.support.has_value()
                                                                                 : p.age > oldest->age);
            if (better) oldest = &p;
        }
        // Setting the age ends its time in play at once, which frees the place, and leaves 0.8 s
        // for the fade.
        if (oldest) oldest->age = fading; // its last moments: it fades out as an old present does
    }
    if (parcels.size() < parcelCapacity + leavingCapacity) return;
    // Room for leaving presents full too: the one with the least time left goes at once.
    auto last = parcels.end();
    CGFloat lastLeft = 0;
    for (auto it = parcels.begin(); it != parcels.end(); ++it) {
        if (inPlay(*it)) continue;
        const CGFloat left = it->opened ? opening - *it->opened : expiry - it->age;
        if (last == parcels.end() || left < lastLeft) {
            last = it;
            lastLeft = left;
        }
    }
    if (last != parcels.end()) parcels.erase(last);
}

void Sleigh::trail(const Pose& pose, CGFloat dt) {
    const CGPoint from = pose.point(-66, -43);
    if (!(from.x > -5 && from.x < size.width + 25)) return;
    // The fraction carries over between frames: at 60 frames a second each adds 0.55, so the
    // second frame emits one spark and keeps 0.10. This holds the rate whatever the frame length.
    dust += (lowPower ? 17 : 33) * dt;
    while (dust >= 1) {
        dust -= 1;
        if (sparks.size() >= sparkCapacity) continue; // a full list takes no draws
        Spark k;
        k.start.x = from.x + random.range(-6, 4);
        k.start.y = from.y + random.range(-4, 7);
        k.v.x = random.range(-43, 6);
        k.v.y = random.range(-12, 35);
        k.life = random.range(0.43, 1.04);
        k.radius = scale * random.range(1.4, 4.9);
        sparks.push_back(k);
    }
}

void Sleigh::step(Parcel& p, const SceneFrame& frame, const SnowPack& pack, CGFloat dt) const {
    p.subtle = frame.reducedMotion;
    if (frame.reducedMotion) p.tilt = 0;
    if (p.opened) {
        *p.opened += dt;
        return;
    }
    p.age += dt;
    const CGFloat W = size.width, H = size.height;

    if (p.support) {
        // Riding its shelf: a moved window carries it, one resized from its left edge leaves it in place.
        auto shelf = std::find_if(frame.shelves.begin(), frame.shelves.end(),
                                  [&](const Shelf& s) { return s.id == *p.support; });
        bool kept = false;
        if (shelf != frame.shelves.end() && shelf->y <= H - 34 * p.scale) {
            // The width changed but the right edge moved by a point at most. A window going from x
            // 100, width 400 to x 60, width 440 leaves the present where it is instead of carrying
            // it 40 points left.
            const bool leftResize = shelf->width != p.anchor.width &&
                                    std::abs(shelf->x + shelf->width - (p.anchor.x + p.anchor.width)) <= 1;
            const CGFloat x = p.x + (leftResize ? 0 : shelf->x - p.anchor.x);
            if (x >= 0 && x <= W && shelf->opensAt(x)) {
                kept = true;
                p.x = x;
                // Refreshed on each kept step, so the next shift is measured from this frame and
                // not from the landing.
                p.anchor = {shelf->x, shelf->y, shelf->width};
                p.y = shelf->y + pack.height(shelf->id, x);
                p.landed += dt;
                // A covered present stops being clickable and goes 0.4 s later. The age test
                // matters: without it the age would be set back on each step and the present would
                // stay.
                if (p.age < clickable && meetsAny(frame.avoid, rounded(p.box()))) p.age = clickable;
            }
        }
        if (kept) return;
        // hop() is 0 without a support, so its height is added first; otherwise a present caught
        // in mid-hop would jump down.
        p.y += p.hop();
        p.support.reset();
        p.released = true;
    }

    // Falling: gliding out to its landing x on the drop arc, or straight down once released.
    if (!p.released) {
        const CGFloat k = std::min(p.age / p.fall, 1.0);
        // Eases out: three quarters of the drift is done at half the fall time, and the sideways
        // speed reaches zero at the landing x.
        p.x = p.launchX + p.drift * k * (2 - k);
        if (!frame.reducedMotion) {
            // Only falls longer than 0.56 s, about 147 points, have time for a full turn. At k = 1
            // the tilt is 0 or a whole turn, so setting it to 0 on landing does not show.
            const CGFloat turn = p.fall > 0.56 ? 2 * pi : 0;
            p.tilt = 0.39 * std::sin(-pi * k) + turn * k * k * (3 - 2 * k);
        }
    }
    // Uses the speed from before this step plus half the step's gain, which is exact under
    // constant gravity for any step length; speed must be raised afterwards.
    const CGFloat next = p.y - (p.speed + 0.5 * gravity * dt) * dt;
    p.speed += gravity * dt;

    const Shelf* on = nullptr;
    CGFloat surface = 0;
    for (const Shelf& shelf : frame.shelves) {
        if (!shelf.opensAt(p.x)) continue;
        const CGFloat top = shelf.y + pack.height(shelf.id, p.x);
        // The step has to reach the surface from above, with a point of slack. The floor also
        // catches a present that is already below it. The highest match wins, so a long step
        // cannot pass through a window to the Dock.
        if (!(next <= top) || !(top <= p.y + 1 || shelf.kind == ShelfKind::floor)) continue;
        if (!on || top > surface) {
            on = &shelf;
            surface = top;
        }
    }
    if (!on && !(next <= 0)) {
        p.y = next;
        return;
    }
    if (!on) surface = 0;
    const CGFloat s = scale;
    if (meetsAny(frame.avoid, CGRect(p.x - 22 * s, surface, 44 * s, 52 * s))) {
        // update removes it in the same call, before it is ever drawn at rest.
        p.age = expiry; // it would land behind something protected: gone
        return;
    }
    p.support = on ? on->id : 0;
    p.anchor = on ? LedgeAnchor{on->x, on->y, on->width} : LedgeAnchor{};
    p.y = surface;
    p.speed = 0;
    p.landed = 0;
    p.tilt = 0;
}

void Sleigh::refreshGifts() {
    gifts.clear();
    for (const Parcel& p : parcels)
        if (openableParcel(p)) gifts.push_back(rounded(p.box()));
}

std::optional<size_t> Sleigh::openable(CGPoint at) const {
    // Counts down so that the newest of overlapping presents takes the click.
    for (size_t i = parcels.size(); i-- > 0;)
        if (openableParcel(parcels[i]) && rounded(parcels[i].box()).contains(at)) return i;
    return std::nullopt;
}

void Sleigh::open(CGPoint at) {
    const auto i = openable(at);
    if (!i) return;
    Parcel& p = parcels[*i];
    p.opened = 0;
    refreshGifts();

    // A ring of sparks out of the lid; two still ones under reduced motion.
    const int n = subtle ? 2 : lowPower ? 3 : 6;
    const Pose pose = p.pose();
    const CGFloat s = scale;
    static constexpr uint32_t colors[] = {0xFFCF53, 0xACFFF0, 0xFFF2BC};
    for (int k = 0; k < n && sparks.size() < sparkCapacity; ++k) {
        const CGFloat a = 2 * pi * k / n + 0.24;
        const bool even = k % 2 == 0;
        Spark spark;
        if (subtle) {
            const CGFloat side = k == 0 ? -12 : 12;
            spark.start =
                CGPoint{p.x, p.y + 19 * p.scale} + holiday::turned({side * p.scale, 17 * p.scale}, p.tilt);
            spark.still = true;
        } else {
            // Even sparks fly faster and are larger than odd ones, and all get an extra 60 x s
            // upward, so the ring rises as it spreads.
            const CGFloat D = (even ? 102 : 72) * s;
            spark.start = pose.point(0, 19);
            spark.v = {std::cos(a) * D, 60 * s + std::sin(a) * D};
        }
        spark.life = 0.36 + 0.035 * k;
        spark.radius = (even ? 4.8 : 3.4) * s;
        spark.burst = colors[k % 3];
        sparks.push_back(spark);
    }
    if (onOpen) onOpen();
}

bool Sleigh::bump(CGPoint point) {
    // The clock starts at 9, so the first hit counts straight away; later ones need 0.7 s of
    // flight between them.
    if (!isFlying || !(sinceBump > 0.7)) return false;
    const Pose pose = car();
    const CGFloat s = scale;
    if (!(distance(point, pose.center) < 74 * s)) return false;
    sinceBump = 0;
    // An extra present drops a little further on.
    const CGFloat x = pose.center.x + 30 * s;
    // Placed at the front because update looks only there. With normal motion it is released after
    // another 30 - 45 + 32 = 17 x s of flight. The hit counts even when no present can be added.
    if (x > 48 * s && x < size.width - 48 * s && parcels.size() <= 7 && targets.size() < targetCapacity)
        targets.insert(targets.begin(), x);
    return true;
}

std::optional<uint64_t> Sleigh::support(CGPoint at) const {
    // Goes through the click test, so an opened present gives none.
    if (auto i = openable(at)) return parcels[*i].support;
    return std::nullopt;
}

void Sleigh::clear() {
    isFlying = false;
    targets.clear();
    parcels.clear();
    gifts.clear();
    sparks.clear();
}

} // namespace kestrove
