#include "render/gpu/GroupCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "core/WordHash.h"
#include "render/gpu/ShaderMath.h"

namespace kestrove {
namespace {

constexpr int rowStep = 8; // row heights and region sides are rounded up to this many pixels
constexpr int startHeight = 256;

// The bounds (points) of records.
struct Box {
    float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    // Pairwise, as the list forms compare, without building a list per call.
    void add(const Instance& r) {
        minX = std::min(std::min(std::min(std::min(minX, r.bottom[0]), r.bottom[2]), r.top[0]), r.top[2]);
        maxX = std::max(std::max(std::max(std::max(maxX, r.bottom[0]), r.bottom[2]), r.top[0]), r.top[2]);
        minY = std::min(std::min(std::min(std::min(minY, r.bottom[1]), r.bottom[3]), r.top[1]), r.top[3]);
        maxY = std::max(std::max(std::max(std::max(maxY, r.bottom[1]), r.bottom[3]), r.top[1]), r.top[3]);
    }
};

int roundUp(int v, int step) {
    return (v + step - 1) / step * step;
}

// The lowest and highest y (pixels) of the triangle a, b, c within x0 <= x <= x1, widened into lo, hi.
void slabExtent(const float* a, const float* b, const float* c, float x0, float x1, float& lo, float& hi) {
    const float* v[3] = {a, b, c};
    auto take = [&](float y) {
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    };
    for (int k = 0; k < 3; ++k) {
        const float* p = v[k];
        const float* q = v[(k + 1) % 3];
        if (p[0] >= x0 && p[0] <= x1) take(p[1]);
        for (float x : {x0, x1}) {
            if ((p[0] - x) * (q[0] - x) < 0) take(p[1] + (q[1] - p[1]) * (x - p[0]) / (q[0] - p[0]));
        }
    }
}

} // namespace

GroupCache::GroupCache(size_t maxBytes, int maxSize) : maxBytes_(maxBytes), maxSize_(maxSize) {
    entries_.reserve(64);
    serials_.reserve(8);
    hashes_.reserve(64);
    slots_.reserve(64);
    keys_.reserve(64);
}

size_t GroupCache::heldPixels() const {
    size_t n = 0;
    for (const Entry& e : entries_) n += size_t(e.region.width) * size_t(e.region.height);
    return n;
}

void GroupCache::disable() {
    disabled_ = true;
    resetAtlas(0, 0);
}

void GroupCache::resetAtlas(int width, int height) {
    atlasWidth_ = width;
    atlasHeight_ = height;
    rows_.clear();
    top_ = 0;
    for (Entry& e : entries_) {
        e.region = {};
        e.valid = false;
    }
}

bool GroupCache::allocate(int width, int height, Rect& out) {
    if (width > atlasWidth_ || height > atlasHeight_) return false;
    width = roundUp(width, rowStep);
    height = roundUp(height, rowStep);
    // The best fitting row with room: at least as tall, not much taller.
    Row* best = nullptr;
    size_t bestRange = 0;
    for (Row& row : rows_) {
        if (row.height < height) continue;
        const bool empty =
            row.free.size() == 1 && row.free[0].first == 0 && row.free[0].second == atlasWidth_;
        if (!empty && row.height > height + height / 2 + rowStep) continue;
        for (size_t k = 0; k < row.free.size(); ++k) {
            if (row.free[k].second - row.free[k].first < width) continue;
            if (!best || row.height < best->height) {
                best = &row;
                bestRange = k;
            }
            break;
        }
    }
    if (!best) {
        if (top_ + height > atlasHeight_) return false;
        rows_.push_back({top_, height, {{0, atlasWidth_}}});
        top_ += height;
        best = &rows_.back();
        bestRange = 0;
    }
    auto& range = best->free[bestRange];
    out = {range.first, best->y, width, height};
    range.first += width;
    if (range.first == range.second) best->free.erase(best->free.begin() + long(bestRange));
    return true;
}

void GroupCache::release(Rect& region) {
    if (region.width == 0) return;
    for (Row& row : rows_) {
        if (row.y != region.y) continue;
        auto& f = row.free;
        auto at = std::lower_bound(f.begin(), f.end(), std::pair<int, int>{region.x, 0});
        at = f.insert(at, {region.x, region.x + region.width});
        if (at + 1 != f.end() && at->second == (at + 1)->first) {
            at->second = (at + 1)->second;
            f.erase(at + 1);
        }
        if (at != f.begin() && (at - 1)->second == at->first) {
            (at - 1)->second = at->second;
            f.erase(at);
        }
        break;
    }
    // Empty rows at the top go.
    while (!rows_.empty() && rows_.back().free.size() == 1 && rows_.back().free[0].first == 0 &&
           rows_.back().free[0].second == atlasWidth_) {
        top_ = rows_.back().y;
        rows_.pop_back();
    }
    region = {};
}

void GroupCache::columns(const DrawPlan& plan, const DrawPlan::Group& g, const Target& t, Entry& e) const {
    const Rect& b = e.bounds;
    const int n = (b.width + columnWidth - 1) / columnWidth;
    constexpr float none = std::numeric_limits<float>::infinity();
    std::vector<std::pair<float, float>>& extent = extent_;
    extent.assign(size_t(n), {none, -none});
    const float sx = float(t.width) / t.canvas[0], sy = float(t.height) / t.canvas[1];
    // The windows in front of every record: the first of the occluders, as many as the shallowest depth
    // limit.
    float shallowest = std::numeric_limits<float>::infinity();
    for (uint32_t i = g.first; i < g.first + g.count; ++i) {
        const Instance& r = plan.records[i];
        shallowest = std::min(shallowest, r.color1[3]);
        // Corners in pixels: lower left, lower right, upper left, upper right, drawn as the triangles
        // (0, 1, 2) and (2, 1, 3).
        const float c[4][2] = {{r.bottom[0] * sx, r.bottom[1] * sy},
                               {r.bottom[2] * sx, r.bottom[3] * sy},
                               {r.top[0] * sx, r.top[1] * sy},
                               {r.top[2] * sx, r.top[3] * sy}};
        const float x0 = std::min({c[0][0], c[1][0], c[2][0], c[3][0]});
        const float x1 = std::max({c[0][0], c[1][0], c[2][0], c[3][0]});
        const int k0 = std::max(0, int(std::floor((x0 - 1 - float(b.x)) / columnWidth)));
        const int k1 = std::min(n - 1, int(std::floor((x1 + 1 - float(b.x)) / columnWidth)));
        const float y0 = std::min({c[0][1], c[1][1], c[2][1], c[3][1]});
        const float y1 = std::max({c[0][1], c[1][1], c[2][1], c[3][1]});
        for (int k = k0; k <= k1; ++k) {
            const float s0 = float(b.x + k * columnWidth) - 1, s1 = s0 + columnWidth + 2;
            auto& [lo, hi] = extent[size_t(k)];
            if (x0 >= s0 && x1 <= s1) { // wholly within the slab: its corners' heights
                lo = std::min(lo, y0);
                hi = std::max(hi, y1);
                continue;
            }
            slabExtent(c[0], c[1], c[2], s0, s1, lo, hi);
            slabExtent(c[2], c[1], c[3], s0, s1, lo, hi);
        }
    }
    const float levels = std::isfinite(shallowest) ? std::clamp(std::floor(shallowest / 4), 0.f, 255.f) : 0.f;
    const size_t front = std::min(occluders_.size(), size_t(levels));
    e.quads.clear();
    bool lastWhole = false; // the last quad's columns each whole
    for (int k = 0; k < n; ++k) {
        const auto [lo, hi] = extent[size_t(k)];
        if (!(lo <= hi)) continue;
        // The rows whose pixel centres the records can reach.
        const int y0 = std::max(b.y, int(std::floor(lo)));
        const int y1 = std::min(b.y + b.height, int(std::ceil(hi)));
        if (y1 <= y0) continue;
        const int x0 = b.x + k * columnWidth, x1 = std::min(b.x + b.width, x0 + columnWidth);
        visible(front, t, {x0, y0, x1 - x0, y1 - y0}, stretches_);
        // Only a column left whole joins one left whole before it: a larger quad over a column cut by a
        // window would cover what another quad does.
        const bool whole = stretches_.size() == 1;
        for (const Rect& q : stretches_) {
            if (!e.quads.empty() && whole && lastWhole) {
                // A quad and its neighbour become one where that shades no more (the region is clear
                // around the records and where windows hide them, so the larger quad copies nothing but
                // what they drew and clear texels).
                Rect& last = e.quads.back();
                if (last.x + last.width == q.x) {
                    const int u0 = std::min(last.y, q.y), u1 = std::max(last.y + last.height, q.y + q.height);
                    const Rect both{last.x, u0, q.x + q.width - last.x, u1 - u0};
                    if (shadingCost(both) <= shadingCost(last) + shadingCost(q)) {
                        last = both;
                        continue;
                    }
                }
            }
            e.quads.push_back(q);
        }
        lastWhole = whole && !stretches_.empty() && stretches_[0].x == x0 && stretches_[0].width == x1 - x0;
    }
}

void GroupCache::visible(size_t front, const Target& t, const Rect& q, std::vector<Rect>& out) const {
    // Band by band of a rasteriser's block rows, the columns that one of the windows hides wholly are left
    // out; bands left with the same columns are one stretch.
    out.clear();
    if (front == 0) {
        out.push_back(q);
        return;
    }
    constexpr int band = 4;
    constexpr float inset = 2; // points inside a window's edges that it surely hides (its rounding and more)
    const float sx = float(t.width) / t.canvas[0], sy = float(t.height) / t.canvas[1];
    std::vector<std::pair<int, int>>& shown = shown_columns_;
    std::vector<std::pair<int, int>>& open = open_columns_;
    open.clear();
    int openedAt = q.y;
    auto flush = [&](int y) {
        for (const auto& [a, b] : open) out.push_back({a, openedAt, b - a, y - openedAt});
    };
    for (int y = q.y; y < q.y + q.height;) {
        const int next = std::min(q.y + q.height, (y / band + 1) * band);
        const float y0 = float(y) / sy, y1 = float(next) / sy;
        shown.assign(1, {q.x, q.x + q.width});
        for (size_t k = 0; k < front && !shown.empty(); ++k) {
            const Float4& o = occluders_[k];
            const int h0 = int(std::ceil((o[0] - o[2] + inset) * sx)),
                      h1 = int(std::floor((o[0] + o[2] - inset) * sx));
            for (size_t p = 0; p < shown.size(); ++p) {
                const auto [a, b] = shown[p];
                const int c0 = std::max(a, h0), c1 = std::min(b, h1);
                if (c1 - c0 < band || !DrawPlan::hides(o, float(c0) / sx, y0, float(c1) / sx, y1)) continue;
                // What is left of the stretch either side of the hidden one.
                shown.erase(shown.begin() + long(p));
                if (c1 < b) shown.insert(shown.begin() + long(p), {c1, b});
                if (a < c0) shown.insert(shown.begin() + long(p), {a, c0});
                p += size_t(a < c0) + size_t(c1 < b);
                --p;
            }
        }
        if (shown != open) {
            flush(y);
            open = shown;
            openedAt = y;
        }
        y = next;
    }
    flush(q.y + q.height);
}

int GroupCache::shadingCost(const Rect& q) {
    // A software rasteriser shades a triangle in blocks of 4 x 4 pixels, each block any of its pixels
    // is in: a quad's two triangles shade the blocks it reaches, those along its diagonal twice, and cost
    // their setup, about as much as a few blocks.
    auto blocks = [](int lo, int hi) { return (hi + 3) / 4 - lo / 4; };
    const int across = blocks(q.x, q.x + q.width), down = blocks(q.y, q.y + q.height);
    return across * down + across + down + 4;
}

bool GroupCache::usable(const Target& t) const {
    return !disabled_ && t.width > 0 && t.height > 0 && t.canvas[0] > 0 && t.canvas[1] > 0;
}

void GroupCache::screen(std::span<const Instance> commands, std::span<const RecordGroup> groups,
                        std::span<const Float4> occluders, const Target& t, std::vector<uint8_t>& known) {
    ++frame_;
    // This target's frame count.
    Serial* serial = nullptr;
    for (Serial& s : serials_)
        if (s.surface == t.surface && s.framebuffer == t.framebuffer) serial = &s;
    if (!serial) {
        serials_.push_back({t.surface, t.framebuffer, 0});
        serial = &serials_.back();
    }
    now_ = ++serial->frame;
    target_ = t;
    commands_ = commands;
    groups_ = groups;
    occluders_ = occluders;
    known.assign(groups.size(), 0);
    keys_.clear();
    hashes_.assign(groups.size(), 0);
    slots_.assign(groups.size(), none);
    heads_.resize(groups.size());
    for (size_t m = 0; m < groups.size(); ++m) heads_[m] = uint32_t(m);
    boxes_.assign(groups.size(), Float4{});
    plain_.assign(groups.size(), 0);
    if (!usable(t)) return;

    // The atlas: as wide as the target, taller when the last frame ran out of room; a new one holds no
    // pictures.
    if (!groups.empty()) {
        const int width = std::max(atlasWidth_, std::min(maxSize_, roundUp(t.width, 256)));
        const int limit = int(std::min<size_t>(size_t(maxSize_), maxBytes_ / (4 * size_t(width))));
        int height = atlasHeight_ == 0 ? startHeight : grow_ ? 2 * atlasHeight_ : atlasHeight_;
        height = std::min(height, limit) / rowStep * rowStep;
        if (height <= 0) {
            if (atlasWidth_ > 0) resetAtlas(0, 0);
        } else if (width != atlasWidth_ || height != atlasHeight_) {
            resetAtlas(width, height);
        }
        grow_ = false;
    }

    size_t end = 0;           // groups out of order are ignored, as the plan ignores them
    uint32_t previous = none; // the last group taken, when the one in hand follows it with no record between
    for (size_t m = 0; m < groups.size(); ++m) {
        const RecordGroup& g = groups[m];
        const std::span<const Instance> records = recordsOf(g, commands);
        if (g.first < end || records.empty()) {
            previous = none;
            continue;
        }
        const bool follows = previous != none && g.first == end;
        const uint32_t before = previous;
        previous = uint32_t(m);
        end = g.held ? size_t(g.first) : size_t(g.first) + g.count;

        // Its entry; a key met twice in one frame is drawn directly the second time. A group without
        // one gets it when prepared.
        if (std::find(keys_.begin(), keys_.end(), g.key) != keys_.end()) {
            slots_[m] = twice;
            previous = none;
            continue;
        }
        keys_.push_back(g.key);
        // A group of plain records joins the stack of plain ones before it when their pictures overlap.
        auto stack = [&](const Float4& box, bool plain) {
            boxes_[m] = box;
            plain_[m] = plain;
            if (follows && plain && plain_[before] && overlapping(boxes_[heads_[before]], box)) {
                heads_[m] = heads_[before];
                Float4& all = boxes_[heads_[m]];
                all = {std::min(all[0], box[0]), std::min(all[1], box[1]), std::max(all[2], box[2]),
                       std::max(all[3], box[3])};
            }
        };
        bool found = false;
        for (size_t k = 0; k < entries_.size(); ++k) {
            Entry& e = entries_[k];
            if (e.key != g.key || e.surface != t.surface || e.framebuffer != t.framebuffer) continue;
            slots_[m] = uint32_t(k);
            e.used = frame_;
            e.drawn = now_;
            // Held at the version its records were taken at: the same records, not compared again.
            if (!(g.held && g.version != 0 && g.version == e.told)) {
                if (e.records.size() != records.size() ||
                    std::memcmp(e.records.data(), records.data(), records.size_bytes()) != 0) {
                    keep(e, records);
                    ++e.version;
                    e.movedBefore = e.moved;
                    e.moved = now_;
                }
                e.told = g.version;
            }
            hashes_[m] = hashOf(e);
            // One whose records change frame after frame (a drift being scraped) stays out of stacks
            // meanwhile: a stack is drawn directly while any of its groups keeps changing.
            const bool churning =
                e.movedBefore != 0 && e.moved + settleFrames > now_ && e.moved - e.movedBefore <= 2;
            stack(e.box, e.plain && !churning);
            found = true;
            break;
        }
        if (!found) {
            Box box;
            for (const Instance& r : records) box.add(r);
            stack({box.minX, box.minY, box.maxX, box.maxY}, plain(records));
        }
    }
    // A picture stands while every group of its stack has an entry and the stack's hash is the one drawn.
    for (size_t m = 0; m < groups.size();) {
        size_t last = m;
        bool entered = slots_[m] != none && slots_[m] != twice;
        while (last + 1 < groups.size() && heads_[last + 1] == m) entered &= slots_[++last] != none;
        if (entered) {
            const Entry& e = entries_[slots_[m]];
            const bool stands = e.valid && e.hash == stackHash(uint32_t(m));
            for (size_t k = m; k <= last; ++k) known[k] = stands;
        }
        m = last + 1;
    }
}

bool GroupCache::overlapping(const Float4& a, const Float4& b) {
    // Much of the smaller box lies in the other: one picture of both shades those pixels once, where two
    // pictures would shade them twice. Boxes that only touch (the stretches of a drift) stay apart.
    const float w = std::min(a[2], b[2]) - std::max(a[0], b[0]),
                h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
    if (!(w > 0 && h > 0)) return false;
    const float smaller = std::min((a[2] - a[0]) * (a[3] - a[1]), (b[2] - b[0]) * (b[3] - b[1]));
    return w * h >= 0.5f * smaller;
}

uint64_t GroupCache::stackHash(uint32_t head) const {
    if (head + 1 >= heads_.size() || heads_[head + 1] != head) return hashes_[head];
    WordHash h;
    for (size_t k = head; k < heads_.size() && heads_[k] == head; ++k) h.add(hashes_[k]);
    return h.h;
}

void GroupCache::keep(Entry& e, std::span<const Instance> records) {
    e.records.assign(records.begin(), records.end());
    Box box;
    float deepest = 0;
    for (const Instance& r : records) {
        box.add(r);
        deepest = std::max(deepest, r.color1[3]);
    }
    e.box = {box.minX, box.minY, box.maxX, box.maxY};
    e.deepest = deepest;
    e.plain = plain(records);
}

bool GroupCache::plain(std::span<const Instance> records) {
    // As the plan finds a group standalone.
    return std::all_of(records.begin(), records.end(), [](const Instance& r) {
        return standsAlone(shader::Reference{}.decodeMode(r.uv[0]));
    });
}

uint64_t GroupCache::hashOf(const Entry& e) const {
    const Target& t = target_;
    WordHash h;
    h.add(uint64_t(t.width) << 32 | uint32_t(t.height));
    h.add(t.canvas[0]);
    h.add(t.canvas[1]);
    h.add(e.version);
    // The deepest depth limit of its records: the occluders they are tested against come first.
    const float levels = std::isfinite(e.deepest) ? std::clamp(std::floor(e.deepest / 4), 0.f, 255.f) : 255.f;
    const auto limit = std::min(occluders_.size(), size_t(levels));
    for (size_t k = 0; k < limit; ++k)
        if (DrawPlan::reaches(occluders_[k], e.box[0], e.box[1], e.box[2], e.box[3])) {
            h.add(uint64_t(k));
            h.add(occluders_.data() + k, 2);
        }
    return h.h;
}

GroupCache::Entry& GroupCache::entryOf(uint32_t mark) {
    if (slots_[mark] == none) {
        Entry made;
        made.key = groups_[mark].key;
        made.surface = target_.surface;
        made.framebuffer = target_.framebuffer;
        made.drawn = now_;
        made.used = frame_;
        const RecordGroup& m = groups_[mark];
        keep(made, recordsOf(m, commands_));
        made.told = m.version;
        hashes_[mark] = hashOf(made);
        made.hash = ~hashes_[mark];
        entries_.push_back(std::move(made));
        slots_[mark] = uint32_t(entries_.size() - 1);
    }
    return entries_[slots_[mark]];
}

void GroupCache::prepare(DrawPlan& plan, Frame& out) {
    out.renders.clear();
    out.runs.clear();
    out.cached = out.rendered = out.direct = out.pixels = 0;
    const Target& t = target_;
    const uint64_t now = now_;
    const Float2 scale{t.canvas[0] > 0 ? float(t.width) / t.canvas[0] : 1,
                       t.canvas[1] > 0 ? float(t.height) / t.canvas[1] : 1};
    auto headOf = [&](uint32_t mark) { return mark < heads_.size() ? heads_[mark] : mark; };
    // The entries of a stack's groups, made where missing; its own regions go, the head's picture holds
    // them all.
    auto enter = [&](uint32_t head) {
        for (uint32_t k = head; k < heads_.size() && heads_[k] == head; ++k) {
            Entry& m = entryOf(k);
            if (k == head) continue;
            release(m.region);
            m.quads.clear();
            m.valid = false;
        }
    };
    shown_.assign(heads_.size(), 0);
    uint32_t nextRun = 0;
    for (size_t i = 0; i < plan.groups.size();) {
        // The groups of one stack, one after another: their records and runs follow on from each other.
        DrawPlan::Group g = plan.groups[i];
        const uint32_t head = headOf(g.mark);
        size_t members = 1;
        for (; i + members < plan.groups.size() && headOf(plan.groups[i + members].mark) == head; ++members) {
            const DrawPlan::Group& m = plan.groups[i + members];
            g.count = m.first + m.count - g.first;
            g.runCount = m.firstRun + m.runCount - g.firstRun;
            g.standalone = g.standalone && m.standalone;
            g.known = g.known && m.known;
        }
        i += members;
        g.mark = head;
        for (; nextRun < g.firstRun; ++nextRun) out.runs.push_back(plan.runs[nextRun]);
        nextRun = g.firstRun + g.runCount;
        auto direct = [&] {
            for (uint32_t k = g.firstRun; k < g.firstRun + g.runCount; ++k) out.runs.push_back(plan.runs[k]);
            out.direct += members;
        };
        const uint32_t slot = g.mark < slots_.size() ? slots_[g.mark] : twice;
        if (!usable(t) || !g.standalone || atlasWidth_ == 0 || slot == twice) {
            direct();
            continue;
        }
        shown_[head] = 1;
        enter(head);
        Entry* e = &entryOf(head);
        const uint64_t hash = stackHash(head);

        if (!g.known) {
            // It changed, or has no picture: the pixels its records reach.
            Box box;
            for (uint32_t i = g.first; i < g.first + g.count; ++i) box.add(plan.records[i]);
            const int x0 = std::max(0, int(std::floor(box.minX * scale[0])) - 1);
            const int y0 = std::max(0, int(std::floor(box.minY * scale[1])) - 1);
            const int x1 = std::min(t.width, int(std::ceil(box.maxX * scale[0])) + 1);
            const int y1 = std::min(t.height, int(std::ceil(box.maxY * scale[1])) + 1);
            // It changed last frame too: drawn directly until it stays the same.
            const bool changing = e->hash != hash && e->changed != 0 && e->changed + 1 == now;
            if (e->hash != hash) e->changed = now;
            e->hash = hash;
            e->valid = false;
            if (changing || x1 <= x0 || y1 <= y0) {
                direct();
                continue;
            }
            // A region: the one it has when the picture fits, else a new one.
            const int w = x1 - x0, hgt = y1 - y0;
            if (e->region.width < w || e->region.height < hgt) {
                release(e->region);
                if (!allocate(w, hgt, e->region)) {
                    // No room: regions of groups not drawn this frame make way, oldest first.
                    for (;;) {
                        Entry* oldest = nullptr;
                        for (Entry& o : entries_)
                            if (o.region.width > 0 && o.used != frame_ && (!oldest || o.used < oldest->used))
                                oldest = &o;
                        if (!oldest) break;
                        release(oldest->region);
                        oldest->valid = false;
                        if (allocate(w, hgt, e->region)) break;
                    }
                }
                if (e->region.width == 0) {
                    // Still none: drawn directly, and the atlas grows next frame if it may.
                    const size_t width = size_t(std::max(atlasWidth_, 1));
                    if (w <= atlasWidth_ && hgt <= atlasHeight_ &&
                        size_t(atlasHeight_) < std::min<size_t>(size_t(maxSize_), maxBytes_ / (4 * width)))
                        grow_ = true;
                    direct();
                    continue;
                }
            }
            e->bounds = {x0, y0, x1 - x0, y1 - y0};
            columns(plan, g, t, *e);
            e->valid = true;
            out.renders.push_back({g.firstRun,
                                   g.runCount,
                                   e->region.x - x0,
                                   e->region.y - y0,
                                   {e->region.x, e->region.y, x1 - x0, y1 - y0}});
            out.rendered += members;
        }

        // The cached quads, in points, copying texels at their pixels' offset into the region.
        const auto first = static_cast<uint32_t>(plan.records.size());
        const float dx = float(e->region.x - e->bounds.x), dy = float(e->region.y - e->bounds.y);
        const float iw = 1.f / float(atlasWidth_), ih = 1.f / float(atlasHeight_);
        float area = 0;
        for (const Rect& q : e->quads) {
            const float a = float(q.x) / scale[0], b = float(q.y) / scale[1];
            const float c = float(q.x + q.width) / scale[0], d = float(q.y + q.height) / scale[1];
            Instance r;
            r.bottom = {a, b, c, b};
            r.top = {a, d, c, d};
            r.uv = {-float(DrawMode::cached), 0, 0, 0};
            // Where the quad's corners fall in the atlas, in its texture coordinates.
            r.color0 = {(float(q.x) + dx) * iw, (float(q.y) + dy) * ih, (float(q.x + q.width) + dx) * iw,
                        (float(q.y + q.height) + dy) * ih};
            r.color1 = {1, 1, 1, 1};
            plan.records.push_back(r);
            area += (c - a) * (d - b);
            out.pixels += size_t(q.width) * size_t(q.height);
        }
        const auto count = static_cast<uint32_t>(plan.records.size()) - first;
        // Pictures shown one right after another (a window's snow, then its lights) are one run.
        DrawPlan::Run* last = out.runs.empty() ? nullptr : &out.runs.back();
        if (count > 0 && last && last->program == DrawPlan::Program::cached &&
            last->first + last->count == first) {
            last->count += count;
            last->area += area;
        } else if (count > 0) {
            out.runs.push_back({DrawPlan::Program::cached, false, 0, first, count, area});
        }
        out.cached += members;
    }
    for (; nextRun < plan.runs.size(); ++nextRun) out.runs.push_back(plan.runs[nextRun]);
    // Stacks all left out: an empty picture each, standing while their hashes do. A group left out of a
    // stack shown has its entry, its records counted in the stack's hash.
    for (uint32_t mark : plan.blank) {
        if (!usable(t) || mark >= slots_.size() || slots_[mark] == twice) continue;
        const uint32_t head = headOf(mark);
        if (shown_[head]) {
            entryOf(mark);
            continue;
        }
        shown_[head] = 1;
        enter(head);
        Entry& e = entryOf(head);
        release(e.region);
        e.quads.clear();
        e.bounds = {};
        e.hash = stackHash(head);
        e.valid = true;
    }

    // Pictures of groups this target no longer draws go, and those of targets no longer drawn.
    size_t kept = 0;
    const bool any = !plan.groups.empty();
    for (size_t k = 0; k < entries_.size(); ++k) {
        Entry& e = entries_[k];
        const bool mine = e.surface == t.surface && e.framebuffer == t.framebuffer;
        if ((mine && now - e.drawn > uint64_t(evictAfter)) || frame_ - e.used > uint64_t(forgetAfter)) {
            release(e.region);
            continue;
        }
        if (kept != k) entries_[kept] = std::move(e);
        ++kept;
    }
    entries_.resize(kept);
    std::erase_if(serials_, [&](const Serial& s) {
        return std::none_of(entries_.begin(), entries_.end(),
                            [&](const Entry& e) {
                                return e.surface == s.surface && e.framebuffer == s.framebuffer;
                            }) &&
               !(s.surface == t.surface && s.framebuffer == t.framebuffer);
    });
    // No pictures left (none drawn for `evictAfter` frames): the atlas goes.
    if (entries_.empty() && !any && atlasWidth_ > 0) resetAtlas(0, 0);
}

} // namespace kestrove
