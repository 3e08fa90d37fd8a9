#include "visitors/pet/Plow.h"

#include <algorithm>
#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "world/SceneFrame.h"

namespace kestrove {

namespace {

constexpr int columns = 361;        // the cover's crest samples across the stage
constexpr CGFloat firstLane = 0.62; // seconds from the wake until the top lane is dug
constexpr CGFloat laneGap = 0.12;
constexpr CGFloat fadeTime = 0.85; // a reduced cover's clearing
constexpr CGFloat roofFall = 2300; // points per second squared

CGFloat laneDuration(int lane) {
    return lane == 0 ? 2.0 : 1.65;
}

CGFloat laneHeight(const Cover& c) {
    return c.size.height / std::max(c.lanes, 1);
}

// When lane i starts to be dug, in cover seconds from the wake: from the top active lane down to lane 0.
CGFloat laneStart(const Cover& c, int i) {
    CGFloat t = firstLane;
    for (int j = c.active - 1; j > i; --j) t += laneDuration(j) + laneGap;
    return t;
}

CGFloat risingTime(const Cover& c) {
    if (c.fast) return c.reduced ? 0.35 : 2.4;
    return c.reduced ? 0.55 : 13;
}

CGFloat opacity(const Cover& c) {
    if (!c.reduced) return 1;
    switch (c.phase) {
    case Cover::Phase::rising:
        return smooth(c.age / (c.fast ? 0.35 : 0.55));
    case Cover::Phase::resting:
        return 1;
    case Cover::Phase::clearing:
        return smooth(1 - c.age / fadeTime) * c.begun;
    }
    return 1;
}

// The crest across the stage into `out`: frozen once the cover rests, a flat top above the screen for a
// reduced cover, else the rising blanket (its sides running ahead early on).
void crestInto(const Cover& c, std::vector<CGFloat>& out) {
    if (c.phase != Cover::Phase::rising) {
        if (&out != &c.top) out.assign(c.top.begin(), c.top.end());
        return;
    }
    const CGFloat H = c.size.height;
    out.resize(columns);
    if (c.reduced) {
        std::fill(out.begin(), out.end(), H + 40);
        return;
    }
    const CGFloat a = c.age / (c.fast ? 2.4 : 13);
    const CGFloat s = smooth(a);
    const CGFloat base = (0.65 * s + 0.35 * a) * (H + 70) - 24;
    for (int i = 0; i < columns; ++i) {
        const CGFloat u = 2.0 * i / (columns - 1) - 1;
        const CGFloat swell = i < int(c.swell.size()) ? std::min(6 * a, 1.0) * c.swell[size_t(i)] : 0;
        out[size_t(i)] = base + swell + smooth(5 * a) * 34 * u * u * (1 - a);
    }
}

// Starts the clearing: the crest reached so far is kept, and only the lanes under it are dug.
void beginClearing(Cover& c, const SceneFrame& frame) {
    if (c.phase == Cover::Phase::clearing) return;
    c.slept = c.phase == Cover::Phase::resting;
    c.begun = c.reduced && c.phase == Cover::Phase::rising ? opacity(c) : 1;
    c.reduced = c.reduced || frame.reducedMotion;
    crestInto(c, c.top);
    c.phase = Cover::Phase::clearing;
    c.age = 0;
    const CGFloat highest = c.top.empty() ? 0 : *std::max_element(c.top.begin(), c.top.end());
    const CGFloat lanes = std::ceil(highest / std::max(laneHeight(c), 1.0));
    c.active = int(std::clamp(std::isfinite(lanes) ? lanes : 1.0, 1.0, double(std::max(c.lanes, 1))));
}

// Seconds since the snow above the tunnels began to fall; 0 before.
CGFloat collapseTime(const Cover& c) {
    return std::max(0.0, c.age - (laneStart(c, 0) + laneDuration(0)) + laneGap);
}

// The cover's tones by plow costume.
constexpr RGBA shades[] = {RGBA::rgb8(60, 123, 176), RGBA::rgb8(63, 135, 166), RGBA::rgb8(68, 112, 180),
                           RGBA::rgb8(90, 127, 182), RGBA::rgb8(46, 120, 186)};

} // namespace

Plow::Plow(const Cast& cast) : cast(cast) {
    bits.reserve(bitCapacity);
    crest_.reserve(columns);
}

void Plow::update(const SceneFrame& frame, SnowPack&) {
    stage = frame.size;
    scale = frame.scale;
    now = frame.time;
    shelves = frame.shelves;
    avoid = frame.avoid;
    lowPower = frame.lowPower;
    if (cover) stepCover(frame);
}

void Plow::stepCover(const SceneFrame& frame) {
    Cover& c = *cover;
    if (frame.size != c.size) {
        clear(); // a cover is never rescaled
        return;
    }
    const CGFloat dt = frame.dt;
    const bool clearing = c.phase == Cover::Phase::clearing;
    if (frame.reducedMotion && !c.reduced) {
        c.reduced = true;
        if (clearing) {
            c.tempo = 1;
            c.age = 0;
            c.hurried = false;
        } else {
            c.begun = 1;
        }
    }

    if (clearing)
        c.age += !c.reduced && c.age < firstLane ? dt : std::max(c.tempo, 1.0) * dt;
    else
        c.age += dt;
    if (c.phase == Cover::Phase::rising && c.age >= risingTime(c) - 1e-9) {
        c.phase = Cover::Phase::resting;
        c.age = 0;
        c.top.assign(columns, c.size.height + 40);
    }
    if (!clearing) return;
    if (c.reduced) {
        if (c.age >= fadeTime) clear();
        return;
    }
    // Lane 0 is dug last; then the snow left above the tunnels falls past the bottom.
    if (collapseTime(c) > std::sqrt(2 * (c.size.height + 60) / roofFall) + 0.16) clear();
}

void Plow::clear() {
    machine.reset();
    road.reset();
    cover.reset();
    bits.clear();
    puffs.clear();
}

void Plow::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on) return;
    if (!cover) {
        clear();
    } else if (cover->phase == Cover::Phase::clearing && !cover->reduced) {
        cover->reduced = true;
        cover->tempo = 1;
        cover->age = 0;
        cover->hurried = false;
    }
}

bool Plow::send(const SceneFrame& frame, SnowPack& pack, std::optional<Standing>, bool rehearsal) {
    auto route = firstRoad(frame, pack, (frame.amount * 15 + 11) * 0.68);
    if (!route && rehearsal) route = firstRoad(frame, pack, 0);
    return false; // a run needs a road; none is found yet
}

std::optional<Plow::Route> Plow::firstRoad(const SceneFrame&, SnowPack&, CGFloat) const {
    if (!enabled_ || machine || cover) return std::nullopt;
    return std::nullopt;
}

std::optional<Plow::Approach> Plow::approach() const {
    if (!machine || !road) return std::nullopt;
    return std::nullopt;
}

std::optional<Plow::Front> Plow::front() const {
    if (!cover || cover->manual || cover->reduced || !(stage.height > 0)) return std::nullopt;
    Front f;
    f.resting = cover->phase == Cover::Phase::resting;
    f.clearing = cover->phase == Cover::Phase::clearing;
    f.slept = cover->slept;
    f.age = cover->age;
    f.tempo = cover->tempo;
    return f;
}

void Plow::beginIdleBlanket(const SceneFrame& frame, bool fastPreview) {
    clear();
    if (!(frame.size.width > 0) || !(frame.size.height > 0)) return;
    stage = frame.size;
    lowPower = frame.lowPower;
    Cover c;
    c.size = frame.size;
    c.manual = false;
    c.fast = fastPreview;
    c.reduced = frame.reducedMotion;
    c.lanes = Cover::lanesFor(frame.size.height);
    c.phase = Cover::Phase::rising;
    c.active = c.lanes;
    c.scale = frame.scale;
    c.begun = c.reduced ? 0 : 1;
    cover = std::move(c);
}

void Plow::wakeIdleBlanket(const SceneFrame& frame) {
    if (!cover || cover->phase == Cover::Phase::clearing) return;
    if (!(frame.size.height > 0)) {
        clear();
        return;
    }
    beginClearing(*cover, frame);
    if (!enabled_ && !cover->reduced) {
        cover->reduced = true;
        cover->tempo = 1;
        cover->age = 0;
        cover->hurried = false;
    }
}

void Plow::draw(Canvas& canvas) {
    if (!cover) return;
    // The blanket's drift up to its crest; a clearing one falls in at the end.
    const Cover& c = *cover;
    crestInto(c, crest_);
    if (c.phase == Cover::Phase::clearing && !c.reduced) {
        const CGFloat t = std::max(0.0, collapseTime(c) - 0.03 * c.active), drop = roofFall * t * t / 2;
        for (CGFloat& y : crest_) y = std::min(y, c.size.height + 10) - drop;
    }
    const Cast::Sheet* sheet = cast.plows.sheet.get();
    const int theme = sheet && sheet->theme >= 0 ? std::min(sheet->theme, 4) : 0;
    canvas.snow(crest_, {}, opacity(c), shades[theme], 1);
}

} // namespace kestrove
