#pragma once
// The scene's sound player: turns sound keys into sounds at the master volume. Each key is synthesised
// once, off the main thread, into wave data that becomes one player on the output's mix; the player is
// kept and serves every later request of that key until `stop()`.
//
// Everything here runs on the main thread except the synthesis: renders run through `spawn` (the shared
// worker pool), hold the sound player only weakly and hand their result back through the scheduler, where
// the render's token decides whether it still counts. Without a scheduler or an output nothing sounds.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/Lifeline.h"
#include "core/Scheduler.h"
#include "sound/AudioPlayer.h"

namespace kestrove {

class SoundOutput;

class Soundscape {
public:
    using Wave = std::optional<std::vector<std::uint8_t>>;
    using Render = std::function<Wave(std::string_view key, std::stop_token stop)>;
    using Spawn = std::function<void(std::function<void()> job)>;

    struct Services {
        Scheduler* scheduler = nullptr; // results come back on its main loop
        SoundOutput* output = nullptr;  // players play on its mix
        Spawn spawn;                    // runs a render off the main thread; none: the shared worker pool
        Render render;                  // none: WinterWave::render
    };

    Soundscape() = default;
    explicit Soundscape(Services services);
    ~Soundscape(); // cancels renders under way; players stop
    Soundscape(const Soundscape&) = delete;
    Soundscape& operator=(const Soundscape&) = delete;

    // The volume every sound plays at, 0…1; 0 (silent) until `update` enables sound.
    float master() const { return master_; }

    // Plays the key's sound: its player when it has one (unless that still plays), else a render is
    // started unless one is under way; the result plays when it arrives, if it still counts.
    void request(std::string_view key);
    // Enabled with a finite volume above 0: the master becomes it (at most 1) and playing sounds fade to
    // it over 0.045 s. Otherwise everything stops while the master is above 0.
    void update(bool enabled, double volume);
    // Master 0, renders under way cancelled and forgotten, every player stopped and dropped (each key
    // renders anew on its next request). Safe when nothing plays.
    void stop();

    // Read by tests.
    bool cached(std::string_view key) const { return players_.find(key) != players_.end(); }
    bool rendering(std::string_view key) const { return pending_.find(key) != pending_.end(); }
    const AudioPlayer* player(std::string_view key) const;

private:
    struct Pending {
        std::uint64_t id = 0;
        std::stop_source task;
    };
    // The way back from a render: the scheduler, while the sound player lives.
    struct Hop {
        std::mutex mutex;
        Scheduler* scheduler = nullptr;
    };

    void begin(AudioPlayer& player);
    void arrive(const std::string& key, std::uint64_t id, Wave wave);

    Lifeline life_;
    Services services_;
    std::shared_ptr<Hop> hop_;
    float master_ = 0;
    std::map<std::string, std::unique_ptr<AudioPlayer>, std::less<>> players_;
    std::map<std::string, Pending, std::less<>> pending_;
    std::uint64_t nextID_ = 0;
};

} // namespace kestrove
