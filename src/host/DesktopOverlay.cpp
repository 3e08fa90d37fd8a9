/*
 * Runs the scene of one display: `render` turns the time into a step, lets `configure` set the
 * panel's level and scale from the settings and the window probe, steps the world with the values
 * `frame` gathers, then draws into the canvas and presents it. A cover (the plow's, or the
 * hearth's ice) or a called flight lifts the panel for as long as it lasts. After `hidePanels` the
 * next `present` can show the panel again; `closePanelsOnly` is final for the panels but leaves
 * the world, which another overlay can adopt.
 */
#include "host/DesktopOverlay.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/Log.h"
#include "host/WindowProbe.h"
#include "settings/SettingsModel.h"
#include "visitors/folk/Hearth.h"
#include "visitors/holiday/Sleigh.h"
#include "visitors/pet/Plow.h"

namespace kestrove {

namespace {

// An adopted world comes back untouched; `size` and `cast` matter just for a new one.
std::unique_ptr<WinterScene> adoptOrMake(std::unique_ptr<WinterScene> world, CGSize size, Cast* cast) {
    if (world) return world;
    return cast ? std::make_unique<WinterScene>(size, *cast) : std::make_unique<WinterScene>(size);
}

// `own` may be null as long as one of the others is given; the constructor makes it exactly when
// neither is.
SpriteBank& canvasBank(SpriteBank* given, KestroveGPU* gpu, SpriteBank* own) {
    return given ? *given : gpu ? gpu->bank : *own;
}

} // namespace

DesktopOverlay::DesktopOverlay(Screen screen_, KestroveGPU* gpu_, std::unique_ptr<WinterScene> world_,
                               Services services)
    : screen(std::move(screen_)), world(adoptOrMake(std::move(world_), screen.frame.size, services.cast)),
      gpu(gpu_), ownBank_(services.bank || gpu_ ? nullptr : std::make_unique<SpriteBank>()),
      canvas(canvasBank(services.bank, gpu_, ownBank_.get()), screen.frame.size, &world->cast),
      geometry(screen.frame), services_(std::move(services)) {
    giftPanels.reserve(2);
    id = services_.id.empty() ? screen.name : services_.id;
    CGFloat width = geometry.size.width;
    floorShelves = {Shelf::floor(width)};

    panel = std::make_unique<OverlayPanel>(services_.panels->make(geometry, true));
    // An adopted world brings its clock along, so the time passed to it goes on instead of falling
    // back to 0.
    elapsed = world->frame.time;
    panel->dismiss = life_.guard(*this, std::mem_fn(&DesktopOverlay::dismissCover));
    panel->setFrame(geometry);
    panel->setLevel(WindowLevel::desktop + 2);
    panel->setIgnoresMouse(true);
    for (int i = 0; i < 2; ++i) giftPanels.push_back(makeGift());
}

DesktopOverlay::~DesktopOverlay() {
    // The guarded callbacks are ended before the timer and the panels go, so a late one does not
    // reach a half-destroyed overlay.
    life_.end();
    if (grabTimeout) services_.scheduler->cancel(*grabTimeout);
    if (!closed) {
        for (auto& gift : giftPanels) gift->close();
        if (hand) hand->close();
        panel->close();
    }
}

void DesktopOverlay::dismissCover() {
    if (world) world->cancelCover();
}

std::unique_ptr<GiftTarget> DesktopOverlay::makeGift() {
    // Parked outside the display and deaf to the mouse until it is needed: with the display's
    // corner at (0, 0) it spans x from -100 to -62 and y from -100 to -61.
    CGRect rect(geometry.minX() - 100, geometry.minY() - 100, 38, 39);
    auto gift = std::make_unique<GiftTarget>(services_.panels->make(rect, false));
    gift->setFrame(rect);
    gift->setLevel(WindowLevel::floating + 2);
    gift->setIgnoresMouse(true);
    return gift;
}

bool DesktopOverlay::hasCover() const {
    return world && world->plow->cover.has_value();
}
bool DesktopOverlay::hasFrost() const {
    return world && world->hearth->ice.has_value();
}
bool DesktopOverlay::coverUp() const {
    return hasCover() || hasFrost();
}
bool DesktopOverlay::calledFlight() const {
    return world && world->sleigh->called && world->sleigh->isFlying;
}

bool DesktopOverlay::usesWindowShelves(const SettingsModel& model) const {
    // False in one case: the scene is behind the windows and neither settling nor window lights
    // are on. Then the floor is shelf enough and the panel can stay at desktop level.
    return !(model.behind() && !model.settle() && !model.windowLights());
}

// The pixel cap limits an area and the scale counts on both axes, hence the root. With room under
// the cap, a backing of 3 gives 2, or 1 in low power. The floor of 1 is applied last, so a huge
// display is drawn at 1 even where that exceeds the cap.
double DesktopOverlay::renderScale(CGSize size, double backing, bool lowPower) {
    double area = std::isfinite(size.width * size.height) ? size.width * size.height : 0;
    double limit = std::sqrt(pixelCap / std::max(area, 1.0));
    double cap = lowPower ? 1 : 2;
    if (!std::isfinite(backing)) backing = 1;
    return std::max(1.0, std::min({backing, cap, limit}));
}

void DesktopOverlay::configure(SettingsModel& model, WindowProbe& probe, bool emergency) {
    // `emergency` covers what the world does not show yet: a flight asked for in this frame does
    // not count as `calledFlight` until the world has stepped.
    bool wanted = emergency || usesWindowShelves(model) || calledFlight();
    windowProbe = &probe;
    probeAlive_ = probe.lifetime();
    floorShelves.front().y = WindowGeometry::floorHeight(geometry, screen.visibleFrame);
    behindWindows = model.behind();
    blockers = probe.occluders(screen);
    coveredBehind = probe.covered(screen);
    if (wanted != aboveWindows) {
        aboveWindows = wanted;
        hideActiveGifts();
        desiredGiftBoxes.clear();
    }

    int level = coverUp()      ? WindowLevel::dock + 1
                : aboveWindows ? WindowLevel::floating + 1
                               : WindowLevel::desktop + 2;
    panel->setLevel(level);

    double scale = renderScale(geometry.size, panel->window().backingScale(), model.lowPower());
    if (scale != targetScale) {
        targetScale = scale;
        panel->window().setDrawable(scale, static_cast<int>(std::lround(geometry.size.width * scale)),
                                    static_cast<int>(std::lround(geometry.size.height * scale)));
    }

    if (world) {
        world->program = model.program;
        world->program->primary = showcase;
        world->program->systemLowPower = services_.systemLowPower && services_.systemLowPower();
    }

    if (lastFrames != model.protectedFrames || avoid.empty()) {
        lastFrames = model.protectedFrames;
        CGFloat menuHeight = std::max(screen.topInset, geometry.maxY() - screen.visibleFrame.maxY());
        // Checked before the clamp, because clamping NaN gives NaN.
        if (!std::isfinite(menuHeight)) menuHeight = 0;
        avoid = model.protectedAreas(geometry, std::clamp<CGFloat>(menuHeight, 0, geometry.height()));
    }
    if (world) world->settle = model.settle();
    publishPanels(probe);
}

void DesktopOverlay::publishPanels(WindowProbe& probe) {
    uint64_t generation = services_.panels->generation();
    // The generation tells whether the set of panels changed, so the probe gets a new list just
    // then and not on each frame.
    if (generation == publishedGeneration_) return;
    publishedGeneration_ = generation;
    probe.setOwnPanels(services_.panels->ownNumbers());
}

SceneFrame DesktopOverlay::frame(SettingsModel& model, WindowProbe& probe, double dt, bool reduce) {
    // A cover counts as in front of the windows: it takes the probe's shelves, and `behind` and
    // `masked` are false whatever the settings say.
    bool cover = coverUp();
    SceneFrame f;
    f.size = geometry.size;
    f.time = elapsed;
    f.dt = dt;
    f.shelves = usesWindowShelves(model) || cover ? probe.shelves(screen) : floorShelves;
    f.pointer = probe.pointer(screen, hasFrost());
    f.sky = Sky::snow;
    // Capped at 1: an amount of 0.8 with a snowfall factor of 1.5 would otherwise give 1.2.
    f.amount = std::min(model.amount() * model.dressing().snowfall, 1.0);
    f.wind = model.dressing().wind;
    f.lowPower = model.lowPower();
    f.reducedMotion = reduce;
    f.scale = model.toyScale();
    f.pixels = targetScale > 0 ? targetScale : 1;
    f.avoid = avoid;
    f.behind = model.behind() && !cover;
    f.geometryTime = probe.geometryTime();
    f.displayTime = previous;
    f.masked = aboveWindows && !cover;
    return f;
}

// Leaves `previous` and `elapsed` alone, so repeated calls pass the world the same time with a
// fresh `dt`. Needs a world.
void DesktopOverlay::stepOnce(SettingsModel& model, WindowProbe& probe, double dt, bool reduce) {
    SceneFrame f = frame(model, probe, dt, reduce);
    world->step(f, std::nullopt);
}

bool DesktopOverlay::panelOccluded() const {
    if (coveredBehind) return true;
    CGSize size = geometry.size;
    for (const auto& o : blockers)
        if (o[0] - o[2] <= 0 && o[0] + o[2] >= size.width && o[1] - o[3] <= 0 && o[1] + o[3] >= size.height)
            return true;
    return false;
}

void DesktopOverlay::updateBlockers(const std::vector<WindowGeometry::Occluder>& occluders, bool covered) {
    // Stored before the early return, since `panelOccluded` reads it and it can change while the
    // list stays the same.
    coveredBehind = covered;
    if (occluders == blockers) return;
    blockers = occluders;
    if (!world->gripped() && hand) hand->orderOut();
    desiredGiftBoxes.clear();
    hideActiveGifts();
}

// Told when the compositor goes and cleared when it is back, beside any other error; dismissed, it stays
// away until the compositor goes again.
void DesktopOverlay::reportCompositing(SettingsModel& model, bool compositing) {
    // Returns when nothing changed. With the flag unset, true equals !false and passes silently;
    // the first false goes on and sets the flag, and a repeated false then equals !true and
    // returns.
    if (compositing == !reportedNoCompositor_) return;
    reportedNoCompositor_ = !compositing;
    if (compositing) {
        model.clearError(noCompositorText);
    } else {
        // Said once each time the compositor goes: the banner may sit in a window nobody opened.
        logLine(noCompositorText);
        model.raiseError(noCompositorText);
    }
}

void DesktopOverlay::render(SettingsModel& model, WindowProbe& probe, double time, bool reduce, CGFloat beat,
                            std::optional<WinterAction> action) {
    if (closed || !world) return;
    // 1. The time step.
    double cap = world->isIdleTakeoverResting() ? 0.15 : 0.05;
    // Without a previous frame the step is 1/30 s. A gap of 0.2 s is cut to 0.05, or to 0.15 while
    // the takeover rests, and a clock that runs backwards gives 0.001.
    double last = previous.value_or(time - 1.0 / 30);
    double dt = std::min(std::max(time - last, 0.001), cap);
    if (!std::isfinite(dt)) dt = 0.001;
    previous = time;
    elapsed += dt;

    // Translucent panels without a compositor would hide the desktop: say so and show nothing.
    bool compositing = services_.panels->compositing();
    reportCompositing(model, compositing);
    if (!compositing) {
        if (panel->isVisible() || (hand && hand->isVisible()) || activeGiftCount > 0) hidePanels();
        return;
    }

    // 2. Before the step.
    bool coverBefore = coverUp();
    bool santa = action == WinterAction::santa;
    bool flight = calledFlight() || santa;

    // 3. Behind windows with no geometry yet.
    bool noSnapshot = probe.snapshots().find(WindowProbe::displayID(screen)) == probe.snapshots().end();
    // With no snapshot the window shelves are unknown, so an ordinary frame is not shown. An
    // action or a flight still steps the world, so the action is not lost, and just the flight is
    // drawn.
    if (model.behind() && !coverBefore && (usesWindowShelves(model) || flight) && noSnapshot) {
        if (!action && !flight) {
            if (panel->isVisible()) hidePanels();
            return;
        }
        configure(model, probe, santa);
        world->beat = beat;
        SceneFrame f = frame(model, probe, dt, reduce);
        world->step(f, action);
        if (calledFlight()) {
            canvas.begin(geometry.size, nullptr, {});
            world->sleigh->drawFlight(canvas);
            present();
        } else if (panel->isVisible()) {
            hidePanels();
        }
        return;
    }

    // 4. Step.
    configure(model, probe, coverBefore || santa);
    world->beat = beat;
    SceneFrame f = frame(model, probe, dt, reduce);
    world->step(f, action);

    // 5. Click taking for a manual cover.
    bool coverNow = coverUp();
    updateCoverClicks();

    // 6. Fall back to the normal level as soon as a cover-up or a called flight ends.
    if ((coverBefore && !coverNow) || (flight && !calledFlight())) configure(model, probe, false);
    // The frame was built while the cover stood, so its `behind` is false; the world's copy is put
    // right before it draws.
    if (model.behind() && !coverNow && !f.behind) world->frame.behind = true;

    // 7. Draw.
    if (aboveWindows && !coverNow)
        canvas.begin(geometry.size, nullptr, blockers);
    else
        canvas.begin(geometry.size, nullptr, {});
    world->draw(canvas);

    // 8. A blank frame hides the panels once.
    if (canvas.empty()) {
        // `present` clears the flag. Calling `hidePanels` on each blank frame would also forget
        // `previous` each time and pin the step at 1/30 s.
        if (!wasBlank) {
            world->cancelCover();
            hidePanels();
            wasBlank = true;
        }
        return;
    }

    // 9-11. Click panels and presentation.
    reachOut(world->frame);
    placeGifts();
    present();
}

void DesktopOverlay::present() {
    if (closed) return;
    wasBlank = false;
    if (!services_.panels->compositing()) return;
    if (!panel->isVisible()) panel->orderFront();
    if (!gpu) return;
    // The ring moves on just after a successful present, so a failed frame leaves its slot to the
    // next try.
    if (!panel->window().present(*gpu, canvas, frameSlots[static_cast<size_t>(ring)])) return;
    ring = (ring + 1) % slotCount;
}

void DesktopOverlay::hidePanels() {
    // Forgetting the last frame's time keeps the hidden span out of the next step.
    previous.reset();
    if (grabTimeout) services_.scheduler->cancel(*grabTimeout);
    grabTimeout.reset();
    blocked = false;
    if (closed) return;
    panel->setIgnoresMouse(true);
    if (panel->isVisible()) panel->orderOut();
    if (world) world->letGo();
    if (hand && hand->isVisible()) hand->orderOut();
    desiredGiftBoxes.clear();
    hideActiveGifts();
}

void DesktopOverlay::closePanelsOnly() {
    if (closed) return;
    // Has to come before `closed` is set, because `hidePanels` would then return before it lets go
    // of the world and withdraws the panels.
    hidePanels();
    closed = true;
    for (auto& gift : giftPanels) {
        // Callbacks are cleared before the close, so closing a panel cannot call back into the
        // overlay.
        gift->action = nullptr;
        gift->close();
    }
    giftPanels.clear();
    activeGiftCount = 0;
    if (hand) {
        hand->press = nullptr;
        hand->release = nullptr;
        hand->close();
        hand.reset();
    }
    panel->dismiss = nullptr;
    panel->close();
}

std::vector<uint32_t> DesktopOverlay::panelNumbers() const {
    std::vector<uint32_t> numbers;
    if (closed) return numbers;
    numbers.push_back(panel->number());
    if (hand) numbers.push_back(hand->number());
    for (const auto& gift : giftPanels) numbers.push_back(gift->number());
    // Zeros are dropped: 41, 0, 43 becomes 41, 43.
    numbers.erase(std::remove(numbers.begin(), numbers.end(), 0u), numbers.end());
    return numbers;
}

} // namespace kestrove
