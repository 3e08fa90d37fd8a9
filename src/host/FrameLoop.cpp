/*
 * Drives the overlays from a display link. Each tick first checks whether input should wake a
 * takeover, then, if the pacing finds a frame due, samples the work focus, renders the displays
 * and reconsiders the frame rate. When a pass finds no display to show, syncPlayback pauses the
 * link, hides the panels and tells the sound. Ticks and redraws draw nothing until openLink has
 * made a link, and after closeLink.
 */
#include "host/FrameLoop.h"

#include <algorithm>

#include "core/Scheduler.h"
#include "host/IdleTakeover.h"
#include "host/SoundRouting.h"
#include "host/TakeoverControl.h"
#include "host/WindowProbe.h"
#include "platform/Clock.h"
#include "platform/DesktopInput.h"
#include "platform/DisplayLink.h"
#include "platform/SystemEvents.h"
#include "render/Cast.h"
#include "scene/WinterScene.h"
#include "settings/SettingsModel.h"

namespace kestrove {

FrameLoop::FrameLoop(SettingsModel& model, const Session& session, OverlaySet& overlays,
                     TakeoverControl& takeovers, SoundRouting& sound, WindowProbe& probe, Cast& cast,
                     Seams seams)
    : model_(model), session_(session), overlays_(overlays), takeovers_(takeovers), sound_(sound),
      probe_(probe), cast_(cast), seams_(std::move(seams)) {}

FrameLoop::~FrameLoop() {
    // Ended before the link is invalidated, so the guarded tick is cut off before the members go
    // away.
    life_.end();
    if (link_) link_->invalidate();
}

bool FrameLoop::running() const {
    return session_.allows(model_.running());
}

double FrameLoop::mediaTime() const {
    return seams_.clock->uptime();
}

bool FrameLoop::linkPaused() const {
    return link_ && link_->paused();
}

// One link at a time: a second call changes nothing until closeLink has run.
void FrameLoop::openLink(const OverlaySet::Screen& first) {
    if (link_ || !seams_.makeLink) return;
    link_ = seams_.makeLink(first, life_.guard(*this, [](FrameLoop& f, DisplayLink& l) { f.tick(l); }));
}

void FrameLoop::closeLink() {
    if (link_) {
        // The link may be the one ticking right now: end it at once, free it on a later turn.
        std::shared_ptr<DisplayLink> dead(std::move(link_));
        dead->invalidate();
        // The posted callback does nothing but hold a reference, which keeps the link alive until
        // the current tick has returned.
        seams_.scheduler->post([dead] {});
    }
    pacing_.invalidate();
}

void FrameLoop::tick(DisplayLink& link) {
    // Drops a tick from a link that has been closed or replaced.
    if (&link != link_.get()) return;
    tick(link.targetTimestamp());
}

void FrameLoop::tick(double target) {
    if (!running() || !link_ || link_->paused() || pacing_.targetFPS < 1) return;
    double now = mediaTime();
    DesktopInput* input = seams_.input;
    DesktopInput::State state = input ? input->state() : DesktopInput::State{};
    double keyIdle = input ? input->secondsSinceKeyDown() : IdleTakeover::never;
    // Tested before the pacing check, so that input is noticed even on ticks that draw nothing.
    if (takeovers_.takeoverWakes(state, keyIdle)) wakeTakeover();
    if (takeovers_.previewWakes(state, now)) wakeTakeover();

    if (!pacing_.frameDue(target, now)) return;

    WorkFocus::Sample s;
    s.now = now;
    s.clicks = input ? input->leftDownCount() + input->rightDownCount() : 0; // wraps as the counters do
    s.keyIdle = keyIdle;
    double uptime = seams_.clock->uptime();
    s.windowWork = probe_.windowMovingUntil() > uptime || probe_.switchedUntil() > uptime;
    s.idle = model_.program.idle;
    s.calmWhileWorking = model_.calmWhileWorking();
    // The model is written only when the sample yields a value; otherwise the earlier focus
    // stands.
    if (auto f = focus_.sample(s, model_.program.workFocus)) model_.program.workFocus = *f;

    if (!renderDisplays(now, false)) {
        syncPlayback(false);
        return;
    }
    takeovers_.refreshBusy();
    FramePacing::TickState t;
    t.windowMoving = probe_.windowMovingUntil() > seams_.clock->uptime();
    t.performing = takeovers_.performing();
    for (const auto& o : overlays_) {
        if (!o->panelVisible()) continue;
        t.anyGripped = t.anyGripped || o->world->gripped();
        t.anyLively = t.anyLively || o->world->isLively();
    }
    if (pacing_.needsRateCheck(t, now)) adjustFPS();
}

// Returns whether any display counts as showing, not whether anything was drawn. It is false only
// when there are no overlays or full-screen windows pause them all. `immediate` skips the test for
// covered displays.
bool FrameLoop::renderDisplays(double time, bool immediate) {
    probe_.project(time);
    CGFloat beat = sound_.beat();
    bool counted = false;
    for (const auto& o : overlays_) {
        o->showcase = false;
        // An exemption that has not run out beats the full-screen pause: with exemptUntil at 12, a
        // frame at time 10 is still drawn.
        if (!(o->exemptUntil > time) && model_.pauseFullscreen() && overlays_.fullScreen(*o)) {
            if (o->panelVisible()) {
                o->world->cancelCover();
                o->hidePanels();
            }
            continue;
        }
        // The first display not paused takes the showcase, even if it then turns out to be
        // covered.
        o->showcase = !counted;
        if (!immediate && !(o->exemptUntil > time)) {
            bool blocked = model_.behind() && !model_.settle() && !model_.windowLights() &&
                           !o->aboveWindows && o->panelVisible() && !o->world->hasTakeover() &&
                           !o->calledFlight() && o->panelOccluded();
            if (blocked) {
                // A covered display saves its drawing but still counts, or the caller would take
                // it for a pause and check playback.
                counted = true;
                continue;
            }
        }
        o->render(model_, probe_, time, session_.reduced, beat, std::nullopt);
        counted = true;
    }
    cast_.update(*seams_.scheduler);
    return counted;
}

void FrameLoop::redraw() {
    if (running() && link_ && !link_->paused()) {
        double now = mediaTime();
        bool shown = renderDisplays(now, true);
        // The redraw uses up a frame, so the next one waits a full interval: at 30 fps, one drawn
        // at 10 s puts it no earlier than about 10.033 s. A later time already set is kept.
        if (shown && pacing_.targetFPS >= 1)
            pacing_.nextFrame = std::max(pacing_.nextFrame, now + 1.0 / pacing_.targetFPS);
    }
    takeovers_.refreshBusy();
    adjustFPS();
}

void FrameLoop::adjustFPS() {
    if (!link_) return;
    double now = mediaTime();
    FramePacing::RateInputs in;
    in.hasOverlay = !overlays_.empty();
    bool anyVisible = false, allRest = true;
    for (const auto& o : overlays_) {
        // Canvases are counted even on hidden panels, whereas the states below come from visible
        // ones.
        in.anyCanvasRecords = in.anyCanvasRecords || !o->canvas.empty();
        if (!o->panelVisible()) continue;
        anyVisible = true;
        const WinterScene& w = *o->world;
        in.holding = in.holding || w.gripped();
        in.lively = in.lively || w.isLively();
        allRest = allRest && w.isIdleTakeoverResting();
    }
    in.anyPanelVisible = anyVisible;
    // `allRest` starts true, so without the visibility test no panels at all would pass for
    // resting ones.
    in.visibleTakeoversRest = anyVisible && allRest;
    in.busy = model_.busy();
    in.performing = takeovers_.performing();
    in.dragging = probe_.windowMovingUntil() > seams_.clock->uptime();
    in.lowPowerMode = seams_.system && seams_.system->lowPower().value_or(false);
    in.economy = model_.lowPower() || model_.atmosphere() == AtmosphereMode::quiet;
    in.reduced = session_.reduced;
    in.maxRate = overlays_.frontRate();
    in.fps = model_.fps();
    if (pacing_.adjustFPS(in, now)) link_->setPreferredFrameRate(pacing_.targetFPS);
}

// Pauses or resumes the link by the same full-screen rule as renderDisplays. Covered displays
// still count as showing. With `visibilityOnly` the sound is left alone unless the link's state
// changes.
void FrameLoop::syncPlayback(bool visibilityOnly) {
    double now = mediaTime();
    bool shows = false;
    if (running())
        shows = std::any_of(overlays_.begin(), overlays_.end(), [&](const auto& o) {
            return o->exemptUntil > now || !model_.pauseFullscreen() || !overlays_.fullScreen(*o);
        });
    if (link_ && link_->paused() != !shows) {
        link_->setPaused(!shows);
        // Clears the old due time, so the first tick after a pause is not held to it.
        pacing_.nextFrame = 0;
        if (!shows) {
            takeovers_.reset();
            for (const auto& o : overlays_) {
                if (!o->panelVisible()) continue;
                o->world->cancelCover();
                o->hidePanels();
            }
            takeovers_.refreshBusy();
        }
    } else if (visibilityOnly) {
        return;
    }
    sound_.follow(shows);
}

void FrameLoop::wakeTakeover() {
    // The takeover is woken first, so playback and the frame rate are then judged by its new
    // state.
    takeovers_.wake();
    syncPlayback(false);
    adjustFPS();
}

} // namespace kestrove
