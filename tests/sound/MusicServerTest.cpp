// Music sync on a real sound server that the test starts itself (two float32 48 kHz null sinks): the tap
// hears a tone that a child process plays and never our own sounds, follows a player that starts later
// and one that moves to the other sink, and leaves nothing behind; the meter reports a missing and a
// stuck server. The tone is heard the same way on PipeWire, where it is installed.
#include "SoundServer.h"
#include "platform/pulse/PulseTap.h"
#include "sound/BeatMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace kestrove {
namespace {

using namespace soundtest;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double toneAmplitude = 0.05;
const double toneRMS = toneAmplitude / std::sqrt(2.0); // 0.0354
const std::vector<std::string> sinks{"sink_name=kt rate=48000 format=float32le channels=2",
                                     "sink_name=kt2 rate=48000 format=float32le channels=2"};

// A 440 Hz sine on both channels, 16-bit stereo at 48 kHz.
void writeTone(const fs::path& path, double seconds) {
    const std::uint32_t rate = 48000, frames = static_cast<std::uint32_t>(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    out.write("RIFF", 4);
    put(36 + frames * 4, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2); // PCM
    put(2, 2);
    put(rate, 4);
    put(rate * 4, 4);
    put(4, 2);
    put(16, 2);
    out.write("data", 4);
    put(frames * 4, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double s = toneAmplitude * std::sin(2 * M_PI * 440 * i / rate);
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767)));
        put(v, 2);
        put(v, 2);
    }
}

// The index of the sink input that process `pid` plays through.
std::optional<std::string> sinkInputOf(pid_t pid) {
    std::istringstream in(run("pactl list sink-inputs"));
    std::string line, index;
    const std::string mark = "application.process.id = \"" + std::to_string(pid) + "\"";
    while (std::getline(in, line)) {
        if (line.rfind("Sink Input #", 0) == 0) index = line.substr(12);
        if (line.find(mark) != std::string::npos) return index;
    }
    return std::nullopt;
}

// The peaks taken every 20 ms for `seconds`; `meanwhile` runs between reads.
std::vector<float> peaks(BeatTap& tap, double seconds, const std::function<void()>& meanwhile = {}) {
    std::vector<float> seen;
    const auto until = Steady::now() + std::chrono::duration<double>(seconds);
    while (Steady::now() < until) {
        std::this_thread::sleep_for(20ms);
        if (auto p = tap.takePeak()) seen.push_back(*p);
        if (meanwhile) meanwhile();
    }
    return seen;
}

float median(std::vector<float> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void expectTone(const std::vector<float>& seen) {
    ASSERT_GE(seen.size(), 20u);
    EXPECT_NEAR(median(seen), toneRMS, 0.05 * toneRMS);
    EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 1.05 * toneRMS);
    EXPECT_GE(*std::min_element(seen.begin(), seen.end()), 0.95 * toneRMS);
}

BeatMeter::Services meterOn(Scheduler& scheduler) {
    BeatMeter::Services s;
    s.scheduler = &scheduler;
    s.makeTap = [] { return std::make_shared<PulseTap>(); };
    return s;
}

void hearTone(SoundServer::Kind kind) {
    SoundServer server(kind);
    ASSERT_TRUE(server.start(sinks)) << "the private sound server did not start";
    writeTone(server.dir() / "tone.wav", 30);

    // Our own sound plays all along, at full volume.
    Player p;
    p.sound.update(true, 1.0);
    ASSERT_TRUE(waitFor([&] { return p.output.ready(); }, 5s));
    auto keepGift = [&] {
        p.scheduler.turn();
        const AudioPlayer* gift = p.sound.player("gift");
        if (!gift || !gift->isPlaying()) p.sound.request("gift");
    };
    p.play("gift");

    PulseTap tap;
    ASSERT_NO_THROW(tap.connect());
    EXPECT_TRUE(peaks(tap, 0.8, keepGift).empty()) << "our own sound was heard";
    EXPECT_EQ(tap.recording(), 0);

    // A player that starts after the connection is heard, ours still not.
    Child tone({*program("paplay"), (server.dir() / "tone.wav").string()}, server.dir() / "paplay.log");
    ASSERT_TRUE(waitFor([&] { return tap.recording() == 1; }, 5s));
    peaks(tap, 0.3, keepGift);
    expectTone(peaks(tap, 1.5, keepGift));
    const std::string outputs = run("pactl list source-outputs");
    EXPECT_NE(outputs.find("media.name = \"Kestrove Music Lights\""), std::string::npos) << outputs;

    // Moved to the other sink, it is still heard.
    auto input = sinkInputOf(tone.pid());
    ASSERT_TRUE(input);
    run("pactl move-sink-input " + *input + " kt2"); // answers once moved
    // A null sink that took the stream on alone has rendered up to 2 s ahead when it hears our request for
    // short fragments: the tone flows steadily again within that.
    ASSERT_TRUE(waitFor(
        [&] {
            keepGift();
            return tap.recording() == 1 && peaks(tap, 0.2).size() >= 8;
        },
        5s));
    expectTone(peaks(tap, 1.0, keepGift));

    // The meter over the tone settles near √(4.5 · (0.0354 − 0.0015)) · 0.23 ≈ 0.090 and holds there for
    // 30 readings in a row. On a loaded machine the server can stall the stream for a while (the level
    // sags, then jumps when the backlog arrives), so it has up to 8 s to show a steady stretch.
    {
        BeatMeter meter(meterOn(p.scheduler));
        meter.start();
        std::vector<double> levels;
        int steady = 0;
        const auto until = Steady::now() + 8s;
        while (steady < 30 && Steady::now() < until) {
            std::this_thread::sleep_for(16ms);
            keepGift();
            levels.push_back(meter.level());
            steady = std::abs(levels.back() - 0.090) <= 0.005 ? steady + 1 : 0;
        }
        std::string tail;
        for (std::size_t i = levels.size() > 30 ? levels.size() - 30 : 0; i < levels.size(); ++i)
            tail += std::to_string(levels[i]) + " ";
        EXPECT_EQ(steady, 30) << "the last levels: " << tail;
        meter.stop();
    }

    tap.disconnect();
    tap.disconnect();
    EXPECT_TRUE(waitFor([] { return run("pactl list short source-outputs").empty(); }, 2s))
        << run("pactl list source-outputs");
}

TEST(MusicServerTest, TheTapHearsOtherProgramsNotOursAndFollowsThem) {
    if (!SoundServer::installed(SoundServer::Kind::pulseaudio)) GTEST_SKIP() << "no PulseAudio to test with";
    hearTone(SoundServer::Kind::pulseaudio);
}

TEST(MusicServerTest, PipeWireIsHeardTheSame) {
    if (!SoundServer::installed(SoundServer::Kind::pipewire)) GTEST_SKIP() << "no PipeWire to test with";
    hearTone(SoundServer::Kind::pipewire);
}

TEST(MusicServerTest, AtMost32StreamsAreHeardAndTheRestIsToldOnce) {
    if (!SoundServer::installed(SoundServer::Kind::pulseaudio)) GTEST_SKIP() << "no PulseAudio to test with";
    SoundServer server(SoundServer::Kind::pulseaudio);
    ASSERT_TRUE(server.start(sinks));
    writeTone(server.dir() / "tone.wav", 10);
    LogLines log;
    PulseTap tap;
    ASSERT_NO_THROW(tap.connect());
    // One after the other: the server's socket takes only a few connections at once.
    std::vector<std::unique_ptr<Child>> players;
    for (int i = 0; i < PulseTap::maxStreams + 2; ++i) {
        players.push_back(std::make_unique<Child>(
            std::vector<std::string>{*program("paplay"), (server.dir() / "tone.wav").string()},
            server.dir() / ("paplay" + std::to_string(i) + ".log")));
        ASSERT_TRUE(waitFor([&] { return sinkInputOf(players.back()->pid()).has_value(); }, 5s));
    }
    EXPECT_TRUE(waitFor([&] { return tap.recording() == PulseTap::maxStreams; }, 10s))
        << tap.recording() << " recordings of " << run("pactl list short sink-inputs | wc -l")
        << " playback streams; source outputs: " << run("pactl list short source-outputs | wc -l");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(tap.recording(), PulseTap::maxStreams);
    std::lock_guard hold(log.mutex);
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& l) { return l.find("more than 32") != std::string::npos; }),
              1);
}

TEST(MusicServerTest, AMissingOrStuckServerIsReportedAndStopNeverWaits) {
    if (!SoundServer::installed(SoundServer::Kind::pulseaudio)) GTEST_SKIP() << "no PulseAudio to test with";
    SoundServer server(SoundServer::Kind::pulseaudio);
    ManualScheduler scheduler;
    BeatMeter meter(meterOn(scheduler));
    LogLines log;
    std::vector<std::string> failures;
    const auto main = std::this_thread::get_id();
    bool onMain = true;
    meter.onFailure = [&](const std::string& reason) {
        failures.push_back(reason);
        onMain = onMain && std::this_thread::get_id() == main;
    };

    // Nobody listens at the address: refused.
    meter.start();
    EXPECT_EQ(scheduler.turnWhenPosted(1, 5), 1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(onMain);
    // The user reads plain words; the log has the server's code and its words for it.
    EXPECT_EQ(failures[0].find("PulseAudio 6"), std::string::npos) << failures[0];
    auto logged = [&](const std::string& text) {
        std::lock_guard hold(log.mutex);
        return std::any_of(log.lines.begin(), log.lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("PulseAudio status 6 (Connection refused)"));
    EXPECT_FALSE(meter.current());

    // A server that doesn't answer: 'stop' after about a second.
    ASSERT_TRUE(server.start(sinks));
    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
    const auto began = Steady::now();
    meter.start();
    EXPECT_EQ(scheduler.turnWhenPosted(1, 5), 1);
    const double took = std::chrono::duration<double>(Steady::now() - began).count();
    EXPECT_GT(took, 0.9);
    EXPECT_LT(took, 2.0);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1], failures[0]);
    EXPECT_TRUE(logged("PulseAudio status 1937010544 (the server did not answer in time)"));

    // Stopped meanwhile: stop() returns at once, the connection ends at its next check, nothing is told.
    meter.start();
    std::this_thread::sleep_for(200ms);
    auto t = Steady::now();
    meter.stop();
    EXPECT_LT(Steady::now() - t, 10ms);
    t = Steady::now();
    meter.drain();
    EXPECT_LT(Steady::now() - t, 200ms);
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(scheduler.turn(), 0);
    EXPECT_EQ(failures.size(), 2u);
    kill(server.pid(), SIGCONT);
}

} // namespace
} // namespace kestrove
