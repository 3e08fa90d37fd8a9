// The tree's place: its home, seats on shelves, riding a window, regrowth; and its step with the pointer,
// carrying, throwing, falling and flying.
#include "visitors/holiday/ChristmasTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "visitors/folk/Snowfolk.h"
#include "visitors/holiday/HolidayQuads.h"

namespace kestrove {

using holiday::stepOf;
using holiday::turned;
using State = ChristmasTree::State;

namespace {

constexpr CGFloat inf = std::numeric_limits<CGFloat>::infinity();

bool meetsAny(const std::vector<CGRect>& rects, const CGRect& r) {
    return std::any_of(rects.begin(), rects.end(), [&](const CGRect& a) { return a.intersects(r); });
}

// The result points into the frame's shelves, so it holds just as long as that list stays
// unchanged. Keep the id or a copy across frames.
const Shelf* find(const SceneFrame& frame, uint64_t id) {
    for (const Shelf& s : frame.shelves)
        if (s.id == id) return &s;
    return nullptr;
}

// A spring at rest at 0.
void relax(Spring& s, CGFloat stiffness, CGFloat damping) {
    s = Spring{0, 0, stiffness, damping};
}

// The tree's outline when it flies: five points around its centre, in units.
constexpr CGPoint hull[] = {{-20, -118}, {20, -118}, {-74, -58}, {74, -58}, {0, 112}};

} // namespace

ChristmasTree::Pieces ChristmasTree::Pieces::painted() {
    return {TreeArt::boughs(), &TreeArt::pot(), TreeArt::baubles(), &TreeArt::star()};
}

// Sparks and puffs are checked against these capacities before they are added, so they do not
// reallocate while the tree moves. The scratch lists may still grow past their reserve.
ChristmasTree::ChristmasTree() {
    sparks.reserve(sparkCapacity);
    debris.reserve(debrisCapacity);
    puffs.reserve(puffCapacity);
    covers.reserve(16);
    order_.reserve(16);
    open_.reserve(8);
    cut_.reserve(8);
}

ChristmasTree::ChristmasTree(const Cast& c, Pieces p) : ChristmasTree() {
    cast = &c;
    pieces = p;
}

// Maps a picture pixel, y down, to the screen, y up, with pixel (84.5, 250) standing on the foot.
// A squash of 0.1 makes the tree 1.06 times as wide and 0.9 times as high. Sway is limited at home
// but not in flight, where the same value holds the full turning angle.
CGPoint ChristmasTree::world(CGPoint px) const {
    if (!foot) return {0, 0};
    CGFloat h = sway.value;
    if (state == State::home) h = std::clamp(h, -0.13, 0.13);
    const CGFloat q = std::clamp(squash.value, -0.09, 0.12);
    const CGFloat c = std::max(grow.value, 0.01) * unit;
    const CGFloat a = (1 + 0.6 * q) * (px.x - 84.5) * c, b = (1 - q) * (250 - px.y) * c;
    return *foot + slip + turned({a, b}, h);
}

// A Dock at height 0, at 230 or above, or without spans counts as absent, both as a seat and as an
// obstacle.
const Shelf* ChristmasTree::shownDock(const SceneFrame& frame) const {
    for (const Shelf& s : frame.shelves)
        if (s.kind == ShelfKind::dock && s.y > 0 && s.y < 230 && !s.spans.empty()) return &s;
    return nullptr;
}

// Strict test for a place the tree picks by itself: inside the display, on one span, clear of
// avoided areas, snowmen and, given `dockTest`, the Dock. The negated comparisons also turn away
// NaN.
bool ChristmasTree::fits(const SceneFrame& frame, const Snowfolk& folk, const Box& b,
                         std::span<const ClosedRange> spans, const Shelf* dockTest) const {
    if (!(b.x0 >= 0) || !(b.x1 <= frame.size.width) || !(b.y1 <= frame.size.height)) return false;
    // Both ends must lie in the same span; a box bridging a gap between two spans fails.
    if (!std::any_of(spans.begin(), spans.end(),
                     [&](const ClosedRange& r) { return r.contains(b.x0) && r.contains(b.x1); }))
        return false;
    if (meetsAny(frame.avoid, CGRect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0))) return false;
    // Room beside the snowmen.
    const CGFloat s = scale, fs = folk.scale;
    const CGRect grown(b.x0 - 10 * s, b.y0 - 5 * s, b.x1 - b.x0 + 20 * s, b.y1 - b.y0 + 10 * s);
    for (const Snowfolk::Resident* r : folk.residents) {
        // Skips snowmen that are occluded, and those without three parts unless they are being
        // assembled.
        if (!(r->parts == 3 || r->assembling) || r->occluded) continue;
        if (grown.intersects(CGRect(r->x - 72 * fs, r->y, 144 * fs, 186 * fs))) return false;
    }
    if (dockTest)
        for (const ClosedRange& d : dockTest->spans)
            if (d.lower <= b.x1 && b.x0 <= d.upper) return false;
    return true;
}

bool ChristmasTree::fitsHome(const SceneFrame& frame, const Snowfolk& folk, CGFloat x, CGFloat y,
                             std::span<const ClosedRange> spans, const Shelf* dockTest) const {
    const CGFloat u = unit;
    return fits(frame, folk, {x - 96 * u, x + 96 * u, y, y + 254 * u}, spans, dockTest);
}

// Finds the allowed centre nearest to x on one shelf, or nothing. The pot needs 31 units to each
// side within a span, the boughs 78 units to the display's sides. On the Dock and on windows the
// tree may shift by no more than `reach`; on the floor it may go as far as it must.
std::optional<CGFloat> ChristmasTree::seat(const SceneFrame& frame, const Shelf& on, CGFloat x) {
    const CGFloat s = scale, u = unit, W = frame.size.width;
    const CGFloat half = 31 * u, edge = 78 * u;
    const Shelf* dock = shownDock(frame);
    CGFloat reach = inf;
    std::span<const ClosedRange> spans = on.spans;
    if (on.kind == ShelfKind::dock) {
        if (!dock || dock->id != on.id) return std::nullopt;
        reach = 8 * s + 31 * u;
    } else if (on.kind == ShelfKind::window) {
        if (!(on.width >= 150 * s)) return std::nullopt;
        reach = 8 * s + 31 * u;
    } else {
        // The floor, with the Dock's spans cut out.
        open_.assign(on.spans.begin(), on.spans.end());
        if (dock) {
            // Each Dock span splits the floor pieces it touches. A floor of 0...1200 with a Dock
            // at 400...800 leaves 0...400 and 800...1200.
            for (const ClosedRange& d : dock->spans) {
                cut_.clear();
                for (const ClosedRange& p : open_) {
                    if (!(d.lower <= p.upper && p.lower <= d.upper)) {
                        cut_.push_back(p);
                        continue;
                    }
                    if (p.lower < d.lower) cut_.push_back({p.lower, d.lower});
                    if (d.upper < p.upper) cut_.push_back({d.upper, p.upper});
                }
                open_.swap(cut_);
            }
        }
        // A view of open_, not a copy, so open_ must stay unchanged until the search below is
        // done.
        spans = open_;
    }
    std::optional<CGFloat> best;
    for (const ClosedRange& span : spans) {
        // With unit 0.415 the pieces 0...400 and 800...1200 allow centres from 32.4 to 387.1 and
        // from 812.9 to 1167.6. For x = 500 the result is 387.1, the nearer of the two.
        const CGFloat lo = std::max(span.lower + half, edge), hi = std::min(span.upper - half, W - edge);
        if (!(hi >= lo)) continue;
        auto consider = [&](CGFloat c) {
            if (!(c >= lo && c <= hi) || !(std::abs(c - x) <= reach)) return;
            // Strictly nearer, so on a tie the earlier candidate stays.
            if (best && !(std::abs(c - x) < std::abs(*best - x))) return;
            if (meetsAny(frame.avoid, CGRect(c - 78 * u, on.y, 156 * u, 226 * u))) return;
            best = c;
        };
        consider(std::clamp(x, lo, hi));
        for (const CGRect& r : frame.avoid) {
            // When the nearest spot is blocked, the next best lies right beside an avoided area:
            // half the tree's width away plus one point, so the two do not touch.
            consider(r.minX() - edge - 1);
            consider(r.maxX() + edge + 1);
        }
    }
    return best;
}

void ChristmasTree::stand(const Shelf& on, CGFloat x) {
    const CGPoint to{x, on.y};
    const CGPoint from = foot.value_or(to);
    // Drawing uses foot + slip, so adding the jump here leaves the picture where it was. update()
    // then lets slip die away. The old foot has to be read before it is overwritten.
    slip = slip + (from - to); // the drawn tree eases to its new place
    foot = to;
    shelf = on.id;
    ledge = on;
    // From now on upkeep() lets the tree follow this shelf instead of looking for a home by
    // itself.
    custom = true;
    perch = x - on.x;
    // Survives a shattering, so that sprout() can grow the next tree on the same spot.
    rest = Rest{on.id, perch};
    crowded = 0;
    state = State::home;
    layer = on.kind == ShelfKind::window ? std::optional<int>(on.zIndex) : std::nullopt;
}

void ChristmasTree::addPuff(CGPoint at, CGFloat age, CGFloat size, CGFloat angle, bool front) {
    if (puffs.size() < puffCapacity) puffs.push_back({at, age, size, angle, front});
}

void ChristmasTree::land(const Shelf& on, CGFloat x, CGFloat speed) {
    stand(on, x);
    velocity = {};
    // Back to the firm spring, since carrying uses a softer one. The current lean is kept and
    // swings out.
    sway.stiffness = 94;
    sway.damping = 5.6;
    if (still) {
        slip = {};
        return;
    }
    // A harder landing squashes more, up to a limit: a fall at 820 gives 1.6 + 2.2, setting down
    // at 150 about 2.2.
    squash.speed = 1.6 + std::min(speed / 260, 2.2);
    addPuff({x, on.y}, 0, 0.15 + std::min(speed / 9000, 0.07), 0, false);
}

void ChristmasTree::liftOff() {
    foot.reset();
    shelf.reset();
    grip.reset();
    handDown = false;
    relax(sway, 94, 5.6);
}

// Runs each frame for a tree nobody has placed. It keeps the current home while that fits, else
// takes the first free place, and leaves the tree without a foot when there is none, so the next
// frame tries again.
void ChristmasTree::settle(const SceneFrame& frame, const Snowfolk& folk) {
    layer.reset();
    const CGFloat W = frame.size.width, s = scale, u = unit;
    const Shelf* dock = shownDock(frame);
    const std::array<ClosedRange, 1> floor{ClosedRange{0, std::max(W, 0.0)}};

    // Keep the home it has while it still fits.
    if (foot) {
        // Shelf id 0 stands for the floor here; a tree on another id is tested against the Dock.
        if (!shelf || *shelf != 0) {
            if (dock && fitsHome(frame, folk, foot->x, dock->y, dock->spans, nullptr)) {
                foot = CGPoint{foot->x, dock->y};
                shelf = dock->id;
                return;
            }
        } else if (fitsHome(frame, folk, foot->x, 0, floor, dock)) {
            foot = CGPoint{foot->x, 0};
            shelf = 0;
            return;
        }
    }
    liftOff();

    // The floor from the corner away from the Dock, then the Dock.
    const bool fromRight = dock && dock->x + dock->width / 2 < W / 2;
    // Tries 64, 150, 236, 322 and 408 times s from the preferred side, each followed by its mirror
    // image at the other side.
    for (int j = 0; j < 5; ++j) {
        CGFloat X = (64 + 86 * j) * s;
        if (fromRight) X = W - X;
        for (CGFloat x : {X, W - X}) {
            if (!fitsHome(frame, folk, x, 0, floor, dock)) continue;
            foot = CGPoint{x, 0};
            shelf = 0;
            return;
        }
    }
    if (!dock) return;
    for (const ClosedRange& span : dock->spans) {
        // 110 units from a span's end leave room for the 96 units that fitsHome() asks for on each
        // side.
        for (CGFloat x : {span.lower + 110 * u, span.upper - 110 * u}) {
            if (!fitsHome(frame, folk, x, dock->y, dock->spans, nullptr)) continue;
            foot = CGPoint{x, dock->y};
            shelf = dock->id;
            return;
        }
    }
}

// Starts a new tree, on the remembered seat if its shelf is still there and has room, else
// wherever settle() finds a home. The foot is emptied first, so stand() sees no jump and the tree
// does not slide in from its old place.
void ChristmasTree::sprout(const SceneFrame& frame, const Snowfolk& folk) {
    custom = false;
    foot.reset();
    shelf.reset();
    state = State::home;
    veil = 1;
    slip = {};
    velocity = {};
    relax(sway, 94, 5.6);
    bool seated = false;
    if (rest)
        if (const Shelf* on = find(frame, rest->shelf))
            if (auto x = seat(frame, *on, on->x + rest->perch)) {
                stand(*on, *x);
                seated = true;
            }
    if (!seated) {
        rest.reset();
        settle(frame, folk);
    }
    if (foot && !still) {
        // Starts tiny; springs() pulls the size to 1. With reduced motion the tree is there at
        // full size at once.
        grow.value = 0.04;
        grow.speed = 0;
        addPuff(*foot, 0, 0.26, 0, true);
    }
}

void ChristmasTree::clear() {
    foot.reset();
    shelf.reset();
    grip.reset();
    rest.reset();
    ledge.reset();
    layer.reset();
    state = State::home;
    smash = custom = handDown = false;
    // Far enough back that a first press at time 0 does not pass for the second of a double tap.
    tappedAt = -10;
    covers.clear();
    crowded = 0;
    veil = 1;
    flare = 0;
    slip = velocity = {};
    relax(sway, 94, 5.6);
    squash.value = squash.speed = 0;
    grow.value = 1;
    grow.speed = 0;
    sparks.clear();
    debris.clear();
    puffs.clear();
}

void ChristmasTree::detach() {
    // The fall starts where the tree is drawn, so a slide still under way goes into the foot
    // before slip is cleared.
    if (foot) *foot = *foot + slip;
    slip = {};
    shelf.reset();
    state = State::falling;
    velocity = {};
    ledge.reset();
    grip.reset();
    crowded = 0;
    handDown = false;
    covers.clear();
    sway.stiffness = 94;
    sway.damping = 5.6;
}

// Keeps a placed tree on its shelf as that moves, resizes or disappears, and drops it when it can
// no longer stay. Shelves are looked up by id every frame, and `ledge` holds the last frame's copy
// to compare with.
void ChristmasTree::upkeep(const SceneFrame& frame, const Snowfolk& folk, CGFloat dt) {
    if (!custom) {
        settle(frame, folk);
        return;
    }
    if (!foot || !shelf) {
        detach();
        return;
    }
    const Shelf* on = find(frame, *shelf);
    if (!on) {
        detach();
        return;
    }
    const CGFloat s = scale, u = unit, W = frame.size.width, H = frame.size.height;
    const Shelf& S = *on;
    const Shelf* dock = shownDock(frame);
    if (S.kind == ShelfKind::dock && (!dock || dock->id != S.id)) {
        detach();
        return;
    }
    if (S.kind == ShelfKind::floor && dock) {
        const CGFloat a = foot->x - 31 * u, b = foot->x + 31 * u;
        const bool touches = std::any_of(dock->spans.begin(), dock->spans.end(),
                                         [&](const ClosedRange& d) { return d.lower <= b && a <= d.upper; });
        if (touches) {
            // A Dock came up over the tree: onto it, or beside it on the floor.
            if (auto x = seat(frame, *dock, foot->x))
                stand(*dock, *x);
            else if (auto y = seat(frame, S, foot->x))
                stand(S, *y);
            return;
        }
    }

    // A window resized from its left edge leaves the tree in place; otherwise it rides the left edge.
    const Shelf& old = ledge ? *ledge : S;
    // Example: a window goes from x 100, width 600 to x 150, width 550. Its right edge stays at
    // 700, so a perch of 200 becomes 150 and the tree stays at 300.
    if (S.width != old.width && std::abs(S.x + S.width - (old.x + old.width)) <= 1) perch -= S.x - old.x;
    CGFloat X = S.x + perch;
    if (S.kind != ShelfKind::floor) {
        const CGFloat m = S.kind == ShelfKind::dock ? 5 : 8;
        const CGFloat lo = S.x + m + 31 * u, hi = S.x + S.width - m - 31 * u;
        const CGFloat height = S.bounds ? S.bounds->height() : 0,
                      before = old.bounds ? old.bounds->height() : 0;
        // Width and height both dropping this much in one step throws the tree off, even if it
        // would still fit.
        const bool shrinking = S.width < 0.86 * old.width && height < 0.9 * before;
        // Up to 30 s past the usable range the tree is pushed back inside by the clamp below;
        // farther out it falls.
        if (!(hi > lo) || !(X > lo - 30 * s && X < hi + 30 * s) || shrinking) {
            detach();
            return;
        }
        X = std::clamp(X, lo, hi);
    }
    const CGFloat dx = S.x - old.x; // the move since the last frame, before the ledge is retaken
    perch = X - S.x;
    rest = Rest{S.id, perch};
    // `old` may refer to ledge itself, so comparisons with the last frame have to be finished
    // before this line.
    ledge = S;
    foot = CGPoint{X, S.y};
    layer = S.kind == ShelfKind::window ? std::optional<int>(S.zIndex) : std::nullopt;
    covers.clear();
    if (S.kind != ShelfKind::window) return;

    // Lower zIndex means nearer to the viewer. touchArea() refuses points under these windows.
    for (const Shelf& w : frame.shelves)
        if (w.kind == ShelfKind::window && w.zIndex < S.zIndex && w.bounds) covers.push_back(*w.bounds);
    CGFloat ceiling = H;
    // An avoided area that touches the display's top and spans at least 0.8 of its width lowers
    // the ceiling to its bottom edge.
    for (const CGRect& r : frame.avoid)
        if (r.maxY() >= H - 1 && r.width() >= 0.8 * W) ceiling = std::min(ceiling, r.minY());
    if (foot->y + 200 * u > ceiling) {
        // The tree falls after more than 0.45 s without headroom, so a window that just brushes
        // the ceiling keeps it.
        crowded += dt;
        if (crowded > 0.45) {
            detach();
            return;
        }
    } else {
        crowded = 0;
    }
    // tanh limits the push however fast the window jumps. At 900 points a second it is 0.76 x 9 x
    // dt; dt > 0 guards the division.
    if (!still && dt > 0 && dx != 0)
        sway.speed += std::tanh(dx / dt / 900) * 9 * dt; // a moving window rocks it
}

void ChristmasTree::veiling(const SceneFrame& frame, CGFloat dt) {
    const CGFloat u = unit;
    // Needed for placed trees, which may ride a window beneath an avoided area; settle() keeps the
    // others clear by itself.
    const bool hidden = custom && state == State::home && foot &&
                        meetsAny(frame.avoid, CGRect(foot->x - 70 * u, foot->y + 2, 140 * u, 190 * u));
    veil = clamp01(veil + (hidden ? -dt : dt) / 0.2);
}

bool ChristmasTree::press(CGPoint at) {
    if (!foot || !touchArea(at)) return false;
    // A second press within half a second of a tap breaks the tree. Just a flag is set, because
    // shatter() needs the snowfolk, which update() has at hand.
    if (time - tappedAt < 0.5) {
        smash = true;
        return true;
    }
    grip = Grip{at, at, false, HandVelocity{}, at - *foot, {}};
    handDown = true;
    return true;
}

std::optional<CGRect> ChristmasTree::touchArea(CGPoint at) const {
    if (state != State::home || grip || !(veil > 0.5) || !foot) return std::nullopt;
    for (const CGRect& c : covers)
        if (c.contains(at)) return std::nullopt;
    const CGFloat u = unit;
    const CGFloat h = (at.y - foot->y) / u;
    // The width follows the outline at the touched height: 30 units for the pot, then a cone from
    // about 80 units at height 44 to 59 at height 100, and no less than 19 near the tip.
    const CGFloat half = (h < 44 ? 30 : std::max(96 - 0.37 * h, 19.0)) * u;
    const CGRect box(foot->x - half, foot->y, 2 * half, 234 * u);
    if (!box.contains(at)) return std::nullopt;
    return box;
}

// The exact comparison of grow.value with 1 can come true because springs() snaps it there.
bool ChristmasTree::isLively() const {
    return grip || smash || state == State::held || state == State::falling || state == State::flying ||
           !debris.empty() || !sparks.empty() || !puffs.empty() || grow.value != 1 ||
           std::abs(sway.speed) > 0.02;
}

// Sorts indices, highest shelf first, with equal heights in frame order. They fit this frame's
// shelves alone, so callers sort again right before use.
void ChristmasTree::byHeight(const SceneFrame& frame) {
    order_.resize(frame.shelves.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(),
                     [&](size_t a, size_t b) { return frame.shelves[a].y > frame.shelves[b].y; });
}

// Scale, unit and `still` come first because the steps below read them. A pending smash is carried
// out before the grip, and a release handled there takes its first step of falling or flying in
// the same frame.
void ChristmasTree::update(const SceneFrame& frame, Snowfolk& folk, CGFloat beat) {
    scale = holiday::sizeFactor(frame.scale);
    unit = scale * 108 / 260;
    time = frame.time;
    still = frame.reducedMotion;
    pulse = still ? 0 : clamp01(beat);
    const CGFloat dt = stepOf(frame.dt);

    particles(frame, dt);

    if (frame.pointer.doubleClicked && grip && !grip->moved) smash = true;
    if (smash && state == State::home && foot) shatter(*foot, {0, 1}, folk);
    smash = false;

    if (grip) handle(frame, folk, dt);

    switch (state) {
    case State::held:
        break;
    case State::falling:
        fallStep(frame, folk, dt);
        break;
    case State::flying:
        fly(frame, folk, dt);
        break;
    case State::gone:
        pause -= dt;
        // The next tree waits for the pause and for the last piece of debris to go.
        if (pause <= 0 && debris.empty()) sprout(frame, folk);
        break;
    case State::home:
        upkeep(frame, folk, dt);
        break;
    }
    veiling(frame, dt);

    if (std::abs(slip.dx) + std::abs(slip.dy) < 0.05)
        slip = {};
    else
        slip = slip * std::exp(-15 * dt);
    const CGFloat target = state == State::held && !still ? 1 : 0;
    flare += (target - flare) * std::min(7 * dt, 1.0);
    springs(dt);
}

void ChristmasTree::handle(const SceneFrame& frame, Snowfolk& folk, CGFloat dt) {
    // A reference into `grip`: once that is reset, g is dead, so the values needed later are
    // copied out first.
    Grip& g = *grip;
    const CGFloat s = scale, u = unit, W = frame.size.width;
    // With the pointer outside, the hand stays at its last known place.
    const CGPoint hand = frame.pointer.isInside ? frame.pointer.point : g.last;
    if (handDown || hand != g.last) g.hand.sample(g.last, hand, dt);
    const bool down = handDown && (frame.pointer.leftDown || frame.pointer.primaryDown);

    if (!g.moved && distance(hand, g.start) > 6) {
        // Lifted: drawn in front of every window, swinging from the hand.
        layer = 0;
        shelf.reset();
        slip = {};
        state = State::held;
        ledge.reset();
        covers.clear();
        // The hand is already more than 6 points away when lifting starts. Slack takes up that
        // distance and fades, so the tree does not jump.
        g.slack = g.start - hand;
        sway.stiffness = 46;
        sway.damping = 4.4;
        g.moved = true;
    }
    if (!g.moved) {
        if (down) {
            g.last = hand;
            return;
        }
        // A tap: a wobble away from the tapped side and a spark from every bulb.
        const CGPoint start = g.start;
        grip.reset();
        handDown = false;
        if (!foot) return;
        // Starts the half second in which another press counts as a double tap.
        tappedAt = time;
        if (folk.onTick) folk.onTick();
        if (still) return;
        sway.speed = foot->x > start.x ? -1.5 : 1.5;
        for (size_t i = 0; i < bulbs.size() && sparks.size() < sparkCapacity; ++i) {
            const CGFloat side = random.range(14, 62), up = random.range(46, 118);
            const CGFloat life = random.range(0.6, 1.0), r = random.range(3, 5.4);
            const bool pale = random.next() < 0.5;
            sparks.push_back(
                {world(bulbs[i]), {(i % 2 ? -side : side) * s, up * s}, 0.03, life, r * s, pale});
        }
        return;
    }

    // Carried: the foot hangs from the hand and swings with its motion.
    g.slack = g.slack * std::exp(-18 * dt);
    if (still) {
        sway.value = sway.speed = 0;
    } else {
        // Held above 78 units the foot trails behind the hand, held lower the top does, hence the
        // opposite signs. tanh keeps the lean's target within 0.3 or 0.21.
        const CGFloat k = g.hold.dy > 78 * u ? -0.3 : 0.21;
        sway.step(dt, std::tanh(g.hand.v.dx / 620) * k);
        sway.value = std::clamp(sway.value, -0.44, 0.44);
    }
    const CGFloat th = sway.value, cs = std::cos(th), sn = std::sin(th);
    // The grabbed point stays under the hand: this is hand + slack minus the hold offset turned by
    // th. The inner max in the next line keeps the limits in order on a very narrow display.
    CGFloat x = hand.x + g.slack.dx - cs * g.hold.dx + sn * g.hold.dy;
    x = std::min(std::max(x, 34 * u), std::max(W - 34 * u, 34 * u));
    foot = CGPoint{x, std::max(hand.y + g.slack.dy - sn * g.hold.dx - cs * g.hold.dy, 0.0)};
    if (down) {
        g.last = hand;
        return;
    }

    // Let go: thrown when fast, else set down on the highest shelf under it that has room.
    const CGVector v = g.hand.v;
    grip.reset();
    handDown = false;
    if (length(v) >= 330 && !still) {
        state = State::flying;
        // The added 130 lifts each throw a little. The spin rolls the tree the way it flies: 1000
        // to the right gives -7.5.
        velocity = {std::clamp(v.dx, -1450.0, 1450.0), std::clamp(v.dy, -900.0, 960.0) + 130};
        spin = std::clamp(-0.0075 * velocity.dx, -8.5, 8.5);
        trail = 0;
        layer = 0;
    } else if (!setDown(frame, hand)) {
        detach();
    }
}

bool ChristmasTree::setDown(const SceneFrame& frame, CGPoint hand) {
    const CGFloat s = scale, u = unit;
    byHeight(frame);
    for (size_t i : order_) {
        const Shelf& on = frame.shelves[i];
        // Accepts shelves from 3 points below the foot up to 34 s above it, or up to the hand if
        // that is higher, but then at most 150 units. Lower shelves are left to fallStep().
        if (!(foot->y - 3 <= on.y && on.y <= std::max(foot->y + 34 * s, std::min(foot->y + 150 * u, hand.y))))
            continue;
        if (auto x = seat(frame, on, foot->x)) {
            land(on, *x, 150);
            return true;
        }
    }
    return false;
}

void ChristmasTree::fallStep(const SceneFrame& frame, const Snowfolk& folk, CGFloat dt) {
    if (!foot) {
        state = State::home;
        custom = false;
        return;
    }
    const CGFloat s = scale;
    velocity.dy = std::max(velocity.dy - 1050 * dt, -820.0);
    const CGFloat y = foot->y + velocity.dy * dt;
    byHeight(frame);
    for (size_t i : order_) {
        const Shelf& on = frame.shelves[i];
        // A shelf catches the foot when this step crosses its top, with one point of tolerance.
        // The floor catches it even if the foot began below.
        if (!(y <= on.y) || !(on.y <= foot->y + 1 || on.kind == ShelfKind::floor)) continue;
        if (auto x = seat(frame, on, foot->x)) {
            // Starts the landing at most 4 s under the shelf; stand() turns the difference into
            // slip, so the tree eases up rather than snapping.
            foot = CGPoint{foot->x, std::max(y, on.y - 4 * s)};
            land(on, *x, -velocity.dy);
            return;
        }
    }
    foot->y = y;
    // Nothing took the tree. The remembered seat is dropped and a new tree looks for its own home.
    if (y < -20) {
        rest.reset();
        sprout(frame, folk);
    }
}

// Moves and spins the tree about its centre, 118 units above the foot, and shatters it at the
// first side or shelf it meets. The five hull points stand in for the outline.
void ChristmasTree::fly(const SceneFrame& frame, Snowfolk& folk, CGFloat dt) {
    if (!foot) {
        state = State::home;
        custom = false;
        return;
    }
    const CGFloat s = scale, u = unit, W = frame.size.width;
    CGFloat th = sway.value;
    // Captures th by reference, so the second call below measures the hull at its new angle.
    auto lowest = [&](CGPoint c, CGFloat& left, CGFloat& right) {
        CGFloat low = inf;
        left = inf;
        right = -inf;
        for (const CGPoint& p : hull) {
            const CGPoint q = c + turned({p.x * u, p.y * u}, th);
            low = std::min(low, q.y);
            left = std::min(left, q.x);
            right = std::max(right, q.x);
        }
        return low;
    };
    CGPoint C = *foot + turned({0, 118 * u}, th);
    CGFloat left = 0, right = 0;
    const CGFloat low0 = lowest(C, left, right);
    velocity.dy -= 1180 * dt;
    th += spin * dt;
    sway.value = th;
    sway.speed = 0;
    C = C + velocity * dt;
    const CGFloat low = lowest(C, left, right);

    // A trail of sparks, one every 17 x s of flight.
    trail += length(velocity) * dt;
    while (trail > 17 * s) {
        // Taking off at least 1 keeps the loop finite at tiny scales. When the spark list is full
        // the distance is still used up, so no burst follows later.
        trail -= std::max(17 * s, 1.0);
        if (sparks.size() >= sparkCapacity) continue;
        const CGFloat rx = random.next(), ry = random.next(), rvx = random.next(), rvy = random.next();
        const CGFloat rl = random.next(), rr = random.next();
        const bool pale = random.next() < 0.5;
        sparks.push_back({C + turned({(92 * rx - 46) * u, (178 * ry - 70) * u}, th),
                          velocity * 0.12 + CGVector{52 * rvx - 26, 54 * rvy - 20}, 0.03, 0.45 + 0.4 * rl,
                          (2.4 + 2.4 * rr) * s, pale});
    }

    std::optional<std::pair<CGPoint, CGVector>> hit;
    // Checking the direction lets a tree thrown inward from the edge get away unharmed.
    if (left <= 0 && velocity.dx < 0) {
        C.x -= left;
        hit = {{0, C.y}, {1, 0}};
    } else if (right >= W && velocity.dx > 0) {
        C.x -= right - W;
        hit = {{W, C.y}, {-1, 0}};
    } else if (velocity.dy < 0) {
        const Shelf* best = nullptr;
        for (const Shelf& on : frame.shelves) {
            if (!(low <= on.y) || !(on.y > -1)) continue;
            // Shelves other than the floor must be crossed from above, with low0 the hull's lowest
            // point before this step, and must be open at the centre's x. The highest match wins,
            // as it is met first.
            if (on.kind != ShelfKind::floor && (!(low0 >= on.y - 2) || !on.opensAt(C.x))) continue;
            if (!best || on.y > best->y) best = &on;
        }
        if (best) {
            // Moves the tree so that its lowest hull point rests on the shelf; the foot is worked
            // out from C afterwards.
            C.y += best->y - low;
            hit = {{C.x, best->y}, {0, 1}};
        }
    }
    foot = C - turned({0, 118 * u}, th);
    if (hit) shatter(hit->first, hit->second, folk);
}

void ChristmasTree::springs(CGFloat dt) {
    // Reduced motion puts all springs at rest and empties the particle lists. Emptying debris also
    // lets a broken tree grow back as soon as its pause is over.
    if (still) {
        sway.value = sway.speed = 0;
        squash.value = squash.speed = 0;
        grow.value = 1;
        grow.speed = 0;
        sparks.clear();
        debris.clear();
        puffs.clear();
        return;
    }
    squash.step(dt, 0);
    // Springs only creep towards rest, so tiny remainders are set to exact values, which the tests
    // for rest rely on.
    if (std::abs(squash.value) < 0.0005 && std::abs(squash.speed) < 0.01) squash.value = squash.speed = 0;
    if (!(grow.value == 1 && grow.speed == 0)) {
        grow.step(dt, 1);
        if (std::abs(grow.value - 1) < 0.002 && std::abs(grow.speed) < 0.02) {
            grow.value = 1;
            grow.speed = 0;
        }
    }
    // While held, handle() steps the sway, and in flight fly() sets it, so stepping it here too
    // would disturb both.
    if ((state == State::home || state == State::falling) && !(sway.value == 0 && sway.speed == 0)) {
        sway.step(dt, 0);
        if (std::abs(sway.value) < 0.0002 && std::abs(sway.speed) < 0.002) sway.value = sway.speed = 0;
    }
}

} // namespace kestrove
