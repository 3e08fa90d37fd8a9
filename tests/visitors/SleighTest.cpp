// Santa's sleigh: where a flight goes, where its presents drop, ride, expire and open, and what is drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "visitors/holiday/Sleigh.h"
#include "world/SnowPack.h"

namespace kestrove {
namespace {

constexpr CGFloat pi = 3.141592653589793;

SceneFrame display(CGFloat w = 1440, CGFloat h = 900) {
    SceneFrame f;
    f.size = {w, h};
    f.dt = 1.0 / 60;
    f.scale = 1;
    f.shelves = {Shelf::floor(w)};
    return f;
}

// A present resting on `shelf` at x.
Parcel resting(const Shelf& shelf, CGFloat x) {
    Parcel p;
    p.key = Sleigh::boxes()[0];
    p.lid = Sleigh::lidKeys()[0];
    p.x = x;
    p.y = shelf.y;
    p.support = shelf.id;
    p.anchor = {shelf.x, shelf.y, shelf.width};
    p.landed = 1;
    return p;
}

TEST(Sleigh, StartsAFlightUnderTheTopBars) {
    // 1440 x 900, scale 1, nothing at the top: s = 0.88, a wave of 42.3, flying at 0.78 of the height.
    Cast cast;
    Sleigh sleigh(cast);
    sleigh.send(display(), std::nullopt, false);
    ASSERT_TRUE(sleigh.isFlying);
    EXPECT_FALSE(sleigh.called);
    EXPECT_DOUBLE_EQ(sleigh.scale, 0.88);
    EXPECT_DOUBLE_EQ(sleigh.flightY, 702);
    const CGFloat crest = (pi / 2 + 0.9) * 1440 / 6.4; // where the wave peaks
    EXPECT_NEAR(sleigh.altitude(crest) - sleigh.flightY, 42.3, 1e-9);
    EXPECT_EQ(sleigh.targets.size(), 2u);

    // A bar along the top leaves 86 x s + low = 75.68 + 117.1 of room at the least; a forced flight starts
    // whatever the room.
    struct Case {
        CGFloat ceiling;
        bool force, starts;
    };
    for (const Case& c : {Case{192.7, false, false}, Case{192.9, false, true}, Case{100, true, true}}) {
        SceneFrame f = display();
        f.avoid = {CGRect(0, c.ceiling, 1440, 900 - c.ceiling)};
        Sleigh other(cast);
        other.dust = 0.5;
        other.seconds = 3;
        const Seeded before = other.random;
        other.send(f, std::nullopt, c.force);
        EXPECT_EQ(other.isFlying, c.starts) << c.ceiling;
        if (c.starts) continue;
        // A refusal leaves every field as it was.
        EXPECT_EQ(other.random.state, before.state);
        EXPECT_EQ(other.scale, 1);
        EXPECT_EQ(other.size, CGSize());
        EXPECT_EQ(other.duration, 8);
        EXPECT_EQ(other.flightY, 0);
        EXPECT_EQ(other.seconds, 3);
        EXPECT_EQ(other.dust, 0.5);
        EXPECT_FALSE(other.subtle || other.lowPower || other.called);
    }

    // A hat 200 points under the ceiling squeezes the flight; one 80 under does not.
    for (auto [below, scale] : {std::pair{200.0, 188.0 / 225}, std::pair{80.0, 0.88}}) {
        Sleigh hat(cast);
        hat.send(display(), 872 - below, false);
        EXPECT_NEAR(hat.scale, scale, 1e-12) << below;
    }

    // Narrow screens and reduced motion plan one present at most.
    for (auto [width, still, most] : {std::tuple{700.0, false, 1u}, std::tuple{1440.0, true, 1u}}) {
        SceneFrame f = display(width);
        f.reducedMotion = still;
        Sleigh one(cast);
        one.send(f, std::nullopt, true);
        EXPECT_LE(one.targets.size(), most);
        EXPECT_TRUE(one.called);
        EXPECT_EQ(one.duration, still ? 11 : 8);
    }
}

// Flies until the sleigh has passed its first target.
void flyPastTarget(Sleigh& sleigh, const SceneFrame& f, SnowPack& pack) {
    const size_t planned = sleigh.targets.size();
    while (sleigh.isFlying && sleigh.targets.size() == planned) sleigh.update(f, pack);
}

TEST(Sleigh, ReleasesOnePresentPerTargetUnlessItsWayIsBlocked) {
    Cast cast;
    SnowPack pack;
    struct Case {
        const char* name;
        bool avoid, full;
        size_t added;
    };
    for (const Case& c : {Case{"free", false, false, 1}, Case{"corridor avoided", true, false, 0},
                          Case{"ten presents lying about", false, true, 1}}) {
        Sleigh sleigh(cast);
        int drops = 0;
        sleigh.onDrop = [&] { ++drops; };
        SceneFrame f = display();
        sleigh.send(f, std::nullopt, true);
        ASSERT_FALSE(sleigh.targets.empty());
        const CGFloat t0 = sleigh.targets.front();
        if (c.avoid) f.avoid = {CGRect(t0 - 5, 0, 10, 20)};
        if (c.full)
            for (int i = 0; i < 10; ++i) sleigh.parcels.push_back(resting(f.shelves[0], 1400));
        const size_t before = sleigh.parcels.size();
        flyPastTarget(sleigh, f, pack);
        EXPECT_EQ(sleigh.parcels.size(), before + c.added) << c.name;
        EXPECT_EQ(drops, int(c.added)) << c.name;
    }

    // Ten presents lying about: the oldest resting one fades out to make room, so the drop still lands.
    {
        Sleigh sleigh(cast);
        int drops = 0;
        sleigh.onDrop = [&] { ++drops; };
        SceneFrame f = display();
        sleigh.send(f, std::nullopt, true);
        for (int i = 0; i < 10; ++i) {
            sleigh.parcels.push_back(resting(f.shelves[0], 100 + 20 * i));
            sleigh.parcels.back().age = 10 + (i == 4 ? 5 : 0); // the fifth has lain longest
        }
        const CGFloat t0 = sleigh.targets.front();
        flyPastTarget(sleigh, f, pack);
        ASSERT_EQ(drops, 1);
        ASSERT_EQ(sleigh.parcels.size(), 11u);
        EXPECT_NEAR(sleigh.parcels[4].age, 23.2, 0.02) << "the oldest is not in the last moments of its life";
        for (int i = 0; i < 42; ++i) sleigh.update(f, pack); // 0.7 s: still fading out
        ASSERT_EQ(sleigh.parcels.size(), 11u);
        for (int i = 0; i < 6; ++i) sleigh.update(f, pack);
        ASSERT_EQ(sleigh.parcels.size(), 10u);
        EXPECT_EQ(sleigh.parcels[4].x, 200) << "the faded one is the one gone";
        for (int i = 0; i < 240 && !sleigh.parcels.back().support; ++i) sleigh.update(f, pack);
        EXPECT_NEAR(sleigh.parcels.back().x, t0, 1e-9);
        EXPECT_EQ(sleigh.parcels.back().support, 0u) << "the new present lands";

        // Presents dropped faster than the old ones fade, one a frame, still find room, and the list stays
        // within the room it was given at the start.
        const size_t room = sleigh.parcels.capacity();
        for (int burst = 0; burst < 4; ++burst) {
            sleigh.isFlying = true;
            sleigh.seconds = 3; // the sleigh is past every target
            sleigh.targets = {100, 110, 120, 130, 140, 150, 160, 170, 180, 190};
            while (!sleigh.targets.empty()) sleigh.update(f, pack);
        }
        EXPECT_EQ(drops, 41);
        EXPECT_LE(sleigh.parcels.size(), room);
        EXPECT_EQ(sleigh.parcels.capacity(), room);
    }

    // A released present glides to its target, lands on the floor, hops and becomes clickable.
    Sleigh sleigh(cast);
    SceneFrame f = display();
    sleigh.send(f, std::nullopt, true);
    const CGFloat t0 = sleigh.targets.front();
    flyPastTarget(sleigh, f, pack);
    ASSERT_EQ(sleigh.parcels.size(), 1u);
    for (int i = 0; i < 240 && !sleigh.parcels[0].support; ++i) sleigh.update(f, pack);
    const Parcel& p = sleigh.parcels[0];
    ASSERT_EQ(p.support, 0u);
    EXPECT_NEAR(p.x, t0, 1e-9);
    EXPECT_EQ(p.y, 0);
    sleigh.update(f, pack);
    EXPECT_GT(sleigh.parcels[0].pose().center.y, 19 * p.scale); // the landing hop
    ASSERT_EQ(sleigh.gifts.size(), 1u);
    EXPECT_TRUE(sleigh.gifts[0].contains({t0, 10}));
}

TEST(Sleigh, PresentsRideTheirWindow) {
    Cast cast;
    SnowPack pack;
    Shelf window = Shelf::window(5, CGRect(300, 200, 400, 300));
    struct Case {
        const char* name;
        CGFloat dx, dw; // the window's left edge moves by dx, its width by dw
        bool gone;
        CGFloat x;
    };
    for (const Case& c :
         {Case{"dragged", 30, 0, false, 530}, Case{"resized from the left", 40, -40, false, 500},
          Case{"resized from the right", 0, -40, false, 500}, Case{"closed", 0, 0, true, 500}}) {
        Sleigh sleigh(cast);
        sleigh.size = {1440, 900};
        sleigh.parcels = {resting(window, 500)};
        SceneFrame f = display();
        Shelf moved = Shelf::window(5, CGRect(300 + c.dx, 200, 400 + c.dw, 300));
        if (!c.gone) f.shelves.push_back(moved);
        sleigh.update(f, pack);
        const Parcel& p = sleigh.parcels[0];
        EXPECT_EQ(p.support.has_value(), !c.gone) << c.name;
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.name;
        if (!c.gone) continue;
        EXPECT_TRUE(p.released);
        for (int i = 0; i < 120 && !sleigh.parcels[0].support; ++i) sleigh.update(f, pack);
        EXPECT_EQ(sleigh.parcels[0].support, 0u) << "falls to the floor";
        EXPECT_EQ(sleigh.parcels[0].x, 500) << "straight down";
    }
}

TEST(Sleigh, PresentsExpireAndOpen) {
    Cast cast;
    SnowPack pack;
    Sleigh sleigh(cast);
    sleigh.size = {1440, 900};
    SceneFrame f = display();
    f.dt = 0.1;
    Parcel old = resting(f.shelves[0], 200);
    old.age = 23.55;
    Parcel opened = resting(f.shelves[0], 600);
    opened.opened = 1.1;
    sleigh.parcels = {old, opened};
    sleigh.refreshGifts();
    EXPECT_EQ(sleigh.gifts.size(), 1u);
    sleigh.update(f, pack); // 23.65: no longer clickable, still shown
    EXPECT_EQ(sleigh.gifts.size(), 0u);
    EXPECT_EQ(sleigh.parcels.size(), 1u); // the opened one went after 1.15 s
    sleigh.update(f, pack);
    sleigh.update(f, pack);
    sleigh.update(f, pack); // 23.95
    EXPECT_EQ(sleigh.parcels.size(), 1u);
    sleigh.update(f, pack);
    EXPECT_TRUE(sleigh.parcels.empty());

    // Opening: the newer of two overlapping presents, with a ring of sparks by power and motion.
    struct Case {
        bool lowPower, still;
        size_t sparks;
        bool moving;
    };
    for (const Case& c :
         {Case{false, false, 6, true}, Case{true, false, 3, true}, Case{false, true, 2, false}}) {
        Sleigh s(cast);
        int calls = 0;
        s.onOpen = [&] { ++calls; };
        s.lowPower = c.lowPower;
        s.subtle = c.still;
        s.parcels = {resting(f.shelves[0], 300), resting(f.shelves[0], 310)};
        s.open({305, 20});
        EXPECT_FALSE(s.parcels[0].opened);
        EXPECT_TRUE(s.parcels[1].opened);
        EXPECT_EQ(calls, 1);
        ASSERT_EQ(s.sparks.size(), c.sparks);
        for (const Spark& k : s.sparks) EXPECT_EQ(k.still, !c.moving);
        s.open({900, 20}); // nothing there
        EXPECT_EQ(calls, 1);
    }
}

TEST(Sleigh, SnowballsBumpItOncePerHalfSecondAndAddPresents) {
    Cast cast;
    SnowPack pack;
    Sleigh sleigh(cast);
    SceneFrame f = display();
    sleigh.send(f, std::nullopt, true);
    for (int i = 0; i < 120; ++i) sleigh.update(f, pack);
    EXPECT_FALSE(sleigh.bump({-500, -500}));
    const Pose car = sleigh.car();
    const size_t planned = sleigh.targets.size();
    ASSERT_TRUE(sleigh.bump(car.center));
    ASSERT_EQ(sleigh.targets.size(), planned + 1);
    EXPECT_DOUBLE_EQ(sleigh.targets.front(), car.center.x + 30 * sleigh.scale);
    EXPECT_FALSE(sleigh.bump(car.center)); // within 0.7 s
    for (int i = 0; i < 43; ++i) sleigh.update(f, pack);
    sleigh.targets.clear();
    sleigh.parcels.assign(8, resting(f.shelves[0], 1400));
    ASSERT_TRUE(sleigh.bump(sleigh.car().center)); // a hit, but eight presents are enough
    EXPECT_TRUE(sleigh.targets.empty());
    sleigh.clear();
    EXPECT_FALSE(sleigh.bump(sleigh.car().center));
    EXPECT_TRUE(sleigh.called); // clearing keeps who asked for the flight
}

TEST(Sleigh, ItsSparkListNeverGrowsPastItsRoom) {
    Cast cast;
    SnowPack pack;
    Sleigh sleigh(cast);
    SceneFrame f = display();
    f.dt = 0.25;
    sleigh.send(f, std::nullopt, true);
    sleigh.sparks.assign(Sleigh::sparkCapacity, Spark{{0, 0}, {0, 0}, 100, 1, std::nullopt, false, 0});
    sleigh.seconds = 3; // in the middle of the screen
    const Seeded before = sleigh.random;
    sleigh.targets.clear();
    sleigh.update(f, pack);
    EXPECT_EQ(sleigh.sparks.size(), Sleigh::sparkCapacity);
    EXPECT_EQ(sleigh.random.state, before.state); // skipped sparks take no draws
    EXPECT_LT(sleigh.dust, 1);
}

// Drawing: records by sprite key, each key with a rectangle of its own; tiny clips for the team.
struct Stage {
    Cast cast;
    SpriteBank bank;
    Canvas canvas{bank, {1440, 900}};
    Sleigh sleigh{cast};
    Stage() {
        const char* keys[] = {"@glow", "@star", "sleigh.wish", "sleigh.parchment", "sleigh.parchment.lid"};
        for (size_t i = 0; i < std::size(keys); ++i)
            bank.uv[keys[i]] = {float(i) / 8, 0, float(i + 1) / 8, 1};
        cast.shared = std::make_shared<Cast::Sheet>();
        Clip deer, team;
        for (int i = 0; i < 4; ++i)
            deer.frames.push_back({{2.f + 0.1f * float(i), 0, 2.1f, 1}, {210, 160}, {105, 156}});
        for (int i = 0; i < 12; ++i)
            team.frames.push_back({{2.5f + 0.01f * float(i), 0, 2.6f, 1}, {340, 220}, {170, 214}});
        cast.shared->clips["deer"] = deer;
        cast.shared->clips["sleigh"] = team;
    }
    size_t count(const std::string& key) const {
        const Float4 uv = bank.uv.at(key);
        return size_t(std::count_if(canvas.commands.begin(), canvas.commands.end(),
                                    [&](const Instance& r) { return r.uv == uv; }));
    }
};

TEST(SleighDrawing, TheSleighGallopsThroughItsFramesOnceACycle) {
    Stage st;
    const int expected[] = {1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 7, 8, 9};
    const CGFloat cycle = 1 / 0.42;
    for (int k = 0; k < 13; ++k) {
        st.sleigh.seconds = cycle * 0.56 * (k + 0.5) / 13;
        EXPECT_EQ(st.sleigh.sleighFrame(), expected[k]) << k;
    }
    st.sleigh.seconds = cycle * 0.6;
    EXPECT_EQ(st.sleigh.sleighFrame(), 10);
    st.sleigh.seconds = cycle * 0.8;
    EXPECT_EQ(st.sleigh.sleighFrame(), 11);
    st.sleigh.subtle = true;
    EXPECT_EQ(st.sleigh.sleighFrame(), 0);

    // A rein is nine segments, each a dark ribbon with a gold core.
    st.sleigh.subtle = false;
    st.sleigh.reins(st.canvas, {0, 0}, {90, 0}, 0);
    ASSERT_EQ(st.canvas.commands.size(), 9u);
    for (const Instance& r : st.canvas.commands) {
        EXPECT_EQ(r.uv[0], -5);
        EXPECT_FLOAT_EQ(r.uv[1], 3.3f);
        EXPECT_FLOAT_EQ(r.uv[2], 255 + 2.05f / 3.3f);
        EXPECT_FLOAT_EQ(r.uv[3], 65536.f * 255 + 256.f * 215 + 117);
    }
    // Glints flash once a turn, never in low power.
    st.canvas.commands.clear();
    st.sleigh.glint(st.canvas, {0, 0}, pi / 2);
    EXPECT_EQ(st.canvas.commands.size(), 2u);
    st.sleigh.glint(st.canvas, {0, 0}, 0);
    EXPECT_EQ(st.canvas.commands.size(), 2u);
    st.sleigh.lowPower = true;
    st.sleigh.glint(st.canvas, {0, 0}, pi / 2);
    EXPECT_EQ(st.canvas.commands.size(), 2u);
}

TEST(SleighDrawing, AFlightTheUserAskedForIsDrawnInFrontOfEveryWindow) {
    for (bool force : {false, true}) {
        Stage st;
        st.sleigh.send(display(), std::nullopt, force);
        st.sleigh.seconds = 3;
        st.canvas.depthLimit = 5;
        st.sleigh.drawFlight(st.canvas);
        EXPECT_EQ(st.canvas.depthLimit, 5);
        ASSERT_FALSE(st.canvas.commands.empty());
        // 4 reindeer, one sleigh and five reins.
        size_t frames = 0, ribbons = 0;
        for (const Instance& r : st.canvas.commands) {
            frames += r.uv[0] >= 2;
            ribbons += r.uv[0] == -5;
            EXPECT_EQ(Canvas::unpackAlpha(r.color1[3]).second, force ? 0 : 5);
        }
        EXPECT_EQ(frames, 5u);
        EXPECT_EQ(ribbons, 5u * 9);
    }
}

TEST(SleighDrawing, PresentsFadeInTheirLastMomentsAndSparksShowBySubtlety) {
    Stage st;
    SceneFrame f = display();
    f.behind = true;
    Shelf window = Shelf::window(5, CGRect(300, 200, 400, 300), 3);
    f.shelves.push_back(window);
    Parcel p = resting(window, 500);
    p.age = 23.5;
    st.sleigh.parcels = {p};
    st.canvas.depthLimit = 7;
    st.sleigh.drawParcels(st.canvas, f);
    EXPECT_EQ(st.canvas.depthLimit, 7);
    ASSERT_EQ(st.count("sleigh.parchment"), 1u);
    for (const Instance& r : st.canvas.commands) {
        EXPECT_EQ(Canvas::unpackAlpha(r.color1[3]).second, 3); // at its window's layer
        if (r.uv == st.bank.uv.at("sleigh.parchment")) {
            EXPECT_NEAR(r.color0[3], 0.625, 1e-6);
        }
    }

    // Under reduced motion only the still sparks are drawn.
    st.sleigh.parcels.clear();
    st.sleigh.sparks = {Spark{{10, 10}, {5, 5}, 1, 3, std::nullopt, false, 0.2},
                        Spark{{20, 10}, {0, 0}, 1, 3, 0xFFCF53u, true, 0.2}};
    for (auto [subtle, records] : {std::pair{false, 3u}, std::pair{true, 1u}}) {
        st.canvas.commands.clear();
        st.sleigh.subtle = subtle;
        st.sleigh.drawParcels(st.canvas, f);
        EXPECT_EQ(st.canvas.commands.size(), records);
        for (const Instance& r : st.canvas.commands) EXPECT_EQ(Canvas::unpackAlpha(r.color1[3]).second, 7);
    }
}

} // namespace
} // namespace kestrove
