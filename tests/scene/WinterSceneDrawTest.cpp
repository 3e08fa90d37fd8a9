/*
 * Draws a whole winter scene into a recording canvas and checks which draw records come out, in
 * what number and at what depth limit. The fixture owns the sprite bank, the canvas that reads it
 * and the scene; helpers put shells, a cover or frost into the scene, one draw call records a
 * frame, and counters then scan the canvas's commands by draw mode, sprite or tint. Scene state
 * survives between draws within a test, so a case that needs a fresh start must clear or replace
 * what the previous one left.
 */
#include <gtest/gtest.h>

#include <memory>

#include "render/Canvas.h"
#include "scene/WinterScene.h"
#include "world/Fireworks.h"

using namespace kestrove;

namespace {

constexpr CGSize screen{1000, 800};

struct SceneDraw : ::testing::Test {
    SpriteBank bank;
    Canvas canvas{bank, screen};
    WinterScene world{screen};

    // Gives each key its own eighth of the texture's width, so "box" spans 0.625 to 0.75 and
    // "box.lid" 0.75 to 0.875. Counting by sprite compares whole uv rectangles, so two keys
    // sharing one would be counted together.
    void SetUp() override {
        float i = 0;
        for (const char* key :
             {"@glow", "@dot", "@star", "sleigh.wish", "cast.snowman.clump", "box", "box.lid"}) {
            bank.uv[key] = {i / 8, 0, (i + 1) / 8, 1};
            ++i;
        }
    }
    // The occluders are identical squares covering 50 to 150 on both axes; the tests vary only
    // their number, which shows up in the canvas's depth limit.
    void draw(int occluders = 0) {
        std::vector<Canvas::Occluder> occ(size_t(occluders), Canvas::Occluder{100, 100, 50, 50});
        canvas.begin(screen, nullptr, occ);
        world.draw(canvas);
    }
    // A record that is not a plain sprite carries its negated draw mode in uv[0]. The bank's
    // sprites start at 0 or above, so they can't be mistaken for one.
    size_t count(float mode) const {
        size_t n = 0;
        for (const Instance& r : canvas.commands) n += r.uv[0] == mode;
        return n;
    }
    size_t count(const char* key) {
        size_t n = 0;
        for (const Instance& r : canvas.commands) n += r.uv == bank.uv[key];
        return n;
    }
    // Records tinted with a 0xRRGGBB colour.
    size_t tinted(uint32_t rgb) const {
        // The tints are compared as exact floats, so each channel must be divided by 255 in single
        // precision; a rounding difference would make the count zero.
        const RGBA c(float((rgb >> 16) & 0xFF) / 255.f, float((rgb >> 8) & 0xFF) / 255.f,
                     float(rgb & 0xFF) / 255.f, 1);
        size_t n = 0;
        for (const Instance& r : canvas.commands)
            n += r.color0[0] == c.r() && r.color0[1] == c.g() && r.color0[2] == c.b();
        return n;
    }
    // Appends a shell without removing earlier ones. It bursts at `born` on the fireworks' clock,
    // so the caller sets that clock to choose the stage drawn.
    void addShell(CGFloat born, int sparks, bool willow = false) {
        Fireworks& fw = *world.fireworks;
        fw.playing = 2027;
        fw.size = screen;
        fw.shells.push_back({{0.5, 0.6}, born, 120, sparks, Fireworks::palette[3], 99, willow});
    }
    void addCover(Cover::Phase phase, bool manual) {
        Cover c;
        c.phase = phase;
        c.manual = manual;
        world.plow->cover = c;
    }
    // Replaces any earlier ice sheet, so a test can call it again to undo changes to the mask. The
    // mask holds one byte per cell: 4 x 3 = 12.
    void addFrost(CGFloat alpha) {
        SceneFrame f = world.frame;
        IceSheet& ice = world.hearth->ice.emplace(f, false);
        ice.alpha = alpha;
        ice.width = 4;
        ice.height = 3;
        ice.mask = std::make_shared<std::vector<uint8_t>>(12, 200);
        ice.glitter = {{{10, 10}, 0.5, 0}};
    }
};

constexpr float ribbonMode = -5, frostMode = -2;

} // namespace

TEST_F(SceneDraw, RestingCoverDrawsOnlyTheCoverAndTheDreamingPet) {
    addShell(0, 30);
    world.fireworks->clock = 0.5;
    world.capCrumbs.push_back({{50, 50}, {0, 0}, 1});
    world.pet->here = true;
    world.pet->dream = Pet::Dream{};
    addCover(Cover::Phase::resting, false);
    draw(3);
    // The same records as the blanket and the pet drawing themselves.
    SpriteBank otherBank = bank;
    Canvas alone(otherBank, screen);
    alone.begin(screen, nullptr, {});
    // Both canvases must draw under the same depth limit for their record counts to be comparable.
    alone.depthLimit = canvas.depthLimit;
    world.plow->draw(alone);
    world.pet->draw(alone);
    EXPECT_EQ(canvas.commands.size(), alone.commands.size());
    EXPECT_EQ(canvas.depthLimit, 0); // the frame is in front: D0 = 0

    // A rising or manual cover lets the rest of the scene through, fireworks aside.
    for (auto [phase, manual] :
         {std::pair{Cover::Phase::rising, false}, std::pair{Cover::Phase::resting, true}}) {
        // The shell and the crumb added above are still in the scene, so only the cover differs
        // between these draws.
        addCover(phase, manual);
        draw();
        EXPECT_EQ(tinted(Fireworks::palette[3][1]), 0u);
        EXPECT_EQ(tinted(0xFAFEFF), 1u); // the crumb
    }
}

TEST_F(SceneDraw, FrostComesLastAtDepthZeroAndHidesTheFireworks) {
    addShell(0, 30);
    world.fireworks->clock = 0.5;
    world.frame.behind = true;
    draw(5);
    EXPECT_GT(tinted(Fireworks::palette[3][1]), 0u);
    EXPECT_EQ(canvas.depthLimit, 5);

    addFrost(1);
    draw(5);
    EXPECT_EQ(tinted(Fireworks::palette[3][1]), 0u);
    ASSERT_EQ(count(frostMode), 1u);
    // Frost, then its glitter: both over every window.
    const Instance& glitter = canvas.commands.back();
    // The assertion of exactly one frost record above also ensures that there are records to index
    // from the end.
    const Instance& frost = canvas.commands[canvas.commands.size() - 2];
    EXPECT_EQ(frost.uv[0], frostMode);
    EXPECT_EQ(Canvas::unpackAlpha(frost.color1[3]).second, 0);
    EXPECT_EQ(Canvas::unpackAlpha(glitter.color1[3]).second, 0);
    // The frost's records carry depth 0, yet the limit is back at the five windows once the scene
    // is drawn.
    EXPECT_EQ(canvas.depthLimit, 5);

    // No frost at alpha 0 or with a short mask, the glitter still.
    addFrost(0);
    draw(5);
    EXPECT_EQ(count(frostMode), 0u);
    EXPECT_EQ(tinted(0xF5FFFF), 1u);
    addFrost(1);
    // One byte short of the 12 that the 4 x 3 sheet needs.
    world.hearth->ice->mask->resize(11);
    draw(5);
    EXPECT_EQ(count(frostMode), 0u);
}

TEST_F(SceneDraw, ShellStagesAndThriftySparks) {
    struct Case {
        CGFloat ahead; // burst time minus the clock
        bool thrifty;
        size_t streaks, glows;
    } cases[] = {
        {1.3, false, 0, 0},    // not yet rising
        {0.6, false, 0, 9},    // a nine-dot rocket trail
        {-0.5, false, 41, 42}, // the flash and a glow per spark
        {-0.5, true, 20, 21},  // half the sparks in low power
        {-2.6, false, 0, 0},   // a burst lives 2.5 s
    };
    for (const Case& c : cases) {
        world.fireworks->shells.clear();
        world.fireworks->thrifty = c.thrifty;
        world.fireworks->clock = 10;
        // With the clock at 10, an `ahead` of -0.5 means a burst at 9.5, half a second old. Its 41
        // sparks give 41 glows plus the flash, 42; thrifty halves them rounding down, 20 sparks
        // and 21 glows.
        addShell(10 + c.ahead, 41);
        draw();
        EXPECT_EQ(count(ribbonMode), c.streaks) << c.ahead << " " << c.thrifty;
        EXPECT_EQ(count("@dot"), c.streaks) << c.ahead;
        EXPECT_EQ(count("@glow"), c.glows) << c.ahead;
    }
}

TEST_F(SceneDraw, PresentsFadeWithAgeAndOpening) {
    Parcel p;
    p.key = "box";
    p.lid = "box.lid";
    p.support = 0;
    p.x = 300;
    struct Case {
        CGFloat age;
        std::optional<CGFloat> opened;
        size_t boxes;
        bool anything;
    } cases[] = {
        {10, std::nullopt, 1, true}, {24, std::nullopt, 0, false}, {30, std::nullopt, 0, false},
        {10, 0.2, 1, true},          {10, 0.5, 0, true}, // gone within 1/2.3 s, the wish still rising
        {10, 1.2, 0, false},                             // and the wish gone after 1.15 s
    };
    for (const Case& c : cases) {
        p.age = c.age;
        p.opened = c.opened;
        // Assigning a one-element list drops the previous case's parcel, so counts never add up
        // across cases.
        world.sleigh->parcels = {p};
        draw();
        EXPECT_EQ(count("box"), c.boxes) << c.age;
        EXPECT_EQ(!canvas.commands.empty(), c.anything) << c.age;
    }
}

TEST_F(SceneDraw, OpenedPresentThrowsFewerStarsInLowPower) {
    Parcel p;
    p.key = "box";
    p.lid = "box.lid";
    p.support = 0;
    p.x = 300;
    p.age = 5;
    // Opened for less than 1.15 s, so the present's opening effects are still running when the
    // stars are counted.
    p.opened = 0.3;
    for (auto [lowPower, stars] : {std::pair{false, 12u}, std::pair{true, 8u}}) {
        world.sleigh->lowPower = lowPower;
        world.sleigh->parcels = {p};
        draw();
        EXPECT_EQ(count("@star"), stars);
    }
}
