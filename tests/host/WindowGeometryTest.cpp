/*
 * Checks how a front-to-back list of windows becomes shelves, occluders and the covered flag of
 * one display. Windows come in with y running down from the top of the primary display, while the
 * results are in points of the display with y running up from its bottom, so many expected numbers
 * are the flipped form of the input. The floor is expected as the first shelf, followed by a dock
 * if there is one, and then the windows.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/WindowGeometry.h"

using namespace kestrove;
using Window = WindowGeometry::Window;

namespace {

constexpr CGFloat W = 2560, H = 1440;
const CGRect display(0, 0, W, H);

// A window by its window-list rectangle (y down from the display's top).
Window win(uint64_t id, CGFloat x, CGFloat y, CGFloat w, CGFloat h, bool collect = true) {
    // The three flags are dock, menu bar and whether snow may collect on the window.
    return Window{id, CGRect(x, y, w, h), false, false, collect};
}
Window dock(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    // The window has id 9, but its shelf is looked up as 1: the floor is shelf 0 and the dock
    // shelf 1, whatever the id of the window.
    return Window{9, CGRect(x, y, w, h), true, false, false};
}

// Returns a pointer into s, so s must outlive it, or null if no shelf has the id.
const Shelf* find(const WindowGeometry::Snapshot& s, uint64_t id) {
    for (const Shelf& shelf : s.shelves)
        if (shelf.id == id) return &shelf;
    return nullptr;
}

// Empty spans mean a shelf that exists but has no free stretch, which differs from having no
// shelf. zIndex counts the occluders in front of the shelf.
struct Case {
    std::string name;
    std::vector<Window> windows;
    uint64_t shelf;
    std::optional<std::vector<ClosedRange>> spans; // none: no such shelf
    int zIndex;
};

} // namespace

TEST(WindowGeometry, LayoutCases) {
    std::vector<Window> many;
    // These lie far below the strip of window 7 and do not collect, so all they do is use up the
    // 64 occluders. Window 99 finds no room among them, yet it must still cut the stretch from
    // 2000 to 2100 out of the shelf behind it.
    for (uint64_t i = 0; i < 64; ++i) many.push_back(win(100 + i, 10, 1000, 100, 50, false));
    many.push_back(win(99, 2000, 100, 100, 50, false)); // the 65th, over the strip of the window behind
    many.push_back(win(7, 1950, 120, 1100, 400));

    // A window shelf is set in by 8 points at each end and a dock by 5: x 200 and width 400 give
    // 208 to 592. Windows in front cut pieces out if they reach the strip above the top edge. In
    // the sliver case 108 to 492 is covered up to 491, and the 1 point left is dropped. The dock
    // off centre has its middle at 1330 where the display has 1280, so it gets no shelf.
    const std::vector<Case> cases = {
        {"covered strip", {win(2, 100, 100, 800, 600), win(3, 200, 110, 400, 300)}, 3, {{}}, 1},
        {"below the front window",
         {win(2, 100, 100, 800, 600), win(3, 200, 720, 400, 300)},
         3,
         {{{208, 592}}},
         1},
        {"sliver under 3 points", {win(2, 0, 80, 491, 600), win(3, 100, 90, 400, 300)}, 3, {{}}, 1},
        {"both pieces kept",
         {win(2, 250, 80, 100, 600), win(3, 100, 90, 400, 300)},
         3,
         {{{108, 250}, {350, 492}}},
         1},
        {"clipped to the display", {win(2, -50, 100, 300, 200)}, 2, {{{0, 242}}}, 0},
        {"right edge off the display", {win(2, 2400, 100, 300, 200)}, 2, {{{2408, W}}}, 0},
        {"top above the display", {win(2, 100, -20, 300, 200)}, 2, {{}}, 0},
        {"not collecting", {win(2, 100, 100, 300, 200, false)}, 2, std::nullopt, 0},
        {"65th window clips without an occluder", many, 7, {{{1958, 2000}, {2100, W}}}, 64},
        {"bottom dock", {dock(680, 1370, 1200, 70), win(2, 100, 100, 300, 200)}, 1, {{{685, 1875}}}, 0},
        {"dock behind a window",
         {win(2, 100, 100, 300, 200), dock(680, 1370, 1200, 70)},
         1,
         {{{685, 1875}}},
         1},
        {"dock off centre", {dock(730, 1370, 1200, 70)}, 1, std::nullopt, 0},
        {"side dock", {dock(0, 270, 80, 900)}, 1, {{{5, 75}}}, 0},
        {"full-width panel is no dock", {dock(0, 1410, W, 30)}, 1, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = WindowGeometry::layout(c.windows, display, H);
        ASSERT_EQ(s.shelves.front().id, 0u);
        const Shelf* shelf = find(s, c.shelf);
        ASSERT_EQ(shelf != nullptr, c.spans.has_value());
        // A case without a shelf ends here, since the checks below read through the pointer.
        if (!shelf) continue;
        EXPECT_EQ(shelf->spans, *c.spans);
        EXPECT_EQ(shelf->zIndex, c.zIndex);
        // The floor lies behind all occluders, so its zIndex equals their number.
        EXPECT_EQ(s.shelves.front().zIndex, static_cast<int>(s.occluders.size()));
        EXPECT_LE(s.occluders.size(), 64u);
        if (shelf->kind == ShelfKind::dock) {
            EXPECT_EQ(s.shelves[1].id, 1u);
        }
    }
}

TEST(WindowGeometry, FloorShelvesAndOccludersInDisplayPoints) {
    const auto empty = WindowGeometry::layout({}, display, H);
    ASSERT_EQ(empty.shelves.size(), 1u);
    EXPECT_EQ(empty.shelves[0].spans, (std::vector<ClosedRange>{{0, W}}));
    EXPECT_EQ(empty.shelves[0].zIndex, 0);
    EXPECT_TRUE(empty.occluders.empty());

    // A second display to the right of the primary, 1000 points tall, top aligned with the primary's top.
    const CGRect right(W, H - 1000, 1920, 1000);
    const Window menu{5, CGRect(W, 0, 1920, 28), false, true, false};
    const auto s = WindowGeometry::layout({menu, win(4, W + 100, 200, 400, 300)}, right, H);
    ASSERT_EQ(s.shelves.size(), 2u);
    const Shelf& top = s.shelves[1];
    EXPECT_EQ(top.kind, ShelfKind::window);
    // x loses the display's origin, W + 100 - W = 100. The top edge is 200 below the display's
    // top, so y is 1000 - 200 = 800, and the bottom edge of the bounds lies at 800 - 300 = 500.
    EXPECT_EQ(top.x, 100);
    EXPECT_EQ(top.y, 800);
    EXPECT_EQ(top.width, 400);
    EXPECT_EQ(top.bounds, CGRect(100, 500, 400, 300));
    ASSERT_EQ(s.occluders.size(), 1u); // the menu bar is neither shelf nor occluder
    // An occluder is stored as its centre and half sizes: 100 + 200 = 300, 500 + 150 = 650, then
    // 200 and 150.
    EXPECT_EQ(s.occluders[0], (WindowGeometry::Occluder{300, 650, 200, 150}));
    // A window on the other display only is left out.
    EXPECT_EQ(WindowGeometry::layout({win(4, 100, 200, 400, 300)}, right, H),
              WindowGeometry::layout({}, right, H));
}

// A bottom panel reserving 40 points: the floor lies on its top, and a Dock standing on it is a Dock.
TEST(WindowGeometry, TheFloorLiesOnABottomPanel) {
    const CGRect visible(0, 40, W, H - 40);
    EXPECT_EQ(WindowGeometry::floorHeight(display, visible), 40);
    EXPECT_EQ(WindowGeometry::floorHeight(display, display), 0);
    // A reservation of 900 points is capped: 0.32 * 1440 is 460.8, so 230 is the smaller value.
    EXPECT_EQ(WindowGeometry::floorHeight(display, CGRect(0, 900, W, H - 900)), std::min(0.32 * H, 230.0));
    EXPECT_EQ(WindowGeometry::floorHeight(display, CGRect(0, -20, W, H)), 0); // not a reservation

    const Window panel = dock(0, H - 40, W, 40);
    // 1080 + 200 = 1280 is the middle of the display, and the lower edge meets the top of the
    // panel. Both are needed for it to count as a dock.
    const Window plate = dock(1080, H - 40 - 60, 400, 60); // a Dock on top of the panel
    const auto s = WindowGeometry::layout({plate, panel, win(2, 100, 100, 300, 200)}, display, H, visible);
    EXPECT_EQ(s.shelves[0].y, 40);
    const Shelf* d = find(s, 1);
    ASSERT_TRUE(d);
    // 40 points of panel and 60 of dock.
    EXPECT_EQ(d->y, 100);
    EXPECT_EQ(d->spans, (std::vector<ClosedRange>{{1085, 1475}}));
    // No snow gathers on the floor where the Dock stands.
    EXPECT_EQ(s.shelves[0].spans, (std::vector<ClosedRange>{{0, 1080}, {1480, W}}));
    // The same Dock sitting on the bare bottom edge is no Dock once a panel raises the floor under it.
    const auto low = WindowGeometry::layout({dock(1080, H - 60, 400, 60)}, display, H, visible);
    EXPECT_FALSE(find(low, 1));
}

TEST(WindowGeometry, CoveredWhenWhatStandsInFrontHidesTheVisibleFrame) {
    const CGRect visible(0, 0, W, H - 28); // a 28-point top panel
    const Window topPanel{6, CGRect(0, 0, W, 28), false, true, false};
    // Takes the window by value, so the caller's window keeps its opacity.
    auto translucent = [](Window w) {
        w.opaque = false;
        return w;
    };
    struct Case {
        std::string name;
        std::vector<Window> windows;
        bool covered;
    };
    // The visible frame has to be hidden completely, but several windows may do it together. In
    // the gap case the left window ends at 1279 and the right one begins at 1280, and that point
    // is enough to fail. The window above the bottom panel ends at 28 + 1340 = 1368, just where
    // the panel begins, so nothing stays open.
    const std::vector<Case> cases = {
        {"nothing", {}, false},
        {"maximised beside the top panel", {topPanel, win(2, 0, 28, W, H - 28)}, true},
        {"maximised alone covers the visible frame", {win(2, 0, 28, W, H - 28)}, true},
        {"a translucent window shows what is behind", {translucent(win(2, 0, 0, W, H))}, false},
        {"two halves side by side", {win(2, 0, 28, W / 2, H - 28), win(3, W / 2, 0, W / 2, H)}, true},
        {"a one-point gap between them",
         {win(2, 0, 28, W / 2 - 1, H - 28), win(3, W / 2, 0, W / 2, H)},
         false},
        {"a window and a bottom panel over the rest",
         {win(2, 0, 28, W, H - 100), dock(0, H - 72, W, 72)},
         true},
        {"a strip left open", {win(2, 0, 28, W, H - 100)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowGeometry::layout(c.windows, display, H, visible).covered, c.covered);
    }
}
