#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/gpu/ShaderMath.h"
#include "scene/WindowTopPass.h"
#include "visitors/folk/Hearth.h"

using namespace kestrove;

namespace {

struct Garlands : ::testing::Test {
    SpriteBank bank;
    Canvas canvas{bank, {800, 600}};
    Hearth hearth;
    Cast cast; // no sheets: the bulbs' clip is empty
    Shelf window;

    void SetUp() override {
        bank.uv["@glow"] = {0, 0, 1, 1};
        window.id = 7;
        window.kind = ShelfKind::window;
        window.y = 400;
        window.width = 400;
        window.spans = {{100, 300}};
    }
    // One garland along 100...300 with the given bulbs, a wire across its whole reach and a pin (unless
    // left out).
    Hearth::Swag& hang(std::vector<CGFloat> bulbs, bool wire = true, bool pin = true) {
        Hearth::Garland g;
        g.length = 400;
        for (CGFloat x : bulbs) g.lamps.push_back({{x, -4}, 0.3, 0});
        if (wire)
            for (CGFloat x = 40; x <= 360; x += 10) g.wire.push_back({x, -3});
        if (pin) g.pins = {{200, -1.2}};
        return hang(std::move(g));
    }
    Hearth::Swag& hang(Hearth::Garland g) {
        Hearth::Swag s;
        s.origin = {0, 400};
        s.span = {100, 300};
        s.depth = 3;
        s.id = 7;
        s.alpha = 1;
        s.lit = 1;
        s.layout = std::make_shared<const Hearth::Garland>(std::move(g));
        return hearth.swags.emplace_back(s);
    }
    void pass(const Shelf& shelf, std::span<const Canvas::Occluder> occluders = {}) {
        canvas.begin({800, 600}, nullptr, occluders);
        canvas.depthLimit = 9;
        WindowTopPass(hearth, canvas, cast)(shelf);
    }
};

} // namespace

TEST_F(Garlands, RecordsCarryTheSpanAndStayWithinReach) {
    hang({200});
    pass(window);
    ASSERT_FALSE(canvas.commands.empty());
    for (const Instance& r : canvas.commands) {
        EXPECT_EQ(r.clipX, (Float2{100, 300}));
        EXPECT_EQ(Canvas::unpackAlpha(r.color1[3]).second, 3);
    }
    EXPECT_EQ(canvas.depthLimit, 9);
    // The wire reaches 32 points past the span (x 68...332): 27 of its points, drawn through every other
    // one (13 points, 12 segments); the clip is an open loop of six points.
    size_t wires = 0, ribbons = 0;
    for (const Instance& r : canvas.commands) {
        wires += r.uv[0] == -float(DrawMode::wire);
        ribbons += r.uv[0] == -float(DrawMode::ribbon);
    }
    EXPECT_EQ(wires, 12u);
    EXPECT_EQ(ribbons, 5u);

    // A bulb outside the span draws nothing: no wall light, no glows.
    hearth.swags.clear();
    hang({90}, false, false);
    pass(window);
    EXPECT_TRUE(canvas.commands.empty());
}

TEST_F(Garlands, OnlyItsOwnWindowShelf) {
    hang({200});
    Shelf dock = window;
    dock.kind = ShelfKind::dock;
    Shelf other = window;
    other.id = 8;
    for (const Shelf& s : {dock, other}) {
        pass(s);
        EXPECT_TRUE(canvas.commands.empty());
    }
    hearth.swags[0].id.reset(); // being taken down
    pass(window);
    EXPECT_TRUE(canvas.commands.empty());
}

TEST_F(Garlands, GentleLightsDimEveryAlpha) {
    hang({150, 200, 250});
    pass(window);
    const std::vector<Instance> bright = canvas.commands;
    hearth.gentle = true;
    pass(window);
    ASSERT_EQ(canvas.commands.size(), bright.size());
    for (size_t i = 0; i < bright.size(); ++i) {
        const float a = Canvas::unpackAlpha(bright[i].color1[3]).first;
        const float g = Canvas::unpackAlpha(canvas.commands[i].color1[3]).first;
        EXPECT_NEAR(g, 0.8f * a, 1e-4) << i;
    }
}

TEST_F(Garlands, SwingIsClampedToTenDegrees) {
    Hearth::Garland g;
    g.length = 400;
    g.wire = {{150, -1.2}, {160, -11.2}};
    Hearth::Swag& s = hang(std::move(g));
    s.lean = 0.5;
    pass(window);
    // The wire's one segment; its second point hangs 10 points deeper. Its strip reaches 2.45 points below
    // the line and 0.975 above.
    const Instance& wire = canvas.commands[0];
    ASSERT_EQ(wire.uv[0], -float(DrawMode::wire));
    const CGFloat mid = (0.975 * wire.bottom[2] + 2.45 * wire.top[2]) / 3.425;
    EXPECT_NEAR(mid, 160 + 10 * 1.7 * std::sin(0.17453292519943295), 1e-3);
}

// Whatever a string draws, at any swing, beat, scale and light, shows only within its reach: inside its
// span's clip and between the reach's bottom and top.
TEST_F(Garlands, EverythingAStringDrawsLiesWithinItsReach) {
    const std::shared_ptr<Cast::Sheet> sheet = Cast::Sheet::decode("shared", -1, 0, 0);
    ASSERT_TRUE(sheet) << "the build paints the shared sheet";
    const auto lamp = sheet->clips.find("lamp");
    ASSERT_NE(lamp, sheet->clips.end());
    struct Case {
        CGFloat lean, pulse, scale, night, lit;
        bool still;
    };
    const Case cases[] = {{0, 0, 1, 0, 1, true},
                          {0.17, 1, 1.2, 1, 1, false},
                          {-0.17, 1, 1.2, 1, 1, false},
                          {0.5, 0.4, 0.8, 0.5, 0.6, false},
                          {-0.05, 0, 1.2, 0.2, 1, true}};
    const std::vector<int> row{0, 1, 4, 9};
    for (const Case& c : cases) {
        hearth.swags.clear();
        hearth.pulse = c.pulse;
        hearth.scale = c.scale;
        hearth.night = c.night;
        hearth.still = c.still;
        hearth.t = 3.7;
        Hearth::Swag& swag = hang(Hearth::Garland(380, 7, row));
        swag.lean = c.lean;
        swag.lit = c.lit;
        canvas.begin({800, 600}, nullptr, {});
        hearth.drawSwag(canvas, swag, lamp->second);
        const CGRect reach = hearth.reach(swag, lamp->second);
        ASSERT_GT(canvas.commands.size(), 40u);
        for (const Instance& r : canvas.commands) {
            const std::array<Float2, 4> q = shader::cornersOf(r); // a lit frame's reaches past its own
            const float y0 = std::min({q[0][1], q[1][1], q[2][1], q[3][1]});
            const float y1 = std::max({q[0][1], q[1][1], q[2][1], q[3][1]});
            EXPECT_GE(y0, reach.minY()) << c.lean << " " << c.scale;
            EXPECT_LE(y1, reach.maxY()) << c.lean << " " << c.scale;
            EXPECT_EQ(r.clipX, (Float2{100, 300}));
        }
        EXPECT_EQ(reach.minX(), 99.5);
        EXPECT_EQ(reach.maxX(), 300.5);
    }
}

// A string hidden by a window in front of it is not drawn; one a window in front leaves any of showing, or
// one a window behind it covers, is.
TEST_F(Garlands, AStringHiddenByAWindowInFrontIsNotDrawn) {
    hang(Hearth::Garland(380, 7, {0, 4}));
    pass(window);
    const size_t all = canvas.commands.size();
    ASSERT_GT(all, 0u);
    const CGRect reach = hearth.reach(hearth.swags[0], Clip::none);
    struct Case {
        CGRect over; // y up
        int at;      // its place among the windows, front first (three stand in front of the string's)
        bool drawn;
        const char* what;
    };
    const CGRect wide = reach.insetBy(-40, -40);
    const Case cases[] = {
        {wide, 0, false, "a wide window in front"},
        {wide, 3, true, "the same window behind it"},
        {reach.insetBy(-12, -12), 1, false, "a window in front just wider than its reach"},
        {reach.insetBy(-3, -3), 1, true, "one whose rounded corners leave the reach's corners showing"},
        {CGRect(wide.minX(), reach.minY() + 3, wide.width(), wide.maxY() - reach.minY() - 3), 1, true,
         "one that leaves the bulbs' lowest glow showing"},
    };
    for (const Case& c : cases) {
        std::vector<Canvas::Occluder> occluders(4, {-500, -500, 1, 1});
        occluders[size_t(c.at)] = {float(c.over.midX()), float(c.over.midY()), float(c.over.width() / 2),
                                   float(c.over.height() / 2)};
        pass(window, occluders);
        EXPECT_EQ(canvas.recordCount() > 0, c.drawn) << c.what; // some bulbs may be hidden
        EXPECT_LE(canvas.recordCount(), all) << c.what;
    }
}

// Of a string that a window in front partly hides, the bulbs it hides wholly are not drawn; every record
// left out is one whose every pixel the window hides, and the rest are drawn as before.
TEST_F(Garlands, BulbsHiddenByAWindowInFrontAreNotDrawn) {
    hearth.t = 1.3; // twinkling: the bulbs are drawn outside the string's group
    hang(Hearth::Garland(380, 7, {0, 4}));
    canvas.holdGroups = false;
    pass(window);
    const std::vector<Instance> all = canvas.commands;
    // A window in front over the string's left half and far below and above it.
    const std::vector<Canvas::Occluder> front{{-500, -500, 1, 1}, {100, 400, 120, 150}};
    pass(window, front);
    const std::vector<Instance>& some = canvas.commands;
    ASSERT_LT(some.size(), all.size());
    size_t k = 0, left = 0;
    for (const Instance& r : all) {
        if (k < some.size() && std::memcmp(&r, &some[k], sizeof(Instance)) == 0) {
            ++k;
            continue;
        }
        const float x0 = std::min({r.bottom[0], r.bottom[2], r.top[0], r.top[2]});
        const float x1 = std::max({r.bottom[0], r.bottom[2], r.top[0], r.top[2]});
        const float y0 = std::min({r.bottom[1], r.bottom[3], r.top[1], r.top[3]});
        const float y1 = std::max({r.bottom[1], r.bottom[3], r.top[1], r.top[3]});
        EXPECT_TRUE(Canvas::hides(CGRect(x0, y0, x1 - x0, y1 - y0), std::span(front).subspan(1)))
            << "a record left out shows at " << x0 << ", " << y0;
        ++left;
    }
    EXPECT_EQ(k, some.size()) << "the records drawn are those drawn without the window, in order";
    EXPECT_GT(left, 6u);
}

// The shared sheet the build paints: each bulb frame hangs from its pin with the glass where the pass puts
// the glows, 41 pixels below the pin; the bulbs the garlands use (codes 0, 1, 4 and 9) have the colour
// their glows are tinted with; the pointer's snow cap has its clump.
TEST(PlaceholderSheet, BulbsSitUnderTheirGlowsAndTheCapHasItsClump) {
    const std::shared_ptr<Cast::Sheet> sheet = Cast::Sheet::decode("shared", -1, 0, 0);
    ASSERT_TRUE(sheet && sheet->pending) << "the build paints the shared sheet";
    const Picture& picture = *sheet->pending;
    auto clip = [&](const char* name) -> const Clip& {
        auto it = sheet->clips.find(name);
        return it == sheet->clips.end() ? Clip::none : it->second;
    };
    EXPECT_EQ(clip("snowman.clump").frames.size(), 1u); // one frame: the bank's "cast.snowman.clump"

    // The pass's halo tints: code 0, 1, 9 and every other code.
    struct Tint {
        int code;
        int r, g, b;
    };
    const Tint tints[] = {{0, 255, 179, 71}, {1, 255, 122, 82}, {9, 214, 235, 250}, {-1, 255, 215, 154}};
    const Clip& lamp = clip("lamp");
    ASSERT_EQ(lamp.frames.size(), 10u);
    for (int code = 0; code < 10; ++code) {
        const Clip::Frame& f = lamp.frames[size_t(code)];
        const int x0 = int(std::lround(f.uv[0] * picture.width()));
        const int y0 = int(std::lround(f.uv[1] * picture.height()));
        const int px = x0 + int(f.foot.x), pin = y0 + int(f.foot.y);
        EXPECT_EQ(picture.pixel(px, pin + 1)[3], 255) << code << ": the socket hangs on the pin";
        // The glass down the pin's column: opaque and not the socket's grey.
        double rows = 0, count = 0;
        for (int y = pin; y < y0 + int(f.size.height); ++y) {
            const auto p = picture.pixel(px, y);
            if (p[3] < 200 || std::abs(p[0] - 70) + std::abs(p[1] - 76) + std::abs(p[2] - 84) < 60) continue;
            rows += y;
            count += 1;
        }
        ASSERT_GT(count, 0) << code;
        EXPECT_NEAR(rows / count - pin, 41, 1.5) << code << ": the glass's centre below the pin";
        const auto glass = picture.pixel(px, pin + 41);
        const Tint* nearest = nullptr;
        int best = 1 << 30;
        for (const Tint& t : tints) {
            const int d = (glass[0] - t.r) * (glass[0] - t.r) + (glass[1] - t.g) * (glass[1] - t.g) +
                          (glass[2] - t.b) * (glass[2] - t.b);
            if (d < best) best = d, nearest = &t;
        }
        if (code != 0 && code != 1 && code != 4 && code != 9) continue; // bulbs of their own colours
        const int expected = code == 0 || code == 1 || code == 9 ? code : -1;
        EXPECT_EQ(nearest->code, expected) << "bulb " << code << " looks like another glow: " << int(glass[0])
                                           << ", " << int(glass[1]) << ", " << int(glass[2]);
    }
}
