#include "host/DesktopCoordinator.h"

#include <algorithm>
#include <exception>
#include <map>
#include <variant>

#include "app/settings/Calendar.h"
#include "core/Log.h"
#include "platform/DisplayLink.h"
#include "host/IdleTakeover.h"
#include "host/WindowProbe.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "render/gpu/KestroveGPU.h"
#include "sound/WinterWave.h"
#include "scene/WinterScene.h"

namespace kestrove {

namespace {

constexpr double screenDebounce = 0.2;
constexpr double parkingDelay = 10;
constexpr double previewLength = 3.5;
constexpr double previewExemption = 18;

template <class F> auto weakly(const std::shared_ptr<DesktopCoordinator*>& self, F f) {
    return [w = std::weak_ptr<DesktopCoordinator*>(self), f](auto&&... args) {
        if (auto s = w.lock()) f(**s, std::forward<decltype(args)>(args)...);
    };
}

} // namespace

DesktopCoordinator::DesktopCoordinator(SettingsModel& model, Seams seams)
    : model_(model), seams_(std::move(seams)), probe_(std::move(seams_.probe)), folders_(*seams_.scheduler),
      banks_(std::make_shared<SnowPack::Ledger>()), garlands_(std::make_shared<Hearth::Ledger>()),
      self_(std::make_shared<DesktopCoordinator*>(this)) {}

DesktopCoordinator::~DesktopCoordinator() {
    self_.reset();
    if (!stopped_) {
        if (link_) link_->invalidate();
        Scheduler& s = *seams_.scheduler;
        for (auto t : {second_, parking_, screenDebounce_, previewWake_}) s.cancel(t);
        clearSystem();
    }
}

// MARK: state

double DesktopCoordinator::mediaTime() const {
    return seams_.clock->uptime();
}

CGPoint DesktopCoordinator::pointer() const {
    return seams_.input ? seams_.input->state().location : CGPoint{};
}

bool DesktopCoordinator::running() const {
    return model_.running() && !gpuFailed_ && !machineAsleep && !screenAsleep && !userAway && !locked;
}

bool DesktopCoordinator::linkPaused() const {
    return link_ && link_->paused();
}

bool DesktopCoordinator::performing() const {
    return std::any_of(overlays_.begin(), overlays_.end(),
                       [&](const auto& o) { return o->world().hasTakeover() && !o->world().isIdleTakeoverResting(); });
}

void DesktopCoordinator::refreshBusy() {
    bool busy =
        std::any_of(overlays_.begin(), overlays_.end(), [&](const auto& o) { return o->world().hasTakeover(); });
    if (model_.busy() != busy) model_.setBusy(busy);
}

void DesktopCoordinator::bringUp(Overlay& o) {
    o.configure(model_, *probe_, true);
    o.stepOnce(model_, *probe_, 0.001, reduced);
}

void DesktopCoordinator::clockChanged() {
    Date now = model_.clock ? model_.clock() : seams_.clock->now();
    model_.updateClock(now, Calendar::gregorian());
}

// MARK: lifecycle

void DesktopCoordinator::start() {
    if (started_) return;
    started_ = true;
    Scheduler& scheduler = *seams_.scheduler;

    // Callbacks of the model and the components.
    model_.onRefresh = weakly(self_, [](DesktopCoordinator& c) {
        c.apply(false);
        if (!c.overlays_.empty() &&
            c.probe_->snapshots().count(WindowProbe::displayID(c.overlays_.front()->screen().display)))
            c.redraw();
    });
    model_.onFolderPick = weakly(self_, [](DesktopCoordinator& c, std::optional<int> wanted) {
        if (c.model_.preview()) return;
        FolderKeeper::Wish wish = wanted;
        bool same = c.folders_.wish == wish;
        if (same && c.folders_.applying) return;
        c.folders_.wish = wish;
        c.folders_.run(wanted, same);
    });
    backdrop.onFailure = weakly(self_, [](DesktopCoordinator& c) {
        c.model_.note("Couldn’t load the wallpaper. Choose another in Desktop.");
    });
    folders_.onApplying = weakly(self_, [](DesktopCoordinator& c, bool busy) {
        if (c.model_.applyingFolders() != busy) c.model_.setApplyingFolders(busy);
    });
    model_.onAction = weakly(self_, [](DesktopCoordinator& c, WinterAction a) { c.onAction(a); });
    model_.onPreviewTakeover = weakly(self_, [](DesktopCoordinator& c) { c.previewTakeover(); });
    model_.onDismissCover = weakly(self_, [](DesktopCoordinator& c) { c.onDismissCover(); });
    probe_->onChange =
        weakly(self_, [](DesktopCoordinator& c, bool changed) { c.onWindowsChanged(changed); });
    folders_.onReport = weakly(self_, [](DesktopCoordinator& c, const Decor::Report& r) {
        if (c.model_.desktopAccessDenied() != r.denied) c.model_.setDesktopAccessDenied(r.denied);
        if (r.failed > 0) c.model_.note("Some folder icons couldn’t be changed.");
    });
    meter_.onFailure = weakly(self_, [](DesktopCoordinator& c, const std::string& message) {
        c.model_.setMusicLights(false);
        c.model_.requestRefresh();
        c.model_.setErrorBanner(message);
    });

    if (LegacyWallpaper::pending()) LegacyWallpaper::restore();

    // The system.
    installSystem();

    // Settings streams: each new value after the current one.
    lastAutoCheck_ = model_.autoCheckUpdates();
    lastVolume_ = model_.volume();
    observations_.push_back(model_.observe(weakly(self_, [](DesktopCoordinator& c) {
        c.seams_.scheduler->post(weakly(c.self_, [](DesktopCoordinator& c) {
            bool check = c.model_.autoCheckUpdates();
            if (check != c.lastAutoCheck_) {
                c.lastAutoCheck_ = check;
                if (check) c.model_.checkForUpdates(false);
            }
            double volume = c.model_.volume();
            if (volume != c.lastVolume_) {
                c.lastVolume_ = volume;
                c.sound_.update(c.running() && c.link_ && !c.link_->paused() && c.model_.sound(), volume,
                                false);
            }
        }));
    })));

    // The 1 s maintenance timer.
    std::shared_ptr<std::function<void()>> beat = std::make_shared<std::function<void()>>();
    *beat = weakly(self_, [beat = std::weak_ptr<std::function<void()>>(beat)](DesktopCoordinator& c) {
        if (auto b = beat.lock()) c.second_ = c.seams_.scheduler->after(1, [b] { (*b)(); });
        c.maintenance();
    });
    second_ = scheduler.after(1, [beat] { (*beat)(); });
    secondBeat_ = beat;

    maintenance();
    apply(true);
}

void DesktopCoordinator::installSystem() {
    SystemEvents* sys = seams_.system;
    if (!sys) return;
    sys->onSleep = weakly(self_, [](DesktopCoordinator& c) {
        c.rememberTakeover();
        c.machineAsleep = true;
        c.apply(true);
    });
    sys->onWake = weakly(self_, [](DesktopCoordinator& c) {
        c.machineAsleep = false;
        c.clockChanged();
        c.apply(true);
    });
    sys->onSessionActive = weakly(self_, [](DesktopCoordinator& c, bool active) {
        c.userAway = !active;
        c.apply(true);
    });
    sys->onReduceMotion = weakly(self_, [](DesktopCoordinator& c, bool) { c.apply(true); });
    sys->onLock = weakly(self_, [](DesktopCoordinator& c) {
        c.locked = true;
        c.apply(true);
    });
    sys->onUnlock = weakly(self_, [](DesktopCoordinator& c) {
        c.locked = false;
        c.apply(true);
    });
    sys->onClockChange = weakly(self_, [](DesktopCoordinator& c) { c.clockChanged(); });
    sys->onWorkspaceChange = [] {
        if (LegacyWallpaper::pending()) LegacyWallpaper::restore();
    };
    sys->onLowPower = weakly(self_, [](DesktopCoordinator& c, bool) { c.apply(true); });
    sys->onPowerSource = weakly(self_, [](DesktopCoordinator& c, bool) { c.apply(true); });
    sys->onScreensChanged = weakly(self_, [](DesktopCoordinator& c) { c.screensChanged(); });
}

void DesktopCoordinator::clearSystem() {
    if (!seams_.system) return;
    SystemEvents& sys = *seams_.system;
    sys.onSleep = sys.onWake = sys.onLock = sys.onUnlock = nullptr;
    sys.onSessionActive = sys.onPowerSource = sys.onLowPower = sys.onReduceMotion = nullptr;
    sys.onClockChange = sys.onWorkspaceChange = sys.onScreensChanged = nullptr;
}

void DesktopCoordinator::screensChanged() {
    Scheduler& s = *seams_.scheduler;
    s.cancel(screenDebounce_);
    screenDebounce_ = s.after(screenDebounce, weakly(self_, [](DesktopCoordinator& c) {
                                  c.screenDebounce_ = 0;
                                  if (LegacyWallpaper::pending()) LegacyWallpaper::restore();
                                  c.model_.refreshScreens();
                                  c.apply(true);
                              }));
}

void DesktopCoordinator::stop(std::function<void()> then) {
    if (stopped_) return;
    stopped_ = true;
    Scheduler& s = *seams_.scheduler;
    // The power source arrives through the system seam; it ends with the other subscriptions below.
    model_.onRefresh = nullptr;
    model_.onFolderPick = nullptr;
    s.cancel(parking_);
    parking_ = 0;
    backdrop.close();
    resetTakeoverState();
    invalidateLink();
    s.cancel(second_);
    second_ = 0;
    secondBeat_.reset();
    s.cancel(screenDebounce_);
    screenDebounce_ = 0;
    observations_.clear();
    clearSystem();
    sound_.stop();
    meter_.stop();
    probe_->stop();
    for (auto& o : overlays_) {
        o->world().cancelCover();
        o->closePanelsOnly();
    }
    overlays_.clear();
    Cast::reset();
    model_.persist();
    if (!then) then = [] {};
    if (model_.preview())
        then();
    else
        folders_.finish(std::move(then));
}

// MARK: handlers

void DesktopCoordinator::onAction(WinterAction action) {
    pendingTakeover.reset();
    resetTakeoverState();
    if (!link_ || overlays_.empty()) apply(true);
    if (action == WinterAction::clear) {
        for (auto& o : overlays_) o->world().clearAll(true);
        redraw();
        return;
    }
    if (!running()) return;
    double now = mediaTime();
    std::vector<Overlay*> candidates;
    for (auto& o : overlays_) {
        bool paused = now >= o->exemptUntil && model_.pauseFullscreen() &&
                      probe_->fullScreens().count(WindowProbe::displayID(o->screen().display));
        if (!paused) candidates.push_back(o.get());
    }
    Overlay* target = nullptr;
    std::optional<std::string> shown = actionScreen ? actionScreen() : std::nullopt;
    if (shown)
        for (Overlay* o : candidates)
            if (o->id() == *shown) {
                target = o;
                break;
            }
    if (!target) {
        CGPoint p = pointer();
        for (Overlay* o : candidates)
            if (o->geometry().contains(p)) {
                target = o;
                break;
            }
    }
    if (!target)
        for (Overlay* o : candidates)
            if (o->showcase) {
                target = o;
                break;
            }
    if (!target && !candidates.empty()) target = candidates.front();
    probe_->project(now);
    if (target)
        target->render(model_, *probe_, now, reduced, model_.musicLights() ? meter_.level() : 0, action);
    pacing_.nextFrame = 0;
    refreshBusy();
    syncPlayback(false);
    adjustFPS();
}

void DesktopCoordinator::onDismissCover() {
    resetTakeoverState();
    for (auto& o : overlays_) {
        WinterScene& w = o->world();
        if (w.plow->cover)
            w.cancelCover();
        else if (w.hearth->ice)
            w.hearth->thawFrost();
    }
    syncPlayback(false);
    redraw();
}

void DesktopCoordinator::onWindowsChanged(bool changed) {
    if (model_.behind())
        for (auto& o : overlays_)
            if (o->behindWindows() && o->panelVisible())
                o->updateBlockers(probe_->occluders(o->screen().display));
    if (model_.pauseFullscreen()) syncPlayback(true);
    if (changed)
        redraw();
    else if ((probe_->windowMovingUntil() > seams_.clock->uptime()) != pacing_.dragging)
        adjustFPS();
}

void DesktopCoordinator::applicationBecameActive() {
    model_.refreshLoginStatus();
    if (!model_.desktopAccessDenied() || model_.preview()) return;
    auto* wanted = std::get_if<std::optional<int>>(&folders_.wish);
    if (!wanted || !*wanted) return;
    if (folders_.applying)
        folders_.rescanAfterApply = true;
    else
        folders_.run(*wanted, false);
}

void DesktopCoordinator::rememberTakeover() {
    if (snowDayActive && activeTakeoverKind) pendingTakeover = activeTakeoverKind;
}

// MARK: reconfiguration

void DesktopCoordinator::apply(bool checkPowerSource) {
    pacing_.nextFrame = 0;

    if (!model_.preview()) {
        std::optional<int> wanted = model_.wantedFolders();
        if (!(folders_.wish == FolderKeeper::Wish{wanted})) {
            folders_.wish = wanted;
            folders_.run(wanted, false);
        }
    }

    SystemEvents* sys = seams_.system;
    reduced = sys && sys->reduceMotion().value_or(false);
    if (checkPowerSource) {
        bool battery = sys && sys->onBattery().value_or(false);
        if (battery != wasOnBattery) {
            wasOnBattery = battery;
            readDisplaySleep();
        }
    }
    bool low = (sys && sys->lowPower().value_or(false)) || (model_.batterySaver() && wasOnBattery);
    if (model_.lowPower() != low) model_.setLowPower(low);

    std::vector<Screen> included;
    if (seams_.screens)
        for (Screen& s : seams_.screens())
            if (!model_.excluded().count(s.id)) included.push_back(std::move(s));
    std::vector<std::string> ids;
    for (const Screen& s : included) ids.push_back(s.id);
    backdrop.show(model_.wantedWallpaper(), ids);

    seams_.scheduler->cancel(parking_);
    parking_ = 0;

    if (running() && !included.empty()) {
        if (!gpuMade_) {
            bank_ = std::make_unique<SpriteBank>();
            if (seams_.paintSprites) seams_.paintSprites(*bank_);
            try {
                if (!seams_.makeGPU) throw std::runtime_error("no renderer");
                gpu_ = seams_.makeGPU(*bank_);
                gpuMade_ = true;
            } catch (const std::exception& e) {
                gpuFailed_ = true;
                model_.setErrorBanner(std::string("Graphics unavailable. Restart Kestrove."));
                logLine(formatMessage("Kestrove renderer initialization failed: %@", e.what()));
                return;
            }
        }

        std::optional<std::string> firstBefore =
            overlays_.empty() ? std::nullopt : std::optional<std::string>(overlays_.front()->id());
        std::map<std::string, std::unique_ptr<Overlay>> index;
        for (auto& o : overlays_) {
            auto [it, fresh] = index.try_emplace(o->id(), nullptr);
            if (!fresh && it->second) {
                // Displaced by a later overlay of the same display.
                it->second->world().cancelCover();
                it->second->closePanelsOnly();
            }
            it->second = std::move(o);
        }
        overlays_.clear();

        std::vector<std::unique_ptr<Overlay>> next;
        for (const Screen& s : included) {
            auto it = index.find(s.id);
            if (it == index.end()) {
                auto o = seams_.makeOverlay ? seams_.makeOverlay(s, gpu_.get(), nullptr) : nullptr;
                if (!o) continue;
                wire(*o);
                next.push_back(std::move(o));
                continue;
            }
            std::unique_ptr<Overlay> old = std::move(it->second);
            index.erase(it);
            if (old->geometry() == s.display.frame && !old->closed()) {
                old->setScreen(s);
                next.push_back(std::move(old));
                continue;
            }
            auto o = seams_.makeOverlay ? seams_.makeOverlay(s, gpu_.get(), old->takeWorld()) : nullptr;
            if (!o) {
                old->closePanelsOnly();
                continue;
            }
            o->showcase = old->showcase;
            old->closePanelsOnly();
            wire(*o);
            next.push_back(std::move(o));
        }
        std::optional<std::string> firstAfter =
            next.empty() ? std::nullopt : std::optional<std::string>(next.front()->id());
        if (!firstBefore || !firstAfter || *firstBefore != *firstAfter) invalidateLink();
        for (auto& [id, o] : index) {
            o->world().cancelCover();
            o->closePanelsOnly();
        }
        index.clear();
        overlays_ = std::move(next);
        if (!overlays_.empty() &&
            std::none_of(overlays_.begin(), overlays_.end(), [](const auto& o) { return o->showcase; }))
            overlays_.front()->showcase = true;

        probe_->start();
        if (!link_ && seams_.makeLink)
            link_ = seams_.makeLink(included.front(),
                                    weakly(self_, [](DesktopCoordinator& c, DisplayLink& l) { c.tick(l); }));
        adjustFPS();
        syncPlayback(false);

        if (pendingTakeover) {
            TakeoverKind kind = *pendingTakeover;
            pendingTakeover.reset();
            bool fullScreen = std::any_of(overlays_.begin(), overlays_.end(), [&](const auto& o) {
                return probe_->fullScreens().count(WindowProbe::displayID(o->screen().display)) > 0;
            });
            bool resume = (kind == TakeoverKind::snow || model_.frostEnabled()) &&
                          model_.snowDayIdle() != 0 && model_.atmosphere() == AtmosphereMode::automatic &&
                          !reduced && !sleepPrevented && !microphoneBusy && !fullScreen;
            if (resume) {
                for (auto& o : overlays_) {
                    if (!o->panelVisible()) bringUp(*o);
                    o->world().beginIdleTakeover(kind, false, true);
                    o->world().wakeIdleTakeover();
                }
                refreshBusy();
                syncPlayback(false);
                adjustFPS();
            }
        }
        if (onChange) onChange();
        return;
    }

    // Parked.
    if (!model_.running() || userAway)
        pendingTakeover.reset();
    else
        rememberTakeover();
    resetTakeoverState();
    invalidateLink();
    probe_->stop();
    for (auto& o : overlays_) {
        o->world().cancelCover();
        o->hidePanels();
    }
    meter_.stop();
    sound_.stop();
    if (model_.busy()) model_.setBusy(false);
    if (!model_.running())
        parking_ = seams_.scheduler->after(parkingDelay, weakly(self_, [](DesktopCoordinator& c) {
                                               c.parking_ = 0;
                                               for (auto& o : c.overlays_) o->closePanelsOnly();
                                           }));
    if (onChange) onChange();
}

void DesktopCoordinator::wire(Overlay& o) {
    WinterScene& w = o.world();
    w.snow->ledger = banks_;
    w.hearth->ledger = garlands_;
    wireSound(o);
}

void DesktopCoordinator::redraw() {
    if (running() && link_ && !link_->paused()) {
        double now = mediaTime();
        bool shown = renderDisplays(now, true);
        if (shown && pacing_.targetFPS >= 1)
            pacing_.nextFrame = std::max(pacing_.nextFrame, now + 1.0 / pacing_.targetFPS);
    }
    refreshBusy();
    adjustFPS();
}

void DesktopCoordinator::invalidateLink() {
    if (link_) {
        // The link may be the one ticking right now: end it at once, free it on a later turn.
        std::shared_ptr<DisplayLink> dead(std::move(link_));
        dead->invalidate();
        seams_.scheduler->post([dead] {});
    }
    pacing_.invalidate();
}

// MARK: sound

bool DesktopCoordinator::secondaryPlays(std::string_view key, bool yetiStomp, bool pointerInside) {
    static constexpr std::string_view always[] = {"roar", "swat", "whoosh", "gift", "sleigh", "plow"};
    if (std::find(std::begin(always), std::end(always), key) != std::end(always)) return true;
    if (key == "pop") return yetiStomp;
    if (key == "build") return pointerInside;
    return false;
}

void DesktopCoordinator::wireSound(Overlay& overlay) {
    Overlay* o = &overlay;
    overlay.world().onSound = weakly(self_, [o](DesktopCoordinator& c, std::string_view key) {
        auto& list = c.overlays_;
        auto it = std::find_if(list.begin(), list.end(), [o](const auto& p) { return p.get() == o; });
        if (it == list.end()) return;
        bool anyShowcase = std::any_of(list.begin(), list.end(), [](const auto& p) { return p->showcase; });
        bool speaks = o->showcase || list.size() == 1 || (it == list.begin() && !anyShowcase);
        WinterScene& w = o->world();
        if (!speaks && !secondaryPlays(key, w.voicingYetiStomp, w.frame.pointer.isInside)) return;
        if (c.sound_.master() > 0 && WinterWave::isCue(key)) c.sound_.request(key);
    });
}

// MARK: frame loop

void DesktopCoordinator::tick(DisplayLink& link) {
    if (!running() || &link != link_.get() || link.paused() || pacing_.targetFPS < 1) return;
    double now = mediaTime();
    DesktopInput::State input = seams_.input ? seams_.input->state() : DesktopInput::State{};
    double keyIdle = seams_.input ? seams_.input->secondsSinceKeyDown() : 1e9;
    if (snowDayActive && IdleTakeover::wakes(activeTakeoverKind, snowDayPointerOrigin_, input.location,
                                             input.buttons != 0, keyIdle))
        wakeIdleTakeoverNow();
    if (previewActive &&
        IdleTakeover::previewWakes(now - previewStartedAt_, previewPointerOrigin_, input.location,
                                   (input.buttons & 1) != 0) &&
        previewActive)
        wakeIdleTakeoverNow();

    if (!pacing_.frameDue(link.targetTimestamp(), now)) return;

    WorkFocus::Sample s;
    s.now = now;
    s.clicks = seams_.clickCount ? seams_.clickCount() : 0;
    s.keyIdle = keyIdle;
    double uptime = seams_.clock->uptime();
    s.windowWork = probe_->windowMovingUntil() > uptime || probe_->switchedUntil() > uptime;
    s.idle = model_.program.idle;
    s.calmWhileWorking = model_.calmWhileWorking();
    if (auto f = focus_.sample(s, model_.program.workFocus)) model_.program.workFocus = *f;

    if (!renderDisplays(now, false)) {
        syncPlayback(false);
        return;
    }
    refreshBusy();
    FramePacing::TickState t;
    t.windowMoving = probe_->windowMovingUntil() > seams_.clock->uptime();
    t.performing = performing();
    for (auto& o : overlays_) {
        if (!o->panelVisible()) continue;
        t.anyGripped = t.anyGripped || o->world().gripped();
        t.anyLively = t.anyLively || o->world().isLively();
    }
    if (pacing_.needsRateCheck(t, now)) adjustFPS();
}

bool DesktopCoordinator::renderDisplays(double time, bool immediate) {
    probe_->project(time);
    CGFloat beat = model_.musicLights() ? meter_.level() : 0;
    bool counted = false;
    for (auto& o : overlays_) {
        o->showcase = false;
        if (!(o->exemptUntil > time) && model_.pauseFullscreen() &&
            probe_->fullScreens().count(WindowProbe::displayID(o->screen().display))) {
            if (o->panelVisible()) {
                o->world().cancelCover();
                o->hidePanels();
            }
            continue;
        }
        o->showcase = !counted;
        if (!immediate && !(o->exemptUntil > time)) {
            WinterScene& w = o->world();
            bool blocked = model_.behind() && !model_.settle() && !model_.windowLights() &&
                           !o->aboveWindows() && o->panelVisible() && !o->world().hasTakeover() &&
                           !(w.sleigh->called && w.sleigh->isFlying) && o->panelOccluded();
            if (blocked) {
                counted = true;
                continue;
            }
        }
        o->render(model_, *probe_, time, reduced, beat, std::nullopt);
        counted = true;
    }
    return counted;
}

void DesktopCoordinator::adjustFPS() {
    if (!link_) return;
    double now = mediaTime();
    FramePacing::RateInputs in;
    in.hasOverlay = !overlays_.empty();
    bool anyVisible = false, allRest = true;
    for (auto& o : overlays_) {
        in.anyCanvasRecords = in.anyCanvasRecords || o->canvasHasRecords();
        if (!o->panelVisible()) continue;
        anyVisible = true;
        WinterScene& w = o->world();
        in.holding = in.holding || o->world().gripped();
        in.lively = in.lively || w.isLively();
        allRest = allRest && w.isIdleTakeoverResting();
    }
    in.anyPanelVisible = anyVisible;
    in.visibleTakeoversRest = anyVisible && allRest;
    in.busy = model_.busy();
    in.performing = performing();
    in.dragging = probe_->windowMovingUntil() > seams_.clock->uptime();
    in.lowPowerMode = seams_.system && seams_.system->lowPower().value_or(false);
    in.economy = model_.lowPower() || model_.atmosphere() == AtmosphereMode::quiet;
    in.reduced = reduced;
    in.maxRate = overlays_.empty() ? 60 : overlays_.front()->screen().maximumFramesPerSecond;
    in.fps = model_.fps();
    if (pacing_.adjustFPS(in, now)) link_->setPreferredFrameRate(pacing_.targetFPS);
}

void DesktopCoordinator::syncPlayback(bool visibilityOnly) {
    double now = mediaTime();
    bool shows = false;
    if (running())
        shows = std::any_of(overlays_.begin(), overlays_.end(), [&](const auto& o) {
            return o->exemptUntil > now || !model_.pauseFullscreen() ||
                   !probe_->fullScreens().count(WindowProbe::displayID(o->screen().display));
        });
    if (link_ && link_->paused() != !shows) {
        link_->setPaused(!shows);
        pacing_.nextFrame = 0;
        if (!shows) {
            resetTakeoverState();
            for (auto& o : overlays_) {
                if (!o->panelVisible()) continue;
                o->world().cancelCover();
                o->hidePanels();
            }
            refreshBusy();
        }
    } else if (visibilityOnly) {
        return;
    }
    sound_.update(shows && model_.sound(), model_.volume(), false);
    if (shows && model_.musicLights() && (model_.windowLights() || model_.treeEnabled()))
        meter_.start();
    else
        meter_.stop();
}

// MARK: maintenance and the idle takeover

void DesktopCoordinator::readDisplaySleep() {
    if (!seams_.activity) return;
    seams_.activity->readDisplaySleep(
        weakly(self_, [](DesktopCoordinator& c, int minutes) { c.sleepMinutes = minutes; }));
}

void DesktopCoordinator::startPoll() {
    if (!seams_.activity) return;
    pollingActivity = true;
    seams_.activity->poll(weakly(self_, [](DesktopCoordinator& c, ActivityProbe::Answer a) {
        c.microphoneBusy = a.microphoneBusy;
        c.sleepPrevented = a.sleepPrevented;
        c.activityReady = true;
        c.pollingActivity = false;
    }));
}

void DesktopCoordinator::maintenance() {
    long n = nextCheck;
    SystemEvents* sys = seams_.system;
    IdleTakeover::CadenceInputs ci;
    ci.n = n;
    ci.locked = locked;
    ci.hasMidnight = model_.program.midnight.has_value();
    ci.running = running();
    ci.pollingActivity = pollingActivity;
    ci.runningSetting = model_.running();
    ci.snowDayActive = snowDayActive;
    ci.calmWhileWorking = model_.calmWhileWorking();
    ci.atmosphere = model_.atmosphere();
    ci.snowDayIdle = model_.snowDayIdle();
    IdleTakeover::Cadence cad = IdleTakeover::cadence(ci);

    if (cad.lockCheck && sys) {
        sys->refreshLock();
        if (!sys->locked().value_or(false)) {
            locked = false;
            apply(true);
        }
    }
    if (cad.updateClock) clockChanged();
    if (cad.powerCheck) {
        if (cad.checkUpdates) model_.checkForUpdates(false);
        bool battery = sys && sys->onBattery().value_or(false);
        bool lowPowerMode = sys && sys->lowPower().value_or(false);
        IdleTakeover::PowerCheck pc = IdleTakeover::powerCheck(battery, wasOnBattery, lowPowerMode,
                                                               model_.batterySaver(), model_.lowPower());
        if (cad.displaySleep || pc.readDisplaySleep) readDisplaySleep();
        if (pc.reconfigure) {
            wasOnBattery = battery;
            apply(false);
        }
    }
    if (cad.activityPoll && running() && !pollingActivity) startPoll();
    nextCheck = n + 1;

    if (!model_.running() && !snowDayActive) return;
    if (cad.idleWork) {
        IdleTakeover::Inputs in;
        in.snowDayIdle = model_.snowDayIdle();
        in.frostEnabled = model_.frostEnabled();
        in.atmosphere = model_.atmosphere();
        in.idle = seams_.idleSeconds ? seams_.idleSeconds() : 0;
        in.keyIdle = seams_.input ? seams_.input->secondsSinceKeyDown() : 1e9;
        in.mouseIdle = seams_.mouseIdleSeconds ? seams_.mouseIdleSeconds() : 1e9;
        in.lastIdle = model_.lastIdle;
        in.midnight = model_.program.midnight;
        in.sleepMinutes = sleepMinutes;
        in.running = running();
        in.reduced = reduced;
        in.activityReady = activityReady;
        in.sleepPrevented = sleepPrevented;
        in.microphoneBusy = microphoneBusy;
        in.snowDayActive = snowDayActive;
        in.activeTakeoverKind = activeTakeoverKind;
        in.previewActive = previewActive;
        for (auto& o : overlays_) {
            WinterScene& w = o->world();
            bool element = o->world().hasIdleElement();
            in.anyElement = in.anyElement || element;
            in.inMotion = in.inMotion || (w.idleTakeoverHolding && element && !w.isIdleTakeoverResting());
            in.anySnowCover = in.anySnowCover || w.plow->cover.has_value();
            in.anyFullScreen = in.anyFullScreen ||
                               probe_->fullScreens().count(WindowProbe::displayID(o->screen().display)) > 0;
        }
        IdleTakeover::Decision d = IdleTakeover::decide(in);

        HolidayProgram& p = model_.program;
        p.pointerVisible = d.program.pointerVisible;
        if (d.program.homecoming) p.homecoming += 1;
        model_.lastIdle = d.program.idle;
        p.idle = d.program.idle;
        p.typing = d.program.typing ? p.typing + 1 : 0;
        p.takeoverAt = d.program.takeoverAt;
        p.watching = d.program.watching;

        if (d.ending == IdleTakeover::Ending::cancel) {
            cancelIdleTakeovers();
            refreshBusy();
        } else if (d.ending == IdleTakeover::Ending::reset) {
            resetTakeoverState();
        }
        if (d.start) {
            for (auto& o : overlays_) {
                if (!o->panelVisible()) bringUp(*o);
                o->world().beginIdleTakeover(*d.start, false, false);
                snowDayActive = true;
            }
            if (snowDayActive) {
                activeTakeoverKind = d.start;
                snowDayPointerOrigin_ = pointer();
                refreshBusy();
            }
        }
    }
    if (running()) {
        syncPlayback(false);
        adjustFPS();
    }
}

void DesktopCoordinator::previewTakeover() {
    pendingTakeover.reset();
    if (!link_ || overlays_.empty()) apply(true);
    if (!running()) return;
    Overlay* target = nullptr;
    for (auto& o : overlays_)
        if (o->showcase) {
            target = o.get();
            break;
        }
    if (!target && !overlays_.empty()) target = overlays_.front().get();
    if (!target) return;
    cancelIdleTakeovers();
    if (link_ && link_->paused()) sound_.update(model_.sound(), model_.volume(), false);
    if (!target->panelVisible()) bringUp(*target);
    double now = mediaTime();
    target->exemptUntil = now + previewExemption;
    target->world().beginIdleTakeover(TakeoverKind::snow, true, false);
    previewActive = true;
    previewStartedAt_ = now;
    previewPointerOrigin_ = pointer();
    previewWake_ = seams_.scheduler->after(previewLength, weakly(self_, [](DesktopCoordinator& c) {
                                               c.previewWake_ = 0;
                                               if (c.previewActive) c.wakeIdleTakeoverNow();
                                           }));
    syncPlayback(false);
    redraw();
}

void DesktopCoordinator::resetTakeoverState() {
    seams_.scheduler->cancel(previewWake_);
    previewWake_ = 0;
    previewActive = false;
    snowDayActive = false;
    activeTakeoverKind.reset();
}

void DesktopCoordinator::cancelIdleTakeovers() {
    resetTakeoverState();
    for (auto& o : overlays_) {
        if (o->world().hasIdleElement()) o->world().cancelCover();
    }
}

void DesktopCoordinator::wakeIdleTakeoverNow() {
    resetTakeoverState();
    for (auto& o : overlays_)
        if (o->world().hasIdleElement()) o->world().wakeIdleTakeover();
    refreshBusy();
    syncPlayback(false);
    adjustFPS();
}

} // namespace kestrove
