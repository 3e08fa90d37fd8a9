#pragma once
// Whether the user is really away: the rules that turn the system's facts into the activity poll's answer.
#include <string_view>
#include <vector>

#include "platform/ActivityRecords.h"

namespace kestrove::ActivityRules {

// Remote-desktop tools, keep-awake utilities, assistants and the power daemon, lower case.
const std::vector<std::string_view>& keepAwake();

// Another program records from a microphone: a running stream on a source that is no monitor, from
// a client (not one of the server's modules) whose process is not `selfPid`, not a sound server and
// not on the keep-awake list. A stream whose
// program can't be told counts.
bool microphoneBusy(const std::vector<RecordingStream>& streams, int selfPid);

// Another process blocks idling (what includes "idle", mode "block"), other than `selfPid` and the
// keep-awake list.
bool displaySleepPrevented(const std::vector<IdleInhibitor>& inhibitors, int selfPid);

// Whole minutes until the display blanks or powers down, the earliest of the screen saver, the
// session's own blanking and the enabled DPMS timeouts; at least 1 when any is set; 0 for never.
int displaySleepMinutes(const DisplaySleepTimeouts& t);

} // namespace kestrove::ActivityRules
