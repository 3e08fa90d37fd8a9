/*
 * Runs a firework show on a clock that counts seconds around midnight. Each frame update either
 * stops the show through clear, or advances the clock, drops burnt-out shells, opens the year's
 * show once and queues further shells through launch. A shell joins the list 1.2 s before its
 * burst, so born normally lies ahead of the clock. The digits are made by points once, when the
 * show opens, as dots along the text's outline.
 */
#include "world/Fireworks.h"

#include <cmath>
#include <string>

#include "render/TextOutline.h"

namespace kestrove {
namespace {

constexpr CGFloat riseTime = 1.2;
constexpr CGFloat willowLife = 3.4;
constexpr CGFloat shellLife = 2.5;
constexpr uint64_t seedStep = 40503;

} // namespace

Fireworks::Fireworks() {
    shells.reserve(shellCapacity);
}

void Fireworks::clear() {
    shells.clear();
    digits.clear();
    digitsBorn.reset();
    playing = 0;
    synced.reset();
}

void Fireworks::update(const SceneFrame& f, const std::optional<HolidayProgram>& program) {
    const bool runs = program && program->midnight && std::isfinite(*program->midnight) && program->primary &&
                      program->mode == AtmosphereMode::automatic && f.sky == Sky::snow;
    if (!runs) {
        // synced doubles as the mark of an active show, so an idle world clears once and not on
        // each frame.
        if (synced) clear();
        return;
    }
    const HolidayProgram& p = *program;
    const CGFloat midnight = *p.midnight;
    size = f.size;
    scale = f.scale;
    still = f.reducedMotion;
    thrifty = f.lowPower;

    clock += f.dt > 0 ? f.dt : 0; // NaN counts as 0 too
    // The clock runs on frame time and is pulled back to midnight only when more than 2 s off. The
    // shells go with it, because their born times were set on the old clock.
    if (!synced || !(std::abs(clock - midnight) <= 2)) {
        shells.clear();
        clock = midnight;
    }
    synced = midnight;

    std::erase_if(shells,
                  [&](const Shell& s) { return clock - s.born > (s.willow ? willowLife : shellLife); });

    // Opens just before the 1.2 s rise of a shell that bursts at 0.
    if (!(clock > -1.3)) return;

    // A programme without a year has nothing to show.
    if (playing == 0 && !p.watching && p.newYear > 0) {
        playing = p.newYear;
        // At clock 0 the first shell bursts at 0, the digits appear at 1.3 and the show ends at
        // 85. A display joining at 30 gets a short show: burst at 32.2, digits at 33.5, end at
        // 52.2.
        const bool late = clock > 10;
        const CGFloat s = late ? clock + 2.2 : std::max<CGFloat>(clock, 0);
        ending = late ? s + 20 : s + 85;
        digits = points(std::to_string(p.newYear));
        digitsBorn = s + 1.3;
        next = s + 7.5;
        if (!still) {
            launched += 1;
            if (shells.size() < shellCapacity)
                shells.push_back({{0.5, 0.83}, s, 290, 230, palette[0], uint64_t(launched) * seedStep, true});
        }
    }

    // next is compared as a burst time, hence the riseTime ahead. A frame launches one shell at
    // most.
    if (playing != 0 && playing == p.newYear && !still && next <= clock + riseTime) {
        const CGFloat t = clock + riseTime;
        if (next < ending - 8) {
            launch(t, false, false);
            next = t + random.range(1.5, 3.1);
        } else if (next < ending) {
            launch(t, true, false);
            next = t + 0.8;
        } else {
            // The first pass after the finale only sets a time 240 s or more ahead. With an ending
            // of 85 and next at 85.3 nothing flies yet; later passes send up small distant shells
            // until 1800.
            if (next < 1800 && next > ending + 60) launch(t, false, true);
            next = t + random.range(240, 360);
        }
    }
}

void Fireworks::launch(CGFloat t, bool big, bool far) {
    Shell s;
    // Alternates between the left part of the sky, from 0.1 to 0.46, and the right, from 0.54 to
    // 0.9.
    const CGFloat base = launched % 2 == 0 ? 0.1 : 0.54;
    s.at.x = base + random.range(0, 0.36);
    size_t pair = 0;
    if (!(random.next() < 0.45)) pair = static_cast<size_t>(std::floor(random.next() * 4.999));
    s.colors = palette[std::min<size_t>(pair, palette.size() - 1)];
    s.at.y = far ? random.range(0.6, 0.68) : random.range(0.68, 0.9);
    s.radius = far ? 80 : big ? random.range(210, 260) : random.range(140, 210);
    s.willow = random.next() < 0.3;
    s.sparks = far ? 40 : big ? 190 : 140;
    // Counts even when the list is full, so sides and seeds move on regardless.
    launched += 1;
    s.born = t;
    s.seed = uint64_t(launched) * seedStep;
    if (shells.size() < shellCapacity) shells.push_back(s);
}

std::vector<CGPoint> Fireworks::points(std::string_view text) {
    constexpr CGFloat period = 4.3; // a 0.1 dash every 4.3 points along the outline
    const TextOutline outline = TextOutline::make(text, 100, 7);
    const CGRect box = outline.bounds;
    std::vector<CGPoint> out;
    if (box.isNull() || !(box.width() > 0)) return out;
    const CGFloat w = box.width(), midX = box.midX(), midY = box.midY();
    for (const auto& contour : outline.contours) {
        // The dash pattern restarts with every contour.
        CGFloat mark = 0, walked = 0;
        for (size_t i = 0; i + 1 < contour.size(); ++i) {
            const CGPoint a = contour[i], b = contour[i + 1];
            const CGFloat len = distance(a, b);
            if (!(len > 0)) continue;
            // mark carries over from edge to edge. With edges of 3 and 5 points, the dot at 4.3
            // falls 1.3 into the second, so u is 0.26.
            while (mark < walked + len) {
                const CGFloat u = (mark - walked) / len;
                const CGPoint p{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
                // Both axes are divided by the width, which keeps the text's proportions.
                out.push_back({(p.x - midX) / w, (p.y - midY) / w});
                mark += period;
            }
            walked += len;
        }
    }
    return out;
}

} // namespace kestrove
