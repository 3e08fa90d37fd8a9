/*
 * Plays a key at once when its player exists, and otherwise renders it through spawn and plays it
 * on return. request records a pending entry, the job renders and posts through the hop, and
 * arrive turns the wave into a cached player. The master volume gates the sound: update opens the
 * output when it leaves 0, and stop sets it back to 0 and empties both maps. Those maps belong to
 * the main thread, while the hop's scheduler is shared under its mutex.
 */
#include "sound/Soundscape.h"

#include <algorithm>
#include <cmath>

#include "core/WorkerPool.h"
#include "sound/SoundOutput.h"
#include "sound/WinterWave.h"

namespace kestrove {

namespace {
constexpr double fadeSeconds = 0.045;
} // namespace

Soundscape::Soundscape(Services services) : services_(std::move(services)), hop_(std::make_shared<Hop>()) {
    hop_->scheduler = services_.scheduler;
    if (!services_.spawn)
        services_.spawn = [](std::function<void()> job) { WorkerPool::shared().async(std::move(job)); };
    if (!services_.render)
        services_.render = [](std::string_view key, std::stop_token stop) {
            return WinterWave::render(key, stop);
        };
}

Soundscape::~Soundscape() {
    life_.end();
    // A default-made sound player has no hop; its request returns early for want of a scheduler.
    if (hop_) {
        std::lock_guard lock(hop_->mutex); // a render handing back right now finishes its post first
        hop_->scheduler = nullptr;
    }
    stop();
}

const AudioPlayer* Soundscape::player(std::string_view key) const {
    auto it = players_.find(key);
    return it == players_.end() ? nullptr : it->second.get();
}

void Soundscape::request(std::string_view key) {
    if (auto it = players_.find(key); it != players_.end()) {
        begin(*it->second);
        return;
    }
    if (pending_.find(key) != pending_.end()) return;      // dropped: the render under way plays it
    if (!services_.scheduler || !services_.output) return; // nothing could play it

    // Tells two renders of one key apart: after request, stop and request again, the result
    // numbered 1 finds entry 2 and is dropped.
    const std::uint64_t id = ++nextID_;
    Pending pending{id, std::stop_source()};
    std::stop_token token = pending.task.get_token();
    std::string name(key);
    auto back =
        life_.guard(*this, [name, id](Soundscape& s, Wave& wave) { s.arrive(name, id, std::move(wave)); });
    auto job = [hop = std::weak_ptr<Hop>(hop_), render = services_.render, name, token, back] {
        Wave wave = render(name, token);
        if (token.stop_requested()) return;
        auto link = hop.lock();
        if (!link) return;
        // Held across the post, so the destructor cannot clear the scheduler between the test and
        // its use.
        std::lock_guard lock(link->mutex);
        if (!link->scheduler) return;
        link->scheduler->post([back, wave = std::move(wave)]() mutable { back(wave); });
    };
    // Entered before the job is spawned, so arrive finds the entry however soon the result comes.
    // The job already has its own copy of the name.
    pending_.emplace(std::move(name), std::move(pending));
    services_.spawn(std::move(job));
}

void Soundscape::arrive(const std::string& key, std::uint64_t id, Wave wave) {
    auto it = pending_.find(key);
    if (it == pending_.end() || it->second.id != id) return; // stopped or replaced meanwhile
    // Erased before the wave is looked at, so a failed render does not block the key's next
    // request.
    pending_.erase(it);
    if (!(master_ > 0) || !wave || !services_.output) return;
    auto player = AudioPlayer::make(*services_.output, *wave);
    if (!player) return; // stays uncached: the next request renders again
    AudioPlayer& p = *player;
    players_.emplace(key, std::move(player));
    begin(p);
}

void Soundscape::begin(AudioPlayer& player) {
    if (player.isPlaying()) return; // neither restarted nor doubled
    player.setCurrentTime(0);
    player.setVolume(master_);
    player.play();
}

void Soundscape::update(bool enabled, double volume) {
    if (enabled && std::isfinite(volume) && volume > 0) {
        // Tested again after the conversion: a positive double below the float range is silence.
        const float v = static_cast<float>(std::min(volume, 1.0));
        if (v > 0) {
            if (v != master_) {
                const bool opening = !(master_ > 0);
                master_ = v;
                if (opening && services_.output) services_.output->open();
                // Idle players are passed over, since begin gives them the master volume when they
                // next play.
                for (auto& entry : players_)
                    if (entry.second->isPlaying()) entry.second->setVolume(master_, fadeSeconds);
            }
            return;
        }
    }
    if (master_ > 0) stop();
}

void Soundscape::stop() {
    // Read before the reset below, which would make it false; it keeps a repeated stop from
    // calling rest again.
    const bool sounded = master_ > 0 || !players_.empty();
    master_ = 0;
    for (auto& entry : pending_) entry.second.task.request_stop();
    pending_.clear();
    for (auto& entry : players_) entry.second->stop();
    players_.clear();
    if (sounded && services_.output) services_.output->rest();
}

} // namespace kestrove
