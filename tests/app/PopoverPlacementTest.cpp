#include "app/PopoverPlacement.h"

#include <gtest/gtest.h>

namespace kestrove::testing {
namespace {

const QSize popover(296, 292);

TEST(PopoverPlacement, TouchesTheAnchorOnTheInteriorSideAndStaysOnScreen) {
    const PlacementScreen laptop{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)};
    const PlacementScreen bottomPanel{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 776)};
    const PlacementScreen topPanel{QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772)};
    const PlacementScreen leftPanel{QRect(0, 0, 1280, 800), QRect(40, 0, 1240, 800)};
    struct Case {
        const char* name;
        PlacementScreen screen;
        std::optional<QRect> tray;
        std::optional<QPoint> pointer;
        QPoint expected;
    } cases[] = {
        // Above a bottom-right tray, pulled in from the right edge.
        {"bottom right", laptop, QRect(1257, 777, 22, 22), QPoint(1260, 780), QPoint(984, 485)},
        {"bottom panel", bottomPanel, QRect(600, 778, 22, 22), std::nullopt, QPoint(462, 484)},
        // Below a tray at the top, centred on it.
        {"top panel", topPanel, QRect(700, 3, 22, 22), std::nullopt, QPoint(562, 28)},
        // Beside a tray on a left vertical panel, centred on it.
        {"left panel", leftPanel, QRect(9, 400, 22, 22), std::nullopt, QPoint(40, 264)},
        {"right edge", laptop, QRect(1258, 300, 22, 22), std::nullopt, QPoint(962, 164)},
        // A tray that reports nothing, or nothing on a screen: the pointer.
        {"pointer", laptop, std::nullopt, QPoint(1200, 790), QPoint(984, 498)},
        {"empty tray", laptop, QRect(), QPoint(640, 5), QPoint(492, 6)},
        {"tray off screen", laptop, QRect(5000, 5000, 22, 22), QPoint(640, 5), QPoint(492, 6)},
        // Neither: the available top-right corner.
        {"no anchor", topPanel, std::nullopt, std::nullopt, QPoint(984, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto place = placePopover(c.tray, c.pointer, {c.screen}, 0, popover);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->topLeft, c.expected);
        EXPECT_TRUE(c.screen.available.contains(QRect(place->topLeft, popover)));
    }
}

TEST(PopoverPlacement, AScreenSmallerThanThePopoverPinsItTopLeft) {
    const PlacementScreen tiny{QRect(100, 50, 200, 150), QRect(100, 50, 200, 150)};
    for (auto tray : {QRect(280, 180, 16, 16), QRect(100, 50, 16, 16)}) {
        const auto place = placePopover(tray, std::nullopt, {tiny}, 0, popover);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->topLeft, QPoint(100, 50));
    }
}

TEST(PopoverPlacement, TheScreenHoldingTheAnchorElseThePointersElseThePrimary) {
    const std::vector<PlacementScreen> two{{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)},
                                           {QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1050)}};
    auto place = placePopover(QRect(3100, 1054, 24, 24), QPoint(10, 10), two, 0, popover);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->screen, 1);
    EXPECT_EQ(place->topLeft, QPoint(3200 - 296, 1050 - 292)); // above the tray, inside the panel's strut

    place = placePopover(std::nullopt, QPoint(1500, 500), two, 0, popover);
    EXPECT_EQ(place->screen, 1);
    // A pointer on no screen: the primary's corner.
    place = placePopover(std::nullopt, QPoint(-500, -500), two, 1, popover);
    EXPECT_EQ(place->screen, 1);
    EXPECT_EQ(place->topLeft, QPoint(3200 - 296, 0));
    EXPECT_EQ(placePopover(QRect(10, 10, 22, 22), QPoint(10, 10), {}, 0, popover), std::nullopt);
}

} // namespace
} // namespace kestrove::testing
