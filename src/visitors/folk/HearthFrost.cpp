// The frost step of the hearth: the creep, the thaw, waking a story sheet and the pointer's wipe.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "visitors/folk/Hearth.h"

namespace kestrove {

void Hearth::frostStep(const SceneFrame& frame) {
    if (!ice) return;
    IceSheet& sheet = *ice;
    const CGFloat dt = std::isfinite(frame.dt) ? std::max(frame.dt, 0.0) : 0;
    const PointerSample& pointer = frame.pointer;

    // 1. Made for another screen (or for none): dropped without a thaw.
    if (sheet.size != frame.size || sheet.width <= 0 || sheet.height <= 0) {
        ice.reset();
        return;
    }

    // 2. A double click thaws.
    if (pointer.doubleClicked && pointer.isInside) sheet.thaw();

    // 3. Glitter sinks, faster as it fades.
    for (IceSheet::Glitter& g : sheet.glitter) {
        g.life -= dt;
        g.at.y -= (103 - 115 * g.life) * dt;
        g.at.x += g.dx * dt;
    }
    std::erase_if(sheet.glitter, [](const IceSheet::Glitter& g) { return g.life <= 0; });

    // 4. Thawing.
    if (sheet.thawing) {
        if (frame.reducedMotion) {
            ice.reset();
            return;
        }
        sheet.alpha = std::max(sheet.alpha - dt / 1.1, 0.0);
        if (sheet.alpha <= 0.00001) ice.reset();
        return;
    }

    // 5. Did the pointer move?
    const CGPoint P = pointer.point;
    const bool moved = sheet.last ? distance(*sheet.last, P) > 0.75 : pointer.primaryDown;

    // 6. The creep: one front step a frame at most.
    if (sheet.phase == IceSheet::Phase::idleCreeping) {
        sheet.creep = std::min(sheet.creep + dt / (sheet.story ? 3 : 9), 1.0);
        sheet.stepAccum += dt;
        if (frame.reducedMotion || sheet.creep >= 0.999999999) {
            sheet.rest();
        } else if (sheet.stepAccum >= 1.0 / 15) {
            sheet.stepAccum = std::fmod(sheet.stepAccum, 1.0 / 15);
            sheet.reveal();
        }
    }

    // 7. A story sheet wakes when the moving pointer meets frost.
    if (sheet.story && moved && pointer.isInside &&
        (sheet.sample(sheet.last.value_or(P)) != 0 || sheet.sample(P) != 0))
        sheet.wake();

    // 8. The pointer's last place.
    const std::optional<CGPoint> previous = sheet.last;
    if (!pointer.isInside)
        sheet.last.reset();
    else if (moved || !sheet.last)
        sheet.last = P;

    // 9. The wipe.
    if (!(moved && pointer.isInside && sheet.phase == IceSheet::Phase::idleAwake)) return;
    const CGPoint from = previous.value_or(P);
    const int64_t before = sheet.cleared;
    const IceSheet::Buffer old = sheet.mask;
    sheet.rotateMask();
    if (sheet.primed > 2) {
        for (const IceSheet::Stroke& s : sheet.recent) sheet.stamp(s.a, s.b, false);
    } else {
        *sheet.mask = *old; // same size: no allocation
        sheet.primed += 1;
    }
    sheet.stamp(from, P, true);
    if (sheet.recent.size() >= 3) sheet.recent.erase(sheet.recent.begin());
    sheet.recent.push_back({from, P, distance(from, P)});

    if (sheet.cleared > before && !frame.lowPower && !frame.reducedMotion && sheet.glitter.size() <= 41) {
        for (int i = 0; i < 3; ++i) {
            IceSheet::Glitter g;
            const CGFloat phi = 2 * std::numbers::pi * sheet.random.next();
            const CGFloat radius = 47 + 26 * sheet.random.next();
            g.at = {P.x + radius * std::cos(phi), P.y + radius * std::sin(phi)};
            g.life = 0.28 + 0.31 * sheet.random.next();
            g.dx = 84 * sheet.random.next() - 42;
            sheet.glitter.push_back(g);
        }
    }
    if (CGFloat(sheet.cleared) / CGFloat(std::max<int64_t>(sheet.area, 1)) >= 0.28) sheet.thaw();
}

void Hearth::thawFrost() {
    if (ice) ice->thaw();
}

void Hearth::coldSnap(const SceneFrame& frame) {
    if (ice || frame.reducedMotion || !IceSheet::fits(frame.size)) return;
    ice.emplace(frame, true, frostSalt);
}

} // namespace kestrove
