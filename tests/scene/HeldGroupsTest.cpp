// A scene that holds its unchanged groups from frame to frame draws what it draws building every record,
// whatever input changes; an unchanged group is held, not built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "../support/SceneFixtures.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "scene/WinterScene.h"
#include "world/SnowPack.h"

using namespace kestrove;

namespace {

constexpr CGSize screen{1600, 1000};

// What the frames are made of; a change of the table below alters it from one frame on.
struct Desk {
    std::vector<fixtures::StackedWindow> windows{
        {21, CGRect(100, 380, 520, 360)}, {22, CGRect(700, 300, 600, 420)}, {23, CGRect(380, 160, 460, 300)}};
    HolidayProgram program;
    CGFloat amount = 0.8;
    CGFloat scale = 0.9;
    CGFloat wind = 0;
    CGFloat beat = 0;
    bool reducedMotion = true; // the bulbs hold still: they are in their string's group too
    bool behind = false;
    bool masked = true;
    std::optional<CGPoint> brush;

    Desk() {
        program.primary = true;
        program.lights = true;
        program.night = 0.3;
    }

    SceneFrame frame(int i, std::vector<Canvas::Occluder>& occluders) const {
        const CGFloat t = i / 60.0;
        SceneFrame f;
        f.size = screen;
        f.time = f.geometryTime.emplace(t);
        f.displayTime = t;
        f.dt = 1.0 / 60;
        f.amount = amount;
        f.wind = wind;
        f.scale = scale;
        f.reducedMotion = reducedMotion;
        f.behind = behind;
        f.masked = masked;
        occluders.clear();
        fixtures::addWindowShelves(windows, f.shelves, occluders);
        Shelf floor = Shelf::floor(screen.width);
        floor.zIndex = int(windows.size());
        f.shelves.insert(f.shelves.begin(), floor);
        if (brush) { // sweeping to the right
            f.pointer.isInside = true;
            f.pointer.point = {brush->x + 4 * (i % 30), brush->y};
            f.pointer.primaryDown = f.pointer.leftDown = f.pointer.anyButtonDown = true;
        }
        return f;
    }
};

// One display's world and its canvas.
struct Display {
    Cast cast;
    SpriteBank bank;
    Canvas canvas{bank, screen, &cast};
    WinterScene world{screen, cast};
    std::vector<Instance> records;

    explicit Display(bool hold) {
        for (const char* key : {"@glow", "@dot", "@star"}) bank.uv[key] = {0, 0, 0.25f, 0.25f};
        canvas.holdGroups = hold;
    }
    // Every bank `depth` points deep.
    void fill(CGFloat depth) {
        for (SnowPack::Bank& b : world.snow->banks)
            for (size_t k = 0; k < b.columns.size(); ++k) b.change(int(k), depth - b.columns[k].depth);
    }
    void draw(const Desk& desk, int i) {
        std::vector<Canvas::Occluder> occluders;
        const SceneFrame f = desk.frame(i, occluders);
        world.program = desk.program;
        world.beat = desk.beat;
        world.step(f, std::nullopt);
        canvas.begin(screen, nullptr, occluders);
        world.draw(canvas);
        canvas.records(records);
    }
    // The records of every group by key.
    std::map<uint64_t, std::vector<Instance>> groups() const {
        std::map<uint64_t, std::vector<Instance>> out;
        for (const RecordGroup& g : canvas.groups) {
            const std::span<const Instance> r = recordsOf(g, canvas.commands);
            out[g.key].assign(r.begin(), r.end());
        }
        return out;
    }
    size_t held() const {
        size_t n = 0;
        for (const RecordGroup& g : canvas.groups) n += g.held != nullptr;
        return n;
    }
};

bool same(const std::vector<Instance>& a, const std::vector<Instance>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Instance)) == 0;
}

bool same(const std::map<uint64_t, std::vector<Instance>>& a,
          const std::map<uint64_t, std::vector<Instance>>& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, records] : a) {
        auto it = b.find(key);
        if (it == b.end() || !same(records, it->second)) return false;
    }
    return true;
}

} // namespace

TEST(HeldGroups, EveryChangeOfAnInputRedrawsWhatItChanges) {
    // Each change, the bank whose drift it must lay out again on its frame (none: -1) and whether it
    // reaches the lights.
    struct Change {
        const char* name;
        std::function<void(Desk&)> apply;
        int bank;
        bool lights;
        std::function<void(Desk&)> before = nullptr; // how the desk is from the start, when not as usual
    };
    // Without reduced motion or low power the bulbs twinkle, outside their string's group; in the quiet
    // mode they hold still but follow the music.
    auto moving = [](Desk& d) { d.reducedMotion = false; };
    auto quiet = [](Desk& d) {
        d.reducedMotion = false;
        d.program.mode = AtmosphereMode::quiet;
    };
    const Change changes[] = {
        {"a window moves", [](Desk& d) { d.windows[1].rect.origin.x += 30; }, 22, true},
        {"a window moves a little", [](Desk& d) { d.windows[2].rect.origin.y += 0.25; }, 23, true},
        {"a window grows", [](Desk& d) { d.windows[0].rect.size.width += 40; }, 21, true},
        {"windows restack", [](Desk& d) { std::swap(d.windows[0], d.windows[2]); }, 21, true},
        {"a window opens",
         [](Desk& d) {
             d.windows.insert(d.windows.begin(), {24, CGRect(900, 500, 400, 300)});
         },
         22, true},
        {"a window closes", [](Desk& d) { d.windows.erase(d.windows.begin() + 1); }, 23, true},
        {"snow is brushed",
         [](Desk& d) {
             d.brush = CGPoint{800, 722};
         },
         22, false},
        {"behind windows", [](Desk& d) { d.behind = true; }, 0, false},
        {"unmasked", [](Desk& d) { d.masked = false; }, 22, true},
        {"the scale", [](Desk& d) { d.scale = 1.1; }, -1, true},
        {"night", [](Desk& d) { d.program.night = 0.9; }, -1, true},
        {"lights off", [](Desk& d) { d.program.lights = false; }, -1, true},
        {"another holiday style", [](Desk& d) { d.program.scene = HolidayScene::globe; }, -1, true},
        {"the quiet mode", [](Desk& d) { d.program.mode = AtmosphereMode::quiet; }, -1, true},
        {"motion", [](Desk& d) { d.reducedMotion = false; }, -1, true},
        {"the wind, the strings held still", [](Desk& d) { d.wind = 0.8; }, -1, false},
        {"the wind", [](Desk& d) { d.wind = 0.8; }, -1, true, moving},
        {"a music beat, the strings held still", [](Desk& d) { d.beat = 0.8; }, -1, false},
        {"a music beat", [](Desk& d) { d.beat = 0.8; }, -1, true, quiet},
    };
    // The shelf whose bank's drift a group is (-1: none, a string of lights): a bank's drift is keyed by its
    // shelf's id, or one changed in place by stretch.
    auto bankOf = [](uint64_t key) {
        if (key < 0x10000) return int(key);
        for (int id : {0, 21, 22, 23, 24})
            for (int64_t stretch = 0; stretch * SnowPack::stretchWidth < screen.width; ++stretch)
                if (SnowPack::driftKey(uint64_t(id), stretch) == key) return id;
        return -1;
    };
    auto lights = [&](std::map<uint64_t, std::vector<Instance>> groups) {
        std::erase_if(groups, [&](const auto& g) { return bankOf(g.first) >= 0; });
        return groups;
    };
    constexpr int settled = 240, after = 60;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Desk desk;
        if (change.before) change.before(desk);
        Display holding(true), building(false);
        std::map<uint64_t, std::vector<Instance>> before;
        bool changed = false, built = false;
        for (int i = 0; i < settled + after; ++i) {
            if (i == 120) { // deep snow on every shelf
                holding.fill(8);
                building.fill(8);
            }
            if (i == settled) change.apply(desk);
            holding.draw(desk, i);
            building.draw(desk, i);
            ASSERT_TRUE(same(holding.records, building.records)) << "frame " << i;
            if (i == settled - 1) {
                // At rest the strings and the banks between their turns are held, not built.
                EXPECT_GE(holding.canvas.groups.size(), 7u); // the floor's and the windows' snow and lights
                EXPECT_GE(holding.held(), 5u);
                before = lights(holding.groups());
            }
            // The bank is laid out again on the change's frame (a brush, on the next: it needs the pointer's
            // last place too).
            if ((i == settled || i == settled + 1) && change.bank >= 0)
                for (const RecordGroup& g : holding.canvas.groups)
                    built |= bankOf(g.key) == change.bank && !g.held;
            if (i >= settled && !same(before, lights(holding.groups()))) changed = true;
        }
        EXPECT_EQ(changed, change.lights) << "the lights";
        EXPECT_TRUE(built || change.bank < 0) << "bank " << change.bank << " held";
    }
}
