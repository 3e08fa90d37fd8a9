/*
 * Checks the sound synthesis from single samples up to finished files. Layers are added into a
 * buffer of stereo frames in double precision, and encoding turns that buffer into a 44-byte
 * header followed by 16-bit samples at 22,050 Hz. The tests look at both stages: small buffers
 * built by hand for padding, panning, release and cancellation, and whole cues for length, peak
 * and exact bytes. Finished cues are rendered once and shared, which also makes them the reference
 * for repeated and parallel renders.
 */
#include "sound/WinterWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <thread>

namespace kestrove {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Channel 0 is left and 1 is right. Frame 74 on the right is at 44 + 296 + 2 = 342. The caller
// keeps the frame below frameCount().
std::int16_t sampleAt(const Bytes& wav, std::size_t frame, int channel) {
    std::size_t at = 44 + 4 * frame + 2 * channel;
    return static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8);
}

// Needs at least the 44 header bytes, since the subtraction is unsigned and would wrap.
std::size_t frameCount(const Bytes& wav) {
    return (wav.size() - 44) / 4;
}

// The largest |sample| / 32767, and where.
struct Peak {
    double value = 0;
    std::size_t frame = 0;
    int channel = 0;
    std::int16_t sample = 0;
};
// Only a strictly larger value replaces the peak, so among equals the earliest frame wins, and
// left before right. A silent wave returns the defaults.
Peak peakOf(const Bytes& wav) {
    Peak p;
    for (std::size_t f = 0; f < frameCount(wav); ++f) {
        for (int c = 0; c < 2; ++c) {
            std::int16_t s = sampleAt(wav, f, c);
            if (std::abs(s) / 32767.0 > p.value) p = {std::abs(s) / 32767.0, f, c, s};
        }
    }
    return p;
}

// Two digits for each byte plus the terminator fill the buffer exactly. The count must not exceed
// the number of bytes.
std::string hex(const Bytes& bytes, std::size_t count) {
    std::string out;
    char buffer[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        out += buffer;
    }
    return out;
}

// The first call renders the cues; later calls, from any test, return the same map. Initialising a
// local static is thread-safe.
const std::map<std::string, Bytes>& rendered() {
    static const std::map<std::string, Bytes> all = [] {
        std::map<std::string, Bytes> m;
        for (auto key : WinterWave::cues) m[std::string(key)] = *WinterWave::render(key);
        return m;
    }();
    return all;
}

TEST(WinterWaveTest, EveryCueHasItsLengthAndPeak) {
    struct Case {
        const char* key;
        std::size_t frames;
        double peak; // the mix buffer's largest |value|, as an independent reading of the recipes found it
    };
    const Case cases[] = {
        {"sleigh", 24916, 0.1297}, {"gift", 35059, 0.2069}, {"pop", 3969, 0.1598},
        {"build", 22204, 0.1728},  {"plow", 20175, 0.1313}, {"freeze", 26018, 0.1467},
        {"lift", 27539, 0.1513},   {"roar", 9922, 0.1728},  {"swat", 8378, 0.1867},
        {"whoosh", 3968, 0.1279},  {"tick", 2646, 0.0971},  {"crackle", 12788, 0.1560},
    };
    // Stops the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(std::size(cases), WinterWave::cues.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(WinterWave::cues[i], c.key);
        const Bytes& wav = rendered().at(c.key);
        ASSERT_EQ(wav.size(), 44 + 4 * c.frames) << c.key;
        WinterWave w;
        // Composes without encoding, to see the peak before it is rounded to 16 bits.
        ASSERT_TRUE(w.compose(c.key));
        double peak = 0;
        for (const auto& f : w.frames) peak = std::max({peak, std::abs(f.left), std::abs(f.right)});
        // Half a unit of the table's fourth decimal.
        EXPECT_NEAR(peak, c.peak, 0.00005) << c.key;
        // Encoding cuts fractions off towards zero, so the file can never be louder than the mix
        // it came from.
        EXPECT_LE(peakOf(wav).value, peak) << c.key;
    }
    Peak gift = peakOf(rendered().at("gift"));
    EXPECT_EQ(gift.frame, 4495u);
    EXPECT_EQ(gift.channel, 0);
    EXPECT_EQ(gift.sample, -6780);
}

TEST(WinterWaveTest, PopIsTheKnownFile) {
    const Bytes& pop = rendered().at("pop");
    ASSERT_EQ(pop.size(), 15920u);
    // The two sizes follow from the length, low byte first: 283e0000 is 15912, the file without
    // its first 8 bytes, and 043e0000 is 15876, or 3969 frames of 4 bytes.
    EXPECT_EQ(hex(pop, 44),
              "52494646283e000057415645666d7420100000000100020022560000885801000400100064617461043e0000");
    const std::pair<std::size_t, std::int16_t> known[] = {{1, 8}, {10, 726}, {74, 5237}};
    for (auto [frame, value] : known) {
        EXPECT_EQ(sampleAt(pop, frame, 0), value) << frame;
        EXPECT_EQ(sampleAt(pop, frame, 1), value) << frame;
    }
    EXPECT_EQ(*WinterWave::render("pop"), pop); // the same bytes every time
}

TEST(WinterWaveTest, KeysWithoutARecipeGiveNothing) {
    // Keys must match exactly: neither case nor a trailing space is forgiven.
    for (auto key : {"", "fire", "Pop", "pop "}) EXPECT_FALSE(WinterWave::render(key).has_value()) << key;
}

TEST(WinterWaveTest, NoiseStartsByAdvancing) {
    // A generator that returned its value before advancing would give the same sequence one place
    // later, which these two values rule out.
    WinterWave::Noise noise{0};
    EXPECT_DOUBLE_EQ(noise.next(), -0.843582690693438);
    EXPECT_DOUBLE_EQ(noise.next(), -0.796602479647845);
}

TEST(WinterWaveTest, LayersPadAndRelease) {
    WinterWave w;
    // 0.01 s is 220.5 frames, cut to 220.
    w.layer(0.01, 0, 0, [](double) { return 1.0; }); // nothing to add, but the buffer reaches its start
    EXPECT_EQ(w.frames.size(), 220u);
    const std::size_t n = 1000;
    // The tiny addition keeps the product from falling just below 1000 and losing a frame. The
    // layer starts at frame 2205, so frames 220 to 2204 have to be filled with silence.
    w.layer(0.1, n / 22050.0 + 1e-9, 0, [](double) { return 1.0; }); // starts beyond the end: a silent gap
    const std::size_t o = 2205;
    ASSERT_EQ(w.frames.size(), o + n);
    for (std::size_t i = 0; i < o; ++i) ASSERT_EQ(w.frames[i].left, 0) << i;
    const double g = std::sqrt(0.5);
    EXPECT_DOUBLE_EQ(w.frames[o].left, g);
    EXPECT_DOUBLE_EQ(w.frames[o + n - 87].left, g); // the release starts after this frame
    // Over the last 86 frames the gain is (n - 1 - i) / 86 for frame i of the layer: 85 / 86 at n
    // - 86, 1 / 86 at n - 2 and 0 at the last frame, so a layer ends without a click.
    EXPECT_DOUBLE_EQ(w.frames[o + n - 86].right, 85.0 / 86 * g);
    EXPECT_DOUBLE_EQ(w.frames[o + n - 2].left, 1.0 / 86 * g);
    EXPECT_EQ(w.frames[o + n - 1].left, 0);
    EXPECT_EQ(w.frames[o + n - 1].right, 0);

    // An equal-power pan, and layers mixed by addition.
    WinterWave p;
    p.layer(0, 0.01, -0.6, [](double) { return 0.5; });
    p.layer(0, 0.01, -0.6, [](double) { return 0.5; });
    // Left is scaled by the root of (1 - pan) / 2 and right by the root of (1 + pan) / 2: for -0.6
    // these are 0.8 and 0.2, whose sum stays 1. The 2 comes from the two equal layers.
    EXPECT_DOUBLE_EQ(p.frames[0].left, 2 * 0.5 * std::sqrt(0.8));
    EXPECT_DOUBLE_EQ(p.frames[0].right, 2 * 0.5 * std::sqrt(0.2));
}

TEST(WinterWaveTest, FaultyLayersAddNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double start, duration, pan;
    };
    for (Case c : {Case{-0.1, 0.1, 0}, Case{0, -0.1, 0}, Case{0, 0.1, 1.5}, Case{0, 0.1, -1.01},
                   Case{nan, 0.1, 0}, Case{0, 0.1, nan}, Case{0, INFINITY, 0}}) {
        WinterWave w;
        w.layer(c.start, c.duration, c.pan, [](double) { return 0.1; });
        w.brush(c.start, c.duration, c.pan, 0.3, 0.1);
        // Empty also means no padding, unlike a layer of length 0, which still extends the buffer
        // to its start.
        EXPECT_TRUE(w.frames.empty()) << c.start << " " << c.duration << " " << c.pan;
    }
}

TEST(WinterWaveTest, SamplesBecomeSixteenBits) {
    // Values are limited to -1..1, multiplied by 32767 and cut towards zero: 0.5 gives 16383.5 and
    // so 16383. The negative limit is -32767, not -32768, and NaN comes out as full scale.
    const std::pair<double, std::int16_t> cases[] = {
        {1, 32767},       {1.5, 32767}, {-1, -32767},   {-3, -32767}, {0.5, 16383}, {std::nan(""), 32767},
        {0.99999, 32766}, {0, 0},       {-0.5, -16383}, {1e-9, 0},
    };
    std::vector<WinterWave::Frame> frames;
    for (auto [x, pcm] : cases) {
        EXPECT_EQ(WinterWave::pcm(x), pcm) << x;
        // The right channel gets the opposite sign, so swapped channels would be noticed.
        frames.push_back({x, -x});
    }
    auto wav = WinterWave::encode(frames, [] { return false; });
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->size(), 44 + 4 * frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(sampleAt(*wav, i, 0), WinterWave::pcm(frames[i].left));
        EXPECT_EQ(sampleAt(*wav, i, 1), WinterWave::pcm(frames[i].right));
    }
}

TEST(WinterWaveTest, CancellationGivesNothing) {
    std::stop_source before;
    before.request_stop();
    EXPECT_FALSE(WinterWave::render("gift", before.get_token()));

    // Mid-layer: stopped at the next 2048th frame; later layers add nothing.
    std::stop_source midLayer;
    WinterWave w(midLayer.get_token());
    int calls = 0;
    w.layer(0, 1, 0, [&](double) {
        if (++calls == 100) midLayer.request_stop();
        return 0.25;
    });
    // The stop is requested in call 100, but the layer only looks every 2048 frames and finishes
    // the block it is in.
    EXPECT_EQ(calls, 2048);
    EXPECT_EQ(w.frames.size(), 22050u); // padded before it began
    EXPECT_EQ(w.frames[2048].left, 0);
    // Would have stretched the buffer past 2 s if it had run.
    w.layer(2, 0.1, 0, [](double) { return 0.25; });
    EXPECT_EQ(w.frames.size(), 22050u);

    // Mid-encoding: asked before frames 0, 2048 and 4096; the third answer stops it.
    std::vector<WinterWave::Frame> frames(10000, {0.1, 0.1});
    int polls = 0;
    EXPECT_FALSE(WinterWave::encode(frames, [&] { return ++polls == 3; }));
    EXPECT_EQ(polls, 3);
    polls = 0;
    // 10000 frames are polled before 0, 2048, 4096, 6144 and 8192. That is five times, so the
    // answer is never yes and the encoding completes.
    EXPECT_TRUE(WinterWave::encode(frames, [&] { return ++polls > 5; }));
    EXPECT_EQ(polls, 5);
}

TEST(WinterWaveTest, RendersRunSideBySide) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never moves and each thread writes only to its
    // own map.
    std::vector<std::map<std::string, Bytes>> results(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&results, t] {
            for (std::size_t i = 0; i < WinterWave::cues.size(); ++i) {
                // Each thread starts one cue further on, so different recipes run at the same
                // time. State shared between renders would change some bytes.
                auto key = WinterWave::cues[(i + t) % WinterWave::cues.size()];
                results[t][std::string(key)] = *WinterWave::render(key);
            }
        });
    }
    for (auto& t : threads) t.join();
    // Read only after the joins. Each map must equal the shared reference byte for byte.
    for (const auto& r : results) EXPECT_EQ(r, rendered());
}

} // namespace
} // namespace kestrove
