/*
 * Pure decisions over records that the caller has already read: nothing here asks the system or
 * keeps state. The two yes-or-no rules walk their records, skip those that don't count and answer
 * true at the first one left. Both compare lowered names with the same keep-awake list, so a new
 * entry there changes both answers. The display-sleep rule reduces several timeouts in seconds to
 * one number of minutes.
 */
#include "host/ActivityRules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace kestrove::ActivityRules {

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view baseName(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool listed(std::string_view name) {
    const auto& names = keepAwake();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Sound servers record from every source for their own mixing and echo cancelling.
bool soundServer(std::string_view name) {
    static constexpr std::array<std::string_view, 5> servers{"pulseaudio", "pipewire", "pipewire-pulse",
                                                             "wireplumber", "pipewire-media-session"};
    return std::find(servers.begin(), servers.end(), name) != servers.end();
}

// Compares whole pieces between colons: in "sleep:idle" the pieces are "sleep" and "idle", while
// "idlehint" would not match "idle". The last piece ends at the list's end, which puts `start`
// past the size and stops the loop.
bool hasWord(std::string_view list, std::string_view word) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        if (list.substr(start, end - start) == word) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// Matched exactly against lowered names, so an entry with a capital letter would never match.
const std::vector<std::string_view>& keepAwake() {
    static const std::vector<std::string_view> names{"rustdesk",
                                                     "anydesk",
                                                     "teamviewer",
                                                     "teamviewer_desktop",
                                                     "parsecd",
                                                     "parsec",
                                                     "nxnode",
                                                     "jump desktop connect",
                                                     "screensharingd",
                                                     "caffeinate",
                                                     "caffeine",
                                                     "amphetamine",
                                                     "keepingyouawake",
                                                     "lungo",
                                                     "theine",
                                                     "jolt of caffeine",
                                                     "coca",
                                                     "owly",
                                                     "claude",
                                                     "codex",
                                                     "chatgpt",
                                                     "powerd"};
    return names;
}

bool microphoneBusy(const std::vector<RecordingStream>& streams, int selfPid) {
    for (const RecordingStream& s : streams) {
        if (s.monitorSource || s.corked || s.serverModule) continue;
        if (s.pid && *s.pid == selfPid) continue;
        // The program's file name comes first, so "/usr/bin/Parsec" is looked up as "parsec"; the
        // stream's own name serves only when there is none.
        std::string name = lowered(baseName(s.binary));
        if (name.empty()) name = lowered(s.name);
        if (name.empty() && !s.pid) return true; // a recording program that can't be told
        if (soundServer(name) || listed(name)) continue;
        return true;
    }
    return false;
}

bool displaySleepPrevented(const std::vector<IdleInhibitor>& inhibitors, int selfPid) {
    for (const IdleInhibitor& i : inhibitors) {
        // An inhibitor of another mode, or one that blocks only sleep or shutdown, doesn't keep
        // the display on.
        if (i.mode != "block" || !hasWord(i.what, "idle")) continue;
        if (i.pid && *i.pid == selfPid) continue;
        std::string name = lowered(i.who);
        if (name.empty()) name = lowered(i.process);
        if (listed(name)) continue;
        return true;
    }
    return false;
}

int displaySleepMinutes(const DisplaySleepTimeouts& t) {
    int seconds = 0;
    // Keeps the smallest positive value; 0 in `seconds` means none was found yet, and a timeout of
    // 0 or less is off.
    auto consider = [&](int s) {
        if (s > 0 && (seconds == 0 || s < seconds)) seconds = s;
    };
    consider(t.screenSaver);
    consider(t.session);
    if (t.dpmsEnabled) {
        consider(t.standby);
        consider(t.suspend);
        consider(t.off);
    }
    if (seconds == 0) return 0;
    // With a screen saver at 600 s and a session delay of 300 s the result is 5. A lone 45 s would
    // divide to 0, which means never, so it is raised to 1.
    return std::max(1, seconds / 60);
}

} // namespace kestrove::ActivityRules
