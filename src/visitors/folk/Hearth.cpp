// The window lights' frame step: the pulse, the swing of every window's string and the pieces to draw.
#include "visitors/folk/Hearth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "core/Seeded.h"

namespace kestrove {

namespace {

constexpr CGFloat maxLean = 0.17453292519943295; // pi / 18

} // namespace

// One loop per 82 of length, rounded: 500 / 82 = 6.1 gives 6. A length that is not finite counts
// as 0 and ends, like any very short one, at 1 loop.
int Hearth::Garland::loopsFor(CGFloat length) {
    const CGFloat n = std::isfinite(length) ? std::round(length / 82) : 0;
    return int(std::clamp(n, 1.0, 256.0));
}

Hearth::Garland::Garland(CGFloat len, uint64_t id, const std::vector<int>& row, std::optional<int> loops)
    : length(len) {
    const int n = loops ? std::clamp(*loops, 1, 256) : loopsFor(len);
    // For loops 82 wide the sag is 0.076 × 82 = 6.2; with three or more loops, the first and last
    // hang only 0.55 of that, 3.4.
    const CGFloat u = length / n;
    const CGFloat sag = std::clamp(0.076 * u, 5.0, 8.0);
    auto sagOf = [&](int loop) { return n >= 3 && (loop == 0 || loop == n - 1) ? 0.55 * sag : sag; };
    wire.reserve(size_t(12 * n + 1));
    for (int j = 0; j <= 12 * n; ++j) {
        // The last point, j = 12n, belongs to loop n, which doesn't exist; the min below borrows
        // the last loop's sag, and with f = 0 the point lands on the final pin.
        const int i = j / 12;
        const CGFloat f = (j % 12) / 12.0;
        const CGFloat g = sagOf(std::min(i, n - 1));
        wire.push_back({(i + f) * u + 10, -4 * g * f * (1 - f) - 1.2});
    }
    pins.reserve(size_t(n + 1));
    for (int k = 0; k <= n; ++k) pins.push_back({10 + k * u, -1.2});
    // The id is the seed, so a layout rebuilt for the same window draws its phases from the same
    // seed.
    Seeded random{id};
    lamps.reserve(size_t(4 * n));
    for (int k = 0; k < 4 * n; ++k) {
        const int i = k / 4;
        // Four bulbs per loop at 1/8, 3/8, 5/8 and 7/8 of its width, so none sits on a pin. They
        // use the wire's parabola, deepest at g in the middle.
        const CGFloat v = (k % 4 + 0.5) / 4;
        const CGFloat g = sagOf(i);
        Bulb bulb;
        bulb.pin = {(i + v) * u + 10, -1.2 - 4 * g * v * (1 - v)};
        bulb.phase = random.range(0, 2 * std::numbers::pi);
        bulb.color = row.empty() ? 0 : row[size_t(k) % row.size()];
        lamps.push_back(bulb);
    }
}

Hearth::Hearth() : ledger(std::make_shared<Ledger>()) {
    swags.reserve(64);
}

// Unknown styles get the plain row. The rows are static, so the returned reference stays valid
// after the call.
const std::vector<int>& Hearth::palette(const std::optional<std::string>& style) {
    static const std::vector<int> plain{0, 4, 0, 4, 0, 1, 0, 4};
    static const std::vector<int> robin{0, 4, 4, 0, 4, 1, 4, 0};
    static const std::vector<int> express{4, 0, 4, 4, 0, 4, 1, 4};
    static const std::vector<int> cocoa{0, 0, 4, 0, 0, 4, 0, 4};
    static const std::vector<int> globe{4, 0, 4, 4, 0, 9, 4, 4};
    if (!style) return plain;
    if (*style == "robin") return robin;
    if (*style == "express") return express;
    if (*style == "cocoa") return cocoa;
    if (*style == "globe") return globe;
    return plain;
}

void Hearth::setHolidayStyle(std::optional<std::string_view> style) {
    const bool same = style ? holidayStyle && *holidayStyle == *style : !holidayStyle;
    if (same) return;
    if (style)
        holidayStyle.emplace(*style);
    else
        holidayStyle.reset();
    // Bulb colours are fixed when a layout is built, so every layout must go. The ledger stays,
    // and the next update can take each string's swing back from it.
    motion.clear();
}

// The ledger is left alone: lights switched on again within its 3 seconds resume their strings'
// swing.
void Hearth::unhang() {
    motion.clear();
    swags.clear();
    showLights = false;
    pulse = 0;
}

void Hearth::update(const SceneFrame& frame, bool lights, CGFloat beat) {
    // 1. The frost.
    frostStep(frame);

    // 2. Scale, stillness and the bulbs' clock.
    scale = std::isfinite(frame.scale) ? std::clamp(frame.scale, 0.8, 1.2) : 1;
    still = frame.reducedMotion || frame.lowPower || gentle;
    t = still ? 0 : frame.displayTime.value_or(frame.time);

    // 3. Lights off.
    if (!lights) {
        if (showLights) unhang();
        return;
    }

    // 4. The music pulse.
    showLights = true;
    const CGFloat dt = std::isfinite(frame.dt) ? std::max(frame.dt, 0.0) : 0;
    const CGFloat b = clamp01(beat);
    if (frame.reducedMotion) {
        pulse = 0;
    } else {
        // Rises at 18 per second and falls at 4.5: with dt 0.02, a full beat lifts 0 to 0.36,
        // while silence lowers 1 only to 0.91. The cap at 1 stops a long frame from overshooting
        // the beat.
        pulse += (b - pulse) * std::min(dt * (b > pulse ? 18 : 4.5), 1.0);
        if (b == 0 && pulse < 1e-4) pulse = 0; // the beat gone, it ends exactly
    }

    // 5. The strings of this frame.
    swags.clear();
    const std::vector<int>& row = palette(holidayStyle);
    const CGFloat now = frame.displayTime.value_or(frame.time);
    const CGFloat W = frame.size.width, H = frame.size.height;
    // Fades see at most 0.05 s per frame, so a stall can't finish them in one jump.
    const CGFloat h = std::clamp(dt, 0.0, 0.05);

    // 6. Bars across the top of the screen.
    CGFloat inset = 0;
    for (const CGRect& r : frame.avoid)
        if (r.maxY() >= H - 1 && r.width() >= 0.9 * W) inset = std::max(inset, H - r.minY());

    // 7. Stale ledger entries, and entries from another clock, go.
    std::erase_if(ledger->entries, [&](const auto& e) { return !(std::abs(now - e.second.time) <= 3); });

    // 8. The strings of vanished windows fade, then go.
    for (auto it = motion.begin(); it != motion.end();) {
        const uint64_t id = it->first;
        Swing& swing = it->second;
        // A window that returns before its alpha runs out finds its old swing still here and
        // carries on with it.
        const bool here = std::any_of(frame.shelves.begin(), frame.shelves.end(),
                                      [&](const Shelf& s) { return s.id == id; });
        if (here || (swing.last && swing.alpha > h / 0.26)) {
            if (!here) swing.alpha -= h / 0.26;
            ++it;
        } else {
            it = motion.erase(it);
        }
    }

    // 9. Every wide enough window.
    for (const Shelf& shelf : frame.shelves)
        if (shelf.kind == ShelfKind::window && shelf.width > 24) hang(shelf, frame, row, inset);
}

// Updates one window's swing and appends its drawable pieces. The order matters: speed is measured
// against the previous frame's origin and stamp before step 6 overwrites them, and the spring then
// uses that speed.
void Hearth::hang(const Shelf& shelf, const SceneFrame& frame, const std::vector<int>& row, CGFloat inset) {
    const CGFloat now = frame.displayTime.value_or(frame.time);
    const CGFloat geo = frame.geometryTime.value_or(frame.time);
    const CGFloat W = frame.size.width, H = frame.size.height;
    const CGFloat h = std::isfinite(frame.dt) ? std::clamp(frame.dt, 0.0, 0.05) : 0;
    const uint64_t id = shelf.id;

    // 1. The string and whether it may show.
    const CGFloat length = shelf.width - 20;
    const bool eligible = shelf.width >= 140 && shelf.y < H - inset - 4 && !shelf.spans.empty();

    // 2. The swing, new or adopted from the ledger.
    auto [it, made] = motion.try_emplace(id);
    Swing& swing = it->second;
    if (made) {
        swing.origin = shelf.x;
        swing.layout = std::make_shared<const Garland>(length, id, row);
        if (auto entry = ledger->entries.find(id); entry != ledger->entries.end()) {
            // An adopted string starts switched on and, if eligible, fully shown, so it doesn't
            // fade in a second time.
            swing.pendulum = entry->second.spring;
            swing.velocity = entry->second.velocity;
            swing.lit = 1;
            swing.alpha = eligible ? 1 : 0;
        }
    }

    // 3. Minimising.
    const CGFloat elapsed = geo - swing.stamp.value_or(geo);
    // Each detection holds the string as leaving for another 0.6 s. Meanwhile its layout isn't
    // rebuilt, even as the window's width changes.
    if (swing.last && shelf.isMinimizing(*swing.last, elapsed, frame.pointer)) swing.leaving = now + 0.6;
    const bool leaving = swing.leaving > now;

    // 4. The window's speed, or a new layout for a new width.
    const int loops = std::max(int(swing.layout->pins.size()) - 1, 1);
    if (swing.layout->length == length || leaving) {
        const CGFloat moved = shelf.x - swing.origin;
        // Only short, small moves count as motion; a longer gap or a jump of 200 or more resets
        // the speed below. Moving 10 in 0.05 s from rest measures 200, smoothed by 1 − 1/e to 126,
        // which kicks the pendulum by −0.30.
        if (elapsed > 0 && elapsed < 0.18 && std::abs(moved) < 200) {
            const CGFloat measured = moved / elapsed;
            const CGFloat change = (1 - std::exp(-elapsed / 0.05)) * (measured - swing.velocity);
            swing.velocity += change;
            swing.pendulum.speed += -0.0024 * change; // a window moving right kicks its string left
        } else if (elapsed >= 0.18 || std::abs(moved) >= 200) {
            swing.velocity = 0;
        }
    } else {
        // A resize keeps the loop count, so the loops stretch with the window instead of changing
        // number at once; step 5 decides when that has gone too far.
        swing.layout = std::make_shared<const Garland>(length, id, row, loops);
        swing.velocity = 0;
    }

    // 5. Pins too far apart or too close: a new loop count, cross-faded.
    const int current = std::max(int(swing.layout->pins.size()) - 1, 1);
    const CGFloat spacing = swing.layout->length / current;
    // Six loops stretched to a length of 620 are 103 wide, past 102, and loopsFor gives 8, so the
    // layout changes. Requiring blend to be 1 lets a running cross-fade finish first.
    if ((spacing < 66 || spacing > 102) && Garland::loopsFor(length) != current && swing.blend == 1 &&
        !leaving) {
        swing.old = swing.layout;
        swing.layout = std::make_shared<const Garland>(length, id, row);
        // A string that isn't visible has nothing to cross-fade and takes the new layout at once.
        swing.blend = swing.alpha > 0 ? 0 : 1;
    }

    // 6. Bookkeeping.
    swing.origin = shelf.x;
    swing.stamp = geo;
    swing.last = shelf;

    // 7. The pendulum, stopped at ten degrees.
    Spring& p = swing.pendulum;
    if (still) {
        p = Spring{0, 0, 52, 7.6};
    } else {
        const CGFloat wind = frame.wind;
        // The wind's share grows with its strength but stops at 0.011 either way: 0.2 gives
        // 0.0056, 0.5 gives 0.011. The shelf's x in the sine sets windows at different places out
        // of step.
        const CGFloat sway = (wind < 0 ? -1 : 1) * std::min(0.028 * std::abs(wind), 0.011);
        const CGFloat target = sway * std::sin(0.004 * shelf.x + 0.83 * t) - 9e-5 * swing.velocity;
        if (h > 0) p.step(h, target);
        if (std::abs(p.value) > maxLean) {
            // Only speed heading further out is cancelled; a string already swinging back keeps
            // its speed.
            if (p.speed * p.value > 0) p.speed = 0;
            p.value = std::clamp(p.value, -maxLean, maxLean);
        }
        // Without wind a string comes to rest exactly, to be drawn the same frame after frame.
        if (sway == 0 && std::abs(target) < 1e-6 && std::abs(p.value) < 1e-4 && std::abs(p.speed) < 1e-3)
            p.value = p.speed = 0;
    }

    // 8. The ledger.
    ledger->entries[id] = Ledger::Entry{now, p, swing.velocity};

    // 9. Candidate runs.
    ClosedRange masked;
    std::span<const ClosedRange> candidates(shelf.spans);
    if (frame.masked && std::min(shelf.x + shelf.width - 8, W) > std::max(shelf.x + 8, 0.0)) {
        // `masked` is declared outside this block because the span points at it until the end of
        // the function.
        masked = {std::max(shelf.x + 8, 0.0), std::min(shelf.x + shelf.width - 8, W)};
        candidates = std::span<const ClosedRange>(&masked, 1);
    }

    // 10. Present, with hysteresis.
    CGFloat fade;
    if (candidates.empty()) {
        swing.present = false;
        fade = -h / 0.26;
    } else {
        CGFloat open = 0;
        for (const ClosedRange& r : candidates)
            open += std::max(0.0, std::min(r.upper, W) - std::max(r.lower, 0.0));
        const bool was = swing.present;
        // Showing takes more than hiding: with 70 of open width a visible string stays, while a
        // hidden one waits for 90. This stops flicker at the limit.
        swing.present =
            eligible && !leaving && (was ? shelf.y > 8 && open >= 50 : shelf.y > 20 && open >= 90);
        fade = swing.present ? h / 0.31 : -h / 0.26;
    }

    // 11. Fades, switching on, the cross-fade.
    swing.alpha = clamp01(swing.alpha + fade);
    if (still)
        swing.lit = 1;
    else if (swing.alpha > 0.5)
        swing.lit = std::min(swing.lit + h / 0.9, 1.0);
    swing.blend = std::min(swing.blend + h / 0.3, 1.0);
    if (swing.blend >= 1) swing.old.reset();

    // 12. The visible pieces, cut by what hangs over the window's top.
    swing.runs.clear();
    if (candidates.empty() || !(swing.alpha > 0)) return;
    const CGFloat B = smoothstep(swing.blend), A = smoothstep(std::min(swing.alpha, 1.0));
    for (const ClosedRange& run : candidates) {
        const ClosedRange clipped{std::max(run.lower, 0.0), std::min(run.upper, W)};
        if (!(clipped.upper > clipped.lower)) continue;
        pieces_.clear();
        pieces_.push_back(clipped);
        for (const CGRect& r : frame.avoid) {
            // Only rectangles that reach into the 28 below the window's top edge, where the string
            // hangs, cut it.
            if (!(r.minY() < shelf.y && r.maxY() >= shelf.y - 28)) continue;
            const CGFloat lo = r.minX(), hi = r.maxX();
            for (size_t i = 0; i < pieces_.size();) {
                const ClosedRange piece = pieces_[i];
                if (!(lo < piece.upper && hi > piece.lower)) {
                    ++i;
                    continue;
                }
                // The right remainder goes in first, then the left before it. Cutting 200–300 out
                // of 100–500 leaves 100–200 and 300–500, and `i` moves past both; a fully covered
                // piece just vanishes.
                pieces_.erase(pieces_.begin() + std::ptrdiff_t(i));
                if (hi < piece.upper) pieces_.insert(pieces_.begin() + std::ptrdiff_t(i), {hi, piece.upper});
                if (lo > piece.lower) {
                    pieces_.insert(pieces_.begin() + std::ptrdiff_t(i), {piece.lower, lo});
                    ++i;
                }
                if (hi < piece.upper) ++i;
            }
        }
        for (const ClosedRange& piece : pieces_) {
            swing.runs.push_back(piece);
            Swag swag;
            swag.origin = {shelf.x, shelf.y};
            swag.span = piece;
            swag.depth = shelf.zIndex;
            swag.lean = p.value;
            swag.id = id;
            swag.lit = swing.lit;
            // During a cross-fade each piece yields two swags, the old layout first, whose alphas
            // add up to A.
            if (swing.old) {
                swag.layout = swing.old;
                swag.alpha = (1 - B) * A;
                swags.push_back(swag);
            }
            swag.layout = swing.layout;
            swag.alpha = B * A;
            swags.push_back(swag);
        }
    }
}

} // namespace kestrove
