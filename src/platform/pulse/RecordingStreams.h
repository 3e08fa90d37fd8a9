#pragma once
// What the sound server says about the streams that record: one record per source output.
#include "platform/ActivityRecords.h"
#include <optional>
#include <string>
#include <vector>

namespace kestrove {

// Reads the recording streams of the user's sound server (PulseAudio, or PipeWire through its
// PulseAudio service) within `timeoutMs`. None when the server can't be reached or doesn't answer.
// Blocking: call it off the main thread.
std::optional<std::vector<RecordingStream>> readRecordingStreams(int timeoutMs = 1500);

} // namespace kestrove
