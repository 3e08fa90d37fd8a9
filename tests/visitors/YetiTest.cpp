// The Yeti: where a visit starts, how its phases run, what hits do, and what is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "visitors/holiday/Yeti.h"

namespace kestrove {
namespace {

using Phase = Yeti::Phase;
constexpr CGFloat s = 1.24; // the Yeti's size at frame scale 1
constexpr CGFloat k = s * 118 / 286;

// The clips a Yeti draws, tiny: every frame tells its clip (uv[1]) and its number (uv[3]).
const char* const yetiClips[] = {"yeti.slide", "yeti.sneak", "yeti.run",   "yeti.look", "yeti.roar",
                                 "yeti.punch", "yeti.gloat", "yeti.dizzy", "yeti.climb"};
const int yetiFrames[] = {12, 8, 8, 12, 12, 12, 6, 11, 6};

Clip clipOf(int id, int frames) {
    Clip c;
    for (int f = 0; f < frames; ++f)
        c.frames.push_back({{6, float(id), 6.5f, float(f)}, {300, 300}, {150, 292}});
    return c;
}

void giveSheets(Cast& cast, bool yeti = true) {
    cast.shared = std::make_shared<Cast::Sheet>();
    cast.shared->clips["puff"] = clipOf(100, 8);
    cast.shared->clips["lump"] = clipOf(101, 4);
    if (!yeti) return;
    cast.yetis.sheet = std::make_shared<Cast::Sheet>();
    for (int i = 0; i < 9; ++i) cast.yetis.sheet->clips[yetiClips[i]] = clipOf(i, yetiFrames[i]);
    cast.yetis.sheet->clips["yeti.slide"].meta["rope"] = {64};
    cast.yetis.sheet->clips["yeti.climb"].meta["rope"] = {58};
    cast.yetis.sheet->clips["yeti.climb"].meta["rise"] = {10, 14, 18, 18, 14, 10};
}

SceneFrame display(CGFloat dt = 1.0 / 60) {
    SceneFrame f;
    f.size = {1440, 900};
    f.dt = dt;
    f.scale = 1;
    f.shelves = {Shelf::floor(1440)};
    return f;
}

Snowfolk::Target snowman(uint64_t shelf, CGFloat x) {
    return {7, shelf, x, 0};
}

TEST(Yeti, ChoosesWhereAVisitStarts) {
    Shelf narrow = Shelf::window(5, CGRect(300, 300, 120, 200)); // 120 < 104 x s wide
    Shelf high = Shelf::window(6, CGRect(600, 500, 400, 300));   // its top at 800: too close under 900
    struct Case {
        const char* name;
        std::vector<Shelf> extra;
        std::vector<CGRect> avoid;
        bool still;
        std::optional<Snowfolk::Target> target;
        bool rope, targeted;
        int draws;
        CGFloat side; // where it comes from: -1 the left of its anchor, +1 the right
    };
    const Case cases[] = {
        {"the floor, by rope", {}, {}, false, std::nullopt, true, false, 1, -1},
        {"reduced motion: on foot", {}, {}, true, std::nullopt, false, false, 1, -1},
        {"the snowman's window is too narrow", {narrow}, {}, false, snowman(5, 360), true, false, 1, -1},
        {"the snowman's window is too high", {high}, {}, false, snowman(6, 800), true, false, 1, -1},
        {"both lanes to the snowman blocked",
         {},
         {CGRect(190, 0, 20, 20)},
         false,
         snowman(0, 200),
         true,
         false,
         3,
         -1},
        {"a strip along the top: it sneaks in",
         {},
         {CGRect(0, 250, 1440, 650)},
         false,
         std::nullopt,
         false,
         false,
         1,
         -1},
        {"a snowman near the left edge", {}, {}, false, snowman(0, 60), true, true, 1, 1},
    };
    for (const Case& c : cases) {
        Cast cast;
        Yeti yeti(cast);
        SceneFrame f = display();
        f.reducedMotion = c.still;
        f.avoid = c.avoid;
        for (const Shelf& sh : c.extra) f.shelves.push_back(sh);
        Seeded draws = yeti.random;
        yeti.send(f, c.target);
        ASSERT_TRUE(yeti.visit) << c.name;
        const Yeti::Visit& v = *yeti.visit;
        EXPECT_EQ(v.rope.has_value(), c.rope) << c.name;
        EXPECT_EQ(v.phase, c.rope ? Phase::descend : Phase::sneak) << c.name;
        EXPECT_EQ(v.fade, c.rope ? 1 : 0) << c.name;
        EXPECT_EQ(v.height, c.rope ? 40 * s + 900 : 0) << c.name;
        EXPECT_EQ(v.target.has_value(), c.targeted) << c.name;
        EXPECT_EQ(v.facing, -c.side) << c.name;
        for (int i = 0; i < c.draws; ++i) draws.next();
        EXPECT_EQ(yeti.random.state, draws.state) << c.name;
        const CGFloat anchor = c.targeted ? c.target->x : 720;
        EXPECT_NEAR(v.goal, anchor + c.side * 40 * s, 1e-9) << c.name;
        EXPECT_EQ(v.x > anchor, c.side > 0) << c.name;
    }

    // A visit under way changes nothing, not even the frame values kept.
    Cast cast;
    Yeti yeti(cast);
    yeti.send(display(), std::nullopt);
    const Seeded before = yeti.random;
    SceneFrame other = display();
    other.scale = 2;
    yeti.send(other, std::nullopt);
    EXPECT_EQ(yeti.scale, s);
    EXPECT_EQ(yeti.random.state, before.state);
}

// A world around one Yeti: a snowman that stays put (or not), snow 5 deep, and what the callbacks saw.
struct Visitor {
    Cast cast;
    Yeti yeti{cast};
    std::optional<Yeti::Spot> snowmanAt;
    int roars = 0, lands = 0, flees = 0, bonks = 0;
    std::vector<CGPoint> punches;
    std::vector<std::pair<Phase, CGFloat>> phases; // each phase and when it began
    CGFloat clock = 0;
    Visitor() {
        giveSheets(cast);
        yeti.resolve = [this](int id) { return id == 7 ? snowmanAt : std::nullopt; };
        yeti.depth = [](uint64_t, CGFloat) { return 5.0; };
        yeti.onRoar = [this] { ++roars; };
        yeti.onLand = [this](CGPoint) { ++lands; };
        yeti.onPunch = [this](CGPoint p) { punches.push_back(p); };
        yeti.onFlee = [this](CGPoint) { ++flees; };
        yeti.onBonk = [this](CGPoint) { ++bonks; };
    }
    // Steps for up to `seconds` (or until the visit ends or `until` holds), noting the phases.
    void run(const SceneFrame& f, CGFloat seconds, const std::function<bool()>& until = nullptr) {
        for (CGFloat t = 0; t < seconds && yeti.visit && !(until && until()); t += f.dt) {
            yeti.update(f);
            clock += f.dt;
            if (yeti.visit && (phases.empty() || phases.back().first != yeti.visit->phase))
                phases.push_back({yeti.visit->phase, clock});
        }
    }
    CGFloat lasted(Phase p) const {
        for (size_t i = 0; i + 1 < phases.size(); ++i)
            if (phases[i].first == p) return phases[i + 1].second - phases[i].second;
        return -1;
    }
    std::vector<Phase> sequence() const {
        std::vector<Phase> out;
        for (const auto& [p, t] : phases) out.push_back(p);
        return out;
    }
};

TEST(Yeti, PunchesItsSnowmanAndClimbsOut) {
    Visitor w;
    const SceneFrame f = display();
    w.snowmanAt = Yeti::Spot{0, 900, 0};
    w.yeti.send(f, snowman(0, 900));
    ASSERT_TRUE(w.yeti.visit && w.yeti.visit->rope);
    w.phases = {{Phase::descend, 0}};
    w.run(f, 60);
    EXPECT_FALSE(w.yeti.visit);
    EXPECT_EQ(w.sequence(), (std::vector<Phase>{Phase::descend, Phase::land, Phase::sneak, Phase::roar,
                                                Phase::punch, Phase::gloat, Phase::back, Phase::climb}));
    const CGFloat frame = f.dt + 1e-9;
    EXPECT_NEAR(w.lasted(Phase::descend), 1.65, frame);
    EXPECT_NEAR(w.lasted(Phase::land), 0.74, frame);
    EXPECT_NEAR(w.lasted(Phase::roar), 1.9, frame);
    EXPECT_NEAR(w.lasted(Phase::punch), 1.36, frame);
    EXPECT_NEAR(w.lasted(Phase::gloat), 1.32, frame);
    EXPECT_EQ(w.lands, 1);
    EXPECT_EQ(w.roars, 1);
    ASSERT_EQ(w.punches.size(), 1u);
    // The punch lands at the snowman, 8 points short of it; the Yeti stood 87 x s to its left.
    EXPECT_NEAR(w.punches[0].x, 900 - 8, 1e-9);
    EXPECT_EQ(w.punches[0].y, 0);
}

TEST(Yeti, WalksInLooksRoarsAndLeavesOnFoot) {
    Visitor w;
    SceneFrame f = display();
    f.avoid = {CGRect(0, 250, 1440, 650)}; // no rope under this strip
    w.yeti.send(f, std::nullopt);
    ASSERT_TRUE(w.yeti.visit && !w.yeti.visit->rope);
    w.phases = {{Phase::sneak, 0}};
    w.run(f, 60);
    EXPECT_FALSE(w.yeti.visit);
    EXPECT_EQ(w.sequence(),
              (std::vector<Phase>{Phase::sneak, Phase::look, Phase::roar, Phase::gloat, Phase::back}));
    EXPECT_LE(w.lasted(Phase::sneak), 8 + f.dt);
    EXPECT_NEAR(w.lasted(Phase::look), 2.5, f.dt + 1e-9);
    EXPECT_EQ(w.roars, 1);
    EXPECT_TRUE(w.punches.empty());
    EXPECT_LT(w.clock - w.phases.back().second, 12);
}

TEST(Yeti, AStepOfNoTimeChangesNothing) {
    for (CGFloat dt : {0.0, -1.0, std::numeric_limits<CGFloat>::infinity(), std::nan("")}) {
        Visitor w;
        SceneFrame f = display();
        w.yeti.send(f, std::nullopt);
        w.run(f, 0.3);
        w.yeti.puff({100, 100}, 5);
        const Yeti::Visit before = *w.yeti.visit;
        const std::vector<Yeti::Puff> puffs = w.yeti.puffs;
        f.dt = dt;
        w.yeti.update(f);
        const Yeti::Visit& v = *w.yeti.visit;
        EXPECT_EQ(v.age, before.age) << dt;
        EXPECT_EQ(v.height, before.height) << dt;
        EXPECT_EQ(v.vy, before.vy) << dt;
        EXPECT_EQ(v.fade, before.fade) << dt;
        EXPECT_EQ(v.sway.value, before.sway.value) << dt;
        EXPECT_EQ(v.sway.speed, before.sway.speed) << dt;
        EXPECT_EQ(v.squash.value, before.squash.value) << dt;
        ASSERT_EQ(w.yeti.puffs.size(), puffs.size());
        for (size_t i = 0; i < puffs.size(); ++i) {
            EXPECT_EQ(w.yeti.puffs[i].at, puffs[i].at);
            EXPECT_EQ(w.yeti.puffs[i].life, puffs[i].life);
        }
    }
}

TEST(Yeti, ALostSnowmanEndsTheSneakButNotThePunch) {
    // Gone while it sneaks: it gloats at once.
    Visitor w;
    SceneFrame f = display();
    f.reducedMotion = true; // on foot
    w.snowmanAt = Yeti::Spot{0, 900, 0};
    w.yeti.send(f, snowman(0, 900));
    w.run(f, 0.5);
    ASSERT_EQ(w.yeti.visit->phase, Phase::sneak);
    w.snowmanAt.reset();
    w.run(f, f.dt);
    EXPECT_EQ(w.yeti.visit->phase, Phase::gloat);

    // Gone while it roars: the punch still comes, in the air 60 x s in front of it.
    Visitor r;
    r.snowmanAt = Yeti::Spot{0, 900, 0};
    r.yeti.send(f, snowman(0, 900));
    r.run(f, 20, [&] { return r.yeti.visit->phase == Phase::roar; });
    r.snowmanAt = Yeti::Spot{3, 900, 0}; // now on another shelf
    r.run(f, 4, [&] { return !r.punches.empty(); });
    ASSERT_EQ(r.punches.size(), 1u);
    const Yeti::Visit& v = *r.yeti.visit;
    EXPECT_NEAR(r.punches[0].x, v.origin + v.x + 60 * s * v.facing - 8 * v.facing, 1e-9);
}

TEST(Yeti, LosingItsLedge) {
    Shelf window = Shelf::window(5, CGRect(300, 200, 600, 300)); // its top at 500
    Shelf lower = Shelf::window(6, CGRect(500, 100, 400, 200));  // its top at 300, under the Yeti
    struct Case {
        const char* name;
        Phase phase;
        CGFloat ropeOffset; // from the feet; nan: no rope
        bool still;
        bool below; // there is a surface under the Yeti
        Phase then;
        bool grabs; // it catches the rope on the ledge (not already high on it)
    };
    const CGFloat none = std::nan("");
    const Case cases[] = {
        {"rope near: it grabs it and climbs out", Phase::back, 45, false, true, Phase::climb, true},
        {"rope far: it falls", Phase::back, 100, false, true, Phase::fall, false},
        {"hanging on the rope: it climbs back up", Phase::descend, 0, false, true, Phase::climb, false},
        {"no rope: it falls", Phase::look, none, false, true, Phase::fall, false},
        {"nothing below", Phase::look, none, false, false, Phase::fall, false},
        {"reduced motion: it fades where it is", Phase::back, 100, true, true, Phase::fall, false},
    };
    for (const Case& c : cases) {
        Visitor w;
        SceneFrame f = display();
        f.reducedMotion = c.still;
        f.shelves = {Shelf::floor(1440), window, lower};
        w.yeti.send(f, std::nullopt); // on the window, the first shelf tried
        ASSERT_TRUE(w.yeti.visit);
        Yeti::Visit& v = *w.yeti.visit;
        ASSERT_EQ(v.shelf, 5u);
        v.x = 400; // over the lower window
        v.phase = c.phase;
        v.rope = std::isnan(c.ropeOffset) ? std::nullopt : std::optional<CGFloat>(v.x + c.ropeOffset);
        v.drop = 1;
        v.fade = 1;
        if (c.phase != Phase::descend) v.height = 0; // standing on the ledge
        w.yeti.update(f);
        f.shelves.erase(f.shelves.begin() + 1); // the window closes
        if (!c.below) {
            f.shelves = {Shelf::floor(1440)};
            f.shelves[0].spans = {{0, 100}}; // and nothing is open under the Yeti
        }
        w.yeti.update(f);
        ASSERT_TRUE(w.yeti.visit) << c.name;
        const Yeti::Visit& u = *w.yeti.visit;
        EXPECT_TRUE(u.adrift) << c.name;
        EXPECT_EQ(u.shelf, Yeti::noShelf) << c.name;
        EXPECT_EQ(u.phase, c.then) << c.name;
        if (c.then == Phase::climb) {
            EXPECT_TRUE(u.scared) << c.name;
            EXPECT_EQ(u.x, *u.rope) << c.name;
            EXPECT_NEAR(u.grab, c.grabs ? 0.5 - f.dt : 0, 1e-12) << c.name;
            w.run(f, 30);
            EXPECT_FALSE(w.yeti.visit) << c.name << ": climbed out";
            continue;
        }
        if (c.still) {
            w.run(f, 0.2);
            EXPECT_FALSE(w.yeti.visit) << c.name << ": faded";
            continue;
        }
        if (!std::isnan(c.ropeOffset)) {
            EXPECT_TRUE(u.ropeEnd) << c.name;
            w.run(f, 0.52);
            EXPECT_FALSE(w.yeti.visit->rope) << c.name << ": pulled up within half a second";
        }
        w.run(f, 10, [&] { return w.yeti.visit->phase != Phase::fall; });
        if (!c.below) {
            EXPECT_FALSE(w.yeti.visit) << c.name << ": fell out of the screen";
            continue;
        }
        ASSERT_TRUE(w.yeti.visit);
        EXPECT_EQ(w.yeti.visit->phase, Phase::dazed) << c.name;
        EXPECT_EQ(w.yeti.visit->shelf, 6u) << c.name << ": the highest surface below";
        EXPECT_FALSE(w.yeti.visit->rope) << c.name;
        w.run(f, 30);
        EXPECT_FALSE(w.yeti.visit) << c.name << ": ran off on foot";
        EXPECT_NE(w.sequence().back(), Phase::climb) << c.name;
    }
}

TEST(Yeti, ClimbsByTheRiseOfEachFrame) {
    Visitor w;
    SceneFrame f = display(0.05); // one climbing frame at 20 a second
    w.yeti.send(f, std::nullopt);
    Yeti::Visit& v = *w.yeti.visit;
    v.phase = Phase::climb;
    v.height = 0;
    v.pulls = 0;
    v.drop = 1;
    w.yeti.update(f);
    EXPECT_NEAR(w.yeti.visit->height, 10 * k, 1e-3);
    w.yeti.update(f);
    EXPECT_NEAR(w.yeti.visit->height, 24 * k, 1e-3);
    w.yeti.visit->scared = true; // 36 a second: 1.8 frames in 0.05 s
    w.yeti.update(f);
    EXPECT_NEAR(w.yeti.visit->height, 24 * k + 18 * k + 0.8 * 18 * k, 1e-3);
    w.run(f, 60);
    EXPECT_FALSE(w.yeti.visit); // up, and the rope pulled after it
}

TEST(Yeti, HitsStunItAndTheThirdScaresItAway) {
    Visitor w;
    SceneFrame f = display();
    w.snowmanAt = Yeti::Spot{0, 900, 0};
    w.yeti.send(f, snowman(0, 900));
    auto hit = [&](CGFloat from = 1) { return w.yeti.strike(w.yeti.chest(*w.yeti.visit), 14, from, 1); };

    // On the rope hits only swing it, but they count.
    ASSERT_TRUE(hit());
    EXPECT_FALSE(hit()); // sore for 0.42 s
    EXPECT_EQ(w.yeti.visit->hits, 1);
    w.run(f, 0.43);
    ASSERT_TRUE(hit());
    w.run(f, 0.43);
    ASSERT_TRUE(hit(-1));
    EXPECT_EQ(w.yeti.visit->phase, Phase::descend);
    EXPECT_TRUE(w.yeti.visit->scared);
    EXPECT_EQ(w.flees, 1);
    EXPECT_EQ(w.bonks, 3);
    EXPECT_FALSE(hit());
    w.run(f, 3, [&] { return w.yeti.visit->phase != Phase::descend; });
    EXPECT_EQ(w.yeti.visit->phase, Phase::flee);

    // A stun in the roar: it walks back to its snowman and roars again.
    Visitor r;
    r.snowmanAt = Yeti::Spot{0, 900, 0};
    r.yeti.send(f, snowman(0, 900));
    r.run(f, 20, [&] { return r.roars == 1; });
    ASSERT_EQ(r.yeti.visit->phase, Phase::roar);
    ASSERT_TRUE(r.yeti.strike(r.yeti.chest(*r.yeti.visit), 60, 0, 1));
    EXPECT_EQ(r.yeti.visit->phase, Phase::stunned);
    EXPECT_EQ(r.yeti.visit->resume, Phase::sneak);
    // A stun of the stun keeps where it goes back to.
    r.run(f, 0.45);
    ASSERT_TRUE(r.yeti.strike(r.yeti.chest(*r.yeti.visit), 60, 0, 1));
    EXPECT_EQ(r.yeti.visit->resume, Phase::sneak);
    r.run(f, 10, [&] { return r.roars == 2; });
    EXPECT_EQ(r.roars, 2);

    // Climbing out it can be hit only low on the rope.
    Yeti::Visit& v = *r.yeti.visit;
    v.phase = Phase::climb;
    v.sore = 0;
    v.height = 201 * s;
    EXPECT_FALSE(r.yeti.strike(r.yeti.chest(v), 60, 0, 1));
    v.height = 199 * s;
    EXPECT_TRUE(r.yeti.strike(r.yeti.chest(v), 60, 0, 1));
}

TEST(Yeti, KeepsAtMostSixtyPuffs) {
    Cast cast;
    Yeti yeti(cast);
    Seeded expected = yeti.random;
    yeti.puff({10, 10}, 100);
    EXPECT_EQ(yeti.puffs.size(), Yeti::puffCapacity);
    for (int i = 0; i < 4 * 60; ++i) expected.next();
    EXPECT_EQ(yeti.random.state, expected.state); // a full list takes no draws
}

// Drawing: records by sprite key, every key with its own rectangle.
struct Drawn {
    SpriteBank bank;
    Canvas canvas{bank, {1440, 900}};
    Drawn() {
        const char* keys[] = {"@glow", "@dot", "yetiArt.roarBubble", "yetiArt.swatBubble",
                              "yetiArt.dizzyStar"};
        for (size_t i = 0; i < std::size(keys); ++i)
            bank.uv[keys[i]] = {float(i) / 8, 0, float(i + 1) / 8, 1};
    }
    // The body's (clip, frame), or (-1, -1) without one.
    std::pair<int, int> body() const {
        for (const Instance& r : canvas.commands)
            if ((r.uv[0] == 6 || r.uv[2] == 6) && r.uv[1] < 100) return {int(r.uv[1]), int(r.uv[3])};
        return {-1, -1};
    }
    std::vector<const Instance*> of(const char* key) const {
        std::vector<const Instance*> out;
        for (const Instance& r : canvas.commands)
            if (r.uv == bank.uv.at(key)) out.push_back(&r);
        return out;
    }
};

TEST(YetiDrawing, TheBodyFollowsThePoseTable) {
    Visitor w;
    w.yeti.send(display(), std::nullopt);
    Yeti::Visit& v = *w.yeti.visit;
    struct Case {
        Phase phase;
        CGFloat age;
        int clip, frame;
    };
    const Case cases[] = {
        {Phase::descend, 0.5, 0, 2}, {Phase::descend, 1.3, 0, 4}, {Phase::descend, 1.6, 0, 5},
        {Phase::dazed, 0.1, 0, 7},   {Phase::dazed, 0.2, 0, 8},   {Phase::dazed, 0.3, 7, 4},
        {Phase::dazed, 0.52, 7, 6},  {Phase::dazed, 5, 7, 10},    {Phase::look, 0.25, 3, 2},
        {Phase::look, 9, 3, 11},     {Phase::roar, 0.3, 4, 2},    {Phase::punch, 3, 5, 11},
        {Phase::stunned, 0.1, 7, 1}, {Phase::gloat, 0.7, 6, 3},
    };
    for (const Case& c : cases) {
        v.phase = c.phase;
        v.age = c.age;
        Drawn d;
        w.yeti.draw(d.canvas);
        EXPECT_EQ(d.body(), std::make_pair(c.clip, c.frame)) << int(c.phase) << " at " << c.age;
    }

    // A frame past the clip's end shows its last frame.
    w.cast.yetis.sheet->clips["yeti.look"] = clipOf(3, 3);
    v.phase = Phase::look;
    v.age = 9;
    Drawn d;
    w.yeti.draw(d.canvas);
    EXPECT_EQ(d.body(), std::make_pair(3, 2));
}

TEST(YetiDrawing, WithoutItsSheetAllButTheBody) {
    for (bool sheet : {true, false}) {
        Visitor w;
        if (!sheet) w.cast.yetis.sheet.reset();
        w.yeti.send(display(), std::nullopt);
        w.run(display(), 1.0);
        w.yeti.puff({300, 10}, 3);
        Yeti::Visit& v = *w.yeti.visit;
        Drawn d;
        d.canvas.depthLimit = 5;
        v.adrift = true; // drawn at its layer while adrift; the limit comes back
        v.layer = 2;
        w.yeti.draw(d.canvas);
        EXPECT_EQ(d.canvas.depthLimit, 5);
        EXPECT_EQ(d.body().first >= 0, sheet);
        EXPECT_FALSE(d.of("@dot").empty()); // the knot and the small puffs
        bool ribbons = false;
        for (const Instance& r : d.canvas.commands) {
            ribbons = ribbons || r.uv[0] == -5;
            EXPECT_EQ(Canvas::unpackAlpha(r.color1[3]).second, 0); // not behind: in front of every window
        }
        EXPECT_TRUE(ribbons); // the rope
    }
}

// The body's quad leaves out its frame's inset (what the sheet's painted bounds show holds nothing): with a
// top inset, the same bottom edge, its top edge that far down the whole quad, and its texture cut to match.
TEST(YetiDrawing, TheBodyLeavesOutItsFramesInset) {
    Visitor w;
    w.yeti.send(display(), std::nullopt);
    Yeti::Visit& v = *w.yeti.visit;
    v.phase = Phase::look;
    v.age = 0.25; // frame 2
    v.facing = -1;
    v.tilt = 0.2;
    auto body = [&]() {
        Drawn d;
        w.yeti.draw(d.canvas);
        for (const Instance& r : d.canvas.commands)
            if (r.uv[0] == 6 || r.uv[2] == 6) return r;
        ADD_FAILURE() << "no body";
        return Instance{};
    };
    const Instance whole = body();
    for (const float cut : {112.f, 4.f, 0.f}) {
        w.cast.yetis.sheet->clips["yeti.look"].frames[2].inset = {0, cut, 0, 0};
        const Instance r = body();
        const float keep = (300 - cut) / 300;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(r.bottom[i], whole.bottom[i]) << cut;
            EXPECT_NEAR(r.top[i], whole.bottom[i] + (whole.top[i] - whole.bottom[i]) * keep, 1e-3) << cut;
        }
        EXPECT_FLOAT_EQ(r.uv[1], whole.uv[1] + (whole.uv[3] - whole.uv[1]) * cut / 300) << cut;
        EXPECT_FLOAT_EQ(r.uv[3], whole.uv[3]);
        EXPECT_EQ(r.uv[0], whole.uv[0]);
        EXPECT_EQ(r.uv[2], whole.uv[2]);
    }
}

TEST(YetiDrawing, TheRopeHangsStraightUnderReducedMotion) {
    Visitor w;
    SceneFrame f = display();
    w.yeti.send(f, std::nullopt);
    w.run(f, 0.6);
    w.yeti.visit->sway.value = 0.3;
    w.yeti.still = true;
    Drawn d;
    w.yeti.draw(d.canvas);
    const CGFloat x = w.yeti.visit->origin + *w.yeti.visit->rope;
    // The first ribbon's segments: the ribbons as wide as the first one drawn.
    size_t rope = 0;
    float width = 0;
    for (const Instance& r : d.canvas.commands) {
        if (r.uv[0] != -5 || (rope > 0 && r.uv[1] != width)) continue;
        width = r.uv[1];
        ++rope;
        EXPECT_NEAR((r.bottom[0] + r.top[0]) / 2, x, 1e-3);
        EXPECT_NEAR((r.bottom[2] + r.top[2]) / 2, x, 1e-3);
    }
    EXPECT_GT(rope, 0u);
}

TEST(YetiDrawing, BubblesStayOnTheScreenAndUnderTheTopStrip) {
    Visitor w;
    SceneFrame f = display();
    f.avoid = {CGRect(0, 180, 1440, 720)}; // a low strip: on foot, and a low ceiling
    w.snowmanAt = Yeti::Spot{0, 1420, 0};
    w.yeti.send(f, snowman(0, 1420));
    ASSERT_TRUE(w.yeti.visit);
    Yeti::Visit& v = *w.yeti.visit;
    v.x = 1430;
    v.facing = 1;
    v.fade = 1;
    v.phase = Phase::roar;
    v.age = 0.7;
    w.yeti.update(f); // keeps the ceiling
    v.age = 0.7;
    Drawn d;
    w.yeti.draw(d.canvas);
    const auto bubbles = d.of("yetiArt.roarBubble");
    ASSERT_EQ(bubbles.size(), 1u);
    const Instance& b = *bubbles[0];
    const CGPoint centre{(b.bottom[0] + b.bottom[2] + b.top[0] + b.top[2]) / 4,
                         (b.bottom[1] + b.bottom[3] + b.top[1] + b.top[3]) / 4};
    const CGFloat width = std::hypot(b.bottom[2] - b.bottom[0], b.bottom[3] - b.bottom[1]);
    const CGFloat height = std::hypot(b.top[0] - b.bottom[0], b.top[1] - b.bottom[1]);
    EXPECT_NEAR(centre.x, 1440 - 4 - width / 2, 1e-3);
    EXPECT_NEAR(centre.y, 180 - 4 - height / 2, 1e-3);
}

} // namespace
} // namespace kestrove
