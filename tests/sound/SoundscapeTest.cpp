#include "sound/Soundscape.h"
#include "sound/BeatMeter.h"
#include "sound/WinterWave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrove {
namespace {

TEST(SoundscapeTest, VolumeAndFireFollowUpdate) {
    Soundscape s;
    EXPECT_EQ(s.master(), 0.0f);
    struct Case {
        bool enabled;
        double volume;
        bool fire;
        float master;
        bool fireOn;
    };
    const Case cases[] = {
        {true, 0.5, true, 0.5f, true},
        {true, 3.0, false, 1.0f, false}, // capped at 1
        {true, 0.25, true, 0.25f, true},
        {false, 0.5, true, 0.0f, false},
        {true, 0.7, false, 0.7f, false},
        {true, 0.0, true, 0.0f, false},
        {true, 0.7, false, 0.7f, false},
        {true, std::nan(""), false, 0.0f, false},
        {true, 0.7, false, 0.7f, false},
        {true, -1.0, false, 0.0f, false},
        {true, 0.7, false, 0.7f, false},
        {true, std::numeric_limits<double>::denorm_min(), false, 0.0f, false},
    };
    for (const Case& c : cases) {
        s.update(c.enabled, c.volume, c.fire);
        EXPECT_FLOAT_EQ(s.master(), c.master) << c.volume;
        EXPECT_EQ(s.fire(), c.fireOn) << c.volume;
    }
    s.update(true, 0.4, true);
    s.stop();
    s.stop(); // safe when nothing plays
    EXPECT_EQ(s.master(), 0.0f);
    EXPECT_FALSE(s.fire());
    s.request("pop"); // plays nothing, accepts anything
    s.request("fire");
}

TEST(SoundscapeTest, CuesAreTheTwelveKeys) {
    EXPECT_EQ(WinterWave::cues.size(), 12u);
    for (auto key : {"sleigh", "gift", "pop", "build", "plow", "freeze", "lift", "roar", "swat", "whoosh",
                     "tick", "crackle"})
        EXPECT_TRUE(WinterWave::isCue(key)) << key;
    EXPECT_FALSE(WinterWave::isCue("fire"));
    EXPECT_FALSE(WinterWave::isCue("Pop"));
}

TEST(SoundscapeTest, MeterStaysSilent) {
    BeatMeter m;
    bool failed = false;
    m.onFailure = [&](const std::string&) { failed = true; };
    m.start();
    EXPECT_EQ(m.level(), 0.0);
    m.stop();
    m.stop();
    EXPECT_EQ(m.level(), 0.0);
    EXPECT_FALSE(failed);
}

} // namespace
} // namespace kestrove
