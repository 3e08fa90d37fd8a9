// A visitor's line drawn from fewer points: the points left out lie on the pieces kept, so a ribbon along
// the line covers what it did, and what bends is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "visitors/holiday/HolidayQuads.h"

using namespace kestrove;

namespace {

// The distance from p to the piece a-b.
double toPiece(CGPoint p, CGPoint a, CGPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

std::vector<CGPoint> sampled(int n, double (*y)(double)) {
    std::vector<CGPoint> p;
    for (int i = 0; i <= n; ++i) p.push_back({i * 1600.0 / n, y(i * 1600.0 / n)});
    return p;
}

} // namespace

TEST(Straighten, KeepsTheEndsAndWhatBendsAndLeavesEveryPointOnTheLineDrawn) {
    struct Case {
        std::string name;
        std::vector<CGPoint> points;
        size_t most; // at most this many points are kept
        size_t least;
    };
    const Case cases[] = {
        {"straight", sampled(60, [](double x) { return 300 + 0.4 * x; }), 2, 2},
        // A sag of 12 points over the screen, as the cable hangs: a few samples a piece are left out.
        {"sag", sampled(60, [](double x) { return 200 - 48 * (x / 1600) * (1 - x / 1600); }), 31, 10},
        {"kink", sampled(60, [](double x) { return 500 - 0.2 * std::abs(x - 810); }), 4, 3},
        {"wave", sampled(60, [](double x) { return 400 + 30 * std::sin(x / 40); }), 61, 61},
        // A line that turns back on itself keeps its turns.
        {"back", {{0, 0}, {10, 0}, {20, 0}, {5, 0}, {30, 0}}, 4, 4},
        {"repeated", {{0, 0}, {0, 0}, {0, 0}}, 3, 3},
        {"two", {{0, 0}, {5, 7}}, 2, 2},
        {"none", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CGPoint> kept = c.points;
        holiday::straighten(kept);
        EXPECT_LE(kept.size(), c.most);
        EXPECT_GE(kept.size(), c.least);
        if (c.points.empty()) continue;
        // The points kept are points of the line, in its order, its ends among them.
        auto same = [](CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; };
        EXPECT_TRUE(same(kept.front(), c.points.front()));
        EXPECT_TRUE(same(kept.back(), c.points.back()));
        size_t at = 0;
        for (const CGPoint& k : kept) {
            while (at < c.points.size() && !same(c.points[at], k)) ++at;
            ASSERT_LT(at, c.points.size()) << "kept (" << k.x << ", " << k.y << ") out of order";
        }
        // Every point lies within the tolerance of the line drawn through those kept.
        for (const CGPoint& p : c.points) {
            double nearest = kept.size() == 1 ? toPiece(p, kept[0], kept[0]) : 1e9;
            for (size_t k = 0; k + 1 < kept.size(); ++k)
                nearest = std::min(nearest, toPiece(p, kept[k], kept[k + 1]));
            EXPECT_LE(nearest, holiday::lineTolerance) << p.x << ", " << p.y;
        }
    }
}
