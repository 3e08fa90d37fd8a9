#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/BoxDistance.h"
#include "render/Canvas.h"

using namespace kestrove;

// The distance to a window 80 x 40 points with its corners rounded by 10, from its edges, its corners and
// its inside; and a rectangle is hidden by the window exactly when each of its corners lies more than 1.5
// points inside it (half a point where the shader hides a fragment, and a point to spare).
TEST(BoxDistance, IsTheDistanceToTheRoundedRectangle) {
    const Float4 window{100, 50, 40, 20}; // x 60...140, y 30...70
    const float arc = 10 / std::sqrt(2.f);
    struct Case {
        float x, y, distance;
        const char* what;
    } cases[] = {
        {100, 50, -20, "the centre: the nearer edge is 20 away"},
        {100, 75, 5, "above the top edge"},
        {55, 50, 5, "left of the left edge"},
        {140, 50, 0, "on the right edge"},
        {110, 40, -10, "inside, nearer the bottom edge"},
        {140, 70, 10 * std::sqrt(2.f) - 10, "the plain rectangle's corner, outside the rounded one"},
        {130 + arc, 60 + arc, 0, "on the rounded corner"},
        {150, 80, 20 * std::sqrt(2.f) - 10, "off the corner, diagonally"},
        {135, 65, std::sqrt(50.f) - 10, "inside the rounded corner"},
    };
    for (const Case& c : cases) EXPECT_NEAR(boxDistance(c.x, c.y, window), c.distance, 1e-4) << c.what;

    const std::vector<Canvas::Occluder> windows{window};
    // A square from the window's inside up to the rounded corner at 45 degrees, its far corner d inside it.
    for (float d : {1.4f, 1.6f}) {
        const float to = 130 + (10 - d) / std::sqrt(2.f);
        const CGRect r(100, 45, to - 100, (to - 70) - 45);
        EXPECT_NEAR(boxDistance(float(r.maxX()), float(r.maxY()), window), -d, 1e-4);
        EXPECT_EQ(Canvas::hides(r, windows), d > 1.5f) << "far corner " << d << " inside";
    }
}
