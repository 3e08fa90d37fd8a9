#pragma once
// What the system's readers report about activity, as plain records: recording streams (the sound server),
// idle inhibitors (the login and session managers) and display-sleep timeouts (the X server).
#include <optional>
#include <string>

namespace kestrove {

// One stream that records, as the sound server reports it.
struct RecordingStream {
    bool monitorSource = false; // records what a sink plays, not a microphone
    bool corked = false;        // paused
    bool serverModule = false;  // opened by one of the server's own modules (loopback, echo cancelling)
    std::optional<int> pid;     // application.process.id
    std::string binary;         // application.process.binary
    std::string name;           // application.name
};

// One holder of an inhibitor lock.
struct IdleInhibitor {
    std::string what;       // colon-separated list ("idle", "sleep:idle", …)
    std::string who;        // the name the holder gave
    std::string mode;       // "block" or "delay"
    std::optional<int> pid; // the holder's process, when known
    std::string process;    // the holder's process name (/proc/<pid>/comm), when known
};

// The display-sleep settings: the screen saver's timeout, the DPMS timeouts, the session's blanking.
struct DisplaySleepTimeouts {
    int screenSaver = 0; // seconds before the screen blanks, 0 = never
    bool dpmsEnabled = false;
    int standby = 0; // seconds, 0 = never
    int suspend = 0;
    int off = 0;
    int session = 0; // seconds before the desktop session blanks the screen itself, 0 = never
};

} // namespace kestrove
