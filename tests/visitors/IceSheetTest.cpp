// The frost sheet: its size, its painting, the creeping front, the wipe and the thaw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Seeded.h"
#include "render/FrostBrush.h"
#include "render/HearthArt.h"
#include "visitors/folk/Hearth.h"
#include "visitors/folk/IceSheet.h"

namespace kestrove {
namespace {

// Records what a painter asks of the brush.
struct Recorder : FrostBrush {
    struct Gradient {
        CGPoint from, to;
        std::vector<CGFloat> alphas;
    };
    std::vector<Gradient> gradients;
    std::vector<size_t> strokes; // lines per call
    size_t discs = 0, rects = 0;
    // The alphas are copied out of the span, because the painter's array may be gone by the time
    // the test reads them.
    void gradient(CGPoint from, CGPoint to, std::span<const CGFloat> a) override {
        gradients.push_back({from, to, {a.begin(), a.end()}});
    }
    // Keeps the number of lines in each call, so that a test can tell how the strokes were
    // batched. The two scalar arguments are dropped.
    void lines(std::span<const FrostLine> l, CGFloat, CGFloat) override { strokes.push_back(l.size()); }
    void disc(CGPoint, CGFloat, CGFloat) override { ++discs; }
    void rect(CGRect, CGFloat) override { ++rects; }
};

// A frame with only its size and time step set. The default step is 1/30 s, so 30 frames make one
// second in the tests below.
SceneFrame screen(CGSize size, CGFloat dt = 1.0 / 30) {
    SceneFrame f;
    f.size = size;
    f.dt = dt;
    return f;
}

TEST(IceSheet, MaskSizesAndEdgeDepths) {
    // The expected widths are all multiples of 16 while the heights need not be: 1000 becomes 1008
    // (63 x 16), but 700 stays. Large screens stop at 1300 rows. 3840 x 2160 scaled to that height
    // is about 2311 wide, which goes up to 2320.
    struct Case {
        CGSize screen;
        int width, height;
    } cases[] = {{{1920, 1080}, 1920, 1080},
                 {{3840, 2160}, 2320, 1300},
                 {{2560, 1440}, 2320, 1300},
                 {{1440, 900}, 1440, 900},
                 {{1000, 700}, 1008, 700}};
    for (const Case& c : cases) {
        EXPECT_EQ(IceSheet::cells(c.screen), std::make_pair(c.width, c.height)) << c.screen.width;
    }
    // Zero, negative, not a number and infinite each have to be turned down. A NaN fails every
    // ordered comparison, so a plain "size <= 0" test would let it through.
    for (CGSize bad : {CGSize{0, 700}, CGSize{1000, -1}, CGSize{std::nan(""), 700},
                       CGSize{std::numeric_limits<CGFloat>::infinity(), 700}}) {
        EXPECT_FALSE(IceSheet::fits(bad));
        EXPECT_EQ(IceSheet::cells(bad), std::make_pair(0, 0));
        IceSheet none(screen(bad), true); // a sheet of no cells, nothing divided by the size
        EXPECT_EQ(none.sample({10, 10}), 0);
        Hearth hearth;
        hearth.coldSnap(screen(bad));
        EXPECT_FALSE(hearth.ice);
    }

    // The depth is not a fixed share of the height: 171 is 19 % of 900, but 190 is only about 17.6
    // % of 1080.
    struct Depth {
        int width, height;
        CGFloat depth;
    } depths[] = {{1920, 1080, 190}, {1440, 900, 171}};
    for (const Depth& d : depths) {
        Recorder r;
        IceSheet::paint(r, d.width, d.height);
        ASSERT_EQ(r.gradients.size(), 4u);
        for (const Recorder::Gradient& g : r.gradients) {
            EXPECT_NEAR(distance(g.from, g.to), d.depth, 1e-6);
            EXPECT_EQ(g.alphas, (std::vector<CGFloat>{0.39, 0.11, 0}));
        }
        // The edges run bottom, right, top, left, each pointing into the screen.
        EXPECT_NEAR(r.gradients[0].to.y, d.depth, 1e-6);
        EXPECT_NEAR(r.gradients[1].to.x, d.width - d.depth, 1e-6);
        EXPECT_NEAR(r.gradients[2].to.y, d.height - d.depth, 1e-6);
        EXPECT_NEAR(r.gradients[3].to.x, d.depth, 1e-6);
        // 1920 x 1080 gives 864 specks and 1440 x 900 gives 540. A cross takes two rects and the
        // count of crosses rounds up: 540 / 16 is 33.75, so 34 crosses and 68 rects.
        const size_t specks = size_t(d.width) * size_t(d.height) / 2400;
        EXPECT_EQ(r.discs, specks);
        EXPECT_EQ(r.rects, 2 * ((specks + 15) / 16)); // every 16th speck a sparkle cross
    }
}

TEST(IceSheet, AxisTablesAndShortFerns) {
    // Distances are measured from the nearer end, so the table is symmetric: both outer cells are
    // 0 and both inner cells are equal.
    EXPECT_EQ(IceSheet::axis(4, 0).distances, (std::vector<int32_t>{0, 2048, 2048, 0}));
    // A fern too short for barbs strokes its stem and fronds alone.
    Recorder r;
    Seeded random{1};
    std::vector<FrostLine> scratch;
    HearthArt::fern(r, {}, 0, 6, 0, random, scratch);
    ASSERT_EQ(r.strokes.size(), 2u);
    EXPECT_EQ(r.strokes[0], 1u);
    EXPECT_EQ(r.strokes[1], 8u); // four pairs, no barbs
}

// The front of a small sheet of any size, against the whole mask recomputed at every step.
TEST(IceSheet, TheBandLimitedFrontEqualsAFullReveal) {
    struct Case {
        int width, height;
        CGFloat rate; // creep per step
    } cases[] = {{33, 17, 0.011}, {400, 240, 0.004}, {96, 64, 0.037}};
    for (const Case& c : cases) {
        // The constructor only supplies a valid sheet to start from. Its size is then overwritten,
        // which allows sizes such as 33 x 17 that cells() would not give, so every table and
        // buffer must be replaced to match n.
        IceSheet sheet(screen({16, 16}), false);
        sheet.width = c.width;
        sheet.height = c.height;
        const size_t n = size_t(c.width) * size_t(c.height);
        Seeded random{size_t(c.width)};
        sheet.fullMask.resize(n);
        // About four cells in five get the plain value 139. The rest start at 140 and fall on both
        // sides of 154, above which the formula below adds a bonus.
        for (uint8_t& v : sheet.fullMask) v = random.next() < 0.8 ? 139 : uint8_t(140 + 115 * random.next());
        IceSheet::Axis cols = IceSheet::axis(c.width, 0.7), rows = IceSheet::axis(c.height, 2.8);
        sheet.colDist = cols.distances;
        sheet.colWave = cols.waves;
        sheet.rowDist = rows.distances;
        sheet.rowWave = rows.waves;
        sheet.mask = std::make_shared<std::vector<uint8_t>>(n, 0);
        for (auto& b : sheet.spares) b = std::make_shared<std::vector<uint8_t>>(n, 0);
        std::vector<uint8_t> naive(n);
        // Runs past 1 on purpose, with the creep held at 1, so that reveal() is also called again
        // on a finished front. At a rate of 0.037, steps 28 and 29 both have a creep of 1.
        for (int step = 0; step * c.rate < 1.1; ++step) {
            sheet.creep = std::min(step * c.rate, 1.0);
            sheet.reveal();
            // The front's position in the integer units of the distance tables. It ends at 4608,
            // so at full creep a cell up to 4120 from its nearest edge is past the 488 wide band
            // and shows its full value.
            const int32_t a = int32_t(sheet.creep * 4608);
            for (int j = 0; j < c.height; ++j)
                for (int i = 0; i < c.width; ++i) {
                    const int32_t rd = sheet.rowDist[size_t(j)], cd = sheet.colDist[size_t(i)];
                    const int32_t dm = std::min(rd, cd), v = sheet.fullMask[size_t(j * c.width + i)];
                    int32_t out = v;
                    if (a < dm + 488) {
                        // Cells near the diagonals, about equally far from two edges, frost ahead
                        // of the others. The lead is 180 at a difference of 0 and reaches 0 at
                        // 361, where the cutoff keeps it from turning negative.
                        const int32_t diff = std::abs(rd - cd);
                        // R is the revealed share in 256ths. With a = 1000, dm = 900, diff = 100
                        // and no waves, a cell of 139 gets 100 + 130 = 230 and shows 124. A cell
                        // of 200 gains another 135, is clamped to 256 and shows all 200.
                        const int32_t R = std::clamp((a - dm) + (diff < 362 ? 180 - diff / 2 : 0) +
                                                         (v > 154 ? 3 * v - 465 : 0) +
                                                         sheet.rowWave[size_t(j)] + sheet.colWave[size_t(i)],
                                                     0, 256);
                        out = v * R / 256;
                    }
                    naive[size_t(j * c.width + i)] = uint8_t(out);
                }
            // The whole mask is compared at every step, so a cell that the band skipped or left
            // stale in a swapped buffer fails at the step where it happens.
            ASSERT_EQ(*sheet.mask, naive) << c.width << "x" << c.height << " step " << step;
        }
    }
}

TEST(IceSheet, BrushRadiusAndSampling) {
    // 78 is 6.5 % of 1200, but the same share of 700 would be 45.5, so the radius does not shrink
    // in proportion on a low screen.
    EXPECT_EQ(IceSheet(screen({64, 1200}), false).brushRadius(), 78);
    EXPECT_EQ(IceSheet(screen({64, 700}), false).brushRadius(), 62);
    SceneFrame still = screen({64, 32});
    still.reducedMotion = true;
    IceSheet sheet(still, false);
    ASSERT_EQ(sheet.phase, IceSheet::Phase::idleResting); // complete at once, never creeping
    (*sheet.mask)[0] = 200;
    EXPECT_EQ(sheet.sample({0.5, 0.5}), 200);
    EXPECT_EQ(sheet.sample({-0.5, 0.5}), 0); // left of the mask: outside, not column 0
    EXPECT_EQ(sheet.sample({0.5, -0.5}), 0);
    // Columns run from 0 to 63, so x = 64 is already outside.
    EXPECT_EQ(sheet.sample({64, 0.5}), 0);
}

TEST(IceSheet, EachDisplayFrostsInItsOwnPattern) {
    const SceneFrame f = screen({320, 200});
    const std::vector<uint8_t> plain = IceSheet(f, false).fullMask;
    EXPECT_EQ(IceSheet(f, false, 0).fullMask, plain);
    const std::vector<uint8_t> salted = IceSheet(f, false, 77).fullMask;
    EXPECT_NE(salted, plain);
    EXPECT_EQ(IceSheet(f, true, 77).fullMask, salted); // the same display, the same frost
    Hearth hearth;
    hearth.frostSalt = 77;
    hearth.coldSnap(f);
    ASSERT_TRUE(hearth.ice);
    EXPECT_EQ(hearth.ice->fullMask, salted);
}

struct Frost : ::testing::Test {
    Hearth hearth;
    SceneFrame f = screen({400, 300});

    // One frame with the pointer inside at the given point and no button pressed. The pointer's
    // path between frames is what wipes, so repeating a point means resting.
    void step(CGPoint pointer) {
        f.pointer.isInside = true;
        f.pointer.point = pointer;
        f.time += f.dt;
        hearth.update(f, false, 0);
    }
};

TEST_F(Frost, AStorySheetCreepsForThreeSecondsOrWakesEarly) {
    hearth.coldSnap(f);
    ASSERT_TRUE(hearth.ice);
    int frames = 0;
    // Three seconds are 90 frames; the limit of 200 makes a creep that never ends fail instead of
    // hanging.
    while (hearth.ice->phase == IceSheet::Phase::idleCreeping && frames < 200) {
        step({200, 150}); // resting over the middle
        ++frames;
    }
    EXPECT_NEAR(frames * f.dt, 3, 2 * f.dt);
    EXPECT_EQ(hearth.ice->phase, IceSheet::Phase::idleAwake);

    // Moved over frost while it creeps: wipeable at once.
    hearth.ice.reset();
    hearth.coldSnap(f);
    for (int i = 0; i < 15; ++i) step({2.0 + i, 2.0}); // half a second in a corner, where frost comes first
    EXPECT_EQ(hearth.ice->phase, IceSheet::Phase::idleAwake);
    // The creep is still early, which shows that the movement woke the sheet and not the end of
    // the three seconds.
    EXPECT_LT(hearth.ice->creep, 0.2);
    EXPECT_GT(hearth.ice->cleared, 0);
}

TEST_F(Frost, WipingLeavesOneBufferStampedWithEveryStrokeAndThawsAtTwentyEightPercent) {
    hearth.coldSnap(f);
    ASSERT_TRUE(hearth.ice);
    for (int i = 0; i < 100 && hearth.ice->phase != IceSheet::Phase::idleAwake; ++i) step({10, 10});
    ASSERT_EQ(hearth.ice->phase, IceSheet::Phase::idleAwake);
    // A second sheet of the same size gets a copy of the mask's contents, not the shared pointer,
    // so each sheet is stamped on its own.
    IceSheet reference(screen({400, 300}), true);
    *reference.mask = *hearth.ice->mask;
    // Must be the point where the pointer rested above, or the first reference stroke would start
    // elsewhere than the live one.
    CGPoint at{10, 10};
    double before = 0;
    for (int i = 0; i < 400 && !hearth.ice->thawing; ++i) {
        // Rows of 40 points, 9 apart, from x = 20 to 371, at five heights 60 apart. The move to
        // the next row is itself a long slanting stroke, and the path repeats after 200 strokes.
        const CGPoint to{20.0 + 9 * (i % 40), 20.0 + 60 * ((i / 40) % 5)};
        // Taken before the step, so after the loop it holds the cleared share one stroke before
        // the thaw and pins the threshold from both sides.
        before = double(hearth.ice->cleared) / double(hearth.ice->area);
        step(to);
        reference.stamp(at, to, true);
        at = to;
        ASSERT_EQ(*hearth.ice->mask, *reference.mask) << "stroke " << i;
        EXPECT_LE(hearth.ice->glitter.size(), IceSheet::glitterCapacity);
    }
    ASSERT_TRUE(hearth.ice->thawing);
    EXPECT_LT(before, 0.28);
    EXPECT_GE(double(hearth.ice->cleared) / double(hearth.ice->area), 0.28);
    EXPECT_EQ(reference.cleared, hearth.ice->cleared);
}

TEST_F(Frost, TheMaskChangesCountOnlyWhenTheFrostChanges) {
    hearth.coldSnap(f);
    uint64_t last = hearth.ice->version;
    int changes = 0;
    for (int i = 0; i < 100; ++i) {
        step({200, 150});
        // Counts frames in which the version moved, not the size of the move. The 100 frames last
        // 3.3 s and so cover the whole creep.
        changes += hearth.ice->version != last;
        last = hearth.ice->version;
    }
    EXPECT_NEAR(changes, 45 + 1, 2); // a front step every 1/15 s for 3 s, then the completed frost
    const uint64_t resting = hearth.ice->version;
    for (int i = 0; i < 30; ++i) step({200, 150});
    EXPECT_EQ(hearth.ice->version, resting);
}

} // namespace
} // namespace kestrove
