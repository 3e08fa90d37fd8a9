#pragma once
// An output without a sound server. Manual: nothing pulls the mix but `pull` (tests read what would be
// heard). Paced: the mix is pulled in real time and dropped while a voice sounds, so sounds end on time.
#include <memory>
#include <vector>

#include "platform/null/PacedDrain.h"
#include "sound/SoundOutput.h"

namespace kestrove {

class NullOutput final : public SoundOutput {
public:
    enum class Mode { manual, paced };
    explicit NullOutput(Mode mode = Mode::manual);
    ~NullOutput() override;

    // Manual: mixes the next `frames` stereo frames (left, right, …).
    std::vector<float> pull(std::size_t frames);

    void open() override { ++opens_; }
    void wake() override;
    void rest() override { ++rests_; }

    int opens() const { return opens_; }
    int wakes() const { return wakes_; }
    int rests() const { return rests_; }

private:
    std::unique_ptr<PacedDrain> drain_;
    int opens_ = 0;
    int wakes_ = 0;
    int rests_ = 0;
};

} // namespace kestrove
