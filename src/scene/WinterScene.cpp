/*
 * Advances the winter world one frame at a time. `step` copies the frame, turns the programme into
 * switches, updates the parts in a fixed order and then performs the caller's action or, without
 * one, runs the director. The parts affect one another through callbacks set at construction and
 * through values handed over each frame, such as the cabin and the Yeti's place given to the snow
 * folk. The `auto` flags mark automatic visitors: some of them mute sounds, and `endVisits` drops
 * them when the visitor has gone.
 */
#include "scene/WinterScene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/Seeded.h"
#include "scene/HolidayDirector.h"
#include "world/Atmosphere.h"
#include "world/Fireworks.h"
#include "world/SnowPack.h"

namespace kestrove {

namespace {

// A side that is negative, infinite or not a number becomes 0, so such values never reach the
// frame.
CGSize checkedSize(CGSize size) {
    auto side = [](CGFloat v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
    return {side(size.width), side(size.height)};
}

// The generator state for a scene time: |t| x 1000 as an integer when that is finite and in range, else 0.
uint64_t timeSeed(CGFloat time) {
    // A time of -1.5 gives 1500. The bound below is 2 to the power 64, from which on a conversion
    // to uint64_t is undefined.
    CGFloat v = std::abs(time * 1000);
    if (!std::isfinite(v) || !(v < 18446744073709551616.0)) return 0;
    return static_cast<uint64_t>(v);
}

} // namespace

WinterScene::WinterScene(CGSize size, Cast& cast) : WinterScene(size, nullptr, &cast) {}

WinterScene::WinterScene(CGSize size) : WinterScene(size, std::make_unique<Cast>(), nullptr) {}

// The two constructors above set exactly one of `own` and `given`. `cast` is initialised from
// `ownCast_` when none is given, and the parts from `cast`, so the members must be declared in
// that order.
WinterScene::WinterScene(CGSize size, std::unique_ptr<Cast> own, Cast* given)
    : ownCast_(std::move(own)), cast(given ? *given : *ownCast_), snow(std::make_unique<SnowPack>()),
      air(std::make_unique<Atmosphere>()), plow(std::make_unique<Plow>(cast)),
      folk(std::make_unique<Snowfolk>(cast)), pet(std::make_unique<Pet>(cast)),
      yeti(std::make_unique<Yeti>(cast)), hearth(std::make_unique<Hearth>()),
      sleigh(std::make_unique<Sleigh>(cast)), lift(std::make_unique<AlpineLift>(cast)),
      tree(std::make_unique<ChristmasTree>(cast, ChristmasTree::Pieces::painted())),
      director(std::make_unique<HolidayDirector>()), fireworks(std::make_unique<Fireworks>()) {
    size = checkedSize(size);
    frame.size = size;
    frame.amount = 0.55;
    frame.wind = 0.1;
    frame.shelves = {Shelf::floor(size.width)};
    // `stepPointerCap` stops adding at this capacity, so its additions never make the vector grow.
    capCrumbs.reserve(capCrumbCapacity);
    installCallbacks();
}

WinterScene::~WinterScene() = default;

// A salt of 0 leaves the generators as they were.
void WinterScene::mixSeeds(uint64_t salt) {
    if (salt == 0) return;
    // Each generator gets its own mix of the salt, so no two parts move in step.
    uint64_t k = salt;
    // The mix a generator gets depends on its place in this list, so a new one put in the middle
    // changes the sequences of those after it.
    for (Seeded* r : {&snow->random, &air->rng, &plow->random, &folk->random, &pet->random, &yeti->random,
                      &sleigh->random, &lift->random, &director->random, &fireworks->random, &tree->random}) {
        // This is the SplitMix64 step: the sum moves on by a fixed amount for each generator, and
        // the shifts and products spread that over all the bits.
        k += 0x9E3779B97F4A7C15ull;
        uint64_t z = k;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // Mixed in by exclusive or, so the generator's own state still counts.
        r->state ^= z ^ (z >> 31);
    }
    hearth->frostSalt = salt;
}

void WinterScene::sound(std::string_view key) {
    if (onSound) onSound(key);
}

// The parts die with the world and the world never moves, so their callbacks can hold it plainly.
void WinterScene::installCallbacks() {
    sleigh->onDrop = [this] {
        // An automatic flight drops its parcels silently; opening one is heard in either case.
        if (!autoFlight) sound("pop");
    };
    sleigh->onOpen = [this] { sound("gift"); };
    folk->onChime = [this] {
        if (!focused) sound("build");
    };
    folk->onBreak = [this] { sound("pop"); };
    folk->onThrow = [this] { sound("whoosh"); };
    // A thrown ball is offered to the cable car, then the Yeti, then the sleigh. The first to take
    // it ends the search, and the result tells the folk whether it hit anything.
    folk->onStrike = [this](CGPoint point, CGVector velocity) {
        if (lift->press(point, velocity.dx)) {
            sound("lift");
            return true;
        }
        if (yeti->strike(point, 14, velocity.dx, 1)) return true;
        return sleigh->bump(point);
    };
    folk->onTick = [this] { sound("tick"); };
    plow->onThump = [this](CGPoint point, CGFloat strength) {
        // The jolt grows with both the strength and the scene's scale: strength 0.5 at scale 1
        // gives 130.
        folk->jolt(point, strength * frame.scale * 260);
        shake(point, 40);
    };
    pet->onJoy = [this] { sound("build"); };
    // The Yeti's target is looked up by id, so a snowman that was broken or removed gives nothing
    // instead of a stale pointer. One without a shelf is reported on shelf 0.
    yeti->resolve = [this](int id) -> std::optional<Yeti::Spot> {
        for (const Snowfolk::Resident* r : folk->residents)
            if (r->id == id && r->isFinishedSnowman()) return Yeti::Spot{r->shelf.value_or(0), r->x, r->y};
        return std::nullopt;
    };
    yeti->depth = [this](uint64_t shelf, CGFloat x) { return snow->height(shelf, x); };
    yeti->onLand = [this](CGPoint point) {
        folk->jolt(point, frame.scale * 300);
        shake(point, 46);
    };
    yeti->onRoar = [this] {
        if (!autoYeti) sound("roar");
    };
    yeti->onPunch = [this](CGPoint point) {
        folk->scatter(point, 1);
        folk->jolt(point, frame.scale * 190);
        shake(point, 40);
        if (!autoYeti) {
            // Raised just for the length of the call, so a sound handler can tell this pop from
            // the others.
            voicingYetiStomp = true;
            sound("pop");
            voicingYetiStomp = false;
        }
    };
    yeti->onBonk = [this](CGPoint) { sound("swat"); };
    yeti->onFlee = [this](CGPoint point) {
        // Kept until `endVisits` tells the director how the visit ended.
        yetiFled = true;
        folk->celebrateSnowman(point);
    };
}

// Disturbs the snow on each shelf less than 35 from the point in height, if one of its open spans
// contains the point and it has a bank. At x 200 a radius of 46 reaches from 154 to 246.
void WinterScene::shake(CGPoint p, CGFloat radius) {
    for (const Shelf& shelf : frame.shelves) {
        if (!(std::abs(shelf.y - p.y) < 35)) continue;
        auto span = std::find_if(shelf.spans.begin(), shelf.spans.end(),
                                 [&](const ClosedRange& r) { return r.contains(p.x); });
        if (span == shelf.spans.end()) continue;
        if (SnowPack::Bank* bank = snow->banks.find(shelf.id))
            snow->displace(*bank, p.x - radius, p.x + radius, 0.9, std::nullopt);
    }
}

// Returns a reference to shared scratch, which the next call overwrites; the scene's own frame
// keeps its scale.
const SceneFrame& WinterScene::folkFrame() {
    folkScratch = frame;
    folkScratch.scale *= 0.6;
    return folkScratch;
}

// The programme's value wins even when it is false and the frame says true.
bool WinterScene::lowPowerNow() const {
    if (program && program->systemLowPower) return *program->systemLowPower;
    return frame.lowPower;
}

// Null when no finished snowman qualifies: one being carried or with completion 0 is passed over.
const Snowfolk::Resident* WinterScene::newestSnowman() const {
    const Snowfolk::Resident* best = nullptr;
    for (const Snowfolk::Resident* r : folk->residents) {
        if (!r->isFinishedSnowman() || r == folk->carrying || r->completion == 0) continue;
        if (!best || r->completion > best->completion) best = r;
    }
    return best;
}

// The order of one step. Each stage is a private function below, in this order in the file.
void WinterScene::step(const SceneFrame& incoming, std::optional<WinterAction> action) {
    beginFrame(incoming);                 // the frame, its time step bounded
    const StepInputs in = applyProgram(); // the programme's switches, with defaults when there is none
    switchVisitors(in);                   // work focus, frost, outfits, Yeti, plow, sleigh, cable car
    requestSheets(in);                    // the sprite sheets the switches want
    switchPet(in);                        // the pet comes or goes
    switchLights(in);                     // window lights wanted or taken down
    if (restingCover(action)) return;     // under a resting snow cover only the plow and the pet move
    styleAndWeather(in);                  // styling, retiring visitors, the blizzard, the air's frame
    stepFireworks();                      // the New Year countdown clears the sky; the fireworks
    wakeCover();                          // a click or a key wakes the snow cover
    stepHearth();                         // garlands and frost
    stepSnowAndAir(in);                   // the snow pack, then the background flakes
    stepLift(in);                         // the cable car
    stepFolk(in);                         // the snow folk, at 0.6 of the frame's scale
    stepTree(in);                         // the tree
    stepPlow(in);                         // the plow; snowballs after a cover; the folk dodge it
    stepSleigh();                         // the sleigh and its parcels
    stepYeti();                           // the Yeti
    stepPet();                            // the pet
    stepPointerCap();                     // the pointer's snow cap and its crumbs
    endVisits();                          // automatic visitors that have gone
    // An action takes the director's place for this frame, so the automatic clock does not move.
    // Both come last and see the parts as already updated.
    if (action)
        perform(*action);
    else if (program)
        director->update(frame, *program, *this);
}

void WinterScene::beginFrame(const SceneFrame& incoming) {
    frame = incoming;
    // A negative, infinite or undefined step becomes 0, so the stages that follow can multiply by
    // it freely.
    if (!std::isfinite(frame.dt) || frame.dt < 0) frame.dt = 0;
    frame.dt = std::min(frame.dt, maxStep);
}

WinterScene::StepInputs WinterScene::applyProgram() {
    // Comes first because it may clear the world when the scene or revision changes.
    if (program) director->prepare(*program, *this);
    StepInputs in;
    if (program) {
        const HolidayProgram& p = *program;
        in.mode = p.mode;
        in.night = p.night;
        in.petSkin = p.petSkin;
        in.yetiSkin = p.yetiSkin;
        in.snowmanSkin = p.snowmanSkin;
        in.plowSkin = p.plowSkin;
        in.santaEnabled = p.santaEnabled;
        in.cableCarEnabled = p.cableCarEnabled;
        in.primary = p.primary;
        in.watching = p.watching;
        in.frostEnabled = p.frostEnabled;
        // Limited to the range 0 to 1, and 0 when the programme does not ask for calm.
        in.workFocus = p.calmWhileWorking ? clamp01(p.workFocus) : 0;
    }
    return in;
}

// Focus starts above 0.55 and lasts until the value falls below 0.3, so 0.4 keeps whichever state
// there was.
void WinterScene::switchVisitors(const StepInputs& in) {
    // Work focus, with hysteresis; the director's Yeti leaves a user at work.
    focused = focused ? in.workFocus >= 0.3 : in.workFocus > 0.55;
    // A Yeti the user called is left alone. `yetiWasHere` stays set, so `endVisits` can still
    // report the departure to the director.
    if (focused && autoYeti) {
        yeti->clear();
        autoYeti = false;
    }

    if (!in.frostEnabled) hearth->ice.reset();

    // Snow folk and their costumes (the folk dress their snowmen in the order they were finished).
    if (!in.snowmanSkin)
        folk->clear();
    else
        folk->setOutfit(*in.snowmanSkin);

    if (!in.yetiSkin) {
        yeti->clear();
        // All three flags go, so switching the Yeti off is not reported as the end of a visit.
        autoYeti = yetiWasHere = yetiFled = false;
    } else {
        yeti->outfit = *in.yetiSkin;
    }
    plow->setEnabled(in.plowSkin.has_value());
    if (!in.santaEnabled) {
        sleigh->clear();
        autoFlight = false;
    }
    if (!in.cableCarEnabled) {
        lift->clear();
        autoLift = false;
    }
}

void WinterScene::requestSheets(const StepInputs& in) {
    cast.pets.request(in.petSkin);
    cast.yetis.request(in.yetiSkin);
    cast.plows.request(in.plowSkin);
    // A skin outside 0 to 4 takes the nearest end, so 7 becomes 4.
    cast.primaryHead = in.snowmanSkin ? std::optional<int>(std::clamp(*in.snowmanSkin, 0, 4)) : std::nullopt;
    // With snowmen on, every head sheet is requested, not just the primary one; with them off,
    // each request is empty.
    for (size_t i = 0; i < cast.heads.size(); ++i)
        cast.heads[i].request(in.snowmanSkin ? std::optional<int>(static_cast<int>(i)) : std::nullopt);
}

void WinterScene::switchPet(const StepInputs& in) {
    if (in.mode == AtmosphereMode::manual || !in.petSkin || !in.primary) {
        if (pet->here) pet->clear();
    } else {
        // Set on each frame, so a new skin reaches a pet that is already here; `arrive` runs just
        // when there is none.
        pet->kind = *in.petSkin;
        if (!pet->here) pet->arrive(frame);
    }
}

void WinterScene::switchLights(const StepInputs& in) {
    if (!program) return;
    // An explicit setting in the programme wins. Otherwise the lights are on in the primary world
    // outside manual mode.
    lights = program->lights ? *program->lights : (in.mode != AtmosphereMode::manual && in.primary);
    if (!lights && hearth->showLights) hearth->unhang();
}

bool WinterScene::restingCover(std::optional<WinterAction> action) {
    // A manual cover, or one still falling or clearing, lets the whole step run.
    if (!plow->cover || plow->cover->manual || plow->cover->phase != Cover::Phase::resting) return false;
    plow->update(frame, *snow);
    pet->update(frame, surroundings(), *snow);
    // Clearing is the one action honoured here; any other has no effect on this frame.
    if (action == WinterAction::clear) clearAll(true);
    return true;
}

void WinterScene::styleAndWeather(const StepInputs& in) {
    // Copied before the early return, so without a programme the flakes still get the plain frame.
    airFrame = frame;
    if (!program) return;
    const HolidayProgram& p = *program;
    hearth->setHolidayStyle(in.mode == AtmosphereMode::manual
                                ? std::nullopt
                                : std::optional<std::string_view>(toString(p.scene)));
    hearth->night = in.night;
    hearth->gentle = in.mode == AtmosphereMode::quiet;
    if (in.mode != AtmosphereMode::automatic || !in.primary || frame.reducedMotion || frame.sky != Sky::snow)
        retireVisitors();
    // An automatic plow pass is removed as soon as snow no longer settles.
    if (autoPass && !settle) {
        plow->clear();
        autoPass = false;
    }
    // The blizzard before the idle takeover: it rises over the last 45 s before it, slower than it falls.
    CGFloat x =
        in.mode == AtmosphereMode::automatic && p.takeoverAt > 0 ? (p.idle - p.takeoverAt + 45) / 45 : 0;
    // With the takeover at 300 s, the target is 0 up to 255 s of idling, 0.5 at 277.5 s and 1 at
    // 300 s.
    CGFloat target = clamp01(x);
    // Each frame closes a share of the gap: at a step of 0.1 s, 6% when rising and 24% when
    // falling. The cap of 1 keeps a long step from overshooting.
    CGFloat rate = std::min(x > blizzard ? frame.dt * 0.6 : frame.dt * 2.4, 1.0);
    blizzard += (target - blizzard) * rate;
    if (in.mode == AtmosphereMode::quiet) {
        // Changed in the air's copy alone, so the snow pack and the visitors keep the real values.
        airFrame.lowPower = true;
        airFrame.amount = frame.amount * 0.68;
        airFrame.wind = frame.wind * 0.6;
    }
    // The amount moves this share of the way to 1: in a full blizzard 0.5 becomes 0.95, or 0.7 in
    // low power. The test reads the real frame, so quiet mode by itself does not lower the share.
    CGFloat k = frame.lowPower ? 0.4 : 0.9;
    airFrame.amount += k * (1 - airFrame.amount) * blizzard;
    airFrame.wind += 0.42 * blizzard;
}

void WinterScene::stepFireworks() {
    // Visitors are sent off during the last 12 s before midnight, ahead of the fireworks' update.
    if (program && program->midnight && *program->midnight > -12 && *program->midnight < 0) retireVisitors();
    fireworks->update(frame, program);
}

void WinterScene::wakeCover() {
    if (plow->cover && !isIdleTakeoverHolding() && frame.time - lastGesture > 0.35 &&
        (frame.pointer.clicked || frame.pointer.recentKeyDown)) {
        // A cover already clearing is hurried by a click or a key, and its tempo is raised to at
        // least 1.5 but never lowered. In the other phases a key does nothing and a click cancels
        // the cover.
        if (plow->cover->phase == Cover::Phase::clearing) {
            plow->cover->hurried = true;
            plow->cover->tempo = std::max(plow->cover->tempo, 1.5);
        } else if (frame.pointer.clicked) {
            cancelCover();
        }
    }
}

void WinterScene::stepHearth() {
    bool windows = std::any_of(frame.shelves.begin(), frame.shelves.end(),
                               [](const Shelf& s) { return s.kind == ShelfKind::window; });
    // Lights that are wanted still need at least one window shelf to hang from.
    hearth->update(frame, lights && windows, beat);
}

void WinterScene::stepSnowAndAir(const StepInputs& in) {
    const SceneFrame& F = frame;
    snow->hushed = (program && in.mode == AtmosphereMode::quiet) || focused;
    bool petHeld = pet->grip || pet->act == Pet::Act::held;
    bool treeHeld = tree->grip || tree->state == ChristmasTree::State::held;
    // Anything held, a snow cover or frost tells the snow pack that the pointer is not free.
    bool holding = folk->carrying || petHeld || treeHeld || plow->cover || hearth->ice;
    snow->update(F, settle, holding);

    // The background flakes stir only while the user brushes snow.
    bool inAvoid = std::any_of(F.avoid.begin(), F.avoid.end(),
                               [&](const CGRect& r) { return r.contains(F.pointer.point); });
    // `brushing` is read after the snow pack's update, so it belongs to this frame.
    bool brushes = snow->brushing && F.pointer.primaryDown && !F.pointer.option && !F.pointer.command &&
                   !folk->carrying && !petHeld && !treeHeld && !plow->cover && !hearth->ice && !inAvoid;
    airFrame.pointer.isInside = F.pointer.isInside && brushes;
    // The focus eases the air's second argument from 1 down to 0.82 along a smooth curve: a focus
    // of 0.275 gives 0.91, and 0.55 or more gives 0.82.
    CGFloat s = clamp01(in.workFocus / 0.55);
    air->update(airFrame, 1 - 0.18 * s * s * (3 - 2 * s));
}

void WinterScene::stepLift(const StepInputs& in) {
    lift->update(frame, in.night);
}

void WinterScene::stepFolk(const StepInputs& in) {
    const SceneFrame& G = folkFrame();
    // The cable car has already moved, so the folk see its cabin where it is now.
    folk->passingCabin = lift->cabin();
    folk->focused = focused;
    // A truce begins above 0.65 and lasts until focus ends, so a dip to 0.5 does not break it.
    if (!focused)
        folk->truce = false;
    else if (in.workFocus > 0.65)
        folk->truce = true;
    folk->allowPlay =
        !plow->cover && !hearth->ice && in.mode != AtmosphereMode::quiet && !in.watching && !lowPowerNow();
    // A Yeti that has taken fright is no longer a danger. Its place is the shelf's origin plus its
    // distance along it.
    if (yeti->visit && !yeti->visit->scared)
        folk->danger = Snowfolk::Danger{yeti->visit->shelf, yeti->visit->origin + yeti->visit->x};
    else
        folk->danger.reset();
    folk->update(G, *snow);
}

// Runs after the snow folk, whose updated state it is given.
void WinterScene::stepTree(const StepInputs& in) {
    if (program && program->treeEnabled && in.primary)
        tree->update(frame, *folk, beat);
    else
        tree->clear();
}

void WinterScene::stepPlow(const StepInputs& in) {
    const SceneFrame& F = frame;
    // A cleared cover leaves a few snowballs behind.
    bool wasClearing = plow->cover && plow->cover->phase == Cover::Phase::clearing;
    plow->update(F, *snow);
    if (wasClearing && !plow->cover && in.snowmanSkin) {
        int loose = static_cast<int>(std::count_if(folk->residents.begin(), folk->residents.end(),
                                                   [](const auto* r) { return r->isLooseBall(); }));
        // These are much the director's own conditions for automatic snow, since the two balls are
        // added without it.
        if (loose < 3 && program && in.mode == AtmosphereMode::automatic && in.primary && !in.watching &&
            !lowPowerNow() && !F.reducedMotion && F.sky == Sky::snow && F.amount > 0) {
            const SceneFrame& G = folkFrame();
            folk->sprinkle(G, std::nullopt);
            folk->sprinkle(G, std::nullopt);
        }
    }

    // The snow folk get out of the plow's way.
    if (auto heading = plow->approach())
        folk->dodge(heading->vehicle, heading->shelf, std::max(F.size.width / 5.6, 200.0), heading->from);
}

void WinterScene::stepSleigh() {
    sleigh->update(frame, *snow);
}

// Comes after the snow folk, so the danger they reacted to was the Yeti's place before this move.
void WinterScene::stepYeti() {
    yeti->update(frame);
}

void WinterScene::stepPet() {
    pet->update(frame, surroundings(), *snow);
}

void WinterScene::stepPointerCap() {
    const SceneFrame& F = frame;
    // Crumbs fall.
    for (CapCrumb& c : capCrumbs) {
        c.life -= F.dt;
        // With y up, gravity lowers the vertical speed first and the new speed then moves the
        // crumb.
        c.v.dy -= 420 * F.dt;
        c.at = c.at + c.v * F.dt;
    }
    std::erase_if(capCrumbs, [](const CapCrumb& c) { return c.life <= 0; });

    // The cap grows while the pointer rests and falls off when it moves.
    CGPoint at = F.pointer.point;
    bool buttons = F.pointer.anyButtonDown || F.pointer.primaryDown || F.pointer.leftDown;
    // Measured from where the pointer came to rest, not from its last position, so a slow drift
    // ends the rest once it is more than 2 away.
    if (F.pointer.isInside && !buttons && distance(at, restingAt) <= 2 && program &&
        program->pointerVisible && !F.reducedMotion && !plow->cover && !hearth->ice) {
        stillFor += F.dt;
    } else {
        // A cap that has grown for 9 s or less vanishes without crumbs, and so does any cap when
        // the pointer leaves the scene.
        if (F.pointer.isInside && stillFor > 9) {
            // A local generator seeded by the scene time gives the same crumbs for the same time
            // and leaves the parts' generators alone.
            Seeded local{timeSeed(F.time)};
            for (int i = 0; i < 12 && capCrumbs.size() < capCrumbCapacity; ++i) {
                CGFloat dx = local.range(-4, 12);
                CGFloat dy = local.range(0, 8);
                CGFloat vx = local.range(-70, 70);
                CGFloat vy = local.range(10, 90);
                CGFloat life = local.range(0.25, 0.5);
                capCrumbs.push_back({{restingAt.x + dx, restingAt.y + dy}, {vx, vy}, life});
            }
        }
        // Any break in the rest starts the count again from the new place.
        stillFor = 0;
        restingAt = at;
    }
}

void WinterScene::endVisits() {
    if (autoLift && !lift->isPassing) autoLift = false;
    if (autoPass && !plow->machine) autoPass = false;
    // The flight counts as automatic until its last parcel has gone, though the sleigh itself may
    // have left.
    if (autoFlight && !sleigh->isFlying && sleigh->parcels.empty()) autoFlight = false;
    // A visit on the last frame and none now means it has just ended, so the director hears of it
    // once.
    if (yetiWasHere && !yeti->visit) {
        director->yetiLeft(yetiFled);
        autoYeti = false;
        yetiFled = false;
    }
    // Taken after the comparison above. A Yeti sent later in this step is first seen here on the
    // next full step.
    yetiWasHere = yeti->visit.has_value();
    bool nonManualCover = plow->cover && !plow->cover->manual;
    bool idleFrost = hearth->ice && !hearth->ice->story;
    // The takeover's hold ends when neither an automatic cover nor frost without a story is left.
    if (idleTakeoverHolding && !nonManualCover && !idleFrost) idleTakeoverHolding = false;
}

} // namespace kestrove
