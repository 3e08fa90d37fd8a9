// The Christmas tree: where it stands, how it rides, is carried, thrown and falls, how it shatters, and what
// is drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "visitors/folk/Snowfolk.h"
#include "visitors/holiday/ChristmasTree.h"

namespace kestrove {
namespace {

using State = ChristmasTree::State;
constexpr CGFloat u = 108.0 / 260; // the tree's unit at scale 1
constexpr CGFloat pi = 3.141592653589793;
constexpr CGFloat W = 1440, H = 900;

// Small pieces made by hand: boxes along the tree, 20 pixels deep below the centre, resting flat at 0 and pi.
struct Kit {
    std::vector<TreeArt::Piece> boughs, baubles;
    TreeArt::Piece pot, star;
    Kit() {
        auto make = [](std::string key, CGFloat y) {
            TreeArt::Piece p;
            p.key = std::move(key);
            p.box = CGRect(70, y, 30, 20);
            p.depths.assign(72, 10);
            p.rests = {0, pi};
            return p;
        };
        for (int i = 0; i < 16; ++i) boughs.push_back(make("tree.bough" + std::to_string(i), 40 + 10 * i));
        for (int i = 0; i < 8; ++i) baubles.push_back(make("tree.bauble" + std::to_string(i), 60 + 15 * i));
        pot = make("tree.pot", 215);
        star = make("tree.star", 20);
    }
    ChristmasTree::Pieces pieces() const { return {boughs, &pot, baubles, &star}; }
};

struct World {
    Kit kit;
    Cast cast;
    Snowfolk folk{cast};
    ChristmasTree tree{cast, kit.pieces()};
    int ticks = 0, breaks = 0;
    World() {
        cast.shared = std::make_shared<Cast::Sheet>();
        Clip puff;
        for (int f = 0; f < 8; ++f) puff.frames.push_back({{2, 0, 2.5f, 1}, {128, 104}, {64, 100}});
        cast.shared->clips["puff"] = puff;
        folk.onTick = [this] { ++ticks; };
        folk.onBreak = [this] { ++breaks; };
    }
    void step(const SceneFrame& f, int frames = 1) {
        for (int i = 0; i < frames; ++i) tree.update(f, folk, 0);
    }
};

SceneFrame display(CGFloat w = W) {
    SceneFrame f;
    f.size = {w, H};
    f.dt = 1.0 / 60;
    f.scale = 1;
    f.shelves = {Shelf::floor(w)};
    return f;
}

Shelf dockAt(CGFloat x, CGFloat width, CGFloat y = 60) {
    Shelf d;
    d.id = 1;
    d.kind = ShelfKind::dock;
    d.x = x;
    d.y = y;
    d.width = width;
    d.spans = {{x, x + width}};
    return d;
}

// A small obstacle on the floor at x.
CGRect stone(CGFloat x) {
    return CGRect(x - 5, 10, 10, 10);
}

TEST(ChristmasTree, SettlesOnTheFloorAwayFromTheDock) {
    struct Case {
        const char* name;
        std::optional<Shelf> dock;
        std::vector<CGFloat> blocked;
        std::optional<CGFloat> x; // the foot; none: off stage
    };
    const Case cases[] = {
        {"nothing in the way", std::nullopt, {}, 64},
        {"a centred Dock", dockAt(520, 400), {}, 64},
        {"a Dock left of the middle", dockAt(200, 400), {}, W - 64},
        {"the first taken", std::nullopt, {64}, W - 64},
        {"both taken", std::nullopt, {64, W - 64}, 150},
        {"every floor spot taken: the Dock",
         dockAt(520, 400),
         {64, W - 64, 150, W - 150, 236, W - 236, 322, W - 322, 408, W - 408},
         520 + 110 * u},
        {"no room at all",
         std::nullopt,
         {64, W - 64, 150, W - 150, 236, W - 236, 322, W - 322, 408, W - 408},
         std::nullopt},
    };
    for (const Case& c : cases) {
        World w;
        SceneFrame f = display();
        if (c.dock) f.shelves.push_back(*c.dock);
        for (CGFloat x : c.blocked) f.avoid.push_back(stone(x));
        w.step(f);
        ASSERT_EQ(w.tree.foot.has_value(), c.x.has_value()) << c.name;
        if (!c.x) continue;
        EXPECT_NEAR(w.tree.foot->x, *c.x, 1e-9) << c.name;
        EXPECT_FALSE(w.tree.custom) << c.name;
    }

    // A snowman built beside the tree pushes it on to the next spot; clear() and it is back at once, without
    // growing or a puff.
    World w;
    SceneFrame f = display();
    w.step(f);
    ASSERT_EQ(w.tree.foot->x, 64);
    Snowfolk::Resident& man = *w.folk.pool[0];
    man.parts = 3;
    man.x = 120;
    man.y = 0;
    w.folk.residents = {&man};
    w.step(f);
    EXPECT_EQ(w.tree.foot->x, W - 64);
    w.tree.clear();
    w.folk.residents.clear();
    w.step(f);
    ASSERT_TRUE(w.tree.foot);
    EXPECT_EQ(w.tree.foot->x, 64);
    EXPECT_EQ(w.tree.grow.value, 1);
    EXPECT_TRUE(w.tree.puffs.empty());
}

TEST(ChristmasTree, SeatsOnWideWindowsAndBesideTheDock) {
    World w;
    SceneFrame f = display();
    w.step(f);
    for (auto [width, seated] : {std::pair{149.0, false}, std::pair{150.0, true}}) {
        const Shelf window = Shelf::window(5, CGRect(600, 300, width, 200));
        EXPECT_EQ(w.tree.seat(f, window, 675).has_value(), seated) << width;
    }
    // On the floor the Dock's spans are cut out: the nearest seat is beside it.
    f.shelves.push_back(dockAt(500, 400));
    const auto x = w.tree.seat(f, f.shelves[0], 650);
    ASSERT_TRUE(x);
    EXPECT_NEAR(*x, 500 - 31 * u, 1e-9);
}

// A tree the user set on a window, in a frame with that window.
struct OnWindow {
    World w;
    SceneFrame f = display();
    Shelf window = Shelf::window(5, CGRect(400, 300, 500, 300), 1); // its top at 600
    OnWindow() {
        f.shelves.push_back(window);
        w.step(f);
        w.tree.stand(window, 600);
        w.tree.slip = {}; // no easing in from the floor
        w.step(f);
    }
    void frameWith(const Shelf& s) { f.shelves.back() = s; }
};

TEST(ChristmasTree, RidesItsWindow) {
    struct Case {
        const char* name;
        CGRect rect;
        State state;
        CGFloat x;
    };
    const Case cases[] = {
        {"dragged", CGRect(430, 300, 500, 300), State::home, 630},
        {"resized from the left", CGRect(440, 300, 460, 300), State::home, 600},
        {"resized from the right", CGRect(400, 300, 200, 300), State::home, 600 - 8 - 31 * u},
        {"minimised", CGRect(420, 320, 400, 200), State::falling, 600},
    };
    for (const Case& c : cases) {
        OnWindow o;
        ASSERT_TRUE(o.w.tree.custom);
        o.frameWith(Shelf::window(5, c.rect, 1));
        o.w.step(o.f);
        EXPECT_EQ(o.w.tree.state, c.state) << c.name;
        EXPECT_NEAR(o.w.tree.foot->x, c.x, 1e-9) << c.name;
        if (c.state == State::home) { // a window moving its left edge rocks the tree
            EXPECT_EQ(o.w.tree.sway.speed != 0, c.rect.minX() != 400) << c.name;
        }
    }

    // A band along the top low over the tree for more than 0.45 s makes it fall.
    OnWindow o;
    o.f.avoid = {CGRect(0, 600 + 200 * u - 1, W, 400)};
    o.w.step(o.f, 26);
    EXPECT_EQ(o.w.tree.state, State::home);
    o.w.step(o.f, 3);
    EXPECT_EQ(o.w.tree.state, State::falling);
}

TEST(ChristmasTree, ADockComingUpMovesItOnOrBeside) {
    for (auto [dockFrom, onDock, x] :
         {std::tuple{600.0, true, 700.0}, std::tuple{710.0, false, 710 - 31 * u}}) {
        World w;
        SceneFrame f = display();
        w.step(f);
        w.tree.stand(f.shelves[0], 700);
        f.shelves.push_back(dockAt(dockFrom, 300));
        w.step(f);
        EXPECT_EQ(w.tree.shelf, onDock ? 1u : 0u) << dockFrom;
        EXPECT_NEAR(w.tree.foot->x, x, 1e-9) << dockFrom;
    }
}

// A pointer at `p`, with the button held or not.
SceneFrame pointing(SceneFrame f, CGPoint p, bool down) {
    f.pointer.isInside = true;
    f.pointer.point = p;
    f.pointer.leftDown = f.pointer.primaryDown = down;
    return f;
}

TEST(ChristmasTree, TapsSparkleAndASecondTapSmashes) {
    World w;
    SceneFrame f = display();
    w.step(f);
    const CGPoint at = *w.tree.foot + CGVector{10, 40};
    ASSERT_TRUE(w.tree.press(at));
    w.step(pointing(f, at, false)); // let go without moving
    EXPECT_EQ(w.ticks, 1);
    EXPECT_EQ(w.tree.sparks.size(), 12u);
    EXPECT_EQ(w.tree.sway.speed > 0, true); // the top tips away from the tapped side
    EXPECT_FALSE(w.tree.grip);
    ASSERT_TRUE(w.tree.press(at)); // within 0.5 s
    EXPECT_FALSE(w.tree.grip);
    w.step(f);
    EXPECT_EQ(w.tree.state, State::gone);
    EXPECT_EQ(w.breaks, 1);
}

TEST(ChristmasTree, IsCarriedSwingingAndThrownWhenFast) {
    // A drag by 7 points lifts it without a jump of its foot.
    World w;
    SceneFrame f = display();
    w.step(f);
    const CGPoint foot = *w.tree.foot;
    const CGPoint at = foot + CGVector{0, 50};
    ASSERT_TRUE(w.tree.press(at));
    w.step(pointing(f, at + CGVector{7, 0}, true));
    EXPECT_EQ(w.tree.state, State::held);
    EXPECT_EQ(w.tree.layer, 0);
    EXPECT_LT(distance(*w.tree.foot, foot), 2.5);

    // Gripped low it leans against the motion with its top; gripped high its foot trails.
    for (auto [height, sign] : {std::pair{20.0, 1}, std::pair{80.0, -1}}) {
        World c;
        c.step(f);
        const CGPoint p = *c.tree.foot + CGVector{0, height};
        c.tree.press(p);
        for (int i = 1; i <= 10; ++i) c.step(pointing(f, p + CGVector{8.0 * i, 0}, true));
        EXPECT_EQ(c.tree.sway.value > 0 ? 1 : -1, sign) << height;
    }

    // Let go at 329 points a second it is set down; at 330 it flies, unless motion is reduced.
    for (auto [speed, still, flies] :
         {std::tuple{329.0, false, false}, std::tuple{330.0, false, true}, std::tuple{2000.0, true, false}}) {
        World c;
        SceneFrame g = f;
        g.reducedMotion = still;
        c.step(g);
        const CGPoint p = *c.tree.foot + CGVector{0, 50};
        c.tree.press(p);
        c.step(pointing(g, p + CGVector{10, 0}, true));
        c.tree.grip->hand.v = {speed, 0};
        c.tree.handDown = false;
        c.step(pointing(g, c.tree.grip->last, false));
        EXPECT_EQ(c.tree.state, flies ? State::flying : State::home) << speed;
    }
}

TEST(ChristmasTree, FallsPastShelvesAboveItAndRegrowsBelowTheScreen) {
    World w;
    SceneFrame f = display();
    f.shelves.push_back(Shelf::window(5, CGRect(400, 50, 600, 200))); // its top at 250, over the tree
    w.step(f);
    w.tree.stand(f.shelves[0], 700);
    w.tree.foot = CGPoint{700, 200};
    w.tree.slip = {};
    w.tree.detach();
    for (int i = 0; i < 120 && w.tree.state == State::falling; ++i) w.step(f);
    EXPECT_EQ(w.tree.state, State::home);
    EXPECT_EQ(w.tree.shelf, 0u);

    // Nothing to land on: below -20 it grows back at home.
    World g;
    SceneFrame bare = display();
    bare.shelves[0].spans = {{0, 40}};
    g.step(bare);
    g.tree.foot = CGPoint{700, 100};
    g.tree.detach();
    for (int i = 0; i < 120 && g.tree.state == State::falling; ++i) g.step(bare);
    EXPECT_EQ(g.tree.state, State::home);
    ASSERT_TRUE(g.tree.foot);
    EXPECT_EQ(g.tree.foot->x, 64);
    EXPECT_LT(g.tree.grow.value, 0.2); // growing
    ASSERT_EQ(g.tree.puffs.size(), 1u);
    EXPECT_TRUE(g.tree.puffs[0].front);
}

TEST(ChristmasTree, AThrowStraightUpShattersOnTheFirstShelfBelowIt) {
    World w;
    SceneFrame f = display();
    f.shelves.push_back(Shelf::window(5, CGRect(0, 100, 200, 200))); // its top at 300, over the tree
    w.step(f);
    const CGPoint p = *w.tree.foot + CGVector{0, 50};
    w.tree.press(p);
    w.step(pointing(f, p + CGVector{0, 10}, true));
    w.tree.grip->hand.v = {0, 5000};
    w.tree.handDown = false;
    w.step(pointing(f, w.tree.grip->last, false));
    ASSERT_EQ(w.tree.state, State::flying);
    EXPECT_EQ(w.tree.velocity.dy, 1090 - 1180 * f.dt); // thrown at 960 + 130, falling back at 1180
    for (int i = 0; i < 300 && w.tree.state == State::flying; ++i) w.step(f);
    EXPECT_EQ(w.tree.state, State::gone);
    ASSERT_EQ(w.tree.puffs.size(), 2u);
    EXPECT_NEAR(w.tree.puffs[0].at.y, 300, 1e-9); // on the window top it passed on the way up
    EXPECT_EQ(w.breaks, 1);
}

TEST(ChristmasTree, ShattersIntoItsPieces) {
    // A smash: 26 pieces in order, two puffs, sparks from six bulbs.
    World w;
    SceneFrame f = display();
    w.step(f);
    w.tree.smash = true;
    w.step(f);
    ASSERT_EQ(w.tree.state, State::gone);
    ASSERT_EQ(w.tree.debris.size(), 26u);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(w.tree.debris[i].piece, &w.kit.boughs[i]);
    EXPECT_EQ(w.tree.debris[16].piece, &w.kit.pot);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(w.tree.debris[17 + i].piece, &w.kit.baubles[i]);
    EXPECT_EQ(w.tree.debris[25].piece, &w.kit.star);
    EXPECT_EQ(w.tree.sparks.size(), 6u);
    EXPECT_TRUE(w.tree.shelf); // kept for the layer the pieces are drawn at

    // Into the left wall: the puffs sit 18 x s above and 30 x s below the point, turned by pi/2.
    World wall;
    wall.step(f);
    wall.tree.shatter({0, 300}, {1, 0}, wall.folk);
    ASSERT_EQ(wall.tree.puffs.size(), 2u);
    EXPECT_EQ(wall.tree.puffs[0].at, CGPoint(0, 318));
    EXPECT_EQ(wall.tree.puffs[1].at, CGPoint(0, 270));
    EXPECT_DOUBLE_EQ(wall.tree.puffs[0].angle, pi / 2);

    // Under reduced motion it pops and vanishes without pieces, and grows back after 38 s.
    World still;
    SceneFrame quiet = display();
    quiet.reducedMotion = true;
    quiet.dt = 0.25;
    still.step(quiet);
    still.tree.smash = true;
    still.step(quiet);
    EXPECT_EQ(still.breaks, 1);
    EXPECT_EQ(still.tree.state, State::gone);
    EXPECT_TRUE(still.tree.debris.empty());
    still.step(quiet, 150);
    EXPECT_EQ(still.tree.state, State::gone);
    still.step(quiet);
    EXPECT_EQ(still.tree.state, State::home);
    EXPECT_TRUE(still.tree.foot);

    // A tree already in flight when motion is reduced shatters once at the wall.
    World flying;
    flying.step(f);
    flying.tree.state = State::flying;
    flying.tree.velocity = {-900, 0};
    quiet.dt = 1.0 / 60;
    flying.step(quiet, 120);
    EXPECT_EQ(flying.breaks, 1);
    EXPECT_EQ(flying.tree.state, State::gone);
}

TEST(ChristmasTree, PiecesLandRollAndRideTheirShelves) {
    World w;
    SceneFrame f = display();
    f.shelves.push_back(Shelf::window(5, CGRect(400, 100, 600, 200))); // its top at 300
    w.step(f);
    ChristmasTree::Debris d;
    d.piece = &w.kit.baubles[0];
    d.unit = u;
    d.life = 2;
    d.bounces = 3;
    d.spring = 0.52;
    d.swell = 1;
    d.rolls = true;
    d.age = 1;
    const CGFloat reach = d.reach(0);
    d.p = {700, 300 + reach + 0.5};
    d.v = {50, -60 + 1080 * f.dt}; // 60 a second downward when it lands: no bounce
    w.tree.debris = {d};
    w.step(f);
    ASSERT_EQ(w.tree.debris.size(), 1u);
    EXPECT_EQ(w.tree.debris[0].ledge, 5u);
    EXPECT_EQ(w.tree.debris[0].bounces, 3);
    const CGFloat angle = w.tree.debris[0].angle;
    w.step(f);
    EXPECT_LT(w.tree.debris[0].angle, angle); // rolling to the right turns it clockwise

    // The window rises: the piece rides it; it moves away: the piece falls.
    f.shelves.back() = Shelf::window(5, CGRect(400, 140, 600, 200));
    w.step(f);
    EXPECT_NEAR(w.tree.debris[0].p.y - w.tree.debris[0].reach(w.tree.debris[0].angle), 340, 1e-9);
    f.shelves.back() = Shelf::window(5, CGRect(1000, 140, 300, 200));
    w.step(f);
    EXPECT_FALSE(w.tree.debris[0].ledge);

    // A sliding piece turns the shorter way round to its nearest rest angle, whatever turns it made in
    // flight.
    World slide;
    slide.step(f);
    ChristmasTree::Debris flat = d;
    flat.rolls = false;
    flat.angle = 6 * pi - 0.3; // three turns, 0.3 short of resting at 0
    flat.p = {1100, 340};      // on the moved window
    flat.v = {};
    flat.ledge = 5;
    slide.tree.debris = {flat};
    slide.step(f);
    const CGFloat turned = slide.tree.debris[0].angle - flat.angle;
    EXPECT_NEAR(turned, 0.3 * (1 - std::exp(-11 * f.dt)), 1e-9);

    // A screen narrower than a piece: the walls still hold it.
    World narrow;
    SceneFrame thin = display(10);
    ChristmasTree::Debris wide = d;
    wide.p = {5, 400};
    wide.v = {-30, 0};
    narrow.tree.debris = {wide};
    narrow.step(thin);
    const CGFloat h = w.kit.baubles[0].box.width() * narrow.tree.debris[0].size() / 2;
    EXPECT_DOUBLE_EQ(narrow.tree.debris[0].p.x, 10 - h);
}

struct Drawn {
    SpriteBank bank;
    Canvas canvas{bank, {W, H}};
    Drawn() {
        const char* keys[] = {"@glow", "@star", "toy-tree", "tree.bauble0"};
        for (size_t i = 0; i < std::size(keys); ++i)
            bank.uv[keys[i]] = {float(i) / 8, 0, float(i + 1) / 8, 1};
    }
    std::vector<const Instance*> of(const char* key) const {
        std::vector<const Instance*> out;
        for (const Instance& r : canvas.commands)
            if (r.uv == bank.uv.at(key)) out.push_back(&r);
        return out;
    }
};

TEST(ChristmasTreeDrawing, FadesInAsItGrowsAndHidesUnderItsVeil) {
    World w;
    SceneFrame f = display();
    w.step(f);
    w.tree.grow.value = 0.2; // S(0.5) = 0.5
    Drawn d;
    w.tree.draw(d.canvas);
    ASSERT_EQ(d.of("toy-tree").size(), 1u);
    EXPECT_NEAR(d.of("toy-tree")[0]->color0[3], 0.5, 1e-6);

    // Behind a protected rectangle only its pieces show.
    w.tree.grow.value = 1;
    w.tree.veil = 0;
    ChristmasTree::Debris piece;
    piece.piece = &w.kit.baubles[0];
    piece.unit = u;
    piece.life = 2;
    piece.p = {300, 300};
    w.tree.debris = {piece};
    Drawn hidden;
    w.tree.draw(hidden.canvas);
    ASSERT_EQ(hidden.canvas.commands.size(), 1u);
    EXPECT_EQ(hidden.of("tree.bauble0").size(), 1u);
}

TEST(ChristmasTreeDrawing, PuffsSitOnTheirFootAndTallFramesLoseTheirTop) {
    struct Case {
        const char* name;
        CGFloat height, footY;
        CGFloat top;     // the uv's top after the cut
        CGFloat centreY; // above the puff's point
    };
    const Case cases[] = {
        {"a short frame, whole", 200, 190, 0, 90},
        {"a tall frame, cut", 320, 310, 60.0 / 320, 250 - 130},
    };
    for (const Case& c : cases) {
        World w;
        w.cast.shared->clips["puff"].frames = {{{0, 0, 1, 1}, {128, c.height}, {64, c.footY}}};
        w.step(display());
        Drawn d;
        w.tree.drawPuff(d.canvas, {300, 100}, 0.2, 0.5, 0);
        ASSERT_EQ(d.canvas.commands.size(), 1u) << c.name;
        const Instance& r = d.canvas.commands[0];
        EXPECT_NEAR(r.uv[1], c.top, 1e-6) << c.name;
        EXPECT_NEAR((r.bottom[1] + r.top[1]) / 2, 100 + 0.5 * c.centreY, 1e-4) << c.name;
        EXPECT_NEAR(r.top[1] - r.bottom[1], 0.5 * (c.height - (c.height > 300 ? 60 : 0)), 1e-4) << c.name;
    }
}

TEST(ChristmasTreeDrawing, ShadowBulbsAndLayer) {
    World w;
    SceneFrame f = display();
    f.reducedMotion = true;
    w.step(f);
    auto shadows = [](const Drawn& d) {
        size_t n = 0;
        for (const Instance* r : d.of("@glow")) n += r->color0[0] == float(20) / 255.f;
        return n;
    };
    // At home a shadow, and every bulb glows at 0.42, 0.21 more with music at full level.
    for (auto [pulse, alpha] : {std::pair{0.0, 0.42}, std::pair{1.0, 0.63}}) {
        w.tree.pulse = pulse;
        Drawn d;
        w.tree.draw(d.canvas);
        EXPECT_EQ(shadows(d), 1u);
        size_t bulbs = 0;
        for (const Instance* r : d.of("@glow"))
            if (r->color0[0] == 1.f) {
                ++bulbs;
                EXPECT_NEAR(r->color0[3], alpha, 1e-6);
            }
        EXPECT_EQ(bulbs, 12u);
        EXPECT_TRUE(d.of("@star").empty()); // no twinkles under reduced motion
    }
    // Carried: no shadow, drawn at its layer, the canvas's limit given back.
    w.tree.state = State::held;
    w.tree.layer = 2;
    Drawn d;
    d.canvas.depthLimit = 5;
    w.tree.draw(d.canvas);
    EXPECT_EQ(shadows(d), 0u);
    EXPECT_EQ(d.canvas.depthLimit, 5);
    for (const Instance& r : d.canvas.commands) EXPECT_EQ(Canvas::unpackAlpha(r.color1[3]).second, 2);
}

} // namespace
} // namespace kestrove
