#pragma once
// A private sound server for tests, started by the test itself: PulseAudio with null sinks on a socket
// in a temporary folder, or PipeWire with its session manager and its PulseAudio service. The test
// process talks to it through PULSE_SERVER; children inherit that.
#include "core/Log.h"
#include "platform/null/ManualScheduler.h"
#include "platform/pulse/PulseOutput.h"
#include "sound/Soundscape.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrove::soundtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::optional<std::string> program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(at, end - at)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = end + 1;
    }
    return std::nullopt;
}

// A child process in a process group of its own, output to `log`; ended (group and all) by its pid. It
// inherits the environment but for the variables named in `unset`.
class Child {
public:
    Child(std::vector<std::string> args, const fs::path& log, const std::vector<std::string>& unset = {}) {
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::none_of(unset.begin(), unset.end(), [&](const std::string& name) {
                    return std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=';
                }))
                env.push_back(*e);
        env.push_back(nullptr);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, (log.string() + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawn(&pid_, argv[0], &files, &attr, argv.data(), env.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Whether it still runs; one that ended is reaped, with whatever it started.
    bool running() {
        if (pid_ <= 0) return false;
        if (waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
        kill(-pid_, SIGKILL);
        pid_ = 0;
        return false;
    }
    void end() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                kill(-pid_, SIGKILL); // whatever it started itself
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The private server, its folder and the environment the test process talks to it through.
class SoundServer {
public:
    enum class Kind { pulseaudio, pipewire };

    static std::optional<Kind> available() {
        if (installed(Kind::pulseaudio)) return Kind::pulseaudio;
        if (installed(Kind::pipewire)) return Kind::pipewire;
        return std::nullopt;
    }
    static bool installed(Kind kind) {
        if (!program("parec") || !program("pactl") || !program("paplay")) return false;
        if (kind == Kind::pulseaudio) return program("pulseaudio").has_value();
        return program("pipewire-pulse") && program("pipewire") && program("wireplumber") &&
               program("dbus-run-session");
    }

    explicit SoundServer(Kind kind) : kind_(kind) {
        char pattern[] = "/tmp/kestrove-sound-XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("PULSE_SERVER", address().c_str(), 1);
    }
    ~SoundServer() {
        stop();
        std::error_code ignored;
        if (!std::getenv("KESTROVE_KEEP_SOUND_DIR")) fs::remove_all(dir_, ignored);
    }

    Kind kind() const { return kind_; }
    const fs::path& dir() const { return dir_; }
    std::string address() const {
        return "unix:" + (kind_ == Kind::pulseaudio ? dir_ / "native" : dir_ / "pulse" / "native").string();
    }

    // Null sinks, each given by module-null-sink's arguments; the first is the default.
    bool start(const std::vector<std::string>& sinks = {
                   "sink_name=kt rate=22050 format=float32le channels=2"}) {
        if (kind_ == Kind::pulseaudio) {
            std::vector<std::string> args{*program("pulseaudio"), "-n", "--daemonize=no",
                                          "--exit-idle-time=-1", "--use-pid-file=no"};
            for (const auto& sink : sinks) {
                args.push_back("-L");
                args.push_back("module-null-sink " + sink);
            }
            args.push_back("-L");
            args.push_back("module-native-protocol-unix auth-anonymous=1 socket=" +
                           (dir_ / "native").string());
            // Off any session bus: one the desktop has, or one X would start for it, where another server
            // already holds the names it asks for, and where it would stop before it answered.
            server_ =
                std::make_unique<Child>(std::move(args), dir_ / "server.log",
                                        std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"});
        } else {
            server_ = std::make_unique<Child>(
                std::vector<std::string>{*program("dbus-run-session"), "--", "sh", "-c",
                                         "pipewire & sleep 0.3; wireplumber & pipewire-pulse & wait"},
                dir_ / "server.log");
        }
        if (!server_->started()) return false;
        // Waits for the server's answer, or its end; the bound is only for a server that hangs, and is
        // generous: a loaded machine can take many seconds to start one.
        auto answers = [] { return run("pactl info 2>/dev/null").find("Server Name") != std::string::npos; };
        bool answered = false;
        waitFor([&] { return (answered = answers()) || !server_->running(); }, 90s);
        if (!answered) {
            std::ifstream said(dir_ / "server.log.err");
            std::fprintf(stderr, "the sound server %s; it said:\n%s\n",
                         server_->running() ? "did not answer within 90 s" : "ended before it answered",
                         std::string(std::istreambuf_iterator<char>(said), {}).c_str());
            return false;
        }
        if (kind_ == Kind::pipewire) {
            for (const auto& sink : sinks)
                run("pactl load-module module-null-sink " + sink + " >/dev/null 2>&1");
            const std::string first = sinks.front().substr(10, sinks.front().find(' ') - 10); // sink_name=…
            run("pactl set-default-sink " + first + " >/dev/null 2>&1");
        }
        return true;
    }
    // The server's process (PulseAudio's own; for PipeWire the session that runs it).
    pid_t pid() const { return server_ ? server_->pid() : 0; }
    void stop() { server_.reset(); }

    // Records the null sink's monitor (float32 stereo 22,050 Hz) until `stopRecording`. Answers once the
    // monitor delivers: a sink that was idle may have mixed seconds ahead and stays mute until then.
    bool record() {
        const fs::path file = dir_ / "monitor.raw";
        recorder_ = std::make_unique<Child>(
            std::vector<std::string>{*program("parec"), "-d", "kt.monitor", "--format=float32le",
                                     "--rate=22050", "--channels=2", "--raw", "--latency-msec=10"},
            file);
        return waitFor(
            [&] {
                std::error_code e;
                return fs::file_size(file, e) >= 8820 && !e;
            },
            5s);
    }
    std::vector<float> stopRecording() {
        std::this_thread::sleep_for(100ms);
        recorder_.reset();
        std::ifstream in(dir_ / "monitor.raw", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

private:
    Kind kind_;
    fs::path dir_;
    std::unique_ptr<Child> server_;
    std::unique_ptr<Child> recorder_;
};

// The log lines, from whichever thread writes them.
struct LogLines {
    LogLines() {
        setLogSink([this](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
    }
    ~LogLines() { setLogSink(nullptr); }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return lines.size();
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// The player as the program runs it, on the shared worker pool; the main loop is turned by hand.
struct Player {
    ManualScheduler scheduler;
    PulseOutput output{"org.kestrove.Kestrove.test"};
    Soundscape sound{{&scheduler, &output, {}, {}}};

    // Requests `key` and turns the main loop until its player plays.
    void play(const std::string& key) {
        sound.request(key);
        waitFor(
            [&] {
                scheduler.turn();
                return sound.cached(key);
            },
            10s);
    }
};

} // namespace kestrove::soundtest
