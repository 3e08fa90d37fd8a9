// The snow folk's drawing: figures, their timelines, layers, fades and particles.
#include <gtest/gtest.h>

#include <cmath>

#include "FolkFixture.h"
#include "render/Canvas.h"

namespace kestrove {
namespace {

using testing::generatedClip;
using testing::generatedSheet;
using Resident = Snowfolk::Resident;

const char* const keys[] = {
    "@glow",      "@dot",     "@star", "cast.snowman.ball", "cast.snowman.belly", "cast.snowman.arm",
    "folk.heart", "folk.note"};

// One quad as drawn: centre, width, height and angle.
struct Box {
    CGPoint c;
    CGFloat w = 0, h = 0, angle = 0;
    float alpha = 0;
    int depth = 0;
};

Box boxOf(const Instance& r) {
    const CGPoint ll{r.bottom[0], r.bottom[1]}, lr{r.bottom[2], r.bottom[3]}, ul{r.top[0], r.top[1]},
        ur{r.top[2], r.top[3]};
    Box b;
    b.c = {(ll.x + ur.x) / 2, (ll.y + ur.y) / 2};
    b.w = distance(ll, lr);
    b.h = distance(ll, ul);
    b.angle = std::atan2(lr.y - ll.y, lr.x - ll.x);
    b.alpha = r.color0[3];
    b.depth = Canvas::unpackAlpha(r.color1[3]).second;
    return b;
}

struct FolkDraw : testing::FolkFixture {
    SpriteBank bank;
    Canvas canvas{bank, {1200, 800}};
    Clip head = generatedClip(12, 1);

    FolkDraw() {
        float i = 0;
        for (const char* key : keys) {
            bank.uv[key] = {i / 8, 20, (i + 1) / 8, 21}; // away from the sheet frames' rectangles
            ++i;
        }
        // Frames 10 (the head without its hat) and 11 (the hat) share their geometry, as the art does.
        head.frames[11].size = head.frames[10].size;
        head.frames[11].foot = head.frames[10].foot;
        cast.heads[0].sheet = generatedSheet({{"head", head}});
        cast.shared = generatedSheet(
            {{"scarf0", generatedClip(1, 2)}, {"lump", generatedClip(3, 3)}, {"puff", generatedClip(4, 4)}});
    }
    void draw(int limit = 0) {
        canvas.begin({1200, 800}, nullptr, {});
        canvas.depthLimit = limit;
        folk.draw(canvas, f);
    }
    // The records of an atlas key, mirrored or not.
    std::vector<Box> boxes(const char* key) const {
        Float4 uv = bank.uv.at(key), flipped = uv;
        std::swap(flipped[0], flipped[2]);
        std::vector<Box> out;
        for (const Instance& r : canvas.commands)
            if (r.uv == uv || r.uv == flipped) out.push_back(boxOf(r));
        return out;
    }
    std::vector<Box> frames(const Clip& clip, size_t i) const {
        Float4 uv = clip.frames[i].uv, flipped = uv;
        std::swap(flipped[0], flipped[2]);
        std::vector<Box> out;
        for (const Instance& r : canvas.commands)
            if (r.uv == uv || r.uv == flipped) out.push_back(boxOf(r));
        return out;
    }
    // A finished snowman at (x, 0) on the floor that has stood `standing` seconds, nothing else going on.
    Resident& standingMan(CGFloat standing, int dressed) {
        Resident& r = snowman(600, 0, 0);
        r.standing = standing;
        r.dressed = dressed;
        r.age = 5;
        r.phase = 0;
        r.hit = 0;
        return r;
    }
};

TEST_F(FolkDraw, AGrowingBallIsSmaller) {
    step();
    Resident& r = put(300, 0, 0);
    r.spin = 0;
    r.growth = 0.5;
    draw();
    const std::vector<Box> balls = boxes("cast.snowman.ball");
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_NEAR(balls[0].h, 63 * 0.875, 1e-3);
    EXPECT_NEAR(balls[0].w, 1.03 * 63 * 0.875, 1e-3);
}

TEST_F(FolkDraw, ExpiringResidentsFadeAndTheirShadowsWithThem) {
    step();
    Resident& r = put(300, 0, 0);
    r.expires = 1;
    draw();
    ASSERT_EQ(boxes("cast.snowman.ball").size(), 1u);
    EXPECT_FLOAT_EQ(boxes("cast.snowman.ball")[0].alpha, 0.5f);
    ASSERT_EQ(boxes("@glow").size(), 1u);
    EXPECT_NEAR(boxes("@glow")[0].alpha, 0.084, 1e-6);
    r.expires = -0.1;
    draw();
    EXPECT_TRUE(boxes("@glow").empty());
}

TEST_F(FolkDraw, ReducedMotionSnowmanStandsStill) {
    f.reducedMotion = true;
    f.time = 1 - f.dt;
    step();
    Resident& r = standingMan(24, 5); // would sing
    r.celebrate = 1;
    r.hit = 0.3;
    r.stackBounce = 0.1;
    draw();
    const std::vector<Box> arms = boxes("cast.snowman.arm");
    ASSERT_EQ(arms.size(), 2u);
    EXPECT_NEAR(arms[0].angle, -0.16, 1e-6);
    EXPECT_NEAR(arms[1].angle, 0.16, 1e-6);
    EXPECT_EQ(frames(head, 0).size(), 1u); // the face at rest, no laughing, cheering or hit frames
    EXPECT_EQ(frames(cast.shared->clips["scarf0"], 0).size(), 1u); // and its scarf from the start
    EXPECT_TRUE(boxes("folk.note").empty());
}

TEST_F(FolkDraw, DressingArrivesPieceByPieceAndTheHatDropsWithoutAJump) {
    f.time = 1 - f.dt; // not blinking
    step();
    // The head frames: the plain ball until the face (frame 10) and the falling hat (11), then one frame.
    struct Case {
        CGFloat standing;
        int dressed;
        bool belly, face, hat, dressedHead;
    } cases[] = {{0.2, 0, false, false, false, false}, {0.3, 1, true, true, false, false},
                 {0.8, 3, true, true, false, false},   {0.9, 4, true, true, true, false},
                 {1.18, 4, true, true, true, false},   {1.2, 5, true, false, false, true}};
    for (const Case& c : cases) {
        folk.clear();
        standingMan(c.standing, c.dressed);
        draw();
        EXPECT_EQ(boxes("cast.snowman.belly").size(), size_t(c.belly)) << c.standing;
        EXPECT_EQ(frames(head, 10).size(), size_t(c.face)) << c.standing;
        EXPECT_EQ(frames(head, 11).size(), size_t(c.hat)) << c.standing;
        EXPECT_EQ(frames(head, 0).size(), size_t(c.dressedHead)) << c.standing;
        // The plain middle and head are balls: bottom, middle, head while undressed.
        if (!c.belly) {
            EXPECT_EQ(boxes("cast.snowman.ball").size(), 3u) << c.standing;
        }
    }
    // At 1.18 s the hat sits where the dressed head's frames put it.
    folk.clear();
    standingMan(1.18, 4);
    draw();
    const Box hat = frames(head, 11).at(0), face = frames(head, 10).at(0);
    EXPECT_NEAR(hat.c.x, face.c.x, 1e-4);
    EXPECT_NEAR(hat.c.y, face.c.y, 1e-4);
    // The right arm comes 0.16 s after the left.
    folk.clear();
    standingMan(0.9, 4);
    draw();
    const std::vector<Box> arms = boxes("cast.snowman.arm");
    ASSERT_EQ(arms.size(), 2u);
    EXPECT_GT(arms[0].w, arms[1].w);
}

TEST_F(FolkDraw, ASettledSnowmanSingsForFourPointFourSecondsOfTwentyThree) {
    f.time = 0.2 - f.dt; // the notes are all visible at this clock
    step();
    struct Case {
        CGFloat standing;
        bool sings;
    } cases[] = {{6.5, false}, {22.9, false}, {23.1, true}, {27.3, true}, {27.5, false}};
    for (const Case& c : cases) {
        folk.clear();
        standingMan(c.standing, 5);
        draw();
        EXPECT_EQ(boxes("folk.note").size(), c.sings ? 3u : 0u) << c.standing;
    }
}

TEST_F(FolkDraw, DepthLimitsFollowTheShelf) {
    window(5, 200, 400, 600, 3);
    step();
    Resident& onWindow = standingMan(3, 5);
    onWindow.shelf = 5;
    onWindow.y = 400;
    Resident& onFloor = put(900, 0, 0);
    Resident& flying = put(1000, 300, std::nullopt);
    struct Case {
        bool behind;
        int window, floor, air;
    } cases[] = {{true, 3, 7, 7}, {false, 0, 0, 0}};
    for (const Case& c : cases) {
        f.behind = c.behind;
        draw(7);
        for (const Instance& r : canvas.commands) {
            const CGFloat x = (r.bottom[0] + r.top[2]) / 2;
            const int depth = Canvas::unpackAlpha(r.color1[3]).second;
            if (x < 850)
                EXPECT_EQ(depth, c.window) << c.behind;
            else if (x < 950)
                EXPECT_EQ(depth, c.floor) << c.behind;
            else
                EXPECT_EQ(depth, c.air) << c.behind;
        }
        EXPECT_EQ(canvas.depthLimit, 7);
    }
    (void)onFloor;
    (void)flying;
    // The carried resident is in front of every window, 6 % larger, 30 points up.
    f.behind = true;
    folk.residents.clear();
    Resident& held = put(300, 100, std::nullopt);
    held.spin = 0;
    folk.carrying = &held;
    draw(7);
    ASSERT_EQ(boxes("cast.snowman.ball").size(), 1u);
    const Box b = boxes("cast.snowman.ball")[0];
    EXPECT_EQ(b.depth, 0);
    EXPECT_NEAR(b.h, 63 * 1.06, 1e-3);
    EXPECT_NEAR(b.c.y, 130, 1e-3);
}

TEST_F(FolkDraw, CrumbsBigAndSmall) {
    step();
    folk.crumbs = {{{100, 100}, {}, 2.4, 1}, {{200, 100}, {}, 2.5, 1}};
    draw();
    EXPECT_EQ(boxes("@dot").size(), 1u);
    const Clip& lump = cast.shared->clips["lump"];
    size_t lumps = 0;
    for (size_t i = 0; i < lump.frames.size(); ++i) lumps += frames(lump, i).size();
    EXPECT_EQ(lumps, 1u);
    EXPECT_EQ(frames(lump, size_t(std::floor(37 * 2.5)) % 3).size(), 1u);

    cast.shared.reset(); // without the sheet big crumbs are dots too
    draw();
    EXPECT_EQ(boxes("@dot").size(), 2u);
}

TEST_F(FolkDraw, SparksWaitForTheirTurnAndTheBoutBallFadesPastItsEnd) {
    step();
    folk.sparks = {
        {{100, 100}, {}, -0.1, 0, true}, {{200, 100}, {}, 0.1, 0, true}, {{300, 100}, {}, 0.1, 0, false}};
    draw();
    EXPECT_EQ(boxes("folk.heart").size(), 1u);
    EXPECT_EQ(boxes("@star").size(), 2u);

    folk.sparks.clear();
    Snowfolk::Toss toss;
    toss.start = {100, 100};
    toss.end = {500, 100};
    toss.duration = 1;
    toss.arc = 50;
    for (CGFloat age : {1.1, 1.22}) {
        toss.age = age;
        folk.toss = toss;
        draw();
        const std::vector<Box> balls = boxes("cast.snowman.ball");
        if (age < 1.22) {
            ASSERT_EQ(balls.size(), 1u);
            EXPECT_NEAR(balls[0].c.x, 100 + 400 * age, 1e-3); // on along the line
            EXPECT_LT(balls[0].c.y, 100);                     // and below it: the parabola goes on
            EXPECT_GT(balls[0].alpha, 0);
        } else {
            EXPECT_TRUE(balls.empty() || balls[0].alpha < 1e-6);
        }
    }
}

} // namespace
} // namespace kestrove
