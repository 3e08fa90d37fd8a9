#pragma once
// Pulls a mixer in real time and drops what it mixes, while a voice sounds and nothing else pulls: so
// sounds end on time (and play again when asked) where no sound server hears them.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/AudioMixer.h"

namespace kestrove {

class PacedDrain {
public:
    // `othersPull`, asked from the drain's thread before each step: true while another consumer pulls
    // the mix; the drain then only keeps time.
    explicit PacedDrain(AudioMixer& mixer, std::function<bool()> othersPull = {});
    ~PacedDrain();
    PacedDrain(const PacedDrain&) = delete;
    PacedDrain& operator=(const PacedDrain&) = delete;

    // A voice started. Never waits beyond taking the drain's own short lock.
    void wake();

private:
    void run();
    void step(double& owed);

    AudioMixer& mixer_;
    std::function<bool()> othersPull_;
    std::vector<float> scratch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace kestrove
