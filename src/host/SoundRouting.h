#pragma once
// Which display speaks and when the scene is heard: routes the worlds' sound cues to the one sound mixer,
// and keeps the mixer and the music meter in step with what shows. Main thread only; owned by the
// coordinator.
#include <string>
#include <string_view>

#include "core/Geometry.h"
#include "core/Lifeline.h"
#include "sound/BeatMeter.h"
#include "sound/Soundscape.h"

namespace kestrove {

class Clock;
class DesktopOverlay;
class OverlaySet;
class Scheduler;
class SettingsModel;
class SoundOutput;

class SoundRouting {
public:
    // Sounds play on `output` (none: nothing sounds); renders and the meter's reports come back through
    // `scheduler`. The meter listens through taps from `makeTap` (none: it hears nothing) and times its
    // reads by `clock`'s uptime.
    SoundRouting(SettingsModel& model, const OverlaySet& overlays, Scheduler& scheduler, SoundOutput* output,
                 const Clock* clock = nullptr, BeatMeter::MakeTap makeTap = {});
    ~SoundRouting();
    SoundRouting(const SoundRouting&) = delete;
    SoundRouting& operator=(const SoundRouting&) = delete;

    // Whether a display other than the showcase one plays `key`.
    static bool secondaryPlays(std::string_view key, bool yetiStomp, bool pointerInside);

    // Routes the overlay's world's cues: the showcase display (or the only one, or the first while none is
    // the showcase) plays every cue, the others only those `secondaryPlays` lets through.
    void wire(DesktopOverlay& overlay);

    // The music level for this frame's lights; 0 while the lights don't follow the music.
    CGFloat beat();
    // The scene shows (or not): sound as the settings want, and the meter while lights follow the music.
    void follow(bool shows);
    // The volume setting changed; `playing` when the frame clock runs.
    void volumeChanged(bool playing);
    // The sound as the settings want, whatever shows (a preview over a paused clock).
    void resume();
    void stop();

    Soundscape& soundscape() { return sound_; }
    BeatMeter& meter() { return meter_; }

private:
    Lifeline life_;
    SettingsModel& model_;
    const OverlaySet& overlays_;
    Soundscape sound_;
    BeatMeter meter_;
};

} // namespace kestrove
