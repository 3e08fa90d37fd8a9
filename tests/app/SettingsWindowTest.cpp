/*
 * Checks which saved window frame is accepted when the settings window comes back, and where a
 * centred one goes. A frame is text holding four numbers: x, y, width and height. It must parse,
 * keep within the size limits and show enough of itself on one of the given screens; otherwise the
 * result is empty.
 */
#include "app/SettingsWindow.h"

#include <gtest/gtest.h>

namespace kestrove::testing {
namespace {

TEST(SettingsWindowFrame, OnlyASoundFrameOnACurrentScreenComesBack) {
    const std::vector<QRect> screens{QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1024)};
    struct Case {
        std::optional<std::string> text;
        std::optional<QRect> frame;
    } cases[] = {
        {"40 30 900 700", QRect(40, 30, 900, 700)},
        {"2000 100 816 680", QRect(2000, 100, 816, 680)}, // on the second screen
        {"1800 900 816 680", QRect(1800, 900, 816, 680)}, // 120 × 150 on the first, 816 × 124 on the second
        {"1760 960 816 680", std::nullopt},               // 160 × 90 and 816 × 64: too little of it shows
        {"5000 100 816 680", std::nullopt},               // a display that was unplugged
        {"-900 -700 900 700", std::nullopt},
        {"nan 30 900 700", std::nullopt},
        {"40 30 inf 700", std::nullopt},
        {"1e9 30 900 700", std::nullopt},
        {"40 30 1e9 700", std::nullopt},
        {"40 30 789 700", std::nullopt}, // below the minimum
        {"40 30 900 584", std::nullopt},
        {"40 30 16385 700", std::nullopt},
        {"40 30 900", std::nullopt},
        {"forty 30 900 700", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(SettingsWindow::restoredFrame(c.text, screens), c.frame);
    }
    // With no screens, even the frame accepted in the first row has nowhere to show.
    EXPECT_EQ(SettingsWindow::restoredFrame("40 30 900 700", {}), std::nullopt);
    // Half the spare room goes on each side: (1280 - 816) / 2 = 232 and (1024 - 680) / 2 = 172,
    // counted from the screen's own corner at x = 1920.
    EXPECT_EQ(SettingsWindow::centred(QRect(1920, 0, 1280, 1024)), QRect(1920 + 232, 172, 816, 680));
}

} // namespace
} // namespace kestrove::testing
