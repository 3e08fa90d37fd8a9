#include "scene/WinterScene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/Seeded.h"
#include "render/Cast.h"
#include "scene/HolidayDirector.h"
#include "world/Atmosphere.h"
#include "world/Fireworks.h"
#include "world/SnowPack.h"

namespace kestrove {

namespace {

CGSize checkedSize(CGSize size) {
    auto side = [](CGFloat v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
    return {side(size.width), side(size.height)};
}

// The generator state for a scene time: |t| x 1000 as an integer when that is finite and in range, else 0.
uint64_t timeSeed(CGFloat time) {
    CGFloat v = std::abs(time * 1000);
    if (!std::isfinite(v) || !(v < 18446744073709551616.0)) return 0;
    return static_cast<uint64_t>(v);
}

} // namespace

WinterScene::WinterScene(CGSize size)
    : snow(std::make_unique<SnowPack>()), air(std::make_unique<Atmosphere>()), plow(std::make_unique<Plow>()),
      folk(std::make_unique<Snowfolk>()), pet(std::make_unique<Pet>()), yeti(std::make_unique<Yeti>()),
      hearth(std::make_unique<Hearth>()), sleigh(std::make_unique<Sleigh>()),
      lift(std::make_unique<AlpineLift>()), tree(std::make_unique<ChristmasTree>()),
      director(std::make_unique<HolidayDirector>()), fireworks(std::make_unique<Fireworks>()),
      anchor(std::make_shared<WinterScene*>(this)) {
    size = checkedSize(size);
    frame.size = size;
    frame.amount = 0.55;
    frame.wind = 0.1;
    frame.shelves = {Shelf::floor(size.width)};
    capCrumbs.reserve(capCrumbCapacity);
    installCallbacks();
}

WinterScene::~WinterScene() = default;

void WinterScene::sound(std::string_view key) {
    if (onSound) onSound(key);
}

void WinterScene::installCallbacks() {
    std::weak_ptr<WinterScene*> weak = anchor;
    // Runs `act` on the world while it is alive.
    auto when = [weak](auto act) {
        return [weak, act](auto&&... args) {
            if (auto self = weak.lock()) act(**self, args...);
        };
    };

    sleigh->onDrop = when([](WinterScene& w) {
        if (!w.autoFlight) w.sound("pop");
    });
    sleigh->onOpen = when([](WinterScene& w) { w.sound("gift"); });
    folk->onChime = when([](WinterScene& w) {
        if (!w.focused) w.sound("build");
    });
    folk->onBreak = when([](WinterScene& w) { w.sound("pop"); });
    folk->onThrow = when([](WinterScene& w) { w.sound("whoosh"); });
    folk->onStrike = [weak](CGPoint point, CGVector velocity) {
        auto self = weak.lock();
        if (!self) return false;
        WinterScene& w = **self;
        if (w.lift->press(point, velocity.dx)) {
            w.sound("lift");
            return true;
        }
        if (w.yeti->strike(point, 14, velocity.dx, 1)) return true;
        return w.sleigh->bump(point);
    };
    folk->onTick = when([](WinterScene& w) { w.sound("tick"); });
    plow->onThump = when([](WinterScene& w, CGPoint point, CGFloat strength) {
        w.folk->jolt(point, strength * w.frame.scale * 260);
        w.shake(point, 40);
    });
    pet->onJoy = when([](WinterScene& w) { w.sound("build"); });
    yeti->resolve = [weak](int id) -> std::optional<Yeti::Spot> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        for (const Snowfolk::Resident* r : (*self)->folk->residents)
            if (r->id == id && r->isFinishedSnowman()) return Yeti::Spot{r->shelf.value_or(0), r->x, r->y};
        return std::nullopt;
    };
    yeti->depth = [weak](uint64_t shelf, CGFloat x) -> CGFloat {
        auto self = weak.lock();
        return self ? (*self)->snow->height(shelf, x) : 0;
    };
    yeti->onLand = when([](WinterScene& w, CGPoint point) {
        w.folk->jolt(point, w.frame.scale * 300);
        w.shake(point, 46);
    });
    yeti->onRoar = when([](WinterScene& w) {
        if (!w.autoYeti) w.sound("roar");
    });
    yeti->onPunch = when([](WinterScene& w, CGPoint point) {
        w.folk->scatter(point, 1);
        w.folk->jolt(point, w.frame.scale * 190);
        w.shake(point, 40);
        if (!w.autoYeti) {
            w.voicingYetiStomp = true;
            w.sound("pop");
            w.voicingYetiStomp = false;
        }
    });
    yeti->onBonk = when([](WinterScene& w, CGPoint) { w.sound("swat"); });
    yeti->onFlee = when([](WinterScene& w, CGPoint point) {
        w.yetiFled = true;
        w.folk->celebrateSnowman(point);
    });
}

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

void WinterScene::resetLift() {
    lift->isPassing = false;
    lift->elapsed = 0;
    lift->blink = 0;
    lift->wavePhase = 0;
    lift->puff.reset();
    lift->previousSpeed = 0;
    lift->pendulum.value = 0;
    lift->pendulum.speed = 0;
    lift->pendulum.stiffness = 23;
    lift->pendulum.damping = 2.7;
}

const SceneFrame& WinterScene::folkFrame() {
    folkScratch = frame;
    folkScratch.scale *= 0.6;
    return folkScratch;
}

bool WinterScene::lowPowerNow() const {
    if (program && program->systemLowPower) return *program->systemLowPower;
    return frame.lowPower;
}

const Snowfolk::Resident* WinterScene::newestSnowman() const {
    const Snowfolk::Resident* best = nullptr;
    for (const Snowfolk::Resident* r : folk->residents) {
        if (!r->isFinishedSnowman() || r == folk->carrying || r->completion == 0) continue;
        if (!best || r->completion > best->completion) best = r;
    }
    return best;
}

void WinterScene::step(const SceneFrame& incoming, std::optional<WinterAction> action) {
    // 1. The frame, with its time step bounded.
    frame = incoming;
    if (!std::isfinite(frame.dt) || frame.dt < 0) frame.dt = 0;
    frame.dt = std::min(frame.dt, maxStep);
    const SceneFrame& F = frame;

    // 2-3. The programme and its defaults.
    if (program) director->prepare(*program, *this);
    const HolidayProgram* p = program ? &*program : nullptr;
    const AtmosphereMode mode = p ? p->mode : AtmosphereMode::manual;
    const CGFloat night = p ? p->night : 0.7;
    const std::optional<int> petSkin = p ? p->petSkin : std::nullopt;
    const std::optional<int> yetiSkin = p ? p->yetiSkin : std::optional<int>(0);
    const std::optional<int> snowmanSkin = p ? p->snowmanSkin : std::optional<int>(0);
    const std::optional<int> plowSkin = p ? p->plowSkin : std::optional<int>(0);
    const bool santaEnabled = p ? p->santaEnabled : true;
    const bool cableCarEnabled = p ? p->cableCarEnabled : true;
    const bool primary = p ? p->primary : true;
    const bool watching = p ? p->watching : false;
    const bool frostEnabled = p ? p->frostEnabled : true;
    const CGFloat workFocus = p && p->calmWhileWorking ? clamp01(p->workFocus) : 0;

    // 4. Work focus with hysteresis.
    focused = focused ? workFocus >= 0.3 : workFocus > 0.55;
    if (focused && autoYeti) {
        yeti->clear();
        autoYeti = false;
    }

    // 5. Frost.
    if (!frostEnabled) hearth->ice.reset();

    // 6. Snow folk and their costumes, given in the order the snowmen were finished.
    if (!snowmanSkin) {
        folk->clear();
    } else if (folk->outfit != *snowmanSkin) {
        folk->outfit = *snowmanSkin;
        std::array<Snowfolk::Resident*, Snowfolk::poolSize> finished{};
        size_t count = 0;
        for (Snowfolk::Resident* r : folk->residents)
            if (r->isFinishedSnowman() && count < finished.size()) finished[count++] = r;
        std::stable_sort(finished.begin(), finished.begin() + static_cast<std::ptrdiff_t>(count),
                         [](const auto* a, const auto* b) { return a->completion < b->completion; });
        for (size_t i = 0; i < count; ++i)
            finished[i]->skin = ((static_cast<int>(i) + folk->outfit) % 5 + 5) % 5;
    }

    // 7-10. Yeti, plow, sleigh and cable car switches.
    if (!yetiSkin) {
        yeti->clear();
        autoYeti = yetiWasHere = yetiFled = false;
    } else {
        yeti->outfit = *yetiSkin;
    }
    plow->setEnabled(plowSkin.has_value());
    if (!santaEnabled) {
        sleigh->clear();
        autoFlight = false;
    }
    if (!cableCarEnabled) {
        resetLift();
        autoLift = false;
    }

    // 11. Sprite sheets.
    Cast::pets.request(petSkin);
    Cast::yetis.request(yetiSkin);
    Cast::plows.request(plowSkin);
    Cast::primaryHead = snowmanSkin ? std::optional<int>(std::clamp(*snowmanSkin, 0, 4)) : std::nullopt;
    for (size_t i = 0; i < Cast::heads.size(); ++i)
        Cast::heads[i].request(snowmanSkin ? std::optional<int>(static_cast<int>(i)) : std::nullopt);

    // 12. The pet.
    if (mode == AtmosphereMode::manual || !petSkin || !primary) {
        if (pet->here) pet->clear();
    } else {
        pet->kind = *petSkin;
        if (!pet->here) pet->arrive(F);
    }

    // 13. Lights.
    if (p) {
        lights = p->lights ? *p->lights : (mode != AtmosphereMode::manual && primary);
        if (!lights && hearth->showLights) hearth->unhang();
    }

    // 14. A resting snow cover: only the plow and the pet move.
    if (plow->cover && !plow->cover->manual && plow->cover->phase == Cover::Phase::resting) {
        plow->update(F, *snow);
        pet->update(F, surroundings(), *snow);
        if (action == WinterAction::clear) clearAll(true);
        return;
    }

    // 15. Styling, retiring, the blizzard and the atmosphere's frame.
    airFrame = F;
    if (p) {
        hearth->holidayStyle = mode == AtmosphereMode::manual
                                   ? std::nullopt
                                   : std::optional<std::string>(std::string(toString(p->scene)));
        hearth->night = night;
        hearth->gentle = mode == AtmosphereMode::quiet;
        if (mode != AtmosphereMode::automatic || !primary || F.reducedMotion || F.sky != Sky::snow)
            retireVisitors();
        if (autoPass && !settle) {
            plow->clear();
            autoPass = false;
        }
        CGFloat x =
            mode == AtmosphereMode::automatic && p->takeoverAt > 0 ? (p->idle - p->takeoverAt + 45) / 45 : 0;
        CGFloat target = clamp01(x);
        CGFloat rate = std::min(x > blizzard ? F.dt * 0.6 : F.dt * 2.4, 1.0);
        blizzard += (target - blizzard) * rate;
        if (mode == AtmosphereMode::quiet) {
            airFrame.lowPower = true;
            airFrame.amount = F.amount * 0.68;
            airFrame.wind = F.wind * 0.6;
        }
        CGFloat k = F.lowPower ? 0.4 : 0.9;
        airFrame.amount += k * (1 - airFrame.amount) * blizzard;
        airFrame.wind += 0.42 * blizzard;
    }

    // 16-17. The New Year countdown clears the sky; the fireworks.
    if (p && p->midnight && *p->midnight > -12 && *p->midnight < 0) retireVisitors();
    fireworks->update(F, program);

    // 18. The pointer wakes a cover.
    if (plow->cover && !isIdleTakeoverHolding() && F.time - lastGesture > 0.35 &&
        (F.pointer.clicked || F.pointer.recentKeyDown)) {
        if (plow->cover->phase == Cover::Phase::clearing) {
            plow->cover->hurried = true;
            plow->cover->tempo = std::max(plow->cover->tempo, 1.5);
        } else if (F.pointer.clicked) {
            cancelCover();
        }
    }

    // 19-21. Lights, then the snow.
    bool windows = std::any_of(F.shelves.begin(), F.shelves.end(),
                               [](const Shelf& s) { return s.kind == ShelfKind::window; });
    hearth->update(F, lights && windows, beat);
    snow->hushed = (p && mode == AtmosphereMode::quiet) || focused;
    bool petHeld = pet->grip || pet->act == Pet::Act::held;
    bool treeHeld = tree->grip || tree->state == ChristmasTree::State::held;
    bool holding = folk->carrying || petHeld || treeHeld || plow->cover || hearth->ice;
    snow->update(F, settle, holding);

    // 22-23. The background flakes stir only while the user brushes snow.
    bool inAvoid = std::any_of(F.avoid.begin(), F.avoid.end(),
                               [&](const CGRect& r) { return r.contains(F.pointer.point); });
    bool brushes = snow->brushing && F.pointer.primaryDown && !F.pointer.option && !F.pointer.command &&
                   !folk->carrying && !petHeld && !treeHeld && !plow->cover && !hearth->ice && !inAvoid;
    airFrame.pointer.isInside = F.pointer.isInside && brushes;
    CGFloat s = clamp01(workFocus / 0.55);
    air->update(airFrame, 1 - 0.18 * s * s * (3 - 2 * s));

    // 24-29. The snow folk, at 0.6 of the frame's scale.
    const SceneFrame& G = folkFrame();
    lift->update(F, night);
    folk->passingCabin = lift->cabin();
    folk->focused = focused;
    if (!focused)
        folk->truce = false;
    else if (workFocus > 0.65)
        folk->truce = true;
    bool lowPower = lowPowerNow();
    folk->allowPlay = !plow->cover && !hearth->ice && mode != AtmosphereMode::quiet && !watching && !lowPower;
    if (yeti->visit && !yeti->visit->scared)
        folk->danger = Snowfolk::Danger{yeti->visit->shelf, yeti->visit->origin + yeti->visit->x};
    else
        folk->danger.reset();
    folk->update(G, *snow);

    // 30. The tree.
    if (p && p->treeEnabled && primary)
        tree->update(F, *folk, beat);
    else
        tree->clear();

    // 31. The plow; a cleared cover leaves a few snowballs behind.
    bool wasClearing = plow->cover && plow->cover->phase == Cover::Phase::clearing;
    plow->update(F, *snow);
    if (wasClearing && !plow->cover && snowmanSkin) {
        int loose = static_cast<int>(std::count_if(folk->residents.begin(), folk->residents.end(),
                                                   [](const auto* r) { return r->isLooseBall(); }));
        if (loose < 3 && p && mode == AtmosphereMode::automatic && primary && !watching && !lowPower &&
            !F.reducedMotion && F.sky == Sky::snow && F.amount > 0) {
            folk->sprinkle(G, std::nullopt);
            folk->sprinkle(G, std::nullopt);
        }
    }

    // 32. The snow folk get out of the plow's way.
    if (auto heading = plow->approach())
        folk->dodge(heading->vehicle, heading->shelf, std::max(F.size.width / 5.6, 200.0), heading->from);

    // 33. Sleigh, Yeti, pet.
    sleigh->update(F, *snow);
    yeti->update(F);
    pet->update(F, surroundings(), *snow);

    // 34. Cap crumbs fall.
    for (CapCrumb& c : capCrumbs) {
        c.life -= F.dt;
        c.v.dy -= 420 * F.dt;
        c.at = c.at + c.v * F.dt;
    }
    std::erase_if(capCrumbs, [](const CapCrumb& c) { return c.life <= 0; });

    // 35. The pointer's snow cap: it grows while the pointer rests and falls off when it moves.
    CGPoint at = F.pointer.point;
    bool buttons = F.pointer.anyButtonDown || F.pointer.primaryDown || F.pointer.leftDown;
    if (F.pointer.isInside && !buttons && distance(at, restingAt) <= 2 && p && p->pointerVisible &&
        !F.reducedMotion && !plow->cover && !hearth->ice) {
        stillFor += F.dt;
    } else {
        if (F.pointer.isInside && stillFor > 9) {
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
        stillFor = 0;
        restingAt = at;
    }

    // 36. Automatic visitors that have gone.
    if (autoLift && !lift->isPassing) autoLift = false;
    if (autoPass && !plow->machine) autoPass = false;
    if (autoFlight && !sleigh->isFlying && sleigh->parcels.empty()) autoFlight = false;
    if (yetiWasHere && !yeti->visit) {
        director->yetiLeft(yetiFled);
        autoYeti = false;
        yetiFled = false;
    }
    yetiWasHere = yeti->visit.has_value();
    bool nonManualCover = plow->cover && !plow->cover->manual;
    bool idleFrost = hearth->ice && !hearth->ice->story;
    if (idleTakeoverHolding && !nonManualCover && !idleFrost) idleTakeoverHolding = false;

    // 37. The user's command, or the director.
    if (action)
        perform(*action);
    else if (program)
        director->update(F, *program, *this);
}

} // namespace kestrove
