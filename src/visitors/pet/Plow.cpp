/*
 * Moves a snow-clearing vehicle across shelves and advances the idle snow cover that can take its
 * place. A run starts from the chosen stretch, waits above it or drives in from outside the stage,
 * then alternates between driving and falling until it leaves the stage. Every frame first moves
 * the loose chunks and ages the puffs, then advances either the cover or the run, so chunks thrown
 * in a frame first move in the next one. Vehicle, chunks and cover share one frame's copy of the
 * shelves, and scraped or fallen snow goes back into the pack. Positions have y pointing up, and
 * distances along a road are measured from its starting end in the driving direction.
 */
#include "visitors/pet/Plow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/Cast.h"
#include "visitors/pet/Placement.h"
#include "world/SnowPack.h"

namespace kestrove {

namespace {

// Ages and lives here are in seconds, speeds in points per second and gravities in points per
// second squared.
constexpr CGFloat puffLife = 0.62;
constexpr CGFloat chunkGravity = 980;
constexpr CGFloat plowGravity = 1500;
// How long the vehicle stays in the enter state; the approach forecast counts down to the same
// moment.
constexpr CGFloat touchdownAge = 1.02;
constexpr CGFloat quietLength = 1.25;

// The plow's speed on a stage W points wide, and the approach's.
CGFloat cruise(CGFloat W) {
    // Wide stages are crossed in 5.6 seconds: 1680 points give 300 per second. Below 1120 points
    // the floor of 200 takes over.
    return std::max(200.0, W / 5.6);
}

bool meetsAny(const std::vector<CGRect>& rects, const CGRect& r) {
    return std::any_of(rects.begin(), rects.end(), [&](const CGRect& a) { return a.intersects(r); });
}

// The span of `s` containing x whose strip `height` high above the shelf meets no avoid rectangle.
bool clearSpanAt(const Shelf& s, CGFloat x, CGFloat height, const std::vector<CGRect>& avoid) {
    for (const ClosedRange& r : s.spans)
        if (r.contains(x) && !meetsAny(avoid, CGRect(r.lower, s.y, r.length(), height))) return true;
    return false;
}

int kindRank(ShelfKind k) {
    // Lower ranks are tried first; a kind not named here sorts behind the Dock.
    switch (k) {
    case ShelfKind::window:
        return 0;
    case ShelfKind::floor:
        return 1;
    case ShelfKind::dock:
        return 2;
    }
    return 3;
}

} // namespace

Plow::Plow(const Cast& cast) : cast(cast) {
    // The throws in this file stop at bitLimit, which lies below this capacity, so adding chunks
    // does not reallocate the list.
    bits.reserve(bitCapacity);
    puffs.reserve(puffCapacity);
    crest_.reserve(Cover::columns);
    farCrest_.reserve(Cover::columns);
    lanes_.resize(3);
    for (auto& row : lanes_) row.resize(Cover::columns);
}

// MARK: Route and start

std::optional<Plow::Route> Plow::firstRoad(const SceneFrame& frame, const SnowPack& pack,
                                           CGFloat threshold) const {
    const CGFloat W = frame.size.width, H = frame.size.height;
    // A run needs the plow enabled and idle: an existing run or cover yields no road, and neither
    // does a stage without width.
    if (!enabled_ || machine || cover || !(W > 0)) return std::nullopt;
    const std::vector<Shelf>& list = frame.shelves;
    // Windows, then the floor, then the Dock; the highest first, then by id. An insertion sort: stable,
    // and without the scratch buffer a library stable sort would allocate.
    auto before = [&](uint32_t a, uint32_t b) {
        const Shelf &p = list[a], &q = list[b];
        if (kindRank(p.kind) != kindRank(q.kind)) return kindRank(p.kind) < kindRank(q.kind);
        // Larger y is higher up. The id settles equal heights, so the order does not depend on how
        // the frame lists its shelves.
        if (p.y != q.y) return p.y > q.y;
        return p.id < q.id;
    };
    // A mutable scratch list of indices, which lets this const method sort without copying
    // shelves; resizing keeps its storage between calls.
    order_.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        size_t j = i;
        for (; j > 0 && before(uint32_t(i), order_[j - 1]); --j) order_[j] = order_[j - 1];
        order_[j] = uint32_t(i);
    }
    // Headroom the vehicle needs above the shelf: about 118 points at scale 1. The same height is
    // tested against the avoid rectangles.
    const CGFloat room = frame.scale * 136 * 0.87;
    for (uint32_t i : order_) {
        const Shelf& shelf = list[i];
        // The conditions are written as negated comparisons so that a NaN rejects the shelf
        // instead of slipping through.
        if (!(shelf.y + room <= H)) continue;
        if (shelf.kind == ShelfKind::dock && shelf.y >= 230) continue;
        const SnowPack::Bank* bank = pack.banks.find(shelf.id);
        // Snow must have lain still for two seconds, so a bank that is still moving is passed
        // over.
        if (!bank || !(frame.time - bank->lastMotion >= 2)) continue;
        std::optional<Route> best;
        for (const ClosedRange& span : shelf.spans) {
            // The part of a span beyond the stage does not count towards its length or its mean
            // depth.
            const CGFloat lo = std::max(span.lower, 0.0), hi = std::min(span.upper, W);
            const CGFloat length = hi - lo;
            if (!(length >= 220)) continue;
            if (meetsAny(frame.avoid, CGRect(lo, shelf.y, length, room))) continue;
            CGFloat sum = 0;
            // Samples the middle of 16 equal pieces: a stretch 320 points long is read at 10, 30,
            // and so on up to 310.
            for (int k = 0; k < 16; ++k) sum += bank->depth(lo + (k + 0.5) * length / 16);
            const CGFloat mean = sum / 16;
            if (!(mean >= threshold)) continue;
            // The strict comparison keeps the earlier span when two are equally deep.
            if (!best || mean > best->depth) best = Route{shelf.id, {lo, hi}, mean};
        }
        // Shelf order outranks depth: the first shelf with a qualifying span wins, even if a later
        // one holds deeper snow.
        if (best) return best;
    }
    return std::nullopt;
}

bool Plow::send(const SceneFrame& frame, SnowPack& pack, std::optional<Standing> standing, bool rehearsal) {
    // The required mean depth grows with the snow amount: an amount of 1 asks for 26 * 0.68 =
    // 17.68. A rehearsal tries again with 0, but the other conditions still apply. The members are
    // first written after the last failing return, so a refused start leaves the plow as it was.
    std::optional<Route> route = firstRoad(frame, pack, (frame.amount * 15 + 11) * 0.68);
    if (!route && rehearsal) route = firstRoad(frame, pack, 0);
    if (!route) return false;
    const Shelf* shelf = findShelf(frame.shelves, route->shelf);
    if (!shelf) return false;
    const CGFloat W = frame.size.width, H = frame.size.height, s = frame.scale;
    const CGFloat lower = route->span.lower, upper = route->span.upper, L = upper - lower;
    // The tightest limit sets the length. With a stage of 1440 by 900, a road 600 long at height
    // 500 and scale 1, the limits are 777.6, 516, 480 and 136, so the vehicle is 136 long.
    const CGFloat width = std::min({0.54 * W, 0.86 * L, 1.2 * (H - shelf->y), 136 * s});
    // A vehicle of no length (a stage scale of 0, say) cannot run: everything divides by it.
    if (!std::isfinite(width) || !(width > 0)) return false;

    // The centre is kept relative to the shelf's x, so update can find the same stretch again
    // after its window has moved.
    road = Road{shelf->id, (lower + upper) / 2 - shelf->x, route->span, shelf->y, shelf->x};
    avoid = frame.avoid;
    stage = frame.size;
    scale = s;
    shelves = frame.shelves;

    // Head for the end beyond which a lower window top carries on for about 240 points.
    bool right = (lower + upper) / 2 < W / 2;
    CGFloat best = std::numeric_limits<CGFloat>::infinity();
    for (const Shelf& other : frame.shelves) {
        if (other.kind == ShelfKind::floor || other.id == shelf->id || !(other.y < shelf->y - 28)) continue;
        // Each point of drop costs 0.2. A top reaching 300 points past the end and lying 100 lower
        // costs 60 + 20 = 80, and beats one reaching 200 past and lying 300 lower, which costs 40
        // + 60 = 100.
        const CGFloat weight = 0.2 * (shelf->y - other.y);
        for (const ClosedRange& r : other.spans) {
            // The lower top must extend past this end by more than the vehicle's length to count
            // at all.
            if (r.upper - upper > width) {
                const CGFloat cost = std::abs(r.upper - upper - 240) + weight;
                if (cost < best) {
                    best = cost;
                    right = true;
                }
            }
            if (lower - r.lower > width) {
                const CGFloat cost = std::abs(lower - r.lower - 240) + weight;
                if (cost < best) {
                    best = cost;
                    right = false;
                }
            }
        }
    }
    // Never start on top of a snowman.
    if (standing && standing->shelf == shelf->id && 3 * width < L) {
        const CGFloat entry = right ? lower + 0.56 * width : upper - 0.56 * width;
        if (std::abs(standing->x - entry) < width) right = !right;
    }

    const CGFloat sign = right ? 1 : -1;
    const CGFloat start = right ? lower : upper;
    Machine m;
    m.width = width;
    m.right = right;
    // Shelf id 0, or a start within 40 points of the stage edge, lets the vehicle drive in from
    // outside; elsewhere it comes down onto the shelf.
    const bool outside = shelf->id == 0 || (right ? start < 40 : start > W - 40);
    if (outside) {
        const CGFloat lead = frame.reducedMotion ? 0 : 0.5 * cruise(W);
        // The centre starts 0.6 lengths outside plus half a second of driving. On a 1680 point
        // stage a 136 point vehicle going right begins at -(81.6 + 150) = -231.6.
        m.at = {(right ? 0 : W) - sign * (0.6 * width + lead), shelf->y};
        m.state = State::drive;
    } else {
        m.at = {start + sign * 0.56 * width, shelf->y};
        m.state = State::enter;
    }
    // The scraped mark, as a distance from the road's start; it is negative while the vehicle is
    // still outside, and touchdown replaces it in the enter state.
    m.cut = sign * (m.at.x - start);
    machine = m;
    return true;
}

void Plow::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on) return;
    // A cover being dug switches to its plain fade. Its age restarts because stepCover compares
    // that age with the fade time, and an old age could end the fade at once.
    if (cover && cover->phase == Cover::Phase::clearing && !cover->reduced) {
        cover->reduced = true;
        cover->tempo = 1;
        cover->age = 0;
        cover->hurried = false;
    }
    // clear would drop the cover as well, so it runs only when there is none; a resting or rising
    // cover is handled when it is woken.
    if (!cover) clear();
}

void Plow::clear() {
    // This also removes chunks in flight, unlike the normal exit in drive, which leaves them to
    // finish.
    machine.reset();
    road.reset();
    cover.reset();
    shelves.clear();
    avoid.clear();
    bits.clear();
    puffs.clear();
}

// MARK: One frame

void Plow::update(const SceneFrame& frame, SnowPack& pack) {
    stage = frame.size;
    scale = frame.scale;
    now = frame.time;
    shelves = frame.shelves;
    avoid = frame.avoid;
    lowPower = frame.lowPower;
    const CGFloat dt = frame.dt;

    // Runs before the cover and run branches, so leftover chunks and puffs keep going when neither
    // exists.
    stepBits(dt, pack);
    for (Puff& p : puffs) p.age += dt;
    std::erase_if(puffs, [](const Puff& p) { return p.age > puffLife; });

    if (cover) {
        stepCover(frame, pack);
        return;
    }
    if (!machine) return;
    if (!road) {
        clear();
        return;
    }

    // The step works on a copy that is stored back at the end. Paths that end the run return
    // before that, since storing the copy would revive it.
    Machine m = *machine;
    const CGFloat sign = m.right ? 1 : -1;
    const CGFloat W = stage.width;

    // The road follows its window; a window that went leaves the vehicle in the air.
    if (m.state != State::fall) {
        const CGFloat oldOrigin = road->origin;
        const CGFloat oldStart = m.right ? road->span.lower : road->span.upper;
        const ClosedRange* span = nullptr;
        const Shelf* shelf = findShelf(shelves, road->id);
        if (shelf) {
            // The stretch is recognised by its centre, so the span may grow or shrink at its ends
            // and still be the same road.
            const CGFloat centre = road->localCenter + shelf->x;
            for (const ClosedRange& r : shelf->spans)
                if (r.contains(centre)) {
                    span = &r;
                    break;
                }
        }
        if (span) {
            road->span = *span;
            road->y = shelf->y;
            road->origin = shelf->x;
        } else if (road->id != 0) {
            // The window or the span under the centre is gone. The vehicle drops its load and
            // keeps half its speed; road stays set because fall needs its id to avoid landing on
            // it again.
            m.state = State::fall;
            m.v = {sign * 0.5 * cruise(W), 0};
            m.load = 0;
            m.age = 0;
            machine = m;
            return;
        }
        if (m.state == State::drive) {
            const CGFloat moved = road->origin - oldOrigin;
            const CGFloat newStart = m.right ? road->span.lower : road->span.upper;
            m.at.x += moved;
            // Keeps the mark on the same snow when the window moves and the road's start changes.
            // Going right, with old start 100, cut 50, a move of 30 and new start 150, the mark
            // sits at 180, so cut becomes 30.
            m.cut = (sign * m.cut + oldStart + moved - newStart) * sign;
        }
    }
    // Age counts from the latest change of state, while time runs on through the whole run.
    m.age += dt;
    m.time += dt;

    // Reduced motion: the whole stretch is cleared at once and the vehicle fades in and out over it. A run
    // that began its fade stays one until it ends, even when reduced motion goes off meanwhile.
    if (frame.reducedMotion || m.quiet) {
        // Only the first quiet frame displaces the snow and resets the age; later frames just
        // advance the fade.
        if (!m.quiet) {
            if (SnowPack::Bank* bank = pack.banks.find(road->id))
                pack.displace(*bank, road->span.lower, road->span.upper, 1, std::nullopt);
            m.age = 0;
        }
        m.quiet = true;
        m.state = State::drive;
        m.pitch.value = 0;
        m.squash.value = 0;
        m.load = 0;
        m.at = {road->localCenter + road->origin, road->y};
        // The fade-in argument reaches 1 after 0.25 seconds, and the fade-out argument falls below
        // 1 from 0.93, which is 1.25 - 0.32.
        m.opacity = std::min(smooth((quietLength - m.age) / 0.32), smooth(4 * m.age));
        if (m.age >= quietLength) {
            clear();
            return;
        }
        machine = m;
        return;
    }

    m.squash.step(dt, 0);
    switch (m.state) {
    case State::enter: {
        const CGFloat start = m.right ? road->span.lower : road->span.upper;
        // Set afresh each frame, so a waiting vehicle follows its window.
        m.at = {start + sign * 0.56 * m.width, road->y};
        if (m.age >= touchdownAge) {
            touch(m, 1);
            // Moves the mark back behind the blade. The front edge stands at 0.56 + 0.46 = 1.02
            // lengths, so the first driven frame also clears the snow under the vehicle.
            m.cut = 0.1 * m.width;
        }
        break;
    }
    case State::drive:
        if (!drive(m, dt, pack)) return;
        break;
    case State::fall:
        if (!fall(m, dt)) return;
        break;
    }
    machine = m;
}

bool Plow::drive(Machine& m, CGFloat dt, SnowPack& pack) {
    const CGFloat W = stage.width;
    const CGFloat sign = m.right ? 1 : -1;
    const CGFloat lower = road->span.lower, upper = road->span.upper, L = upper - lower;
    const CGFloat start = m.right ? lower : upper;
    const CGFloat speed = cruise(W);
    // The pitch spring settles towards level after the kick it got at touchdown.
    m.pitch.step(dt, 0);
    m.v = {sign * speed, 0};
    m.at.x += m.v.dx * dt;
    m.at.y = road->y;
    // Counts travelled vehicle lengths, not points.
    m.roll += speed * dt / m.width;

    // The blade scrapes what lies between the last mark and its front edge.
    const CGFloat d = sign * (m.at.x - start);
    const CGFloat front = std::min(std::max(0.0, d + 0.46 * m.width), L);
    if (front > m.cut) {
        const CGFloat c0 = std::max(0.0, m.cut);
        CGFloat removed = 0;
        if (SnowPack::Bank* bank = pack.banks.find(road->id)) {
            const Shelf* shelf = findShelf(shelves, road->id);
            std::optional<CGPoint> chute;
            // The chute point is passed on window tops only; on other shelves displace gets none.
            if (shelf && shelf->kind == ShelfKind::window)
                chute = CGPoint{m.at.x + sign * 0.42 * m.width, road->y + 0.27 * m.width};
            removed = std::max(0.0, pack.displace(*bank, start + sign * c0, start + sign * front, 1, chute));
        }
        // Payload is scraped length times the amount displace reports, so it behaves like an area
        // and grows with the distance driven.
        m.payload += (front - c0) * removed;
        m.cut = front;
    }
    // The square root turns that area into a pile size. For a 136 point vehicle a payload of 3600
    // gives 60 / 59.84, just over 1; the cap is 1.12.
    const CGFloat target = std::min(std::sqrt(m.payload) / (0.44 * m.width), 1.12);
    // Eases towards the target; capping the factor at 1 stops a long frame from overshooting it.
    m.load += (target - m.load) * std::min(6 * dt, 1.0);

    const CGFloat remaining = L - d;
    // A road that ends at the stage edge is driven off the screen; any other end is dropped from.
    const bool byEdge = road->id == 0 || (m.right ? upper > W - 12 : lower < 12);
    // Spilling empties load and payload, so it does not repeat until the blade has gathered more
    // than 0.06 again.
    if (!byEdge && remaining < 0.5 * m.width && m.load > 0.06) spill(m);
    if (!lowPower) kick(m, dt);
    if (byEdge) {
        const CGFloat past = m.right ? m.at.x - W : -m.at.x;
        // A fuller blade has to travel farther out: at 136 points long and load 0.5 the centre
        // must be 102 + 68 = 170 points past the edge.
        if (past > 0.75 * m.width + m.width * m.load) {
            // Chunks and puffs are left in their lists, and update goes on stepping them without a
            // machine.
            machine.reset();
            road.reset();
            return false;
        }
    } else if (remaining < 0.02 * m.width) {
        // The vehicle leaves the end with a small upward speed, which gravity then turns into a
        // fall.
        m.state = State::fall;
        m.v = {0.72 * sign * speed, 70};
        m.age = 0;
    }
    return true;
}

bool Plow::fall(Machine& m, CGFloat dt) {
    const CGFloat W = stage.width;
    const CGFloat sign = m.right ? 1 : -1;
    m.pitch.step(dt, -0.3 * sign);
    m.v.dy -= plowGravity * dt;
    const CGFloat oldY = m.at.y;
    m.at = m.at + m.v * dt;

    const Shelf* landing = nullptr;
    for (const Shelf& s : shelves) {
        // A shelf is hit when this frame's drop passes its height; the 2 points of slack catch a
        // vehicle that begins level with it.
        if (!(s.y <= oldY + 2 && m.at.y <= s.y)) continue;
        if (s.kind == ShelfKind::dock && s.y >= 230) continue;
        // The floor catches the vehicle at any x, whereas other shelves need an unobstructed span
        // there and must not be the road just left.
        if (s.kind != ShelfKind::floor && (s.id == road->id || !clearSpanAt(s, m.at.x, 0.5 * m.width, avoid)))
            continue;
        // A long frame can cross several shelves; the highest is the one met first.
        if (!landing || s.y > landing->y) landing = &s;
    }
    if (!landing) {
        if (m.at.y < -m.width) {
            clear();
            return false;
        }
        return true;
    }
    // Fallback for a floor whose spans do not contain x: the whole stage width.
    ClosedRange span{0, std::max(W, 0.0)};
    bool found = false;
    for (const ClosedRange& r : landing->spans)
        if (r.contains(m.at.x)) {
            span = r;
            found = true;
            break;
        }
    if (!found && landing->kind != ShelfKind::floor) return true; // cannot happen: its span was tested
    // The inner max keeps the bounds ordered, because std::clamp is undefined when the lower one
    // exceeds the upper.
    const CGFloat x = std::clamp(m.at.x, span.lower, std::max(span.lower, span.upper));
    road = Road{landing->id, x - landing->x, span, landing->y, landing->x};
    m.at.y = landing->y;
    m.payload = 0;
    m.load = 0;
    const CGFloat newStart = m.right ? span.lower : span.upper;
    // The mark goes half a length behind the centre so the snow under the landing is cleared too.
    // Going right at 400 on a span from 100, a 136 point vehicle gets 300 - 68 = 232.
    m.cut = sign * (m.at.x - newStart) - 0.5 * m.width;
    // Impact grows with falling speed: 450 points per second give 0.9, and from 540 on it stays at
    // 1.
    touch(m, std::min(1.0, m.v.dy / -900 + 0.4));
    return true;
}

// MARK: Throws

void Plow::finishBit(Bit& b) {
    // The order of these draws fixes the seeded sequence, so reordering them changes every later
    // chunk. 4.99 keeps the look within 0 to 4.
    b.angle = random.range(0, 6.28);
    b.spin = random.range(-9, 9);
    b.life = 3;
    b.look = placement::index(std::floor(random.range(0, 4.99)), 0, 4);
}

void Plow::touch(Machine& m, CGFloat hard) {
    const CGFloat sign = m.right ? 1 : -1;
    // Shared by the first touchdown and later landings; both continue by driving.
    m.state = State::drive;
    m.age = 0;
    // The springs get a speed and no offset, so the jolt builds up over the next frames and then
    // dies away.
    m.squash.speed = 4.6 * hard;
    m.pitch.speed = sign * 1.5 * hard;
    puffs.push_back({m.at, 0, 1.25 * hard});
    const int count = lowPower ? 5 : 12;
    for (int i = 0; i < count && bits.size() < bitRoom(); ++i) {
        Bit b;
        const CGFloat side = random.next() < 0.5 ? -1 : 1;
        b.at = {m.at.x + side * m.width * random.range(0.2, 0.5), m.at.y + 4};
        b.v.dx = side * random.range(40, 190);
        b.v.dy = hard * random.range(90, 260);
        b.r = random.range(1.6, 4.6) * scale;
        finishBit(b);
        // Recording the throwing height lets stepBits drop the chunk past shelves that are not
        // more than 14 points below it.
        b.from = m.at.y + 4;
        bits.push_back(b);
    }
    if (onThump) onThump(m.at, hard);
}

void Plow::spill(Machine& m) {
    const CGFloat sign = m.right ? 1 : -1;
    // Load 0.5 throws 5 chunks and load 1 throws 11; anything that comes out below 4 throws 3.
    int n = placement::index(std::floor(std::min(m.load, 1.0) * 11), 0, 11);
    if (n < 4) n = 3;
    const CGFloat f = 0.66 * m.width * std::min(m.load, 1.1);
    for (int i = 0; i < n && bits.size() < bitRoom(); ++i) {
        // Spreads the chunks from the blade outwards, with the possible height shrinking towards
        // the far end of the pile.
        const CGFloat q = CGFloat(i) / n;
        Bit b;
        b.at.x = m.at.x + sign * (0.44 * m.width + q * f);
        b.at.y = m.at.y + random.range(0.15, 0.75) * 0.62 * f * (1 - 0.5 * q);
        b.v.dx = sign * random.range(60, 190);
        b.v.dy = random.range(10, 120);
        b.r = random.range(4, 8.5) * (0.5 * m.load + 0.6) * scale;
        finishBit(b);
        b.from = b.at.y;
        bits.push_back(b);
    }
    m.load = 0;
    m.payload = 0;
}

void Plow::kick(const Machine& m, CGFloat dt) {
    const CGFloat sign = m.right ? 1 : -1;
    // The chance is scaled by the time step, giving about 26 chunks per second whatever the frame
    // rate, as long as frames are shorter than 1/26 second. The room test comes first, so a full
    // list takes no draw.
    if (bits.size() < bitRoom() && random.next() < 26 * dt) {
        Bit b;
        b.at = {m.at.x - sign * m.width * random.range(0.1, 0.42), m.at.y + 2};
        b.v.dx = -sign * random.range(20, 110);
        b.v.dy = random.range(30, 120);
        b.r = random.range(0.9, 2.2) * scale;
        finishBit(b);
        b.from = b.at.y;
        bits.push_back(b);
    }
    // Crumbs from the top of the pile; with a nearly empty blade the draw is not taken.
    if (m.load > 0.08 && bits.size() < bitRoom() && random.next() < 30 * dt) {
        const CGFloat B = std::min(m.load, 1.1) * 0.66 * m.width;
        Bit b;
        b.at.x = m.at.x + sign * (0.46 * m.width + (0.3 + random.range(0, 0.65)) * B);
        b.at.y = m.at.y + 0.62 * B * (0.5 + random.range(0, 0.4));
        b.v.dx = sign * random.range(60, 210);
        b.v.dy = random.range(40, 170);
        b.r = random.range(1.2, 3.8) * scale;
        finishBit(b);
        b.from = b.at.y;
        bits.push_back(b);
    }
}

void Plow::stepBits(CGFloat dt, SnowPack& pack) {
    auto remove = [&](size_t i) {
        bits[i] = bits.back();
        bits.pop_back();
    };
    // Walking backwards makes the swap removal work: the chunk moved into the gap has already been
    // stepped this frame.
    for (size_t i = bits.size(); i-- > 0;) {
        Bit& b = bits[i];
        b.life -= dt;
        if (b.life <= 0) {
            remove(i);
            continue;
        }
        b.v.dy -= chunkGravity * dt;
        const CGFloat x1 = b.at.x + b.v.dx * dt, y1 = b.at.y + b.v.dy * dt;
        b.angle += b.spin * dt;
        if (y1 < -20) {
            remove(i);
            continue;
        }
        // A chunk still rising cannot land, so the surface tests are skipped.
        if (b.v.dy >= 0) {
            b.at = {x1, y1};
            continue;
        }
        // Chunks with their own floor come from the digger and stay in its tunnel, ignoring the
        // shelves.
        if (b.floor) {
            const CGFloat ground = *b.floor + b.r / 2;
            if (y1 < ground) {
                b.at = {x1, ground};
                // A fast, large chunk bounces: a fall of 200 comes back as 56 upwards. Others stop
                // and disappear within 0.22 seconds.
                if (b.v.dy < -120 && b.r > 2) {
                    b.v = {0.5 * b.v.dx, -0.28 * b.v.dy};
                    b.life = std::min(b.life, 0.55);
                } else {
                    b.v = {};
                    b.life = std::min(b.life, 0.22);
                }
            } else {
                b.at = {x1, y1};
            }
            continue;
        }
        // Chunks pass through the shelf they were thrown from and land on the first one they cross below.
        const Shelf* landed = nullptr;
        CGFloat surface = 0;
        for (const Shelf& s : shelves) {
            // Except for the floor, a shelf counts only where it is open at x and lies more than
            // 14 points below the throwing height.
            if (s.kind != ShelfKind::floor && (!s.opensAt(x1) || !(s.y < b.from - 14))) continue;
            // Chunks sink into the snow, landing at 70 percent of its height.
            const CGFloat top = s.y + 0.7 * pack.height(s.id, x1);
            if (top - 2 <= b.at.y && y1 <= top) {
                landed = &s;
                surface = top;
                break;
            }
        }
        if (!landed) {
            b.at = {x1, y1};
            continue;
        }
        b.at = {x1, surface};
        // Larger chunks become snow again, by the square of their radius: 4 adds 38.4. This uses
        // the size before a bounce shrinks it.
        if (b.r > 3) pack.pour(landed->id, x1, b.r * b.r * 2.4);
        if (b.v.dy < -190 && b.r > 2.4) {
            b.v = {0.6 * b.v.dx, -0.22 * b.v.dy};
            b.r *= 0.72;
            b.life = std::min(b.life, 0.5);
            // The next landing is judged from this surface instead of the original throw.
            b.from = surface;
        } else {
            remove(i);
        }
    }
}

// MARK: Approach

std::optional<Plow::Approach> Plow::approach() const {
    // A faded run in reduced motion reports no approach, since it does not travel.
    if (!machine || !road || machine->quiet) return std::nullopt;
    const Machine& m = *machine;
    const CGFloat sign = m.right ? 1 : -1;
    const CGFloat B = cruise(stage.width);
    Approach a;
    switch (m.state) {
    case State::enter:
        a.shelf = road->id;
        // Reports a position from which steady driving would reach the landing spot exactly at
        // touchdown: at 300 points per second and age 0.52 it is 150 points behind.
        a.vehicle.at = {m.at.x - sign * B * std::max(0.0, touchdownAge - m.age), road->y};
        a.from = m.at.x;
        break;
    case State::drive:
        a.shelf = road->id;
        a.vehicle.at = m.at;
        a.from = m.at.x - 4 * m.width * sign;
        break;
    case State::fall: {
        const Shelf* best = nullptr;
        CGFloat bestX = 0, bestT = 0;
        for (const Shelf& s : shelves) {
            if (s.id == road->id) continue;
            if (s.kind != ShelfKind::floor && !(s.y < m.at.y)) continue;
            if (s.kind == ShelfKind::dock && s.y >= 230) continue;
            // Fall time from drop and vertical speed, where 3000 is twice the gravity. A drop of
            // 300 from rest takes sqrt(900000) / 1500, about 0.63 seconds.
            const CGFloat t =
                (std::sqrt(std::max(0.0, (m.at.y - s.y) * 3000 + m.v.dy * m.v.dy)) + m.v.dy) / plowGravity;
            const CGFloat x = m.at.x + m.v.dx * t;
            if (s.kind != ShelfKind::floor && !clearSpanAt(s, x, 0.5 * m.width, avoid)) continue;
            // Among the shelves the vehicle would reach, the highest is met first, matching the
            // choice made in fall.
            if (!best || s.y > best->y) {
                best = &s;
                bestX = x;
                bestT = t;
            }
        }
        if (!best) return std::nullopt;
        a.shelf = best->id;
        // Set back by the fall time at cruising speed, as in the enter state, so the reported
        // vehicle arrives at the landing point when the real one does.
        a.vehicle.at = {bestX - bestT * B * sign, best->y};
        a.from = bestX;
        break;
    }
    }
    a.vehicle.width = m.width;
    a.vehicle.sign = sign;
    return a;
}

// MARK: The idle cover

std::optional<Plow::Front> Plow::front() const {
    // A manual or reduced cover reports no front, nor does a stage without height.
    if (!cover || cover->manual || cover->reduced || !(stage.height > 0)) return std::nullopt;
    const Cover& c = *cover;
    Front f;
    switch (c.phase) {
    case Cover::Phase::resting:
        // 40 points above the stage top stands for a stage that is completely covered.
        f.crest = c.size.height + 40;
        break;
    case Cover::Phase::clearing:
        // Column 180 stands for the whole crest; if the list is too short, the covered value is
        // used.
        f.crest = c.top.size() > 180 ? c.top[180] : c.size.height + 40;
        break;
    case Cover::Phase::rising:
        f.crest = c.risingCrest(180);
        break;
    }
    f.resting = c.phase == Cover::Phase::resting;
    f.clearing = c.phase == Cover::Phase::clearing;
    f.slept = c.slept;
    f.age = c.age;
    if (auto d = c.digger(c.size)) {
        f.digger = Vehicle{d->at, d->width, d->right ? 1.0 : -1.0};
        f.lane = d->lane;
    }
    f.since = c.age - c.start(0);
    f.tempo = c.tempo;
    const CGFloat w = c.diggerWidth();
    f.entry = -0.198 * w;
    f.speed = (c.size.width + 1.3 * w) / 2;
    return f;
}

void Plow::beginIdleBlanket(const SceneFrame& frame, bool fastPreview) {
    // Ends a run in progress first, which keeps a run and a cover from existing together. It also
    // happens when the stage turns out to have no area.
    clear();
    if (!(frame.size.width > 0) || !(frame.size.height > 0)) return;
    stage = frame.size;
    lowPower = frame.lowPower;
    cover = Cover::make(frame.size, fastPreview, frame.reducedMotion, frame.scale);
}

void Plow::wakeIdleBlanket(const SceneFrame& frame) {
    // Waking twice has no effect, because a cover already clearing is left alone.
    if (!cover || cover->phase == Cover::Phase::clearing) return;
    if (!(frame.size.height > 0)) {
        clear();
        return;
    }
    cover->wake(frame);
    // With the plow disabled no digger may run, so the woken cover goes straight to its fade, as
    // in setEnabled.
    if (!enabled_ && !cover->reduced) {
        cover->reduced = true;
        cover->tempo = 1;
        cover->age = 0;
        cover->hurried = false;
    }
}

void Plow::stepCover(const SceneFrame& frame, SnowPack& pack) {
    // This reference dies when clear resets the cover, so each clear below is followed by a
    // return.
    Cover& c = *cover;
    if (frame.size != c.size) {
        clear(); // a cover is never rescaled
        return;
    }
    const CGFloat dt = frame.dt;
    // Reduced motion switched on midway: a clearing cover starts its fade from age 0, while a
    // rising or resting one is marked as fully begun.
    if (frame.reducedMotion && !c.reduced) {
        c.reduced = true;
        if (c.phase == Cover::Phase::clearing) {
            c.tempo = 1;
            c.age = 0;
            c.hurried = false;
        } else {
            c.begun = 1;
        }
    }
    // A hurried cover speeds up gradually: from tempo 1, a frame of 1/60 second adds 1.1 / 12,
    // about 0.09.
    if (c.hurried && !c.reduced) c.tempo += (2.1 - c.tempo) * std::min(5 * dt, 1.0);

    // Up to the first lane the clearing clock runs in real time; after that it runs at the tempo,
    // but no slower than real time.
    if (c.phase == Cover::Phase::clearing)
        c.age += !c.reduced && c.age < Cover::firstLane ? dt : std::max(c.tempo, 1.0) * dt;
    else
        c.age += dt;
    // The small tolerance absorbs rounding in the summed time steps, so the change is not delayed
    // by a frame.
    if (c.phase == Cover::Phase::rising && c.age >= c.risingTime() - 1e-9) {
        c.phase = Cover::Phase::resting;
        c.age = 0;
        c.top.assign(Cover::columns, c.size.height + 40);
    }
    if (c.phase != Cover::Phase::clearing) return;
    if (c.reduced) {
        if (c.age >= Cover::fadeTime) clear();
        return;
    }
    // Lane 0 is dug last; then the snow left above the tunnels falls past the bottom.
    const CGFloat t = c.collapse();
    // The limit is the free-fall time over the stage height plus 60 points, with 0.16 seconds to
    // spare.
    if (std::max(0.0, t) > std::sqrt(2 * (c.size.height + 60) / Cover::roofFall) + 0.16) {
        clear();
        return;
    }
    // Low power skips the thrown snow and with it the snow the falling roofs would pour onto
    // shelves; the clearing itself goes on.
    if (lowPower) return;
    if (auto d = c.digger(frame.size)) dig(c, *d, dt);
    if (t > 0) collapse(c, dt, pack);
}

// The digger's spray, the clumps it kicks back and the crumbs from the roof behind it.
void Plow::dig(const Cover& c, const Cover::Digger& dg, CGFloat dt) {
    const CGFloat d = dg.right ? 1 : -1, x = dg.at.x, y = dg.at.y, w = dg.width, s = scale;
    const CGFloat W = c.size.width;
    auto room = [&] { return bits.size() < bitLimit; };
    auto finish = [&](Bit& b) {
        b.angle = 6.28 * random.next();
        b.spin = 18 * random.next() - 9;
        b.look = placement::index(4.99 * random.next(), 0, 4);
        bits.push_back(b);
    };
    for (int k = 0; k < 2; ++k) {
        // Two tries per frame, each averaging 24 chunks per second at tempo 1 while frames are
        // short.
        if (!(random.next() < 24 * c.tempo * dt)) continue;
        const CGFloat u1 = random.next(), u2 = random.next();
        const CGFloat speed = 30 + 230 * random.next(), lift = 50 + 250 * random.next();
        const CGFloat radius = 2.2 + 5.2 * random.next();
        // The room test follows the five draws, so a full list skips only the three draws made in
        // finish.
        if (!room()) continue;
        Bit b;
        b.at = {x + (0.45 - 0.08 * u1) * w * d, y + (0.1 + 0.24 * u2) * w};
        b.v = {-speed * d, lift};
        b.r = radius * s;
        b.life = 1.6;
        // Ties the chunk to the tunnel's floor, so stepBits does not look for a shelf under it.
        b.floor = y;
        b.from = b.at.y;
        finish(b);
    }
    if (random.next() < 46 * c.tempo * dt) {
        const CGFloat u1 = random.next();
        const CGFloat speed = 30 + 140 * random.next(), lift = 40 + 130 * random.next();
        const CGFloat radius = 0.9 + 1.7 * random.next();
        if (room()) {
            Bit b;
            b.at = {x - (0.62 * u1 - 0.2) * w * d, y + 3};
            b.v = {-speed * d, lift};
            b.r = radius * s;
            b.life = 1.0;
            b.floor = y;
            b.from = y + 3;
            finish(b);
        }
    }
    if (random.next() < 40 * c.tempo * dt) {
        // Crumbs fall from 0.2 digger widths ahead of the centre to 2.4 behind it.
        const CGFloat cx = x - (2.6 * random.next() - 0.2) * w * d;
        if (0 < cx && cx < W) {
            const CGFloat vx = 28 * random.next() - 14, radius = 0.9 + 2.3 * random.next();
            if (room()) {
                const CGFloat ry = c.roof(dg.lane, cx);
                Bit b;
                b.at = {cx, ry - 2};
                b.v = {vx, 0};
                b.r = radius * s;
                b.life = 1.4;
                b.floor = y;
                b.from = ry - 2;
                finish(b);
            }
        }
    }
}

// The roofs falling in: chunks from them, and snow landing on the shelves they fall onto.
void Plow::collapse(const Cover& c, CGFloat dt, SnowPack& pack) {
    const CGFloat W = c.size.width, H = c.size.height, lh = c.laneHeight(), s = scale;
    const CGFloat t = c.collapse();
    for (int k = 0; k < 4; ++k) {
        if (!(random.next() < 46 * dt)) continue;
        const CGFloat x = random.next() * W;
        // Subtracting 0.01 keeps the scaled draw below the number of active lanes.
        const int row = placement::index(random.next() * (c.active - 0.01), 0, c.active - 1);
        const CGFloat ry = c.roof(row, x);
        if (!(ry > -10 && ry < H && ry >= -0.4 * lh)) continue;
        const CGFloat vx = 100 * random.next() - 50, radius = 1.4 + 5.6 * random.next();
        if (bits.size() >= bitLimit) continue;
        Bit b;
        b.at = {x, ry - 6};
        // Chunks leave faster as the collapse goes on, reaching the cap of 900 at about 0.43
        // seconds. They have no floor of their own, so they can land on shelves and add snow.
        b.v = {vx, -std::min(170 + 1700 * t, 900.0)};
        b.r = radius * s;
        b.life = 1.4;
        b.from = ry - 6;
        b.angle = 6.28 * random.next();
        b.spin = 18 * random.next() - 9;
        b.look = placement::index(4.99 * random.next(), 0, 4);
        bits.push_back(b);
    }
    for (const Shelf& shelf : shelves) {
        if (!(shelf.y < H - 40)) continue;
        for (const ClosedRange& span : shelf.spans) {
            // Each span gets its own chance, about 5 landings per second, so a shelf split into
            // several spans is tried more often.
            if (!(random.next() < 5 * dt)) continue;
            const CGFloat lo = std::max(span.lower, 0.0), hi = std::min(span.upper, W);
            const CGFloat x = lo + (hi - lo) * random.next();
            for (int row = 0; row < c.active; ++row) {
                const CGFloat ry = c.roof(row, x);
                // Lanes whose roof has already dropped below the stage are skipped; the first roof
                // within 46 points of the shelf ends the search.
                if (ry < -0.4 * lh) continue;
                if (!(std::abs(ry - shelf.y) <= 46)) continue;
                // The puff limit also holds back the poured snow: with 9 puffs alive, nothing is
                // added to the shelf.
                if (puffs.size() < landingPuffs) {
                    puffs.push_back({{x, shelf.y}, 0, 0.8 + 0.7 * random.next()});
                    pack.pour(shelf.id, x, 160);
                }
                break;
            }
        }
    }
}

} // namespace kestrove
