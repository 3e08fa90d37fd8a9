/*
 * Checks the state that visitors hold before any frame is stepped or drawn: the layout of a
 * garland, which snowman or present a point picks, and what disabling the plow leaves behind. Each
 * test sets public fields directly and calls the method under test, with no frame updates between,
 * so ages, supports and phases are exactly the values assigned.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "visitors/folk/Hearth.h"
#include "visitors/folk/Snowfolk.h"
#include "visitors/holiday/Sleigh.h"
#include "visitors/pet/Plow.h"

namespace kestrove {
namespace {

TEST(Garland, LayoutOfLoopsWireAndBulbs) {
    const std::vector<int> row{0, 4, 9};
    Hearth::Garland g(246, 77, row); // 246 / 82 = 3 loops of 82 points
    // Each loop has 12 wire steps and 4 lamps, and neighbours share a pin: 3 loops give 3 + 1
    // pins, 3 x 12 + 1 wire points and 3 x 4 lamps.
    ASSERT_EQ(g.pins.size(), 4u);
    ASSERT_EQ(g.wire.size(), 37u);
    ASSERT_EQ(g.lamps.size(), 12u);
    EXPECT_DOUBLE_EQ(g.pins[3].x, 10 + 246);
    EXPECT_DOUBLE_EQ(g.wire[0].y, -1.2);
    EXPECT_DOUBLE_EQ(g.wire[36].y, -1.2);
    // 0.076 x 82 = 6.232, inside the limits of 5 and 8, so the clamp leaves it alone here.
    const CGFloat sag = std::clamp(0.076 * 82, 5.0, 8.0);
    EXPECT_NEAR(g.wire[18].y, -1.2 - sag, 1e-12);       // the middle loop sags fully
    EXPECT_NEAR(g.wire[6].y, -1.2 - 0.55 * sag, 1e-12); // the end loops less
    for (size_t k = 0; k < g.lamps.size(); ++k) {
        EXPECT_EQ(g.lamps[k].color, row[k % row.size()]);
        EXPECT_GE(g.lamps[k].phase, 0);
        EXPECT_LT(g.lamps[k].phase, 2 * M_PI);
    }
    // The second argument fixes the lamp phases: equal values repeat them, so a rebuilt garland
    // twinkles as before.
    Hearth::Garland same(246, 77, row), other(246, 78, row);
    EXPECT_EQ(same.lamps[5].phase, g.lamps[5].phase);
    EXPECT_NE(other.lamps[5].phase, g.lamps[5].phase);

    EXPECT_EQ(Hearth::Garland(20, 1, row).pins.size(), 2u); // at least one loop
    // 500 points would fit 6 loops, but the last argument caps them at 2; a width that is not a
    // number falls back to one loop.
    EXPECT_EQ(Hearth::Garland(500, 1, row, 2).pins.size(), 3u);
    EXPECT_EQ(Hearth::Garland(std::nan(""), 1, row).pins.size(), 2u);
}

TEST(Hearth, PalettesByStyle) {
    EXPECT_EQ(Hearth::palette(std::nullopt), (std::vector<int>{0, 4, 0, 4, 0, 1, 0, 4}));
    EXPECT_EQ(Hearth::palette("globe"), (std::vector<int>{4, 0, 4, 4, 0, 9, 4, 4}));
    // Style names match by exact case, and an unknown one gets the default palette.
    EXPECT_EQ(Hearth::palette("Globe"), Hearth::palette(std::nullopt));
}

TEST(Snowfolk, BodiesAndReach) {
    Cast cast;
    Snowfolk folk(cast);
    folk.scale = 0.5;
    struct Case {
        int parts;
        CGSize size;
    };
    for (const Case& c : {Case{1, {31.5, 31.5}}, Case{2, {40, 54}}, Case{3, {40, 90.5}}}) {
        Snowfolk::Resident r;
        r.parts = c.parts;
        r.x = 100;
        r.y = 10;
        EXPECT_EQ(folk.body(r), CGRect(100 - c.size.width / 2, 10, c.size.width, c.size.height)) << c.parts;
    }
    Snowfolk::Resident& back = *folk.pool[0];
    Snowfolk::Resident& front = *folk.pool[1];
    back.x = front.x = 100;
    // Later residents are tried first, so of two at the same place the last one wins.
    folk.residents = {&back, &front};
    EXPECT_EQ(folk.reachable({100, 5}), &front);
    // The body reaches 15.75 either side of x and the margin is 5 x 0.5 = 2.5, so 2.4 beyond the
    // edge hits and 2.6 misses.
    EXPECT_EQ(folk.reachable({100 + 15.75 + 2.4, 5}), &front); // grown by 5 x scale
    EXPECT_EQ(folk.reachable({100 + 15.75 + 2.6, 5}), nullptr);
    // A resident with an expiry set is passed over, and the one behind it is found.
    front.expires = 1;
    EXPECT_EQ(folk.reachable({100, 5}), &back);
    folk.carrying = &back;
    EXPECT_EQ(folk.reachable({100, 5}), nullptr);
}

TEST(Sleigh, OpensTheNewestRestingPresent) {
    Cast cast;
    Sleigh sleigh(cast);
    int opened = 0;
    sleigh.onOpen = [&] { ++opened; };
    Parcel older, newer, falling;
    older.x = newer.x = falling.x = 100;
    older.support = 1;
    newer.support = 2;
    // The falling parcel has no support set, so it is skipped although it comes last.
    sleigh.parcels = {older, newer, falling};
    EXPECT_EQ(sleigh.support({100, 20}), 2u);
    sleigh.open({100, 20});
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(sleigh.parcels[1].opened);
    EXPECT_EQ(sleigh.support({100, 20}), 1u);
    ASSERT_EQ(sleigh.gifts.size(), 1u);
    // At age 24 a parcel no longer opens, even though it is still resting and unopened.
    sleigh.parcels[0].age = 24;
    sleigh.open({100, 20});
    EXPECT_EQ(opened, 1);
}

TEST(Plow, DisablingClearsUnlessCovered) {
    Cast cast;
    Plow plow(cast);
    SceneFrame f;
    f.size = {800, 600};
    plow.machine = Plow::Machine{};
    plow.setEnabled(false);
    EXPECT_FALSE(plow.machine);
    plow.setEnabled(true);
    plow.beginIdleBlanket(f, false);
    ASSERT_TRUE(plow.cover);
    EXPECT_EQ(plow.cover->lanes, 3);
    plow.cover->phase = Cover::Phase::clearing;
    // Unlike the machine, a cover survives disabling, but it switches to its reduced form.
    plow.setEnabled(false);
    ASSERT_TRUE(plow.cover);
    EXPECT_TRUE(plow.cover->reduced);
}

} // namespace
} // namespace kestrove
