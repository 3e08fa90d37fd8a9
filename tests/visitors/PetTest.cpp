// The pet: its perch, its acts, the grip, falls and landings, riding, strolls, leaps, the plow dodge, the
// dream under the snow cover and its drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "../support/Shelves.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "visitors/pet/Pet.h"
#include "world/SnowPack.h"

namespace kestrove {
namespace {

using fixtures::dock;
using fixtures::top;

// Clips whose frames say who they are: uv[0] = 100 x clip number + frame number.
const char* const clipNames[] = {"pet.idle",   "pet.sit",    "pet.lie",     "pet.walk", "pet.run",
                                 "pet.sleep",  "pet.fear",   "pet.held",    "pet.jump", "pet.joy",
                                 "pet.bigsit", "pet.biglie", "pet.bigsleep"};
const int clipCounts[] = {12, 9, 12, 8, 8, 4, 4, 6, 11, 12, 1, 6, 4};

float id(int clip, int frame) {
    return float(100 * clip + frame);
}

void dress(Cast& cast, int theme = 0) {
    auto sheet = std::make_shared<Cast::Sheet>();
    sheet->theme = theme;
    for (int c = 0; c < 13; ++c) {
        Clip clip;
        for (int f = 0; f < clipCounts[c]; ++f)
            clip.frames.push_back({{id(c, f), 0, id(c, f) + 0.5f, 1}, {190, 190}, {95, 180}});
        sheet->clips[clipNames[c]] = clip;
    }
    cast.pets.sheet = sheet;
}

// One pet on a stage with its shelves.
struct Stage {
    Cast cast;
    SnowPack pack;
    Pet pet{cast};
    SceneFrame f;
    Pet::World world;

    explicit Stage(CGSize size = {1000, 800}, std::vector<Shelf> shelves = {}) {
        f.size = size;
        f.dt = 1.0 / 60;
        f.shelves = shelves.empty() ? std::vector<Shelf>{Shelf::floor(size.width)} : std::move(shelves);
    }
    // Puts the pet down standing on a shelf of the frame.
    void place(uint64_t shelf, CGFloat x) {
        pet.here = true;
        for (const Shelf& s : f.shelves)
            if (s.id == shelf) {
                pet.shelf = shelf;
                pet.anchor = {s.x, s.y, s.width};
                pet.y = s.y;
            }
        pet.x = x;
        pet.act = Pet::Act::sit;
        pet.wait = 100;
        pet.posture = 5;
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            f.time += f.dt;
            pet.update(f, world, pack);
        }
    }
};

// A generator state whose draws after `skip` draws start below (or not below) 0.5.
uint64_t stateWhere(int skip, bool below) {
    for (uint64_t s = 1;; ++s) {
        Seeded g{s};
        for (int i = 0; i < skip; ++i) g.next();
        if ((g.next() < 0.5) == below) return s;
    }
}

// A generator state whose draw after `skip` draws lies in lo ..< hi.
uint64_t stateDrawing(int skip, CGFloat lo, CGFloat hi) {
    for (uint64_t s = 1;; ++s) {
        Seeded g{s};
        for (int i = 0; i < skip; ++i) g.next();
        const CGFloat u = g.next();
        if (u >= lo && u < hi) return s;
    }
}

TEST(PetModel, ArrivesNearThreeQuartersFacingTheMiddle) {
    Stage st;
    st.pet.arrive(st.f);
    ASSERT_TRUE(st.pet.here);
    EXPECT_NEAR(st.pet.x, 36 + 19 * 928.0 / 24, 1e-9); // 770.67
    EXPECT_EQ(st.pet.facing, -1);
    EXPECT_EQ(st.pet.act, Pet::Act::sit);
    EXPECT_EQ(st.pet.wait, 4);
    EXPECT_GE(st.pet.nextQuirk, 0.8);
    EXPECT_LT(st.pet.nextQuirk, 2.4);

    Stage blocked;
    blocked.f.avoid = {CGRect(700, 0, 150, 100)};
    blocked.pet.arrive(blocked.f);
    EXPECT_NEAR(blocked.pet.x, 36 + 22 * 928.0 / 24, 1e-9); // the free sample nearest 780

    // The floor in front of a low Dock belongs to the Dock.
    for (CGFloat dockY : {60.0, 240.0}) {
        Stage withDock({1000, 800}, {Shelf::floor(1000), dock(300, dockY, 400)});
        EXPECT_EQ(withDock.pet.canStand(withDock.f, withDock.f.shelves[0], {500, 0}), dockY >= 230) << dockY;
    }
}

TEST(PetModel, PoseTurnAndTouch) {
    Stage st;
    Pet& pet = st.pet;
    struct Case {
        Pet::Act act;
        CGFloat from, dt, to;
    };
    for (const Case& c : {Case{Pet::Act::sit, 0, 0.1, 1.4}, Case{Pet::Act::sleep, 5, 0.5, 6.3},
                          Case{Pet::Act::sleep, 8, 0.5, 13.5}, Case{Pet::Act::sleep, 18, 1, 19},
                          Case{Pet::Act::stroll, 19, 0.1, 16.4}, Case{Pet::Act::stroll, 8, 0.1, 5.8},
                          Case{Pet::Act::sit, 9, 1, 5}}) {
        pet.act = c.act;
        pet.posture = c.from;
        pet.pose(c.dt);
        EXPECT_NEAR(pet.posture, c.to, 1e-9) << c.from << " for " << c.dt << " s";
    }
    pet.still = true;
    pet.act = Pet::Act::sleep;
    pet.posture = 0;
    pet.pose(0.01);
    EXPECT_EQ(pet.posture, 19);

    // A turn shows the old facing for 0.11 s and ends at 0.22 s; a held pet turns at once.
    pet.act = Pet::Act::sit;
    pet.shownFacing = -1;
    pet.facing = 1;
    pet.face(0.1);
    EXPECT_EQ(pet.shownFacing, -1);
    pet.face(0.02);
    EXPECT_EQ(pet.shownFacing, 1);
    EXPECT_GE(pet.turnAge, 0);
    pet.face(0.1);
    EXPECT_EQ(pet.turnAge, -1);
    pet.act = Pet::Act::held;
    pet.facing = -1;
    pet.face(0.01);
    EXPECT_EQ(pet.shownFacing, -1);

    // The touch square: 2 points outside still hits and gives the square; a sleeping pet's is lower.
    st.place(0, 500);
    EXPECT_FALSE(pet.touchArea({500, 30})); // no sheet yet
    dress(st.cast);
    EXPECT_EQ(pet.touchArea({500 + 31 + 2, 30}), CGRect(469, 0, 62, 62));
    EXPECT_FALSE(pet.touchArea({500 + 31 + 4, 30}));
    pet.act = Pet::Act::sleep;
    EXPECT_EQ(pet.touchArea({500, 60}), std::nullopt);
    EXPECT_EQ(pet.touchArea({500, 30}), CGRect(469, 0, 62, 0.66 * 62));
    pet.dream = Pet::Dream{};
    EXPECT_FALSE(pet.touchArea({500, 30}));
}

TEST(PetModel, HeartsAreCappedAndSkippedOnesTakeNoDraws) {
    Stage st;
    st.place(0, 500);
    st.pet.hearts.resize(14);
    st.pet.love(5);
    EXPECT_EQ(st.pet.hearts.size(), 16u);
    EXPECT_EQ(st.pet.hearts[15].age, -0.11); // the burst's second heart waits its turn
    const uint64_t state = st.pet.random.state;
    st.pet.love(5);
    EXPECT_EQ(st.pet.hearts.size(), 16u);
    EXPECT_EQ(st.pet.random.state, state);
    st.pet.hearts.clear();
    st.pet.still = true;
    st.pet.love(5);
    EXPECT_TRUE(st.pet.hearts.empty());
}

TEST(PetGrip, PatCarryAndToss) {
    // A click on a standing pet: five hearts, joy and one report; on a pet in a leap the leap goes on.
    for (bool leaping : {false, true}) {
        Stage st({1000, 800}, {Shelf::floor(1000), top(5, 500, 200, 400)});
        dress(st.cast);
        st.place(0, 400);
        int joys = 0;
        st.pet.onJoy = [&] { ++joys; };
        if (leaping) {
            st.pet.nextLeap = 0;
            ASSERT_TRUE(st.pet.hop(st.f, st.f.shelves[0], st.world, st.pack, false));
        }
        st.pet.grip = Pet::Grip{{st.pet.x, 10}, {st.pet.x, 10}, false, {}};
        st.pet.handDown = true;
        st.f.pointer.isInside = true;
        st.f.pointer.point = {st.pet.x + 3, 10};
        st.f.pointer.leftDown = true;
        st.step();
        st.f.pointer.leftDown = false;
        st.step();
        EXPECT_EQ(st.pet.hearts.size(), 5u) << leaping;
        EXPECT_EQ(joys, 1);
        EXPECT_EQ(st.pet.act, leaping ? Pet::Act::jump : Pet::Act::joy);
        EXPECT_EQ(st.pet.leap.has_value(), leaping);
        if (!leaping) {
            EXPECT_NEAR(st.pet.wait, 1.9 - st.f.dt, 1e-9);
        }
    }

    // Dragged 7 points it is carried; let go at 239 pt/s it drops, at 240 it is thrown, within caps.
    struct Case {
        CGVector v;
        Pet::Act act;
        CGFloat vx, vy;
    };
    for (const Case& c :
         {Case{{239, 0}, Pet::Act::fall, 0, 0}, Case{{240, 0}, Pet::Act::toss, 240, 140},
          Case{{2000, 1200}, Pet::Act::toss, 1250, 1190}, Case{{-2000, 1049}, Pet::Act::toss, -1250, 1189}}) {
        Stage st;
        dress(st.cast);
        st.place(0, 500);
        st.pet.grip = Pet::Grip{{500, 300}, {500, 300}, false, {}};
        st.pet.handDown = true;
        st.f.pointer.isInside = true;
        st.f.pointer.leftDown = true;
        st.f.pointer.point = {507, 300};
        st.step();
        ASSERT_EQ(st.pet.act, Pet::Act::held);
        EXPECT_FALSE(st.pet.shelf);
        st.pet.grip->hand.v = c.v;
        st.pet.handDown = false; // the hand panel's mouse-up
        st.step();
        EXPECT_FALSE(st.pet.grip);
        EXPECT_EQ(st.pet.act, c.act) << c.v.dx;
        if (c.act == Pet::Act::toss) {
            EXPECT_DOUBLE_EQ(st.pet.vx, c.vx);
            EXPECT_NEAR(st.pet.vy, c.vy - 960 * st.f.dt, 1e-9);
            EXPECT_EQ(st.pet.facing, c.vx > 0 ? 1 : -1);
        }
    }
}

TEST(PetFall, LandingLimitsAndTheBottomRescue) {
    struct Case {
        Pet::Act act;
        CGFloat from; // y before the frame; the window top is at 300
        bool onWindow;
    };
    for (const Case& c : {Case{Pet::Act::fall, 270, true}, Case{Pet::Act::fall, 268.5, false},
                          Case{Pet::Act::toss, 298.5, true}, Case{Pet::Act::toss, 297.5, false}}) {
        Stage st({1000, 800}, {Shelf::floor(1000), top(5, 300, 300, 400)});
        st.place(0, 500);
        st.pet.shelf.reset();
        st.pet.act = c.act;
        st.pet.y = c.from;
        int joys = 0;
        st.pet.onJoy = [&] { ++joys; };
        st.step();
        EXPECT_EQ(st.pet.shelf == std::optional<uint64_t>(5), c.onWindow) << c.from;
        if (c.onWindow) {
            EXPECT_EQ(st.pet.y, 300);
            EXPECT_EQ(st.pet.act, c.act == Pet::Act::toss ? Pet::Act::joy : Pet::Act::sit);
            EXPECT_EQ(joys, c.act == Pet::Act::toss ? 1 : 0);
            EXPECT_EQ(st.pet.hearts.size(), c.act == Pet::Act::toss ? 3u : 0u);
        }
    }

    // Thrown against the left margin it bounces back with 52 % of its speed, facing right.
    {
        Stage st;
        st.place(0, 40);
        st.pet.shelf.reset();
        st.pet.act = Pet::Act::toss;
        st.pet.y = 400;
        st.pet.vx = -500;
        st.pet.facing = st.pet.shownFacing = -1;
        st.step();
        EXPECT_EQ(st.pet.x, 34);
        EXPECT_NEAR(st.pet.vx, 260, 1e-9);
        EXPECT_EQ(st.pet.facing, 1);
        EXPECT_EQ(st.pet.shownFacing, 1);
    }

    // Off the bottom where the floor has no room: the nearest free spot in 12-point steps, right first.
    Stage st;
    st.f.avoid = {CGRect(450, 0, 100, 100)};
    st.place(0, 500);
    st.pet.shelf.reset();
    st.pet.act = Pet::Act::fall;
    st.pet.y = 1;
    st.pet.vy = -300;
    st.step();
    EXPECT_EQ(st.pet.shelf, std::optional<uint64_t>(0));
    EXPECT_EQ(st.pet.x, 584);
    EXPECT_EQ(st.pet.act, Pet::Act::sit);
    // With no spot at all it waits at the bottom edge.
    st.f.avoid = {CGRect(0, 0, 1000, 100)};
    st.pet.shelf.reset();
    st.pet.act = Pet::Act::fall;
    st.pet.y = 1;
    st.pet.vy = -300;
    st.step();
    EXPECT_FALSE(st.pet.shelf);
    EXPECT_EQ(st.pet.y, 0);
    EXPECT_EQ(st.pet.vy, 0);
}

TEST(PetShelf, RidesItsWindowAndIsHiddenBehindAnother) {
    Stage st({1400, 900}, {Shelf::floor(1400), top(5, 300, 400, 500)});
    st.place(5, 500);
    st.pet.target = 520;
    st.step();
    st.f.shelves[1] = top(5, 400, 400, 500); // moved 100 to the right
    st.step();
    EXPECT_NEAR(st.pet.x, 600, 1e-9);
    EXPECT_NEAR(st.pet.target, 620, 1e-9);
    st.f.shelves[1] = top(5, 300, 400, 600); // grown to the left: the right edge stays
    st.step();
    EXPECT_NEAR(st.pet.x, 600, 1e-9);

    // Another window covers the middle of its top: hidden there, but not near the ends, nor under a cover.
    struct Case {
        CGFloat x;
        bool cover;
        bool hidden;
    };
    for (const Case& c : {Case{600, false, true}, Case{305, false, false}, Case{600, true, false}}) {
        Stage h({1400, 900}, {Shelf::floor(1400), top(5, 300, 400, 600)});
        h.f.shelves[1].spans = {{300, 302}, {850, 900}};
        h.place(5, c.x);
        if (c.cover) h.world.front = Plow::Front{}; // rising, still low: no dream yet
        const uint64_t state = h.pet.random.state;
        h.step();
        EXPECT_EQ(h.pet.occluded, c.hidden) << c.x << " cover " << c.cover;
        if (c.hidden) {
            EXPECT_EQ(h.pet.random.state, state); // frozen: nothing else moved
        }
    }
}

TEST(PetStanding, SleepsWhileTheUserIsAway) {
    Stage st;
    st.place(0, 500);
    st.world.idle = 90.5;
    st.step();
    EXPECT_EQ(st.pet.act, Pet::Act::sleep);
    st.world.idle = 0;
    st.step();
    EXPECT_EQ(st.pet.act, Pet::Act::sit);
    EXPECT_NEAR(st.pet.wait, 3, 1e-9);
    // Kept awake after a takeover.
    st.world.idle = 200;
    st.pet.awakeUntil = st.f.time + 12;
    st.step(60);
    EXPECT_NE(st.pet.act, Pet::Act::sleep);
    st.f.time += 12;
    st.step();
    EXPECT_EQ(st.pet.act, Pet::Act::sleep);
}

TEST(PetStanding, HidesFromTheYetiNearby) {
    struct Case {
        const char* name;
        CGFloat away;
        bool scared;
        uint64_t shelf;
        CGFloat height;
        bool hides;
    };
    const Case cases[] = {
        {"150 away on its shelf", 150, false, 0, 0, true}, {"160 away", 160, false, 0, 0, false},
        {"scared itself", 150, true, 0, 0, false},         {"on another shelf", 150, false, 5, 0, false},
        {"100 up in the air", 150, false, 0, 100, false},
    };
    for (const Case& c : cases) {
        Stage st;
        st.place(0, 500);
        st.world.yeti = Pet::YetiView{c.shelf, 500 - c.away, c.height, c.scared};
        st.step();
        EXPECT_EQ(st.pet.act == Pet::Act::hide, c.hides) << c.name;
    }
    // It stays hidden 0.7 s after the Yeti has gone.
    Stage st;
    st.place(0, 500);
    st.world.yeti = Pet::YetiView{0, 400, 0, false};
    st.step(30);
    st.world.yeti.reset();
    st.step(40);
    EXPECT_EQ(st.pet.act, Pet::Act::hide);
    st.step(4);
    EXPECT_EQ(st.pet.act, Pet::Act::sit);
}

TEST(PetStanding, QuirksWhileSeatedUpright) {
    // The draw after the next quirk time picks it: a 0.2 s twitch below 0.58, the stretch from 0.8.
    struct Case {
        CGFloat lo, hi, posture;
        std::optional<std::pair<CGFloat, CGFloat>> length;
    };
    for (const Case& c : {Case{0.5, 0.58, 5, std::pair{0.2, 0.2}}, Case{0.58, 0.6, 5, std::pair{1.38, 2.28}},
                          Case{0.8, 0.9, 5, std::pair{2.75, 2.75}}, Case{0, 1, 4.9, std::nullopt}}) {
        Stage st;
        st.pet.posture = c.posture;
        st.pet.nextQuirk = 0.01;
        st.pet.random.state = stateDrawing(1, c.lo, c.hi);
        st.pet.fidget(0.02);
        ASSERT_EQ(st.pet.quirk.has_value(), c.length.has_value()) << c.lo << " at " << c.posture;
        if (!c.length) {
            EXPECT_EQ(st.pet.nextQuirk, 0.01); // not counting down either
            continue;
        }
        EXPECT_GE(st.pet.nextQuirk, 1.4);
        EXPECT_LT(st.pet.nextQuirk, 3.8);
        EXPECT_GE(st.pet.quirk->length(), c.length->first - 1e-9) << c.lo;
        EXPECT_LE(st.pet.quirk->length(), c.length->second + 1e-9) << c.lo;
    }
}

TEST(PetStill, ReducedMotionOnlySitsOrSleeps) {
    // Thrown hard, a carried pet only drops.
    Stage st;
    dress(st.cast);
    st.f.reducedMotion = true;
    st.place(0, 500);
    st.pet.grip = Pet::Grip{{500, 300}, {500, 300}, false, {}};
    st.pet.handDown = true;
    st.f.pointer.isInside = true;
    st.f.pointer.leftDown = true;
    st.f.pointer.point = {507, 300};
    st.step();
    ASSERT_EQ(st.pet.act, Pet::Act::held);
    st.pet.grip->hand.v = {2000, 600};
    st.pet.handDown = false;
    st.f.pointer.leftDown = false;
    st.step();
    EXPECT_EQ(st.pet.act, Pet::Act::fall);

    // Standing with nothing left to wait and the plow coming: it neither dodges nor roams; a pat gives no
    // hearts.
    Stage calm;
    calm.f.reducedMotion = true;
    calm.place(0, 500);
    calm.pet.wait = 0;
    calm.world.plow = Plow::Approach{0, Vehicle{{400, 0}, 100, 1}, 0};
    calm.step(120);
    EXPECT_EQ(calm.pet.act, Pet::Act::sit);
    EXPECT_EQ(calm.pet.x, 500);
    calm.pet.love(5);
    EXPECT_TRUE(calm.pet.hearts.empty());

    // A leap in the air lands on the next frame, without a puff.
    Stage leap({1000, 800}, {Shelf::floor(1000), top(5, 500, 300, 400)});
    leap.place(0, 400);
    leap.pet.nextLeap = 0;
    ASSERT_TRUE(leap.pet.hop(leap.f, leap.f.shelves[0], leap.world, leap.pack, false));
    leap.f.reducedMotion = true;
    leap.step();
    EXPECT_FALSE(leap.pet.leap);
    EXPECT_EQ(leap.pet.shelf, std::optional<uint64_t>(5));
    EXPECT_EQ(leap.pet.y, 300);
    EXPECT_FALSE(leap.pet.puff);
}

TEST(PetMovement, RoamTable) {
    struct Case {
        const char* name;
        CGFloat x, width; // the pet's x on a floor this wide
        bool left;        // the direction drawn first
        std::optional<CGFloat> direction;
    };
    const Case cases[] = {
        {"170 to the left, drawn left", 208, 2000, true, -1},
        {"100 left, 300 right", 134, 468, true, 1},
        {"20 and 20: an eager leap, else about turn", 54, 108, true, std::nullopt},
    };
    for (const Case& c : cases) {
        Stage st({c.width, 800}, {Shelf::floor(c.width)});
        st.place(0, c.x);
        st.pet.random.state = stateWhere(1, c.left);
        st.pet.roam(st.f, st.f.shelves[0], st.world, st.pack);
        if (c.direction) {
            EXPECT_TRUE(st.pet.act == Pet::Act::stroll || st.pet.act == Pet::Act::run) << c.name;
            EXPECT_EQ(st.pet.facing, *c.direction) << c.name;
            EXPECT_EQ((st.pet.target - c.x) * *c.direction > 0, true) << c.name;
            EXPECT_EQ(st.pet.scamper, st.pet.act == Pet::Act::run);
        } else {
            EXPECT_EQ(st.pet.act, Pet::Act::sit) << c.name;
            EXPECT_EQ(st.pet.facing, -1) << c.name;
            EXPECT_GE(st.pet.wait, 2);
        }
    }
    // The first case took the free run to the left, at most 174 points, though the right was open.
    Stage st({2000, 800}, {Shelf::floor(2000)});
    st.place(0, 208);
    st.pet.random.state = stateWhere(1, true);
    st.pet.roam(st.f, st.f.shelves[0], st.world, st.pack);
    EXPECT_GE(st.pet.target, 208 - 174);
    EXPECT_LE(st.pet.target, 208 - 160);
}

TEST(PetMovement, LeapsAndTheirRefusals) {
    auto stage = [](CGFloat windowY) {
        auto st = std::make_unique<Stage>(CGSize{1000, 900},
                                          std::vector<Shelf>{Shelf::floor(1000), top(5, 500, windowY, 400)});
        st->place(0, 400);
        st->pet.nextLeap = 0;
        return st;
    };
    auto st = stage(300);
    EXPECT_TRUE(st->pet.hop(st->f, st->f.shelves[0], st->world, st->pack, false));
    EXPECT_EQ(st->pet.act, Pet::Act::jump);
    EXPECT_EQ(st->pet.shelf, std::optional<uint64_t>(5)); // a higher landing takes its layer at once
    st->step(120);
    EXPECT_EQ(st->pet.act, Pet::Act::sit);
    EXPECT_EQ(st->pet.y, 300);

    struct Case {
        const char* name;
        std::function<void(Stage&)> set;
        bool eager;
    };
    const Case refusals[] = {
        {"calm", [](Stage& s) { s.world.calm = true; }, true},
        {"under the snow cover", [](Stage& s) { s.world.front = Plow::Front{}; }, true},
        {"while a plow runs", [](Stage& s) { s.world.plow = Plow::Approach{}; }, true},
        {"just after a takeover", [](Stage& s) { s.pet.awakeUntil = s.f.time + 1; }, true},
        {"before its next leap", [](Stage& s) { s.pet.nextLeap = 3; }, false},
    };
    for (const Case& c : refusals) {
        auto s = stage(300);
        c.set(*s);
        EXPECT_FALSE(s->pet.hop(s->f, s->f.shelves[0], s->world, s->pack, c.eager)) << c.name;
    }
    auto high = stage(600); // 600 above the pet on a 900 screen: more than 0.6 of its height
    EXPECT_FALSE(high->pet.hop(high->f, high->f.shelves[0], high->world, high->pack, true));
    auto eager = stage(300);
    eager->pet.nextLeap = 5;
    EXPECT_TRUE(eager->pet.hop(eager->f, eager->f.shelves[0], eager->world, eager->pack, true));
}

TEST(PetMovement, DodgesThePlowOnAWideScreen) {
    // 1400 wide: the plow runs 250 pt/s; a 100 pt machine passes in 0.92 s, reach 115 pt.
    struct Case {
        CGFloat ahead;
        std::optional<Pet::Act> act;
    };
    for (const Case& c : {Case{170.01, std::nullopt}, Case{169.99, Pet::Act::run},
                          Case{115.01, Pet::Act::run}, Case{114.99, Pet::Act::jump}}) {
        Stage st({1400, 900}, {Shelf::floor(1400)});
        st.place(0, 600);
        st.pet.scamper = true; // left over from an earlier roam
        st.world.plow = Plow::Approach{0, Vehicle{{600 - c.ahead, 0}, 100, 1}, 600 - c.ahead - 400};
        const bool busy = st.pet.dodge(st.f, st.world, st.f.shelves[0]);
        EXPECT_EQ(busy, c.act.has_value()) << c.ahead;
        if (!c.act) continue;
        EXPECT_EQ(st.pet.act, *c.act) << c.ahead;
        EXPECT_EQ(st.pet.facing, -1);
        if (*c.act == Pet::Act::run) {
            EXPECT_FALSE(st.pet.scamper); // the dodge's own run
            EXPECT_LT(st.pet.x, 600);
            st.world.plow.reset();
            EXPECT_FALSE(st.pet.dodge(st.f, st.world, st.f.shelves[0]));
            EXPECT_EQ(st.pet.act, Pet::Act::sit);
            EXPECT_EQ(st.pet.wait, 3);
        } else {
            EXPECT_NEAR(st.pet.wait, 0.92, 1e-9);
            EXPECT_NEAR(st.pet.jumpHeight, 101, 1e-9);
            st.world.plow.reset();
            st.step(30);
            EXPECT_NEAR(st.pet.position().y, 101, 1); // the top of the hop
            st.step(30);
            EXPECT_EQ(st.pet.act, Pet::Act::sit);
            EXPECT_TRUE(st.pet.puff);
            EXPECT_EQ(st.pet.posture, 5);
        }
    }
    // At a scale of 0 the run moves nothing and the stride stays a number.
    Stage st({1400, 900}, {Shelf::floor(1400)});
    st.place(0, 600);
    st.pet.scale = 0;
    st.world.plow = Plow::Approach{0, Vehicle{{450, 0}, 100, 1}, 50};
    st.pet.dodge(st.f, st.world, st.f.shelves[0]);
    EXPECT_EQ(st.pet.stride, 0);
}

TEST(PetDream, BedsAndWhenTheDreamStarts) {
    struct Case {
        const char* name;
        std::vector<Shelf> shelves;
        std::optional<CGPoint> tree;
        CGFloat x;
        uint64_t shelf;
    };
    const Case beds[] = {
        {"floor only", {Shelf::floor(1000)}, std::nullopt, 680, 0},
        {"beside the tree", {Shelf::floor(1000)}, CGPoint{690, 0}, 608, 0},
        {"the tree up on a window", {Shelf::floor(1000)}, CGPoint{690, 300}, 680, 0},
        {"right of a low Dock", {Shelf::floor(1000), dock(300, 60, 400)}, std::nullopt, 850, 0},
        {"on a Dock that fills the floor", {Shelf::floor(1000), dock(50, 60, 900)}, std::nullopt, 680, 1},
    };
    for (const Case& c : beds) {
        Stage st({1000, 800}, c.shelves);
        const Pet::Bed b = st.pet.bed(st.f, c.tree);
        EXPECT_NEAR(b.x, c.x, 1e-9) << c.name;
        EXPECT_EQ(b.shelf->id, c.shelf) << c.name;
    }

    struct Start {
        const char* name;
        bool resting, clearing, slept;
        CGFloat crest;
        bool starts;
        CGFloat down;
    };
    const Start starts[] = {
        {"resting", true, false, false, 840, true, 1},
        {"rising, not yet over its head", false, false, false, 73, false, 0},
        {"rising, over its head and 40 above the bed", false, false, false, 75, true, 0},
        {"woken while rising", false, true, false, 900, false, 0},
        {"woken at rest", false, true, true, 840, true, 1},
    };
    for (const Start& c : starts) {
        Stage st;
        st.place(0, 500);
        Plow::Front front;
        front.resting = c.resting;
        front.clearing = c.clearing;
        front.slept = c.slept;
        front.crest = c.crest;
        front.speed = 600;
        front.since = -100;
        st.world.front = front;
        st.step();
        ASSERT_EQ(st.pet.dream.has_value(), c.starts) << c.name;
        if (!c.starts) continue;
        // Updated in the frame it starts: a pet buried while the snow rises begins to lie down.
        EXPECT_NEAR(st.pet.dream->down, c.down == 1 ? 1 : st.f.dt / 1.65, 1e-12) << c.name;
        EXPECT_EQ(st.pet.dream->foot.x, 680);
        EXPECT_EQ(st.pet.shownFacing, -1);
    }

    // Woken with the digging 3 s away, it gets a warning of 1.5 s and climbs back down to the floor; the
    // dream ends with the cover.
    Stage st;
    st.place(0, 500);
    Plow::Front front;
    front.resting = true;
    st.world.front = front;
    st.step();
    ASSERT_TRUE(st.pet.dream);
    EXPECT_NEAR(st.pet.dream->foot.y, 34, 1e-9);
    front.resting = false;
    front.clearing = true;
    front.slept = true;
    front.entry = 0;
    front.speed = 680.0 / 3;
    front.since = 0;
    st.world.front = front;
    st.step();
    EXPECT_NEAR(*st.pet.dream->lead, 1.5, 1e-9);
    for (CGFloat since = 0; since < 3; since += st.f.dt) {
        st.world.front->since = since;
        st.step();
    }
    EXPECT_NEAR(st.pet.dream->foot.y, 0, 1e-9);
    EXPECT_TRUE(st.pet.dream->awake);
    st.world.front.reset();
    st.step();
    EXPECT_FALSE(st.pet.dream);
    EXPECT_EQ(st.pet.act, Pet::Act::sit);
}

TEST(PetDraw, TheFrameForEachAct) {
    struct Case {
        const char* name;
        Pet::Act act;
        CGFloat posture, age, wait, stride;
        int clip, frame;
    };
    const Case cases[] = {
        {"getting up from 6.4", Pet::Act::stroll, 6.4, 0, 0, 0, 1, 5},
        {"getting up from 7.2", Pet::Act::stroll, 7.2, 0, 0, 0, 1, 7},
        {"lying down from 6.4", Pet::Act::sleep, 6.4, 0, 0, 0, 1, 6},
        {"lying down from 12", Pet::Act::sleep, 12, 0, 0, 0, 2, 4},
        {"walking, stride 2.5", Pet::Act::stroll, 0, 0, 0, 2.5, 3, 4},
        {"running, stride 1.99", Pet::Act::run, 0, 0, 0, 1.99, 4, 7},
        {"asleep", Pet::Act::sleep, 19, 1, 0, 0, 5, 0},
        {"asleep, blinking", Pet::Act::sleep, 19, 7.5 + 4.3, 0, 0, 5, 1},
        {"asleep, eyes half open", Pet::Act::sleep, 19, 6, 0, 0, 5, 3},
        {"hiding", Pet::Act::hide, 0, 2, 0, 0, 6, 3},
        {"falling", Pet::Act::fall, 0, 0, 0, 0, 8, 8},
        {"thrown", Pet::Act::toss, 0, 0.5, 0, 0, 8, 7},
        {"thrown long ago", Pet::Act::toss, 0, 5, 0, 0, 8, 10},
        {"jumping, at its start", Pet::Act::jump, 0, 0, 0, 0, 8, 0},
        {"jumping, half way", Pet::Act::jump, 0, 0.5, 0.5, 0, 8, 5},
        {"joy, first frames", Pet::Act::joy, 5, 0.1, 1, 0, 9, 1},
        {"joy, looping", Pet::Act::joy, 5, 0.5, 1, 0, 9, 5},
        {"joy, ending", Pet::Act::joy, 5, 1, 0.15, 0, 9, 10},
        {"joy, last", Pet::Act::joy, 5, 1, 0.05, 0, 9, 11},
        {"sitting", Pet::Act::sit, 5, 0, 1, 0, 0, 0},
        {"a negative posture", Pet::Act::sit, -0.8, 0, 1, 0, 1, 8},
    };
    for (const Case& c : cases) {
        Stage st;
        dress(st.cast);
        SpriteBank bank; // without "@glow": the shadow is left out, the body is the only record
        Canvas canvas(bank, st.f.size);
        st.place(0, 500);
        st.pet.act = c.act;
        st.pet.posture = c.posture;
        st.pet.age = c.age;
        st.pet.wait = c.wait;
        st.pet.stride = c.stride;
        canvas.begin(st.f.size, nullptr, {});
        st.pet.draw(canvas);
        ASSERT_EQ(canvas.commands.size(), 1u) << c.name;
        EXPECT_EQ(canvas.commands[0].uv[0], id(c.clip, c.frame)) << c.name;
    }

    // A quirk's frame; a pet facing left is mirrored; no sheet, nothing at all.
    Stage st;
    dress(st.cast);
    SpriteBank bank;
    Canvas canvas(bank, st.f.size);
    st.place(0, 500);
    Pet::Quirk q;
    q.steps[0] = {4, 0.07};
    q.steps[1] = {5, 0.8};
    q.count = 2;
    q.time = 0.1;
    st.pet.quirk = q;
    st.pet.shownFacing = -1;
    canvas.begin(st.f.size, nullptr, {});
    st.pet.draw(canvas);
    ASSERT_EQ(canvas.commands.size(), 1u);
    EXPECT_EQ(canvas.commands[0].uv[0], id(0, 5) + 0.5f);
    EXPECT_EQ(canvas.commands[0].uv[2], id(0, 5));
    st.cast.pets.sheet.reset();
    canvas.begin(st.f.size, nullptr, {});
    st.pet.draw(canvas);
    EXPECT_TRUE(canvas.commands.empty());
}

TEST(PetDraw, TheDreamUnderTheSnow) {
    // The body is drawn enlarged from the big clips (1.6 times the pixels) under the mound, which shows
    // only while the pet lies; a dream begun at age 0 is still invisible.
    struct Case {
        const char* name;
        CGFloat age, down, zoom;
        std::optional<int> clip, frame; // the body, none when nothing is drawn
        CGFloat pixels;                 // points per sheet pixel of the body
        CGFloat mound;                  // the mound's alpha, 0 when it is left out
    };
    const CGFloat k = 62.0 / 190;
    const Case cases[] = {
        {"begun as the snow rises", 0, 0, 1.45, std::nullopt, std::nullopt, 0, 0},
        {"sitting, buried", 0.25, 0, 1.45, 10, 0, k * 1.45 / 1.6, 0},
        {"lying down", 1, 0.5, 1.45, 11, 3, k * 1.45 / 1.6, 0.5},
        {"asleep", 1, 1, 1.45, 12, 0, k * 1.45 / 1.6, 1},
        {"climbed out", 3, 0, 1, 0, 0, k, 0},
    };
    for (const Case& c : cases) {
        Stage st;
        dress(st.cast);
        SpriteBank bank;
        bank.uv["pet.mound"] = {9000, 0, 9001, 1};
        Canvas canvas(bank, st.f.size);
        st.place(0, 680);
        st.pet.shownFacing = -1;
        st.pet.dream = Pet::Dream{{680, 34}, c.age, false, c.down, c.zoom, std::nullopt, false};
        canvas.begin(st.f.size, nullptr, {});
        st.pet.draw(canvas);
        const Instance* body = nullptr;
        const Instance* mound = nullptr;
        for (const Instance& r : canvas.commands) (r.uv[0] == 9000 ? mound : body) = &r;
        ASSERT_EQ(body != nullptr, c.clip.has_value()) << c.name;
        if (body) {
            EXPECT_EQ(body->uv[2], id(*c.clip, *c.frame)) << c.name; // mirrored: it faces left
            EXPECT_NEAR(body->bottom[2] - body->bottom[0], 190 * c.pixels, 1e-3) << c.name;
        }
        ASSERT_EQ(mound != nullptr, c.mound > 0) << c.name;
        if (mound) {
            EXPECT_NEAR(mound->color0[3], c.mound, 1e-6) << c.name;
            EXPECT_NEAR(mound->bottom[2] - mound->bottom[0], 168 * 1.45, 1e-3) << c.name;
            EXPECT_NEAR(mound->top[1] - mound->bottom[1], 34 * 1.45, 1e-3) << c.name;
            EXPECT_EQ(&canvas.commands.back(), mound) << c.name; // over the body
        }
    }
}

TEST(PetDraw, TheMound) {
    const std::vector<uint8_t> px = Pet::moundPixels();
    ASSERT_EQ(px.size(), 420u * 90 * 4);
    auto alpha = [&](int col, int row) { return px[(size_t(row) * 420 + size_t(col)) * 4 + 3]; };
    auto crest = [&](int col) {
        for (int row = 0; row < 90; ++row)
            if (alpha(col, row) > 0) return row;
        return 90;
    };
    EXPECT_NEAR(crest(136), 30.3, 1.5);                    // the highest part
    EXPECT_NEAR(crest(210), 44.8, 1.5);                    // the middle
    EXPECT_GE(crest(0), 85);                               // the ends: low
    EXPECT_LE(alpha(0, 89), 5);                            // and almost clear
    EXPECT_EQ(alpha(210, 60), 255);                        // solid inside
    EXPECT_NEAR(px[(size_t(60) * 420 + 210) * 4], 230, 1); // pale blue below the white crest
    EXPECT_EQ(px[(size_t(46) * 420 + 210) * 4 + 2], 255);  // white at the crest
    EXPECT_EQ(alpha(210, 10), 0);                          // nothing above it

    SpriteBank bank;
    Pet::registerSprites(bank);
    ASSERT_EQ(bank.tiles.size(), 1u);
    EXPECT_EQ(bank.tiles[0].key, "pet.mound");
    EXPECT_EQ(bank.tiles[0].image.width(), 420);
    EXPECT_EQ(bank.tiles[0].image.height(), 90);
}

TEST(PetMends, AStageSmallerThanThePet) {
    // 40 x 30 points: every clamp of the body into the stage keeps its bounds in order.
    Stage st({40, 30}, {Shelf::floor(40), top(5, 0, 20, 40)});
    dress(st.cast);
    st.place(0, 20);
    st.pet.grip = Pet::Grip{{20, 5}, {20, 5}, false, {}};
    st.pet.handDown = true;
    st.f.pointer.isInside = true;
    st.f.pointer.leftDown = true;
    st.f.pointer.point = {35, 25};
    st.step();
    EXPECT_EQ(st.pet.x, 20);
    EXPECT_EQ(st.pet.y, 0);
    st.pet.grip->hand.v = {900, 300};
    st.pet.handDown = false;
    st.step(); // thrown against both walls
    EXPECT_EQ(st.pet.x, 20);
    st.step(120);
    EXPECT_TRUE(std::isfinite(st.pet.x) && std::isfinite(st.pet.y));

    // A leap under way when the display shrinks lands inside it.
    Stage leap({1000, 800}, {Shelf::floor(1000), top(5, 500, 300, 400)});
    leap.place(0, 400);
    leap.pet.nextLeap = 0;
    ASSERT_TRUE(leap.pet.hop(leap.f, leap.f.shelves[0], leap.world, leap.pack, false));
    leap.f.size = {40, 800};
    leap.step(120);
    EXPECT_EQ(leap.pet.x, 20);
}

} // namespace
} // namespace kestrove
