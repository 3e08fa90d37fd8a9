#pragma once
// The scene's sound player: one player per sound key at the master volume, plus the looping fire.
// Nothing is synthesised or played yet; the volume and fire state already follow the host's calls.
#include <string_view>

namespace kestrove {

class Soundscape {
public:
    // The master volume, 0...1; 0 until update() enables sound.
    float master() const { return master_; }
    bool fire() const { return fire_; }

    // Plays the key's sound from its start at the master volume; keys that are not cues are ignored.
    void request(std::string_view key);
    // Enabled with a normal positive volume: the master becomes the volume (at most 1) and the fire
    // follows `fire`. Otherwise everything stops.
    void update(bool enabled, double volume, bool fire);
    // Master 0, fire off, nothing pending, nothing playing. Safe when nothing plays.
    void stop();

private:
    float master_ = 0;
    bool fire_ = false;
};

} // namespace kestrove
