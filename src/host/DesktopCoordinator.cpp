/*
 * Ties the settings model, the system's events and the desktop overlays together on the main loop.
 * Events and settings only change state and then call `apply`, which works out anew whether the
 * scene may run and either parks it or brings renderer, overlays, window probe and display link
 * into line. A one-second timer drives the housekeeping and the idle takeover. Work that comes
 * back later goes through guards of `life_`, which the destructor ends first. `start` comes before
 * everything else, and `stop` takes the parts down in a fixed order.
 */
#include "host/DesktopCoordinator.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/Log.h"
#include "host/IdleTakeover.h"
#include "host/WindowProbe.h"
#include "render/SpriteBank.h"
#include "render/gpu/KestroveGPU.h"
#include "scene/WinterScene.h"
#include "settings/Calendar.h"

namespace kestrove {

namespace {
// Both are in seconds.
constexpr double screenDebounce = 0.2;
constexpr double parkingDelay = 10;

// A display's identifier as a seed salt (FNV-1a): the same display always gives the same world.
uint64_t saltOf(const std::string& id) {
    // The unsigned product wraps at 64 bits, as the hash expects, and the unsigned char keeps
    // bytes above 127 from being sign-extended.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : id) h = (h ^ c) * 0x100000001b3ull;
    return h;
}
} // namespace

// The probe and the decor's services are moved out of the seams, so later code must reach them
// through `probe_` and `decor_`.
DesktopCoordinator::DesktopCoordinator(SettingsModel& model, Seams seams)
    : model_(model), seams_(std::move(seams)), probe_(std::move(seams_.probe)),
      banks_(std::make_shared<SnowPack::Ledger>()), garlands_(std::make_shared<Hearth::Ledger>()),
      decor_(model, *seams_.scheduler, std::move(seams_.decor)), overlays_(*probe_),
      sound_(model, overlays_, *seams_.scheduler, seams_.sound, seams_.clock, seams_.makeTap),
      takeovers_(model, session_, activity_, overlays_, *probe_,
                 {seams_.clock, seams_.scheduler, seams_.input, seams_.idle}),
      frames_(model, session_, overlays_, takeovers_, sound_, *probe_, cast_,
              {seams_.clock, seams_.scheduler, seams_.input, seams_.system, seams_.makeLink}) {
    takeovers_.onPreviewEnd = [this] { frames_.wakeTakeover(); };
}

DesktopCoordinator::~DesktopCoordinator() {
    life_.end();
    // Without an earlier `stop`, the timers and the system's handlers are still registered outside
    // this object and have to be withdrawn here.
    if (!stopped_) {
        for (auto t : {second_, parking_, screenDebounce_}) seams_.scheduler->cancel(t);
        clearSystem();
    }
}

// State.

double DesktopCoordinator::mediaTime() const {
    return seams_.clock->uptime();
}

CGPoint DesktopCoordinator::pointer() const {
    return seams_.input ? seams_.input->state().location : CGPoint{};
}

bool DesktopCoordinator::running() const {
    return session_.allows(model_.running());
}

void DesktopCoordinator::clockChanged() {
    // A clock set on the model takes precedence over the system's.
    Date now = model_.clock ? model_.clock() : seams_.clock->now();
    model_.updateClock(now, Calendar::gregorian());
}

// Lifecycle.

void DesktopCoordinator::start() {
    if (started_) return;
    started_ = true;

    // Callbacks of the model and the components.
    model_.onRefresh = life_.guard(*this, [](DesktopCoordinator& c) {
        // A refresh of the model says nothing about the power source, so the last known one is
        // kept.
        c.apply(false);
        if (!c.overlays_.empty() &&
            c.probe_->snapshots().count(WindowProbe::displayID(c.overlays_.front().screen)))
            c.redraw();
    });
    decor_.install();
    model_.onAction = life_.guard(*this, [](DesktopCoordinator& c, WinterAction a) { c.onAction(a); });
    model_.onPreviewTakeover = life_.guard(*this, [](DesktopCoordinator& c) { c.previewTakeover(); });
    model_.onDismissCover = life_.guard(*this, [](DesktopCoordinator& c) { c.onDismissCover(); });
    probe_->onChange =
        life_.guard(*this, [](DesktopCoordinator& c, bool changed) { c.onWindowsChanged(changed); });

    decor_.restoreLegacyWallpaper();
    // Comes before the first `apply`, which has to know whether the screens are already dark.
    installSystem();

    // Settings streams: each new value after the current one.
    lastAutoCheck_ = model_.autoCheckUpdates();
    // Both values are noted before observing starts, so that the first notification is compared
    // with what was in force at the start.
    lastVolume_ = model_.volume();
    observations_.push_back(model_.observe(life_.guard(*this, [](DesktopCoordinator& c) {
        // Posted, so the settings are read on a later turn of the loop and not from inside the
        // model's notification.
        c.seams_.scheduler->post(
            c.life_.guard(c, [](DesktopCoordinator& later) { later.settingsChanged(); }));
    })));

    scheduleSecond();
    maintenance();
    apply(true);
}

// Runs after a change to any observed setting, so the remembered values tell which one moved.
// Turning the update check on checks at once; turning it off does nothing here.
void DesktopCoordinator::settingsChanged() {
    bool check = model_.autoCheckUpdates();
    if (check != lastAutoCheck_) {
        lastAutoCheck_ = check;
        if (check) model_.checkForUpdates(false);
    }
    double volume = model_.volume();
    if (volume != lastVolume_) {
        lastVolume_ = volume;
        sound_.volumeChanged(running() && frames_.hasLink() && !frames_.linkPaused());
    }
}

// The 1 s maintenance timer.
void DesktopCoordinator::scheduleSecond() {
    // Each timer fires once, so it sets its successor. That happens before the maintenance, so
    // that `second_` already names the new timer if the work leads to `stop`.
    second_ = seams_.scheduler->after(1, life_.guard(*this, [](DesktopCoordinator& c) {
        c.scheduleSecond();
        c.maintenance();
    }));
}

void DesktopCoordinator::installSystem() {
    SystemEvents* sys = seams_.system;
    if (!sys) return;
    // Displays already dark when the program starts: no callback will say so.
    session_.screenAsleep = sys->screenAsleep().value_or(false);
    sys->onSleep = life_.guard(*this, [](DesktopCoordinator& c) {
        // Remembered before `apply` parks the scene, since parking resets the running takeover;
        // the pending one survives a reset.
        c.takeovers_.remember();
        c.session_.machineAsleep = true;
        c.apply(true);
    });
    sys->onWake = life_.guard(*this, [](DesktopCoordinator& c) {
        c.session_.machineAsleep = false;
        // Time has passed during the sleep, so the model's clock is brought up to date before the
        // scene is set up again.
        c.clockChanged();
        c.apply(true);
    });
    sys->onScreenSleep = life_.guard(*this, [](DesktopCoordinator& c) {
        c.takeovers_.remember();
        c.session_.screenAsleep = true;
        c.apply(true);
        if (c.onSessionHidden) c.onSessionHidden();
    });
    sys->onScreenWake = life_.guard(*this, [](DesktopCoordinator& c) {
        c.session_.screenAsleep = false;
        c.clockChanged();
        c.apply(true);
    });
    sys->onSessionActive = life_.guard(*this, [](DesktopCoordinator& c, bool active) {
        // Unlike a sleep or a lock, an inactive session makes `park` forget the takeover, so it
        // doesn't resume when the user returns.
        c.session_.userAway = !active;
        c.apply(true);
    });
    sys->onReduceMotion = life_.guard(*this, [](DesktopCoordinator& c, bool) { c.apply(true); });
    sys->onLock = life_.guard(*this, [](DesktopCoordinator& c) {
        c.session_.locked = true;
        c.apply(true);
        // Called after `apply`, when the scene has already been parked.
        if (c.onSessionHidden) c.onSessionHidden();
    });
    sys->onUnlock = life_.guard(*this, [](DesktopCoordinator& c) {
        c.session_.locked = false;
        c.apply(true);
    });
    sys->onClockChange = life_.guard(*this, [](DesktopCoordinator& c) { c.clockChanged(); });
    // Wallpaper records can belong to a workspace, so a switch may bring up a placed picture that
    // can now be put back.
    sys->onWorkspaceChange =
        life_.guard(*this, [](DesktopCoordinator& c) { c.decor_.restoreLegacyWallpaper(); });
    sys->onLowPower = life_.guard(*this, [](DesktopCoordinator& c, bool) { c.apply(true); });
    sys->onPowerSource = life_.guard(*this, [](DesktopCoordinator& c, bool) { c.apply(true); });
    sys->onScreensChanged = life_.guard(*this, [](DesktopCoordinator& c) { c.screensChanged(); });
}

void DesktopCoordinator::clearSystem() {
    if (!seams_.system) return;
    SystemEvents& sys = *seams_.system;
    sys.onSleep = sys.onWake = sys.onLock = sys.onUnlock = sys.onScreenSleep = sys.onScreenWake = nullptr;
    sys.onSessionActive = sys.onPowerSource = sys.onLowPower = sys.onReduceMotion = nullptr;
    sys.onClockChange = sys.onWorkspaceChange = sys.onScreensChanged = nullptr;
}

void DesktopCoordinator::screensChanged() {
    Scheduler& s = *seams_.scheduler;
    // Each new change restarts the wait: changes at 0 and 0.1 s lead to one reconfiguration at 0.3
    // s.
    s.cancel(screenDebounce_);
    screenDebounce_ = s.after(screenDebounce, life_.guard(*this, [](DesktopCoordinator& c) {
        c.screenDebounce_ = 0;
        c.decor_.restoreLegacyWallpaper();
        c.model_.refreshScreens();
        c.apply(true);
    }));
}

// Works once: a second call returns at once and doesn't call its `then`. The first hands `then` to
// the decor, whose finish is the last step.
void DesktopCoordinator::stop(std::function<void()> then) {
    if (stopped_) return;
    stopped_ = true;
    Scheduler& s = *seams_.scheduler;
    // The power source arrives through the system seam; it ends with the other subscriptions below.
    model_.onRefresh = nullptr;
    decor_.close();
    s.cancel(parking_);
    parking_ = 0;
    // The takeover ends and the link closes while the overlays still exist; the overlays in turn
    // close before the cast that their services may point to is reset.
    takeovers_.reset();
    frames_.closeLink();
    s.cancel(second_);
    second_ = 0;
    s.cancel(screenDebounce_);
    screenDebounce_ = 0;
    observations_.clear();
    clearSystem();
    sound_.stop();
    probe_->stop();
    overlays_.closeAll();
    cast_.reset();
    model_.persist();
    decor_.finish(std::move(then));
}

// Handlers.

void DesktopCoordinator::onAction(WinterAction action) {
    // `reset` alone leaves a pending takeover in place, so it is forgotten too; otherwise it would
    // start again later over the user's action.
    takeovers_.forget();
    takeovers_.reset();
    // A parked scene has no link and may have no overlays, so it is set up first to give the
    // action a target.
    if (!frames_.hasLink() || overlays_.empty()) apply(true);
    // Clearing comes before the check for a running scene, so it also empties the worlds of a
    // paused one.
    if (action == WinterAction::clear) {
        for (const auto& o : overlays_) o->world->clearAll(true);
        redraw();
        return;
    }
    if (!running()) return;
    double now = mediaTime();
    std::optional<std::string> shown = actionScreen ? actionScreen() : std::nullopt;
    DesktopOverlay* target = overlays_.actionTarget(shown, pointer(), now, model_.pauseFullscreen());
    // The windows are projected to the same moment that the target is rendered for.
    probe_->project(now);
    if (target) target->render(model_, *probe_, now, session_.reduced, sound_.beat(), action);
    frames_.drawNextTick();
    takeovers_.refreshBusy();
    frames_.syncPlayback(false);
    frames_.adjustFPS();
}

void DesktopCoordinator::onDismissCover() {
    takeovers_.dismiss();
    frames_.syncPlayback(false);
    redraw();
}

void DesktopCoordinator::onWindowsChanged(bool changed) {
    if (model_.behind())
        for (const auto& o : overlays_)
            if (o->behindWindows && o->panelVisible())
                o->updateBlockers(probe_->occluders(o->screen), probe_->covered(o->screen));
    // A window may have begun or ceased to cover a display, which decides whether playback pauses.
    if (model_.pauseFullscreen()) frames_.syncPlayback(true);
    // Unchanged windows need no new picture, but when a drag begins or ends the flag in the pacing
    // no longer agrees with the probe, and the frame rate has to follow.
    if (changed)
        redraw();
    else if ((probe_->windowMovingUntil() > seams_.clock->uptime()) != frames_.pacing().dragging)
        frames_.adjustFPS();
}

void DesktopCoordinator::previewTakeover() {
    takeovers_.forget();
    if (!frames_.hasLink() || overlays_.empty()) apply(true);
    if (!running()) return;
    DesktopOverlay* target = overlays_.showcase();
    if (!target) return;
    if (frames_.linkPaused()) sound_.resume();
    takeovers_.preview(*target);
    frames_.syncPlayback(false);
    redraw();
}

void DesktopCoordinator::applicationBecameActive() {
    model_.refreshLoginStatus();
    decor_.applicationBecameActive();
}

// Reconfiguration.

void DesktopCoordinator::apply(bool checkPowerSource) {
    frames_.drawNextTick();
    decor_.followFolders();

    SystemEvents* sys = seams_.system;
    session_.reduced = sys && sys->reduceMotion().value_or(false);
    if (checkPowerSource) {
        // The power source is read only on request; a change also asks for the display-sleep time
        // again, as that can differ between battery and mains.
        bool battery = sys && sys->onBattery().value_or(false);
        if (battery != session_.wasOnBattery) {
            session_.wasOnBattery = battery;
            readDisplaySleep();
        }
    }
    // The battery saver goes by the stored power source, so callers passing false must have stored
    // a new one beforehand, as `maintenance` does.
    bool low = (sys && sys->lowPower().value_or(false)) || (model_.batterySaver() && session_.wasOnBattery);
    if (model_.lowPower() != low) model_.setLowPower(low);

    std::vector<Screen> included;
    if (seams_.screens)
        for (Screen& s : seams_.screens())
            if (!model_.excluded().count(s.id)) included.push_back(std::move(s));
    std::vector<Backdrop::Display> displays;
    for (const Screen& s : included) {
        // A top panel: a bar the work area leaves out along the display's top edge.
        const CGFloat top =
            std::max(s.display.topInset, s.display.frame.maxY() - s.display.visibleFrame.maxY());
        // With the frame's top at 1080, the work area's top at 1053 and no inset, `top` is 27 and
        // the display counts as having a panel.
        displays.push_back({s.id, s.display.frame, top > 0});
    }
    // The backdrop is told of the displays before the check below, so it is kept up even while the
    // scene is parked.
    decor_.showBackdrop(displays);

    // Any pending closing of the panels is dropped; `park` sets a new one if the scene is still
    // switched off, so its wait starts over.
    seams_.scheduler->cancel(parking_);
    parking_ = 0;

    if (!running() || included.empty()) {
        park();
        return;
    }
    // Reached only until the renderer exists. A failure sets `gpuFailed`, which makes `running`
    // false, so later calls park instead of trying again.
    if (!gpuMade_ && !makeRenderer()) return;

    bool firstChanged = overlays_.reconcile(
        included,
        [this](const Screen& s, std::unique_ptr<WinterScene> w) { return makeOverlay(s, std::move(w)); },
        [this](DesktopOverlay& o) { wire(o); });
    // The link belongs to the first display, so a change there closes it before it is opened for
    // the new one.
    if (firstChanged) frames_.closeLink();
    probe_->start();
    frames_.openLink(included.front());
    frames_.adjustFPS();
    frames_.syncPlayback(false);
    // A resumed takeover changes what playback and frame rate depend on, so both are worked out a
    // second time.
    if (takeovers_.resumePending()) {
        frames_.syncPlayback(false);
        frames_.adjustFPS();
    }
    if (onChange) onChange();
}

bool DesktopCoordinator::makeRenderer() {
    bank_ = std::make_unique<SpriteBank>();
    // Shared by both steps that can throw: drops a half-made renderer, marks the session and shows
    // the banner.
    auto failed = [this](const std::exception& e) {
        gpu_.reset();
        session_.gpuFailed = true;
        model_.setErrorBanner(std::string("Graphics unavailable. Restart Kestrove."));
        logLine(formatMessage("Kestrove renderer initialization failed: %@", e.what()));
        return false;
    };
    // The renderer comes before the painted sprites, so that what it builds is never held beside them.
    try {
        // A missing factory takes the same path as one that fails.
        if (!seams_.makeGPU) throw std::runtime_error("no renderer");
        gpu_ = seams_.makeGPU(*bank_);
    } catch (const std::exception& e) {
        return failed(e);
    }
    if (seams_.paintSprites) seams_.paintSprites(*bank_, cast_);
    try {
        if (seams_.finishGPU) seams_.finishGPU(*bank_, gpu_.get());
    } catch (const std::exception& e) {
        return failed(e);
    }
    // The factory may give no renderer without throwing; that counts as made, and the cast is then
    // left unattached.
    if (gpu_) cast_.attach(*gpu_);
    gpuMade_ = true;
    return true;
}

std::unique_ptr<DesktopOverlay> DesktopCoordinator::makeOverlay(const Screen& s,
                                                                std::unique_ptr<WinterScene> world) {
    if (!seams_.overlay.panels) return nullptr;
    DesktopOverlay::Services services = seams_.overlay;
    services.id = s.id;
    // A bank or cast given through the seams wins; the coordinator's own only fill the gaps, and
    // both must outlive the overlay.
    if (!services.bank) services.bank = bank_.get();
    if (!services.cast) services.cast = &cast_;
    // A world that is passed in keeps its state, and its seeds are not mixed a second time.
    if (!world) {
        // A new world of its own for this display: its snow and visitors start from the display's seeds.
        world = std::make_unique<WinterScene>(s.display.frame.size, *services.cast);
        world->mixSeeds(saltOf(s.id));
    }
    return std::make_unique<DesktopOverlay>(s.display, gpu_.get(), std::move(world), std::move(services));
}

void DesktopCoordinator::wire(DesktopOverlay& o) {
    // Every overlay gets the same two ledgers, so the worlds of different displays share one
    // account of snow and one of garlands.
    o.world->snow->ledger = banks_;
    o.world->hearth->ledger = garlands_;
    sound_.wire(o);
}

// Nothing shows: the clock, the probe and the sound stop; after a while a paused scene closes its panels.
void DesktopCoordinator::park() {
    // Switching the scene off or leaving the session drops the takeover for good. Other causes,
    // such as a sleep, a lock or having no display left, keep it for `resumePending`.
    if (!model_.running() || session_.userAway)
        takeovers_.forget();
    else
        takeovers_.remember();
    takeovers_.reset();
    frames_.closeLink();
    probe_->stop();
    overlays_.hideAll();
    sound_.stop();
    if (model_.busy()) model_.setBusy(false);
    // Only the setting starts this timer: after a lock or sleep the panels stay hidden but open.
    if (!model_.running())
        parking_ = seams_.scheduler->after(parkingDelay, life_.guard(*this, [](DesktopCoordinator& c) {
            c.parking_ = 0;
            c.overlays_.closePanels();
        }));
    if (onChange) onChange();
}

void DesktopCoordinator::redraw() {
    frames_.redraw();
}

// Maintenance: the housekeeping cadence, then the idle takeover.

void DesktopCoordinator::readDisplaySleep() {
    if (!seams_.activity) return;
    // The answer comes later or not at all; until then `sleepMinutes` keeps its old value.
    seams_.activity->readDisplaySleep(
        life_.guard(*this, [](DesktopCoordinator& c, int minutes) { c.session_.sleepMinutes = minutes; }));
}

void DesktopCoordinator::startPoll() {
    if (!seams_.activity) return;
    // Set before asking, so that the next passes of the timer don't start a second poll; the
    // answer clears it.
    activity_.pollingActivity = true;
    seams_.activity->poll(life_.guard(*this, [](DesktopCoordinator& c, ActivityProbe::Answer a) {
        c.activity_.microphoneBusy = a.microphoneBusy;
        c.activity_.sleepPrevented = a.sleepPrevented;
        c.activity_.activityReady = true;
        c.activity_.pollingActivity = false;
    }));
}

void DesktopCoordinator::maintenance() {
    long n = nextCheck_;
    SystemEvents* sys = seams_.system;
    // A reference, so the check near the end sees what an `apply` in between has done to the
    // takeover.
    const Takeover& takeover = takeovers_.state();
    IdleTakeover::CadenceInputs ci;
    ci.n = n;
    ci.locked = session_.locked;
    ci.hasMidnight = model_.program.midnight.has_value();
    ci.running = running();
    ci.pollingActivity = activity_.pollingActivity;
    ci.runningSetting = model_.running();
    ci.snowDayActive = takeover.snowDayActive;
    ci.calmWhileWorking = model_.calmWhileWorking();
    ci.atmosphere = model_.atmosphere();
    ci.snowDayIdle = model_.snowDayIdle();
    IdleTakeover::Cadence cad = IdleTakeover::cadence(ci);

    // Catches an unlock that no event reported. A lock state that can't be read counts as
    // unlocked, so the scene isn't held back for good.
    if (cad.lockCheck && sys) {
        sys->refreshLock();
        if (!sys->locked().value_or(false)) {
            session_.locked = false;
            apply(true);
        }
    }
    if (cad.updateClock) clockChanged();
    if (cad.powerCheck) {
        if (cad.checkUpdates) model_.checkForUpdates(false);
        bool battery = sys && sys->onBattery().value_or(false);
        bool lowPowerMode = sys && sys->lowPower().value_or(false);
        IdleTakeover::PowerCheck pc = IdleTakeover::powerCheck(battery, session_.wasOnBattery, lowPowerMode,
                                                               model_.batterySaver(), model_.lowPower());
        if (cad.displaySleep || pc.readDisplaySleep) readDisplaySleep();
        if (pc.reconfigure) {
            // Stored first, because `apply(false)` doesn't read the power source and would reckon
            // with the old one.
            session_.wasOnBattery = battery;
            apply(false);
        }
    }
    // Asked afresh, as an `apply` above may have parked the scene since the cadence was worked
    // out.
    if (cad.activityPoll && running() && !activity_.pollingActivity) startPoll();
    nextCheck_ = n + 1;

    // With the setting off there is nothing left to do, unless a snow day is still active and
    // needs its idle work.
    if (!model_.running() && !takeover.snowDayActive) return;
    if (cad.idleWork) takeovers_.idleWork();
    if (running()) {
        frames_.syncPlayback(false);
        frames_.adjustFPS();
    }
}

} // namespace kestrove
