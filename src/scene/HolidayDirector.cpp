/*
 * Decides when automatic visitors come, by comparing a private clock with a due time for each
 * kind. `prepare` must run before `update`; it restarts the clock and draws new due times when the
 * scene or revision changes. `update` tries the plow or a cold snap, then the snow folk, the cable
 * car, and last the sleigh or the Yeti. `nextMajor` and `nextSky` keep the larger visits apart,
 * and a failed send of the cable car, sleigh or Yeti is tried again after 3 s.
 */
#include "scene/HolidayDirector.h"

#include <algorithm>
#include <cmath>

#include "scene/WinterScene.h"

namespace kestrove {
namespace {

// What the director counts among the snow folk this frame.
struct Census {
    int loose = 0;   // one part, not assembling, no expiry
    int snowmen = 0; // finished or being assembled
    const Snowfolk::Resident* newest = nullptr;
};

// A finished snowman that is being carried, or has completion 0, still counts among the snowmen
// but cannot be the newest.
Census census(const Snowfolk& folk) {
    Census c;
    for (const Snowfolk::Resident* r : folk.residents) {
        if (r->isLooseBall()) ++c.loose;
        if (r->isFinishedSnowman() || r->assembling) ++c.snowmen;
        if (r->isFinishedSnowman() && folk.carrying != r && r->completion > 0 &&
            (!c.newest || r->completion > c.newest->completion))
            c.newest = r;
    }
    return c;
}

} // namespace

void HolidayDirector::prepare(const HolidayProgram& program, WinterScene& world) {
    if (scene && *scene == program.scene && revision == program.revision) return;
    if (scene) world.clearAll(false); // forgets the scene
    // Set after the clearing above, which would otherwise wipe it.
    scene = program.scene;
    revision = program.revision;
    time = nextMajor = nextSky = 0;
    visits = 0;
    roadCheck = plowCooldown = 0;
    plowDue.reset();
    // Wrapping arithmetic: any day and revision give a seed, the same ones the same seed.
    random.state = static_cast<uint64_t>(std::max(program.day, 0)) +
                   static_cast<uint64_t>(static_cast<int64_t>(program.revision)) * 31u + 54208u;
    // The draws follow a fixed order from the fresh seed, so moving one changes the values after
    // it.
    balls = random.range(9, 14);
    build = random.range(46, 54);
    companion = random.range(76, 93);
    lift = random.range(30, 40);
    santa = random.range(81, 99);
    yeti = random.range(119, 136);
    gust = random.range(270, 390);
}

// The result refers to `scratch` and holds until the next call overwrites it.
const SceneFrame& HolidayDirector::folkFrame(const SceneFrame& frame) {
    scratch = frame; // reuses the scratch frame's room
    scratch.scale *= 0.6;
    return scratch;
}

// Puts off the next gathering by 18 to 32 s. After a flight the Yeti stays away for at least 170
// s, and a later due time is kept.
void HolidayDirector::yetiLeft(bool saved) {
    build = time + random.range(18, 32);
    if (saved) yeti = std::max(yeti, time + 170);
}

void HolidayDirector::update(const SceneFrame& f, const HolidayProgram& p, WinterScene& w) {
    const bool lowPower = p.systemLowPower ? *p.systemLowPower : f.lowPower;
    const bool nearMidnight = p.midnight && *p.midnight > -120 && *p.midnight < 100;
    if (p.mode != AtmosphereMode::automatic || !p.primary || w.plow->cover || w.hearth->ice || p.watching ||
        lowPower || f.reducedMotion || f.sky != Sky::snow || !(f.amount > 0) || nearMidnight)
        return;
    // Time stands still while the conditions above fail, so visits are delayed and do not pile up.
    // A frame of 0.5 s adds just 0.1 s.
    time += f.dt > 0 ? std::min<CGFloat>(f.dt, 0.1) : 0;

    Snowfolk& folk = *w.folk;
    // The clock has already moved on here, so a visit can fall due while something is held and
    // start after it is let go.
    if (f.pointer.primaryDown || folk.carrying || w.pet->grip || w.pet->act == Pet::Act::held ||
        w.tree->grip || w.tree->state == ChristmasTree::State::held)
        return;

    const bool busy = w.plow->machine || w.sleigh->isFlying || w.yeti->visit;
    const bool gathering = folk.rally.has_value();

    // Plow watch.
    if (p.plowSkin && w.settle) {
        if (roadCheck <= time) {
            roadCheck = time + 1;
            if (w.plowIsWelcome(f)) {
                // Set once and left alone while the checks stay welcome: a first welcome at 40 s
                // makes the plow due at 58 s. One unwelcome check starts the wait again.
                if (!plowDue) plowDue = time + 18;
            } else {
                plowDue.reset();
            }
        }
    } else {
        plowDue.reset();
    }

    // Pending from the first welcome check, not from the due time, so a waiting plow already holds
    // back the cold snap, the sleigh and the Yeti.
    const bool plowPending = plowDue && time >= plowCooldown;
    if (plowPending) {
        if (time >= *plowDue && time >= nextMajor && !busy && !gathering) {
            // Dropped before the start, so a refusal needs a new welcome check and another 18 s.
            plowDue.reset();
            if (w.startPlow(true)) {
                visits += 1;
                nextMajor = time + 18;
                plowCooldown = time + 60;
                return;
            }
        }
    } else if (p.frostEnabled &&
               (p.scene == HolidayScene::robin || p.scene == HolidayScene::express ||
                p.scene == HolidayScene::globe) &&
               time >= gust && !busy && !w.focused && p.typing == 0 && p.idle >= 10 &&
               !f.pointer.anyButtonDown) {
        w.hearth->coldSnap(f);
        gust = time + random.range(270, 390);
        return;
    }

    // Snowballs and snowmen.
    Census c = census(folk);
    if (!w.focused && p.snowmanSkin) {
        if (time >= balls && c.loose <= 4 && !gathering) {
            if (!folk.sprinkle(folkFrame(f), std::nullopt)) {
                balls = time + 2;
            } else {
                c = census(folk);
                // A gathering needs three loose balls, so below three the next follows within a
                // second; after that they come slowly.
                balls = time + (c.loose < 3 ? random.range(0.45, 0.95) : random.range(16, 22));
            }
        }
        const bool rallying = folk.rally.has_value();
        // With no snowman a gathering may start; with one it waits until that one has stood long
        // enough and the folk were left alone; with two or more it may not.
        bool may = false;
        if (!rallying && c.snowmen == 0)
            may = true;
        else if (!rallying && c.snowmen == 1)
            may = c.newest && c.newest->standing >= companion && folk.untouched >= 75;
        if (may && !busy && c.loose >= 3 && folk.untouched >= 12 && time >= build) {
            if (folk.gather(folkFrame(f))) {
                balls = time + 1;
                build = time + random.range(30, 45);
            } else {
                build = time + 3;
            }
        }
    }

    // Read again, since a gathering may have begun just above.
    const bool rallying = folk.rally.has_value();
    c = census(folk);

    // Cable car.
    if (p.cableCarEnabled && time >= lift && time >= nextSky && !w.sleigh->isFlying &&
        (w.focused || !p.santaEnabled || santa - time > 31)) {
        // Unless work focus is on or the sleigh is off, the sleigh must be more than 31 s away:
        // with it due at 90 s, a cable car may leave at 50 s but not at 60 s.
        if (w.lift->send(w.frame, rallying || c.snowmen > 0)) {
            w.autoLift = true;
            visits += 1;
            lift = time + random.range(130, 175);
            nextSky = time + 10;
        } else {
            lift = time + 3;
        }
    }

    // Sleigh or Yeti.
    if (plowPending || busy || w.focused || time < nextMajor) return;
    if (p.santaEnabled && time >= santa && time >= nextSky && !w.lift->isPassing) {
        w.sleigh->send(w.frame, folk.highestHat(), false);
        w.autoFlight = w.sleigh->isFlying;
        if (w.sleigh->isFlying) {
            visits += 1;
            nextMajor = nextSky = time + 18;
            // On Christmas Eve the wait shrinks from 160 to 220 s to about 114 to 157 s.
            santa = time + random.range(160, 220) / (p.christmasEve ? 1.4 : 1.0);
        } else {
            santa = time + 3;
        }
        return;
    }
    if (rallying || folk.boutRemaining > 0) return;
    // With two or more snowmen and no bout cooldown left, the Yeti waits until the newest has
    // stood for 6 s.
    if (c.snowmen >= 2 && folk.boutCooldown == 0 && !(c.newest && c.newest->standing >= 6)) return;
    if (!p.yetiSkin || time < yeti) return;
    const auto target = folk.oldestTarget();
    // The due time is kept, so the next frame looks for a target again.
    if (!target) return;
    w.yeti->send(w.frame, target);
    w.autoYeti = w.yeti->visit.has_value();
    if (!w.yeti->visit) {
        yeti = time + 3;
    } else {
        visits += 1;
        nextMajor = time + 18;
        yeti = time + random.range(170, 230);
    }
}

} // namespace kestrove
