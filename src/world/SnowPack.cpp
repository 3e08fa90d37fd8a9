/*
 * Keeps each shelf's snow as a row of columns and derives smooth depths and drift cross-sections
 * from it. Bank::resize fits the row to the current shelf, carrying old columns over by their
 * lattice number; depth interpolates between columns, and section builds the drift's outline on
 * that. change and creep alter a column and add up the movement, which decides when the bank is
 * laid out again. BankMap owns the banks in id order, with a hash table of plain pointers for
 * quick lookup.
 */
#include "world/SnowPack.h"

#include <algorithm>
#include <cmath>

#include "world/SnowPackMath.h"

namespace kestrove {

using namespace snowmath;

namespace {

// Columns cut off by resizes that a bank keeps at most.
constexpr size_t trimmedCapacity = 2 * SnowPack::maxColumns;

CGFloat saneWidth(CGFloat w) {
    return std::isfinite(w) ? clampTo(w, 0, SnowPack::geometryLimit) : 0;
}

uint64_t bankSeed(uint64_t id) {
    return (id + 7) * golden;
}

// The noise depends only on the column number and the seed, so a column made anew at the same
// place gets the same grain and profile.
SnowPack::Column freshColumn(int64_t k, uint64_t seed, CGFloat depth) {
    SnowPack::Column c;
    c.depth = depth;
    c.grain = columnNoise(k, 1, seed);
    c.profile =
        1 + 0.3 * columnNoise(k, 23, seed) + 0.17 * columnNoise(k, 9, seed) + 0.05 * columnNoise(k, 4, seed);
    return c;
}

} // namespace

CGFloat rippleValue(int64_t k, uint64_t seed) {
    return 2 * unitOf(seed + static_cast<uint64_t>(k + 1) * golden) - 1;
}

CGFloat ripple(CGFloat x, uint64_t seed) {
    if (!std::isfinite(x)) return 0;
    // Keeps the floor well inside int64_t, so neither the cast nor k + 1 can overflow.
    x = clampTo(x, -0x1.0p60, 0x1.0p60);
    const CGFloat f = std::floor(x);
    const CGFloat w = x - f;
    const auto k = static_cast<int64_t>(f);
    const CGFloat v0 = rippleValue(k, seed);
    // The weight has zero slope at both lattice points, so neighbouring stretches join without a
    // kink. At w = 0.25 it is 0.156.
    return v0 + (3 * w * w - 2 * w * w * w) * (rippleValue(k + 1, seed) - v0);
}

// MARK: Section

SnowPack::Section snowmath::section(const SnowPack::Bank& bank, CGFloat x, RippleRun& ra, RippleRun& rb) {
    const Shelf& s = bank.shelf;
    CGFloat b = bank.depth(x);
    if (!std::isfinite(b)) b = 0; // keeps every drawn record finite
    const CGFloat y = s.y;
    CGFloat overhang = 0, rim = 1;
    if (s.kind != ShelfKind::floor) {
        const CGFloat t = smoothstep(b * (1.0 / 6));
        // Measures x from lattice column 0, not from the shelf's left end. When a resize shifts
        // first and phase, the ripples therefore stay with the snow.
        const CGFloat u = x - (s.x + bank.phase - static_cast<CGFloat>(bank.first) * bank.step);
        const CGFloat wave = ra(u * (1.0 / 31)) + 0.5 * rb(u * (1.0 / 12));
        overhang = std::max((wave * t + 1) * 1.9 + 0.2, 0.0) * t * b / std::sqrt(b * b + 25) + 0.5;
        const CGFloat lx = x - s.x;
        const CGFloat m = s.kind == ShelfKind::window ? 8 : 5;
        // Fades in over 7 points, starting 8 in from a window's end. At 11.5 points in, the
        // argument is 0.5 and so is the rim.
        rim = smoothstep((std::min(s.width - lx, lx) - m) * (1.0 / 7));
    }
    return {{x, y - overhang}, {x, y + 0.34 * b}, {x, y + b}, b, rim, smoothstep(b * (1.0 / 1.8))};
}

SnowPack::Section::Section(const Bank& bank, CGFloat x) {
    RippleRun ra(bank.shelf.id * 31 + 1), rb(bank.shelf.id * 31 + 2);
    *this = snowmath::section(bank, x, ra, rb);
}

// MARK: Bank

SnowPack::Bank::Bank(const Shelf& s) : shelf(s) {
    shelf.width = saneWidth(shelf.width);
    resize(0);
}

// Column i has lattice number first + i and stands at shelf.x + phase + i * step. The caller sets
// the new shelf geometry before the call, and old columns are matched by lattice number.
void SnowPack::Bank::resize(CGFloat leftMove) {
    const CGFloat width = saneWidth(shelf.width);
    // Columns are 6 points apart up to a width of 12288. Beyond that the step grows, so the count
    // stays within maxColumns.
    step = std::max(width / 2048, 6.0);
    if (!std::isfinite(leftMove)) leftMove = 0;
    leftMove = clampTo(leftMove, -4 * geometryLimit, 4 * geometryLimit);

    const int64_t oldFirst = first;
    std::vector<Column> old = std::move(columns);
    const auto n = static_cast<int64_t>(old.size());

    // Takes the move out of the phase, then turns whole steps into lattice numbers. With step 6,
    // phase 2 and a move of 10, the phase goes to -8, e is 2, and the result is phase 4 with first
    // up by 2. The column that stood 14 from the old left end is now 4 from the new one, at the
    // same place on screen.
    phase -= leftMove;
    const auto e = static_cast<int64_t>(std::ceil(-phase / step));
    phase += static_cast<CGFloat>(e) * step;
    first += e;
    // Rounding can leave the phase a hair outside 0 ..< step.
    if (phase >= step) {
        phase -= step;
        first -= 1;
    }
    if (phase < 0) {
        phase += step;
        first += 1;
    }
    if (!(phase >= 0 && phase < step)) phase = 0;

    const CGFloat span = std::ceil((width - phase) / step) + 1;
    // At least two columns, because depth reads the one at index and the one after it.
    const int count = static_cast<int>(clampTo(span, 2, maxColumns));

    for (int64_t i = 0; i < n; ++i) {
        const int64_t k = oldFirst + i;
        // Snow outside the new range is set aside by lattice number, so widening the window again
        // brings it back.
        if (k < first || k >= first + count) trimmed[k] = old[static_cast<size_t>(i)];
    }

    const uint64_t seed = bankSeed(shelf.id);
    columns.clear();
    columns.reserve(static_cast<size_t>(count));
    for (int64_t k = first; k < first + count; ++k) {
        const int64_t j = k - oldFirst;
        if (j >= 0 && j < n) {
            columns.push_back(old[static_cast<size_t>(j)]);
            continue;
        }
        if (auto it = trimmed.find(k); it != trimmed.end()) {
            columns.push_back(it->second);
            trimmed.erase(it);
            continue;
        }
        // New ground takes its depth from the nearer old end, fading to nothing over 30 points.
        // Beside a column 12 deep with step 6, the first new one gets about 10.75. A new bank has
        // no old columns and starts bare.
        CGFloat depth = 0;
        if (n > 0) {
            const int64_t end = j < 0 ? 0 : n - 1;
            const CGFloat base = old[static_cast<size_t>(end)].depth;
            const CGFloat far = static_cast<CGFloat>(j > end ? j - end : end - j) * step / 30;
            depth = base * (1 - smoothstep(far));
        }
        columns.push_back(freshColumn(k, seed, depth));
    }

    // Keep the columns nearest the bank; a window that walks across the desktop by resizes would
    // otherwise collect cut-off snow without end.
    const int64_t middle = first + count / 2;
    while (trimmed.size() > trimmedCapacity) {
        auto lowest = trimmed.begin();
        auto highest = std::prev(trimmed.end());
        // The map is sorted by lattice number, so the farthest column is at one of its two ends.
        if (middle - lowest->first > highest->first - middle)
            trimmed.erase(lowest);
        else
            trimmed.erase(highest);
    }
    relayout();
}

int SnowPack::Bank::index(CGFloat x) const {
    const int top = static_cast<int>(columns.size()) - 2;
    const CGFloat v = (x - shelf.x - phase) / step;
    if (!(v >= 1)) return 0; // also NaN
    // The bounds are tested before the cast, since converting a double beyond int's range is
    // undefined.
    if (v >= top) return std::max(top, 0);
    return static_cast<int>(v);
}

CGFloat SnowPack::Bank::depth(CGFloat x) const {
    const int i = index(x);
    const size_t count = columns.size();
    const CGFloat x0 = columnX(i);
    const CGFloat gap = step < 0.01 ? 0.01 : step;
    const CGFloat t = clamp01((x - x0) / gap);
    const CGFloat p1 = columns[static_cast<size_t>(i)].depth;
    const CGFloat p2 = columns[static_cast<size_t>(i) + 1].depth;
    const CGFloat p0 = i == 0 ? p1 : columns[static_cast<size_t>(i) - 1].depth;
    const CGFloat p3 = static_cast<size_t>(i) + 2 < count ? columns[static_cast<size_t>(i) + 2].depth : p2;
    const CGFloat t2 = t * t, t3 = t2 * t;
    // A cubic through p1 and p2 whose slopes come from the columns on either side, so the surface
    // bends smoothly across columns. At the ends of the row the missing neighbour is replaced by
    // the end column itself.
    CGFloat d = (2 * t3 - 3 * t2 + 1) * p1 + (t3 - 2 * t2 + t) * (p2 - p0) / 2 + (-2 * t3 + 3 * t2) * p2 +
                (t3 - t2) * (p3 - p1) / 2;
    // The cubic can dip below the shelf beside a steep drop: depths 10, 0, 0, 0 give -0.625
    // halfway between the middle two.
    d = std::max(d, 0.0);
    if (shelf.kind == ShelfKind::floor) return d;

    const CGFloat u = shelf.kind == ShelfKind::window ? 8 : 5;
    CGFloat left = shelf.x, right = shelf.x + shelf.width;
    if (!shelf.spans.empty()) {
        // The rounded end follows the first open span, but at most u points in. If a window's snow
        // opens only 100 points in, the end counts as 8 in, so the drift is not rounded off at
        // 100.
        left = std::min(shelf.spans.front().lower, shelf.x + u);
        right = std::max(shelf.spans.back().upper, shelf.x + shelf.width - u);
    }
    const CGFloat reach = std::min(right - x, x - left), round = std::min(0.8 * d + 5, 17.0);
    if (reach >= round) return d; // away from the ends
    // Follows a quarter ellipse down to 0 at the end. For a depth of 10 the rounding is 13 points
    // long, and 6.5 points in the depth is 8.66.
    const CGFloat q = 1 - clamp01(reach / round);
    return d * std::sqrt(std::max(1 - q * q, 0.0));
}

void SnowPack::Bank::change(int i, CGFloat delta) {
    const auto k = static_cast<size_t>(i);
    columns[k].depth += delta;
    if (touched && k < laidOut.size()) laidOut[k] += delta;
    unseen += std::abs(delta);
    // A bank already dirty is left alone, so a pending full layout is not reduced to a local one.
    if (unseen > 0.35 && !dirty) {
        dirty = true;
        local = touched.has_value();
    }
}

void SnowPack::Bank::noteCreep(CGFloat change) {
    unseen += std::abs(change);
    crept = true;
    // Sets creeping and not dirty, so slow change alone does not ask for a layout at the next
    // draw.
    if (unseen > 0.35) creeping = true;
}

void SnowPack::Bank::creep(int i, CGFloat delta) {
    columns[static_cast<size_t>(i)].depth += delta;
    noteCreep(delta);
}

bool SnowPack::Bank::open(CGFloat x) const {
    for (const ClosedRange& s : shelf.spans)
        if (s.contains(x)) return true;
    return false;
}

// MARK: Bank map

SnowPack::BankMap::BankMap() {
    items.reserve(bankCapacity);
    lookup.reserve(bankCapacity);
}

SnowPack::Bank* SnowPack::BankMap::find(uint64_t id) const {
    auto it = lookup.find(id);
    return it == lookup.end() ? nullptr : it->second;
}

std::unique_ptr<SnowPack::Bank> SnowPack::BankMap::put(std::unique_ptr<Bank> bank) {
    const uint64_t id = bank->shelf.id;
    // The order rests on the id inside each bank, so a stored bank's shelf.id must not change.
    // Inserting shifts only the owning pointers; the banks stay where they are and the lookup
    // remains valid.
    auto at = std::lower_bound(items.begin(), items.end(), id,
                               [](const std::unique_ptr<Bank>& b, uint64_t v) { return b->shelf.id < v; });
    // Done first, while bank still points to the new one; the swap or the move below changes that.
    lookup[id] = bank.get();
    if (at != items.end() && (*at)->shelf.id == id) {
        std::swap(*at, bank);
        // After the swap this is the replaced bank, and the caller now owns it.
        return bank;
    }
    items.insert(at, std::move(bank));
    return nullptr;
}

std::unique_ptr<SnowPack::Bank> SnowPack::BankMap::take(uint64_t id) {
    auto at = std::lower_bound(items.begin(), items.end(), id,
                               [](const std::unique_ptr<Bank>& b, uint64_t v) { return b->shelf.id < v; });
    if (at == items.end() || (*at)->shelf.id != id) return nullptr;
    std::unique_ptr<Bank> out = std::move(*at);
    items.erase(at);
    lookup.erase(id);
    return out;
}

void SnowPack::BankMap::clear() {
    items.clear();
    lookup.clear();
}

// MARK: Snow pack

SnowPack::SnowPack() : ledger(std::make_shared<Ledger>()) {
    falling.reserve(flurryCapacity);
    ghosts.reserve(ghostCapacity);
    shelves.reserve(bankCapacity);
    previousShelves.reserve(bankCapacity);
    order.reserve(bankCapacity);
    leaving.reserve(bankCapacity);
    landings.reserve(bankCapacity);
}

// Defined here because the header only declares Vertex, and destroying the vector of them needs
// the complete type.
SnowPack::~SnowPack() = default;

int64_t SnowPack::turnOf(CGFloat time, uint64_t id, CGFloat rate) {
    // The product wraps modulo 2^64 and its top 53 bits fit a double exactly, giving a share in 0
    // ..< 1. With a share of 0.6 and 4 turns a second, turns begin at 0.1, 0.35 and so on.
    const CGFloat offset = static_cast<CGFloat>((id * golden) >> 11) * 0x1.0p-53; // id / phi, modulo 1
    const CGFloat turn = std::floor(time * rate + offset);
    // A time that is not finite counts as turn 0, and the clamp keeps the cast within range.
    return std::isfinite(turn) ? static_cast<int64_t>(clampTo(turn, -0x1.0p62, 0x1.0p62)) : 0;
}

CGFloat SnowPack::height(uint64_t shelf, CGFloat x) const {
    const Bank* bank = banks.find(shelf);
    if (!bank || !bank->open(x)) return 0;
    return bank->depth(x);
}

} // namespace kestrove
