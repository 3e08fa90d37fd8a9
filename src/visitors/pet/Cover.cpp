/*
 * Samples the cover's noise once, then derives its drawn shape from phase, age and active. While
 * the cover rises, crest evaluates risingCrest per column, and wake freezes that result into top
 * before switching to clearing. From then on start is the timetable that digger and collapse both
 * read, and roof turns the collapse time into a drop. After make, wake is the only function here
 * that changes the cover.
 */
#include "visitors/pet/Cover.h"

#include <algorithm>
#include <cmath>

#include "render/Canvas.h"
#include "visitors/pet/Placement.h"
#include "world/SnowPack.h"

namespace kestrove {

Cover Cover::make(CGSize size, bool fast, bool reduced, CGFloat scale) {
    Cover c;
    c.size = size;
    c.fast = fast;
    c.reduced = reduced;
    c.lanes = lanesFor(size.height);
    c.active = c.lanes;
    c.scale = scale;
    c.begun = reduced ? 0 : 1;
    const CGFloat W = size.width;
    auto profile = [&](auto value) {
        std::vector<CGFloat> p(columns);
        for (int i = 0; i < columns; ++i) p[size_t(i)] = value(i / 360.0 * W);
        return p;
    };
    c.swell = profile(
        [](CGFloat X) { return 17 * ripple(X / 310, 3) + 9 * ripple(X / 120, 4) + 3 * ripple(X / 38, 5); });
    c.far = profile([](CGFloat X) {
        return 20 * ripple(X / 260, 13) + 10 * ripple(X / 95, 14) + 2 * ripple(X / 30, 15);
    });
    c.rag = profile([](CGFloat X) { return 1 + 0.35 * ripple(X / 26, 90); });
    // No two profiles share a second ripple argument: with three lanes the roofs use 20 to 22, 30
    // to 32 and 40 to 42, the grounds 60 to 81.
    for (uint64_t l = 0; l < uint64_t(c.lanes); ++l) {
        c.roofs.push_back(profile([l](CGFloat X) {
            return 7 * ripple(X / 150, 20 + 10 * l) + 4.5 * ripple(X / 46, 21 + 10 * l) +
                   2.6 * ripple(X / 17, 22 + 10 * l);
        }));
        c.grounds.push_back(profile([l](CGFloat X) {
            return 2.6 * ripple(X / 210, 60 + 10 * l) + 1.2 * ripple(X / 44, 61 + 10 * l);
        }));
        c.hold.push_back(profile([l](CGFloat X) {
            return 0.014 * (1 + ripple(X / 420, 100 + l)) + 0.005 * (1 + ripple(X / 90, 110 + l));
        }));
    }
    return c;
}

CGFloat Cover::diggerWidth() const {
    return std::min(0.54 * laneHeight(), size.width / 8);
}

CGFloat Cover::start(int i) const {
    CGFloat t = firstLane;
    // With three active lanes, lane 2 starts at 0.62, lane 1 at 2.39 and lane 0 at 4.16.
    for (int j = active - 1; j > i; --j) t += duration(j) + laneGap;
    return t;
}

CGFloat Cover::risingTime() const {
    if (fast) return reduced ? 0.35 : 2.4;
    return reduced ? 0.55 : 13;
}

CGFloat Cover::collapse() const {
    if (phase != Phase::clearing) return 0;
    // Turns positive one laneGap before lane 0 is finished: with three active lanes at age 6.04,
    // not 6.16.
    return age - (start(0) + duration(0)) + laneGap;
}

int Cover::column(CGFloat x, bool rounded) const {
    return placement::index(x / size.width * 360 + (rounded ? 0.5 : 0), 0, columns - 1);
}

std::optional<Cover::Digger> Cover::digger(CGSize stage) const {
    if (phase != Phase::clearing || reduced || active <= 0) return std::nullopt;
    const CGFloat w = diggerWidth(), lh = laneHeight(), Ws = stage.width;
    for (int g = active - 1; g >= 0; --g) {
        const CGFloat s = start(g);
        if (!(s <= age && age < s + duration(g))) continue;
        const CGFloat p = (age - s) / duration(g);
        // Runs from 0.65 widths outside one edge to 0.65 outside the other, so the digger enters
        // and leaves unseen.
        CGFloat x = (Ws + 1.3 * w) * p - 0.65 * w;
        if (g % 2 == 1) x = Ws - x;
        const int c = placement::index(x / Ws * 360, 0, columns - 1);
        const CGFloat y = g == 0 ? 1 : g * lh + 0.045 * lh + 0.6 * at(grounds, g, size_t(c));
        return Digger{{x, y}, w, g % 2 == 0, g};
    }
    return std::nullopt;
}

CGFloat Cover::roof(int row, CGFloat x) const {
    const int c = column(x, true);
    const CGFloat lh = laneHeight();
    const CGFloat k = row == 0 ? 0.64 : 0.68;
    CGFloat drop = 0;
    const CGFloat t = collapse();
    if (t > 0) {
        // Higher rows and columns with a larger hold let go later; 0.2 seconds after letting go a
        // column has dropped 46 points.
        const CGFloat t1 = std::max(0.0, t - 0.03 * row - at(hold, row, size_t(c)));
        drop = roofFall * t1 * t1 / 2;
    }
    return row * lh + k * lh + at(roofs, row, size_t(c)) - drop;
}

CGFloat Cover::risingCrest(int i) const {
    const CGFloat H = size.height;
    const CGFloat a = age / (fast ? 2.4 : 13);
    const CGFloat b = clamp01(a);
    const CGFloat s = b * b * (3 - 2 * b);
    // Climbs from -24 at age 0 to H + 46 when a reaches 1, which is also when the edge term below
    // vanishes.
    const CGFloat base = (0.65 * s + 0.35 * a) * (H + 70) - 24;
    const CGFloat u = 2.0 * i / 360 - 1;
    const CGFloat sw = i >= 0 ? at(swell, size_t(i)) : 0;
    return base + std::min(6 * a, 1.0) * sw + smooth(5 * a) * 34 * u * u * (1 - a);
}

void Cover::crest(std::vector<CGFloat>& out) const {
    if (phase != Phase::rising) {
        // Assigning a vector from its own range is undefined, hence the check for top itself.
        if (&out != &top) out.assign(top.begin(), top.end());
        return;
    }
    out.resize(columns);
    if (reduced) {
        std::fill(out.begin(), out.end(), size.height + 40);
        return;
    }
    for (int i = 0; i < columns; ++i) out[size_t(i)] = risingCrest(i);
}

CGFloat Cover::opacity() const {
    if (!reduced) return 1;
    switch (phase) {
    case Phase::rising:
        return smooth(age / (fast ? 0.35 : 0.55));
    case Phase::resting:
        return 1;
    case Phase::clearing:
        return smooth(1 - age / fadeTime) * begun;
    }
    return 1;
}

void Cover::wake(const SceneFrame& frame) {
    if (phase == Phase::clearing) return;
    slept = phase == Phase::resting;
    // Read before reduced, phase and age change, since opacity depends on all three; a half-faded
    // cover then fades out from where it was.
    begun = reduced && phase == Phase::rising ? opacity() : 1;
    reduced = reduced || frame.reducedMotion;
    std::vector<CGFloat> crest0;
    crest(crest0);
    top = std::move(crest0);
    phase = Phase::clearing;
    age = 0;
    const CGFloat highest = top.empty() ? 0 : *std::max_element(top.begin(), top.end());
    // With lanes 200 points high, a crest at 250 needs two lanes; a crest below zero still leaves
    // one.
    const CGFloat need = std::ceil(highest / std::max(laneHeight(), 1.0));
    active = std::max(1, placement::index(need, 0, lanes));
}

} // namespace kestrove
