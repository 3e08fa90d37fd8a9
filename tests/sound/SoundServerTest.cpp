// The sound player on a real sound server that the test starts itself: PulseAudio with a float32
// 22,050 Hz stereo null sink on a socket in a temporary folder, or, where PipeWire's PulseAudio service
// is installed instead, PipeWire with its session manager and that service (its graph resamples, so the
// bit-for-bit check is skipped there). What reaches the sink is recorded from its monitor with parec.
#include "SoundServer.h"
#include "sound/WinterWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrove {
namespace {

using namespace soundtest;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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

// The longest run of silent stereo frames (both samples exactly 0) between the first and the last sound.
std::size_t longestGap(const std::vector<float>& samples) {
    std::size_t longest = 0, run = 0;
    bool begun = false;
    for (std::size_t f = 0; f + 1 < samples.size(); f += 2) {
        if (samples[f] != 0 || samples[f + 1] != 0) {
            if (begun) longest = std::max(longest, run);
            begun = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return longest;
}

TEST(SoundServerTest, PopReachesTheSinkBitForBitAndTheIdleStreamCorks) {
    auto kind = SoundServer::available();
    if (!kind) GTEST_SKIP() << "no sound server or parec/pactl to test with";
    SoundServer server(*kind);
    ASSERT_TRUE(server.start()) << "the private sound server did not start";
    Player p;
    p.sound.update(true, 0.5);
    ASSERT_TRUE(waitFor([&] { return p.output.ready(); }, 5s));
    auto expected = popAt(0.5f);
    // On a heavily loaded machine the player can fall behind the server, which then plays silence in the
    // middle of the pop (an underrun) and drops what comes late: a pop cut by a silence longer than any of
    // its own is played and recorded again, three times at most. Every take that is compared is compared
    // bit for bit.
    std::vector<float> heard;
    for (int take = 1; take <= 3; ++take) {
        ASSERT_TRUE(server.record());
        p.play("pop");
        ASSERT_TRUE(p.sound.cached("pop"));
        std::this_thread::sleep_for(500ms);
        heard = server.stopRecording();
        EXPECT_FALSE(p.sound.player("pop")->isPlaying());
        if (server.kind() == SoundServer::Kind::pipewire || longestGap(heard) <= longestGap(expected) + 8)
            break;
        std::fprintf(stderr, "take %d: the pop was cut by %zu silent frames (an underrun); played again\n",
                     take, longestGap(heard));
    }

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

// A developer's desktop has a session bus with a sound server on it, and X can start one for a test:
// the private server must not need the bus names they hold.
TEST(SoundServerTest, APrivateServerStartsBesideAnotherOnTheSameSessionBus) {
    if (!SoundServer::installed(SoundServer::Kind::pulseaudio)) GTEST_SKIP() << "no PulseAudio to test with";
    if (!program("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon to test with";
    char pattern[] = "/tmp/kestrove-bus-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const std::string bus = "unix:path=" + (dir / "bus").string();
    Child daemon({*program("dbus-daemon"), "--session", "--nofork", "--address=" + bus}, dir / "bus.log");
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "bus"); }, 30s)) << "the session bus did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);

    SoundServer first(SoundServer::Kind::pulseaudio);
    ASSERT_TRUE(first.start());
    SoundServer second(SoundServer::Kind::pulseaudio);
    EXPECT_TRUE(second.start()) << "a second private server did not start beside the first";

    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon.end();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

} // namespace
} // namespace kestrove
