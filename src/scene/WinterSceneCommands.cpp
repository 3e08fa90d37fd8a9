// The world's commands, pointer hit tests and idle takeover.
#include <algorithm>
#include <cmath>

#include "scene/HolidayDirector.h"
#include "scene/WinterScene.h"
#include "world/Atmosphere.h"
#include "world/Fireworks.h"
#include "world/SnowPack.h"

namespace kestrove {

namespace {

bool inAny(const std::vector<CGRect>& rects, CGPoint p) {
    return std::any_of(rects.begin(), rects.end(), [&](const CGRect& r) { return r.contains(p); });
}

// A press sets the grip but leaves the act alone, so either one counts: the pet is held from the
// press on, before its act has changed.
bool petHeld(const Pet& pet) {
    return pet.grip || pet.act == Pet::Act::held;
}
bool treeHeld(const ChristmasTree& tree) {
    return tree.grip || tree.state == ChristmasTree::State::held;
}

} // namespace

// Clear is handled before the cover test, so it works while a snow cover or a frost sheet is up.
// The other actions are dropped without effect until both are gone.
void WinterScene::perform(WinterAction action) {
    if (action == WinterAction::clear) {
        clearAll(true);
        return;
    }
    if (plow->cover || hearth->ice) return;
    switch (action) {
    case WinterAction::clear:
        break;
    case WinterAction::yeti:
        triggerYeti();
        break;
    case WinterAction::santa:
        triggerSanta();
        break;
    case WinterAction::plow:
        // Without a programme the plow is allowed; a programme without a plow skin refuses it. The
        // sound is asked for only when a plow really set out.
        if ((!program || program->plowSkin) && startPlow(false)) sound("plow");
        break;
    case WinterAction::snowman:
        triggerSnowman();
        break;
    case WinterAction::cableCar:
        triggerCableCar();
        break;
    }
}

// Works as a toggle: with a Yeti already visiting, the command sends it away instead of calling a
// second one.
void WinterScene::triggerYeti() {
    if (program && !program->yetiSkin) return;
    if (yeti->visit) {
        yeti->clear();
        autoYeti = false;
        return;
    }
    // The visit now belongs to the user, so retireVisitors() will leave it alone.
    autoYeti = false;
    std::optional<Snowfolk::Target> target;
    // With no finished snowman the target stays empty. One that stands on no shelf is passed with
    // shelf 0.
    if (const Snowfolk::Resident* r = newestSnowman())
        target = Snowfolk::Target{r->id, r->shelf.value_or(0), r->x, r->y};
    yeti->send(frame, target);
}

void WinterScene::triggerSanta() {
    if (program && !program->santaEnabled) return;
    // Cleared before the send, so a flight the director had started also counts as the user's from
    // here on.
    autoFlight = false;
    sleigh->send(frame, folk->highestHat(), true);
    if (sleigh->isFlying) sound("sleigh");
}

// Adds to the group until it is full, then starts over: with 0, 1 or 2 snowmen it builds, with 3
// it removes them.
void WinterScene::triggerSnowman() {
    if (program && !program->snowmanSkin) return;
    if (folk->snowmanCount() >= 3)
        folk->clearSnowmen();
    else
        folk->build(folkFrame());
}

void WinterScene::triggerCableCar() {
    if (program && !program->cableCarEnabled) return;
    // Returns before the flag is touched, so a car the director sent stays the director's and can
    // still be retired.
    if (lift->isPassing) return;
    autoLift = false;
    bool aboveSnowmen = folk->rally || folk->snowmanCount() > 0;
    lift->send(frame, aboveSnowmen);
}

// Resets the parts and the scene's own visit state. With meltGlass the frost is told to thaw;
// otherwise the sheet is gone at once.
void WinterScene::clearAll(bool meltGlass) {
    lastGesture = frame.time;
    // Grips are released before the parts are cleared, while the held pet and tree are still in
    // the state letGo() looks for.
    letGo();
    yetiWasHere = autoFlight = autoPass = autoLift = autoYeti = false;
    plow->clear();
    air->clear();
    snow->clear();
    yeti->clear();
    folk->clear();
    pet->clear();
    tree->clear();
    lift->clear();
    hearth->unhang();
    if (meltGlass)
        hearth->thawFrost();
    else
        hearth->ice.reset();
    sleigh->clear();
    fireworks->clear();
    capCrumbs.clear();
    stillFor = 0;
    idleTakeoverHolding = false;
    director->scene.reset();
}

// Sends a plow for the user or the director; false means none set out. The newest snowman's place
// goes along when there is one.
bool WinterScene::startPlow(bool automatic) {
    if (plow->cover || hearth->ice || !settle) return false;
    std::optional<Plow::Standing> standing;
    if (const Snowfolk::Resident* r = newestSnowman()) standing = Plow::Standing{r->shelf.value_or(0), r->x};
    if (!plow->send(frame, *snow, standing, !automatic)) return false;
    // Set only after a successful send, so a refused request does not change who owns a plow
    // already running.
    autoPass = automatic;
    return true;
}

// Removes only what the director sent, going by the auto flags; visitors the user called stay.
void WinterScene::retireVisitors() {
    if (autoPass) {
        plow->clear();
        autoPass = false;
    }
    if (autoLift) {
        lift->clear();
        autoLift = false;
    }
    if (autoFlight) {
        sleigh->clear();
        autoFlight = false;
    }
    if (autoYeti) {
        yeti->clear();
        autoYeti = false;
    }
}

// Offers the press to the visitors in a fixed order: Yeti, pet, snow folk, cable car, tree.
// touchArea() and touchDepth() use the same order and must change with it, or the area shown would
// belong to another visitor than the one that reacts. True means the press was taken.
bool WinterScene::press(CGPoint p, bool option, bool doubleClicked) {
    // One thing is held at a time: a press is refused while anything is carried or gripped.
    if (plow->cover || hearth->ice || folk->carrying || petHeld(*pet) || treeHeld(*tree)) return false;
    if (!isFinite(p) || inAny(frame.avoid, p)) return false;
    // With option down only a finished snowman can react. The press never falls through to the
    // other visitors, even when one of them is at the point.
    if (option || frame.pointer.option) {
        const Snowfolk::Resident* r = folk->reachable(p);
        return r && r->isFinishedSnowman() && folk->press(p, true, false);
    }
    if (yeti->touchArea(p)) return yeti->strike(p, 60, 0, 1);
    if (pet->touchArea(p)) {
        pet->grip = Pet::Grip{p, p, false, HandVelocity{}};
        pet->handDown = true;
        return true;
    }
    if (folk->press(p, false, doubleClicked || frame.pointer.doubleClicked)) return true;
    if (lift->press(p, std::nullopt)) {
        sound("lift");
        return true;
    }
    return tree->press(p);
}

void WinterScene::letGo() {
    folk->letGo();
    pet->grip.reset();
    pet->handDown = false;
    // Only a pet whose act had become held is dropped. After a press too short for that, it keeps
    // doing what it did. The speeds are zeroed so that the fall starts from rest.
    if (pet->act == Pet::Act::held) {
        pet->act = Pet::Act::fall;
        pet->vx = 0;
        pet->vy = 0;
        pet->age = 0;
        pet->wait = 0;
        pet->quirk.reset();
        pet->leap.reset();
    }
    tree->handDown = false;
    if (tree->grip) tree->grip.reset();
    if (tree->state == ChristmasTree::State::held) tree->detach();
}

std::optional<CGRect> WinterScene::touchArea(CGPoint p) const {
    if (plow->cover || hearth->ice || !isFinite(p) || inAny(frame.avoid, p)) return std::nullopt;
    if (auto r = yeti->touchArea(p)) return r;
    if (auto r = pet->touchArea(p)) return r;
    if (const Snowfolk::Resident* r = folk->reachable(p)) return folk->body(*r);
    if (auto r = lift->touchArea(p)) return r;
    return tree->touchArea(p);
}

// Finds the shelf under whatever is at the point and turns it into a depth. If nothing is hit, or
// the visitor has no shelf, the frame gets an empty shelf along with the background depth.
int WinterScene::touchDepth(CGPoint p, int background, bool gift) const {
    std::optional<uint64_t> shelf;
    if (gift) {
        shelf = sleigh->support(p);
    } else if (yeti->touchArea(p) && yeti->visit) {
        shelf = yeti->visit->shelf;
    } else if (pet->touchArea(p)) {
        shelf = pet->shelf;
    } else if (const Snowfolk::Resident* r = folk->reachable(p)) {
        // A resident in mid-jump has no shelf, so the one it is jumping to stands in.
        shelf = r->shelf ? r->shelf : r->jumpingOn;
    } else if (lift->touchArea(p)) {
        // The car hangs on no shelf. The branch still matters, because it keeps a tree behind the
        // car from answering.
        shelf.reset();
    } else if (tree->touchArea(p)) {
        shelf = tree->shelf;
    }
    return frame.depth(shelf, background);
}

// True while something is moving or held. A resting idle cover does not count, nor does a pet that
// sits or sleeps.
bool WinterScene::isLively() const {
    if (yeti->visit) return true;
    if (plow->machine || sleigh->isFlying) return true;
    if ((plow->cover || hearth->ice) && !isIdleTakeoverResting()) return true;
    if (fireworks->playing != 0 && (fireworks->clock - fireworks->ending < 4 || !fireworks->shells.empty()))
        return true;
    if (folk->boutRemaining > 0 || !folk->keepsakes.empty() || folk->grip) return true;
    // A resident counts when lifted, off its shelf, or faster than 60 sideways either way.
    for (const Snowfolk::Resident* r : folk->residents)
        if (r->lifted || !r->shelf || std::abs(r->vx) > 60) return true;
    if (pet->here) {
        using A = Pet::Act;
        if (petHeld(*pet) || pet->act == A::joy || pet->act == A::fall || pet->act == A::toss ||
            pet->act == A::run || pet->act == A::jump)
            return true;
    }
    if (lift->isPassing) return true;
    return tree->isLively();
}

bool WinterScene::plowIsWelcome(const SceneFrame& f) const {
    if (!settle || plow->cover || hearth->ice) return false;
    // The last argument grows with the snow amount: 7.48 at amount 0 and 17.68 at amount 1.
    return plow->firstRoad(f, *snow, (f.amount * 15 + 11) * 0.68).has_value();
}

Pet::World WinterScene::surroundings() const {
    Pet::World world;
    // The Yeti's x is relative to its origin, so the two are added for the pet.
    if (yeti->visit)
        world.yeti = Pet::YetiView{yeti->visit->shelf, yeti->visit->origin + yeti->visit->x,
                                   yeti->visit->height, yeti->visit->scared};
    world.plow = plow->approach();
    world.idle = program ? program->idle : 0;
    world.calm = (program && program->mode == AtmosphereMode::quiet) || focused;
    world.focused = focused;
    world.front = plow->front();
    world.tree = tree->foot;
    return world;
}

// Removes what is in the way, then raises either frost or a snow blanket. Frost that the programme
// has switched off becomes the blanket.
void WinterScene::beginIdleTakeover(TakeoverKind kind, bool fastPreview, bool startResting) {
    // A blanket that follows frost lets the ice thaw instead of cutting it off.
    if (kind == TakeoverKind::frost || !hearth->ice)
        cancelCover();
    else
        hearth->thawFrost();
    retireVisitors();
    letGo();
    coverIsPreview = fastPreview;
    lastGesture = frame.time;
    // Must come after cancelCover(), which sets this flag to false.
    idleTakeoverHolding = true;

    bool frost = kind == TakeoverKind::frost && (!program || program->frostEnabled);
    if (frost) {
        // On a size the sheet does not fit no ice is made, and isIdleTakeoverHolding() then stays
        // false despite the flag.
        if (IceSheet::fits(frame.size)) hearth->ice.emplace(frame, false, hearth->frostSalt);
        if (startResting) {
            SceneFrame grown = frame;
            // One long update of 10 seconds carries the frost forward at once. It goes straight to
            // the part, so the bound on a frame's time step does not apply.
            grown.dt = 10;
            bool windows = std::any_of(grown.shelves.begin(), grown.shelves.end(),
                                       [](const Shelf& s) { return s.kind == ShelfKind::window; });
            hearth->update(grown, lights && windows, beat);
        }
    } else {
        plow->beginIdleBlanket(frame, fastPreview);
        if (startResting) {
            hearth->ice.reset();
            SceneFrame risen = frame;
            risen.dt = 40;
            plow->update(risen, *snow);
        }
    }
}

// Wakes only what the idle takeover put up: a manual cover and a story's ice are left as they are.
void WinterScene::wakeIdleTakeover() {
    idleTakeoverHolding = false;
    lastGesture = frame.time;
    if (plow->cover && !plow->cover->manual) {
        pet->awakeUntil = frame.time + 12;
        if (pet->act == Pet::Act::sleep) pet->begin(Pet::Act::sit, 4);
        plow->wakeIdleBlanket(frame);
        if (coverIsPreview && plow->enabled()) sound("plow");
    }
    if (hearth->ice && !hearth->ice->story) hearth->ice->wake();
}

void WinterScene::cancelCover() {
    idleTakeoverHolding = false;
    if (plow->cover) plow->clear();
    hearth->ice.reset();
}

// Ice that has begun to thaw no longer counts as resting, even if its phase still says so.
bool WinterScene::isIdleTakeoverResting() const {
    if (plow->cover && !plow->cover->manual && plow->cover->phase == Cover::Phase::resting) return true;
    return hearth->ice && hearth->ice->phase == IceSheet::Phase::idleResting && !hearth->ice->thawing;
}

bool WinterScene::gripped() const {
    return folk->carrying != nullptr || pet->grip.has_value() || tree->grip.has_value();
}

bool WinterScene::hasTakeover() const {
    return plow->cover.has_value() || hearth->ice.has_value();
}

bool WinterScene::hasIdleElement() const {
    return (plow->cover && !plow->cover->manual) || (hearth->ice && !hearth->ice->story);
}

// The flag alone is not enough, since the cover or ice may have gone by itself while it was still
// set.
bool WinterScene::isIdleTakeoverHolding() const {
    if (!idleTakeoverHolding) return false;
    if (plow->cover && !plow->cover->manual) return true;
    if (hearth->ice) return !hearth->ice->story;
    return false;
}

} // namespace kestrove
