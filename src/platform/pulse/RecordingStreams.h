#pragma once
// What the sound server says about the streams that record: one record per source output.
#include <optional>
#include <string>
#include <vector>

namespace kestrove {

struct RecordingStream {
    bool monitorSource = false; // records what a sink plays, not a microphone
    bool corked = false;        // paused
    bool serverModule = false;  // opened by one of the server's own modules (loopback, echo cancelling)
    std::optional<int> pid;     // application.process.id
    std::string binary;         // application.process.binary
    std::string name;           // application.name
};

// Reads the recording streams of the user's sound server (PulseAudio, or PipeWire through its
// PulseAudio service) within `timeoutMs`. None when the server can't be reached or doesn't answer.
// Blocking: call it off the main thread.
std::optional<std::vector<RecordingStream>> readRecordingStreams(int timeoutMs = 1500);

} // namespace kestrove
