/*
 * Checks that text is read as a number in full or not at all, whatever the process locale.
 * Overflow is no failure: decimals become infinite and whole numbers stop at the 64-bit limits, so
 * clampMinutes can still bring them into range.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "settings/TextNumbers.h"

using namespace kestrove;

TEST(TextNumbers, ReadTheSameInEveryLocale) {
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // a decimal comma, where installed
    EXPECT_EQ(readNumber("0.5"), 0.5);
    EXPECT_EQ(readNumber(" 1.7 "), 1.7);
    EXPECT_EQ(readNumber("+2"), 2.0);
    EXPECT_EQ(readNumber("-1e2"), -100.0);
    EXPECT_EQ(readNumber("1e999"), std::numeric_limits<double>::infinity());
    for (const char* bad : {"", "0,5", "snow", "1.2.3", "0x10", "1 2"})
        EXPECT_EQ(readNumber(bad), std::nullopt) << bad;

    EXPECT_EQ(readWholeNumber("-5"), -5);
    EXPECT_EQ(readWholeNumber("+15"), 15);
    EXPECT_EQ(readWholeNumber("99999999999999999999999"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(readWholeNumber("-99999999999999999999999"), std::numeric_limits<std::int64_t>::min());
    for (const char* bad : {"", "-", "1.5", "3m", "1e3"})
        EXPECT_EQ(readWholeNumber(bad), std::nullopt) << bad;
    EXPECT_EQ(clampMinutes(*readWholeNumber("99999999999999999999999")), 1440);
    EXPECT_EQ(clampMinutes(-5), 0);
    // The locale belongs to the whole process and would carry over into later tests.
    std::setlocale(LC_ALL, "C");
}
