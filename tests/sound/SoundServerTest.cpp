// The sound player on a real sound server that the test starts itself: PulseAudio with a float32
// 22,050 Hz stereo null sink on a socket in a temporary folder, or, where PipeWire's PulseAudio service
// is installed instead, PipeWire with its session manager and that service (its graph resamples, so the
// bit-for-bit check is skipped there). What reaches the sink is recorded from its monitor with parec.
#include "core/Log.h"
#include "platform/null/ManualScheduler.h"
#include "platform/pulse/PulseOutput.h"
#include "sound/Soundscape.h"
#include "sound/WinterWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::optional<std::string> program(const std::string& name) {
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

// A child process in a process group of its own, output to `log`; ended (group and all) by its pid.
class Child {
public:
    Child(std::vector<std::string> args, const fs::path& log) {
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
        if (posix_spawn(&pid_, argv[0], &files, &attr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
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

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The private server, its folder and the environment the test process talks to it through.
class SoundServer {
public:
    enum class Kind { pulseaudio, pipewire };

    static std::optional<Kind> available() {
        if (!program("parec") || !program("pactl")) return std::nullopt;
        if (program("pulseaudio")) return Kind::pulseaudio;
        if (program("pipewire-pulse") && program("pipewire") && program("wireplumber") &&
            program("dbus-run-session"))
            return Kind::pipewire;
        return std::nullopt;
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

    bool start() {
        if (kind_ == Kind::pulseaudio) {
            server_ = std::make_unique<Child>(
                std::vector<std::string>{
                    *program("pulseaudio"), "-n", "--daemonize=no", "--exit-idle-time=-1",
                    "--use-pid-file=no", "-L",
                    "module-null-sink sink_name=kt rate=22050 format=float32le channels=2", "-L",
                    "module-native-protocol-unix auth-anonymous=1 socket=" + (dir_ / "native").string()},
                dir_ / "server.log");
        } else {
            server_ = std::make_unique<Child>(
                std::vector<std::string>{*program("dbus-run-session"), "--", "sh", "-c",
                                         "pipewire & sleep 0.3; wireplumber & pipewire-pulse & wait"},
                dir_ / "server.log");
        }
        if (!server_->started()) return false;
        if (!waitFor([] { return run("pactl info 2>/dev/null").find("Server Name") != std::string::npos; },
                     10s))
            return false;
        if (kind_ == Kind::pipewire) {
            run("pactl load-module module-null-sink sink_name=kt rate=22050 format=float32le channels=2 "
                ">/dev/null 2>&1");
            run("pactl set-default-sink kt >/dev/null 2>&1");
        }
        return true;
    }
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

std::vector<float> popAt(float gain) {
    auto wav = *WinterWave::render("pop");
    std::vector<float> out((wav.size() - 44) / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(static_cast<std::int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8)) /
                 32768.f * gain;
    return out;
}

float peak(const std::vector<float>& samples) {
    float p = 0;
    for (float s : samples) p = std::max(p, std::abs(s));
    return p;
}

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

TEST(SoundServerTest, PopReachesTheSinkBitForBitAndTheIdleStreamCorks) {
    auto kind = SoundServer::available();
    if (!kind) GTEST_SKIP() << "no sound server or parec/pactl to test with";
    SoundServer server(*kind);
    ASSERT_TRUE(server.start()) << "the private sound server did not start";
    Player p;
    p.sound.update(true, 0.5);
    ASSERT_TRUE(waitFor([&] { return p.output.ready(); }, 5s));
    ASSERT_TRUE(server.record());
    p.play("pop");
    ASSERT_TRUE(p.sound.cached("pop"));
    std::this_thread::sleep_for(500ms);
    auto heard = server.stopRecording();
    EXPECT_FALSE(p.sound.player("pop")->isPlaying());

    auto expected = popAt(0.5f);
    const std::size_t frames = expected.size() / 2;
    if (server.kind() == SoundServer::Kind::pipewire) {
        EXPECT_NEAR(peak(heard), peak(expected), 0.02); // resampled on the way: only the level is checked
    } else {
        // The idle sink may drop the first few milliseconds as it wakes: align on 20 ms in.
        const std::size_t from = 441;
        std::optional<std::size_t> at;
        for (std::size_t r = 0; r + (frames - from) <= heard.size() / 2 && !at; ++r) {
            bool same = true;
            for (std::size_t k = 0; k < 64 && same; ++k)
                same = heard[2 * (r + k)] == expected[2 * (from + k)] &&
                       heard[2 * (r + k) + 1] == expected[2 * (from + k) + 1];
            if (same) at = r;
        }
        ASSERT_TRUE(at) << "pop not found in " << heard.size() / 2 << " frames";
        std::size_t wrong = 0;
        for (std::size_t k = from; k < frames; ++k) {
            std::size_t r = *at + (k - from);
            if (heard[2 * r] != expected[2 * k] || heard[2 * r + 1] != expected[2 * k + 1]) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    }

    // About a second without a voice: the stream is corked.
    EXPECT_FALSE(p.output.corked());
    ASSERT_TRUE(waitFor([&] { return p.output.corked(); }, 3s));
    std::string inputs = run("pactl list sink-inputs");
    EXPECT_NE(inputs.find("application.name = \"Kestrove\""), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("application.id = \"org.kestrove.Kestrove.test\""), std::string::npos) << inputs;
    EXPECT_EQ(inputs.find("media.role"), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("Corked: yes"), std::string::npos) << inputs;

    // Played again, it runs again; stop() corks at once.
    p.play("pop");
    EXPECT_TRUE(waitFor([&] { return !p.output.corked(); }, 2s));
    p.sound.stop();
    EXPECT_TRUE(waitFor([&] { return p.output.corked(); }, 1s));
}

TEST(SoundServerTest, WithoutAServerSoundsEndOnTimeAndALaterServerIsHeard) {
    auto kind = SoundServer::available();
    if (!kind) GTEST_SKIP() << "no sound server or parec/pactl to test with";
    SoundServer server(*kind);
    LogLines log;
    Player p;

    // No server: nothing waits, the sound ends after its length and plays again.
    auto t0 = Clock::now();
    p.sound.update(true, 0.5);
    p.play("pop");
    ASSERT_TRUE(p.sound.cached("pop"));
    const AudioPlayer& pop = *p.sound.player("pop");
    EXPECT_TRUE(pop.isPlaying());
    auto began = Clock::now();
    ASSERT_TRUE(waitFor([&] { return !pop.isPlaying(); }, 2s));
    const double took = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_GT(took, 0.15);
    EXPECT_LT(took, 0.6);
    auto t1 = Clock::now();
    p.sound.request("pop");
    EXPECT_TRUE(pop.isPlaying());
    EXPECT_LT(Clock::now() - t1, 50ms);
    EXPECT_LT(t1 - t0, 2s);
    std::this_thread::sleep_for(2500ms); // several attempts to connect
    EXPECT_EQ(log.count(), 1u);
    EXPECT_FALSE(p.output.ready());

    // A server that starts now is found and heard.
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitFor([&] { return p.output.ready(); }, 8s));
    ASSERT_TRUE(server.record());
    p.sound.request("pop");
    std::this_thread::sleep_for(500ms);
    auto heard = server.stopRecording();
    EXPECT_NEAR(peak(heard), peak(popAt(0.5f)), 0.02);

    // Lost, and back: a new connection.
    server.stop();
    ASSERT_TRUE(waitFor([&] { return !p.output.ready(); }, 3s));
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(waitFor([&] { return p.output.ready(); }, 8s));
}

} // namespace
} // namespace kestrove
