// Scraping, pouring, laying out drawable sections, farewells of vanished banks, clearing.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Serial.h"
#include "world/SnowPack.h"
#include "world/SnowPackMath.h"

namespace kestrove {

using namespace snowmath;

namespace {

// Sections one bank lays out at most (the middle of a shelf takes one per 4 points).
constexpr size_t sectionCapacity = 8 * 2048;

// Holds back new flurries once the limit is reached. The limit must not be negative, since the
// cast would turn it into a huge number.
bool room(const SnowPack& pack) {
    return pack.falling.size() < static_cast<size_t>(pack.particleLimit);
}

} // namespace

// Takes the share `strength` off the columns between a and b and returns the mean depth taken,
// weighted by how far each column lies inside the stroke. Two columns 10 and 6 deep with full
// weight at strength 0.5 lose 5 and 3, which gives 4. The snow comes back as scattered flurries,
// or as one burst at `chute` if that is given.
CGFloat SnowPack::displace(Bank& bank, CGFloat a, CGFloat b, CGFloat strength, std::optional<CGPoint> chute) {
    if (!(strength > 0) || bank.shelf.spans.empty()) return 0;
    if (!std::isfinite(a) || !std::isfinite(b)) return 0;
    strength = std::min(strength, 1.0); // more than all of the snow cannot come off
    const CGFloat lo = std::min(a, b), hi = std::max(a, b);
    // The order of a and b carries the direction of the stroke, which the thrown snow follows;
    // equal ends count as rightward.
    const CGFloat sign = b >= a ? 1 : -1;
    const Shelf& shelf = bank.shelf;
    const int count = static_cast<int>(bank.columns.size());
    CGFloat sumE = 0, sumW = 0;

    for (const ClosedRange& span : shelf.spans) {
        const CGFloat s = std::max(span.lower, lo), e = std::min(span.upper, hi);
        if (!(e >= s)) continue;
        const int last = std::min(bank.index(e) + 1, count - 1);
        for (int i = bank.index(s); i <= last; ++i) {
            const CGFloat cx = bank.columnX(i);
            // Columns just outside the overlap still lose a part, falling linearly to nothing one
            // step away: with a step of 4, a column 1 point outside has weight 0.75. This keeps
            // the edge of the stroke from being a sheer cut.
            const CGFloat c = cx < s ? s - cx : (cx > e ? cx - e : 0);
            const CGFloat w = std::max(1 - c / bank.step, 0.0);
            const CGFloat before = bank.columns[static_cast<size_t>(i)].depth;
            const CGFloat E = strength * before * w;
            bank.change(i, -E);
            sumE += E;
            sumW += w;
            // Deeper cuts throw flurries more often: a loss of 2 gives a chance of 0.44. The three
            // further random numbers are drawn only after this test passes.
            if (!chute && E > 0.12 && room(*this)) {
                const CGFloat u = random.next();
                if (u < std::min(0.22 * E, 1.0)) {
                    const CGFloat u1 = random.next(), u2 = random.next(), u3 = random.next();
                    Flurry f;
                    f.point = {clampTo(cx, s, e), shelf.y + before};
                    f.velocity = {sign * (20 + 72 * u1), 24 + 76 * u2};
                    f.radius = 0.7 + 1.25 * u3;
                    f.volume = 1.4 * E;
                    // moveFlurries passes over the bank whose id equals `source`, so the snow
                    // cannot settle back on the shelf it came from.
                    f.source = shelf.id;
                    f.zIndex = shelf.zIndex;
                    falling.push_back(f);
                }
            }
        }
    }

    if (chute && isFinite(*chute) && sumE > 0 && room(*this)) {
        const CGFloat area = bank.step * sumE;
        const auto left = static_cast<CGFloat>(static_cast<size_t>(particleLimit) - falling.size());
        // Since `sumE` is above zero and there is room, n is at least 1 and the division below
        // holds. The whole area is shared out even when n is capped: an area of 200 makes 4
        // flurries of 50, or 2 of 100 when quiet.
        const int n = static_cast<int>(std::min({std::ceil(area / 62), quiet ? 2.0 : 24.0, left}));
        const CGFloat share = area / n;
        // The radius of a disc with that area, so 50 gives about 4. The clamp changes the drawn
        // size, not the volume carried.
        const CGFloat r = clampTo(std::sqrt(share / std::numbers::pi), 1.5, 7);
        for (int k = 0; k < n; ++k) {
            const CGFloat u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next(),
                          u5 = random.next();
            Flurry f;
            f.point = {chute->x + 12 * u1 - 6, chute->y + 8 * u2 - 3};
            f.velocity = {sign * (105 + 160 * u3) + 230 * u4 - 125, 75 + 119 * u5};
            f.radius = r;
            f.volume = share;
            f.source = shelf.id;
            f.zIndex = shelf.zIndex;
            falling.push_back(f);
        }
    }
    if (sumE > 0) bank.touch(clock);
    return sumW > 0 ? sumE / sumW : 0;
}

// Heaps `volume` around x as a triangular mound. The weights of the 2m + 1 columns add up to m +
// 1, which is why the share is divided by that. With volume 100 and a step of 4, m is 2, the
// middle column gets 8.33 and the five together hold 100 again. Whatever falls past the ends of
// the bank is dropped.
void SnowPack::pour(uint64_t shelf, CGFloat x, CGFloat volume) {
    if (!(volume > 0)) return;
    Bank* bank = banks.find(shelf);
    if (!bank || !bank->open(x)) return;
    if (quiet && volume <= 60) return;
    bank->touch(clock);
    const int count = static_cast<int>(bank->columns.size());
    const int i = bank->index(x);
    const int m = static_cast<int>(clampTo(std::floor(std::sqrt(volume) / bank->step), 1, count));
    const CGFloat share = volume / (bank->step * (m + 1));
    for (int j = std::max(i - m, 0); j <= std::min(i + m, count - 1); ++j) {
        const CGFloat add = (1 - static_cast<CGFloat>(std::abs(j - i)) / (m + 1)) * share;
        const CGFloat depth = bank->columns[static_cast<size_t>(j)].depth;
        // Pouring stops at a depth of 34. A column already deeper gets nothing but is not cut
        // down, and the excess does not move to its neighbours.
        bank->change(j, std::min(add, std::max(34 - depth, 0.0)));
    }
}

// Resets the flags once the sections match the bank. After a whole layout the depths are copied to
// `laidOut`, the baseline against which paceLayouts measures later change; after a local one the
// old baseline and turn stay.
void SnowPack::markLaidOut(Bank& bank, bool local) const {
    bank.dirty = false;
    bank.local = false;
    bank.unseen = 0;
    if (local) return; // the slow change still waits for the bank's turn
    bank.creeping = false;
    bank.turn = turnOf(clock, bank.shelf.id, turnsOf(bank));
    bank.laidOut.resize(bank.columns.size());
    for (size_t k = 0; k < bank.columns.size(); ++k) bank.laidOut[k] = bank.columns[k].depth;
}

void SnowPack::rebuild(Bank& bank) {
    // Between the turns of a bank changed in place only that change is laid out anew: the layout reads
    // `laidOut`, so the snow that slow change alone moved stays as drawn until the turn.
    const bool local = bank.local && bank.laidOut.size() == bank.columns.size();
    // Exchanges real and drawn depths, so the second call undoes the first. The layout between the
    // two calls must not change the number of columns, or real depths would be lost. For a whole
    // layout both calls do nothing.
    auto shown = [&] {
        if (local)
            for (size_t k = 0; k < bank.columns.size(); ++k)
                std::swap(bank.columns[k].depth, bank.laidOut[k]);
    };
    shown();
    layOut(bank);
    shown();
    markLaidOut(bank, local);
}

// Builds the drawable shape from the current depths: sections along each stretch, runs of them
// that bear snow, their normals, then specks. The old shape is cleared first, so a bank without
// stretches ends up empty.
void SnowPack::layOut(Bank& bank) {
    bank.layout = uniqueSerial();
    bank.sections.clear();
    bank.runs.clear();
    bank.specks.clear();
    bank.pieces.clear();
    const Shelf& shelf = bank.shelf;
    const CGFloat x = shelf.x, y = shelf.y, width = shelf.width;
    const bool floor = shelf.kind == ShelfKind::floor;
    const bool window = shelf.kind == ShelfKind::window;

    ClosedRange single;
    std::span<const ClosedRange> stretches(shelf.spans);
    // A masked window is laid out as one stretch over its whole width, inset by 8 and cut to the
    // view, whatever its open spans are. `stretches` points at `single`, which therefore has to
    // live until the loop ends.
    if (masked && window) {
        single = {std::max(x + 8, 0.0), std::min(x + width - 8, viewWidth)};
        stretches = single.lower <= single.upper ? std::span<const ClosedRange>(&single, 1)
                                                 : std::span<const ClosedRange>();
    }
    if (stretches.empty()) return;

    // Where column 0 would lie. With phase 0, a step of 4 and `first` at 3 that is x - 12. Tying
    // the grid to it keeps sections in place when columns are added or removed on the left.
    const CGFloat origin = x + bank.phase - static_cast<CGFloat>(bank.first) * bank.step;
    // The rounded ends of the drift, as `Bank::depth` rounds them; finer sections lie only near these.
    CGFloat endL = x, endR = x + width;
    if (!floor && !shelf.spans.empty()) {
        const CGFloat u = window ? 8 : 5;
        endL = std::min(shelf.spans.front().lower, x + u);
        endR = std::max(shelf.spans.back().upper, x + width - u);
    }
    // Seeded by the shelf's id, so the ripple stays the same from one layout to the next.
    // Neighbouring sections often fall in one lattice cell and share its values.
    RippleRun ra(shelf.id * 31 + 1), rb(shelf.id * 31 + 2);
    for (const ClosedRange& stretch : stretches) {
        const CGFloat lo = std::max({stretch.lower, x, 0.0});
        const CGFloat hi = std::min(stretch.upper, x + width);
        if (!(hi > lo) || bank.sections.size() >= sectionCapacity) continue;

        // a. Sections on a grid tied to absolute column 0, dense near rounded ends.
        const size_t k0 = bank.sections.size();
        bank.sections.push_back(section(bank, lo, ra, rb));
        CGFloat cur = lo;
        while (cur < hi && bank.sections.size() < sectionCapacity) {
            // The spacing depends on the distance to the nearer rounded end: 1 point away gives
            // 0.125, 5 gives 0.4, 10 gives 1 and 30 gives 4. A floor has no rounded ends and keeps
            // 4.
            CGFloat g = 4;
            if (!floor) {
                const CGFloat K = std::min(endR - cur, cur - endL);
                g = K < 2 ? 0.125 : K < 7 ? 0.4 : K < 21 ? 1 : 4;
            }
            // The next grid line after `cur`: from 10 with origin 0 and spacing 4 it is 12. The
            // small term keeps a position that rounding left just short of a line from finding
            // that same line again, and the max below guarantees progress.
            const CGFloat next = (std::floor((cur - origin) / g + 0.00001) + 1) * g + origin;
            cur = std::max(cur + 0.00001, next);
            // The min puts the last section exactly on the end of the stretch.
            bank.sections.push_back(section(bank, std::min(cur, hi), ra, rb));
        }
        const size_t k1 = bank.sections.size();

        // b. Runs: two or more sections with snow, widened by one section on each side.
        const size_t r0 = bank.runs.size();
        size_t k = k0;
        while (k < k1) {
            if (!(bank.sections[k].height > 0.08)) {
                ++k;
                continue;
            }
            size_t end = k;
            while (end < k1 && bank.sections[end].height > 0.08) ++end;
            // `upper` is exclusive: snow on sections 3 to 5 gives the run {2, 7}. The bare section
            // on each side lets the outline close down to the shelf.
            if (end - k >= 2) {
                const size_t lower = k > k0 ? k - 1 : k0;
                const size_t upper = end < k1 ? end + 1 : k1;
                bank.runs.push_back({static_cast<int>(lower), static_cast<int>(upper)});
            }
            k = end;
        }

        // c. Normals, 1.15 points to the right of the direction of travel.
        for (size_t r = r0; r < bank.runs.size(); ++r) {
            const auto lower = static_cast<size_t>(bank.runs[r].lower);
            const auto upper = static_cast<size_t>(bank.runs[r].upper);
            for (size_t j = lower; j < upper; ++j) {
                // The direction is taken from the neighbours on both sides. At the ends of a run
                // the section stands in for the missing neighbour, so no section outside the run
                // is read.
                const Section& p = bank.sections[std::max(j, lower + 1) - 1];
                const Section& q = bank.sections[std::min(j + 1, upper - 1)];
                const CGVector dc = q.crest - p.crest;
                Section& s = bank.sections[j];
                // For a level crest the direction (4, 0) gives (0, -1.15), which points down into
                // the snow. The lower bound on the length avoids a division by zero where the
                // points coincide.
                s.crestNormal = CGVector{dc.dy, -dc.dx} *
                                (1.15 / std::max(std::sqrt(dc.dx * dc.dx + dc.dy * dc.dy), 0.00001));
                if (!floor) {
                    const CGVector db = q.bottom - p.bottom;
                    s.lipNormal = CGVector{db.dy, -db.dx} *
                                  (1.15 / std::max(std::sqrt(db.dx * db.dx + db.dy * db.dy), 0.00001));
                }
            }
        }

        // d. Glints on deep snow.
        const int lastColumn = std::min(bank.index(hi) + 1, static_cast<int>(bank.columns.size()) - 1);
        for (int j = bank.index(lo) + 1; j <= lastColumn; ++j) {
            const Column& c = bank.columns[static_cast<size_t>(j)];
            const CGFloat cx = bank.columnX(j);
            // Specks fade in from depth 5: at 7 the strength is smoothstep(0.5). The sign of the
            // grain picks one of two sorts.
            if (!(std::abs(c.grain) > 0.72 && c.depth > 5 && cx < hi)) continue;
            bank.specks.push_back(
                {{cx, y + 0.55 * bank.depth(cx)}, c.grain > 0, smoothstep((c.depth - 5) * 0.25)});
        }
    }
}

// Takes over the bank and keeps it as a ghost at its last shape, dropping the oldest ghost when
// the list is full. A farewell also sheds flurries along the open spans, unless the pack is quiet.
void SnowPack::bid(std::unique_ptr<Bank> bank, bool farewell) {
    if (!bank || bank->shelf.spans.empty()) return;
    if (ghosts.size() >= ghostCapacity) ghosts.erase(ghosts.begin());
    ghosts.push_back({std::move(bank), 0});
    const Bank& b = *ghosts.back().bank;
    if (!farewell || quiet) return;

    const Shelf& shelf = b.shelf;
    CGFloat total = 0;
    for (const ClosedRange& s : shelf.spans) total += s.length();
    // Two sorts of flurries: 240 points of open shelf give 5 tries of the first and 4 of the
    // second.
    const int na = static_cast<int>(clampTo(std::floor(total / 48), 3, 13));
    const int nb = static_cast<int>(clampTo(std::floor(total / 60), 3, 11));
    const CGFloat inherit = clampTo(0.12 * b.velocity.dx, -46, 46);

    for (int i = 0; i < na + nb; ++i) {
        if (!room(*this)) continue;
        const bool chunk = i < na;
        const CGFloat r = random.next();
        // One slot per flurry, with a random shift that may reach into the neighbouring slots: i =
        // 2 of 5 with r = 0.5 gives 0.5. This spreads them out without an even pattern.
        const CGFloat f = clamp01(chunk ? (i + 2.2 * r - 0.6) / na : (i - na + 2.2 * r - 0.6) / nb);
        // The point f of the way along the spans laid end to end.
        CGFloat along = f * total;
        // With spans 0 to 100 and 200 to 250, an `along` of 120 ends at 220. The last end is the
        // fallback if rounding leaves `along` just past the final span.
        CGFloat x = shelf.spans.back().upper;
        for (const ClosedRange& s : shelf.spans) {
            if (along <= s.length()) {
                x = s.lower + along;
                break;
            }
            along -= s.length();
        }
        const CGFloat d = b.depth(x);
        if (!(d > 0.8)) continue;
        const CGFloat d1 = random.next(), d2 = random.next(), d3 = random.next(), d4 = random.next(),
                      d5 = random.next();
        Flurry fl;
        fl.point = {x, shelf.y + d * (0.25 + 0.6 * d1)};
        const CGFloat fall = 150 * std::pow(d3, 1.6);
        fl.velocity = {68 * d2 - 34 + inherit, chunk ? -fall : 14 - fall};
        fl.radius = chunk ? (0.42 + 0.68 * d4) * std::min(0.18 * d + 1.4, 4.6) : 0.5 + 0.65 * d4;
        // Without volume these flurries add no snow where they land; `soft` is the time they have
        // left, which moveFlurries counts down.
        fl.volume = 0;
        fl.soft = 0.9 + 1.2 * d5;
        fl.source = shelf.id;
        fl.zIndex = shelf.zIndex;
        falling.push_back(fl);
    }
}

// Also removes these banks' entries from the ledger, which must happen before the banks go.
// Otherwise a new bank for the same shelf could take its old columns back.
void SnowPack::clear() {
    if (ledger)
        for (const Bank& bank : banks) ledger->entries.erase(bank.shelf.id);
    banks.clear();
    shelves.clear();
    falling.clear();
    ghosts.clear();
    previousPointer.reset();
    brushing = false;
    thaw = 0;
    accumulated = 0;
}

} // namespace kestrove
