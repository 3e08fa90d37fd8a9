#pragma once
// The system audio tap on the user's sound server (PulseAudio, or PipeWire through its PulseAudio
// service): a connection of its own that follows every program's playback streams (sink inputs) and
// records each one that is not ours from its sink's monitor, restricted to that stream, as float32
// stereo at 48 kHz in fragments of about 10 ms. Nothing is kept but the peak.
//
// While connected, recording streams named "Kestrove Music Lights" exist on the server (one per stream
// heard, at most `maxStreams`). New playback streams are picked up, ended ones closed, and a recording the
// server ends because its stream moved to another sink is made again on the new one.
//
// `connect()` and `disconnect()` run on the meter's control queue; everything else on the connection's own
// loop thread, where the recordings are measured.
#include <memory>

#include "sound/BeatTap.h"

namespace kestrove {

class PulseTap final : public BeatTap {
public:
    static constexpr int maxStreams = 32;

    PulseTap();
    ~PulseTap() override; // disconnects
    void connect() override;
    void disconnect() override;

    // Read by tests: how many recordings run now.
    int recording() const;

private:
    struct Link;
    std::unique_ptr<Link> link_;
};

} // namespace kestrove
