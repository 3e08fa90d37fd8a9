// Sheet frames drawn by the visitors' quad helpers leave out their frames' insets: the quad left is the part
// of the whole one that holds the rest of the frame, sampling the texture where the whole quad does.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "visitors/folk/FolkDrawing.h"
#include "visitors/holiday/HolidayQuads.h"
#include "visitors/pet/Placement.h"

using namespace kestrove;

namespace {

using Draw = std::function<void(Canvas&, const Clip::Frame&, bool mirrored)>;

// Where (a, b) of the whole quad's sides (a from its left, b from its bottom) the point p lies.
std::array<double, 2> within(const Instance& q, double x, double y) {
    const double ax = q.bottom[2] - q.bottom[0], ay = q.bottom[3] - q.bottom[1];
    const double bx = q.top[0] - q.bottom[0], by = q.top[1] - q.bottom[1];
    const double px = x - q.bottom[0], py = y - q.bottom[1], det = ax * by - ay * bx;
    return {(px * by - py * bx) / det, (ax * py - ay * px) / det};
}

// The cut record's corners lie at the inset's share of the whole quad, and its texture rectangle is what the
// whole quad samples there.
void expectCutOf(const Instance& whole, const Instance& cut, const Clip::Frame& f, bool mirrored,
                 const std::string& where) {
    const double w = f.size.width, h = f.size.height;
    const double l = f.inset[mirrored ? 2 : 0] / w, r = f.inset[mirrored ? 0 : 2] / w;
    const double a[2] = {l, 1 - r}, b[2] = {f.inset[3] / h, 1 - f.inset[1] / h};
    const std::array<std::array<float, 2>, 4> corners{{{cut.bottom[0], cut.bottom[1]},
                                                       {cut.bottom[2], cut.bottom[3]},
                                                       {cut.top[0], cut.top[1]},
                                                       {cut.top[2], cut.top[3]}}};
    for (size_t k = 0; k < 4; ++k) {
        const auto [ak, bk] = within(whole, corners[k][0], corners[k][1]);
        EXPECT_NEAR(ak, a[k % 2], 1e-4) << where << " corner " << k;
        EXPECT_NEAR(bk, b[k / 2], 1e-4) << where << " corner " << k;
    }
    auto u = [&](double s) { return whole.uv[0] + (whole.uv[2] - whole.uv[0]) * s; };
    auto v = [&](double s) { return whole.uv[3] + (whole.uv[1] - whole.uv[3]) * s; };
    EXPECT_NEAR(cut.uv[0], u(a[0]), 1e-5) << where;
    EXPECT_NEAR(cut.uv[2], u(a[1]), 1e-5) << where;
    EXPECT_NEAR(cut.uv[3], v(b[0]), 1e-5) << where;
    EXPECT_NEAR(cut.uv[1], v(b[1]), 1e-5) << where;
    EXPECT_EQ(cut.color0, whole.color0) << where;
    EXPECT_EQ(cut.color1, whole.color1) << where;
}

} // namespace

TEST(SheetFrames, EveryHelperLeavesOutTheInsetAndSamplesWhereTheWholeQuadDoes) {
    const CGPoint foot{200, 150};
    const std::pair<const char*, Draw> helpers[] = {
        {"holiday", [&](Canvas& c, const Clip::Frame& f,
                        bool m) { holiday::frame(c, f, foot, 0.46, 0.41, 0.3, m, 0.6, 38); }},
        {"placement", [&](Canvas& c, const Clip::Frame& f,
                          bool m) { placement::frame(c, f, foot, 0.46, 0.41, 0.3, m, 0.6); }},
        {"folk", [&](Canvas& c, const Clip::Frame& f,
                     bool m) { folkdraw::frame(c, f, foot, 0.46, 0.41, 0.3, m, 0.6); }},
    };
    const Float4 insets[] = {{0, 112, 0, 0}, {10, 0, 6, 4}, {0, 0, 30, 0}, {44, 8, 2, 120}};
    SpriteBank bank;
    for (const auto& [name, draw] : helpers)
        for (const Float4& inset : insets)
            for (bool mirrored : {false, true}) {
                Clip::Frame f;
                f.uv = {6.25f, 0.125f, 6.5f, 0.5f};
                f.size = {120, 300};
                f.foot = {70, 280};
                auto drawn = [&] {
                    Canvas c(bank, {400, 300});
                    c.begin(c.size, nullptr, {});
                    draw(c, f, mirrored);
                    EXPECT_EQ(c.commands.size(), 1u);
                    return c.commands.empty() ? Instance{} : c.commands[0];
                };
                const Instance whole = drawn();
                f.inset = inset;
                expectCutOf(whole, drawn(), f, mirrored,
                            std::string(name) + " inset " + std::to_string(inset[0]) + "," +
                                std::to_string(inset[1]) + "," + std::to_string(inset[2]) + "," +
                                std::to_string(inset[3]) + (mirrored ? " mirrored" : ""));
            }
}
