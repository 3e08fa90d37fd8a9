#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "SnowPackFixture.h"
#include "render/Canvas.h"
#include "world/SnowPack.h"

using namespace kestrove;
using namespace kestrove::testing;
using Bank = SnowPack::Bank;

namespace {

// Steps the pack through n frames of 1/60 s from `time`, the frame given by `make(t)`.
template <typename Make> CGFloat run(SnowPack& pack, CGFloat time, int n, Make make, bool holding = false) {
    for (int i = 0; i < n; ++i) {
        time += 1.0 / 60;
        SceneFrame f = make(time);
        f.time = time;
        f.dt = 1.0 / 60;
        pack.update(f, true, holding);
    }
    return time;
}

SnowPack::Flurry clump(CGPoint at, uint64_t source, CGFloat volume = 20) {
    SnowPack::Flurry f;
    f.point = at;
    f.velocity = {0, -50};
    f.radius = 2;
    f.volume = volume;
    f.source = source;
    return f;
}

struct Drawing : ::testing::Test {
    SpriteBank sprites;
    Canvas canvas{sprites, {1000, 800}};
    void SetUp() override {
        sprites.uv["@glow"] = {0, 0, 0.1f, 0.1f};
        sprites.uv["@dot"] = {0.1f, 0, 0.2f, 0.1f};
    }
};

} // namespace

TEST(SnowPackUpdate, SettleOffDropsEverythingAtOnce) {
    SnowPack pack;
    SceneFrame f = frameWith({Shelf::floor(1000), windowShelf(30, 100, 500, 400)});
    pack.update(f, true, false);
    fill(*pack.banks.find(30), 10);
    pack.falling.push_back(clump({300, 700}, 30));
    ASSERT_EQ(pack.ledger->entries.count(30), 1u);

    pack.update(f, false, false);
    EXPECT_TRUE(pack.banks.empty());
    EXPECT_TRUE(pack.falling.empty());
    EXPECT_TRUE(pack.ghosts.empty());
    EXPECT_EQ(pack.ledger->entries.count(30), 0u);
    pack.update(f, false, false); // and stays empty
    EXPECT_TRUE(pack.banks.empty());
}

TEST(SnowPackUpdate, MeltsWhenSnowStopsAndClearsAfterSixSeconds) {
    SnowPack pack;
    const std::vector<Shelf> shelves{Shelf::floor(1000), windowShelf(31, 100, 500, 400)};
    CGFloat t = run(pack, 0, 8, [&](CGFloat) { return frameWith(shelves); });
    for (Bank& b : pack.banks) fill(b, 20);
    pack.accumulated = 0;

    auto calm = [&](CGFloat) {
        SceneFrame f = frameWith(shelves);
        f.amount = 0;
        return f;
    };
    t = run(pack, t, 60, calm); // 15 settle passes of 4/60 s
    for (const Bank& b : pack.banks) {
        EXPECT_NEAR(b.columns[b.columns.size() / 2].depth, 20 - 6.5, 1e-9) << b.shelf.id;
    }
    pack.falling.push_back(clump({300, 780}, 31, 0));
    t = run(pack, t, 298, calm); // 5.97 s without snow
    EXPECT_EQ(pack.banks.size(), 2u);
    run(pack, t, 3, calm);
    EXPECT_TRUE(pack.banks.empty());
    EXPECT_TRUE(pack.falling.empty());
}

TEST(SnowPackUpdate, FlurriesLandOnlyFromAboveAndNeverOnTheirSource) {
    SnowPack pack;
    const Shelf upper = windowShelf(40, 100, 500, 400), lower = windowShelf(41, 0, 300, 800);
    const std::vector<Shelf> shelves{upper, lower};
    CGFloat t = run(pack, 0, 1, [&](CGFloat) { return frameWith(shelves); });
    pack.falling.clear();
    for (Bank& b : pack.banks) b.rest = 100; // no growth meanwhile
    // One brushed off the upper window, one that starts just below the upper window's line.
    pack.falling.push_back(clump({300, 501}, 40));
    pack.falling.push_back(clump({400, 497}, 99));
    run(pack, t, 60, [&](CGFloat) { return frameWith(shelves); });
    EXPECT_TRUE(pack.falling.empty());
    EXPECT_EQ(totalDepth(*pack.banks.find(40)), 0);
    EXPECT_NEAR(totalDepth(*pack.banks.find(41)) * pack.banks.find(41)->step, 40, 1e-9);
}

TEST(SnowPackUpdate, VanishingWindowsFadeAsGhosts) {
    struct Case {
        int vanish;
        bool pressed;
        size_t ghosts;
        bool clumps;
    } cases[] = {{1, false, 1, true}, {2, false, 2, true}, {3, false, 3, false}, {1, true, 0, false}};
    for (const Case& c : cases) {
        SnowPack pack;
        std::vector<Shelf> all{Shelf::floor(1000)};
        for (int i = 0; i < 4; ++i) all.push_back(windowShelf(50 + i, 20 + 240 * i, 500, 200));
        CGFloat t = run(pack, 0, 1, [&](CGFloat) { return frameWith(all); });
        for (Bank& b : pack.banks) fill(b, 12);
        pack.falling.clear();
        std::vector<Shelf> rest(all.begin(), all.end() - c.vanish);
        run(pack, t, 1, [&](CGFloat) {
            SceneFrame f = frameWith(rest);
            f.pointer.leftDown = c.pressed;
            return f;
        });
        EXPECT_EQ(pack.ghosts.size(), c.ghosts) << c.vanish;
        EXPECT_EQ(!pack.falling.empty(), c.clumps) << c.vanish;
        for (const auto& f : pack.falling) {
            EXPECT_TRUE(f.soft.has_value());
            EXPECT_EQ(f.volume, 0);
        }
        EXPECT_EQ(pack.banks.size(), 5u - c.vanish);
    }
}

TEST(SnowPackUpdate, ShakeOffStaysWithinItsBudget) {
    SnowPack pack;
    auto at = [](CGFloat t) {
        // Swung left and right at up to 1500 points per second.
        const CGFloat x = 300 + 250 * std::sin(6 * t);
        SceneFrame f = frameWith({windowShelf(60, x, 500, 300)});
        f.amount = 0.01;
        return f;
    };
    CGFloat t = run(pack, 0, 1, at);
    Bank& b = *pack.banks.find(60);
    fill(b, 25);
    const CGFloat start = totalDepth(b) * b.step;
    run(pack, t, 78, at); // 1.3 s
    CGFloat shed = 0;
    for (const auto& h : b.history) shed += h.volume;
    EXPECT_GT(shed, 0);
    EXPECT_LE(shed, 0.445 * start * 1.01);
    EXPECT_FALSE(pack.falling.empty());
}

TEST(SnowPackUpdate, MinimisedWindowShedsItsSnowThenGetsAFreshBank) {
    SnowPack pack;
    auto window = [](CGRect r) { return Shelf::window(70, r); };
    const CGRect full(100, 200, 800, 600);
    CGFloat t = run(pack, 0, 1, [&](CGFloat) { return frameWith({Shelf::floor(1000), window(full)}); });
    fill(*pack.banks.find(70), 12);
    pack.falling.clear();
    pack.update(frameWith({Shelf::floor(1000), window(full)}, t), true, false);
    ASSERT_EQ(pack.ledger->entries.count(70), 1u);

    // Shrinking toward the dock.
    CGRect r = full;
    t = run(pack, t, 6, [&](CGFloat) {
        r = CGRect(r.minX() + 60, r.minY() - 30, r.width() - 120, r.height() - 80);
        return frameWith({Shelf::floor(1000), window(r)});
    });
    const Bank* b = pack.banks.find(70);
    ASSERT_TRUE(b->minimized.has_value());
    EXPECT_EQ(totalDepth(*b), 0);
    EXPECT_EQ(pack.ghosts.size(), 1u);
    EXPECT_EQ(pack.ghosts[0].bank->shelf.id, 70u);
    EXPECT_FALSE(pack.falling.empty()); // farewell clumps
    EXPECT_EQ(pack.ledger->entries.count(70), 0u);

    // Still for 0.7 s: still the empty bank; after 0.8 s a fresh one.
    t = run(pack, t, 42, [&](CGFloat) { return frameWith({Shelf::floor(1000), window(r)}); });
    EXPECT_TRUE(pack.banks.find(70)->minimized.has_value());
    run(pack, t, 8, [&](CGFloat) { return frameWith({Shelf::floor(1000), window(r)}); });
    ASSERT_FALSE(pack.banks.find(70)->minimized.has_value());
    EXPECT_TRUE(pack.ghosts.empty());
}

TEST(SnowPackUpdate, ReducedMotionBrushesWithoutFlurries) {
    SnowPack pack;
    auto at = [](CGFloat t) {
        // A window dragged fast, and the pointer sweeping through the floor drift.
        SceneFrame f =
            frameWith({Shelf::floor(1000), windowShelf(80, 300 + 200 * std::sin(8 * t), 500, 300)});
        f.reducedMotion = true;
        f.pointer.isInside = true;
        f.pointer.point = {100 + 800 * (t - std::floor(t)), 6};
        return f;
    };
    CGFloat t = run(pack, 0, 1, at);
    for (Bank& b : pack.banks) {
        fill(b, 14);
        b.rest = 100; // no growth meanwhile
    }
    const CGFloat before = totalDepth(*pack.banks.find(0));
    run(pack, t, 120, at);
    EXPECT_TRUE(pack.falling.empty());
    EXPECT_LT(totalDepth(*pack.banks.find(0)), before - 50);
    EXPECT_EQ(pack.particleLimit, 0);

    // Holding something, or the option key, stops brushing.
    for (Bank& b : pack.banks) fill(b, 14);
    for (int k = 0; k < 2; ++k) {
        run(
            pack, t, 30,
            [&](CGFloat t) {
                SceneFrame f = at(t);
                f.pointer.option = k == 1;
                return f;
            },
            k == 0);
        EXPECT_EQ(totalDepth(*pack.banks.find(0)), before) << k;
        EXPECT_FALSE(pack.brushing);
    }
}

TEST_F(Drawing, MinimisedBankDrawsNothingButCallsAfter) {
    SnowPack pack;
    Shelf w = windowShelf(90, 100, 500, 400, 2);
    pack.update(frameWith({w}), true, false);
    Bank& b = *pack.banks.find(90);
    fill(b, 10);
    b.minimized = 0.0;
    std::vector<uint64_t> seen;
    canvas.begin({1000, 800}, nullptr, {});
    pack.draw(canvas, true, std::nullopt, [&](const Shelf& s) { seen.push_back(s.id); });
    EXPECT_TRUE(canvas.commands.empty());
    EXPECT_EQ(seen, std::vector<uint64_t>{90});

    b.minimized.reset();
    canvas.begin({1000, 800}, nullptr, {});
    pack.draw(canvas, false, std::nullopt, nullptr);
    ASSERT_FALSE(canvas.commands.empty());
    for (const Instance& r : canvas.commands) EXPECT_EQ(Canvas::unpackAlpha(r.color1[3]).second, 2);
}

TEST_F(Drawing, RecordsPerDriftPair) {
    struct Case {
        ShelfKind kind;
        CGFloat depth;
        size_t least, most; // records per pair of sections
    } cases[] = {
        {ShelfKind::floor, 12, 3, 3},  // bands and crest line
        {ShelfKind::floor, 1, 4, 4},   // and the glaze on thin snow
        {ShelfKind::window, 12, 4, 6}, // and lip shadow and highlight; the end glow where the line fades
        {ShelfKind::window, 1, 4, 7},
    };
    for (const Case& c : cases) {
        SnowPack pack;
        Shelf s = c.kind == ShelfKind::floor ? Shelf::floor(600) : windowShelf(91, 100, 400, 600, 1);
        pack.update(frameWith({s}), true, false);
        Bank& b = *pack.banks.find(s.id);
        // Uneven snow: no two pairs of sections can be drawn as one piece.
        for (size_t i = 0; i < b.columns.size(); ++i) b.columns[i].depth = c.depth * (1 + 0.1 * (i % 2));
        pack.rebuild(b);
        size_t pairs = 0;
        for (const auto& r : b.runs) pairs += static_cast<size_t>(r.upper - r.lower - 1);
        ASSERT_GT(pairs, 100u);
        pack.quiet = true; // no glints
        canvas.begin({1000, 800}, nullptr, {});
        pack.draw(canvas, b, 0);
        EXPECT_GE(canvas.commands.size(), c.least * pairs) << c.depth;
        EXPECT_LE(canvas.commands.size(), c.most * pairs) << c.depth;
    }
}

// A bank scraped or poured on is drawn a group a stretch, and between its turns (`touchedTurns` a second) a
// scrape or snow poured on lays out only the stretches it reaches: the others' records stay as they were, bit
// for bit, while the slow change made everywhere meanwhile waits for the turn, which lays out all. Left
// alone, it is one group again.
TEST_F(Drawing, AScrapedBankRedrawsOnlyTheStretchesAChangeReaches) {
    constexpr CGFloat at = 410; // what a change there moves stays inside its stretch
    const auto stretchOf = [](CGFloat x) { return int64_t(std::floor(x / SnowPack::stretchWidth)); };
    const int64_t changed = stretchOf(at), first = stretchOf(100), last = stretchOf(799);
    using Change = std::function<void(SnowPack&, Bank&, CGFloat)>;
    const Change scrape = [](SnowPack& p, Bank& b, CGFloat x) {
        p.displace(b, x - 5, x + 5, 1, std::nullopt);
    };
    const Change pour = [](SnowPack& p, Bank& b, CGFloat x) { p.pour(b.shelf.id, x, 60); };
    struct Case {
        const char* what;
        Change first; // at the left end, which makes the bank a changed one
        Change change;
    };
    const Case cases[] = {
        {"scraped", scrape, scrape},
        {"scraped, then poured on", scrape, pour},
        {"poured on", pour, pour},
    };
    auto turnOf = [](CGFloat t) { return SnowPack::turnOf(t, 60, SnowPack::touchedTurns); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnowPack pack;
        pack.quiet = true; // no glints
        const std::vector<Shelf> shelves{windowShelf(60, 100, 500, 700)};
        auto still = [&](CGFloat) {
            SceneFrame f = frameWith(shelves);
            f.amount = 0;
            return f;
        };
        CGFloat t = run(pack, 0, 1, [&](CGFloat) { return frameWith(shelves); });
        ASSERT_TRUE(pack.banks.contains(60));
        Bank& b = *pack.banks.find(60);
        for (size_t k = 0; k < b.columns.size(); ++k) b.columns[k].depth = 8 + 3 * std::sin(0.3 * double(k));
        b.relayout();
        std::map<uint64_t, bool> held; // by group: kept from the frame before, not drawn again
        auto drift = [&] {
            if (b.dirty) pack.rebuild(b);
            canvas.begin({1000, 800}, nullptr, {});
            pack.draw(canvas, b, 0, 1);
            std::map<uint64_t, std::vector<Instance>> out;
            held.clear();
            for (const RecordGroup& g : canvas.groups) {
                const std::span<const Instance> r = recordsOf(g, canvas.commands);
                out[g.key].assign(r.begin(), r.end());
                held[g.key] = g.held != nullptr;
            }
            return out;
        };
        auto differ = [](const std::vector<Instance>& p, const std::vector<Instance>& q) {
            return p.size() != q.size() || std::memcmp(p.data(), q.data(), p.size() * sizeof(Instance)) != 0;
        };
        ASSERT_EQ(drift().size(), 1u);
        // Frames start just after a turn, so that the next is still to come; a change at the left end
        // makes the bank a changed one.
        while (turnOf(t + 1.0 / 60) == turnOf(t)) t += 1.0 / 60;
        t = run(pack, t, 1, still);
        c.first(pack, b, 112);
        const auto before = drift();
        ASSERT_EQ(before.size(), size_t(last - first + 1)); // the shelf's 100 ..< 800
        for (size_t k = 0; k < b.columns.size(); ++k) b.creep(int(k), 0.15);
        c.change(pack, b, at);
        t = run(pack, t, 1, still);
        const auto now = drift();
        ASSERT_EQ(now.size(), before.size());
        for (int64_t stretch = first; stretch <= last; ++stretch) {
            const uint64_t key = SnowPack::driftKey(60, stretch);
            ASSERT_TRUE(before.count(key) && now.count(key)) << "stretch " << stretch;
            EXPECT_EQ(differ(before.at(key), now.at(key)), stretch == changed) << "stretch " << stretch;
            // The canvas keeps the records of a stretch the layout left as it was.
            EXPECT_EQ(held.at(key), stretch != changed) << "stretch " << stretch;
        }
        // Its turn (kept changed by a trace of a scrape at the right end) lays out everything.
        auto busy = [&](CGFloat time) {
            pack.displace(b, 780, 785, 1e-6, std::nullopt);
            return still(time);
        };
        const int64_t turn = turnOf(t);
        while (turnOf(t) == turn) t = run(pack, t, 1, busy);
        const auto turned = drift();
        ASSERT_EQ(turned.size(), now.size());
        for (const auto& [key, records] : turned) {
            EXPECT_TRUE(differ(records, now.at(key)));
            EXPECT_FALSE(held.at(key));
        }
        // Left alone, the bank is one group again (the snow, which melts without snowfall, made deep).
        for (SnowPack::Column& column : b.columns) column.depth = 8;
        t = run(pack, t, int(60 * SnowPack::touchHold) + 1, still);
        const auto alone = drift();
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone.begin()->first, 60u);
    }
}

// Level snow is drawn in long pieces that cover what its pairs of sections did.
TEST_F(Drawing, LevelSnowIsDrawnInLongPieces) {
    SnowPack pack;
    Shelf s = Shelf::floor(600);
    pack.update(frameWith({s}), true, false);
    pack.quiet = true; // no glints
    Bank& b = *pack.banks.find(s.id);
    fill(b, 12);
    pack.rebuild(b);
    ASSERT_EQ(b.runs.size(), 1u);
    const SnowPack::Run run = b.runs[0];
    const size_t pairs = static_cast<size_t>(run.upper - run.lower - 1);
    canvas.begin({1000, 800}, nullptr, {});
    pack.draw(canvas, b, 0);
    // Bands and crest line per piece, a piece at most 24 pairs long.
    EXPECT_LE(canvas.commands.size(), 3 * (pairs / 24 + 2));
    float left = 1e9f, right = -1e9f, covered = 0;
    for (const Instance& r : canvas.commands) {
        left = std::min(left, r.bottom[0]);
        right = std::max(right, r.bottom[2]);
        if (r.uv == Canvas::plain && r.color0[0] == RGBA::rgb8(185, 210, 238).r())
            covered += r.bottom[2] - r.bottom[0];
    }
    EXPECT_FLOAT_EQ(left, float(b.sections[size_t(run.lower)].bottom.x));
    EXPECT_FLOAT_EQ(right, float(b.sections[size_t(run.upper) - 1].bottom.x));
    // The lower band runs once along the whole drift, without gaps or overlaps.
    EXPECT_NEAR(covered, right - left, 1e-3);

    // The pieces are picked again after a rebuild: the drift is drawn as a fresh bank of the same snow is.
    b.columns[40].depth = 3;
    pack.rebuild(b);
    canvas.begin({1000, 800}, nullptr, {});
    pack.draw(canvas, b, 0);
    const std::vector<Instance> again = canvas.commands;
    SnowPack fresh;
    fresh.update(frameWith({s}), true, false);
    fresh.quiet = true;
    Bank& c = *fresh.banks.find(s.id);
    c.columns = b.columns;
    fresh.rebuild(c);
    canvas.begin({1000, 800}, nullptr, {});
    fresh.draw(canvas, c, 0);
    ASSERT_EQ(again.size(), canvas.commands.size());
    EXPECT_GT(again.size(), 3 * (pairs / 24 + 2));
    EXPECT_EQ(std::memcmp(again.data(), canvas.commands.data(), again.size() * sizeof(Instance)), 0);
}

// A crest bent by less than a soft edge may stray is drawn straight only where no pixel centre lies
// between the bent crest and the straight one.
TEST_F(Drawing, StraightPiecesCoverThePixelsTheirPairsDid) {
    auto records = [&](CGFloat depth) {
        SnowPack pack;
        Shelf s = Shelf::floor(600);
        pack.update(frameWith({s}), true, false);
        pack.quiet = true;
        Bank& b = *pack.banks.find(s.id);
        fill(b, depth);
        b.columns[50].depth += 0.004; // x = 300
        pack.rebuild(b);
        canvas.begin({1000, 800}, nullptr, {});
        pack.draw(canvas, b, 0);
        return canvas.commands.size();
    };
    const size_t below = records(12.3);    // the bump stays below the row of centres at 12.5
    const size_t across = records(12.498); // the bump reaches over it
    EXPECT_LE(below, 3u * (150 / 24 + 3));
    EXPECT_GT(across, below);
}

// A drift that rises evenly is straight, but its bands grow taller along it: their shading would blend
// otherwise over one long piece, so each pair keeps its own records.
TEST_F(Drawing, RisingSnowKeepsItsPairs) {
    SnowPack pack;
    Shelf s = Shelf::floor(600);
    pack.update(frameWith({s}), true, false);
    pack.quiet = true;
    Bank& b = *pack.banks.find(s.id);
    for (size_t i = 0; i < b.columns.size(); ++i) b.columns[i].depth = 6 + 0.06 * double(i);
    pack.rebuild(b);
    size_t pairs = 0;
    for (const auto& r : b.runs) pairs += static_cast<size_t>(r.upper - r.lower - 1);
    canvas.begin({1000, 800}, nullptr, {});
    pack.draw(canvas, b, 0);
    EXPECT_GE(canvas.commands.size(), 3 * pairs * 9 / 10);
}

TEST_F(Drawing, SameFramesGiveTheSameDrawList) {
    size_t most = 0;
    auto frames = [&](SnowPack& pack, Canvas& canvas) {
        for (int i = 0; i < 600; ++i) {
            const CGFloat t = i / 60.0;
            SceneFrame f =
                frameWith({Shelf::floor(1000), windowShelf(100, 200 + 300 * std::sin(3 * t), 600, 400, 0),
                           windowShelf(101, 300, 400, 500, 1)},
                          t);
            f.shelves[2].spans = {{300, std::max(300.0, f.shelves[1].x)}};
            f.wind = std::sin(t);
            f.pointer.isInside = true;
            f.pointer.point = {100 + 700 * (t - std::floor(t)), 8};
            f.behind = true;
            pack.update(f, true, false);
            if (i == 1)
                for (Bank& b : pack.banks) fill(b, 10);
            canvas.begin({1000, 800}, nullptr, {});
            pack.draw(canvas, true, std::span<const Shelf>(f.shelves), nullptr);
            most = std::max(most, pack.falling.size());
        }
    };
    SnowPack a, b;
    SpriteBank other = sprites;
    Canvas second(other, {1000, 800});
    frames(a, canvas);
    frames(b, second);
    std::vector<Instance> one, two; // with the groups held from earlier frames
    canvas.records(one);
    second.records(two);
    ASSERT_GT(one.size(), 1000u);
    ASSERT_EQ(one.size(), two.size());
    EXPECT_EQ(std::memcmp(one.data(), two.data(), one.size() * sizeof(Instance)), 0);
    EXPECT_EQ(a.random.state, b.random.state);
    EXPECT_GT(most, 10u); // brushing threw snow
}

// Growth, melt and settling flakes redraw a bank at its turns, at most about four times a second, the banks
// on frames of their own, and only once a column has moved a quarter of a device pixel: change that would
// not show waits. A clump that moves a column further, or a brush, redraws it on the frame it happens.
TEST(SnowPackUpdate, SlowChangeRedrawsABankAtMostFourTimesASecond) {
    SnowPack pack;
    const std::vector<Shelf> shelves{Shelf::floor(1000), windowShelf(41, 40, 300, 280),
                                     windowShelf(43, 360, 420, 300), windowShelf(45, 680, 540, 280)};
    auto snowing = [&](CGFloat) { return frameWith(shelves); };
    CGFloat t = run(pack, 0, 1, snowing);
    for (Bank& b : pack.banks) {
        fill(b, 4); // well below the target depth, it grows on every settle pass; too thin to stream
        pack.rebuild(b);
    }
    // Steps one frame as the overlay does: the update, then the draw rebuilds what it made dirty.
    auto frame = [&](auto make) {
        std::vector<uint64_t> rebuilt;
        t = run(pack, t, 1, make);
        for (Bank& b : pack.banks)
            if (b.dirty) {
                rebuilt.push_back(b.shelf.id);
                pack.rebuild(b);
            }
        return rebuilt;
    };
    std::map<uint64_t, std::vector<int>> frames; // by bank, the frames it was rebuilt on
    CGFloat lag = 0;                             // the farthest a column was from its drawn depth
    for (int i = 0; i < 240; ++i) {
        for (uint64_t id : frame(snowing)) frames[id].push_back(i);
        for (const Bank& b : pack.banks)
            for (size_t k = 0; k < b.columns.size(); ++k)
                lag = std::max(lag, std::abs(b.columns[k].depth - b.laidOut[k]));
    }
    ASSERT_EQ(frames.size(), 4u) << "every bank grows";
    // The drawn snow keeps up with the growth, a turn's worth behind what shows at most.
    EXPECT_LT(lag, SnowPack::creepShows + 0.1);
    for (const auto& [id, list] : frames) {
        EXPECT_GE(list.size(), 2u) << id;
        EXPECT_LE(list.size(), 17u) << id << ": four seconds, four times a second";
        // Never more than five in a second (four turns and a layout late in the turn before).
        for (size_t k = 0; k + 5 < list.size(); ++k) EXPECT_GE(list[k + 5] - list[k], 60) << id;
    }
    for (uint64_t a : {0, 41, 43})
        for (uint64_t b : {41, 43, 45}) {
            if (a >= b) continue;
            EXPECT_NE(frames[a].back() % 15, frames[b].back() % 15) << a << " and " << b;
        }

    // Right after its rebuild, a flake's bump of a twelfth of a point waits for the bank's turn...
    Bank& bank = *pack.banks.find(43);
    auto redrawn = [&](auto make) {
        const std::vector<uint64_t> ids = frame(make);
        return std::find(ids.begin(), ids.end(), 43) != ids.end();
    };
    auto waitForTurn = [&] {
        for (int i = 0; i < 120; ++i)
            if (redrawn(snowing)) return true;
        return false;
    };
    ASSERT_TRUE(waitForTurn());
    pack.falling.push_back(clump({600, bank.shelf.y + bank.depth(600) + 2}, 41, 1));
    auto clumps = [&] {
        return std::count_if(pack.falling.begin(), pack.falling.end(), [](auto& f) { return !f.fine; });
    };
    EXPECT_FALSE(redrawn(snowing));
    EXPECT_EQ(clumps(), 0) << "landed";
    // ... and one of a point and a half is drawn on its frame.
    pack.falling.push_back(clump({500, bank.shelf.y + bank.depth(500) + 2}, 41, 18));
    EXPECT_TRUE(redrawn(snowing));

    // Change over the whole bank that moves no column a quarter of a device pixel, well past what the bank
    // counts as change, waits while it holds still (no growth, no flakes) over several turns...
    bank.rest = 1e9;
    for (const CGFloat pixels : {1.0, 2.0}) {
        SCOPED_TRACE(pixels);
        auto scaled = [&](CGFloat time) {
            SceneFrame f = snowing(time);
            f.pixels = pixels;
            return f;
        };
        auto still = [&] {
            pack.falling.clear();
            return redrawn(scaled);
        };
        const CGFloat shows = SnowPack::creepShows / pixels;
        for (int k = 0; k < int(bank.columns.size()); ++k) bank.creep(k, 0.9 * shows);
        bool early = false;
        for (int i = 0; i < 60; ++i) early |= still();
        EXPECT_FALSE(early);
        // ... until a column has: drawn at the bank's next turn.
        bank.creep(int(bank.columns.size()) / 2, 0.2 * shows);
        bool drawn = false;
        for (int i = 0; i < 16 && !drawn; ++i) drawn = still();
        EXPECT_TRUE(drawn) << "within a turn";
    }
    bank.rest = 0;

    // A brush is drawn on its frame too.
    ASSERT_TRUE(waitForTurn());
    auto brushing = [&](CGFloat x) {
        return [&, x](CGFloat) {
            SceneFrame f = snowing(0);
            f.pointer.isInside = true;
            f.pointer.point = {x, bank.shelf.y + 3};
            return f;
        };
    };
    EXPECT_FALSE(redrawn(brushing(450))); // the pointer comes in
    EXPECT_TRUE(redrawn(brushing(470)));
    EXPECT_TRUE(pack.brushing);
}
