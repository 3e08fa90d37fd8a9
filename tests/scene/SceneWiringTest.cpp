// What the scene joins together: one part's event reaching the others, and what one part tells another
// each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "scene/HolidayDirector.h"
#include "scene/WinterScene.h"
#include "world/SnowPack.h"

namespace kestrove {
namespace {

using Resident = Snowfolk::Resident;
constexpr CGSize screen{1200, 800};

struct Wiring : ::testing::Test {
    WinterScene w{screen};
    SceneFrame f;
    std::vector<std::string> sounds;

    Wiring() {
        f.size = screen;
        f.dt = 1.0 / 60;
        f.amount = 0.55;
        f.shelves = {Shelf::floor(screen.width)};
        HolidayProgram p = HolidayProgram::allVisitors();
        p.mode = AtmosphereMode::manual; // only the visitors a test sends
        w.program = p;
        w.onSound = [this](std::string_view k) { sounds.emplace_back(k); };
    }
    void step(int n = 1, std::optional<WinterAction> action = std::nullopt) {
        for (int i = 0; i < n; ++i) {
            f.time += f.dt;
            w.step(f, i == 0 ? action : std::nullopt);
        }
    }
    // A resident on stage at (x, y) on the shelf with that id; a finished snowman unless `parts` says less.
    Resident& put(CGFloat x, CGFloat y, uint64_t shelf, int parts = 3) {
        const auto s =
            std::find_if(f.shelves.begin(), f.shelves.end(), [&](const Shelf& h) { return h.id == shelf; });
        Resident* r = w.folk->take(x, y, s != f.shelves.end() ? &*s : nullptr);
        EXPECT_TRUE(r);
        r->parts = parts;
        if (parts == 3) {
            r->completion = ++w.folk->completion;
            r->standing = 5;
            r->dressed = 5;
        }
        w.folk->residents.push_back(r);
        return *r;
    }
    // A Yeti standing on the floor at x, looking round.
    Yeti::Visit& yetiAt(CGFloat x) {
        w.yeti->scale = 1.24;
        Yeti::Visit v;
        v.shelf = 0;
        v.span = {0, screen.width};
        v.x = x;
        v.phase = Yeti::Phase::look;
        return w.yeti->visit.emplace(v);
    }
};

// A snowball meets the cable car before the Yeti, and the Yeti before the sleigh: one strike, one target.
TEST_F(Wiring, ASnowballHitsTheCableCarThenTheYetiThenTheSleigh) {
    const CGPoint P{600, 560};
    struct Case {
        const char* what;
        bool lift, yeti, sleigh;
        const char* hit; // none: the ball flies on
    };
    const Case cases[] = {
        {"all three there", true, true, true, "lift"},
        {"the Yeti and the sleigh", false, true, true, "yeti"},
        {"the sleigh alone", false, false, true, "sleigh"},
        {"nothing", false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        WinterScene world(screen);
        std::vector<std::string> heard;
        world.onSound = [&](std::string_view k) { heard.emplace_back(k); };
        if (c.lift) { // the cabin hanging still at P
            AlpineLift& lift = *world.lift;
            lift.isPassing = true;
            lift.duration = 25;
            lift.elapsed = 5;
            lift.scale = 1;
            lift.width = screen.width;
            lift.trolley = {P.x, P.y + 56};
        }
        if (c.yeti) { // its chest at P
            world.yeti->scale = 1.24;
            Yeti::Visit& v = world.yeti->visit.emplace();
            v.span = {0, screen.width};
            v.x = P.x;
            v.y = P.y - 60 * 1.24;
            v.phase = Yeti::Phase::look;
        }
        if (c.sleigh) { // flying level, the sleigh at P
            Sleigh& sleigh = *world.sleigh;
            sleigh.isFlying = true;
            sleigh.subtle = true;
            sleigh.size = screen;
            sleigh.scale = 1;
            sleigh.duration = 8;
            sleigh.flightY = P.y;
            sleigh.seconds = (P.x + 438) * 8 / (580 + screen.width);
            ASSERT_NEAR(sleigh.car().center.x, P.x, 1e-9);
        }
        const bool hit = world.folk->onStrike(P, {300, 40});
        EXPECT_EQ(hit, c.hit != nullptr) << c.what;
        const std::string got = world.lift->blink > 0                              ? "lift"
                                : world.yeti->visit && world.yeti->visit->hits > 0 ? "yeti"
                                : world.sleigh->sinceBump == 0                     ? "sleigh"
                                                                                   : "";
        EXPECT_EQ(got, c.hit ? c.hit : "") << c.what;
        EXPECT_EQ(heard, c.hit && std::string(c.hit) == "lift"   ? std::vector<std::string>{"lift"}
                         : c.hit && std::string(c.hit) == "yeti" ? std::vector<std::string>{"swat"}
                                                                 : std::vector<std::string>{})
            << c.what;
    }
}

// The Yeti's landing shakes the loose balls near it off the snow, its punch knocks its snowman apart, and the
// third hit scares it away to the cheers of the snowmen left standing near it.
TEST_F(Wiring, TheYetisLandingPunchAndFlightReachTheFolk) {
    Resident& target = put(600, 0, 0);
    step(1, WinterAction::yeti);
    ASSERT_TRUE(w.yeti->visit);
    ASSERT_EQ(w.yeti->visit->target, target.id);
    for (int i = 0; i < 600 && w.yeti->visit->phase == Yeti::Phase::descend; ++i) {
        if (i == 60) { // balls near and far from where it is coming down, before it lands
            ASSERT_TRUE(w.yeti->visit->rope) << "it comes down a rope";
            const CGFloat X = w.yeti->visit->origin + *w.yeti->visit->rope;
            put(X + 100, 0, 0, 1);
            put(X > 600 ? 40 : 1160, 0, 0, 1);
        }
        step();
    }
    ASSERT_EQ(w.yeti->visit->phase, Yeti::Phase::land);
    std::vector<Resident*> balls;
    for (Resident* r : w.folk->residents)
        if (r->parts == 1) balls.push_back(r);
    ASSERT_EQ(balls.size(), 2u);
    EXPECT_TRUE(!balls[0]->shelf && balls[0]->vy > 0) << "the near ball stays put";
    EXPECT_TRUE(balls[1]->shelf && balls[1]->vy == 0) << "the far ball was shaken";

    // It walks up to its snowman and punches it apart: the snowman's arms fly.
    for (int i = 0; i < 1200 && w.yeti->visit && !w.yeti->visit->swung; ++i) step();
    ASSERT_TRUE(w.yeti->visit && w.yeti->visit->swung) << "no punch";
    EXPECT_FALSE(target.isFinishedSnowman() && w.folk->onStage(&target)) << "the snowman still stands";
    EXPECT_GE(std::count_if(w.folk->keepsakes.begin(), w.folk->keepsakes.end(),
                            [](const Snowfolk::Keepsake& k) { return k.key == "cast.snowman.arm"; }),
              2);

    // Another snowman near it cheers when three hits send it off, and the director keeps the next one away.
    Resident& other = put(w.yeti->chest(*w.yeti->visit).x + 150, 0, 0);
    EXPECT_EQ(other.celebrate, 0);
    for (int n = 0; n < 3 && w.yeti->visit; ++n) { // three snowballs
        w.yeti->visit->sore = 0;
        ASSERT_TRUE(w.folk->onStrike(w.yeti->chest(*w.yeti->visit), {0, 0})) << "hit " << n + 1;
    }
    ASSERT_TRUE(w.yeti->visit && w.yeti->visit->scared);
    EXPECT_GT(other.celebrate, 0) << "no cheer";
    w.director->yeti = 0;
    for (int i = 0; i < 1800 && w.yeti->visit; ++i) step();
    ASSERT_FALSE(w.yeti->visit);
    EXPECT_GE(w.director->yeti, w.director->time + 170) << "the fled Yeti is not kept away";
}

// The snowmen on the Yeti's ledge face it and lift their arms in alarm; away from it, they turn to watch the
// passing cabin instead.
TEST_F(Wiring, SnowmenFaceTheYetiOrWatchTheCabin) {
    SpriteBank bank;
    float k = 0;
    for (const char* key : {"@glow", "@dot", "cast.snowman.ball", "cast.snowman.belly", "cast.snowman.arm",
                            "folk.heart", "folk.note"})
        bank.uv[key] = {k / 8, 0, ++k / 8, 1};
    Canvas canvas(bank, screen);
    // The height of the arms above the foot of the snowman at x, as drawn now.
    auto arms = [&](const Resident& r) {
        canvas.begin(screen, nullptr, {});
        w.folk->draw(canvas, f);
        Float4 arm = bank.uv["cast.snowman.arm"], mirrored = arm;
        std::swap(mirrored[0], mirrored[2]);
        CGFloat y = 0;
        int n = 0;
        for (const Instance& i : canvas.commands) {
            const CGFloat x = (i.bottom[0] + i.top[2]) / 2;
            if ((i.uv != arm && i.uv != mirrored) || std::abs(x - r.x) > 80) continue;
            y += (i.bottom[1] + i.top[3]) / 2 - r.y;
            ++n;
        }
        EXPECT_EQ(n, 2) << "two arms";
        return n ? y / n : 0.0;
    };
    Resident& left = put(300, 0, 0);
    Resident& right = put(900, 0, 0);
    left.facing = right.facing = -1;
    step(30);
    const CGFloat calm = arms(left);

    yetiAt(500); // between them, on their ledge
    step();
    EXPECT_EQ(left.facing, 1) << "the left snowman does not face the Yeti";
    EXPECT_EQ(right.facing, -1);
    EXPECT_GT(arms(left), calm + 5) << "no alarm";
    CGFloat low = 1e9, high = -1e9; // and they tremble
    for (int i = 0; i < 12; ++i) {
        step();
        low = std::min(low, arms(left));
        high = std::max(high, arms(left));
    }
    EXPECT_GT(high - low, 0.5) << "the raised arms do not tremble";
    right.facing = 1;
    step();
    EXPECT_EQ(right.facing, -1) << "the right snowman does not face the Yeti";

    // Gone, and the cabin passing above the right snowman from its left: it turns to watch.
    w.yeti->clear();
    right.facing = 1;
    AlpineLift& lift = *w.lift;
    lift.isPassing = true;
    lift.duration = 25;
    lift.elapsed = 5;
    lift.width = screen.width;
    lift.left = 560; // a level cable
    lift.trolley = {800, 560};
    ASSERT_TRUE(lift.cabin());
    step();
    ASSERT_TRUE(w.folk->passingCabin) << "the folk do not see the cabin";
    EXPECT_EQ(right.facing, -1) << "the snowman does not watch the cabin";
    EXPECT_EQ(left.facing, 1) << "the far snowman turned too";
}

// The plow: its touchdown shakes the loose balls near it, the snowmen in its way hop over it and the loose
// balls in its way are pushed along ahead of its blade.
TEST_F(Wiring, ThePlowThumpsItsSnowmenHopAndItsBallsArePushedAhead) {
    f.amount = 1;
    step(60 * 30); // snow on the floor
    step(1, WinterAction::plow);
    ASSERT_TRUE(w.plow->machine) << "no run";
    const Plow::Machine& m = *w.plow->machine;
    const CGFloat sign = m.right ? 1 : -1, X = m.at.x;
    Resident& shaken = put(X + 40 * sign, 0, 0, 1);
    Resident& pushed = put(X + 260 * sign, 0, 0, 1);
    Resident& hopper = put(X + 520 * sign, 0, 0);
    const CGFloat start = pushed.x;
    bool shook = false, hopped = false;
    CGFloat carried = 0; // how far the ball went along ahead of the blade
    for (int i = 0; i < 600 && w.plow->machine; ++i) {
        step();
        shook = shook || (!shaken.shelf && shaken.vy > 0);
        hopped = hopped || (hopper.jumpingOn == 0u && hopper.vy > 0);
        const auto a = w.plow->approach();
        if (a && pushed.shelf && (pushed.x - a->vehicle.at.x) * sign > 0)
            carried = std::max(carried, (pushed.x - start) * sign);
    }
    EXPECT_TRUE(shook) << "the touchdown did not shake the ball near it";
    EXPECT_TRUE(hopped) << "the snowman did not hop over the plow";
    EXPECT_GT(carried, 150) << "the ball was not pushed ahead";
    EXPECT_TRUE(hopper.isFinishedSnowman() && w.folk->onStage(&hopper)) << "the snowman did not survive";
}

// The cable car passes above the highest window, and above the hats of the snowmen when there are any.
TEST_F(Wiring, TheCableCarPassesOverTheWindowsAndTheSnowmen) {
    const Shelf high = Shelf::window(11, CGRect(300, 100, 600, 400), 0); // its top at 500
    f.shelves.push_back(high);
    for (bool snowman : {false, true}) {
        WinterScene world(screen);
        world.program = w.program;
        std::vector<Resident*> men;
        if (snowman) {
            Resident* r = world.folk->take(600, 500, &f.shelves.back());
            ASSERT_TRUE(r);
            r->parts = 3;
            r->completion = 1;
            world.folk->residents.push_back(r);
        }
        SceneFrame g = f;
        world.step(g, WinterAction::cableCar);
        ASSERT_TRUE(world.lift->isPassing) << snowman;
        const CGFloat over = snowman ? *world.folk->highestHat() : high.y;
        CGFloat lowest = 1e9;
        for (int i = 0; i < 60 * 30 && world.lift->isPassing; ++i) {
            g.time += g.dt;
            world.step(g, std::nullopt);
            if (auto c = world.lift->cabin(); c && c->x > high.x && c->x < high.x + high.width)
                lowest = std::min(lowest, c->y - 34 * world.lift->scale); // the cabin's bottom
        }
        EXPECT_LT(lowest, 1e9) << "the cabin never passed over the window";
        EXPECT_GT(lowest, over) << (snowman ? "the cabin runs into the snowman's hat"
                                            : "the cabin meets the window");
    }
}

// The window lights as a world shows them: a string fades in on a new window, fades out while its window is
// being minimised, keeps its loops when its window grows a little and cross-fades to new loops when it
// grows a lot, fades when its window closes and comes back as it was if the window does, and glows with
// the music's beat, quickly up and slowly down.
struct WindowLights : Wiring {
    CGRect window{200, 200, 600, 300}; // its top at 500
    WindowLights() {
        HolidayProgram p = *w.program;
        p.lights = true;
        w.program = p;
        place(window);
    }
    // Window 11 at `r` (none: closed), and another window that stays, so that the lights stay up.
    void place(std::optional<CGRect> r) {
        f.shelves = {Shelf::floor(screen.width), Shelf::window(12, CGRect(850, 100, 300, 200), 1)};
        if (r) f.shelves.push_back(Shelf::window(11, *r, 0));
        f.geometryTime = f.time;
    }
    void run(CGFloat seconds) {
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i) {
            f.time += f.dt;
            f.geometryTime = f.time;
            w.step(f, std::nullopt);
        }
    }
    // The string's pieces this frame: their summed visibility and their loop counts.
    CGFloat shown() const {
        CGFloat a = 0;
        for (const Hearth::Swag& s : w.hearth->swags) a += s.id == 11u ? s.alpha : 0;
        return a;
    }
    std::vector<size_t> loops() const {
        std::vector<size_t> n;
        for (const Hearth::Swag& s : w.hearth->swags)
            if (s.id == 11u) n.push_back(s.layout->pins.size() - 1);
        return n;
    }
};

TEST_F(WindowLights, FadeInAndOutWhileMinimised) {
    run(0.1);
    EXPECT_GT(shown(), 0);
    EXPECT_LT(shown(), 0.9) << "no fade in";
    run(0.5);
    EXPECT_NEAR(shown(), 1, 1e-9);
    // Minimising: the window shrinks towards the bottom over a few frames and then leaves the list.
    CGFloat before = shown();
    for (int i = 1; i <= 6; ++i) {
        const CGFloat k = 1 - 0.15 * i;
        place(CGRect(window.midX() - 300 * k, 200 * k, 600 * k, 300 * k));
        run(1.0 / 60);
        EXPECT_LT(shown(), before) << "frame " << i << " of the minimising";
        before = shown();
    }
    place(window); // the window back at its size at once, within 0.6 s: it stays down
    run(0.2);
    EXPECT_LT(shown(), 0.05);
    run(0.8);
    EXPECT_NEAR(shown(), 1, 1e-9) << "back after the minimising";
}

TEST_F(WindowLights, WidthChangesKeepOrCrossFadeTheLoops) {
    run(1);
    ASSERT_EQ(loops(), std::vector<size_t>{7}); // a string of 580 points
    window.size.width += 40;                    // 620 points: 89 a loop still fits
    place(window);
    run(1.0 / 60);
    EXPECT_EQ(loops(), std::vector<size_t>{7});
    EXPECT_NEAR(std::find_if(w.hearth->swags.begin(), w.hearth->swags.end(),
                             [](const Hearth::Swag& s) { return s.id == 11u; })
                    ->layout->length,
                620, 1e-9);
    EXPECT_NEAR(shown(), 1, 1e-9);
    window.size.width = 1000; // 980 points: 140 a loop, too far apart; 12 loops cross-fade in
    place(window);
    run(1.0 / 60);
    EXPECT_EQ(loops(), (std::vector<size_t>{7, 12}));
    EXPECT_NEAR(shown(), 1, 1e-9);
    run(0.15);
    std::vector<CGFloat> alphas;
    for (const Hearth::Swag& s : w.hearth->swags)
        if (s.id == 11u) alphas.push_back(s.alpha);
    ASSERT_EQ(alphas.size(), 2u);
    EXPECT_GT(alphas[1], alphas[0]) << "the new loops take over";
    run(0.2);
    EXPECT_EQ(loops(), std::vector<size_t>{12});
}

TEST_F(WindowLights, AClosedWindowsStringFadesAndComesBackWhereItWas) {
    run(1);
    place(std::nullopt);
    run(0.13);
    EXPECT_TRUE(w.hearth->motion.count(11));
    place(window); // back within the fade: at the alpha it had
    run(1.0 / 60);
    EXPECT_GT(shown(), 0.35);
    EXPECT_LT(shown(), 0.8);
    // Faded out, its swing goes; its swing's record stays 3 s for a display it may move to, so a window back
    // within them shows its string at once, and one back later fades in again.
    run(1);
    place(std::nullopt);
    run(0.3);
    EXPECT_FALSE(w.hearth->motion.count(11));
    place(window);
    run(1.0 / 60);
    EXPECT_NEAR(shown(), 1, 1e-9);
    place(std::nullopt);
    run(3.5);
    place(window);
    run(1.0 / 60);
    EXPECT_LT(shown(), 0.05) << "a window long gone does not fade in again";
}

TEST_F(WindowLights, TheBeatEasesUpQuicklyAndDownSlowly) {
    run(0.5);
    w.beat = 1;
    run(1.0 / 60);
    EXPECT_NEAR(w.hearth->pulse, 0.3, 1e-9); // 18 a second
    run(0.5);
    EXPECT_GT(w.hearth->pulse, 0.99);
    w.beat = 0;
    run(1.0 / 60);
    EXPECT_NEAR(w.hearth->pulse, 1 - 0.075, 0.01); // 4.5 a second
    w.beat = 1;
    f.reducedMotion = true;
    run(1.0 / 60);
    EXPECT_EQ(w.hearth->pulse, 0);
}

} // namespace
} // namespace kestrove
