/*
 * Turns drawing calls into one frame's list of quad records, kept in the order they are to be
 * drawn. A frame starts with begin, which first saves the last frame's versioned groups and only
 * then empties the lists. The shape methods work out corners and a mode or texture rectangle and
 * end in append, which stamps the current depth limit on the record. Callers may then change a
 * tail of the list with clip or fade, by an index into commands. Held groups never enter commands;
 * records splices them in at their marked places when the renderer asks for the whole frame.
 */
#include "render/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/BoxDistance.h"

namespace kestrove {
namespace {

float finiteOr0(double v) {
    return std::isfinite(v) ? static_cast<float>(v) : 0.f;
}

bool allFinite(const Float4& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

// Colours never carry NaN or infinities into a record; a non-finite alpha counts as 0.
Float4 cleanColor(const RGBA& c) {
    return {finiteOr0(c.vector[0]), finiteOr0(c.vector[1]), finiteOr0(c.vector[2]), finiteOr0(c.vector[3])};
}

// A quad `s` in size centred on `c`, turned by `angle`: half its width along its bottom (r), half its height
// up its side (u), and its corners.
struct Placed {
    CGVector r, u;
    CGPoint ll, lr, ul, ur;
    Float4 bottom() const { return {float(ll.x), float(ll.y), float(lr.x), float(lr.y)}; }
    Float4 top() const { return {float(ul.x), float(ul.y), float(ur.x), float(ur.y)}; }
};
// At angle 0, r points right and u points up. A 4 by 2 quad turned a quarter turn has r = (0, 2)
// and u = (-1, 0), so its lower left corner lands at c + (1, -2).
Placed placed(CGPoint c, CGSize s, CGFloat angle) {
    const CGFloat cs = std::cos(angle), sn = std::sin(angle);
    const CGVector r{s.width / 2 * cs, s.width / 2 * sn};
    const CGVector u{-s.height / 2 * sn, s.height / 2 * cs};
    return {r, u, c - r - u, c + r - u, c - r + u, c + r + u};
}

} // namespace

// The reservations only spare early reallocations. commands and groups may grow past them, while
// occluders is held to its cap by begin.
Canvas::Canvas(SpriteBank& b, CGSize s, const Cast* c) : bank(b), cast(c), size(s) {
    commands.reserve(reservedRecords);
    groups.reserve(64);
    occluders.reserve(maxOccluders);
}

float Canvas::packAlpha(CGFloat alpha, int limit) {
    // The limit has to stay within 0 to 255 so that the packed value is at most 1021. There a
    // float still resolves steps of 1/16384, which is what the alpha has left to live in.
    int k = std::clamp(limit, 0, 255);
    return static_cast<float>(clamp01(alpha)) + 4.f * static_cast<float>(k);
}

std::pair<float, int> Canvas::unpackAlpha(float w) {
    // Works because the alpha is at most 1 and so never reaches the next multiple of 4: alpha 0.5
    // with limit 3 packs to 12.5, floor(12.5 / 4) gives 3, and 12.5 - 12 gives 0.5 back.
    float k = std::floor(w / 4.f);
    return {w - 4.f * k, static_cast<int>(k)};
}

void Canvas::append(const Float4& bottom, const Float4& top, const Float4& uv, const RGBA& color0,
                    const RGBA& color1, Float2 clipX) {
    // A record with a non-finite corner or texture value is dropped whole, so a call does not
    // always add a record. Code that needs the count must compare commands.size() before and
    // after.
    if (!allFinite(bottom) || !allFinite(top) || !allFinite(uv)) return;
    Instance& r = commands.emplace_back();
    r.bottom = bottom;
    r.top = top;
    r.uv = uv;
    r.color0 = cleanColor(color0);
    Float4 c1 = cleanColor(color1);
    // Replaces the cleaned alpha, since this float carries the depth limit as well. depthLimit is
    // read at this moment, so changing it later does not touch records already in the list.
    c1[3] = packAlpha(color1.vector[3], depthLimit);
    r.color1 = c1;
    if (std::isfinite(clipX[0]) && std::isfinite(clipX[1])) r.clipX = clipX;
}

void Canvas::begin(CGSize newSize, std::shared_ptr<Texture> background, std::span<const Occluder> occ) {
    depthLimit = 0;
    occluders.clear();
    for (size_t i = 0; i < occ.size() && i < maxOccluders; ++i) occluders.push_back(occ[i]);
    // Must come before commands and groups are cleared, because the groups to keep are copied out
    // of both. A group still open at this point is not in groups yet, so it is not kept.
    keepGroups();
    commands.clear();
    size = newSize;
    ice.reset();
    iceW = 0;
    iceH = 0;
    iceVersion = 0;
    backdrop = std::move(background);
    drifts.clear();
    groups.clear();
    openGroup_.reset();
    // Goes in first so that it lies behind the rest of the frame, and after size is set, which its
    // corners come from. Its depth limit is 0.
    if (backdrop) surface({-3, 0, 0, 0}, RGBA::white);
}

void Canvas::beginGroup(uint64_t key, uint64_t version) {
    endGroup();
    // The count stays 0 until endGroup knows how many records followed.
    openGroup_ = RecordGroup{key, static_cast<uint32_t>(commands.size()), 0, version, nullptr};
}

bool Canvas::holdGroup(uint64_t key, uint64_t version) {
    if (!holdGroups || version == 0) return false;
    for (const Held& h : held_) {
        if (h.key != key || h.version != version) continue;
        // An open group is closed first, so groups stay in record order and do not overlap.
        endGroup();
        // Here first is the place in commands where the kept records belong, not where they are
        // stored. The pointer into the held records stays good until the next begin, as held_ is
        // changed only by keepGroups.
        groups.push_back({key, static_cast<uint32_t>(commands.size()),
                          static_cast<uint32_t>(h.records.size()), version, h.records.data()});
        return true;
    }
    return false;
}

// Marks what the last frame used and sweeps out the rest, so a group that is not drawn or held for
// one frame is forgotten. Since it runs at the next begin, the copies include fades and clips
// applied after endGroup. With holdGroups off, nothing is marked and all copies go.
void Canvas::keepGroups() {
    for (Held& h : held_) h.used = false;
    if (holdGroups) {
        // Records whose pixels follow from their own values alone, their mode given exactly.
        auto plain = [](const Instance& r) {
            const float m = -r.uv[0];
            return m >= 0 && m <= float(DrawMode::cached) && m == std::floor(m) && standsAlone(int(m));
        };
        for (const RecordGroup& g : groups) {
            if (g.version == 0) continue;
            auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == g.key; });
            if (g.held) {
                // A group shown from its copy has no records in commands to take again; marking
                // the copy is enough to carry it on.
                if (it != held_.end() && it->version == g.version) it->used = true;
                continue;
            }
            const std::span<const Instance> drawn = recordsOf(g, commands);
            // A single record of another kind rules out the whole group. A sprite on a sheet has
            // uv[0] of 2 or more, so m is negative and the test fails.
            if (drawn.empty() || !std::all_of(drawn.begin(), drawn.end(), plain)) continue;
            // An entry with the same key is overwritten in place, so one version per key is kept.
            // If a key is drawn twice in a frame, the later group that qualifies wins.
            if (it == held_.end()) it = held_.emplace(held_.end());
            it->key = g.key;
            it->version = g.version;
            it->records.assign(drawn.begin(), drawn.end());
            it->used = true;
        }
    }
    std::erase_if(held_, [](const Held& h) { return !h.used; });
}

size_t Canvas::recordCount() const {
    size_t n = commands.size();
    for (const RecordGroup& g : groups)
        if (g.held) n += g.count;
    // Groups drawn this frame already have their records counted in commands, so only held ones
    // add to the sum.
    return n;
}

void Canvas::records(std::vector<Instance>& out) const {
    out.clear();
    out.reserve(recordCount());
    size_t at = 0;
    for (const RecordGroup& g : groups) {
        if (!g.held) continue;
        // With 5 records in commands and a held group of 3 at first = 2, the output is records 0
        // and 1, the 3 held ones, then records 2 to 4. The bound guards against a caller having
        // shortened commands since the group was marked.
        const size_t to = std::min<size_t>(g.first, commands.size());
        if (to > at)
            out.insert(out.end(), commands.begin() + std::ptrdiff_t(at),
                       commands.begin() + std::ptrdiff_t(to));
        at = std::max(at, to);
        out.insert(out.end(), g.held, g.held + g.count);
    }
    out.insert(out.end(), commands.begin() + std::ptrdiff_t(std::min(at, commands.size())), commands.end());
}

void Canvas::endGroup() {
    if (!openGroup_) return;
    RecordGroup g = *openGroup_;
    openGroup_.reset();
    // A group that received no records leaves no trace.
    if (commands.size() <= g.first) return;
    g.count = static_cast<uint32_t>(commands.size() - g.first);
    groups.push_back(g);
}

void Canvas::surface(const Float4& uv, const RGBA& tint) {
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    append({0, 0, w, 0}, {0, h, w, h}, uv, tint, tint);
}

void Canvas::frost(std::shared_ptr<const std::vector<uint8_t>> mask, int width, int height, CGFloat alpha,
                   uint64_t version) {
    // There is one mask per frame: a second call replaces it for the earlier frost record too.
    ice = std::move(mask);
    iceW = width;
    iceH = height;
    iceVersion = version;
    surface({-2, 0, 0, 0}, RGBA(1, 1, 1, static_cast<float>(alpha)));
}

void Canvas::strip(std::span<const CGPoint> p, CGFloat below, CGFloat above, const Float4& uv,
                   const RGBA& color) {
    const size_t n = p.size();
    if (n < 2) return;
    // The normal at each point (from its neighbours) `k` points long, on the lower side of a line drawn
    // left to right.
    auto offset = [&](size_t j, CGFloat k) {
        // The direction runs from the previous point to the next; the two ends use their only
        // neighbour. For a line going right, d = (10, 0) gives (0, -k), which points down.
        CGVector d = p[std::min(j + 1, n - 1)] - p[j == 0 ? 0 : j - 1];
        // The floor avoids dividing by zero where neighbouring points coincide. The offset is then
        // zero and the strip pinches to the line there.
        CGFloat len = std::max(length(d), 0.00001);
        return CGVector{d.dy * k / len, -d.dx * k / len};
    };
    CGVector b0 = offset(0, below), a0 = offset(0, above);
    for (size_t k = 0; k + 1 < n; ++k) {
        CGVector b1 = offset(k + 1, below), a1 = offset(k + 1, above);
        CGPoint ll = p[k] + b0, lr = p[k + 1] + b1, ul = p[k] - a0, ur = p[k + 1] - a1;
        append({float(ll.x), float(ll.y), float(lr.x), float(lr.y)},
               {float(ul.x), float(ul.y), float(ur.x), float(ur.y)}, uv, color, color);
        // The next segment starts on the very edge this one ended on, so the quads join without
        // gaps at bends.
        b0 = b1;
        a0 = a1;
    }
}

void Canvas::ribbon(std::span<const CGPoint> p, CGFloat width, const RGBA& color) {
    // The quad is one point wider than the ribbon, half a point on either side, and uv[1] carries
    // that full width: width 3 gives h = 2 and uv[1] = 4.
    const CGFloat h = (width + 1) / 2;
    strip(p, h, h, {-5, static_cast<float>(width + 1), 0, 0}, color);
}

void Canvas::ribbon(std::span<const CGPoint> p, CGFloat width, const RGBA& color, CGFloat coreWidth,
                    const RGBA& core) {
    const CGFloat w1 = width + 1;
    const float a = color.a();
    const float ratio = a > 0 ? std::round(255 * core.a() / a) : 0;
    // One record holds only a core narrower than the ribbon, with an alpha share of 1 to 1020 in
    // steps of 1/255, 1020 being four times. Otherwise the core is drawn as a second ribbon over
    // the first.
    if (!(ratio > 0 && ratio <= 1020) || !(coreWidth > 0) || !(coreWidth < width)) {
        ribbon(p, width, color);
        if (coreWidth > 0 && core.a() > 0) ribbon(p, coreWidth, core);
        return;
    }
    auto channel = [](float c) { return std::round(std::clamp(c, 0.f, 1.f) * 255); };
    // Below 1 because the core is narrower, so it can travel as the fraction of ratio + share.
    // Width 5 and core 2 give 3 / 6 = 0.5; with alphas 0.5 and 1 the ratio is 510 and the float
    // holds 510.5.
    const float share = static_cast<float>((coreWidth + 1) / w1);
    // The largest value, 16777215, is still exact in a float. The clamp in channel keeps one
    // channel from spilling into the next.
    const float rgb = 65536 * channel(core.r()) + 256 * channel(core.g()) + channel(core.b());
    const CGFloat h = w1 / 2;
    strip(p, h, h, {-5, static_cast<float>(w1), ratio + share, rgb}, color);
}

void Canvas::wire(std::span<const CGPoint> p, const RGBA& color) {
    strip(p, 2.45, 0.975, {-float(DrawMode::wire), 0, 0, 0}, color);
}

namespace {

// How far the drift's noise moves the point its shape is looked up at, up or down (points), and a pixel.
constexpr CGFloat driftWander = 0.5 * 4.2 + 0.5 * 1.7;
// 2.1 + 0.85 + 1 = 3.95 points.
constexpr CGFloat driftMargin = driftWander + 1;

} // namespace

// Windows are tested one at a time, so a rectangle covered only by two of them together counts as
// visible. An empty rectangle, or one with a NaN size, is not hidden.
bool Canvas::hides(const CGRect& r, std::span<const Occluder> windows) {
    if (!(r.width() > 0) || !(r.height() > 0)) return false;
    // Below -0.5 the renderer hides a fragment.
    constexpr float hidden = -0.5f - 1;
    for (const Occluder& o : windows) {
        // Within its plain rectangle first, then within the rounded one.
        if (r.minX() < o[0] - o[2] || r.maxX() > o[0] + o[2] || r.minY() < o[1] - o[3] ||
            r.maxY() > o[1] + o[3])
            continue;
        if (cornersWithin(float(r.minX()), float(r.minY()), float(r.maxX()), float(r.maxY()), o, hidden))
            return true;
    }
    return false;
}

CGFloat Canvas::driftOpaqueBelow(std::span<const CGFloat> crest) {
    // A crest of the wrong length is one snow would not draw, so nothing is claimed as covered.
    // For a lowest crest height of 20 the answer is 20 - 1.2 - 3.95 = 14.85.
    if (crest.size() != static_cast<size_t>(driftColumns)) return 0;
    CGFloat lowest = std::numeric_limits<CGFloat>::infinity();
    for (CGFloat c : crest) lowest = std::min(lowest, CGFloat(finiteOr0(c)));
    // 1.2 points inside its crest the drift's cover is whole.
    return std::max<CGFloat>(0, lowest - 1.2 - driftMargin);
}

void Canvas::snow(std::span<const CGFloat> crest, std::span<const std::vector<LanePair>> lanes,
                  CGFloat opacity, const RGBA& shade, CGFloat depth, CGFloat hiddenBelow) {
    if (!(opacity > 0) || crest.size() != static_cast<size_t>(driftColumns)) return;
    const size_t first = drifts.size();
    for (CGFloat c : crest) drifts.push_back({finiteOr0(c), 0.f});
    for (const auto& row : lanes) {
        // Rows of another length are skipped, since the record finds its rows by counting in steps
        // of driftColumns.
        if (row.size() != static_cast<size_t>(driftColumns)) continue;
        for (const LanePair& pair : row) drifts.push_back({finiteOr0(pair[0]), finiteOr0(pair[1])});
    }
    // The crest is the first row and is not counted: with two lanes, 1083 entries / 361 - 1 = 2.
    const size_t rows = (drifts.size() - first) / driftColumns - 1;
    const float a = static_cast<float>(std::min<CGFloat>(opacity, 1)) * shade.a();
    const RGBA tint = shade.withAlpha(a);
    // The band the drift can show in. Without lanes (whose shade reaches elsewhere) no cover reaches above
    // the crest by more than the noise's wander and the edge's anti-aliasing along each column's slope.
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    float bottom = 0, top = h;
    if (rows == 0) {
        const CGFloat spacing = size.width / (driftColumns - 1);
        CGFloat highest = -std::numeric_limits<CGFloat>::infinity();
        for (size_t i = first; i + 1 < first + driftColumns; ++i) {
            // On a canvas 1080 wide the columns are 3 apart. Heights 10 and 14 give a slope of
            // 4/3, so the edge adds 0.1 * 5/3 and the band reaches 14.17 + 3.95 = 18.12.
            const CGFloat p = drifts[i][0], q = drifts[i + 1][0], slope = (q - p) / spacing;
            highest = std::max(highest, std::max(p, q) + 0.1 * std::sqrt(1 + slope * slope));
        }
        top = static_cast<float>(std::clamp<CGFloat>(highest + driftMargin, 0, h));
        bottom = static_cast<float>(std::clamp<CGFloat>(finiteOr0(hiddenBelow), 0, h));
    }
    if (!(top > bottom)) {
        // Takes back the rows pushed above, as no record will refer to them.
        drifts.resize(first);
        return;
    }
    append({0, bottom, w, bottom}, {0, top, w, top},
           {-4, static_cast<float>(first), static_cast<float>(rows), finiteOr0(depth)}, tint, tint);
}

// The new range replaces the one a record had; the two are not intersected. A non-finite bound
// becomes 0, so a range open at both ends ends up as append's default. Held groups are out of
// reach here.
void Canvas::clip(size_t from, ClosedRange to) {
    from = std::min(from, commands.size());
    Float2 range{finiteOr0(to.lower), finiteOr0(to.upper)};
    for (size_t i = from; i < commands.size(); ++i) commands[i].clipX = range;
}

void Canvas::fade(size_t from, CGFloat alpha) {
    // NaN and values from 0.999 up leave the records as they are; negative values fade to nothing.
    // Repeated fades multiply.
    if (std::isnan(alpha) || alpha >= 0.999 || from >= commands.size()) return;
    const float f = static_cast<float>(std::max<CGFloat>(alpha, 0));
    for (size_t i = from; i < commands.size(); ++i) {
        Instance& r = commands[i];
        r.color0[3] *= f;
        float w = r.color1[3];
        // Only the alpha part may be scaled, or the depth limit would change with it: 12.5 faded
        // by 0.5 becomes 12 + 0.25, still limit 3.
        float base = 4.f * std::floor(w / 4.f);
        r.color1[3] = (w - base) * f + base;
    }
}

void Canvas::quad(CGPoint c, CGSize s, CGFloat angle, const Float4& uv, const RGBA& tint) {
    const Placed q = placed(c, s, angle);
    append(q.bottom(), q.top(), uv, tint, tint.withAlpha(std::min(tint.a(), 1.f)));
}

void Canvas::sprite(std::string_view key, CGPoint c, CGSize s, CGFloat angle, const RGBA& tint) {
    if (!(tint.a() > 0.0008f) || !(s.width > 0) || !(s.height > 0)) return;
    auto rect = bank.lookup(key);
    // A key the bank cannot find is reported to it and skipped for this call.
    if (!rect) {
        bank.noteMissing(key);
        return;
    }
    const Float4* inset = bank.insetOf(key);
    if (!inset) {
        quad(c, s, angle, *rect, tint);
        return;
    }
    // Only the part that holds the painting: the same place on the canvas, the same texels.
    const auto [l, t, r, b] = *inset;
    const float du = (*rect)[2] - (*rect)[0], dv = (*rect)[3] - (*rect)[1];
    const Float4 part{(*rect)[0] + du * l, (*rect)[1] + dv * t, (*rect)[2] - du * r, (*rect)[3] - dv * b};
    // Moves the centre to that of the smaller quad. At width 100 with l = 0.2 and r = 0, the shift
    // is 10 and the width 80, so the left edge goes from -50 to -30 and the right one stays at 50.
    // The shift is then turned with the sprite.
    const CGVector shift{(l - r) / 2 * s.width, (b - t) / 2 * s.height};
    const CGFloat cs = std::cos(angle), sn = std::sin(angle);
    quad({c.x + shift.dx * cs - shift.dy * sn, c.y + shift.dx * sn + shift.dy * cs},
         {s.width * (1 - l - r), s.height * (1 - t - b)}, angle, part, tint);
}

CGFloat Canvas::glowReach(CGFloat alpha, CGFloat level) {
    if (!(alpha > 0) || !(level > 0)) return 0;
    // The falloff value at which the glow adds just level. At alpha 0.01 and level 1/512, v is
    // 0.195 and the third line reaches farthest, to 0.438. From 1 up, not even the centre adds
    // that much.
    const CGFloat v = level / alpha;
    if (v >= 1) return 0;
    // The falloff is the largest of four lines falling with the radius, so it stays above v out to the
    // farthest radius where one of them does.
    const CGFloat r = std::max(std::max((1 - v) / 2.4, 0.15 + (0.64 - v) / 1.6538462),
                               std::max(0.41 + (0.21 - v) / 0.5193548, 0.72 + (0.049 - v) / 0.175));
    return std::clamp<CGFloat>(r, 0, 1);
}

void Canvas::glow(CGPoint c, CGSize s, CGFloat angle, const RGBA& tint) {
    if (!(tint.a() > 0.0008f) || !(s.width > 0) || !(s.height > 0)) return;
    const CGFloat reach = glowReach(tint.a(), glowLevel);
    if (!(reach > 0)) return;
    // The quad shrinks by reach, and uv[2] passes the same factor on so the falloff keeps its full
    // size. uv[1] is 0 here, where glowPair puts the ratio of its two sizes.
    quad(c, {s.width * reach, s.height * reach}, angle, {-float(DrawMode::glow), 0, float(reach), 0}, tint);
}

void Canvas::glowPair(CGPoint c, CGFloat outer, const RGBA& outerTint, CGFloat inner, const RGBA& innerTint) {
    const bool a = outerTint.a() > 0.0008f && outer > 0, b = innerTint.a() > 0.0008f && inner > 0;
    if (!a || !b || !(outer > inner)) {
        if (a) glow(c, {outer, outer}, 0, outerTint);
        if (b) glow(c, {inner, inner}, 0, innerTint);
        return;
    }
    const RGBA upper = innerTint.withAlpha(std::min(innerTint.a(), 1.f));
    // Beyond the inner glow's rim only the outer one shows; within it the two add up, so each keeps to
    // half the level there.
    const CGFloat share = inner / outer;
    // For sizes 100 and 60 with alphas 0.01 and 1, the outer glow alone reaches 0.438, inside the
    // 0.6 rim. At half the level the outer reaches 0.626 and the inner 0.6 * 0.994 = 0.597, so
    // 0.626 is used.
    CGFloat reach = glowReach(outerTint.a(), glowLevel);
    if (reach < share)
        reach =
            std::max(glowReach(outerTint.a(), glowLevel / 2), share * glowReach(upper.a(), glowLevel / 2));
    if (!(reach > 0)) return;
    const CGFloat h = outer * reach / 2;
    const float x0 = float(c.x - h), x1 = float(c.x + h);
    const float y0 = float(c.y - h), y1 = float(c.y + h);
    append({x0, y0, x1, y0}, {x0, y1, x1, y1},
           {-float(DrawMode::glow), float(outer / inner), float(reach), 0}, outerTint, upper);
}

void Canvas::litSprite(const Float4& uv, CGPoint c, CGSize s, CGFloat angle, CGFloat alpha, CGPoint at,
                       CGFloat outer, const RGBA& outerTint, CGFloat inner, const RGBA& innerTint) {
    const RGBA white = RGBA::white.withAlpha(float(alpha));
    const bool shown = alpha > 0.0008 && s.width > 0 && s.height > 0;
    bool a = outerTint.a() > 0.0008f && outer > 0, b = innerTint.a() > 0.0008f && inner > 0;
    if (a && b && !(outer > inner)) a = b = false; // not a pair: drawn apart below
    // The glow as one record holds it: its outer glow (or its only one) and the inner one's share.
    const RGBA& main = a ? outerTint : innerTint;
    // A local that hides the canvas's own size.
    const CGFloat size = a ? outer : inner;
    const float share = a && b ? std::round(255 * std::min(innerTint.a(), 1.f) / outerTint.a()) : 0;
    const bool glows = (a || b) && glowReach(main.a(), glowLevel) > 0;
    // Both ends of the rectangle must lie in the same span of two units: 4.1 and 4.9 both give 2.
    const bool sheet = uv[0] >= 2 && uv[2] >= 2 && std::floor(uv[0] / 2) == std::floor(uv[2] / 2);
    // The share's whole part and the inner size over the outer one as its fraction.
    const float sizes = share + (a && b ? static_cast<float>(inner / outer) : 0);
    // What one record cannot hold is drawn as a sprite and then its glows. The last test catches a
    // size fraction that rounds up to 1 when added to a large share, which would read as the next
    // share.
    if (!shown || !glows || !sheet || share > 1020 || (a && b && !(share > 0 && sizes - share < 1))) {
        if (shown) quad(c, s, angle, uv, white);
        glowPair(at, outer, outerTint, inner, innerTint);
        return;
    }
    const Placed q = placed(c, s, angle);
    const CGVector &r = q.r, &u = q.u;
    // The glow's centre in fractions of the quad, along its bottom and its left edge.
    const CGVector d = at - q.ll;
    // The bottom edge is 2r long, so the projection on r is divided by twice its squared length; a
    // glow on the sprite's centre gives 0.5. Values outside 0 to 1 are fine, as the glow may be
    // centred off the sprite.
    const CGFloat fx = (d.dx * r.dx + d.dy * r.dy) / (2 * (r.dx * r.dx + r.dy * r.dy)),
                  fy = (d.dx * u.dx + d.dy * u.dy) / (2 * (u.dx * u.dx + u.dy * u.dy));
    auto packed = [](const RGBA& t) {
        auto channel = [](float v) { return std::round(std::clamp(v, 0.f, 1.f) * 255); };
        return 65536 * channel(t.r()) + 256 * channel(t.g()) + channel(t.b());
    };
    // The two alphas sit where fade scales them, the glow's in color0 and the sprite's in color1,
    // so one fade dims both.
    append(q.bottom(), q.top(), uv,
           RGBA(packed(main), a && b ? packed(innerTint) : 0, sizes, std::min(main.a(), 1.f)),
           RGBA(float(fx), float(fy), -float(size / 2), white.a()));
}

} // namespace kestrove
