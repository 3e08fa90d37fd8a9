// Snowball bouts between two finished snowmen.
#include <algorithm>
#include <cmath>

#include "visitors/folk/Snowfolk.h"

namespace kestrove {

void Snowfolk::boutStep(const SceneFrame& frame) {
    const CGFloat dt = dt_, s = scale;

    // 1. Held back. Every end of a bout takes its time left with it (endFight), so time left always
    // means a bout under way.
    if (quiet || !allowPlay) {
        if (pair) endFight();
        return;
    }

    // 2. A bout may start.
    if (!pair) {
        if (focused || boutCooldown != 0 || snowmanCount() < 2 || danger) return;
        Resident* fighters[2] = {nullptr, nullptr};
        int found = 0;
        for (Resident* r : residents) {
            if (!r->isFinishedSnowman() || r->occluded || !r->shelf || r->standing < 5.2 || r->celebrate > 0)
                continue;
            fighters[found++] = r;
            if (found == 2) break;
        }
        if (found < 2) return;
        pair = Pair{fighters[0]->id, fighters[1]->id};
        boutRemaining = 14;
        throwsThisBout = 0;
        nextThrow = 0.62;
    }

    // 3. Both fighters still there.
    Resident* A = find(pair->first);
    Resident* B = find(pair->second);
    if (!A || !B || !A->isFinishedSnowman() || !B->isFinishedSnowman()) {
        endFight();
        return;
    }

    // 4. The natural end: cheers and a pause.
    boutRemaining -= dt;
    if (boutRemaining <= 0) {
        endFight();
        boutCooldown = 95;
        cheer(*A);
        cheer(*B);
        return;
    }

    // 5. Face to face.
    A->facing = B->x >= A->x ? 1 : -1;
    B->facing = -A->facing;
    A->duck = B->duck = 0;
    nextThrow -= dt;

    // 6. The ball in flight lands: ducked under, or a hit on the head.
    if (toss) {
        toss->age += dt;
        const CGFloat q = toss->duration > 0 ? toss->age / toss->duration : 1;
        Resident* target = toss->target == A->id ? A : toss->target == B->id ? B : nullptr;
        if (toss->miss) {
            if (target) target->duck = (1 - smoothstep((q - 1) / 0.22)) * smoothstep((q - 0.6) / 0.31);
            if (q >= 1.22) toss.reset();
        } else if (q >= 1) {
            const CGPoint end = toss->end;
            toss.reset();
            if (target) {
                const CGPoint head{target->x, target->y + 126 * s};
                if (distance(head, end) <= 48 * s) {
                    target->hit = 0.45;
                    target->laugh = 0.84;
                    target->hat.value = 0;
                    target->hat.speed = 228;
                    target->give.speed = 2.8;
                    impact = Impact{head, 0, target->shelf};
                    burst(head, 4);
                }
            }
        }
    }

    // 7. A truce ends the bout once no ball is in flight.
    if (truce && !toss) {
        endFight();
        return;
    }

    // 8. The next throw, only when it would land before the end.
    Resident& thrower = throwsThisBout % 2 == 0 ? *A : *B;
    Resident& target = &thrower == A ? *B : *A;
    const CGFloat d = distance({thrower.x, thrower.y}, {target.x, target.y});
    const CGFloat f = std::min(d / 1350 + 0.48, 1.12);
    if (!(boutRemaining > std::max(nextThrow, 0.0) + f + 0.08)) return;
    thrower.windup = smoothstep(1 - nextThrow / 0.54);
    if (nextThrow > 0) return;
    thrower.windup = 0;
    thrower.give.speed = -2.7;
    const bool miss = random.next() < 0.3;
    Toss t;
    t.start = {thrower.x + thrower.facing * 46 * s, thrower.y + 122 * s};
    t.end = {target.x, target.y + (miss ? 162 : 126) * s};
    t.duration = f;
    const CGFloat c = ceiling(frame);
    t.arc = std::min(0.12 * d + 45, std::max(c - std::max(t.start.y, t.end.y) - 10, 8.0));
    t.target = target.id;
    t.miss = miss;
    t.shelf = thrower.y > target.y ? thrower.shelf : target.shelf;
    t.age = 0;
    toss = t;
    throwsThisBout += 1;
    nextThrow = random.range(2.25, 2.77);
}

} // namespace kestrove
