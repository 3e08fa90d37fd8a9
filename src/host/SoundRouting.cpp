/*
 * Filters the worlds' sound cues on their way to one shared mixer, and starts or stops the mixer
 * and the beat meter from the settings. wire puts a handler on an overlay's world, which decides
 * afresh for each cue whether that display may speak. follow sets both mixer and meter, while
 * volumeChanged and resume touch the mixer alone. Callbacks go through life_, which the destructor
 * ends first.
 */
#include "host/SoundRouting.h"

#include <algorithm>
#include <iterator>

#include "host/OverlaySet.h"
#include "platform/Clock.h"
#include "scene/WinterScene.h"
#include "settings/SettingsModel.h"
#include "sound/WinterWave.h"

namespace kestrove {

namespace {
BeatMeter::Services meterServices(Scheduler& scheduler, const Clock* clock, BeatMeter::MakeTap makeTap) {
    BeatMeter::Services s;
    s.scheduler = &scheduler;
    if (clock) s.uptime = [clock] { return clock->uptime(); };
    s.makeTap = std::move(makeTap);
    return s;
}
} // namespace

SoundRouting::SoundRouting(SettingsModel& model, const OverlaySet& overlays, Scheduler& scheduler,
                           SoundOutput* output, const Clock* clock, BeatMeter::MakeTap makeTap)
    : model_(model), overlays_(overlays), sound_({&scheduler, output, {}, {}}),
      meter_(meterServices(scheduler, clock, std::move(makeTap))) {
    // A failing meter turns its own setting off, so beat() falls to 0 and the next follow() stops
    // the meter instead of starting it again.
    meter_.onFailure = life_.guard(*this, [](SoundRouting& r, const std::string& message) {
        r.model_.setMusicLights(false);
        r.model_.requestRefresh();
        r.model_.setErrorBanner(message);
    });
}

SoundRouting::~SoundRouting() {
    // life_ is the first member and would be destroyed last, still live while the meter and mixer
    // are torn down, so it is ended by hand.
    life_.end();
}

bool SoundRouting::secondaryPlays(std::string_view key, bool yetiStomp, bool pointerInside) {
    static constexpr std::string_view always[] = {"roar", "swat", "whoosh", "gift", "sleigh", "plow"};
    if (std::find(std::begin(always), std::end(always), key) != std::end(always)) return true;
    if (key == "pop") return yetiStomp;
    if (key == "build") return pointerInside;
    return false;
}

void SoundRouting::wire(DesktopOverlay& overlay) {
    DesktopOverlay* o = &overlay;
    overlay.world->onSound = life_.guard(*this, [o](SoundRouting& r, std::string_view key) {
        const auto& list = r.overlays_.list();
        // The raw pointer is only compared until it turns up in the current list, so an overlay
        // that has left the set is not dereferenced.
        auto it = std::find_if(list.begin(), list.end(), [o](const auto& p) { return p.get() == o; });
        if (it == list.end()) return;
        bool anyShowcase = std::any_of(list.begin(), list.end(), [](const auto& p) { return p->showcase; });
        // With three overlays and no showcase the first one speaks; once another is the showcase,
        // the first is held to secondaryPlays as well.
        bool speaks = o->showcase || list.size() == 1 || (it == list.begin() && !anyShowcase);
        WinterScene& w = *o->world;
        if (!speaks && !secondaryPlays(key, w.voicingYetiStomp, w.frame.pointer.isInside)) return;
        // A cue that arrives at master level 0 is dropped, not kept for later.
        if (r.sound_.master() > 0 && WinterWave::isCue(key)) r.sound_.request(key);
    });
}

CGFloat SoundRouting::beat() {
    return model_.musicLights() ? meter_.level() : 0;
}

void SoundRouting::follow(bool shows) {
    sound_.update(shows && model_.sound(), model_.volume());
    if (shows && model_.musicLights() && (model_.windowLights() || model_.treeEnabled()))
        meter_.start();
    else
        meter_.stop();
}

void SoundRouting::volumeChanged(bool playing) {
    sound_.update(playing && model_.sound(), model_.volume());
}

void SoundRouting::resume() {
    sound_.update(model_.sound(), model_.volume());
}

void SoundRouting::stop() {
    sound_.stop();
    meter_.stop();
}

} // namespace kestrove
