#pragma once
// The mix on the user's sound server (PulseAudio, or PipeWire through its PulseAudio service): one
// playback stream, float32 stereo at 22,050 Hz with about 50 ms of latency, on a threaded main loop.
//
// Nothing connects until `open()` (sound is first wanted). The stream starts corked, runs when a voice
// starts and is corked again after about a second without one, and at `rest()`. A lost server means a new
// connection; while none is there (or the stream doesn't run), a paced drain mixes in real time so sounds
// still end on time. Calls from the main thread only post to the loop: they never wait on the server.
#include <memory>
#include <string>

#include "platform/null/PacedDrain.h"
#include "sound/SoundOutput.h"

namespace kestrove {

class PulseOutput final : public SoundOutput {
public:
    // `applicationID` names us to the server (application.id).
    explicit PulseOutput(std::string applicationID);
    ~PulseOutput() override;

    void open() override;
    void wake() override;
    void rest() override;

    // Read by tests: the stream is connected, and whether it is corked.
    bool ready() const;
    bool corked() const;

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
    PacedDrain drain_; // goes first: it asks the loop whether the stream runs
};

} // namespace kestrove
