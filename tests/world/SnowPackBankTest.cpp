/*
 * Exercises the snow lying on single shelves: the column grid and how it follows a resize, depth
 * lookups, the ledger that hands snow from one pack to another, and scraping, pouring and
 * rebuilding. Tests that use a SnowPack call update with settling on first, because that creates
 * the banks they look up. Most then overwrite the depths with fill and call one operation
 * directly. Snow volume is the sum of the column depths times the column step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SnowPackFixture.h"
#include "world/SnowPack.h"

using namespace kestrove;
using namespace kestrove::testing;
using Bank = SnowPack::Bank;

namespace {

// Smoothstep. The clamp holds the result at 1 beyond the ramp, so the depth expected there stays
// 0.
CGFloat ease(CGFloat t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

} // namespace

// Columns stand 6 points apart and must span the width: 20 points take four gaps, hence five
// columns. The count is held between 2 and 2049; past 12288 points the step widens instead, for
// 100000 to about 48.8.
TEST(SnowBank, ColumnGrid) {
    struct Case {
        CGFloat width;
        size_t columns;
        CGFloat step;
    } cases[] = {
        {20, 5, 6},
        {0, 2, 6},
        {6, 2, 6},
        {12288, 2049, 6},
        {100000, 2049, 100000.0 / 2048},
        // Geometry from outside that is not a width at all still gets a small, bounded grid.
        {std::numeric_limits<CGFloat>::quiet_NaN(), 2, 6},
        {std::numeric_limits<CGFloat>::infinity(), 2, 6},
        {-50, 2, 6},
        {1e300, 2049, SnowPack::geometryLimit / 2048},
    };
    for (const Case& c : cases) {
        Shelf s = windowShelf(5, 0, 100, 100);
        // Set on the finished shelf, so the Bank constructor itself has to cope with the value.
        s.width = c.width; // as another program reports it
        Bank b(s);
        EXPECT_EQ(b.columns.size(), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(b.step, c.step) << c.width;
        for (const auto& col : b.columns) {
            EXPECT_EQ(col.depth, 0);
            EXPECT_GE(col.grain, -1);
            EXPECT_LE(col.grain, 1);
        }
    }
}

TEST(SnowBank, LeftEdgeDragKeepsSnowOnScreen) {
    SnowPack pack;
    Shelf s = windowShelf(9, 100, 500, 200);
    pack.update(frameWith({s}), true, false);
    // The reference is used after later updates, so the test relies on this bank staying in place.
    Bank& b = *pack.banks.find(9);
    // A ramp makes every depth different, so columns shifted by even one place would be noticed.
    for (size_t i = 0; i < b.columns.size(); ++i) b.columns[i].depth = 10 + 0.1 * i;
    std::vector<std::pair<CGFloat, SnowPack::Column>> before;
    for (int i = 0; i < static_cast<int>(b.columns.size()); ++i)
        before.push_back({b.columnX(i), b.columns[i]});

    // The title bar carries the snow: same columns, moved along.
    Shelf moved = windowShelf(9, 130, 520, 200);
    pack.update(frameWith({moved}, 1), true, false);
    ASSERT_EQ(b.columns.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(b.columns[i], before[i].second);

    // Dragging the left edge 10 points left (right end fixed) keeps the snow where it was on screen.
    Shelf wider = windowShelf(9, 120, 520, 210);
    // The edge moves 10 points, not a multiple of the 6-point step. Columns added at the old
    // spacing therefore miss the new edge, and phase takes up the difference.
    pack.update(frameWith({wider}, 2), true, false);
    const CGFloat oldLeft = 130;
    int matched = 0;
    for (int i = 0; i < static_cast<int>(b.columns.size()); ++i) {
        const CGFloat x = b.columnX(i);
        // The slack keeps the column standing at 130 itself on this side despite rounding.
        if (x >= oldLeft - 1e-9) {
            const auto& col = before[static_cast<size_t>(matched++)].second;
            EXPECT_EQ(b.columns[i], col) << i;
        } else {
            // New ground falls from the old end's depth to nothing over 30 points.
            const CGFloat expected = before.front().second.depth * (1 - ease((oldLeft - x) / 30));
            // At x = 124 the ramp is 6 / 30 = 0.2 along, ease gives 0.104, and the old end's depth
            // of 10 becomes 8.96.
            EXPECT_NEAR(b.columns[i].depth, expected, 1e-9) << x;
        }
    }
    // The 200-point shelf had 35 columns; this makes sure the loop really compared most of them.
    EXPECT_GT(matched, 30);
    EXPECT_GE(b.phase, 0);
    EXPECT_LT(b.phase, b.step);
}

TEST(SnowBank, ShrinkThenGrowRestoresColumns) {
    Bank b(windowShelf(4, 0, 300, 300));
    for (size_t i = 0; i < b.columns.size(); ++i) b.columns[i].depth = std::sin(0.3 * i) + 2;
    const auto original = b.columns;
    b.shelf.width = 120;
    // The shelf is changed first, then resize is told how far the left edge moved: 0 when only the
    // right end did, 90 and -90 further down.
    b.resize(0);
    EXPECT_EQ(b.columns.size(), 21u);
    b.shelf.width = 300;
    b.resize(0);
    // Whole columns are compared, so the ones cut off must come back as they were, not as new
    // ground.
    EXPECT_EQ(b.columns, original);

    // The same from the left end.
    b.shelf.x = 90;
    b.shelf.width = 210;
    b.resize(90);
    b.shelf.x = 0;
    b.shelf.width = 300;
    b.resize(-90);
    EXPECT_EQ(b.columns, original);
}

TEST(SnowBank, DepthRoundsWindowEnds) {
    Shelf s = windowShelf(3, 0, 100, 300);
    Bank w(s);
    fill(w, 12);
    EXPECT_EQ(w.depth(0), 0);
    EXPECT_EQ(w.depth(300), 0);
    EXPECT_NEAR(w.depth(150), 12, 1e-12);
    // With 12 points of snow the rounding has run out just past 17 points from the end.
    EXPECT_NEAR(w.depth(17.01), 12, 1e-12);
    EXPECT_LT(w.depth(8), 12);

    // The floor has no rounded ends: it keeps its full depth at 0 and at 300.
    Bank f(Shelf::floor(300));
    fill(f, 12);
    EXPECT_NEAR(f.depth(0), 12, 1e-12);
    EXPECT_NEAR(f.depth(300), 12, 1e-12);
    // Lookups far outside or not a number stay on the grid.
    EXPECT_NEAR(f.depth(std::numeric_limits<CGFloat>::quiet_NaN()), 12, 1e-12);
    EXPECT_NEAR(f.depth(1e308), 12, 1e-12);
}

TEST(SnowPackHeight, OnlyInsideOpenSpans) {
    SnowPack pack;
    Shelf s = windowShelf(7, 0, 400, 300);
    // Spans are the uncovered stretches of the shelf. The bank holds snow along its whole length,
    // but height reports it only inside them.
    s.spans = {{0, 100}, {200, 300}};
    pack.update(frameWith({s}), true, false);
    fill(*pack.banks.find(7), 10);
    EXPECT_GT(pack.height(7, 50), 9);
    EXPECT_EQ(pack.height(7, 150), 0); // a window in front covers it
    EXPECT_GT(pack.height(7, 250), 9);
    EXPECT_EQ(pack.height(7, 100), pack.banks.find(7)->depth(100)); // ends included
    // No shelf has id 8, so there is no bank and the height is 0.
    EXPECT_EQ(pack.height(8, 50), 0);
}

TEST(SnowLedger, AdoptsOnlyFreshEntriesOfTheSameWidth) {
    struct Case {
        CGFloat age;
        CGFloat width;
        bool adopted;
    } cases[] = {
        {0.5, 400, true}, {3.0, 400, true}, {3.01, 400, false}, {0.5, 400.001, false}, {0.5, 399, false}};
    for (const Case& c : cases) {
        auto ledger = std::make_shared<SnowPack::Ledger>();
        SnowPack a;
        a.ledger = ledger;
        SceneFrame f = frameWith({windowShelf(12, 10, 600, 400)}, 5);
        f.displayTime = 5;
        a.update(f, true, false);
        fill(*a.banks.find(12), 8);
        // The first update ran before fill; this one puts the 8-point snow into the ledger.
        a.update(f, true, false);
        ASSERT_EQ(ledger->entries.count(12), 1u);

        SnowPack b;
        b.ledger = ledger;
        // The position differs and the frame time starts again at 0, yet the snow may be adopted:
        // what counts is the id, the exact width and an age of at most 3 seconds by displayTime.
        SceneFrame g = frameWith({windowShelf(12, 300, 200, c.width)}, 0);
        g.displayTime = 5 + c.age;
        b.update(g, true, false);
        const Bank& bank = *b.banks.find(12);
        EXPECT_EQ(totalDepth(bank) > 0, c.adopted) << c.age << " " << c.width;
        if (c.adopted) {
            EXPECT_EQ(bank.veil, 0); // fades in
        }
    }
}

TEST(SnowLedger, PrunesOldEntriesAndForgetsOnClear) {
    SnowPack pack;
    SceneFrame f = frameWith({windowShelf(20, 0, 500, 300), windowShelf(21, 400, 500, 300)});
    f.displayTime = 10;
    pack.update(f, true, false);
    EXPECT_EQ(pack.ledger->entries.size(), 2u);
    // The first value is the display time of the entry, the second its width. Ids 97 to 99 have no
    // shelf in these frames, so no update refreshes them.
    pack.ledger->entries[99] = {6.5, 100, 0, 0, {}};
    pack.ledger->entries[98] = {8.5, 100, 0, 0, {}};
    f.displayTime = 11.2;
    pack.update(f, true, false);
    EXPECT_EQ(pack.ledger->entries.count(99), 0u); // 4.7 s old
    EXPECT_EQ(pack.ledger->entries.count(98), 1u); // 2.7 s old
    // Pruning runs about once a second: 0.5 s after the last one an old entry survives.
    pack.ledger->entries[97] = {7.0, 100, 0, 0, {}};
    f.displayTime = 11.7;
    pack.update(f, true, false);
    EXPECT_EQ(pack.ledger->entries.count(97), 1u);
    // This is 1.1 s after the pruning at 11.2, so the next pass is due and entry 97, now 5.3 s
    // old, goes.
    f.displayTime = 12.3;
    pack.update(f, true, false);
    EXPECT_EQ(pack.ledger->entries.count(97), 0u);
    // Clearing also removes the pack's own ledger entries, otherwise another pack could still
    // adopt the snow.
    pack.clear();
    EXPECT_EQ(pack.ledger->entries.count(20), 0u);
    EXPECT_EQ(pack.ledger->entries.count(21), 0u);
}

TEST(SnowDisplace, ScrapesInProportionAndKeepsStrengthInBounds) {
    SnowPack pack;
    pack.update(frameWith({windowShelf(2, 0, 400, 300)}), true, false);
    Bank& b = *pack.banks.find(2);

    // a == b between two columns: each loses in proportion to its closeness, the rest is untouched.
    fill(b, 10);
    // The weights are 0.75 and 0.25, so at strength 0.5 the columns lose 3.75 and 1.25 of their 10
    // points. Together that is the 5 returned.
    const CGFloat x = b.columnX(20) + 1.5; // 1.5 from column 20, 4.5 from column 21
    const CGFloat mean = pack.displace(b, x, x, 0.5, std::nullopt);
    EXPECT_NEAR(b.columns[20].depth, 10 - 0.5 * 10 * (1 - 1.5 / 6), 1e-12);
    EXPECT_NEAR(b.columns[21].depth, 10 - 0.5 * 10 * (1 - 4.5 / 6), 1e-12);
    EXPECT_EQ(b.columns[19].depth, 10);
    EXPECT_EQ(b.columns[22].depth, 10);
    EXPECT_NEAR(mean, 5, 1e-12);
    for (const auto& f : pack.falling) EXPECT_GT(f.velocity.dx, 0); // thrown toward b, to the right

    struct Case {
        CGFloat strength;
        CGFloat left; // depth left on the columns inside the range
    } cases[] = {{0, 10}, {-1, 10}, {std::numeric_limits<CGFloat>::quiet_NaN(), 10}, {1, 0}, {5, 0}};
    // Strength is held to 0 through 1 and NaN acts as 0: 5 empties the columns as 1 does instead
    // of driving them to -40, and -1 adds no snow.
    for (const Case& c : cases) {
        fill(b, 10);
        const CGFloat got = pack.displace(b, 100, 160, c.strength, std::nullopt);
        // The column at index(100) is left out, as it may stand left of the range and lose only a
        // share.
        for (int i = b.index(100) + 1; i <= b.index(160); ++i)
            EXPECT_EQ(b.columns[i].depth, c.left) << c.strength;
        for (const auto& col : b.columns) EXPECT_GE(col.depth, 0) << c.strength;
        if (c.left == 10) {
            EXPECT_EQ(got, 0);
        }
    }
}

TEST(SnowDisplace, ChuteSpraysEverythingFromOnePoint) {
    SnowPack pack;
    pack.update(frameWith({windowShelf(2, 0, 400, 600)}), true, false);
    Bank& b = *pack.banks.find(2);
    fill(b, 10);
    pack.falling.clear();
    const CGFloat before = totalDepth(b);
    // The range is given from right to left. The optional point makes all clumps start there
    // instead of along the scraped stretch.
    pack.displace(b, 300, 100, 1, CGPoint{200, 420});
    const CGFloat area = (before - totalDepth(b)) * b.step;
    ASSERT_EQ(pack.falling.size(), 24u); // capped
    CGFloat carried = 0;
    for (const auto& f : pack.falling) {
        carried += f.volume;
        EXPECT_NEAR(f.point.x, 200, 6);
        EXPECT_NEAR(f.point.y, 421, 4);
        EXPECT_EQ(f.source, 2u);
    }
    // The cap limits the number of clumps, not the snow: 24 of them share the whole loss, so none
    // of the volume disappears.
    EXPECT_NEAR(carried, area, 1e-9);
}

TEST(SnowPour, SpreadsVolumeUnderItsCaps) {
    SnowPack pack;
    pack.update(frameWith({Shelf::floor(1000)}), true, false);
    Bank& b = *pack.banks.find(0);
    pack.pour(0, 500, 300);
    // The volume is an area: 300 over a 6-point step is 50 points of depth, shared among the
    // columns near 500.
    EXPECT_NEAR(totalDepth(b) * b.step, 300, 1e-9);

    fill(b, 34);
    pack.pour(0, 500, 300);
    EXPECT_EQ(totalDepth(b), 34 * static_cast<CGFloat>(b.columns.size())); // none above 34 points

    fill(b, 0);
    pack.quiet = true;
    // While the pack is quiet a pour of 60 is dropped and one of 61 still lands.
    pack.pour(0, 500, 60);
    EXPECT_EQ(totalDepth(b), 0);
    pack.pour(0, 500, 61);
    EXPECT_GT(totalDepth(b), 0);
    pack.pour(0, 2000, 500); // outside every span
    pack.pour(5, 500, 500);  // no bank
    pack.pour(0, 500, std::numeric_limits<CGFloat>::infinity());
    // Only the upper bound is checked after the odd pours, but a NaN depth would fail it too.
    for (const auto& col : b.columns) EXPECT_LE(col.depth, 34);
}

TEST(SnowRebuild, RunsNeedTwoSectionsWithSnow) {
    SnowPack pack;
    pack.update(frameWith({Shelf::floor(200)}), true, false);
    Bank& b = *pack.banks.find(0);
    // Exactly 0.08 does not count as snow: sections are laid out, but no run starts.
    fill(b, 0.08);
    pack.rebuild(b);
    EXPECT_FALSE(b.sections.empty());
    EXPECT_TRUE(b.runs.empty());
    EXPECT_FALSE(b.dirty);

    fill(b, 0);
    b.columns[10].depth = 3; // x = 60: sections at 56, 60 and 64 are above 0.08
    pack.rebuild(b);
    ASSERT_EQ(b.runs.size(), 1u);
    const auto& run = b.runs[0];
    // A run is the half-open range from lower to upper and takes in one bare section at each end,
    // here 52 and 68, so the drift starts and ends on the ground.
    EXPECT_LE(b.sections[run.lower].height, 0.08);
    EXPECT_LE(b.sections[run.upper - 1].height, 0.08);
    for (int k = run.lower + 1; k < run.upper - 1; ++k) EXPECT_GT(b.sections[k].height, 0.08);
    // Normals are 1.15 points long and point to the right of travel (downward along a drift).
    for (int k = run.lower; k < run.upper; ++k) {
        EXPECT_NEAR(length(b.sections[k].crestNormal), 1.15, 1e-9);
        EXPECT_LT(b.sections[k].crestNormal.dy, 0);
    }
}
