#include "host/WorkFocus.h"

#include <gtest/gtest.h>

namespace kestrove {
namespace {

WorkFocus::Sample at(double now, std::uint32_t clicks, double keyIdle = 100, double idle = 0) {
    WorkFocus::Sample s;
    s.now = now;
    s.clicks = clicks;
    s.keyIdle = keyIdle;
    s.idle = idle;
    s.calmWhileWorking = true;
    return s;
}

TEST(WorkFocusTest, OneClickAfterQuietDoesNotCountASecondWithinTheWindowDoes) {
    WorkFocus f;
    ASSERT_TRUE(f.sample(at(10.0, 5), 0));
    f.sample(at(10.2, 6), 0); // one click after a quiet spell
    EXPECT_EQ(f.clickingUntil, 0);
    f.sample(at(11.0, 6), 0);
    f.sample(at(11.9, 7), 0); // the second within 1.8 s
    EXPECT_DOUBLE_EQ(f.clickingUntil, 11.9 + 2.2);

    WorkFocus late;
    late.sample(at(10.0, 5), 0);
    late.sample(at(10.2, 6), 0);
    late.sample(at(11.1, 6), 0);
    late.sample(at(12.05, 7), 0); // 1.85 s after the first
    EXPECT_EQ(late.clickingUntil, 0);
}

TEST(WorkFocusTest, TwoClicksInOneSampleCountAcrossTheCounterWrap) {
    WorkFocus f;
    f.sample(at(10.0, 0xFFFFFFFFu), 0);
    f.sample(at(10.2, 1u), 0); // advanced by 2 through the wrap
    EXPECT_DOUBLE_EQ(f.clickingUntil, 12.4);
}

TEST(WorkFocusTest, FocusRisesWhileWorkingFallsWhenAwayAndIsZeroWhenOff) {
    WorkFocus f;
    EXPECT_FALSE(f.sample(at(0.1, 0), 0)); // not due yet (0.16 s since 0)
    auto typing = f.sample(at(1.0, 0, 1.0), 0.5);
    ASSERT_TRUE(typing);
    EXPECT_DOUBLE_EQ(*typing, 0.5 + 0.35 * 0.4); // step capped at 0.4 s
    EXPECT_FALSE(f.sample(at(1.1, 0, 1.0), 0.5));
    auto away = f.sample(at(1.3, 0, 7, 9), 0.5);
    ASSERT_TRUE(away);
    EXPECT_NEAR(*away, 0.5 - 0.3 / 18, 1e-12);
    auto between = f.sample(at(1.6, 0, 4, 9), 0.5); // neither typing nor away long enough
    EXPECT_DOUBLE_EQ(*between, 0.5);
    auto off = at(2.0, 0, 1.0);
    off.calmWhileWorking = false;
    EXPECT_EQ(f.sample(off, 0.7), 0.0);
}

} // namespace
} // namespace kestrove
