/*
 * Drives a whole winter world through its frame step, commands, presses and idle takeovers, then
 * reads the state left in its parts. Most tests assign a HolidayProgram to the world, build a
 * SceneFrame with frameAt and hand it to step, so the program has to be in place before the step
 * that should obey it. Where a situation would take long to arise, the tests write it straight
 * into the parts, such as a cover's phase or a pet's grip, and let the next call react. Each test
 * builds its own worlds; the process-wide log sink is the one thing that must be put back by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Log.h"
#include "core/SerialQueue.h"
#include "platform/null/ManualScheduler.h"
#include "scene/HolidayDirector.h"
#include "scene/WinterScene.h"
#include "world/SnowPack.h"

namespace kestrove {
namespace {

constexpr CGSize screen{1200, 800};

// Time and dt are independent here. Stepping frameAt(1) and then frameAt(2) moves the clock by a
// second, but each step still integrates only 1/60 s. A test that needs elapsed time has to run
// enough frames or pass a larger dt. The pointer keeps its default state until the caller fills it
// in.
SceneFrame frameAt(CGFloat time, CGFloat dt = 1.0 / 60) {
    SceneFrame f;
    f.size = screen;
    f.time = time;
    f.dt = dt;
    f.shelves = {Shelf::floor(screen.width)};
    f.amount = 0.55;
    return f;
}

// Puts a pool resident on stage as a finished snowman on the floor.
Snowfolk::Resident& addSnowman(WinterScene& w, CGFloat x, uint64_t completion) {
    // Takes the pool entry whose index equals the number of residents, so the residents must
    // already occupy the first entries, and there must be one left of the pool's eight. The list
    // holds pointers into the pool, so the returned reference stays good while more snowmen are
    // added.
    Snowfolk::Resident& r = *w.folk->pool[w.folk->residents.size()];
    r.parts = 3;
    r.x = x;
    r.y = 0;
    r.shelf = 0;
    r.completion = completion;
    w.folk->residents.push_back(&r);
    return r;
}

struct Recorder {
    std::vector<std::string> keys;
    void attach(WinterScene& w) {
        // The handler captures this recorder's address, so the recorder must stay where it is
        // while the world can still play a sound. Each key is copied into a string because a
        // string_view does not own its characters.
        w.onSound = [this](std::string_view k) { keys.emplace_back(k); };
    }
};

TEST(WinterScene, StartsWithAFloorAndQuietDefaults) {
    WinterScene w(screen);
    ASSERT_EQ(w.frame.shelves.size(), 1u);
    EXPECT_EQ(w.frame.shelves[0].kind, ShelfKind::floor);
    EXPECT_EQ(w.frame.shelves[0].spans[0], (ClosedRange{0, 1200}));
    EXPECT_DOUBLE_EQ(w.frame.amount, 0.55);
    EXPECT_DOUBLE_EQ(w.frame.wind, 0.1);
    // At world time 0 the last gesture already counts as two minutes old, so a new world does not
    // look as if the user had just touched it.
    EXPECT_DOUBLE_EQ(w.lastGesture, -120);
    EXPECT_TRUE(w.settle);
    EXPECT_FALSE(w.program);
    EXPECT_EQ(w.folk->pool.size(), 8u);
    EXPECT_TRUE(w.plow->enabled());

    // A width that is not a number and a negative height both become 0, and the floor's span
    // shrinks to 0..0 with them instead of carrying the bad values on.
    WinterScene odd({std::nan(""), -5});
    EXPECT_EQ(odd.frame.size, (CGSize{0, 0}));
    EXPECT_EQ(odd.frame.shelves[0].spans[0], (ClosedRange{0, 0}));
}

// The step only records the sheets it wants; nothing is read until the host's Cast::update.
TEST(WinterScene, SheetsAreOnlyWantedUntilTheHostUpdates) {
    std::vector<std::string> log;
    setLogSink([&](std::string_view line) { log.emplace_back(line); });
    ManualScheduler main;
    Cast cast;
    cast.resources = ::testing::TempDir() + "kestrove-no-sheets"; // holds no sheet
    WinterScene w(screen, cast);
    EXPECT_EQ(&w.cast, &cast);
    HolidayProgram program = HolidayProgram::allVisitors();
    program.petSkin = 2;
    program.yetiSkin = 1;
    program.plowSkin = 3;
    program.snowmanSkin = 6;
    // 240 frames at 60 per second make four seconds, with the Yeti called at half a second, so
    // that every visitor has had time to ask for its sheet.
    for (int i = 0; i < 240; ++i) {
        w.program = program;
        w.step(frameAt(i / 60.0), i == 30 ? std::optional(WinterAction::yeti) : std::nullopt);
    }
    // Eight sheets are expected: one each for pet, Yeti and plow in the programme's skins, then
    // all five heads. The list follows the order in which each slot is checked below. Snowman skin
    // 6 is past the last head, index 4, so the primary head ends at 4.
    std::vector<std::pair<const Cast::Slot*, int>> wants{{&cast.pets, 2}, {&cast.yetis, 1}, {&cast.plows, 3}};
    for (int k = 0; k < 5; ++k) wants.emplace_back(&cast.heads[size_t(k)], k);
    EXPECT_EQ(cast.primaryHead, 4); // the snowman outfit, clamped
    for (const auto& [slot, theme] : wants) {
        EXPECT_EQ(slot->wanted, theme) << slot->prefix;
        EXPECT_FALSE(slot->loading) << slot->prefix;
    }
    EXPECT_TRUE(log.empty());

    cast.update(main);
    for (const auto& [slot, theme] : wants) EXPECT_TRUE(slot->loading) << slot->prefix;
    // The loads run one after another: each finished one starts the next.
    for (size_t k = 0; k < wants.size(); ++k) {
        // Draining the loader finishes the load in progress, and the turn of the main scheduler
        // delivers its result. Exactly one delivery per round shows that the loads never overlap;
        // two started together would make a turn return more than 1.
        cast.loader().drain();
        EXPECT_EQ(main.turn(), 1) << "load " << k;
    }
    // One more round has nothing to deliver, so a sheet that failed is not tried again by itself.
    // The failure is remembered per theme in the slot's broken set.
    cast.loader().drain();
    EXPECT_EQ(main.turn(), 0);
    for (const auto& [slot, theme] : wants) {
        EXPECT_FALSE(slot->loading) << slot->prefix;
        EXPECT_TRUE(slot->broken.count(theme)) << slot->prefix;
    }
    EXPECT_EQ(log.size(), wants.size());
    EXPECT_EQ(std::count(log.begin(), log.end(), "Missing sheet: pet-sheet-2"), 1);
    // The sink refers to the local log, so it has to be removed before this test returns;
    // otherwise a later log line would write into a destroyed vector.
    setLogSink(nullptr);

    // A scene made without a Cast wants its sheets from an empty one of its own.
    WinterScene alone(screen);
    alone.program = program;
    alone.step(frameAt(0), std::nullopt);
    EXPECT_NE(&alone.cast, &cast);
    EXPECT_EQ(alone.cast.pets.wanted, 2);
    EXPECT_FALSE(alone.cast.pets.loading);
}

TEST(WinterScene, WorkFocusHysteresis) {
    WinterScene w(screen);
    HolidayProgram p = HolidayProgram::allVisitors();
    p.calmWhileWorking = true;
    struct Case {
        CGFloat focus;
        bool focused;
    };
    // The order of the cases matters, since each starts from the state the one before left. Focus
    // switches on above 0.55 and off only around 0.3: 0.31 stays focused because 0.56 came before
    // it, while 0.55 stays unfocused because 0.29 did. Run alone in a new world, the 0.31 case
    // would fail.
    const Case cases[] = {{0.5, false},  {0.56, true},  {0.31, true},
                          {0.29, false}, {0.55, false}, {0.9, true}};
    CGFloat t = 0;
    for (const Case& c : cases) {
        p.workFocus = c.focus;
        w.program = p;
        w.step(frameAt(t += 0.1), std::nullopt);
        EXPECT_EQ(w.focused, c.focused) << "focus " << c.focus;
    }
    p.calmWhileWorking = false; // the focus then counts as 0
    w.program = p;
    w.step(frameAt(t += 0.1), std::nullopt);
    EXPECT_FALSE(w.focused);
}

TEST(WinterScene, FocusSendsTheDirectorsYetiAway) {
    WinterScene w(screen);
    HolidayProgram p = HolidayProgram::allVisitors();
    p.calmWhileWorking = true;
    p.workFocus = 0.8;
    w.program = p;
    w.yeti->send(w.frame, std::nullopt);
    ASSERT_TRUE(w.yeti->visit);
    // The Yeti was sent directly, so the flag is set by hand to mark it as the director's. Flag
    // and visit have to end together: a flag left standing would make the next Yeti count as the
    // director's too, and its roar would be muted.
    w.autoYeti = true;
    w.step(frameAt(0.1), std::nullopt);
    EXPECT_FALSE(w.yeti->visit);
    EXPECT_FALSE(w.autoYeti);
}

TEST(WinterScene, BlizzardTargetAndRates) {
    struct Case {
        double idle;
        CGFloat start;
        CGFloat after; // one frame at 60 fps
    };
    // With the takeover at 300 s the target climbs from 0 at 255 s to 1 at 300 s, so 282 s gives
    // 27 / 45 = 0.6. One frame then closes a fraction of the gap, 0.01 when rising and 0.04 when
    // falling: from 0 toward 0.6 it reaches 0.006, and from 0.8 toward 0.6 it drops to 0.792. The
    // storm thus builds slowly and clears four times as fast.
    const Case cases[] = {
        {255, 0, 0},                  // target 0
        {282, 0, 0.6 * 0.01},         // target 0.6, rising at 0.01 per frame
        {300, 0, 0.01},               // target 1
        {400, 0, 0.01},               // clamped to 1
        {0, 1, 1 - 0.04},             // falling at 0.04 per frame
        {282, 0.8, 0.8 - 0.2 * 0.04}, // above the target: falls
    };
    for (const Case& c : cases) {
        WinterScene w(screen);
        HolidayProgram p = HolidayProgram::allVisitors();
        p.takeoverAt = 300;
        p.idle = c.idle;
        w.program = p;
        w.blizzard = c.start;
        w.step(frameAt(1), std::nullopt);
        EXPECT_NEAR(w.blizzard, c.after, 1e-12) << "idle " << c.idle << " from " << c.start;
    }

    WinterScene w(screen); // no blizzard outside automatic mode or without a takeover time
    HolidayProgram p = HolidayProgram::allVisitors();
    p.idle = 1000;
    p.takeoverAt = 0;
    w.program = p;
    w.step(frameAt(1), std::nullopt);
    EXPECT_EQ(w.blizzard, 0);
    p.takeoverAt = 300;
    p.mode = AtmosphereMode::quiet;
    w.program = p;
    w.step(frameAt(2), std::nullopt);
    EXPECT_EQ(w.blizzard, 0);
}

TEST(WinterScene, SkinsFollowCompletionOrder) {
    WinterScene w(screen);
    HolidayProgram p = HolidayProgram::allVisitors();
    p.mode = AtmosphereMode::manual;
    p.snowmanSkin = 1;
    w.program = p;
    // This step settles the world on outfit 1 while nobody is there, so that the later switch to 3
    // is a real change with snowmen present to be dressed.
    w.step(frameAt(0.1), std::nullopt);
    // The snowmen join in completion order 5, 2, 9, so list order and completion order disagree.
    // Outfit 3 goes to the earliest finished, number 2; number 5 gets 4, and number 9 wraps round
    // the five heads to 0.
    Snowfolk::Resident& second = addSnowman(w, 100, 5);
    Snowfolk::Resident& first = addSnowman(w, 300, 2);
    Snowfolk::Resident& third = addSnowman(w, 500, 9);
    // The three snowmen hold pool entries 0 to 2, so this takes the next one. Its parts are left
    // alone, which keeps it from counting as finished.
    Snowfolk::Resident& loose = *w.folk->pool[3];
    loose.skin = 7;
    w.folk->residents.push_back(&loose);

    p.snowmanSkin = 3;
    w.program = p;
    w.step(frameAt(0.2), std::nullopt);
    EXPECT_EQ(first.skin, 3);
    EXPECT_EQ(second.skin, 4);
    EXPECT_EQ(third.skin, 0);
    EXPECT_EQ(loose.skin, 7); // only finished snowmen are dressed

    // The skin is overwritten by hand to tell the two behaviours apart: dressing on every frame
    // would put it back to 3, dressing only on a change of outfit leaves the 1.
    first.skin = 1; // an unchanged outfit leaves the skins alone
    w.step(frameAt(0.3), std::nullopt);
    EXPECT_EQ(first.skin, 1);

    p.snowmanSkin.reset(); // snowmen off: the folk are cleared
    w.program = p;
    w.step(frameAt(0.4), std::nullopt);
    EXPECT_TRUE(w.folk->residents.empty());
}

TEST(WinterScene, DirectorsVisitorsStaySilent) {
    WinterScene w(screen);
    Recorder rec;
    rec.attach(w);
    struct Case {
        const char* name;
        bool* flag;
        std::function<void()> fire;
        std::vector<std::string> loud;
    };
    bool stompVoiced = false;
    // Besides collecting keys, this handler looks at the stomp flag at the moment the pop is
    // played. The flag is up only while the punch's sound is being voiced and is down again
    // afterwards, so a listener has to read it inside the callback.
    w.onSound = [&](std::string_view k) {
        rec.keys.emplace_back(k);
        if (k == "pop" && w.voicingYetiStomp) stompVoiced = true;
    };
    const Case cases[] = {
        {"parcel landing", &w.autoFlight, [&] { w.sleigh->onDrop(); }, {"pop"}},
        {"yeti roar", &w.autoYeti, [&] { w.yeti->onRoar(); }, {"roar"}},
        {"yeti punch",
         &w.autoYeti,
         [&] {
             w.yeti->onPunch({100, 0});
         },
         {"pop"}},
        {"finished snowman", &w.focused, [&] { w.folk->onChime(); }, {"build"}},
    };
    // Each callback fires twice, first with its flag up, when it must be silent, and then with the
    // flag down, when it must be heard. Lowering the flag again also keeps one case from muting
    // the next, as the roar and the punch share autoYeti.
    for (const Case& c : cases) {
        *c.flag = true;
        rec.keys.clear();
        c.fire();
        EXPECT_TRUE(rec.keys.empty()) << c.name;
        *c.flag = false;
        c.fire();
        EXPECT_EQ(rec.keys, c.loud) << c.name;
    }
    EXPECT_TRUE(stompVoiced);
    EXPECT_FALSE(w.voicingYetiStomp);

    rec.keys.clear();
    // Every muting flag is up at once, yet all six sounds still come through, in the order of the
    // calls. None of these callbacks may therefore be routed through the checks that silence the
    // director's visitors.
    w.autoFlight = w.autoYeti = w.focused = true; // these never depend on who sent the visitor
    w.sleigh->onOpen();
    w.folk->onBreak();
    w.folk->onThrow();
    w.folk->onTick();
    w.pet->onJoy();
    w.yeti->onBonk({0, 0});
    EXPECT_EQ(rec.keys, (std::vector<std::string>{"gift", "pop", "whoosh", "tick", "build", "swat"}));
}

// The callbacks a world installs hold it plainly: they live in its parts, which die with it, and the world
// never moves. A world torn down in the middle of its visits runs none of them (the sanitizer build would
// see one that ran on a part already gone).
TEST(WinterScene, CallbacksOfAGoneWorldDoNothing) {
    // A copied or moved world would leave its parts' callbacks pointing at the old object, so the
    // type must refuse both at compile time.
    static_assert(!std::is_copy_constructible_v<WinterScene> && !std::is_move_constructible_v<WinterScene>);
    std::vector<std::string> late;
    // Both this flag and the list live outside the block, so they outlast the world and can still
    // be written during its destruction. Sounds made during the visits themselves are ignored,
    // because the handler records only once the flag is up.
    bool ending = false;
    {
        auto w = std::make_unique<WinterScene>(screen);
        w->program = HolidayProgram::allVisitors();
        w->onSound = [&](std::string_view k) {
            if (ending) late.emplace_back(k);
        };
        addSnowman(*w, 100, 1);
        CGFloat t = 0;
        for (WinterAction a :
             {WinterAction::yeti, WinterAction::santa, WinterAction::cableCar, WinterAction::plow})
            w->step(frameAt(t += 0.1), a);
        // Half a second more leaves the Yeti, the sleigh and the cable car still under way. The
        // assertions below make sure of that, since tearing down an idle world would prove
        // nothing.
        for (int i = 0; i < 30; ++i) w->step(frameAt(t += 1.0 / 60), std::nullopt);
        ASSERT_TRUE(w->yeti->visit);
        ASSERT_TRUE(w->sleigh->isFlying);
        ASSERT_TRUE(w->lift->isPassing);
        ending = true;
    }
    EXPECT_TRUE(late.empty());
}

TEST(WinterScene, YetiResolvesOnlyFinishedSnowmen) {
    WinterScene w(screen);
    Snowfolk::Resident& man = addSnowman(w, 140, 1);
    // A finished snowman with no shelf still resolves, and is placed on the floor, shelf 0. One
    // still assembling, or an id that no resident has, gives no spot at all, so a caller has to
    // check the result.
    man.shelf.reset();
    auto spot = w.yeti->resolve(man.id);
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->shelfID, 0u);
    EXPECT_EQ(spot->x, 140);
    man.assembling = true;
    EXPECT_FALSE(w.yeti->resolve(man.id));
    EXPECT_FALSE(w.yeti->resolve(man.id + 100));
}

// Rests the pointer at `at` for `rest` seconds (after one frame to settle there), then moves it by `move`.
void restThenMove(WinterScene& w, CGPoint at, CGFloat rest, CGVector move, CGFloat time = 1) {
    HolidayProgram p = HolidayProgram::allVisitors();
    p.mode = AtmosphereMode::manual;
    p.pointerVisible = true;
    w.program = p;
    // A step of a quarter second is exact in binary, so repeated sums carry no rounding: 9.5 s of
    // rest is exactly 38 frames. The move comes on a frame of its own, after the whole rest has
    // been counted.
    SceneFrame f = frameAt(time, 0.25);
    f.pointer.isInside = true;
    f.pointer.point = at;
    w.step(f, std::nullopt);
    for (int i = 0; i < static_cast<int>(std::lround(rest / 0.25)); ++i) {
        f.time += 0.25;
        w.step(f, std::nullopt);
    }
    f.time += 0.25;
    f.pointer.point = at + move;
    w.step(f, std::nullopt);
}

TEST(WinterScene, PointerCapFallsOffAfterARest) {
    WinterScene w(screen);
    restThenMove(w, {400, 300}, 9.5, {3, 0});
    // The bounds lie around the resting point (400, 300): from 4 points left of it to 12 right,
    // and up to 8 above. After the drop the rest starts again from zero at the new place, so a
    // second cap needs a full rest of its own.
    ASSERT_EQ(w.capCrumbs.size(), 12u);
    for (const auto& c : w.capCrumbs) {
        EXPECT_GE(c.at.x, 396);
        EXPECT_LE(c.at.x, 412);
        EXPECT_GE(c.at.y, 300);
        EXPECT_LE(c.at.y, 308);
        EXPECT_GE(c.life, 0.25);
        EXPECT_LE(c.life, 0.5);
    }
    EXPECT_EQ(w.stillFor, 0);
    EXPECT_EQ(w.restingAt, (CGPoint{403, 300}));

    // The crumbs fall and expire within half a second.
    SceneFrame f = frameAt(20, 0.25);
    f.pointer.isInside = true;
    f.pointer.point = {403, 300};
    // Lives run from 0.25 to 0.5 s. After the first quarter second a crumb that began at 0.4 still
    // has 0.15 left, and after the second even one that began at 0.5 is used up.
    w.step(f, std::nullopt);
    EXPECT_FALSE(w.capCrumbs.empty());
    f.time += 0.25;
    w.step(f, std::nullopt);
    EXPECT_TRUE(w.capCrumbs.empty());

    WinterScene shortRest(screen);
    restThenMove(shortRest, {400, 300}, 8, {3, 0});
    EXPECT_TRUE(shortRest.capCrumbs.empty());

    WinterScene smallMove(screen); // within 2 points the pointer still rests
    restThenMove(smallMove, {400, 300}, 9.5, {1.5, 0});
    EXPECT_TRUE(smallMove.capCrumbs.empty());
    // The small move does not restart the count, and its own frame is added to it: 38 frames make
    // 9.5 s, and the moving frame brings it to 9.75.
    EXPECT_GT(smallMove.stillFor, 9.5);
}

TEST(WinterScene, PointerLeavingDropsNoCap) {
    WinterScene w(screen);
    restThenMove(w, {400, 300}, 9.5, {0, 0});
    // Confirms that the rest was long enough to drop a cap, so the empty list below is due to the
    // pointer having left. The count restarts and the resting place follows the pointer even
    // outside the scene.
    ASSERT_GT(w.stillFor, 9);
    SceneFrame f = frameAt(30, 0.25);
    f.pointer.isInside = false;
    f.pointer.point = {900, 900};
    w.step(f, std::nullopt);
    EXPECT_TRUE(w.capCrumbs.empty());
    EXPECT_EQ(w.stillFor, 0);
    EXPECT_EQ(w.restingAt, (CGPoint{900, 900}));
}

TEST(WinterScene, CapCrumbsAtAnUnrepresentableTime) {
    // At these times adding 0.25 does not change the clock at all, so differences between frame
    // times would show no rest. The cap can fall only because the rest is summed from dt.
    for (CGFloat t : {1e300, std::numeric_limits<CGFloat>::infinity()}) {
        WinterScene w(screen);
        restThenMove(w, {400, 300}, 9.5, {5, 5}, t);
        EXPECT_EQ(w.capCrumbs.size(), 12u) << t;
    }
}

TEST(WinterScene, TimeStepIsBounded) {
    WinterScene w(screen);
    // A comparison with a value that is not a number is false, so the two checks also prove that
    // such a step was replaced by an ordinary number, besides raising -1 to at least 0 and cutting
    // 5 s to the limit.
    for (CGFloat dt : {std::nan(""), -1.0, 5.0}) {
        w.step(frameAt(1, dt), std::nullopt);
        EXPECT_GE(w.frame.dt, 0);
        EXPECT_LE(w.frame.dt, WinterScene::maxStep);
    }
}

// What the frame step leaves behind, compared between two runs.
std::vector<double> digest(const WinterScene& w) {
    // These eleven values have fixed places, and the comparison test reads index 5 as the passing
    // cable car, so a new value belongs after them. The lists that follow vary in length, which
    // means a differing count also shows up as a difference.
    std::vector<double> d{w.blizzard,
                          w.stillFor,
                          w.restingAt.x,
                          w.restingAt.y,
                          double(w.focused),
                          double(w.lift->isPassing),
                          w.lift->duration,
                          w.lift->direction,
                          double(w.yeti->visit.has_value()),
                          double(w.sleigh->isFlying),
                          double(w.autoLift)};
    for (const auto& c : w.capCrumbs) d.insert(d.end(), {c.at.x, c.at.y, c.v.dx, c.v.dy, c.life});
    for (const SnowPack::Bank& bank : w.snow->banks)
        for (const auto& column : bank.columns) d.push_back(column.depth);
    for (const auto& flurry : w.snow->falling) d.insert(d.end(), {flurry.point.x, flurry.point.y});
    return d;
}

TEST(WinterScene, SameFramesGiveTheSameWorld) {
    auto run = [] {
        WinterScene w(screen);
        HolidayProgram p = HolidayProgram::allVisitors();
        p.pointerVisible = true;
        p.calmWhileWorking = true;
        p.takeoverAt = 120;
        w.program = p;
        // Twelve seconds at 20 frames a second. The pointer rests for the first ten and then
        // jumps, so the cap falls. Idle time reaches 119.5 s, just short of the takeover at 120,
        // so the blizzard rises. Work focus swings between 0.1 and 0.7, crossing both focus
        // thresholds.
        for (int i = 0; i < 240; ++i) {
            SceneFrame f = frameAt(i / 20.0, 0.05);
            f.pointer.isInside = true;
            f.pointer.point = i < 200 ? CGPoint{300, 200} : CGPoint{300.0 + i, 200};
            p.idle = i * 0.5;
            p.workFocus = 0.4 + 0.3 * std::sin(i * 0.1);
            w.program = p;
            std::optional<WinterAction> action;
            if (i == 10) action = WinterAction::cableCar;
            if (i == 30) action = WinterAction::yeti;
            if (i == 50) action = WinterAction::santa;
            w.step(f, action);
        }
        return digest(w);
    };
    auto a = run();
    EXPECT_EQ(a, run());
    // Eleven values are fixed, and the crumbs dropped at the jump have long expired by the last
    // frame, so more than twenty means that at least ten came from banks and flurries.
    EXPECT_GT(a.size(), 20u); // the snow took part
    EXPECT_EQ(a[5], 1);       // the cable car was sent
}

TEST(WinterScene, RestingCoverMovesOnlyPlowAndPet) {
    WinterScene w(screen);
    w.program = HolidayProgram::allVisitors();
    w.beginIdleTakeover(TakeoverKind::snow, false, false);
    ASSERT_TRUE(w.plow->cover);
    w.plow->cover->phase = Cover::Phase::resting;
    w.idleTakeoverHolding = false;
    SceneFrame f = frameAt(5);
    f.pointer.clicked = true;
    w.step(f, WinterAction::cableCar);
    EXPECT_TRUE(w.plow->cover); // the click does nothing, the command is dropped
    EXPECT_FALSE(w.lift->isPassing);
    w.hearth->coldSnap(w.frame);
    ASSERT_TRUE(w.hearth->ice);
    // Clear is the one command obeyed here. It removes the cover at once but leaves the ice in
    // place, thawing, so code that runs after it can still meet an ice sheet.
    w.step(frameAt(6), WinterAction::clear);
    EXPECT_FALSE(w.plow->cover);
    ASSERT_TRUE(w.hearth->ice);
    EXPECT_TRUE(w.hearth->ice->thawing);
}

TEST(WinterScene, PointerWakesACoverAfterTheGesture) {
    struct Case {
        CGFloat after; // seconds since the takeover began
        bool click;
        bool key;
        Cover::Phase phase;
        bool coverLeft;
        bool hurried;
    };
    // A click 0.3 s after the takeover began is ignored and one at 0.4 s counts, so the gesture
    // that started it cannot end it. A click drops a cover that is still rising, while a key
    // leaves it alone. Once the cover is clearing, either one only hurries it.
    const Case cases[] = {
        {0.3, true, false, Cover::Phase::rising, true, false},
        {0.4, true, false, Cover::Phase::rising, false, false},
        {0.4, false, true, Cover::Phase::rising, true, false},
        {0.4, false, true, Cover::Phase::clearing, true, true},
        {0.4, true, false, Cover::Phase::clearing, true, true},
    };
    for (const Case& c : cases) {
        WinterScene w(screen);
        w.step(frameAt(10), std::nullopt);
        w.beginIdleTakeover(TakeoverKind::snow, false, false);
        w.idleTakeoverHolding = false;
        w.plow->cover->phase = c.phase;
        SceneFrame f = frameAt(10 + c.after);
        f.pointer.clicked = c.click;
        f.pointer.recentKeyDown = c.key;
        w.step(f, std::nullopt);
        EXPECT_EQ(w.plow->cover.has_value(), c.coverLeft) << c.after << " click " << c.click;
        if (w.plow->cover) {
            // With dt at 1/60 the easing covers 5/60 of the way from 1.5 to 2.1, so a hurried
            // cover ends the frame at 1.55, and the others keep tempo 1.
            EXPECT_EQ(w.plow->cover->hurried, c.hurried);
            // Raised to 1.5, then eased toward 2.1 by the plow's step in the same frame.
            EXPECT_NEAR(w.plow->cover->tempo, c.hurried ? 1.5 + 0.6 * std::min(5 * f.dt, 1.0) : 1, 1e-12);
        }
    }
}

// Commands, pointer and takeover.

TEST(WinterSceneCommands, YetiCommandTwice) {
    WinterScene w(screen);
    w.program = HolidayProgram::allVisitors();
    addSnowman(w, 200, 3);
    Snowfolk::Resident& newest = addSnowman(w, 600, 8);
    // The director's flag is raised first to show that the user's command lowers it: a Yeti called
    // by the user is the user's, with its sounds. The second command sends it home instead of
    // calling another.
    w.autoYeti = true;
    w.step(frameAt(1), WinterAction::yeti);
    ASSERT_TRUE(w.yeti->visit);
    EXPECT_EQ(w.yeti->visit->target, newest.id);
    EXPECT_FALSE(w.autoYeti);
    w.step(frameAt(2), WinterAction::yeti);
    EXPECT_FALSE(w.yeti->visit);

    HolidayProgram off = HolidayProgram::allVisitors();
    off.yetiSkin.reset();
    w.program = off;
    w.step(frameAt(3), WinterAction::yeti);
    EXPECT_FALSE(w.yeti->visit);
}

TEST(WinterSceneCommands, CommandsRefusedUnderCoverOrFrost) {
    for (bool frost : {false, true}) {
        WinterScene w(screen);
        Recorder rec;
        rec.attach(w);
        if (frost)
            w.hearth->coldSnap(w.frame);
        else
            w.plow->beginIdleBlanket(w.frame, false);
        // The commands go straight to perform, without a step, so the refusal must be made there.
        // It is silent as well, and clear has to stay outside it, or a cover could not be removed
        // by command.
        for (auto a : {WinterAction::yeti, WinterAction::santa, WinterAction::plow, WinterAction::cableCar,
                       WinterAction::snowman})
            w.perform(a);
        EXPECT_FALSE(w.yeti->visit);
        EXPECT_FALSE(w.sleigh->isFlying);
        EXPECT_FALSE(w.lift->isPassing);
        EXPECT_TRUE(rec.keys.empty());
        w.perform(WinterAction::clear);
        EXPECT_FALSE(w.plow->cover);
    }
}

TEST(WinterSceneCommands, SantaAndCableCar) {
    WinterScene w(screen);
    Recorder rec;
    rec.attach(w);
    w.autoFlight = true;
    w.perform(WinterAction::santa);
    EXPECT_TRUE(w.sleigh->isFlying);
    EXPECT_TRUE(w.sleigh->called);
    EXPECT_FALSE(w.autoFlight);
    EXPECT_EQ(rec.keys, std::vector<std::string>{"sleigh"});

    w.perform(WinterAction::cableCar);
    ASSERT_TRUE(w.lift->isPassing);
    CGFloat duration = w.lift->duration;
    w.perform(WinterAction::cableCar); // already passing: nothing
    EXPECT_EQ(w.lift->duration, duration);

    HolidayProgram p = HolidayProgram::allVisitors();
    p.cableCarEnabled = false;
    p.santaEnabled = false;
    w.program = p;
    w.step(frameAt(1), std::nullopt); // switched off: both go home
    EXPECT_FALSE(w.lift->isPassing);
    EXPECT_FALSE(w.sleigh->isFlying);
    w.perform(WinterAction::cableCar);
    w.perform(WinterAction::santa);
    EXPECT_FALSE(w.lift->isPassing);
    EXPECT_FALSE(w.sleigh->isFlying);
}

TEST(WinterSceneCommands, PlowCommandWithoutSettleIsSilent) {
    WinterScene w(screen);
    Recorder rec;
    rec.attach(w);
    w.settle = false;
    w.perform(WinterAction::plow);
    EXPECT_FALSE(w.startPlow(false));
    w.settle = true;
    w.perform(WinterAction::plow); // no road: refused, silent
    EXPECT_TRUE(rec.keys.empty());
}

TEST(WinterSceneCommands, SnowmanCommandKnocksThreeDown) {
    WinterScene w(screen);
    addSnowman(w, 100, 1);
    addSnowman(w, 300, 2);
    // The same command builds or knocks down, depending on how many stand. With two it adds a
    // third; with three finished ones it empties the whole list, including any still being built.
    w.perform(WinterAction::snowman);
    EXPECT_EQ(w.folk->residents.size(), 3u); // two: a third is built
    addSnowman(w, 500, 3);
    w.perform(WinterAction::snowman);
    EXPECT_TRUE(w.folk->residents.empty());
}

TEST(WinterSceneCommands, PressRespectsAvoidAndHolds) {
    WinterScene w(screen);
    Snowfolk::Resident& man = addSnowman(w, 300, 1);
    const CGPoint onMan{300, 50};
    EXPECT_TRUE(w.press(onMan, false, false));
    // The snowman is released again so that the checks below start with an empty hand. A press
    // returns whether something took it, so the one on empty sky returns false.
    w.letGo(); // the press took the snowman in hand
    EXPECT_TRUE(w.touchArea(onMan));
    EXPECT_FALSE(w.press({900, 500}, false, false));

    // The area spans 250 to 350 across and 0 to 100 up, so it covers the point at (300, 50).
    // Inside it the snowman can be neither pressed nor reported as touchable.
    w.frame.avoid = {CGRect(250, 0, 100, 100)};
    EXPECT_FALSE(w.press(onMan, false, false));
    EXPECT_FALSE(w.touchArea(onMan));
    w.frame.avoid.clear();

    w.pet->grip = Pet::Grip{};
    EXPECT_FALSE(w.press(onMan, false, false)); // a held pet takes every press
    w.pet->grip.reset();

    // Option only reaches finished snowmen.
    EXPECT_TRUE(w.press(onMan, true, false));
    man.parts = 1;
    man.looseSize = 63;
    EXPECT_FALSE(w.press({300, 20}, true, false));
    EXPECT_TRUE(w.press({300, 20}, false, false));
}

TEST(WinterSceneCommands, LetGoDropsEveryHold) {
    WinterScene w(screen);
    // The holds are written directly into pet and tree, as if a press had taken them. Letting go
    // must undo all of it: a leftover grip would keep swallowing presses, and a leftover shelf
    // would tie a falling tree to a place it has left.
    w.pet->grip = Pet::Grip{};
    w.pet->handDown = true;
    w.pet->act = Pet::Act::held;
    w.pet->vx = 40;
    w.tree->state = ChristmasTree::State::held;
    w.tree->grip = ChristmasTree::Grip{};
    w.tree->shelf = 4;
    w.letGo();
    EXPECT_FALSE(w.pet->grip);
    EXPECT_FALSE(w.pet->handDown);
    EXPECT_EQ(w.pet->act, Pet::Act::fall);
    EXPECT_EQ(w.pet->vx, 0);
    EXPECT_FALSE(w.tree->grip);
    EXPECT_EQ(w.tree->state, ChristmasTree::State::falling);
    EXPECT_FALSE(w.tree->shelf);
}

TEST(WinterSceneCommands, TouchDepth) {
    WinterScene w(screen);
    // The window reaches from 100 to 400 in height, so its top is where the snowman stands, and
    // its depth is 3. Touching him gives that depth, whether he is on the window or jumping to it;
    // a point with nothing under it gives back the 5 passed in.
    w.frame.shelves.push_back(Shelf::window(7, CGRect(0, 100, 500, 300), 3));
    Snowfolk::Resident& man = addSnowman(w, 200, 1);
    man.y = 400;
    man.shelf = 7;
    EXPECT_EQ(w.touchDepth({900, 100}, 5, false), 0); // not behind windows
    w.frame.behind = true;
    EXPECT_EQ(w.touchDepth({900, 100}, 5, false), 5);
    EXPECT_EQ(w.touchDepth({200, 450}, 5, false), 3);
    man.shelf.reset();
    man.jumpingOn = 7;
    EXPECT_EQ(w.touchDepth({200, 450}, 5, false), 3);
    EXPECT_EQ(w.touchDepth({200, 450}, 5, true), 5); // no present there
}

TEST(WinterSceneCommands, TakeoverKindsAndFallbacks) {
    struct Case {
        TakeoverKind kind;
        bool frostEnabled;
        bool ice;
        bool cover;
    };
    const Case cases[] = {
        {TakeoverKind::frost, true, true, false},
        {TakeoverKind::frost, false, false, true}, // frost off: snow instead
        {TakeoverKind::snow, true, false, true},
    };
    for (const Case& c : cases) {
        WinterScene w(screen);
        HolidayProgram p = HolidayProgram::allVisitors();
        p.frostEnabled = c.frostEnabled;
        w.program = p;
        w.beginIdleTakeover(c.kind, false, false);
        EXPECT_EQ(w.hearth->ice.has_value(), c.ice);
        EXPECT_EQ(w.plow->cover.has_value(), c.cover);
        EXPECT_TRUE(w.idleTakeoverHolding);
        EXPECT_TRUE(w.isIdleTakeoverHolding());
        if (c.ice) {
            EXPECT_FALSE(w.hearth->ice->story);
        }
        if (c.cover) {
            EXPECT_FALSE(w.plow->cover->manual);
            EXPECT_EQ(w.plow->cover->phase, Cover::Phase::rising);
        }
        // Cancelling works for either kind: it removes frost and cover alike and ends the hold, so
        // the caller need not know which one came up.
        w.cancelCover();
        EXPECT_FALSE(w.hearth->ice);
        EXPECT_FALSE(w.plow->cover);
        EXPECT_FALSE(w.isIdleTakeoverHolding());
    }

    // Snow over a story frost: the frost thaws; put to rest at once, it is dropped.
    for (bool resting : {false, true}) {
        WinterScene w(screen);
        w.hearth->coldSnap(w.frame);
        w.beginIdleTakeover(TakeoverKind::snow, false, resting);
        EXPECT_TRUE(w.plow->cover);
        if (resting) {
            EXPECT_FALSE(w.hearth->ice);
        } else {
            ASSERT_TRUE(w.hearth->ice);
            EXPECT_TRUE(w.hearth->ice->thawing);
        }
    }

    WinterScene tiny({0, 0}); // no size: neither frost nor cover
    tiny.beginIdleTakeover(TakeoverKind::frost, false, false);
    tiny.beginIdleTakeover(TakeoverKind::snow, false, false);
    EXPECT_FALSE(tiny.hearth->ice);
    EXPECT_FALSE(tiny.plow->cover);
}

TEST(WinterSceneCommands, TakeoverRestingWakingAndLiveliness) {
    WinterScene w(screen);
    Recorder rec;
    rec.attach(w);
    w.beginIdleTakeover(TakeoverKind::snow, true, false);
    EXPECT_TRUE(w.isLively()); // rising
    EXPECT_FALSE(w.isIdleTakeoverResting());
    w.plow->cover->phase = Cover::Phase::resting;
    EXPECT_TRUE(w.isIdleTakeoverResting());
    EXPECT_FALSE(w.isLively());

    w.pet->act = Pet::Act::sleep;
    // Waking takes its time from the world's frame, which is set by hand because no step has run.
    // The gesture is stamped 50, and the pet stays awake for twelve seconds more, until 62.
    w.frame.time = 50;
    w.wakeIdleTakeover();
    EXPECT_FALSE(w.idleTakeoverHolding);
    EXPECT_EQ(w.lastGesture, 50);
    EXPECT_EQ(w.pet->awakeUntil, 62);
    EXPECT_EQ(w.pet->act, Pet::Act::sit);
    EXPECT_EQ(w.plow->cover->phase, Cover::Phase::clearing);
    EXPECT_EQ(rec.keys, std::vector<std::string>{"plow"}); // the preview's plow comes to dig

    WinterScene frost(screen);
    frost.beginIdleTakeover(TakeoverKind::frost, false, false);
    frost.hearth->ice->phase = IceSheet::Phase::idleResting;
    frost.hearth->ice->alpha = 1;
    EXPECT_TRUE(frost.isIdleTakeoverResting());
    frost.wakeIdleTakeover();
    EXPECT_EQ(frost.hearth->ice->phase, IceSheet::Phase::idleAwake);
    EXPECT_TRUE(frost.isLively());
}

TEST(WinterSceneCommands, HoldingEndsWhenTheTakeoverIsGone) {
    WinterScene w(screen);
    w.beginIdleTakeover(TakeoverKind::snow, false, false);
    // The cover is removed directly in the plow, so the world's own hold flag is still up. The
    // next step has to notice that nothing is left to hold and lower it, or the host would go on
    // believing in a takeover.
    w.plow->clear();
    w.step(frameAt(1), std::nullopt);
    EXPECT_FALSE(w.idleTakeoverHolding);
}

TEST(WinterSceneCommands, RetireSendsOnlyTheDirectorsVisitors) {
    WinterScene w(screen);
    w.perform(WinterAction::santa);
    // The lift is sent directly and then flagged as the director's, while the sleigh was called by
    // command. Retiring goes by these flags and not by who is present. Raising the sleigh's flag
    // further down makes it the director's, and the step then removes it too.
    w.lift->send(w.frame, false);
    w.autoLift = true;
    w.retireVisitors();
    EXPECT_TRUE(w.sleigh->isFlying); // the user's sleigh stays
    EXPECT_FALSE(w.lift->isPassing);
    EXPECT_FALSE(w.autoLift);
    EXPECT_EQ(w.lift->pendulum.stiffness, 23);

    HolidayProgram p = HolidayProgram::allVisitors();
    p.midnight = -5; // the countdown clears the sky
    w.program = p;
    w.autoFlight = true;
    w.step(frameAt(1), std::nullopt);
    EXPECT_FALSE(w.sleigh->isFlying);
}

TEST(WinterSceneCommands, ClearAllEmptiesTheWorld) {
    WinterScene w(screen);
    addSnowman(w, 100, 1);
    w.perform(WinterAction::santa);
    w.perform(WinterAction::cableCar);
    // The frost has to come after the sleigh and the cable car, because under frost both commands
    // would be refused and there would be nothing left to clear.
    w.hearth->coldSnap(w.frame);
    w.autoPass = w.autoYeti = w.yetiWasHere = true;
    w.capCrumbs.push_back({});
    w.director->scene = HolidayScene::cocoa;
    // Clearing counts as a gesture and is stamped with the world's current time, so the flags,
    // crumbs and director's scene go, but the time of the last gesture moves forward to 12.
    w.frame.time = 12;
    w.clearAll(false);
    EXPECT_TRUE(w.folk->residents.empty());
    EXPECT_FALSE(w.sleigh->isFlying);
    EXPECT_FALSE(w.lift->isPassing);
    EXPECT_FALSE(w.hearth->ice); // dropped, not melted
    EXPECT_FALSE(w.autoPass || w.autoYeti || w.yetiWasHere);
    EXPECT_TRUE(w.capCrumbs.empty());
    EXPECT_FALSE(w.director->scene);
    EXPECT_EQ(w.lastGesture, 12);
}

} // namespace
} // namespace kestrove
