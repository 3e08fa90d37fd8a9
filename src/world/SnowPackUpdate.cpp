// One frame of the snow pack: flurries, ghosts, shelf tracking, settling, streams, brushing, the ledger.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/SnowPack.h"
#include "world/SnowPackMath.h"

namespace kestrove {

using namespace snowmath;

namespace {

// A shelf with more spans than this is refused as a whole, not cut short.
constexpr size_t spanLimit = 1024;

// Window geometry comes from other programs: only finite, bounded shelves get snow.
bool sound(const Shelf& s) {
    // The limit applies to x and to the width, so a right edge can lie as far out as twice the
    // limit; the spans are therefore allowed that much. A width of zero or less is turned away by
    // trackShelves.
    const CGFloat L = SnowPack::geometryLimit;
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.width)) return false;
    if (std::abs(s.x) > L || std::abs(s.y) > L || s.width > L) return false;
    if (s.spans.size() > spanLimit) return false;
    for (const ClosedRange& r : s.spans)
        if (!std::isfinite(r.lower) || !std::isfinite(r.upper) || std::abs(r.lower) > 2 * L ||
            std::abs(r.upper) > 2 * L)
            return false;
    return true;
}

CGFloat finiteOr(CGFloat v, CGFloat fallback) {
    return std::isfinite(v) ? v : fallback;
}

bool sameSpans(const std::vector<ClosedRange>& a, const std::vector<ClosedRange>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].lower != b[i].lower || a[i].upper != b[i].upper) return false;
    return true;
}

bool hasShelf(const std::vector<Shelf>& list, uint64_t id) {
    for (const Shelf& s : list)
        if (s.id == id) return true;
    return false;
}

} // namespace

// Runs the phases of a frame in a fixed order. Flurries move first and so land on the shelves as
// the last frame left them; the ledger is written after the columns have settled, and layouts are
// paced last so that they see the change made by the phases before. Without `settle` the pack is
// wiped.
void SnowPack::update(const SceneFrame& frame, bool settle, bool holding) {
    // Phase 0: entry.
    if (!settle) {
        if (!banks.empty() || !falling.empty() || !ghosts.empty()) clear();
        return;
    }
    // A long stall counts as a quarter of a second, which keeps flurries and melting from jumping.
    const CGFloat dt = std::isfinite(frame.dt) ? clampTo(frame.dt, 0, 0.25) : 0;
    const CGFloat T = finiteOr(frame.time, 0);
    // Three clocks: G times the window geometry and its velocity, D the ledger, minimizing and
    // shedding, T the rest. G and D fall back to T where they are absent or not finite.
    const CGFloat G = frame.geometryTime ? finiteOr(*frame.geometryTime, T) : T;
    const CGFloat D = frame.displayTime ? finiteOr(*frame.displayTime, T) : T;
    const CGFloat amount = clamp01(frame.amount);
    const CGFloat wind = std::isfinite(frame.wind) ? clampTo(frame.wind, -8, 8) : 0;
    const CGFloat width = std::isfinite(frame.size.width) ? clampTo(frame.size.width, 0, geometryLimit) : 0;
    clock = T;
    pixels = std::isfinite(frame.pixels) ? clampTo(frame.pixels, 0.5, 8) : 1;

    const bool snowing = frame.sky == Sky::snow && amount > 0;
    if (snowing) {
        thaw = 0;
    } else {
        if (banks.empty() && ghosts.empty()) return;
        // Six seconds without snowfall wipe the pack, whatever is still lying. Until then
        // settlePass melts the banks. An amount of zero counts as no snowfall, and any snowing
        // frame starts the count again.
        thaw += dt;
        if (thaw >= 6) {
            clear();
            return;
        }
    }
    quiet = frame.lowPower || frame.reducedMotion;
    // Reduced motion outranks low power and allows no flurries, so the resize in phase 3 then
    // drops those still in the air.
    particleLimit = frame.reducedMotion ? 0 : (frame.lowPower ? 65 : 400);

    moveFlurries(dt, T, wind, width);

    // Phase 2: ghosts age out.
    for (Ghost& g : ghosts) g.age += dt;
    std::erase_if(ghosts, [](const Ghost& g) { return g.age >= ghostLife; });

    // Phase 3: the particle limit.
    if (falling.size() > static_cast<size_t>(particleLimit))
        falling.resize(static_cast<size_t>(particleLimit));

    // Phase 4: the mask and the view width change how window drifts are laid out.
    if (frame.masked != masked || width != viewWidth) {
        masked = frame.masked;
        viewWidth = width;
        for (Bank& b : banks) b.relayout();
    }

    trackShelves(frame, dt, T, G, D);
    settlePass(dt, snowing, amount, frame.lowPower);
    runStreams(dt, T, wind, snowing);
    brush(frame, T, holding);
    keepLedger(D);
    paceLayouts();
}

// Phase 1: flurries fall, drift and land.
void SnowPack::moveFlurries(CGFloat dt, CGFloat T, CGFloat wind, CGFloat width) {
    // Where each bank can catch a flurry: its shelf line and the reach of its open spans.
    landings.clear();
    // The span from the lowest to the highest open point is a cheap first test and may include
    // closed gaps; `open` below settles the matter. The bank pointers hold for this pass, as no
    // bank is added or removed during it.
    for (Bank& b : banks) {
        if (b.shelf.spans.empty()) continue;
        CGFloat lo = b.shelf.spans.front().lower, hi = b.shelf.spans.front().upper;
        for (const ClosedRange& r : b.shelf.spans) {
            lo = std::min(lo, r.lower);
            hi = std::max(hi, r.upper);
        }
        landings.push_back({&b, b.shelf.y, lo, hi});
    }
    // Runs from the back because a removed flurry is replaced by the last one, which has had its
    // move already. Going forward would skip that one.
    for (size_t n = falling.size(); n-- > 0;) {
        Flurry& f = falling[n];
        const CGFloat x = f.point.x, y = f.point.y, r = f.radius;
        CGFloat vx = f.velocity.dx, vy = f.velocity.dy;
        // Three kinds of motion. Soft and fine flurries ease toward a steady fall that grows with
        // their radius, so a soft one of radius 1 tends to -68, and sway as they go. The rest
        // accelerate under gravity without a final speed and drift with the wind.
        if (f.soft) {
            vy += (-34 * (1 + r) - vy) * std::min(1.7 * dt, 1.0);
            *f.soft -= dt;
            vx += (13 * std::sin(11 * r + 2.3 * T) + 54 * wind - vx) * std::min(1.6 * dt, 1.0);
        } else if (f.fine) {
            vy += (-(60 * r + 118) - vy) * std::min(2.2 * dt, 1.0);
            vx += (15 * std::sin(0.016 * y + 2.6 * T) + 62 * wind - vx) * 1.5 * dt;
        } else {
            vy -= 570 * dt;
            vx += (67 * wind - vx) * 2.5 * dt;
        }
        const CGFloat nx = x + vx * dt, ny = y + vy * dt;

        Bank* landing = nullptr;
        // A rising flurry cannot land, so snow thrown upward clears the shelf lines on its way.
        if (vy < 0) {
            CGFloat best = -std::numeric_limits<CGFloat>::infinity();
            for (const Landing& l : landings) {
                // The flurry has to start the step above the shelf line, give or take 2 points, so
                // one passing below is not pulled up.
                if (!(y + 2 >= l.y) || !(nx >= l.lo && nx <= l.hi)) continue;
                Bank& b = *l.bank;
                if (b.shelf.id == f.source || !b.open(nx)) continue;
                const CGFloat top = l.y + b.depth(nx);
                // Contact begins 4 points above the snow: a shelf at 100 with 6 of snow catches
                // from 110 down. If a fast step reaches several banks, the one with the highest
                // surface wins.
                if (top + 4 >= ny && top > best) {
                    best = top;
                    landing = &b;
                }
            }
        }
        if (landing) {
            if (f.volume > 0) {
                const int count = static_cast<int>(landing->columns.size());
                const int i = landing->index(nx);
                // The volume is split into four parts, two for the column hit and one for each
                // neighbour. A volume of 32 with a step of 4 adds 4 in the middle and 2 on each
                // side, which is 32 again. Columns stop at 38 and what exceeds that is lost.
                const CGFloat add = f.volume / (4 * landing->step);
                for (int j = std::max(i - 1, 0); j <= std::min(i + 1, count - 1); ++j) {
                    const CGFloat depth = landing->columns[static_cast<size_t>(j)].depth;
                    if (depth <= 38) landing->creep(j, std::min(j == i ? 2 * add : add, 38 - depth));
                }
            }
        } else {
            // A flurry that did not land goes when its time is up, when it leaves by the bottom or
            // the sides, or when its position is no longer finite. There is no upper bound, since
            // snow may be thrown above the view and fall back.
            const bool gone = (f.soft && *f.soft <= 0) || ny < -5 || nx < -10 || nx > width + 10 ||
                              !std::isfinite(nx) || !std::isfinite(ny);
            if (!gone) {
                f.point = {nx, ny};
                f.velocity = {vx, vy};
                continue;
            }
        }
        f = falling.back();
        falling.pop_back();
    }
}

// Phase 5: one bank per shelf, in step with the windows.
void SnowPack::trackShelves(const SceneFrame& frame, CGFloat dt, CGFloat T, CGFloat G, CGFloat D) {
    const PointerSample& pointer = frame.pointer;
    const bool pressed = pointer.primaryDown || pointer.leftDown;
    // The swap keeps the last frame's list for finding shelves that vanished.
    std::swap(previousShelves, shelves);
    shelves = frame.shelves;

    // Vanished shelves.
    int gone = 0;
    leaving.clear();
    for (const Shelf& old : previousShelves) {
        if (hasShelf(shelves, old.id)) continue;
        ++gone;
        // The bank leaves the pack in any case, but only that of a window which was not minimized,
        // with no button pressed, lives on as a ghost.
        std::unique_ptr<Bank> bank = banks.take(old.id);
        if (bank && old.kind == ShelfKind::window && !bank->minimized && !pressed)
            leaving.push_back(std::move(bank));
    }
    // Deferred until the loop is over because the choice needs the final count: when three or more
    // shelves vanish in one frame, the ghosts go without flurries.
    for (std::unique_ptr<Bank>& bank : leaving) bid(std::move(bank), gone < 3);
    leaving.clear();

    for (const Shelf& shelf : shelves) {
        // A refused shelf leaves a bank it already has as it was, with the last accepted geometry.
        if (!(shelf.width > 0) || !sound(shelf)) continue;
        Bank* found = banks.find(shelf.id);
        if (!found) {
            auto bank = std::make_unique<Bank>(shelf);
            // The live bank takes the place of a ghost of the same shelf, so the two are not shown
            // together. Whether there was one decides below if restored snow must fade in.
            const size_t before = ghosts.size();
            std::erase_if(ghosts, [&](const Ghost& g) { return g.bank->shelf.id == shelf.id; });
            const bool revived = ghosts.size() != before;
            if (shelf.kind == ShelfKind::window && ledger) {
                auto it = ledger->entries.find(shelf.id);
                // Snow is taken back from the ledger only if the entry is recent, has the same
                // width and holds a usable number of columns; otherwise the bank starts as its
                // constructor left it.
                if (it != ledger->entries.end() && D - it->second.time <= ledgerLife &&
                    it->second.width == shelf.width && it->second.columns.size() >= 2 &&
                    it->second.columns.size() <= static_cast<size_t>(maxColumns)) {
                    bank->first = it->second.first;
                    bank->phase = it->second.phase;
                    bank->columns = it->second.columns;
                    // Snow that was on screen a moment ago, or belongs to a window under a pressed
                    // button, is shown at once. Otherwise the veil starts at 0 and rises by 4 per
                    // second, taking a quarter of a second.
                    bank->veil = pressed || revived ? 1 : 0;
                }
            }
            bank->newToStage = true;
            bank->stamp = G;
            banks.put(std::move(bank));
            continue;
        }

        Bank& B = *found;
        // Measured on the geometry clock; a bank without a stamp counts one frame. It has to be
        // read, like the minimizing test, before the bank takes over the new shelf.
        const CGFloat elapsed = G - (B.stamp ? *B.stamp : G - dt);
        const bool minimizing = shelf.isMinimizing(B.shelf, elapsed, pointer);
        if (B.minimized) {
            B.shelf = shelf;
            B.stamp = G;
            if (minimizing) {
                // The time is renewed while the window is still shrinking, so the 0.8 seconds run
                // from the last such frame. After that a fresh bank takes over.
                B.minimized = D;
            } else if (D - *B.minimized > 0.8) {
                auto fresh = std::make_unique<Bank>(shelf);
                fresh->newToStage = true;
                fresh->stamp = G;
                // `put` replaces the bank `B` refers to, and the one it hands back is destroyed
                // here. `B` must not be used after this.
                banks.put(std::move(fresh));
            }
            continue;
        }
        if (minimizing) {
            auto fresh = std::make_unique<Bank>(shelf);
            fresh->minimized = D;
            fresh->stamp = G;
            std::unique_ptr<Bank> old = banks.put(std::move(fresh));
            bid(std::move(old), true);
            continue;
        }

        B.veil = std::min(B.veil + 4 * dt, 1.0);
        // Copied because `B.shelf` is overwritten below, while the motion still has to be worked
        // out from the old values.
        const CGFloat oldX = B.shelf.x, oldY = B.shelf.y, oldWidth = B.shelf.width;
        const bool oldWindow = B.shelf.kind == ShelfKind::window;
        if (shelf.x != oldX || shelf.y != oldY || shelf.width != oldWidth ||
            !sameSpans(shelf.spans, B.shelf.spans))
            B.relayout();
        B.shelf = shelf;

        const CGFloat dx = shelf.x - oldX, dy = shelf.y - oldY;
        if (shelf.width != oldWidth) {
            // A right edge that stayed within 1 point means the left edge was dragged. Going from
            // x 100, width 300 to x 90, width 310 keeps it at 400, and `resize` is told -10;
            // otherwise it gets 0.
            const bool leftEdge = std::abs(shelf.x + shelf.width - oldX - oldWidth) < 1;
            B.resize(leftEdge ? dx : 0);
            B.lastMotion = T;
        } else if (dx != 0 || dy != 0) {
            B.lastMotion = T;
        }

        // No time has passed on the geometry clock, so there is no speed to work out and the
        // division below would fail.
        if (!(elapsed > 0)) continue;
        B.stamp = G;
        // Larger jumps, long gaps and changes of width are not taken for a drag; they set the
        // velocity back to zero and shake nothing off.
        if (oldWindow && shelf.width == oldWidth && std::hypot(dx, dy) < 200 && elapsed < 0.18) {
            if (dx == 0 && dy == 0 && length(B.velocity) < 1) continue;
            const CGVector v = B.velocity;
            // Smooths the measured speed with a time constant of 0.05 seconds, whatever the frame
            // rate. A frame of 1/60 second moves the velocity about 28 percent of the way.
            const CGFloat a = 1 - std::exp(-elapsed / 0.05);
            const CGVector v2 = v + (CGVector{dx, dy} * (1 / elapsed) - v) * a;
            B.velocity = v2;
            if (!frame.reducedMotion) shakeOff(B, v, v2, elapsed, D);
        } else {
            B.velocity = {0, 0};
        }
    }
}

// A window dragged hard throws snow off, at most 44.5 percent of it within 1.35 seconds.
void SnowPack::shakeOff(Bank& B, CGVector v, CGVector v2, CGFloat elapsed, CGFloat D) {
    const CGFloat accel = length(v2 - v) / elapsed;
    const CGFloat speed = length(v2);
    // Acceleration counts from 2500 to 11500 and speed from 900 to 2700. An acceleration of 7000
    // at speed 1800 gives 3 + 0.4. Below both thresholds the window keeps its snow.
    const CGFloat k = 6 * clamp01((accel - 2500) / 9000) + 0.8 * clamp01((speed - 900) / 1800);
    if (!(k > 0) || falling.size() >= static_cast<size_t>(particleLimit)) return;

    std::erase_if(B.history, [D](const Shed& h) { return D - h.time >= 1.35; });
    CGFloat recent = 0;
    for (const Shed& h : B.history) recent += h.volume;
    CGFloat total = 0;
    for (const Column& c : B.columns) total += c.depth;
    // The snow still lying plus what was shed recently stands for the load at the start. With 1000
    // lying and 100 shed, 389.5 may still go.
    const CGFloat budget = 0.445 * (total * B.step + recent) - recent;
    if (!(budget >= 0 && budget > 0.01)) return;

    const int count = static_cast<int>(B.columns.size());
    const int n = static_cast<int>(std::min(elapsed * 640, 1.0e6));
    const int spare = particleLimit - static_cast<int>(falling.size());
    // About 640 flurries per second, so 10 for a frame of 1/60 second, held to the free places and
    // the number of columns. A very short frame still gets one.
    const int m = n >= 1 ? std::min({spare, count, n}) : 1;

    // The snow above a base of twice the profile plus 4 is shed by an exponential share. With
    // depth 14, profile 1, grain 0 and k times elapsed at 0.1 that is about 0.76. It is summed
    // first and taken off later, so a column must not change in between.
    auto loss = [&](const Column& c) {
        return (1 - std::exp(-(1 + 0.3 * c.grain) * k * elapsed)) *
               std::max(c.depth - (2 * c.profile + 4), 0.0);
    };
    CGFloat L = 0;
    for (const Column& c : B.columns) L += loss(c);
    L *= B.step;
    if (!(L > 0)) return;
    // Scales the losses down together when they exceed the budget, which keeps their pattern along
    // the bank.
    const CGFloat scale = std::min(budget / L, 1.0);
    const CGVector inherit = v2 * (speed >= 1 ? std::min(1400 / speed, 1.0) : 1.0);

    for (int g = 0; g < m; ++g) {
        // Integer division cuts the columns into m neighbouring groups without gaps or overlap: 10
        // columns in 3 groups give 0 to 3, 3 to 6 and 6 to 10, upper end excluded.
        const int lo = g * count / m, hi = (g + 1) * count / m;
        if (lo >= hi) continue;
        CGFloat A = 0;
        CGPoint origin;
        for (int i = lo; i < hi; ++i) {
            Column& c = B.columns[static_cast<size_t>(i)];
            const CGFloat l = loss(c);
            if (!(l > 0)) continue;
            const CGFloat before = c.depth;
            B.change(i, -l * scale);
            const CGFloat cx = B.columnX(i);
            // Columns under closed parts of the shelf lose snow too, but feed no flurry.
            if (!B.open(cx)) continue;
            const CGFloat a = l * scale * B.step;
            A += a;
            const CGFloat u = random.next();
            // Picks the starting column in one pass, with a chance in proportion to the snow it
            // gave: after 1 a column giving 3 replaces the choice with chance 3/4. The first
            // column is taken in any case, so `origin` is set whenever A is above zero.
            if (a >= u * A) {
                const CGFloat u2 = random.next();
                origin = {cx, B.shelf.y + before * (0.35 + 0.6 * u2)};
            }
        }
        if (A > 0 && falling.size() < static_cast<size_t>(particleLimit)) {
            const CGFloat j1 = random.next(), j2 = random.next();
            Flurry f;
            f.point = origin;
            f.velocity = inherit + CGVector{50 * j1 - 25, 50 * j2 - 25};
            f.radius = clampTo(std::sqrt(A / std::numbers::pi), 0.8, 6);
            f.volume = A;
            f.source = B.shelf.id;
            f.zIndex = B.shelf.zIndex;
            falling.push_back(f);
        }
    }
    // Records the whole loss, closed parts included, for the budget of the next shakes.
    B.history.push_back({D, L * scale});
    // Holds back growth in settlePass for 0.4 seconds, so the bare places do not fill while the
    // window is being shaken.
    B.rest = 0.4;
}

// Phase 6: snow builds toward its target depth while it snows and melts when it stops.
void SnowPack::settlePass(CGFloat dt, bool snowing, CGFloat amount, bool lowPower) {
    // Settling runs in steps of at least 1/16 second, or 1/8 on low power. `e` is the full time
    // gathered, so the rates below are per second whatever the frame rate.
    accumulated += dt;
    if (accumulated < (lowPower ? 1.0 / 8 : 1.0 / 16)) return;
    const CGFloat e = accumulated;
    accumulated = 0;
    // At full snowfall the target is 26 times the profile. Without snowfall it is zero, which
    // turns the same code into melting.
    const CGFloat cap = snowing ? 15 * amount + 11 : 0;
    const CGFloat melt = snowing ? 0.34 : 6.5;
    const CGFloat grow = (0.2 * amount + 0.05) * e;
    const CGFloat slack = 0.38;
    const CGFloat pull = std::min(3 * e, 0.43);

    for (Bank& B : banks) {
        if (B.shelf.spans.empty() || B.minimized) continue;
        // A new bank sits out its first pass, since the time gathered may date from before it
        // appeared.
        if (B.newToStage) {
            B.newToStage = false;
            continue;
        }
        B.rest = std::max(B.rest - e, 0.0);
        const CGFloat f = B.shelf.kind == ShelfKind::floor ? 1.34 : 1.0;
        const CGFloat limit = slack * B.step;
        const int count = static_cast<int>(B.columns.size());
        for (const ClosedRange& span : B.shelf.spans) {
            const int start = B.index(span.lower);
            const int last = std::min(B.index(span.upper) + 1, count - 1);
            for (int j = start; j <= last; ++j) {
                Column& c = B.columns[static_cast<size_t>(j)];
                const CGFloat d = c.depth, p = c.profile;
                // Thin snow builds evenly and takes on the profile as its depth nears 5. The boost
                // below makes bare ground gain 1.6 times as fast and fades out at the same depth.
                const CGFloat shape = 1 + smoothstep(d / 5) * (p - 1);
                const CGFloat boost = d < 5 ? 1 + 0.6 * smoothstep(1 - d / 5) : 1;
                const CGFloat g = B.rest > 0 ? 0 : grow * f * shape * boost;
                const CGFloat target = p * cap * f;
                // Moves toward the target by at most the growth upward and the melt downward. A
                // resting bank has no growth but can still sink.
                CGFloat fresh = d + std::min(std::max(target - d, -melt * e), g);
                if (j > start) {
                    Column& left = B.columns[static_cast<size_t>(j) - 1];
                    // Slopes steeper than 0.38 slump. With a step of 4 the limit is 1.52, so a
                    // difference of 5.52 is 4 over, and a pass of 1/16 second moves 0.75 from the
                    // higher column to the lower. Nothing is lost, and as `pull` stays below one
                    // half the pair cannot swap heights.
                    const CGFloat diff = fresh - left.depth;
                    const CGFloat over = std::abs(diff) - limit;
                    if (over >= 0) {
                        const CGFloat t = (diff < 0 ? -over : over) * pull;
                        fresh -= t;
                        left.depth += t;
                        B.noteCreep(t);
                    }
                }
                B.noteCreep(fresh - d);
                c.depth = fresh;
            }
        }
    }
}

// Phase 7: thin streams of snow pour off the open ends of windows.
void SnowPack::runStreams(CGFloat dt, CGFloat T, CGFloat wind, bool snowing) {
    // Hushing clears the stream flurries in the air at once and holds the stream timers.
    if (hushed) {
        std::erase_if(falling, [](const Flurry& f) { return f.fine; });
        return;
    }
    if (!snowing || quiet) return;
    for (Bank& B : banks) {
        const Shelf& s = B.shelf;
        if (s.kind != ShelfKind::window) continue;
        const CGFloat x = s.x, y = s.y, w = s.width;
        if (B.stream > 0) {
            B.stream -= dt;
            // The mouth lies 9 points inside the window's edge and `dir` points outward, so the
            // test below looks inward, 15 points from the edge for an opening and 27 for snow.
            const CGFloat src = B.streamRight ? x + w - 9 : x + 9;
            const CGFloat dir = B.streamRight ? 1 : -1;
            if (!B.open(src - 6 * dir) || B.depth(src - 18 * dir) <= 2) {
                B.stream = 0;
                continue;
            }
            // The rate swings between 4 and 64 flurries per second; x in the phase sets windows at
            // different places out of step.
            CGFloat n = (34 + 30 * std::sin(2.3 * T + x)) * dt;
            while (n > 0 && falling.size() < static_cast<size_t>(particleLimit)) {
                // The fraction left over is settled by chance: n = 1.4 gives one flurry and a
                // second with a chance of 0.4. Without this, high frame rates would pour too much.
                if (n < 1 && random.next() > n) break;
                const CGFloat u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next(),
                              u5 = random.next();
                Flurry f;
                f.point = {src + dir * (12 * u1 - 7), y + 4 * u2};
                f.velocity = {dir * (6 + 28 * u3) + 40 * wind, 24 * u4 - 8};
                f.radius = 0.45 + 0.7 * u5;
                f.volume = 1.1;
                f.fine = true;
                f.source = s.id;
                f.zIndex = s.zIndex;
                falling.push_back(f);
                n -= 1;
            }
            const CGFloat u = random.next();
            // The stream wears down one random column 6 to 60 points inward of the mouth, by up to
            // 4 points of depth per second and not below zero.
            const int i = B.index(src - dir * (6 + 54 * u));
            const CGFloat depth = B.columns[static_cast<size_t>(i)].depth;
            B.creep(i, -std::min(4 * dt, std::max(depth, 0.0)));
            continue;
        }
        B.pause -= dt;
        if (B.pause > 0) continue;
        // Waits 2.5 to 8 seconds before the next try, whether or not this one starts a stream.
        B.pause = 2.5 + 5.5 * random.next();
        if (s.spans.empty()) continue;
        // An end counts as open if a span reaches within 14 points of the window's edge. If both
        // do, still air favours neither and the wind tips the choice toward the side it blows to.
        const bool leftOpen = s.spans.front().lower < x + 14;
        const bool rightOpen = s.spans.back().upper > x + w - 14;
        if (leftOpen && rightOpen)
            B.streamRight = wind + 0.5 > random.next();
        else if (leftOpen || rightOpen)
            B.streamRight = rightOpen;
        else
            continue;
        // Starting takes more than 5 of snow, while a running stream goes on down to 2, so it does
        // not flicker on and off around one depth.
        if (B.depth(B.streamRight ? x + w - 26 : x + 26) > 5) B.stream = 1.6 + 2.6 * random.next();
    }
}

// Phase 8: the pointer brushes snow off the shelves.
void SnowPack::brush(const SceneFrame& frame, CGFloat T, bool holding) {
    brushing = false;
    const PointerSample& ptr = frame.pointer;
    const CGPoint p = ptr.point;
    bool blocked = !ptr.isInside || holding || ptr.command || ptr.option || !isFinite(p);
    for (const CGRect& r : frame.avoid)
        if (!blocked && r.contains(p)) blocked = true;
    if (blocked) {
        // Forgetting the last point keeps the pointer from sweeping across the gap when it comes
        // back.
        previousPointer.reset();
        return;
    }
    const CGPoint prev = previousPointer.value_or(p);
    previousPointer = p;
    const CGFloat dist = distance(p, prev);
    // Drops jitter and leaps. The first frame after a reset has distance 0 and ends here too.
    if (!(dist > 0.25 && dist < 300)) return;
    // Faster strokes take more: 10 points take about 49 percent and 28 or more the full 85. Moves
    // shorter than 4 count as 4.
    const CGFloat strength = std::min(1 - std::exp(-0.068 * std::max(dist, 4.0)), 0.85);
    // Widens the stroke by 8 at both ends while keeping its direction: from 100 to 110 it covers
    // 92 to 118, and the way back runs from 118 to 92.
    const CGFloat off = prev.x > p.x ? -8 : 8;

    for (Bank& B : banks) {
        // A bank that moved within the last quarter second is left alone, so dragging a window
        // does not brush its own snow.
        if (!(B.lastMotion < T - 0.25)) continue;
        const Shelf& s = B.shelf;
        const CGFloat above = p.y - s.y;
        if (!(above >= 0 && above < 38) || !B.open(p.x)) continue;
        const CGFloat d = B.depth(p.x);
        if (!(d > 0 && d + 4 >= above)) continue;
        bool covered = false;
        for (const Shelf& other : frame.shelves) {
            if (!other.bounds || !other.bounds->contains(p)) continue;
            // A lower or equal `zIndex` counts as in front, so a shelf's own bounds cover it as
            // well. The floor lies behind any window under the pointer.
            if (s.kind == ShelfKind::floor || other.zIndex <= s.zIndex) {
                covered = true;
                break;
            }
        }
        if (covered) continue;
        // If the last point was not over this shelf, the stroke shrinks to 8 points on each side
        // of the pointer instead of cutting through snow on the way.
        const bool fromPrev = prev.y >= s.y && prev.y <= s.y + 38 && B.open(prev.x);
        const CGFloat from = fromPrev ? prev.x : p.x;
        if (displace(B, from - off, p.x + off, strength, std::nullopt) > 0) brushing = true;
    }
}

// Phase 9: prune the shared ledger and write every window bank into it.
void SnowPack::keepLedger(CGFloat D) {
    if (!ledger) return;
    auto& entries = ledger->entries;
    if (D - lastPrune > 1) {
        // Runs about once a second. Live window banks renew their time below, so what expires here
        // are entries no longer being written.
        std::erase_if(entries, [D](const auto& e) { return D - e.second.time >= ledgerLife; });
        lastPrune = D;
    }
    for (const Bank& B : banks) {
        if (B.shelf.kind != ShelfKind::window) continue;
        if (B.minimized) {
            // Erasing the entry makes a window that returns from being minimized start without its
            // old snow.
            entries.erase(B.shelf.id);
            continue;
        }
        Ledger::Entry& e = entries[B.shelf.id];
        e.time = D;
        e.width = B.shelf.width;
        e.first = B.first;
        e.phase = B.phase;
        e.columns.assign(B.columns.begin(), B.columns.end());
    }
}

// Phase 10: slow change is laid out at the bank's turn once it shows, or at once where a column has moved
// far enough.
void SnowPack::paceLayouts() {
    // Both thresholds are in points. More pixels per point make a smaller change visible, so the
    // first one shrinks.
    const CGFloat shows = creepShows / pixels, reach = shows + creepReach;
    for (Bank& B : banks) {
        const bool crept = B.crept;
        B.crept = false;
        // A bank left alone is laid out whole again and drawn as one group.
        if (B.touched && !(clock - *B.touched < touchHold)) {
            // Clearing `touched` also ends the local layouts, because a later clump then takes the
            // branch that lays out the whole bank.
            B.touched.reset();
            B.relayout();
        }
        // A whole layout already on its way will include the slow change. A local one will not, so
        // such a bank goes on to the checks below.
        if (!B.creeping || (B.dirty && !B.local)) continue;
        const int64_t turn = turnOf(clock, B.shelf.id, turnsOf(B));
        const bool resized = B.laidOut.size() != B.columns.size();
        if (!crept && !resized && turn == B.turn) continue;
        // The farthest a column has moved since the bank was laid out.
        CGFloat moved = resized ? reach : 0;
        if (!resized)
            for (size_t k = 0; k < B.columns.size(); ++k)
                moved = std::max(moved, std::abs(B.columns[k].depth - B.laidOut[k]));
        if (turn != B.turn) {
            if (moved >= shows)
                B.relayout();
            else
                B.turn = turn; // passed by: the next turn looks again
        } else if (moved >= reach) {
            // A clump landed: the bank is one changed in place, whose columns moved far are laid out now
            // with their neighbours and the slow change elsewhere waits for the turn.
            if (B.touched && !resized) {
                // Copying a real depth into `laidOut` lets it through to the next local layout,
                // since rebuild draws from there. If only column 5 moved far, columns 4 to 6 are
                // copied and the rest stay as drawn.
                const size_t n = B.columns.size();
                for (size_t k = 0; k < n; ++k) {
                    if (!(std::abs(B.columns[k].depth - B.laidOut[k]) >= reach)) continue;
                    for (size_t j = k > 0 ? k - 1 : 0; j <= std::min(k + 1, n - 1); ++j)
                        B.laidOut[j] = B.columns[j].depth;
                }
                // A bank already dirty at this point is marked local, as the check above let
                // through no other, so the flags stand.
                if (!B.dirty) {
                    B.dirty = true;
                    B.local = true;
                }
            } else {
                // The first clump on a bank lays it out whole and marks it touched, so that clumps
                // following within `touchHold` can be handled locally.
                B.relayout();
                B.touched = clock;
            }
        }
    }
}

} // namespace kestrove
