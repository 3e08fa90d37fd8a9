/*
 * Checks the probe that reads the window list, filters it and keeps a snapshot for each display,
 * first through its plain functions and then as a running object. In the fixture the clock and the
 * scheduler stand still until a test moves them: a timer has to be fired, the read is made, and
 * its result is merged in a posted turn. Drag and pointer tests feed input in between, so they
 * decide which read, event or projection comes first. Windows are expected under their number plus
 * 2.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProbeFakes.h"
#include "host/WindowProbe.h"

using namespace kestrove;
using namespace kestrove::testing;
using Entry = WindowSource::Entry;
using Screen = DesktopInput::Screen;

namespace {

Entry entry(uint32_t number, CGRect r, int layer = 0, std::optional<double> alpha = std::nullopt,
            bool dock = false) {
    // The dock flag comes before alpha here, the other way round from the parameters.
    return Entry{number, r, layer, dock, alpha};
}

// The primary display 1600 × 1000 with a 28-point top panel, and a second one to its right.
const Screen primary{7, "A", CGRect(0, 0, 1600, 1000), CGRect(0, 0, 1600, 972), 0};
const Screen second{8, "B", CGRect(1600, 0, 1280, 1000), CGRect(1600, 0, 1280, 1000), 0};

// Uptime starts at 100 and moves when a test advances it, so the delays and deadlines can be
// compared exactly or almost so.
struct ProbeFixture : ::testing::Test {
    ManualClock clock{Date{}, 100};
    ManualScheduler scheduler;
    // Shared, because the probe reads from it while the test still scripts and gates it.
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    NullInput input;
    // Declared after the clock, the scheduler, the source and the input, so it is destroyed before
    // them.
    std::unique_ptr<WindowProbe> probe;
    std::vector<bool> changes;

    void SetUp() override {
        input.displays = {primary, second};
        probe = std::make_unique<WindowProbe>(clock, scheduler, source, input);
        // Records each call with its flag, so a test can check both how often the probe reported
        // and whether it called the change structural.
        probe->onChange = [this](bool structural) { changes.push_back(structural); };
    }
    void show(std::vector<Entry> entries, CGPoint pointer = {}) {
        source->set(WindowSource::Reading{std::move(entries), pointer});
    }
    // Runs the pending timer's read and its merge.
    void next() {
        // Firing the timer begins the read, and the result is not in the probe until the posted
        // turn has run. Checking between the two calls would see the old state.
        scheduler.fireAll();
        scheduler.turnWhenPosted(1);
    }
};

} // namespace

TEST(WindowProbeFilter, WhichWindowsCount) {
    struct Case {
        std::string name;
        Entry e;
        bool kept, collects, menuBar, dock;
    };
    const CGRect big(100, 100, 400, 300);
    const double inf = std::numeric_limits<double>::infinity();
    // Each rejected or demoted window lies just past one limit, so the case fails if that limit
    // moves. There are two stages: 15 wide, 11 high or alpha 0.08 drops a window, while 95 wide,
    // 64 high or alpha 0.3 keeps it as something that hides others but gathers no snow. A top
    // panel counts as the menu bar when it is wide and flat, so 119 wide or 65 high is too far
    // off. Infinite or huge rectangles are dropped before they can reach the geometry.
    const std::vector<Case> cases = {
        {"ordinary", entry(40, big), true, true, false, false},
        {"15 wide", entry(40, CGRect(0, 0, 15, 300)), false, false, false, false},
        {"11 high", entry(40, CGRect(0, 0, 300, 11)), false, false, false, false},
        {"alpha 0.08", entry(40, big, 0, 0.08), false, false, false, false},
        {"alpha 0.3", entry(40, big, 0, 0.3), true, false, false, false},
        {"64 high", entry(40, CGRect(0, 0, 300, 64)), true, false, false, false},
        {"95 wide", entry(40, CGRect(0, 0, 95, 300)), true, false, false, false},
        {"floating palette", entry(40, big, WindowSource::floatingLayer), true, false, false, false},
        {"menu bar", entry(40, CGRect(0, 0, 1600, 28), WindowSource::menuLayer), true, false, true, false},
        {"tall top panel", entry(40, CGRect(0, 0, 1600, 65), WindowSource::menuLayer), true, false, false,
         false},
        {"narrow top panel", entry(40, CGRect(0, 0, 119, 28), WindowSource::menuLayer), true, false, false,
         false},
        {"dock", entry(40, CGRect(400, 930, 800, 70), WindowSource::dockLayer, std::nullopt, true), true,
         false, false, true},
        {"other dock-level window", entry(40, big, WindowSource::dockLayer), false, false, false, false},
        {"desktop", entry(40, big, WindowSource::desktopLayer), false, false, false, false},
        {"own panel", entry(99, big, WindowSource::floatingLayer), false, false, false, false},
        {"own ordinary window stays", entry(41, big), true, true, false, false},
        {"infinite", entry(40, CGRect(inf, 0, 400, 300)), false, false, false, false},
        {"absurd size", entry(40, CGRect(0, 0, 1e9, 300)), false, false, false, false},
        {"NaN alpha counts as opaque", entry(40, big, 0, std::nan("")), true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is the set of the program's own window numbers, which is why the panel with that
        // number is left out.
        const auto out = WindowProbe::collect({c.e}, {99});
        ASSERT_EQ(out.size(), c.kept ? 1u : 0u);
        // Nothing was collected in this case, so out[0] would read past the end.
        if (!c.kept) continue;
        // The shift by 2 keeps the ids 0 and 1 free for the floor and the dock in the layout.
        EXPECT_EQ(out[0].id, uint64_t(c.e.number) + 2);
        EXPECT_EQ(out[0].canCollect, c.collects);
        EXPECT_EQ(out[0].isMenuBar, c.menuBar);
        EXPECT_EQ(out[0].isDock, c.dock);
    }
}

TEST(WindowProbeFilter, FullScreen) {
    using Window = WindowGeometry::Window;
    auto w = [](CGRect r, bool collect = true) { return Window{5, r, false, false, collect}; };
    const Window bar{3, CGRect(0, 0, 1600, 28), false, true, false};
    Screen notched = primary;
    // A copy of the primary that differs in its inset alone, so the last three cases compare the
    // same window with and without one.
    notched.topInset = 32;
    struct Case {
        std::string name;
        std::vector<Window> windows;
        Screen screen;
        bool full;
    };
    // The first window that collects decides, so a small ordinary window in front ends full
    // screen, while a palette is passed over. An edge may miss by 1 point but not by 2. Below an
    // inset of 32 a height of 968 fills the rest of the 1000 points, which counts as long as the
    // menu bar is not in the list.
    const std::vector<Case> cases = {
        {"covering", {w(CGRect(0, 0, 1600, 1000))}, primary, true},
        {"1 point short", {w(CGRect(1, 0, 1599, 1000))}, primary, true},
        {"2 points short", {w(CGRect(0, 0, 1600, 998))}, primary, false},
        {"a window in front decides",
         {w(CGRect(10, 10, 300, 300)), w(CGRect(0, 0, 1600, 1000))},
         primary,
         false},
        {"a palette in front does not",
         {w(CGRect(10, 10, 300, 300), false), w(CGRect(0, 0, 1600, 1000))},
         primary,
         true},
        {"on the other display", {w(CGRect(1600, 0, 1280, 1000))}, primary, false},
        {"below the inset, bar hidden", {w(CGRect(0, 32, 1600, 968))}, notched, true},
        {"below the inset, bar shown", {bar, w(CGRect(0, 32, 1600, 968))}, notched, false},
        {"below the inset without one", {w(CGRect(0, 32, 1600, 968))}, primary, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProbe::isFullScreen(c.windows, c.screen, 1000), c.full);
    }
}

TEST(WindowProbeFilter, NoSnowUnderTheTopPanel) {
    using Window = WindowGeometry::Window;
    // The visible frame ends 28 points below the top of the display. A window top at 20 is behind
    // the panel and gets no shelf, one at 40 does. Both windows still hide what is behind them.
    const auto s = WindowProbe::layout({Window{10, CGRect(0, 20, 400, 300), false, false, true},
                                        Window{11, CGRect(500, 40, 400, 300), false, false, true}},
                                       primary, 1000);
    ASSERT_EQ(s.shelves.size(), 2u); // floor and the lower window only
    EXPECT_EQ(s.shelves[1].id, 11u);
    EXPECT_EQ(s.occluders.size(), 2u);
}

TEST_F(ProbeFixture, ChangesAndStructuralFlag) {
    const CGRect r(100, 100, 400, 300);
    show({entry(5, r)});
    probe->start();
    scheduler.turnWhenPosted(1);
    EXPECT_EQ(changes, (std::vector<bool>{true})); // the first read
    // Snapshots are kept under the number of the display, 7 for the primary.
    ASSERT_TRUE(probe->snapshots().count(7));
    // The floor and the window. The second display has no window on it and so no occluder.
    EXPECT_EQ(probe->shelves(primary).size(), 2u);
    EXPECT_EQ(probe->occluders(second).size(), 0u);

    next(); // unchanged: no call
    show({entry(5, r.offsetBy(30, 0))});
    next(); // moved between reads: not structural
    show({entry(5, r.offsetBy(30, 0)), entry(6, CGRect(700, 200, 300, 300))});
    next(); // a new window
    // Four reads, three calls: the repeated reading made none, the move reported false and the new
    // window true.
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));

    show({entry(5, CGRect(0, 0, 1600, 1000)), entry(6, CGRect(700, 200, 300, 300))});
    next(); // resized to cover the display: full screen, and the set of ids is unchanged
    EXPECT_EQ(probe->fullScreens(), (std::set<uint32_t>{7}));
    EXPECT_EQ(changes.back(), true);

    probe->stop();
    EXPECT_TRUE(probe->snapshots().empty());
    EXPECT_TRUE(scheduler.pendingTimers() == 0);
    // Asking for shelves still works without a snapshot, so a caller need not know whether the
    // probe runs.
    EXPECT_EQ(probe->shelves(primary).size(), 1u); // the floor alone
}

TEST_F(ProbeFixture, ReadingRhythm) {
    show({entry(5, CGRect(100, 100, 400, 300))});
    probe->start();
    scheduler.turnWhenPosted(1);
    EXPECT_NEAR(scheduler.onlyDelay().value_or(-1), 1.0 / 30, 1e-9); // just changed
    // Long enough for the last change to count as over, which lets the delay grow from 1/30 to 0.1
    // s.
    clock.advance(0.2);
    next();
    EXPECT_NEAR(scheduler.onlyDelay().value_or(-1), 0.1, 1e-9); // still

    input.handlers.changed(); // an event: a read at once, its follow-up 0.01 s after
    scheduler.turnWhenPosted(1);
    EXPECT_NEAR(scheduler.onlyDelay().value_or(-1), 0.01, 1e-9);
    next();
    EXPECT_NEAR(scheduler.onlyDelay().value_or(-1), 1.0 / 30, 1e-9); // within 0.3 s of the event
    // Past the 0.3 s after the event, so the short delay that follows comes from the button and
    // not from the event.
    clock.advance(0.31);

    input.now.buttons = 1;
    next();
    EXPECT_NEAR(scheduler.onlyDelay().value_or(-1), 1.0 / 60, 1e-9); // left button down
    input.now.buttons = 0;
    // Lets the effect of the button fade, so that the slow delay of 0.1 s is the one measured
    // next.
    clock.advance(0.2);

    // The rhythm counts from the start of the read.
    source->gate(true);
    // The count has to be taken before the timer fires. Waiting for one more makes sure the read
    // has begun before the clock moves, or the 0.04 s might fall before its start.
    const int entered = source->entered;
    // next() cannot be used here: it would wait for a result that is held back behind the gate.
    scheduler.fireAll();
    source->awaitEntered(entered + 1);
    clock.advance(0.04);
    source->gate(false);
    scheduler.turnWhenPosted(1);
    // The read took 0.04 s of the 0.1 s, and what remains is the delay.
    EXPECT_NEAR(scheduler.onlyDelay().value_or(-1), 0.06, 1e-9);

    // A failed read changes nothing and retries after 0.25 s.
    source->set(std::nullopt);
    next();
    EXPECT_NEAR(scheduler.onlyDelay().value_or(-1), 0.25, 1e-9);
    // The window from the last good read is still there, so a failure does not empty the display
    // for a moment.
    EXPECT_EQ(probe->sampled().size(), 1u);
}

TEST_F(ProbeFixture, StaleReadDropped) {
    // Closed before start(), so the first read is sure to be under way when the event arrives.
    source->gate(true);
    source->enqueue(WindowSource::Reading{{entry(5, CGRect(100, 100, 400, 300))}, {}});
    source->enqueue(WindowSource::Reading{{entry(6, CGRect(700, 100, 400, 300))}, {}});
    probe->start();
    source->awaitEntered(1);
    const uint64_t before = probe->generation();
    input.handlers.changed(); // resample while the first read runs
    // The generation rises when a new sample is asked for, which marks the result of the read
    // still running as out of date.
    EXPECT_GT(probe->generation(), before);
    source->gate(false);
    // Two results are posted, the outdated one as well, and both have to be handled before the
    // checks.
    scheduler.turnWhenPosted(2);
    ASSERT_EQ(probe->sampled().size(), 1u);
    EXPECT_EQ(probe->sampled()[0].id, 8u); // only the second read counts
    EXPECT_EQ(changes.size(), 1u);

    // A read finishing after stop() is dropped too.
    source->gate(true);
    const int entered = source->entered;
    scheduler.fireAll();
    source->awaitEntered(entered + 1);
    probe->stop();
    source->gate(false);
    // The late result still arrives and has to be run, or the test would prove nothing. It must
    // neither fill the samples again nor set a new timer.
    scheduler.turnWhenPosted(1);
    EXPECT_TRUE(probe->sampled().empty());
    EXPECT_TRUE(scheduler.pendingTimers() == 0);
}

TEST_F(ProbeFixture, MovingAndSwitchingWindows) {
    show({entry(5, CGRect(100, 100, 400, 300)), entry(6, CGRect(700, 100, 400, 300))});
    probe->start();
    scheduler.turnWhenPosted(1);
    // The list runs from front to back, so the first entry is the front window: 5 + 2 = 7.
    EXPECT_EQ(probe->frontWindow(), 7u);
    // Two things change in one read: window 6 comes to the front, and window 5 moves by 10 points.
    // Each sets a deadline of its own, 1.6 s for the switch and 0.15 s for the movement.
    show({entry(6, CGRect(700, 100, 400, 300)), entry(5, CGRect(110, 100, 400, 300))});
    next();
    EXPECT_EQ(probe->frontWindow(), 8u);
    EXPECT_DOUBLE_EQ(probe->switchedUntil(), clock.uptime() + 1.6);
    EXPECT_DOUBLE_EQ(probe->windowMovingUntil(), clock.uptime() + 0.15);
}

TEST(WindowDrag, Vectors) {
    const CGRect o(100, 100, 400, 300);
    const CGPoint s{200, 110};
    struct Case {
        std::string name;
        CGRect before, now;
        CGPoint to;
        bool starts;
    };
    // A drag begins when the window has kept its size, had the pointer on it at the start, and
    // moved about as the pointer did. Being 2 points behind is accepted. Moving 60 where the
    // pointer moved 30, or to the right where it moved up, is not.
    const std::vector<Case> cases = {
        {"with the pointer", o, o.offsetBy(30, 0), {230, 110}, true},
        {"slightly behind", o, o.offsetBy(28, 1), {230, 110}, true},
        {"sideways to the pointer", o, o.offsetBy(30, 0), {200, 80}, false},
        {"twice as far", o, o.offsetBy(60, 0), {230, 110}, false},
        {"against the pointer", o, o.offsetBy(-30, 0), {230, 110}, false},
        {"resized", o, CGRect(130, 100, 390, 300), {230, 110}, false},
        {"pointer was elsewhere", o.offsetBy(500, 0), o.offsetBy(530, 0), {230, 110}, false},
        {"not moved", o, o, {230, 110}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = WindowDrag::started(7, c.before, c.now, s, c.to, 1.0);
        ASSERT_EQ(d.has_value(), c.starts);
        if (d) {
            EXPECT_EQ(*d, (WindowDrag{7, c.before, s, 1.0}));
        }
    }

    // Without a time the window is grabbed but has not moved yet. The checks below compare it with
    // `moving`, which differs in that time alone.
    const WindowDrag grabbed{7, o, s, std::nullopt};
    EXPECT_EQ(grabbed.continued(o, {260, 150}, 2.0), grabbed); // back at its grab place
    EXPECT_EQ(grabbed.continued(o.offsetBy(30, 0), {230, 110}, 2.0)->movedAt, 2.0);
    // The window went 30 to the right and the pointer 30 down. They are about 42 apart, too much
    // for a window that has yet to show that it follows.
    EXPECT_FALSE(grabbed.continued(o.offsetBy(30, 0), {200, 140}, 2.0));
    const WindowDrag moving{7, o, s, 1.0};
    // The same positions as in the check that ended `grabbed`. Here they are within the 120 points
    // allowed, so the drag goes on and takes the new time.
    EXPECT_EQ(moving.continued(o.offsetBy(30, 0), {200, 140}, 2.0)->movedAt,
              2.0);                                                      // lag tolerated once moving
    EXPECT_FALSE(moving.continued(o.offsetBy(200, 0), {200, 110}, 2.0)); // over 120 apart

    EXPECT_FALSE(grabbed.projected(o, {260, 110}, 1.01));
    // A projection is trusted for less than 0.05 s after the last movement seen: 1.04 works and
    // 1.05 does not.
    EXPECT_FALSE(moving.projected(o, {260, 110}, 1.05));
    // The window is placed by the pointer's way from the grab, 260 - 200 = 60, and not by where
    // the read saw it. In the next check that way is 300 points down, and the correction stops at
    // 120.
    EXPECT_EQ(moving.projected(o, {260, 110}, 1.04), o.offsetBy(60, 0));
    EXPECT_EQ(moving.projected(o, {200, 410}, 1.0), o.offsetBy(0, 120)); // correction capped
}

TEST_F(ProbeFixture, DragFollowsThePointerBetweenReads) {
    const CGRect r(100, 100, 400, 300);
    show({entry(5, r)}, {200, 110});
    probe->start();
    scheduler.turnWhenPosted(1);

    input.now.buttons = 1;
    // The event starts the drag at once from the last sampled rectangle, before any new read.
    input.handlers.mouse(DesktopInput::MouseEvent::leftDown, {200, 110});
    ASSERT_TRUE(probe->drag());
    EXPECT_FALSE(probe->drag()->movedAt);
    scheduler.turnWhenPosted(1);
    ASSERT_TRUE(probe->drag()); // unmoved: still grabbed

    clock.advance(0.02);
    // Taken before the read, since movedAt is expected to be the time of the read that saw the
    // window move.
    const double t = clock.uptime();
    show({entry(5, r.offsetBy(30, 0))}, {230, 110});
    next();
    ASSERT_TRUE(probe->drag());
    EXPECT_EQ(probe->drag()->movedAt, t);

    input.now.location = {260, 1000 - 110}; // screen coordinates, y up
    // The pointer is 60 to the right of the grab, so the shelf goes to 100 + 60 = 160, although
    // the last read had it at 130.
    probe->project(t + 0.02);
    EXPECT_EQ(probe->shelves(primary)[1].x, 160);
    EXPECT_EQ(probe->geometryTime(), t + 0.02);

    // The pointer is 100 above the grab, which would put the window's top at 0. It stops at 28,
    // the lower edge of the top panel.
    input.now.location = {260, 1000 - 10}; // pulled up against the top panel
    probe->project(t + 0.03);
    EXPECT_EQ(probe->sampled()[0].rect.minY(), 28);

    input.now.location = {400, 500};
    probe->project(t + 0.06); // 50 ms after the last read that saw it move: no projection
    EXPECT_EQ(probe->sampled()[0].rect.minY(), 28);

    // Releasing the button ends the drag directly, without waiting for a read.
    input.handlers.mouse(DesktopInput::MouseEvent::leftUp, {400, 500});
    EXPECT_FALSE(probe->drag());
}

TEST_F(ProbeFixture, WindowSlidingAwayFromThePointerIsNoDrag) {
    const CGRect r(100, 300, 400, 300);
    show({entry(5, r)}, {200, 310});
    probe->start();
    scheduler.turnWhenPosted(1);
    // The button is down but no press event is sent, so a drag could come only from comparing the
    // two reads. The window went right while the pointer went up, as in the sideways case of the
    // vectors.
    input.now.buttons = 1;
    show({entry(5, r.offsetBy(30, 0))}, {200, 280});
    next();
    EXPECT_FALSE(probe->drag());
}

namespace {

// One call of pointer(): the time in seconds after uptime 100, the input at that time, and the
// clicks expected from it.
struct Poll {
    double t;
    CGPoint at; // screen coordinates
    bool down;
    // On glass the count of presses replaces the button, which is why `down` stays false in those
    // cases.
    bool glass = false;
    uint32_t presses = 0;
    bool clicked = false, doubled = false;
};

} // namespace

TEST_F(ProbeFixture, ClicksAndDoubleClicks) {
    // `near` is about 3.6 points from p and still makes a double click, `far` is 6 points away and
    // does not. `off` lies on the second display.
    const CGPoint p{400, 400}, near{403, 402}, far{406, 400}, off{2000, 400};
    // A click is reported in the poll where the button goes down, not again while it is held. A
    // double click uses up its pair, so a third press 0.3 s later is single again. The slow pair
    // is 0.55 s apart, and the extra poll at 0.45 keeps it from being taken for a pause, after
    // which a press is not a click. On glass the first count is just a baseline, and a rise by 2
    // is a click and a double click at once.
    const std::vector<std::pair<std::string, std::vector<Poll>>> cases = {
        {"held over frames",
         {{0, p, false},
          {0.02, p, true, false, 0, true},
          {0.04, p, true},
          {0.06, p, true},
          {0.08, p, false}}},
        {"double then single",
         {{0, p, false},
          {0.1, p, true, false, 0, true},
          {0.2, p, false},
          {0.4, near, true, false, 0, true, true},
          {0.5, p, false},
          {0.7, p, true, false, 0, true}}},
        {"too far apart",
         {{0, p, false}, {0.1, p, true, false, 0, true}, {0.2, p, false}, {0.4, far, true, false, 0, true}}},
        {"too slow",
         {{0, p, false},
          {0.1, p, true, false, 0, true},
          {0.25, p, false},
          {0.45, p, false},
          {0.65, p, true, false, 0, true}}},
        {"entering the display", {{0, off, false}, {0.02, p, true}}},
        {"after a pause", {{0, p, false}, {0.3, p, true}}},
        {"on glass between polls",
         {{0, p, false, true, 10}, {0.02, p, false, true, 11, true}, {0.04, p, false, true, 11}}},
        {"on glass, two between polls", {{0, p, false, true, 10}, {0.02, p, false, true, 12, true, true}}},
        {"on glass, then a second",
         {{0, p, false, true, 10}, {0.02, p, false, true, 11, true}, {0.2, p, false, true, 12, true, true}}},
    };
    for (const auto& [name, polls] : cases) {
        SCOPED_TRACE(name);
        // Restarting clears the last press and the last poll. The clock goes back to 100 for each
        // case, so times left from the case before would lie in the future.
        probe->stop();
        probe->start();
        for (const Poll& poll : polls) {
            SCOPED_TRACE(poll.t);
            clock.setUptime(100 + poll.t);
            input.now.location = poll.at;
            input.now.buttons = poll.down ? 1 : 0;
            input.presses = poll.presses;
            const PointerSample s = probe->pointer(primary, poll.glass);
            EXPECT_EQ(s.clicked, poll.clicked);
            EXPECT_EQ(s.doubleClicked, poll.doubled);
        }
    }
}

TEST_F(ProbeFixture, ModifiersOnlyOnTheDisplayUnderThePointer) {
    probe->start();
    input.now = {CGPoint{400, 400}, 1, DesktopInput::option | DesktopInput::command};
    // A key 0.1 s ago is recent, so recentKeyDown can differ between the displays for no other
    // reason than the pointer's place.
    input.sinceKey = 0.1;
    const PointerSample here = probe->pointer(primary, false);
    const PointerSample there = probe->pointer(second, false);
    EXPECT_TRUE(here.option && here.command && here.recentKeyDown && here.primaryDown && here.isInside);
    EXPECT_FALSE(here.shift || here.control);
    EXPECT_EQ(here.point, (CGPoint{400, 400}));
    EXPECT_FALSE(there.option || there.command || there.recentKeyDown || there.primaryDown || there.isInside);
    // The plain button state is the same on both displays, while primaryDown belongs to the one
    // under the pointer.
    EXPECT_TRUE(there.leftDown && there.anyButtonDown);
    // Points are relative to the display asked about and may lie outside it: 400 - 1600 = -1200.
    EXPECT_EQ(there.point, (CGPoint{-1200, 400}));
    probe->stop();
    EXPECT_FALSE(probe->pointer(primary, false).leftDown); // stopped: the empty sample
}
