/*
 * Runs the idle takeover on all overlays and a short preview on one. Each idleWork gathers
 * settings, session, activity and world state into one Inputs record, lets IdleTakeover decide,
 * then writes the programme and ends or starts the takeover. state_ holds what is active and where
 * the pointer was at the start, which the wake tests measure from. The ways of ending share
 * reset() and differ in what they then ask of the worlds. remember and resumePending carry a
 * takeover across an interruption.
 */
#include "host/TakeoverControl.h"

#include <algorithm>

#include "host/IdleTakeover.h"
#include "host/OverlaySet.h"
#include "host/WindowProbe.h"
#include "platform/Clock.h"
#include "scene/WinterScene.h"
#include "settings/SettingsModel.h"

namespace kestrove {

namespace {
constexpr double previewLength = 3.5;
constexpr double previewExemption = 18;
} // namespace

TakeoverControl::TakeoverControl(SettingsModel& model, const Session& session, const Activity& activity,
                                 OverlaySet& overlays, WindowProbe& probe, Seams seams)
    : model_(model), session_(session), activity_(activity), overlays_(overlays), probe_(probe),
      seams_(std::move(seams)) {}

TakeoverControl::~TakeoverControl() {
    life_.end();
    seams_.scheduler->cancel(previewWake_);
}

bool TakeoverControl::running() const {
    return session_.allows(model_.running());
}

CGPoint TakeoverControl::pointer() const {
    // Without an input seam the origin and later positions are both the zero point, so no travel
    // is seen.
    return seams_.input ? seams_.input->state().location : CGPoint{};
}

void TakeoverControl::bringUp(DesktopOverlay& o) {
    o.configure(model_, probe_, true);
    o.stepOnce(model_, probe_, 0.001, session_.reduced);
}

bool TakeoverControl::performing() const {
    return std::any_of(overlays_.begin(), overlays_.end(), [](const auto& o) {
        // A resting takeover does not count here, though refreshBusy still counts it as busy.
        return o->world->hasTakeover() && !o->world->isIdleTakeoverResting();
    });
}

void TakeoverControl::refreshBusy() {
    bool busy = std::any_of(overlays_.begin(), overlays_.end(),
                            [](const auto& o) { return o->world->hasTakeover(); });
    if (model_.busy() != busy) model_.setBusy(busy);
}

void TakeoverControl::idleWork() {
    // Without the idle seam the user counts as active just now (0), so missing data does not look
    // like a long absence.
    IdleTimes idle = seams_.idle ? seams_.idle() : IdleTimes{0, IdleTakeover::never};
    IdleTakeover::Inputs in;
    in.snowDayIdle = model_.snowDayIdle();
    in.frostEnabled = model_.frostEnabled();
    in.atmosphere = model_.atmosphere();
    in.idle = idle.user;
    in.keyIdle = seams_.input ? seams_.input->secondsSinceKeyDown() : IdleTakeover::never;
    in.mouseIdle = idle.pointer;
    in.lastIdle = model_.lastIdle;
    in.midnight = model_.program.midnight;
    in.sleepMinutes = session_.sleepMinutes;
    in.running = running();
    in.reduced = session_.reduced;
    in.activityReady = activity_.activityReady;
    in.sleepPrevented = activity_.sleepPrevented;
    in.microphoneBusy = activity_.microphoneBusy;
    in.snowDayActive = state_.snowDayActive;
    in.activeTakeoverKind = state_.activeTakeoverKind;
    in.previewActive = state_.previewActive;
    // The flags gather over all displays: a full-screen window on one display sets anyFullScreen
    // for the whole decision.
    for (const auto& o : overlays_) {
        WinterScene& w = *o->world;
        bool element = w.hasIdleElement();
        in.anyElement = in.anyElement || element;
        in.inMotion = in.inMotion || (w.idleTakeoverHolding && element && !w.isIdleTakeoverResting());
        in.anySnowCover = in.anySnowCover || w.plow->cover.has_value();
        in.anyFullScreen = in.anyFullScreen || overlays_.fullScreen(*o);
    }
    IdleTakeover::Decision d = IdleTakeover::decide(in);

    // The inputs took lastIdle before it is overwritten here, so the rules compare this tick with
    // the previous one. homecoming only counts up, while typing counts ticks in a row: true, true,
    // false gives 1, 2, 0.
    HolidayProgram& p = model_.program;
    p.pointerVisible = d.program.pointerVisible;
    if (d.program.homecoming) p.homecoming += 1;
    model_.lastIdle = d.program.idle;
    p.idle = d.program.idle;
    p.typing = d.program.typing ? p.typing + 1 : 0;
    p.takeoverAt = d.program.takeoverAt;
    p.watching = d.program.watching;

    // An ending is carried out before a start, since the other order would let reset() wipe the
    // state the start had just written. Only the cancel branch drops covers, so only it has to
    // refresh the busy flag.
    if (d.ending == IdleTakeover::Ending::cancel) {
        cancel();
        refreshBusy();
    } else if (d.ending == IdleTakeover::Ending::reset) {
        reset();
    }
    if (d.start) {
        for (const auto& o : overlays_) {
            if (!o->panelVisible()) bringUp(*o);
            o->world->beginIdleTakeover(*d.start, false, false);
            // Set inside the loop, so a start with no overlays does not mark a takeover active.
            state_.snowDayActive = true;
        }
        if (state_.snowDayActive) {
            state_.activeTakeoverKind = d.start;
            state_.snowDayPointerOrigin = pointer();
            refreshBusy();
        }
    }
}

void TakeoverControl::preview(DesktopOverlay& target) {
    // Clears a running takeover or earlier preview first, along with its timer, so a second
    // preview gets its full time.
    cancel();
    if (!target.panelVisible()) bringUp(target);
    double now = seams_.clock->uptime();
    // The exemption outlasts the preview: at uptime 100 it runs to 118, while the timer is set for
    // 3.5 after the start.
    target.exemptUntil = now + previewExemption;
    target.world->beginIdleTakeover(TakeoverKind::snow, true, false);
    state_.previewActive = true;
    state_.previewStartedAt = now;
    state_.previewPointerOrigin = pointer();
    previewWake_ = seams_.scheduler->after(previewLength, life_.guard(*this, [](TakeoverControl& t) {
        // The timer has fired, so its id is cleared and a later reset() does not cancel a spent
        // one. The callback only reports the end; waking the worlds is left to onPreviewEnd.
        t.previewWake_ = 0;
        if (t.state_.previewActive && t.onPreviewEnd) t.onPreviewEnd();
    }));
}

void TakeoverControl::reset() {
    seams_.scheduler->cancel(previewWake_);
    previewWake_ = 0;
    state_.reset();
}

void TakeoverControl::cancel() {
    // The busy flag is not touched here; a caller that needs it current calls refreshBusy
    // afterwards, as idleWork does.
    reset();
    for (const auto& o : overlays_)
        if (o->world->hasIdleElement()) o->world->cancelCover();
}

void TakeoverControl::wake() {
    reset();
    for (const auto& o : overlays_)
        if (o->world->hasIdleElement()) o->world->wakeIdleTakeover();
    // Asked after the worlds were woken, so the flag stays up while one of them still has a
    // takeover to clear.
    refreshBusy();
}

void TakeoverControl::dismiss() {
    reset();
    for (const auto& o : overlays_) {
        WinterScene& w = *o->world;
        // The cover comes first: a world with both a cover and ice has only its cover cancelled by
        // this call.
        if (w.plow->cover)
            w.cancelCover();
        else if (w.hearth->ice)
            w.hearth->thawFrost();
    }
}

void TakeoverControl::remember() {
    // Works only while the takeover is still active, so it has to run before the state is reset.
    // With none active, a takeover remembered earlier stays.
    if (state_.snowDayActive && state_.activeTakeoverKind) state_.pendingTakeover = state_.activeTakeoverKind;
}

bool TakeoverControl::resumePending() {
    if (!state_.pendingTakeover) return false;
    TakeoverKind kind = *state_.pendingTakeover;
    // Forgotten before the rules are tested, so a refused resume is not tried again later.
    state_.pendingTakeover.reset();
    bool fullScreen = std::any_of(overlays_.begin(), overlays_.end(),
                                  [&](const auto& o) { return overlays_.fullScreen(*o); });
    // Snow needs no frost setting, while another kind does. One full-screen display blocks the
    // resume on all of them.
    bool resume = (kind == TakeoverKind::snow || model_.frostEnabled()) && model_.snowDayIdle() != 0 &&
                  model_.atmosphere() == AtmosphereMode::automatic && !session_.reduced &&
                  !activity_.sleepPrevented && !activity_.microphoneBusy && !fullScreen;
    if (!resume) return false;
    for (const auto& o : overlays_) {
        if (!o->panelVisible()) bringUp(*o);
        o->world->beginIdleTakeover(kind, false, true);
        // Woken right after it begins, so the cover goes straight to clearing. snowDayActive is
        // not set, so takeoverWakes does not answer for it.
        o->world->wakeIdleTakeover();
    }
    refreshBusy();
    return true;
}

bool TakeoverControl::takeoverWakes(const DesktopInput::State& input, double keyIdle) const {
    // Any button bit counts here: a `buttons` value of 2 passes true, while previewWakes tests bit
    // 0 and passes false.
    return state_.snowDayActive && IdleTakeover::wakes(state_.activeTakeoverKind, state_.snowDayPointerOrigin,
                                                       input.location, input.buttons != 0, keyIdle);
}

bool TakeoverControl::previewWakes(const DesktopInput::State& input, double now) {
    // `now` must be on the clock that preview() read, as the preview's age is the difference of
    // the two.
    return state_.previewActive &&
           IdleTakeover::previewWakes(now - state_.previewStartedAt, state_.previewPointerOrigin,
                                      input.location, (input.buttons & 1) != 0);
}

} // namespace kestrove
