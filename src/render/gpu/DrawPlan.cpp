#include "render/gpu/DrawPlan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "render/BoxDistance.h"
#include "render/Canvas.h"
#include "render/gpu/ShaderMath.h"

namespace kestrove {
namespace {

// Points of slack around every test on record bounds: the rasteriser's fragments lie inside the quad, the
// slack covers the rounding of their interpolated positions.
constexpr float slack = 1.0f;

using Bounds = DrawPlan::Bounds;

Bounds boundsOf(const Instance& r) {
    const std::array<Float2, 4> c = shader::cornersOf(r);
    return {std::min(std::min(c[0][0], c[1][0]), std::min(c[2][0], c[3][0])),
            std::min(std::min(c[0][1], c[1][1]), std::min(c[2][1], c[3][1])),
            std::max(std::max(c[0][0], c[1][0]), std::max(c[2][0], c[3][0])),
            std::max(std::max(c[0][1], c[1][1]), std::max(c[2][1], c[3][1]))};
}

// Where an occluder's factor is below 1: its rectangle widened by half a point, and by the slack.
Bounds reachOf(const Float4& o) {
    const float reachX = o[2] + 0.5f + slack, reachY = o[3] + 0.5f + slack;
    return {o[0] - reachX, o[1] - reachY, o[0] + reachX, o[1] + reachY};
}

// No point of `b` is nearer than 0.5 points to the occluder whose reach is `r`, so its factor there is 1.
bool apart(const Bounds& b, const Bounds& r) {
    return b.maxX < r.minX || b.minX > r.maxX || b.maxY < r.minY || b.minY > r.maxY;
}

// Every point of `b` lies more than 0.5 points inside the occluder, where its fragments are discarded. The
// rounded rectangle is convex, so its corners decide.
bool inside(const Bounds& b, const Float4& o) {
    const float limit = -0.5f - slack;
    // The rounded rectangle's distance is never below the plain one's: bounds that reach within the
    // limit of its edges (by a clear margin, for the rounding) are not inside.
    constexpr float margin = 1.f / 64;
    if (b.minX - (o[0] - o[2]) < -limit - margin || (o[0] + o[2]) - b.maxX < -limit - margin ||
        b.minY - (o[1] - o[3]) < -limit - margin || (o[1] + o[3]) - b.maxY < -limit - margin)
        return false;
    return cornersWithin(b.minX, b.minY, b.maxX, b.maxY, o, limit);
}

// No pixel centre lies within lo ... hi (points) at `scale` pixels a point, so the rasteriser makes no
// fragment there. Vertices snap to 1/256 of a pixel; the margin covers that.
// floor and ceil, exact, without a library call where the value fits an int.
float floorOf(float x) {
    if (!(std::fabs(x) < 8388608.f)) return std::floor(x);
    const auto t = static_cast<float>(static_cast<int>(x));
    return t > x ? t - 1 : t;
}
float ceilOf(float x) {
    if (!(std::fabs(x) < 8388608.f)) return std::ceil(x);
    const auto t = static_cast<float>(static_cast<int>(x));
    return t < x ? t + 1 : t;
}

bool betweenCentres(float lo, float hi, float scale) {
    constexpr float margin = 1.f / 128;
    return floorOf(hi * scale + margin - 0.5f) < ceilOf(lo * scale - margin - 0.5f);
}

// No pixel centre lies in both bounds, the slack allowed for.
bool disjoint(const Bounds& a, const Bounds& b) {
    return a.maxX + slack < b.minX || b.maxX + slack < a.minX || a.maxY + slack < b.minY ||
           b.maxY + slack < a.minY;
}

// A glow the point program draws: its quad an upright square (within float rounding) whose centre lies on
// the canvas, where a point is never clipped away, and whose side at `pixels` a point is from a pixel (a
// smaller point is drawn a pixel wide) to `limit`.
bool pointGlow(const Instance& r, float width, float height, Float2 pixels, float limit) {
    const float side = r.bottom[2] - r.bottom[0];
    constexpr float tolerance = 1.f / 64;
    const float cx = (r.bottom[0] + r.top[2]) / 2, cy = (r.bottom[1] + r.top[3]) / 2;
    return pixels[0] == pixels[1] && side * pixels[0] >= 1 && side * pixels[0] <= limit &&
           r.bottom[1] == r.bottom[3] && r.top[1] == r.top[3] && r.bottom[0] == r.top[0] &&
           r.bottom[2] == r.top[2] && std::fabs((r.top[1] - r.bottom[1]) - side) <= tolerance && cx >= 0 &&
           cx <= width && cy >= 0 && cy <= height;
}

// An atlas sprite the speck program draws: its quad a parallelogram (within float rounding) whose sides are
// each longer than that rounding and meet at 30 degrees or more, its bounds' centre on the canvas and their
// longer side at `pixels` a point no wider than `limit` (a narrower point is drawn a pixel wide). A quad of
// no area is no point: the fragment stage could not map the point back into it.
bool speck(const Instance& r, const Bounds& b, float width, float height, Float2 pixels, float limit) {
    const float side = std::max(b.maxX - b.minX, b.maxY - b.minY) * pixels[0];
    const float ax = r.bottom[2] - r.bottom[0], ay = r.bottom[3] - r.bottom[1];
    const float bx = r.top[0] - r.bottom[0], by = r.top[1] - r.bottom[1];
    constexpr float tolerance = 1.f / 1024; // a corner's rounding at up to 4096 points
    const float across = ax * ax + ay * ay, along = bx * bx + by * by, cross = ax * by - ay * bx;
    const float cx = (b.minX + b.maxX) / 2, cy = (b.minY + b.maxY) / 2;
    return pixels[0] == pixels[1] && side <= std::min(limit, DrawPlan::speckLimit) &&
           std::fabs(r.top[2] - (r.top[0] + ax)) <= tolerance &&
           std::fabs(r.top[3] - (r.top[1] + ay)) <= tolerance && across > tolerance * tolerance &&
           along > tolerance * tolerance && 4 * cross * cross >= across * along && cx >= 0 && cx <= width &&
           cy >= 0 && cy <= height;
}

} // namespace

DrawPlan::DrawPlan() {
    records.reserve(Canvas::reservedRecords);
    bounds_.reserve(Canvas::reservedRecords);
    runs.reserve(256);
    groups.reserve(64);
    blank.reserve(64);
    occluders.reserve(1024);
    joined_.reserve(256);
    pieces_.reserve(256);
    list_.reserve(Canvas::maxOccluders);
    last_.reserve(Canvas::maxOccluders);
}

bool DrawPlan::reaches(const Float4& occluder, float minX, float minY, float maxX, float maxY) {
    return !apart({minX, minY, maxX, maxY}, reachOf(occluder));
}

bool DrawPlan::hides(const Float4& occluder, float minX, float minY, float maxX, float maxY) {
    return inside({minX, minY, maxX, maxY}, occluder);
}

void DrawPlan::build(std::span<const Instance> commands, std::span<const Float4> given, float width,
                     float height, Float2 pixelsPerPoint, std::span<const RecordGroup> marked,
                     std::span<const uint8_t> known) {
    records.clear();
    bounds_.clear();
    runs.clear();
    occluders.clear();
    groups.clear();
    blank.clear();
    last_.clear();
    dropped = 0;
    shader::Reference ref{};
    const int count = static_cast<int>(std::min(given.size(), Canvas::maxOccluders));
    std::array<Bounds, Canvas::maxOccluders> reach;
    for (int k = 0; k < count; ++k) reach[size_t(k)] = reachOf(given[size_t(k)]);
    // Where the list of the record in hand lies in `occluders`: the last one stored when it is the same.
    uint32_t lastFirst = 0;
    // Where the frame's first occluders lie, once a list did not fit. A list is stored only while they
    // would still fit after it.
    uint32_t prefixFirst = 0;
    bool prefixStored = false;
    const size_t room = listLimit - std::min(listLimit, size_t(count));
    // The records at the end of the last run that need no occluder loop, and their area.
    uint32_t tailCount = 0;
    float tailArea = 0;
    // The group in hand (from the next of `marked` on) and whether the next record must start a run.
    size_t nextGroup = 0;
    size_t groupEnd = 0;
    size_t lowestRun = 0; // the earliest run a record may join: the first since the last group edge
    bool open = false, edge = false;
    auto close = [&] {
        Group& g = groups.back();
        g.count = static_cast<uint32_t>(records.size()) - g.first;
        g.runCount = static_cast<uint32_t>(runs.size()) - g.firstRun;
        if (g.count == 0 && !g.known) {
            blank.push_back(g.mark);
            groups.pop_back();
        }
        open = false;
        edge = true;
    };
    // Plans one record, in order.
    auto take = [&](const Instance& r) {
        const Bounds b = boundsOf(r);
        // Off the canvas: no fragment at all.
        if (!(b.maxX >= -slack && b.minX <= width + slack && b.maxY >= -slack && b.minY <= height + slack)) {
            ++dropped;
            return;
        }
        // Too thin to cover a pixel centre: no fragment either.
        if (betweenCentres(b.minX, b.maxX, pixelsPerPoint[0]) ||
            betweenCentres(b.minY, b.maxY, pixelsPerPoint[1])) {
            ++dropped;
            return;
        }
        const int mode = ref.decodeMode(r.uv[0]);
        const int limit = ref.decodeLimit(r.color1[3]);
        // Transparent at both edges: every mode but the backdrop scales its result by the tint's alpha.
        const float upperAlpha = r.color1[3] - 4.0f * static_cast<float>(limit);
        if (mode != 3 && r.color0[3] == 0.0f && upperAlpha == 0.0f) {
            ++dropped;
            return;
        }
        // Clipped away: the clip factor is 0 half a point beyond the range.
        const float lower = r.clipX[0], upper = r.clipX[1];
        if (upper > lower && (b.maxX < lower - 0.5f - slack || b.minX > upper + 0.5f + slack)) {
            ++dropped;
            return;
        }
        bool hidden = false;
        list_.clear();
        if (limit > 0 && count > 0) {
            const int n = std::min(limit, count);
            for (int k = 0; k < n && !hidden; ++k) {
                if (apart(b, reach[size_t(k)])) continue;
                list_.push_back(static_cast<uint8_t>(k));
                hidden = inside(b, given[size_t(k)]);
            }
        }
        if (hidden) {
            ++dropped;
            return;
        }
        bool occluded = !list_.empty();

        Program program = Program::frost;
        int band = 0;
        switch (mode) {
        case 0: {
            const int low = ref.sheetBand(std::min(r.uv[0], r.uv[2]));
            const int high = ref.sheetBand(std::max(r.uv[0], r.uv[2]));
            program = low != high ? Program::general : low == 0 ? Program::atlas : Program::sheet;
            if (program == Program::sheet && litSprite(r)) program = Program::lit;
            if (samplesSheet(program))
                band = low;
            else if (program == Program::atlas && litSprite(r))
                program = Program::general;
            else if (program == Program::atlas && speck(r, b, width, height, pixelsPerPoint, pointLimit))
                program = Program::speck;
            break;
        }
        case 1:
        case 5:
            program = Program::shape;
            break;
        case 3:
            program = Program::backdrop;
            break;
        case 4:
            program = Program::drift;
            break;
        case 6:
            program =
                pointGlow(r, width, height, pixelsPerPoint, pointLimit) ? Program::point : Program::glow;
            break;
        case 7:
            program = Program::wire;
            break;
        default:
            program = Program::frost;
            break;
        }

        if (!exists(program, occluded)) {
            occluded = true;
            program = Program::general;
        }
        if (open && !standsAlone(mode)) groups.back().standalone = false;

        const auto index = static_cast<uint32_t>(records.size());
        records.push_back(r);
        bounds_.push_back(b);
        if (occluded) {
            if (list_ != last_ && occluders.size() + list_.size() > room) {
                if (!prefixStored) {
                    prefixFirst = static_cast<uint32_t>(occluders.size());
                    for (int k = 0; k < count && occluders.size() < listLimit; ++k)
                        occluders.push_back(given[size_t(k)]);
                    prefixStored = true;
                }
                const size_t deep =
                    std::min<size_t>(size_t(std::min(limit, count)), occluders.size() - prefixFirst);
                records.back().pad = {static_cast<float>(prefixFirst), static_cast<float>(deep)};
            } else {
                if (list_ != last_) {
                    lastFirst = static_cast<uint32_t>(occluders.size());
                    for (uint8_t k : list_) occluders.push_back(given[k]);
                    last_ = list_;
                }
                records.back().pad = {static_cast<float>(lastFirst), static_cast<float>(list_.size())};
            }
        } else {
            records.back().pad = {0, 0};
        }
        const float area = (b.maxX - b.minX) * (b.maxY - b.minY);
        if (edge) { // the first record in or after a group starts a run of its own
            edge = false;
            tailCount = occluded ? 0 : 1;
            tailArea = occluded ? 0 : area;
            lowestRun = runs.size(); // no record joins a run across a group's edge
            runs.push_back({program, occluded, band, index, 1, area});
            return;
        }
        if (!runs.empty() && (runs.back().program != program || runs.back().band != band) &&
            hoist(program, band, occluded, area, lowestRun))
            return;
        if (!runs.empty() && runs.back().program == program && runs.back().band == band) {
            Run& last = runs.back();
            if (last.occluded == occluded || (occluded && last.area <= joinArea) ||
                (!occluded && tailArea + area <= joinArea)) {
                // One occluded program serves both while the stretch without occluders stays small.
                ++last.count;
                last.area += area;
                last.occluded = last.occluded || occluded;
                tailCount = occluded ? 0 : tailCount + 1;
                tailArea = occluded ? 0 : tailArea + area;
                return;
            }
            if (!occluded && tailCount > 0) {
                // The records since the run's last occluded one start the new run.
                last.count -= tailCount;
                last.area -= tailArea;
                runs.push_back({program, false, band, index - tailCount, tailCount + 1, tailArea + area});
                tailCount += 1;
                tailArea += area;
                return;
            }
        }
        tailCount = occluded ? 0 : 1;
        tailArea = occluded ? 0 : area;
        runs.push_back({program, occluded, band, index, 1, area});
    };
    for (size_t i = 0;; ++i) {
        if (open && i == groupEnd) close();
        while (!open && nextGroup < marked.size() && marked[nextGroup].first <= i) {
            const auto mark = static_cast<uint32_t>(nextGroup);
            const RecordGroup& m = marked[nextGroup++];
            const std::span<const Instance> held =
                m.held ? recordsOf(m, commands) : std::span<const Instance>{};
            const bool inList =
                !m.held && m.count > 0 && m.count <= commands.size() - std::min(i, commands.size());
            if (m.first != i || (held.empty() && !inList)) continue; // not in order
            const bool skip = mark < known.size() && known[mark];
            groups.push_back({m.key, static_cast<uint32_t>(records.size()), 0,
                              static_cast<uint32_t>(runs.size()), 0, true, skip, mark});
            open = true;
            edge = true;
            if (m.held) { // its records are not in the list: planned here, before the list's record i
                if (!skip)
                    for (const Instance& r : held) take(r);
                close();
                continue;
            }
            groupEnd = i + m.count;
            if (skip) {
                close();
                i = groupEnd;
            }
        }
        if (i >= commands.size()) break;
        take(commands[i]);
    }
    if (open) close();
}

bool DrawPlan::apartFrom(const Piece& piece, const Joined& into, size_t& budget) const {
    if (disjoint(piece.box, into.box)) return true;
    for (uint32_t p = into.head; p != ~0u; p = pieces_[p].next) {
        const Piece& other = pieces_[p];
        if (disjoint(piece.box, other.box)) continue;
        for (uint32_t r = piece.first; r < piece.first + piece.count; ++r) {
            const Bounds& b = bounds_[r];
            if (disjoint(b, other.box)) continue;
            if (budget < other.count) return false;
            budget -= other.count;
            for (uint32_t s = other.first; s < other.first + other.count; ++s)
                if (!disjoint(b, bounds_[s])) return false;
        }
    }
    return true;
}

void DrawPlan::join(std::vector<Run>& frame) {
    // Bounds of the records appended since the plan was built (a cache's quads).
    for (size_t r = bounds_.size(); r < records.size(); ++r) bounds_.push_back(boundsOf(records[r]));
    joined_.clear();
    pieces_.clear();
    size_t moved = 0;
    for (const Run& run : frame) {
        constexpr float far = std::numeric_limits<float>::infinity();
        Bounds box{far, far, -far, -far};
        for (uint32_t r = run.first; r < run.first + run.count; ++r) {
            const Bounds& b = bounds_[r];
            box = {std::min(box.minX, b.minX), std::min(box.minY, b.minY), std::max(box.maxX, b.maxX),
                   std::max(box.maxY, b.maxY)};
        }
        const auto piece = static_cast<uint32_t>(pieces_.size());
        pieces_.push_back({run.first, run.count, box, ~0u});
        size_t target = joined_.size();
        if (run.program != Program::drift) {
            size_t budget = joinPairs;
            for (size_t k = joined_.size(); k-- > 0;) {
                const Run& into = joined_[k].run;
                if (into.program == run.program && into.band == run.band && into.occluded == run.occluded)
                    target = k;
                if (!apartFrom(pieces_[piece], joined_[k], budget)) break;
            }
        }
        if (target == joined_.size()) {
            joined_.push_back({run, box, piece, piece});
            continue;
        }
        Joined& into = joined_[target];
        pieces_[into.tail].next = piece;
        into.tail = piece;
        into.box = {std::min(into.box.minX, box.minX), std::min(into.box.minY, box.minY),
                    std::max(into.box.maxX, box.maxX), std::max(into.box.maxY, box.maxY)};
        into.run.count += run.count;
        into.run.area += run.area;
        moved += run.count;
    }
    if (moved == 0) return;
    // Runs made of several pieces draw copies of their records, in order, from the end of `records`.
    size_t extra = 0;
    for (const Joined& j : joined_)
        if (j.head != j.tail) extra += j.run.count;
    records.reserve(records.size() + extra);
    frame.clear();
    for (Joined& j : joined_) {
        if (j.head != j.tail) {
            j.run.first = static_cast<uint32_t>(records.size());
            for (uint32_t p = j.head; p != ~0u; p = pieces_[p].next)
                for (uint32_t r = pieces_[p].first; r < pieces_[p].first + pieces_[p].count; ++r)
                    records.push_back(records[r]);
        }
        frame.push_back(j.run);
    }
}

bool DrawPlan::hoist(Program program, int band, bool occluded, float area, size_t lowest) {
    // The nearest earlier run of its program, as occluded as it is, at most `hoistReach` records back; it
    // may pass only records it shares no pixel with, so every pixel still sees its records in painter's
    // order.
    const size_t last = records.size() - 1;
    const Bounds box = bounds_[last];
    size_t between = 0;
    for (size_t x = runs.size() - 1; x-- > lowest;) {
        between += runs[x + 1].count;
        if (between > hoistReach) return false;
        Run& into = runs[x];
        if (into.program != program || into.band != band || into.occluded != occluded) continue;
        const size_t at = size_t(into.first) + into.count;
        for (size_t k = at; k < last; ++k)
            if (!disjoint(box, bounds_[k])) return false;
        const Instance moved = records.back();
        std::copy_backward(records.begin() + static_cast<std::ptrdiff_t>(at), records.end() - 1,
                           records.end());
        records[at] = moved;
        std::copy_backward(bounds_.begin() + static_cast<std::ptrdiff_t>(at), bounds_.end() - 1,
                           bounds_.end());
        bounds_[at] = box;
        ++into.count;
        into.area += area;
        for (size_t later = x + 1; later < runs.size(); ++later) ++runs[later].first;
        return true;
    }
    return false;
}

} // namespace kestrove
