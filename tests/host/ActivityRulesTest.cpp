/*
 * Tests three rules on plain values, with no sound server, session or display involved: whether a
 * recording stream means the microphone is in use, whether an inhibitor holds off display sleep,
 * and after how many minutes the display sleeps. Small builders fill in an ordinary input and each
 * table row changes what it is about. The row's `what` text is printed when it fails.
 */
#include "host/ActivityRules.h"

#include <gtest/gtest.h>

namespace kestrove {
namespace {

using namespace ActivityRules;

// Stands for our own process id; it has to differ from the ids the builders use by default.
constexpr int self = 4242;

RecordingStream stream(std::string binary, std::optional<int> pid = 77) {
    RecordingStream s;
    s.binary = std::move(binary);
    s.pid = pid;
    return s;
}

TEST(ActivityRulesTest, MicrophoneStreams) {
    struct Case {
        const char* what;
        RecordingStream s;
        bool busy;
    };
    // Takes the stream by value, applies the change and returns the copy, so a row can set one
    // more field in place.
    auto with = [](RecordingStream s, auto change) {
        change(s);
        return s;
    };
    // Names are matched whole: "rustdesk" is left out, "rustdesk-beta" counts. A stream whose
    // program is unknown counts as busy.
    const Case cases[] = {
        {"a call", stream("zoom"), true},
        {"a path as binary", stream("/opt/app/bin/Recorder"), true},
        {"monitor of a sink", with(stream("obs"), [](RecordingStream& s) { s.monitorSource = true; }), false},
        {"corked", with(stream("firefox-esr"), [](RecordingStream& s) { s.corked = true; }), false},
        {"the server's loopback",
         with(stream("", std::nullopt), [](RecordingStream& s) { s.serverModule = true; }), false},
        {"our own stream", stream("kestrove", self), false},
        {"our own pid under another name", stream("anything", self), false},
        {"sound server", stream("pipewire"), false},
        {"sound server, pulse", stream("PulseAudio"), false},
        {"listed remote desktop", stream("rustdesk"), false},
        {"listed tool by application name", with(stream(""), [](RecordingStream& s) { s.name = "AnyDesk"; }),
         false},
        {"listed tool under another name", stream("rustdesk-beta"), true},
        {"a program that can't be told", stream("", std::nullopt), true},
        {"only a pid", stream("", 99), true},
    };
    for (const Case& c : cases) EXPECT_EQ(microphoneBusy({c.s}, self), c.busy) << c.what;
    EXPECT_FALSE(microphoneBusy({}, self));
    // An ignored stream must not hide one that counts.
    EXPECT_TRUE(microphoneBusy({stream("pipewire"), stream("zoom")}, self));
}

IdleInhibitor inhibitor(std::string what, std::string who, std::string mode = "block",
                        std::optional<int> pid = 50) {
    IdleInhibitor i;
    i.what = std::move(what);
    i.who = std::move(who);
    i.mode = std::move(mode);
    i.pid = pid;
    return i;
}

TEST(ActivityRulesTest, IdleInhibitors) {
    struct Case {
        const char* what;
        IdleInhibitor i;
        bool prevented;
    };
    auto withProcess = [](IdleInhibitor i, std::string process) {
        i.process = std::move(process);
        return i;
    };
    // `what` is a colon-separated list compared word by word, so "sleep:idle:shutdown" matches and
    // "idler" doesn't. The process name decides when `who` is empty.
    const Case cases[] = {
        {"video player", inhibitor("idle", "Totem"), true},
        {"one of several", inhibitor("sleep:idle:shutdown", "mpv"), true},
        {"sleep only", inhibitor("sleep", "mpv"), false},
        {"idle-ish word", inhibitor("idler", "mpv"), false},
        {"delay mode", inhibitor("idle", "mpv", "delay"), false},
        {"ourselves", inhibitor("idle", "Kestrove", "block", self), false},
        {"keep-awake tool", inhibitor("idle", "Caffeine"), false},
        {"remote desktop", inhibitor("idle", "teamviewer"), false},
        {"assistant", inhibitor("idle", "Claude"), false},
        {"listed tool under another name", inhibitor("idle", "caffeine-ng"), true},
        {"nameless, listed process", withProcess(inhibitor("idle", ""), "anydesk"), false},
        {"nameless, other process", withProcess(inhibitor("idle", ""), "vlc"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(displaySleepPrevented({c.i}, self), c.prevented) << c.what;
    // Pins the length of the list, so adding or removing a name means changing this number too.
    EXPECT_EQ(keepAwake().size(), 22u);
}

TEST(ActivityRulesTest, DisplaySleepMinutes) {
    struct Case {
        const char* what;
        DisplaySleepTimeouts t;
        int minutes;
    };
    // Timeouts are in seconds and 0 means unset. The earliest one that applies wins, rounded down
    // but to no less than a minute: 600, 900 and 300 give 300, so 5; 659 gives 10; 30 gives 1. The
    // three DPMS times count only when the flag before them is true.
    const Case cases[] = {
        {"nothing set", {}, 0},
        {"screen saver 10 min", {600, false, 0, 0, 0}, 10},
        {"screen saver 10 min 59 s", {659, false, 0, 0, 0}, 10},
        {"dpms off earlier", {600, true, 0, 0, 300}, 5},
        {"dpms standby first", {0, true, 120, 240, 360}, 2},
        {"dpms disabled is ignored", {900, false, 60, 60, 60}, 15},
        {"dpms enabled with zeros", {0, true, 0, 0, 0}, 0},
        {"under a minute is one", {30, false, 0, 0, 0}, 1},
        {"90 s is one", {90, false, 0, 0, 0}, 1},
        {"the session blanks first", {600, true, 0, 0, 900, 300}, 5},
        {"only the session blanks", {0, false, 0, 0, 0, 420}, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(displaySleepMinutes(c.t), c.minutes) << c.what;
}

} // namespace
} // namespace kestrove
