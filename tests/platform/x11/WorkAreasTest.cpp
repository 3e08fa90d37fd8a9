/*
 * Checks how the space that panels reserve along the root's edges is taken from each monitor.
 * Strut::from turns a raw list of numbers into a strut, checked against the root's size, and
 * workAreas cuts the struts out of the monitors, giving the areas in the monitors' order. A table
 * of layouts runs through both, and a second test feeds in malformed values.
 */
#include "platform/x11/WorkAreas.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrove;

namespace {

// Two monitors of 1600 × 1000 side by side on a 3200 × 1000 root.
const CGRect left(0, 0, 1600, 1000), right(1600, 0, 1600, 1000);

// Takes the twelve-value form: depths at left, right, top and bottom, then a start and end for
// each in that order. The list must be one that Strut::from accepts, since the result is
// dereferenced unchecked.
Strut partial(std::vector<uint32_t> v) {
    return *Strut::from(v, 3200, 1000);
}

} // namespace

TEST(WorkAreas, EachMonitorLosesOnlyWhatReachesIt) {
    struct Case {
        std::string name;
        std::vector<Strut> struts;
        CGRect left, right;
    };
    // Ends are inclusive: a stretch from 1600 to 3199 covers the right monitor and misses the left
    // one, whose last column is 1599.
    const std::vector<Case> cases = {
        {"no struts", {}, left, right},
        {"bottom panel on the right monitor",
         {partial({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1600, 3199})},
         left,
         CGRect(1600, 0, 1600, 970)},
        {"top panel on the left monitor",
         {partial({0, 0, 28, 0, 0, 0, 0, 0, 0, 1599, 0, 0})},
         CGRect(0, 28, 1600, 972),
         right},
        {"a plain strut spans the whole edge",
         {*Strut::from({0, 0, 0, 40}, 3200, 1000)},
         CGRect(0, 0, 1600, 960),
         CGRect(1600, 0, 1600, 960)},
        {"side docks at the root's outer edges",
         {partial({48, 0, 0, 0, 100, 899, 0, 0, 0, 0, 0, 0}),
          partial({0, 64, 0, 0, 0, 0, 0, 999, 0, 0, 0, 0})},
         CGRect(48, 0, 1552, 1000),
         CGRect(1600, 0, 1536, 1000)},
        {"two panels on one edge: the deeper wins",
         {partial({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 3199}),
          partial({0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 200, 900})},
         CGRect(0, 0, 1600, 940),
         CGRect(1600, 0, 1600, 970)},
        {"a strut that would leave nothing is ignored",
         {partial({0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 1599})},
         left,
         right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto areas = workAreas({left, right}, c.struts, 3200, 1000);
        ASSERT_EQ(areas.size(), 2u);
        EXPECT_EQ(areas[0], c.left);
        EXPECT_EQ(areas[1], c.right);
    }
}

TEST(WorkAreas, ValuesFromOtherClientsAreChecked) {
    EXPECT_FALSE(Strut::from({1, 2, 3}, 3200, 1000));
    // Deeper than the root, or a stretch that ends before it starts or lies off the root: nothing.
    const Strut deep = *Strut::from({0, 0, 0, 5000, 0, 0, 0, 0, 0, 0, 0, 3199}, 3200, 1000);
    EXPECT_EQ(deep.bottom, 0u);
    const Strut backwards = *Strut::from({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 900, 200}, 3200, 1000);
    EXPECT_EQ(backwards.bottom, 0u);
    const Strut off = *Strut::from({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 4000, 5000}, 3200, 1000);
    EXPECT_EQ(off.bottom, 0u);
    // The end is cut to the root's last column, 3200 - 1 = 3199, and the strut still counts: the
    // right monitor keeps 1000 - 30 = 970.
    const Strut clipped = *Strut::from({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 3000, 9000}, 3200, 1000);
    EXPECT_EQ(clipped.bottomEndX, 3199u);
    EXPECT_EQ(workAreas({left, right}, {clipped}, 3200, 1000)[1], CGRect(1600, 0, 1600, 970));
}
