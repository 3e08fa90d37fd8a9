/*
 * Tests the sound player, its players and its mixer without a sound device. In most tests nothing
 * happens by itself: a request queues a render job, running the job posts its result to a
 * hand-turned scheduler, and the turn hands that result to the player, which plays it into a null
 * output that the test pulls frame by frame. The order is therefore update, request, jobs, turn,
 * pull. Counters on the output and in the fixture show what was rendered, played or stopped. Later
 * tests use real threads or a paced output to check the same behaviour under concurrency and in
 * real time.
 */
#include "sound/Soundscape.h"
#include "platform/null/ManualScheduler.h"
#include "platform/null/NullOutput.h"
#include "sound/AudioPlayer.h"
#include "sound/BeatMeter.h"
#include "sound/WinterWave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <thread>

namespace kestrove {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Rendered on first use and then shared, so a test that wants to alter the bytes has to copy them
// first.
const Bytes& popWave() {
    static const Bytes pop = *WinterWave::render("pop");
    return pop;
}

// Reads one sample straight from the file bytes, as a reference that does not go through the
// player. A frame takes 4 bytes after the 44-byte header, so frame 10 of channel 1 is at 44 + 40 +
// 2 = 86. The two bytes are joined low byte first as an int from 0 to 65535, and the cast brings
// back the sign. The frame is not range-checked.
std::int16_t popSample(std::size_t frame, int channel) {
    const Bytes& w = popWave();
    std::size_t at = 44 + 4 * frame + 2 * channel;
    return static_cast<std::int16_t>(w[at] | w[at + 1] << 8);
}

// (15920 - 44) / 4 frames, or 0.18 s at 22,050 Hz.
constexpr std::size_t popFrames = 3969;

// The callback is encode's question whether to stop. It answers no throughout, so the result can
// be dereferenced.
Bytes waveOf(std::vector<WinterWave::Frame> frames) {
    return *WinterWave::encode(frames, [] { return false; });
}

// A sound player over a manual output, a main loop driven by hand and a pool whose jobs run on demand.
struct Fixture {
    // The player below keeps pointers to the scheduler and the output, and its callbacks capture
    // this. It is declared last so that it is destroyed first, and a fixture must stay where it
    // was built.
    ManualScheduler scheduler;
    NullOutput output;
    std::deque<std::function<void()>> jobs;
    int renders = 0;
    // Looked up when a job runs, not when it is queued, so a test can swap it between two requests
    // to make one render fail and the next succeed.
    std::function<Soundscape::Wave(std::string_view)> wave = [](std::string_view key) {
        return WinterWave::render(key);
    };
    Soundscape sound{{&scheduler, &output,
                      [this](std::function<void()> job) { jobs.push_back(std::move(job)); },
                      [this](std::string_view key, std::stop_token stop) -> Soundscape::Wave {
                          // Counted before the stop check, so a render that was cancelled while
                          // queued still adds one.
                          ++renders;
                          if (stop.stop_requested()) return std::nullopt;
                          return wave(key);
                      }}};

    void on(double volume = 0.5) { sound.update(true, volume); }
    // Runs every render queued and then the main loop's turn that receives them.
    void finish() {
        // Each job is taken off the queue before it runs, so one that queues another leaves the
        // deque consistent and the loop picks the new job up as well.
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        // Results only take effect here. Until this turn a finished render is neither cached nor
        // played.
        scheduler.turn();
    }
};

TEST(SoundscapeTest, VolumeFollowsUpdate) {
    // Built without scheduler, output, pool or renderer: the volume rules must hold with none of
    // them.
    Soundscape s;
    EXPECT_EQ(s.master(), 0.0f);
    struct Case {
        bool enabled;
        double volume;
        float master;
    };
    // The cases run in order on one player. The 0.7 rows put the master above 0 again, so that
    // each following 0 is a real change and not a leftover. NaN and infinity give 0, while a
    // finite 3.0 is capped at 1. 1e-40 is still above 0 as a float and has to survive.
    const Case cases[] = {
        {true, 0.5, 0.5f},     {true, 3.0, 1.0f}, // capped at 1
        {true, 0.25, 0.25f},   {false, 0.5, 0.0f},
        {true, 0.7, 0.7f},     {true, 0.0, 0.0f},
        {true, 0.7, 0.7f},     {true, std::nan(""), 0.0f},
        {true, 0.7, 0.7f},     {true, -1.0, 0.0f},
        {true, 0.7, 0.7f},     {true, std::numeric_limits<double>::denorm_min(), 0.0f},
        {true, 0.7, 0.7f},     {true, 1e-50, 0.0f}, // positive, but 0 as a float
        {true, 1e-40, 1e-40f}, {true, std::numeric_limits<double>::infinity(), 0.0f},
    };
    for (const Case& c : cases) {
        s.update(c.enabled, c.volume);
        EXPECT_FLOAT_EQ(s.master(), c.master) << c.volume;
    }
    s.update(true, 0.4);
    s.stop();
    s.stop(); // safe when nothing plays
    EXPECT_EQ(s.master(), 0.0f);
    s.update(true, 0.4);
    s.request("pop"); // no scheduler, no output: plays nothing
    s.request("fire");
}

TEST(SoundscapeTest, CuesAreTheTwelveKeys) {
    EXPECT_EQ(WinterWave::cues.size(), 12u);
    // The keys are spelled out instead of read from the list under test, so a renamed key fails
    // here.
    for (auto key : {"sleigh", "gift", "pop", "build", "plow", "freeze", "lift", "roar", "swat", "whoosh",
                     "tick", "crackle"})
        EXPECT_TRUE(WinterWave::isCue(key)) << key;
    EXPECT_FALSE(WinterWave::isCue("fire"));
    EXPECT_FALSE(WinterWave::isCue("Pop"));
}

TEST(SoundscapeTest, MeterStaysSilent) {
    BeatMeter m;
    bool failed = false;
    // Set before start(), so that a failure reported during the start is caught too.
    m.onFailure = [&](const std::string&) { failed = true; };
    m.start();
    EXPECT_EQ(m.level(), 0.0);
    m.stop();
    m.stop();
    EXPECT_EQ(m.level(), 0.0);
    EXPECT_FALSE(failed);
}

TEST(SoundscapeTest, RequestsRenderOncePlayOnceAndStopForgets) {
    struct Case {
        const char* name;
        // Drives a fresh fixture. The numbers below are compared after it returns.
        std::function<void(Fixture&)> script;
        // Calls of the render callback, cancelled ones included.
        int renders;
        // Wakes of the output. In these cases there is one for each time a sound starts.
        int plays;
        float master;
        // Rests of the output. In these cases there is one each time the master drops from above 0
        // to 0; a sound that merely ends adds none.
        int rests;
    };
    const Case cases[] = {
        {"two requests while the render runs",
         [](Fixture& f) {
             f.on();
             f.sound.request("pop");
             // The key is already being rendered, so this must not queue a second job. The second
             // finish() would run one if it had.
             f.sound.request("pop");
             f.finish();
             f.finish();
         },
         1, 1, 0.5f, 0},
        {"a request while it sounds",
         [](Fixture& f) {
             f.on();
             f.sound.request("pop");
             f.finish();
             // 100 of 3969 frames: the pop is still sounding when it is requested again, and that
             // request is ignored.
             f.output.pull(100);
             f.sound.request("pop");
             f.finish();
         },
         1, 1, 0.5f, 0},
        {"a request after it ended",
         [](Fixture& f) {
             f.on();
             f.sound.request("pop");
             f.finish();
             f.output.pull(popFrames);
             // No finish() follows: the cached player starts within the request itself, which
             // gives two plays from one render.
             f.sound.request("pop");
         },
         1, 2, 0.5f, 0},
        {"a volume above 1", [](Fixture& f) { f.sound.update(true, 1.7); }, 0, 0, 1.0f, 0},
        {"volume 0 stops, and keys render anew",
         [](Fixture& f) {
             f.on();
             f.sound.request("pop");
             f.finish();
             f.sound.update(true, 0);
             // Going silent empties the cache as well, which is why the next request renders a
             // second time.
             EXPECT_FALSE(f.sound.cached("pop"));
             f.on();
             f.sound.request("pop");
             f.finish();
         },
         2, 2, 0.5f, 1},
        {"disabled stops",
         [](Fixture& f) {
             f.on();
             f.sound.request("pop");
             f.finish();
             f.sound.update(false, 0.5);
         },
         1, 1, 0.0f, 1},
        {"silent already: 0 and disabled do nothing",
         [](Fixture& f) {
             f.sound.update(true, 0);
             f.sound.update(false, 0.5);
         },
         0, 0, 0.0f, 0},
        {"a tiny volume stops",
         [](Fixture& f) {
             f.on();
             f.sound.update(true, 1e-50);
         },
         0, 0, 0.0f, 1},
        {"stop while the render runs",
         [](Fixture& f) {
             f.on();
             f.sound.request("pop");
             f.sound.stop();
             // The master is above 0 again before the old job runs, so only the earlier stop() can
             // keep its result from playing.
             f.on();
             f.finish(); // the old render's result no longer counts
             EXPECT_FALSE(f.sound.cached("pop"));
             f.sound.request("pop");
             f.finish();
         },
         2, 1, 0.5f, 1},
        {"switched off while the render runs",
         [](Fixture& f) {
             f.on();
             f.sound.request("pop");
             f.sound.update(false, 0.5);
             // The job still runs and counts as a render, but nothing may play.
             f.finish();
         },
         1, 0, 0.0f, 1},
        {"a key without a recipe",
         [](Fixture& f) {
             f.on();
             f.sound.request("fire");
             f.finish();
             // A failed render has to clear its mark, or the key could never be asked for again.
             // The second request proves it by rendering once more.
             EXPECT_FALSE(f.sound.rendering("fire"));
             f.sound.request("fire");
             f.finish();
         },
         2, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.script(f);
        EXPECT_EQ(f.renders, c.renders);
        EXPECT_EQ(f.output.wakes(), c.plays);
        EXPECT_FLOAT_EQ(f.sound.master(), c.master);
        EXPECT_EQ(f.output.rests(), c.rests);
    }
}

TEST(SoundscapeTest, TheMixIsTheWaveAtTheMaster) {
    Fixture f;
    f.on(0.5);
    // Turning the sound on opens the output, before anything is requested.
    EXPECT_EQ(f.output.opens(), 1);
    f.sound.request("pop");
    f.finish();
    ASSERT_TRUE(f.sound.player("pop")->isPlaying());
    // Ten frames more than the pop has, to see silence after its end.
    auto mix = f.output.pull(popFrames + 10);
    for (std::size_t i = 0; i < popFrames; ++i)
        for (int c = 0; c < 2; ++c) ASSERT_EQ(mix[2 * i + c], popSample(i, c) / 32768.f * 0.5f) << i;
    EXPECT_EQ(mix[2 * popFrames], 0.f);
    EXPECT_FALSE(f.sound.player("pop")->isPlaying()); // ended with its last frame

    // Again from the start, at the master of now; the cached player took no part in the change.
    f.on(0.25);
    // Plays from the cache at once, so no finish() is needed and the render count stays at 1.
    f.sound.request("pop");
    mix = f.output.pull(popFrames);
    for (std::size_t i = 0; i < popFrames; ++i) ASSERT_EQ(mix[2 * i], popSample(i, 0) / 32768.f * 0.25f) << i;
    EXPECT_EQ(f.renders, 1);
}

TEST(SoundscapeTest, AVolumeChangeFadesWhatSounds) {
    Fixture f;
    f.on(0.5);
    f.sound.request("pop");
    f.finish();
    f.output.pull(100);
    f.sound.update(true, 1.0);
    // The pop is at frame 100 now, so frame k of this mix is frame 100 + k of the wave.
    auto mix = f.output.pull(1200);
    std::size_t reached = 0;
    for (std::size_t k = 0; k < 1200; ++k) {
        const float s = popSample(100 + k, 0) / 32768.f;
        // 0.045 s at 22,050 Hz is 992 whole frames. The first frame after the change has already
        // moved one step, to 0.5 + 0.5 / 992, and the frame with k = 991 is the first at full
        // volume.
        const float gain = k + 1 < 992 ? 0.5f + 0.5f * static_cast<float>(k + 1) / 992 : 1.f;
        ASSERT_NEAR(mix[2 * k], s * gain, 1e-6) << k;
        // Zero samples are passed over because they look the same at any gain.
        if (reached == 0 && s != 0 && mix[2 * k] == s) reached = k + 1;
    }
    EXPECT_EQ(reached, 992u);  // the fade takes 0.045 s
    f.sound.update(true, 1.0); // unchanged: no fade
    mix = f.output.pull(100);
    // 100 + 1200 frames have been pulled. The comparison is exact: a fade started by mistake would
    // show in the first frames.
    for (std::size_t k = 0; k < 100; ++k) ASSERT_EQ(mix[2 * k], popSample(1300 + k, 0) / 32768.f) << k;
}

TEST(SoundscapeTest, APlayerThatCannotBeMadeLeavesTheKeyUncached) {
    Fixture f;
    // The render succeeds here, but its six bytes are no wave a player can be made from. The key
    // must end up neither cached nor marked as rendering.
    f.wave = [](std::string_view) { return Bytes{'R', 'I', 'F', 'F', 0, 0}; };
    f.on();
    f.sound.request("pop");
    f.finish();
    EXPECT_FALSE(f.sound.cached("pop"));
    EXPECT_FALSE(f.sound.rendering("pop"));
    f.wave = [](std::string_view key) { return WinterWave::render(key); };
    f.sound.request("pop");
    f.finish();
    EXPECT_TRUE(f.sound.cached("pop"));
    EXPECT_EQ(f.renders, 2);
    EXPECT_EQ(f.output.wakes(), 1);
}

TEST(SoundscapeTest, ARenderOutlivingThePlayerIsDropped) {
    ManualScheduler scheduler;
    NullOutput output;
    std::deque<std::function<void()>> jobs;
    {
        // The scheduler, the output and the queue are declared outside this block because the jobs
        // still use them after the player is gone.
        Soundscape s(
            {&scheduler, &output, [&](std::function<void()> job) { jobs.push_back(std::move(job)); }, {}});
        s.update(true, 0.5);
        s.request("pop");
        s.request("gift");
        jobs.front()(); // one result is posted before the player goes
        jobs.pop_front();
    }
    jobs.front()(); // the other finishes after: nothing is posted
    // The one result posted earlier is still delivered, and must do nothing now that its player no
    // longer exists.
    EXPECT_EQ(scheduler.turn(), 1);
    EXPECT_EQ(output.wakes(), 0);
}

TEST(SoundscapeTest, RendersOnTheSharedPoolComeBack) {
    ManualScheduler scheduler;
    NullOutput output;
    // With no pool and no renderer given, the player falls back on its own, so the results come
    // from other threads.
    Soundscape s({&scheduler, &output, {}, {}});
    s.update(true, 0.5);
    for (auto key : WinterWave::cues) s.request(key);
    std::size_t arrived = 0;
    while (arrived < WinterWave::cues.size()) {
        // One turn may deliver several results, so the counts are added up. A turn that delivers
        // none fails the test instead of looping for ever.
        int n = scheduler.turnWhenPosted(1, 10);
        ASSERT_GT(n, 0);
        arrived += static_cast<std::size_t>(n);
    }
    for (auto key : WinterWave::cues) EXPECT_TRUE(s.cached(key)) << key;
    EXPECT_EQ(output.wakes(), 12);
}

// Players on the mixer.

TEST(AudioPlayerTest, OnlyOurWaveFormMakesAPlayer) {
    NullOutput output;
    struct Case {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    };
    // Each case overwrites one header field of a good file and leaves the rest intact, so a check
    // that is missing for that field shows up by name. Numbers are stored low byte first: 0x44,
    // 0xac is 44100.
    const Case cases[] = {
        {"RIFX", 3, {'X'}},
        {"chunk size", 4, {0}},
        {"format tag", 8, {'w'}},
        {"fmt size", 16, {18}},
        {"float format", 20, {3}},
        {"mono", 22, {1}},
        {"44.1 kHz", 24, {0x44, 0xac}},
        {"byte rate", 28, {0}},
        {"alignment", 32, {2}},
        {"8 bits", 34, {8}},
        {"data tag", 36, {'D'}},
        {"data size", 40, {0}},
    };
    for (const Case& c : cases) {
        Bytes w = popWave();
        std::copy(c.bytes.begin(), c.bytes.end(), w.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_EQ(AudioPlayer::make(output, w), nullptr) << c.name;
    }
    Bytes cut = popWave();
    // One byte short, so the sizes in the header no longer fit the data. The next two are shorter
    // than a header.
    cut.pop_back();
    EXPECT_EQ(AudioPlayer::make(output, cut), nullptr);
    EXPECT_EQ(AudioPlayer::make(output, Bytes(43)), nullptr);
    EXPECT_EQ(AudioPlayer::make(output, Bytes()), nullptr);
    auto player = AudioPlayer::make(output, popWave());
    ASSERT_NE(player, nullptr);
    EXPECT_DOUBLE_EQ(player->duration(), 3969.0 / 22050);
}

TEST(AudioPlayerTest, SixteenVoicesAtMost) {
    NullOutput output;
    std::vector<std::unique_ptr<AudioPlayer>> players;
    for (int i = 0; i < AudioMixer::voiceCount; ++i) players.push_back(AudioPlayer::make(output, popWave()));
    for (auto& p : players) ASSERT_NE(p, nullptr);
    EXPECT_EQ(AudioPlayer::make(output, popWave()), nullptr);
    // Destroying the player gives its voice back without the output being pulled in between.
    players.pop_back();
    EXPECT_NE(AudioPlayer::make(output, popWave()), nullptr); // a released voice is free again
}

TEST(AudioPlayerTest, ALateEndNeverClearsANewPlay) {
    NullOutput output;
    auto p = AudioPlayer::make(output, popWave());
    p->play();
    EXPECT_TRUE(p->isPlaying());
    output.pull(popFrames); // the end is published with the first play's generation
    EXPECT_FALSE(p->isPlaying());
    p->setCurrentTime(0);
    p->play();
    EXPECT_TRUE(p->isPlaying());
    output.pull(10);
    EXPECT_TRUE(p->isPlaying());
    p->stop();
    EXPECT_FALSE(p->isPlaying());
    // The next frame would have been frame 10, which is not silent in the pop, so a 0 shows that
    // stop() took effect.
    EXPECT_EQ(output.pull(10)[0], 0.f);
    // Aims at frame 3964, five before the end. The extra half frame keeps rounding from landing on
    // 3963, which would leave a sixth frame and a sound still playing after the pull.
    p->setCurrentTime((popFrames - 5 + 0.5) / 22050.0);
    p->play();
    output.pull(5);
    EXPECT_FALSE(p->isPlaying());
}

TEST(AudioMixerTest, VoicesAddAndTheSumIsClamped) {
    NullOutput output;
    auto loud = waveOf(std::vector<WinterWave::Frame>(100, {0.7, -0.2}));
    auto a = AudioPlayer::make(output, loud);
    auto b = AudioPlayer::make(output, loud);
    a->play();
    b->setVolume(0.5f);
    b->play();
    auto mix = output.pull(1);
    EXPECT_EQ(mix[0], 1.f); // 0.7 + 0.35, clamped
    // The voices play 16-bit samples, so the expected value takes the same rounding: -0.2 becomes
    // -6553. The sum is about -0.3 and is not clamped.
    const float s = WinterWave::pcm(-0.2) / 32768.f;
    EXPECT_FLOAT_EQ(mix[1], s + s * 0.5f);
}

// Makes, plays, stops, fades and destroys players at random while another thread renders the mix
// without a pause. There is little to compare during the run; it must survive, and no voice may be
// lost.
TEST(AudioMixerTest, PlayStopAndDestroyWhileAnotherThreadPulls) {
    NullOutput output;
    std::atomic<bool> done{false};
    std::thread puller([&] {
        std::vector<float> buffer(2 * 64);
        while (!done.load()) output.mixer().render(buffer.data(), 64);
    });
    std::vector<std::unique_ptr<AudioPlayer>> players(AudioMixer::voiceCount);
    auto shortWave = waveOf(std::vector<WinterWave::Frame>(300, {0.1, 0.1}));
    // A fixed start gives the same sequence of actions in each run, though not the same timing
    // between the threads.
    std::uint64_t state = 1;
    for (int round = 0; round < 20000; ++round) {
        // Unsigned overflow wraps, as this generator needs. The choices below use high bits
        // because the low ones repeat after short periods.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        auto& p = players[(state >> 33) % players.size()];
        switch ((state >> 40) % 5) {
        case 0:
            // The new player is made before the old one is released. With all sixteen voices
            // taken, make() returns null and the slot becomes empty, so the other actions test p
            // first.
            p = AudioPlayer::make(output, (state >> 50) % 2 ? shortWave : popWave());
            break;
        case 1:
            if (p) p->play();
            break;
        case 2:
            if (p) p->stop();
            break;
        case 3:
            if (p) p->setVolume(0.3f, 0.01);
            break;
        case 4:
            p.reset();
            break;
        }
        if (round % 64 == 0) std::this_thread::yield();
    }
    // The players go while the puller is still rendering, so this also exercises release under
    // load. The join must come before the output and the flag go out of scope.
    players.clear();
    done = true;
    puller.join();
    // Every voice came back: sixteen new players can be made.
    for (int i = 0; i < AudioMixer::voiceCount; ++i) players.push_back(AudioPlayer::make(output, shortWave));
    for (auto& p : players) EXPECT_NE(p, nullptr);
}

TEST(AudioMixerTest, APacedOutputEndsSoundsInRealTime) {
    NullOutput output(NullOutput::Mode::paced);
    auto p = AudioPlayer::make(output, popWave()); // 0.18 s
    const auto start = std::chrono::steady_clock::now();
    p->play();
    // The limit turns a sound that never ends into a failed check instead of a hang.
    while (p->isPlaying() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(p->isPlaying());
    // Slightly under the 0.18 s of the pop, to allow for the steps in which a paced output
    // advances. The upper bound is loose for busy machines.
    EXPECT_GE(took, 0.17);
    EXPECT_LT(took, 1.0);
    p->play(); // and again
    EXPECT_TRUE(p->isPlaying());
}

} // namespace
} // namespace kestrove
