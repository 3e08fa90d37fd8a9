// Twenty simulated minutes of one world at its defaults, in every scene. The user works, sends every command
// once in a quiet moment, leaves twice and comes back: the first time a frost takeover comes and is woken,
// the second time a snow cover comes over the frost, rests and is woken. Whatever starts must end: at the
// end the world has come to rest, takes a command, brushes snow, has kept every list within its capacity,
// and draws the same bytes from the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../support/SceneFixtures.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "scene/WinterScene.h"
#include "world/Atmosphere.h"
#include "world/Fireworks.h"
#include "world/SnowPack.h"

namespace kestrove {
namespace {

constexpr CGSize screen{1440, 900};
constexpr double fps = 30;
constexpr double runLength = 20 * 60;
constexpr int frameCount = int(runLength * fps);
constexpr double takeoverAt = 180; // the default three minutes; frost comes after half of them

// When the user is away (from, to): the pointer rests and nothing is typed.
constexpr std::pair<double, double> absences[] = {{400, 520}, {600, 900}};
// Commands go out from these times on, each at the first quiet frame.
constexpr double commandsFrom = 30, commandGap = 45;
constexpr WinterAction commands[] = {WinterAction::clear, WinterAction::snowman, WinterAction::santa,
                                     WinterAction::yeti,  WinterAction::plow,    WinterAction::cableCar};
// The end: the pointer sweeps the floor drift, then one more command.
constexpr double sweepAt = runLength - 8, sweepLength = 2, lastCommandAt = runLength - 3;

void fill(SpriteBank& bank) {
    std::vector<std::string> keys{"@glow",
                                  "@dot",
                                  "@star",
                                  "atmo.bokeh",
                                  "atmo.flakeSoft",
                                  "atmo.flakeCrystal",
                                  "sleigh.wish",
                                  "cast.snowman.clump",
                                  "cast.snowman.ball",
                                  "cast.snowman.belly",
                                  "cast.snowman.arm",
                                  "folk.heart",
                                  "folk.note"};
    for (const std::string& box : Sleigh::boxes()) {
        keys.push_back(box);
        keys.push_back(box + ".lid");
    }
    for (size_t i = 0; i < keys.size(); ++i) bank.uv[keys[i]] = {float(i) / 16, 0, float(i + 1) / 16, 1};
}

// The scene of a run: pinned, or following the clock from 14:50 on 10 March (robin, village from 15:00).
struct SceneChoice {
    const char* name;
    std::optional<HolidayScene> pinned;
};

void PrintTo(const SceneChoice& choice, std::ostream* os) {
    *os << choice.name;
}

HolidayScene sceneAt(const SceneChoice& choice, double t) {
    if (choice.pinned) return *choice.pinned;
    const int minute = 14 * 60 + 50 + int(t / 60);
    return holiday::local(minute / 60, 3, 10);
}

// The programme the settings give at their defaults: automatic, every visitor in the scene's costume,
// lights, frost, calm while working, a three-minute takeover.
HolidayProgram defaults(HolidayScene scene) {
    HolidayProgram p;
    p.mode = AtmosphereMode::automatic;
    p.scene = scene;
    p.day = 69 % 7;
    p.night = holiday::dressing(scene).night;
    p.petSkin = p.yetiSkin = p.snowmanSkin = p.plowSkin = index(scene);
    p.santaEnabled = p.cableCarEnabled = p.treeEnabled = p.primary = true;
    p.lights = true;
    p.frostEnabled = p.calmWhileWorking = true;
    p.newYear = 2026;
    p.takeoverAt = takeoverAt;
    return p;
}

bool away(double t) {
    return std::any_of(std::begin(absences), std::end(absences),
                       [t](const auto& a) { return t >= a.first && t < a.second; });
}

using Window = fixtures::StackedWindow; // the list runs front to back

// A floor, a dock and three windows, the front one dragged for a while in every stretch of work; the
// pointer wanders over the window tops while the user works, wipes the glass while frost is on it, rests
// while away and sweeps the floor drift at the end.
SceneFrame desktopAt(int i, const SceneChoice& choice, std::vector<Canvas::Occluder>& occluders,
                     bool wiping = false) {
    const double t = i / fps;
    const bool dragging = (t >= 100 && t < 110) || (t >= 540 && t < 550) || (t >= 1000 && t < 1010);
    const CGFloat drag = dragging ? 90 * std::sin(0.8 * (t - 100)) : 0;
    const std::vector<Window> windows{{23, CGRect(640 + drag, 260, 500, 380)},
                                      {21, CGRect(80, 420, 520, 360)},
                                      {22, CGRect(1000, 380, 380, 340)}};
    const holiday::Dressing dressing = holiday::dressing(sceneAt(choice, t));
    SceneFrame f;
    f.size = screen;
    f.time = t;
    f.dt = 1 / fps;
    f.geometryTime = t;
    f.displayTime = t;
    f.amount = std::min(0.48 * dressing.snowfall, 1.0);
    f.wind = dressing.wind;
    f.scale = 0.9;
    occluders.clear();
    Shelf floor = Shelf::floor(screen.width);
    floor.zIndex = int(windows.size());
    Shelf dock;
    dock.id = 1;
    dock.kind = ShelfKind::dock;
    dock.x = 470;
    dock.y = 56;
    dock.width = 500;
    dock.spans = {{475, 965}};
    dock.bounds = CGRect(470, 0, 500, 56);
    dock.zIndex = int(windows.size());
    f.shelves = {floor, dock};
    fixtures::addWindowShelves(windows, f.shelves, occluders);

    PointerSample& p = f.pointer;
    p.isInside = true;
    if (t >= sweepAt && t < sweepAt + sweepLength) {
        p.point = {60 + 180 * (t - sweepAt), 6};
    } else if (away(t)) {
        p.point = {700, 820};
    } else if (wiping) { // quick strokes back and forth over the whole glass
        p.point = {720 + 680 * std::sin(7 * t), 450 + 400 * std::sin(0.8 * t)};
    } else {
        p.point = {720 + 600 * std::sin(0.23 * t), 560 + 280 * std::sin(0.37 * t)};
    }
    return f;
}

// The mean snow depth on the floor over the stretch the sweep brushes.
CGFloat floorDepth(const WinterScene& w) {
    const SnowPack::Bank* bank = w.snow->banks.find(0);
    if (!bank) return 0;
    CGFloat sum = 0;
    for (int k = 0; k < 16; ++k) sum += bank->depth(90 + 20 * k);
    return sum / 16;
}

// The same bytes: records, drift profile and frost mask.
template <class T> bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}
bool sameDrawing(const Canvas& a, const Canvas& b) {
    if (!sameBytes(a.commands, b.commands) || !sameBytes(a.drifts, b.drifts)) return false;
    if (a.iceW != b.iceW || a.iceH != b.iceH || bool(a.ice) != bool(b.ice)) return false;
    return !a.ice || sameBytes(*a.ice, *b.ice);
}

// One world with its sheets, canvas and the sounds it asked for.
struct Run {
    Cast cast;
    SpriteBank bank;
    Canvas canvas;
    WinterScene world;
    std::vector<std::string> sounds;

    Run() : canvas(bank, screen, &cast), world(screen, cast) {
        fill(bank);
        world.onSound = [this](std::string_view key) { sounds.emplace_back(key); };
    }
};

// What a run leaves.
struct Outcome {
    int differentFrom = -1;           // the first frame the twin world drew differently
    std::string overflow;             // the first list found over its capacity
    int commandsSent = 0;             // of the six, each in a quiet moment
    std::vector<std::string> refused; // commands that should have started a visitor and did not
    double lastCommand = 0;
    double longestVisit = 0; // the longest a visitor a command sent stayed (sleigh, Yeti, cable car)
    int coldSnaps = 0;
    double longestStorySheet = 0;
    std::vector<double> wakeToGone; // seconds from each wake until the takeover had gone
    double longestRest = 0;         // the longest stretch without anything lively after the last command
    bool restingQuiet = true;       // while a cover rested the world was never lively
    CGFloat depthBefore = 0, depthAfter = 0;
    bool lastAccepted = false;
    bool sameSounds = false;
    double microsPerFrame = 0; // both worlds' steps and draws
};

// Runs the world and its twin on the same frames, in step; every observation is of the first.
Outcome run(const SceneChoice& choice) {
    auto first = std::make_unique<Run>(), twin = std::make_unique<Run>();
    WinterScene& world = first->world;
    const std::vector<std::string>& sounds = first->sounds;
    Outcome out;

    HolidayProgram program = defaults(sceneAt(choice, 0));
    double lastInput = 0, lastKey = 0, typing = 0;
    // The takeover up (none, frost, snow), and since when each watched thing has lasted (negative: not now).
    enum class Up { none, frost, snow } active = Up::none;
    constexpr double never = -1;
    double wokeAt = never, storySince = never, quietSince = never, visitSince = never;
    WinterAction visitor = WinterAction::clear; // the visitor a command sent
    size_t nextCommand = 0;
    bool wasAway = false;

    std::vector<Canvas::Occluder> occluders;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < frameCount; ++i) {
        const double t = i / fps;
        const bool isAway = away(t);
        const bool frosted = world.hearth->ice && !world.hearth->ice->thawing;
        SceneFrame f = desktopAt(i, choice, occluders, frosted && !isAway);
        if (!isAway) {
            lastInput = t;
            if ((t < 15) || (t >= absences[0].second && t < absences[0].second + 10)) lastKey = t;
        }
        f.pointer.recentKeyDown = lastKey == t;

        // The host's maintenance, once a second: the idle clock and the idle takeover.
        if (i % int(fps) == 0) {
            const double idle = t - lastInput, keyIdle = t - lastKey;
            typing = keyIdle < 1.6 ? typing + 1 : 0;
            const HolidayScene scene = sceneAt(choice, t);
            if (scene != program.scene) {
                const int revision = program.revision;
                program = defaults(scene);
                program.revision = revision;
            }
            program.idle = idle;
            program.typing = typing;
            program.pointerVisible = keyIdle > idle;
            if (active != Up::snow && idle >= takeoverAt) {
                for (Run* r : {first.get(), twin.get()})
                    r->world.beginIdleTakeover(TakeoverKind::snow, false, false);
                active = Up::snow;
            } else if (active == Up::none && idle >= takeoverAt / 2) {
                for (Run* r : {first.get(), twin.get()})
                    r->world.beginIdleTakeover(TakeoverKind::frost, false, false);
                active = Up::frost;
            }
        }
        // The user comes back: the takeover is woken.
        if (wasAway && !isAway && active != Up::none) {
            for (Run* r : {first.get(), twin.get()}) r->world.wakeIdleTakeover();
            active = Up::none;
            wokeAt = t;
        }
        wasAway = isAway;
        first->world.program = twin->world.program = program;

        // Every command once, each in a quiet moment of work; one more at the end.
        std::optional<WinterAction> action;
        const bool quiet = !isAway && !world.isLively() && !world.hasTakeover();
        if (nextCommand < std::size(commands) && t >= commandsFrom + commandGap * double(nextCommand) &&
            quiet) {
            action = commands[nextCommand++];
            out.lastCommand = t;
            ++out.commandsSent;
        }
        const bool last = i == int(lastCommandAt * fps);
        if (last) {
            out.depthAfter = floorDepth(world);
            action = WinterAction::santa;
        }
        if (i == int(sweepAt * fps)) out.depthBefore = floorDepth(world);

        first->world.step(f, action);
        twin->world.step(f, action);

        if (last) out.lastAccepted = world.sleigh->isFlying && !sounds.empty() && sounds.back() == "sleigh";
        if (action && !last) {
            bool started = true;
            if (*action == WinterAction::santa) started = world.sleigh->isFlying;
            if (*action == WinterAction::yeti) started = world.yeti->visit.has_value();
            if (*action == WinterAction::cableCar) started = world.lift->isPassing;
            if (!started) out.refused.emplace_back(toString(*action));
            if (started && (*action == WinterAction::santa || *action == WinterAction::yeti ||
                            *action == WinterAction::cableCar)) {
                visitor = *action;
                visitSince = t;
            }
        }
        if (visitSince >= 0) {
            const bool here = visitor == WinterAction::santa  ? world.sleigh->isFlying
                              : visitor == WinterAction::yeti ? world.yeti->visit.has_value()
                                                              : world.lift->isPassing;
            out.longestVisit = std::max(out.longestVisit, t - visitSince);
            if (!here) visitSince = never;
        }

        // Frost the director snaps over the glass, timed while the user is there to wipe it, and the
        // takeovers once woken.
        const bool story = world.hearth->ice && world.hearth->ice->story;
        if (story && storySince < 0) {
            storySince = 0;
            ++out.coldSnaps;
        }
        if (storySince >= 0 && !isAway) storySince += 1 / fps;
        if (storySince >= 0) out.longestStorySheet = std::max(out.longestStorySheet, storySince);
        if (!story) storySince = never;
        if (wokeAt >= 0 && !world.hasTakeover()) {
            out.wakeToGone.push_back(t - wokeAt);
            wokeAt = never;
        }
        if (world.isIdleTakeoverResting() && world.plow->cover && world.isLively()) out.restingQuiet = false;
        if (out.commandsSent == int(std::size(commands)) && !last) {
            if (world.isLively())
                quietSince = never;
            else if (quietSince < 0)
                quietSince = t;
            if (quietSince >= 0) out.longestRest = std::max(out.longestRest, t - quietSince);
        }

        for (Run* r : {first.get(), twin.get()}) {
            r->canvas.begin(screen, nullptr, occluders);
            r->world.draw(r->canvas);
        }
        if (out.differentFrom < 0 && !sameDrawing(first->canvas, twin->canvas)) out.differentFrom = i;
        if (i % 64 == 0 && out.overflow.empty()) out.overflow = fixtures::overCapacity(world);
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - started;
    out.microsPerFrame = spent.count() / frameCount;
    if (out.overflow.empty()) out.overflow = fixtures::overCapacity(world);
    out.sameSounds = first->sounds == twin->sounds;
    return out;
}

class WorldSoak : public ::testing::TestWithParam<SceneChoice> {};

TEST_P(WorldSoak, TwentyMinutesAtTheDefaultsEndEverythingTheyStart) {
    const SceneChoice& choice = GetParam();
    const Outcome a = run(choice);

    EXPECT_EQ(a.commandsSent, int(std::size(commands)));
    for (const std::string& refused : a.refused) ADD_FAILURE() << "refused in a quiet moment: " << refused;
    EXPECT_GT(a.longestVisit, 0);
    EXPECT_LT(a.longestVisit, 60); // every visitor a command sent went home

    // The director's cold snaps in the frosty scenes, each gone again within seconds.
    const HolidayScene first = sceneAt(choice, 0);
    if (first == HolidayScene::robin || first == HolidayScene::express || first == HolidayScene::globe) {
        EXPECT_GE(a.coldSnaps, 1);
    }
    EXPECT_LT(a.longestStorySheet, 6);
    // Both takeovers were woken and went.
    ASSERT_EQ(a.wakeToGone.size(), std::size(absences));
    for (double s : a.wakeToGone) EXPECT_LT(s, 12);
    EXPECT_TRUE(a.restingQuiet);

    // The world came to rest, brushes snow again, takes a command and kept its lists.
    EXPECT_GE(a.longestRest, 30);
    EXPECT_GT(a.depthBefore, 0);
    EXPECT_LT(a.depthAfter, a.depthBefore);
    EXPECT_TRUE(a.lastAccepted);
    EXPECT_EQ(a.overflow, "");

    // The twin drew the same bytes on every frame and asked for the same sounds.
    EXPECT_EQ(a.differentFrom, -1);
    EXPECT_TRUE(a.sameSounds);

    RecordProperty("microsPerFrame", std::to_string(a.microsPerFrame));
    std::printf(
        "[ %s ] %d cold snaps (longest %.2f s), wake to gone %.2f s and %.2f s, longest visit %.2f s, "
        "longest rest %.1f s, floor depth %.2f -> %.2f, %.1f us a frame\n",
        choice.name, a.coldSnaps, a.longestStorySheet, a.wakeToGone[0], a.wakeToGone[1], a.longestVisit,
        a.longestRest, a.depthBefore, a.depthAfter, a.microsPerFrame);
}

INSTANTIATE_TEST_SUITE_P(EveryScene, WorldSoak,
                         ::testing::Values(SceneChoice{"auto", std::nullopt},
                                           SceneChoice{"village", HolidayScene::village},
                                           SceneChoice{"robin", HolidayScene::robin},
                                           SceneChoice{"express", HolidayScene::express},
                                           SceneChoice{"cocoa", HolidayScene::cocoa},
                                           SceneChoice{"globe", HolidayScene::globe}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrove
