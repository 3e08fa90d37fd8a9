// The same frames give the same draw list, byte for byte, on every run and in every build of this platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "../support/SceneFixtures.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "scene/WinterScene.h"
#include "world/Fireworks.h"

using namespace kestrove;

namespace {

constexpr CGSize screen{1600, 1000};
constexpr int frames = 1200; // 20 s at 60 fps

// FNV-1a over 8-byte words (byte by byte it would take eight times as long over the ~700 MB of records
// a run draws); the few bytes of a tail that is not a whole word go in one by one.
struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    template <class T> void add(std::span<const T> items) {
        const std::span<const std::byte> bytes = std::as_bytes(items);
        size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            h = (h ^ word) * 0x100000001b3ull;
        }
        for (; i < bytes.size(); ++i) h = (h ^ uint64_t(bytes[i])) * 0x100000001b3ull;
    }
    template <class T> void add(const T& v) { add(std::span<const T>(&v, 1)); }
};

// Every sprite key the scene draws today, each with a rectangle of its own.
void fill(SpriteBank& bank) {
    std::vector<std::string> keys{"@glow",
                                  "@dot",
                                  "@star",
                                  "atmo.bokeh",
                                  "atmo.flakeSoft",
                                  "atmo.flakeCrystal",
                                  "cast.snowman.clump",
                                  "cast.snowman.ball",
                                  "cast.snowman.belly",
                                  "cast.snowman.arm",
                                  "folk.heart",
                                  "folk.note",
                                  "sleigh.wish"};
    for (const std::string& box : Sleigh::boxes()) {
        keys.push_back(box);
        keys.push_back(box + ".lid");
    }
    for (const char* key : {"lift.cabin", "lift.hanger", "lift.wheel", "yetiArt.roarBubble",
                            "yetiArt.swatBubble", "yetiArt.dizzyStar", "toy-tree"})
        keys.push_back(key);
    for (size_t i = 0; i < keys.size(); ++i) bank.uv[keys[i]] = {float(i) / 16, 0, float(i + 1) / 16, 1};
}

using Window = fixtures::StackedWindow; // the list runs front to back

// What one run leaves: the hash of every frame's draw list and the sounds asked for, in order.
struct Outcome {
    uint64_t hash = 0;
    std::vector<std::string> sounds;
};

// The frame at `i`: a floor, a dock and four windows, the second one dragged; the pointer brushes the floor
// drift, rests long enough to grow a snow cap, then sweeps across the window tops; the wind gusts.
SceneFrame desktopAt(int i, std::vector<Canvas::Occluder>& occluders) {
    const CGFloat t = i / 60.0;
    std::vector<Window> windows{{11, CGRect(120, 420, 520, 380)},
                                {12, CGRect(700 + 220 * std::sin(0.9 * t), 300, 640, 460)},
                                {13, CGRect(300, 150, 460, 330)},
                                {14, CGRect(1150, 520, 380, 300)}};
    SceneFrame f;
    f.size = screen;
    f.time = t;
    f.dt = 1.0 / 60;
    f.geometryTime = t;
    f.displayTime = t;
    f.amount = 0.6;
    f.wind = 0.15 + 0.35 * std::sin(0.6 * t);
    f.behind = true;
    occluders.clear();
    fixtures::addWindowShelves(windows, f.shelves, occluders);
    Shelf dock;
    dock.id = 1;
    dock.kind = ShelfKind::dock;
    dock.x = 500;
    dock.y = 60;
    dock.width = 600;
    dock.spans = {{505, 1095}};
    dock.bounds = CGRect(500, 0, 600, 60);
    dock.zIndex = int(windows.size());
    f.shelves.insert(f.shelves.begin(), dock);
    Shelf floor = Shelf::floor(screen.width);
    floor.zIndex = int(windows.size());
    f.shelves.insert(f.shelves.begin(), floor);

    PointerSample& p = f.pointer;
    p.isInside = true;
    if (t < 2) { // brushing the floor drift
        p.point = {200 + 600 * t, 8};
        p.primaryDown = p.leftDown = p.anyButtonDown = true;
    } else if (t < 12.5) { // resting: the snow cap grows
        p.point = {820, 640};
    } else if (t < 16) { // sweeping over the window tops; the cap falls off
        p.point = {120 + 400 * (t - 12.5), 790 - 40 * std::sin(2 * t)};
    } else { // brushing again, with a click that hurries the snow cover
        p.point = {1400 - 300 * (t - 16), 10};
        p.primaryDown = p.leftDown = p.anyButtonDown = t > 19;
        p.clicked = i == 1150;
    }
    return f;
}

std::optional<WinterAction> actionAt(int i) {
    switch (i) {
    case 30:
        return WinterAction::snowman;
    case 90:
        return WinterAction::santa;
    case 200:
        return WinterAction::yeti;
    case 320:
        return WinterAction::cableCar;
    case 420:
        return WinterAction::snowman;
    case 540:
        return WinterAction::plow;
    default:
        return std::nullopt;
    }
}

Outcome run() {
    // Sheets are wanted but never loaded: only the host's Cast::update starts loads, and nothing here calls
    // it. Without a GUI application there are no fonts either, so the year's digits stay empty. The draw
    // list depends on neither.
    Cast cast;
    SpriteBank bank;
    fill(bank);
    Canvas canvas(bank, screen, &cast);
    WinterScene world(screen, cast);
    Outcome out;
    world.onSound = [&](std::string_view key) { out.sounds.emplace_back(key); };
    HolidayProgram program = HolidayProgram::allVisitors();
    program.night = 0.8;
    program.newYear = 2027;
    program.takeoverAt = 300;

    Fnv hash;
    std::vector<Canvas::Occluder> occluders;
    std::shared_ptr<const std::vector<uint8_t>> ice;
    uint64_t iceVersion = 0;
    std::vector<Instance> records;
    for (int i = 0; i < frames; ++i) {
        const SceneFrame f = desktopAt(i, occluders);
        program.idle = 250 + f.time;   // the blizzard rises
        program.midnight = 5 + f.time; // New Year's night: the fireworks
        world.program = program;
        world.beat = 0.5 + 0.5 * std::sin(3 * f.time);
        if (i == 780) world.beginIdleTakeover(TakeoverKind::frost, false, false);
        if (i == 900) world.wakeIdleTakeover();
        if (i == 990) world.beginIdleTakeover(TakeoverKind::snow, true, true);
        if (i == 1120) world.wakeIdleTakeover();
        world.step(f, actionAt(i));

        canvas.begin(screen, nullptr, occluders);
        world.draw(canvas);
        canvas.records(records); // with the groups held from earlier frames, as the renderer draws them
        hash.add(std::span<const Instance>(records));
        hash.add(std::span<const Float2>(canvas.drifts));
        hash.add(std::span<const Canvas::Occluder>(canvas.occluders));
        hash.add(canvas.time);
        hash.add(canvas.iceW);
        hash.add(canvas.iceH);
        // The frost mask is uploaded only when it is another or a changed one.
        if (canvas.ice && (canvas.ice != ice || canvas.iceVersion != iceVersion))
            hash.add(std::span<const uint8_t>(*canvas.ice));
        ice = canvas.ice;
        iceVersion = canvas.iceVersion;
    }
    out.hash = hash.h;
    // A key drawn without a rectangle leaves no record and so no trace in the hash.
    for (const std::string& key : bank.missing) ADD_FAILURE() << "add the sprite key " << key << " to fill()";
    // Nothing was loaded and no font was used.
    EXPECT_FALSE(cast.pets.sheet || cast.yetis.sheet || cast.plows.sheet);
    for (const Cast::Slot& head : cast.heads) EXPECT_FALSE(head.sheet);
    EXPECT_TRUE(world.fireworks->digits.empty());
    return out;
}

} // namespace

TEST(SceneDeterminism, TwoRunsDrawTheSameBytes) {
    const Outcome a = run(), b = run();
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.sounds, b.sounds);
}

// Changes only with a deliberate change of behaviour: update it in that commit and say why in the message.
TEST(SceneDeterminism, PinnedHash) {
    const uint64_t h = run().hash;
    EXPECT_EQ(h, 0xa71df20e9e11979bull) << std::hex << "new hash 0x" << h;
}
