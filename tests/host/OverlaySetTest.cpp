/*
 * Checks how the overlays on screen are matched with the displays that should have one, as a plan
 * of indices and without creating a window. Each case gives both lists and the complete plan
 * expected, so the order of the steps and of the closings is tested as well.
 */
#include "host/OverlaySet.h"

#include <gtest/gtest.h>

namespace kestrove {
namespace {

using Fate = OverlaySet::Plan::Fate;
using Step = OverlaySet::Plan::Step;

OverlaySet::Screen display(std::string id, CGFloat x) {
    OverlaySet::Screen s;
    s.id = std::move(id);
    s.display.frame = CGRect{{x, 0}, {800, 600}};
    return s;
}

// Has the same size as display(), so equal identifiers and equal x mean an overlay that still
// fits.
OverlaySet::Current overlay(std::string id, CGFloat x, bool closed = false) {
    return {std::move(id), CGRect{{x, 0}, {800, 600}}, closed};
}

TEST(OverlaySetTest, PlanKeepsRebuildsMakesAndCloses) {
    struct Case {
        const char* name;
        std::vector<OverlaySet::Current> current;
        std::vector<OverlaySet::Screen> included;
        OverlaySet::Plan plan;
    };
    // A plan lists the displaced overlays, the steps and the dropped overlays. A step names its
    // fate, the index of the display and the index of the overlay, which stays 0 for `make`.
    // {reuse, 0, 1} thus gives the first display the second overlay. In the unplugged case A is at
    // index 2 and C at index 0, hence {2, 0}.
    const Case cases[] = {
        {"first start",
         {},
         {display("A", 0), display("B", 800)},
         {{}, {{Fate::make, 0, 0}, {Fate::make, 1, 0}}, {}}},
        {"unchanged", {overlay("A", 0)}, {display("A", 0)}, {{}, {{Fate::reuse, 0, 0}}, {}}},
        {"moved display", {overlay("A", 0)}, {display("A", 800)}, {{}, {{Fate::rebuild, 0, 0}}, {}}},
        {"closed by the parking",
         {overlay("A", 0, true)},
         {display("A", 0)},
         {{}, {{Fate::rebuild, 0, 0}}, {}}},
        {"new order",
         {overlay("A", 0), overlay("B", 800)},
         {display("B", 800), display("A", 0)},
         {{}, {{Fate::reuse, 0, 1}, {Fate::reuse, 1, 0}}, {}}},
        {"a later overlay of the same display displaces the earlier",
         {overlay("A", 0), overlay("B", 800), overlay("A", 0)},
         {display("A", 0), display("B", 800)},
         {{0}, {{Fate::reuse, 0, 2}, {Fate::reuse, 1, 1}}, {}}},
        {"unplugged displays close in the order of their identifiers",
         {overlay("C", 1600), overlay("B", 800), overlay("A", 0)},
         {display("B", 800)},
         {{}, {{Fate::reuse, 0, 1}}, {2, 0}}},
        {"a display listed twice gets a second overlay",
         {overlay("A", 0)},
         {display("A", 0), display("A", 0)},
         {{}, {{Fate::reuse, 0, 0}, {Fate::make, 1, 0}}, {}}},
    };
    for (const Case& k : cases) {
        OverlaySet::Plan p = OverlaySet::plan(k.current, k.included);
        // The three parts are compared one by one, so a failure tells which of them is wrong.
        EXPECT_EQ(p.displaced, k.plan.displaced) << k.name;
        EXPECT_EQ(p.steps, k.plan.steps) << k.name;
        EXPECT_EQ(p.dropped, k.plan.dropped) << k.name;
    }
}

} // namespace
} // namespace kestrove
