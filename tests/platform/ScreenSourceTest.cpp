#include <gtest/gtest.h>

#include "platform/screens/ScreenSource.h"

using namespace kestrove;

TEST(ScreenSource, IdentifiersUseTheSerialWhenThereIsOneAndStayUnique) {
    CGRect f(0, 0, 1920, 1080);
    std::vector<ScreenInfo> screens = {
        {"DP-1", "Dell", "U2720Q", "ABC123", f},
        {"DP-2", "Dell", "U2720Q", "XYZ789", f}, // the same model, another serial
        {"HDMI-1", "Acme", "Panel", "", f},      // no serial: the output
        {"HDMI-2", "Acme", "Panel", "", f},      // an identical monitor on another output
        {"DP-3", "Dell", "U2720Q", "ABC123", f}, // a monitor that repeats another's serial
        {"eDP\n-1", "", "", "  \t ", f},         // blanks are no serial; control characters go
    };
    std::vector<std::string> expected = {
        "edid:Dell/U2720Q/ABC123", "edid:Dell/U2720Q/XYZ789",   "output:HDMI-1",
        "output:HDMI-2",           "edid:Dell/U2720Q/ABC123#2", "output:eDP -1",
    };
    EXPECT_EQ(kestroveIDs(screens), expected);
    EXPECT_EQ(kestroveID(screens[0]), "edid:Dell/U2720Q/ABC123") << "the same monitor keeps its identifier";
}

TEST(ScreenSource, LabelsAndCleanText) {
    CGRect f;
    EXPECT_EQ((ScreenInfo{"DP-1", "Dell", "U2720Q", "", f}.label()), "Dell U2720Q");
    EXPECT_EQ((ScreenInfo{"DP-1", "Dell", "Dell U2720Q", "", f}.label()), "Dell U2720Q");
    EXPECT_EQ((ScreenInfo{"DP-1", "", "", "", f}.label()), "DP-1");
    // EDID's maker is the vendor's registered name, its model the monitor's own: not the maker twice.
    EXPECT_EQ((ScreenInfo{"DP-1", "Dell Inc.", "DELL U2720Q", "", f}.label()), "DELL U2720Q");
    // Qt 6.4 reads the line feed that ends a short EDID name as a dash.
    EXPECT_EQ((ScreenInfo{"DP-1", "Dell Inc.", "DELL U2720Q-", "", f}.label()), "DELL U2720Q");
    EXPECT_EQ((ScreenInfo{"DP-1", "Acme", "Wide-", "", f}.label()), "Acme Wide");
    EXPECT_EQ((ScreenInfo{"HDMI-1", "Goldstar Company Ltd", "LG HDR 4K", "", f}.label()),
              "Goldstar Company Ltd LG HDR 4K");
    // A laptop's panel without a name of its own.
    for (const char* output : {"eDP-1", "eDP1", "LVDS-1", "DSI-1"})
        EXPECT_EQ((ScreenInfo{output, "", "", "", f}.label()), "Built-in display") << output;
    EXPECT_EQ((ScreenInfo{"eDP-1", "BOE", "NE135FBM-N41", "", f}.label()), "BOE NE135FBM-N41");
    EXPECT_EQ(cleanText(std::string(100, 'a'), 64).size(), 64u);
    EXPECT_EQ(cleanText("\xc3\xa9\xc3\xa9", 3), "\xc3\xa9") << "never cuts a character in half";
}
