/*
 * Checks which scene the local clock and date select, and which index, stored name and dressing
 * belong to each scene. In the first table the holiday evenings override the plain hour bands. The
 * second test reads several arrays with one index, so their order has to agree.
 */
#include <gtest/gtest.h>

#include "world/HolidayScene.h"

using namespace kestrove;

TEST(HolidayScene, LocalSceneByDateAndHour) {
    struct Case {
        // Same order as the arguments of holiday::local; the failure message below prints the day
        // before the month.
        int hour, month, day;
        HolidayScene want;
    } cases[] = {
        {16, 12, 24, HolidayScene::village}, // 15 to 17 by the hour
        {20, 12, 24, HolidayScene::village}, // Christmas Eve from 17:00
        {17, 12, 24, HolidayScene::village}, {20, 12, 23, HolidayScene::cocoa},
        {20, 12, 31, HolidayScene::village}, // New Year's Eve from 18:00
        {17, 12, 31, HolidayScene::village}, // still 15 to 17
        {20, 12, 30, HolidayScene::cocoa},   {0, 1, 1, HolidayScene::village},
        {1, 1, 1, HolidayScene::globe},      {0, 1, 2, HolidayScene::globe},
        {5, 3, 10, HolidayScene::globe},     {6, 3, 10, HolidayScene::express},
        {8, 3, 10, HolidayScene::express},   {9, 3, 10, HolidayScene::robin},
        {14, 3, 10, HolidayScene::robin},    {15, 3, 10, HolidayScene::village},
        {18, 3, 10, HolidayScene::cocoa},    {22, 3, 10, HolidayScene::cocoa},
        {23, 3, 10, HolidayScene::globe},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(holiday::local(c.hour, c.month, c.day), c.want)
            << c.day << "/" << c.month << " " << c.hour << ":00";
    }
}

TEST(HolidayScene, StoredStringsIndicesAndDressing) {
    // Listed by index: all[i] must have index i, so reordering the scenes means changing this list
    // and both arrays below.
    const HolidayScene all[] = {HolidayScene::village, HolidayScene::robin, HolidayScene::express,
                                HolidayScene::cocoa, HolidayScene::globe};
    const char* names[] = {"village", "robin", "express", "cocoa", "globe"};
    // Not derivable from the index: robin at 1 uses 3 and express at 2 uses 2.
    const int wallpapers[] = {0, 3, 2, 4, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(index(all[i]), i);
        EXPECT_EQ(toString(all[i]), names[i]);
        EXPECT_EQ(holidaySceneFromString(names[i]), all[i]);
        EXPECT_EQ(holiday::dressing(all[i]).wallpaper, wallpapers[i]);
    }
    // Names are matched by exact case, and an unknown one gives an empty result, not a fallback
    // scene.
    EXPECT_FALSE(holidaySceneFromString("Village"));
    EXPECT_FALSE(holidaySceneFromString("snow"));
    EXPECT_EQ(holiday::dressing(HolidayScene::globe).wind, -0.05);
    EXPECT_EQ(holiday::newYearDressing.wallpaper, 6);
    EXPECT_EQ(holiday::newYearDressing.snowfall, 0.7);
}
