// The Yeti's drawing: snow bursts behind it, the rope, the shadow, the body as a frame of one of its clips,
// speech bubbles and dizzy stars, then the bursts in front and the puffs.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/holiday/HolidayQuads.h"
#include "visitors/holiday/Yeti.h"

namespace kestrove {

using holiday::fraction;
using Phase = Yeti::Phase;

namespace {

constexpr CGFloat pi = 3.141592653589793;
constexpr CGFloat sheetPixel = 118.0 / 286;

CGSize square(CGFloat d) {
    return {d, d};
}

RGBA tint8(int r, int g, int b, CGFloat a) {
    return RGBA::rgb8(r, g, b, float(clamp01(a)));
}

// Clamping first lets callers pass times from well before or after a movement and get a steady 0
// or 1.
CGFloat ramp(CGFloat x) {
    return smooth(std::clamp(x, 0.0, 1.0));
}

// A frame table: (frame, seconds held) pairs played once; the last frame stays.
struct Hold {
    int frame;
    CGFloat hold;
};
// The tables run slightly longer than their phases: this one lasts 0.80 seconds while landing ends
// at 0.74. A phase given more time than its table would freeze on the last frame.
constexpr Hold landing[] = {{6, 0.06}, {7, 0.14}, {8, 0.16}, {9, 0.12}, {10, 0.12}, {11, 0.2}};
constexpr Hold looking[] = {{0, 0.2},  {2, 0.1}, {3, 0.14}, {4, 0.6},
                            {5, 0.18}, {6, 0.6}, {8, 0.4},  {11, 0.4}};
// The first four holds add up to 0.42, the moment when stepPhase() calls onRoar and the bubble
// opens; a change to them must be matched there.
constexpr Hold roaring[] = {{0, 0.08}, {1, 0.12}, {2, 0.16}, {3, 0.06},  {4, 0.1},
                            {5, 0.07}, {6, 0.07}, {5, 0.07}, {7, 0.16},  {8, 0.12},
                            {7, 0.1},  {8, 0.1},  {9, 0.14}, {10, 0.36}, {11, 0.4}};
// The first five holds add up to 0.46, so frame 5 appears just as stepPhase() delivers the blow.
constexpr Hold punching[] = {{0, 0.08}, {1, 0.12}, {2, 0.18}, {3, 0.04}, {4, 0.04},  {5, 0.12},
                             {6, 0.12}, {7, 0.12}, {8, 0.1},  {9, 0.16}, {10, 0.18}, {11, 0.4}};
constexpr Hold dizzyScared[] = {{0, 0.09}, {1, 0.14}, {2, 0.12}, {3, 0.14}, {5, 0.2}};
constexpr Hold dizzyStunned[] = {{0, 0.08}, {1, 0.12}, {2, 0.1},  {3, 0.09}, {4, 0.06}, {5, 0.1},
                                 {6, 0.06}, {7, 0.1},  {8, 0.06}, {9, 0.06}, {8, 0.06}, {10, 0.2}};
// Shown for 0.078 seconds each after the first 0.24, these ten end at 1.02, exactly when the dazed
// phase does.
constexpr int dazedFrames[] = {4, 5, 4, 6, 7, 8, 9, 8, 9, 10};

// Takes the holds off the age until one is longer than what is left: landing at 0.25 leaves 0.19,
// then 0.05, which falls in frame 8. The table must not be empty, because its last entry is the
// fallback.
size_t played(std::span<const Hold> table, CGFloat age) {
    CGFloat left = age;
    for (const Hold& h : table) {
        if (h.hold > left) return size_t(h.frame);
        left -= h.hold;
    }
    return size_t(table.back().frame);
}

// Frame min(n - 1, floor(frac(v) x n)) of a clip of n frames.
size_t cycle(CGFloat v, size_t n) {
    if (n == 0) return 0;
    const CGFloat k = std::floor(fraction(v) * CGFloat(n));
    return std::min(n - 1, size_t(std::max(k, 0.0)));
}

// The clip, frame and placement of the body in one frame.
struct BodyPose {
    std::string_view clip;
    size_t frame = 0; // past the clip's end: its last frame
    CGFloat x = 0, lift = 0, pivot = 0, angle = 0;
};

} // namespace

// The rope is fixed at the screen's top. Above the grip, 150 scaled points over the feet, it is
// taut and straight; below, it hangs loose and waves more towards the floor. Both parts agree at
// the grip, where D is 0. With nobody on it the whole rope is loose.
CGFloat Yeti::ropeX(const Visit& v, CGFloat a, CGFloat floor) const {
    const CGFloat s = scale, T = top;
    const CGFloat c = v.origin + v.rope.value_or(v.x);
    const bool hanging = v.phase == Phase::descend || v.phase == Phase::climb;
    const CGFloat G = hanging ? std::min(floor + v.height + 150 * s, T) : T;
    if (still) return c;
    const CGFloat th = 0.05 * v.sway.value;
    if (a >= G) return c + (T - a) * std::sin(th);
    const CGFloat D = G - a;
    return c + (T - G) * std::sin(th) + D * std::sin(0.4 * th + 0.006 * std::sin(2.1 * now)) +
           ramp(D / std::max(G - floor, 1.0)) * std::sin(D / 60 + 3.1 * now) * 2.4 * s;
}

void Yeti::draw(Canvas& canvas) {
    if (!visit) {
        drawBursts(canvas, true);
        drawPuffs(canvas);
        return;
    }
    const Visit& v = *visit;
    const CGFloat s = scale, k = s * sheetPixel;
    const CGFloat X0 = v.origin + v.x;
    const CGFloat g = v.y + 0.8 * snowAt(v.shelf, X0);
    // The adrift Yeti has no shelf to take its depth from, so the last known layer is used, capped
    // at the number of occluders. The old limit is put back at the end for whatever is drawn next
    // on this canvas.
    const int saved = canvas.depthLimit;
    if (v.adrift) canvas.depthLimit = behind ? std::min(int(canvas.occluders.size()), v.layer) : 0;

    drawBursts(canvas, true);
    if (v.rope && v.drop > 0) drawRope(canvas, v, g);

    // The pose: clip, frame and placement.
    BodyPose pose{"yeti.look", 0, X0, 0, 0, 0};
    const CGFloat base = g + v.height;
    switch (v.phase) {
    case Phase::descend: {
        const CGFloat t = std::clamp((v.age - 0.4) / 1.25, 0.0, 1.0);
        // Uses the timing of descend(), which must stay the same in both. Four frames loop at 13 a
        // second, then 4 and 5 prepare the landing, whose table goes on with 6.
        const size_t f = t < 0.66 ? size_t(std::fmod(std::floor(13 * v.age), 4.0)) : t < 0.88 ? 4 : 5;
        // The body is hung on the rope at the grip and turned about it, so the hand stays on the
        // rope while the rest swings.
        pose = {"yeti.slide", f, ropeX(v, base + 150 * s, g), 0, 150 * s, 0.06 * v.sway.value};
        break;
    }
    case Phase::land:
        pose = {"yeti.slide", played(landing, v.age), X0};
        break;
    case Phase::sneak:
    case Phase::back:
        // The frame follows the distance walked and not the time, so the feet do not slide when
        // the speed changes.
        pose = {"yeti.sneak", cycle(v.stride, cast.clip("yeti.sneak").frames.size()), X0};
        break;
    case Phase::look:
        pose = {"yeti.look", played(looking, v.age), X0};
        break;
    case Phase::roar: {
        const bool shaking = v.age > 0.42 && v.age < 1.2 && !still;
        pose = {"yeti.roar", played(roaring, v.age), X0 + (shaking ? 1.2 * s * std::sin(62 * v.age) : 0)};
        break;
    }
    case Phase::punch: {
        const CGFloat a = v.age, f = v.facing;
        // Leans back by 7, lets go just before 0.38, lunges 13 forward by 0.48 and returns between
        // 0.72 and 1.02. Only the drawing moves; `x`, from which the blow is measured, stays put.
        const CGFloat dx = a <= 0.38 ? -7 * s * f * ramp(a / 0.3) * (1 - ramp((a - 0.34) / 0.04))
                                     : 13 * s * f * (ramp((a - 0.38) / 0.1) - ramp((a - 0.72) / 0.3));
        pose = {"yeti.punch", played(punching, a), X0 + dx};
        break;
    }
    case Phase::gloat:
        pose = {"yeti.gloat", cycle(v.age / 1.32, cast.clip("yeti.gloat").frames.size()), X0};
        break;
    case Phase::stunned:
        // A single hop of 9 scaled points in the first 0.24 seconds; the min holds the sine at its
        // end, so it does not bounce again.
        pose = {"yeti.dizzy", (v.scared ? played(dizzyScared, v.age) : played(dizzyStunned, v.age)), X0,
                still ? 0 : 9 * s * std::sin(pi * std::min(v.age / 0.24, 1.0))};
        break;
    case Phase::climb:
        if (v.grab > 0) {
            // Far from the rope it is drawn upright in the landing frame, with the reach taken off
            // again, so that it starts from where it stood. Once near, it hangs from the grip and
            // alternates frames 4 and 5, trembling less as the catch ends.
            const bool slipping = std::abs(v.slip) > 9 * s;
            pose = {"yeti.slide",
                    slipping ? 6 : 4 + size_t(std::fmod(std::floor(v.age / 0.11), 2.0)),
                    v.slip + ropeX(v, base + 150 * s, g),
                    0,
                    150 * s,
                    ramp(3.2 * v.grab) * 0.035 * std::sin(46 * v.age) + 0.06 * v.sway.value};
            if (slipping) {
                pose.x -= ropeReach("yeti.slide") * v.facing;
                pose.angle = 0;
            }
        } else {
            pose = {"yeti.climb",
                    cycle(v.pulls, cast.clip("yeti.climb").frames.size()),
                    v.slip + ropeX(v, base + 130 * s, g),
                    0,
                    130 * s,
                    0.06 * v.sway.value};
        }
        break;
    case Phase::flee:
        pose = {"yeti.run", cycle(v.stride, cast.clip("yeti.run").frames.size()), X0};
        break;
    case Phase::fall:
        // A startled look comes first, then running in the air, and in the last 0.11 seconds
        // before impact the landing frame, from which the dazed phase goes on with 7 and 8.
        if (v.age < 0.18 || still)
            pose = {"yeti.look", 5};
        else if (v.impact < 0.11)
            pose = {"yeti.slide", 6};
        else
            pose = {"yeti.run", cycle(2.6 * (v.age - 0.18), cast.clip("yeti.run").frames.size())};
        pose.x = X0;
        pose.pivot = 62 * s;
        pose.angle = v.tilt;
        break;
    case Phase::dazed:
        if (v.age < 0.14)
            pose = {"yeti.slide", 7};
        else if (v.age < 0.24)
            pose = {"yeti.slide", 8};
        else
            pose = {"yeti.dizzy",
                    size_t(dazedFrames[size_t(std::min(std::floor((v.age - 0.24) / 0.078), 9.0))])};
        pose.x = X0;
        pose.pivot = 62 * s;
        pose.angle = v.tilt;
        break;
    }
    const CGFloat Y = base + pose.lift;

    // Shadows: under the feet, and in a fall on the surface below.
    if (v.height < 260 * s && !v.adrift) {
        const bool hanging = v.phase == Phase::descend || v.phase == Phase::climb;
        Cast::shadow(canvas, {hanging ? pose.x - 22 * s * v.facing : X0, g}, 104 * s,
                     v.fade * std::max(0.0, 1 - v.height / (260 * s)));
    }
    if (v.phase == Phase::fall && v.below && !still) {
        const CGFloat d = v.y - *v.below;
        if (d < 260 * s)
            Cast::shadow(canvas, {X0, *v.below}, 104 * s, v.fade * (1 - std::max(d, 0.0) / (260 * s)));
    }

    const Clip& clip = cast.clip(pose.clip);
    if (!clip.frames.empty()) {
        // The limits keep a strong spring from distorting the body. At 0.1 it is 7% wider and 10%
        // lower, still standing on its feet.
        const CGFloat q = std::clamp(v.squash.value, -0.08, 0.1);
        const Clip::Frame& f = clip.frames[std::min(pose.frame, clip.frames.size() - 1)];
        holiday::frame(canvas, f, {pose.x, Y}, (1 + 0.7 * q) * k, (1 - q) * k, still ? 0 : pose.angle,
                       v.facing < 0, v.fade, pose.pivot);
    }

    if (v.phase == Phase::roar && v.age > 0.42) bubble(canvas, v, false, Y, 1);
    if (v.phase == Phase::stunned) drawStars(canvas, {X0, Y + 126 * s}, v.age);
    if (v.phase == Phase::dazed && v.age > 0.24) drawStars(canvas, {X0, Y + 126 * s}, v.age - 0.24);
    if (v.scared) {
        if (v.phase == Phase::flee) bubble(canvas, v, true, Y, 1);
        // On the way up the startled bubble fades out between 90 and 130 scaled points.
        if (v.phase == Phase::climb && v.height < 130 * s)
            bubble(canvas, v, true, Y, 1 - ramp((v.height - 90 * s) / (40 * s)));
    }
    drawPuffs(canvas);
    canvas.depthLimit = saved;
}

void Yeti::drawRope(Canvas& canvas, const Visit& v, CGFloat g) {
    const CGFloat s = scale, a = clamp01(v.fade);
    // A rope that was let go keeps its own lower end, since the ground under the Yeti may be
    // another by now.
    const CGFloat f = v.ropeEnd.value_or(g);
    const CGFloat u = 1 - v.drop;
    // Half of `drop` already shows 1 - 0.125 = 87.5% of the length. Fully out, the rope ends 5
    // scaled points above the floor.
    const CGFloat L = (top - f - 5 * s) * (1 - u * u * u); // unrolling from the top, fast first
    const CGFloat E = top - L;

    rope_.clear();
    // Starts 4 points above the screen so that its upper end is not seen. The last point is added
    // at exactly E, because steps of 14 seldom end there.
    rope_.push_back({ropeX(v, top + 4, f), top + 4});
    for (CGFloat h = top + 4 - 14; h > E; h -= 14) rope_.push_back({ropeX(v, h, f), h});
    rope_.push_back({ropeX(v, E, f), E});
    holiday::straighten(rope_);
    canvas.ribbon(rope_, 5 * s, tint8(94, 54, 23, a), 3.6 * s, tint8(201, 143, 73, a));
    // Shifts the points in place for a narrow highlight left of the middle, so it must follow the
    // main ribbon; the parts below ask ropeX() afresh.
    for (CGPoint& p : rope_) p.x -= 0.7 * s;
    canvas.ribbon(rope_, 1.5 * s, tint8(240, 201, 138, a));

    for (CGFloat h = top - 2; h > E + 4 * s; h -= 5 * s) {
        const CGFloat xr = ropeX(v, h, f);
        const std::array<CGPoint, 2> twist{CGPoint{xr - 1.9 * s, h - 1.7 * s},
                                           CGPoint{xr + 1.9 * s, h + 1.7 * s}};
        canvas.ribbon(twist, 0.9 * s, tint8(122, 74, 32, 0.75 * v.fade));
    }
    const CGFloat ex = ropeX(v, E, f);
    // Five short strands fan out under the knot, which is drawn after them and covers their upper
    // ends.
    for (int j = -2; j <= 2; ++j) {
        const std::array<CGPoint, 2> strand{CGPoint{ex, E}, CGPoint{ex + 1.5 * s * j, E - 7 * s}};
        canvas.ribbon(strand, 1.1 * s, j % 2 == 0 ? tint8(201, 143, 73, a) : tint8(233, 190, 124, a));
    }
    canvas.sprite("@dot", {ex, E}, square(9.2 * s), 0, tint8(94, 54, 23, a));
    canvas.sprite("@dot", {ex - 0.4 * s, E + 0.5 * s}, square(7.4 * s), 0, tint8(201, 143, 73, a));
    canvas.sprite("@dot", {ex - 1.2 * s, E + 1.4 * s}, square(3.2 * s), 0, tint8(240, 201, 138, a));
}

void Yeti::drawBursts(Canvas& canvas, bool behindYeti) const {
    const Clip& clip = cast.clip("puff");
    const size_t n = clip.frames.size();
    if (n == 0) return;
    const CGFloat s = scale;
    for (const Burst& b : bursts) {
        if (b.behind != behindYeti) continue;
        if (b.behind) {
            // The landing of a fall: two halves spreading sideways.
            const CGFloat p = b.age / 0.6, r = 1 - std::min(p, 1.0);
            // Fast at first, then slow: halfway through, `e` is 0.875 and each half has moved from
            // 30 to about 60 of its final 64 scaled points.
            const CGFloat e = 1 - r * r * r;
            const Clip::Frame& f = clip.frames[n > 1 ? 1 : 0];
            const CGFloat kx = b.size * 0.5 * s * (0.7 + 0.45 * e), ky = kx * (1.25 + 0.25 * e);
            const CGFloat alpha = b.fade * (1 - ramp((p - 0.15) / 0.85));
            for (int side : {-1, 1})
                holiday::frame(canvas, f, {b.at.x + side * (30 + 34 * e) * s, b.at.y}, kx, ky, 0, side < 0,
                               alpha);
        } else {
            // Plays the clip once over the 0.6 seconds that update() lets a burst live: with 6
            // frames, an age of 0.25 shows frame 2.
            const CGFloat i = std::clamp(std::floor(CGFloat(n) * b.age / 0.6), 0.0, CGFloat(n - 1));
            holiday::frame(canvas, clip.frames[size_t(i)], b.at, b.size * 0.5 * s, b.size * 0.5 * s, 0, false,
                           b.fade);
        }
    }
}

// Draws the front bursts as well, under the puffs, so draw() needs no call of its own for them.
void Yeti::drawPuffs(Canvas& canvas) const {
    drawBursts(canvas, false);
    const Clip& lump = cast.clip("lump");
    const size_t n = lump.frames.size();
    for (const Puff& p : puffs) {
        // In its last 0.22 seconds a puff both fades and shrinks, since the radius is multiplied
        // by the same value.
        const CGFloat a = std::min(p.life * 4.5, 1.0);
        const CGFloat rho = p.r * a;
        if (rho > 2.4 && n > 0) {
            // Tied to the radius, the frame stays the same at full size and changes only while the
            // lump shrinks away.
            const size_t f = size_t(std::fmod(std::floor(37 * rho), CGFloat(n)));
            holiday::frame(canvas, lump.frames[f], p.at, rho * 2.3 / 90, rho * 2.3 / 90,
                           0.03 * p.at.x + 41 * rho, false, a);
        } else {
            canvas.sprite("@dot", p.at, square(2 * rho), 0, tint8(244, 251, 255, a));
        }
    }
}

void Yeti::drawStars(Canvas& canvas, CGPoint c, CGFloat t) const {
    const CGFloat s = scale;
    const CGFloat grow = std::min(t / 0.12, 1.0), spin = still ? 0 : 8 * t;
    // Three stars a third of a turn apart circle on a flat ellipse, 32 by 8, and their size
    // changes along the way for depth. With reduced motion they stand still.
    for (int i = 0; i < 3; ++i) {
        const CGFloat a = 2 * pi * i / 3 + spin;
        canvas.sprite("yetiArt.dizzyStar", {c.x + 32 * s * std::cos(a), c.y + 8 * s * std::sin(a)},
                      square(s * (15 + 3 * std::sin(a)) * grow), 0.6 * a);
    }
}

void Yeti::bubble(Canvas& canvas, const Visit& v, bool startled, CGFloat floor, CGFloat alpha) const {
    const CGFloat s = scale;
    const CGFloat l = startled ? v.age : v.age - 0.42;
    const CGSize base = startled ? CGSize{78, 41} : CGSize{104, 48};
    // Pops open like a spring: 0 at the start, then past full size and back to 1. Reduced motion
    // shows the full size at once.
    const CGFloat m = still ? 1 : 1 - (0.58 * std::sin(19 * l) + std::cos(19 * l)) * std::exp(-11 * l);
    // Visible for 1.1 seconds when startled and 1 second for a roar, fading over the last 0.14.
    const CGFloat seen = std::clamp(((startled ? 1.1 : 1) - l) / 0.14, 0.0, 1.0);
    const CGFloat w = m * base.width * s, h = m * base.height * s;
    if (!(w > 20 * s) || !(seen > 0)) return;
    // Inside the screen sideways, and under the strip avoided at the top.
    const CGFloat x =
        std::max(std::min(v.origin + v.x + 34 * s * v.facing, canvas.size.width - 4 - w / 2), w / 2 + 4);
    // Sits over the head but gives way downwards when the ceiling is near, so on a high ledge it
    // may cover the Yeti.
    const CGFloat y = std::min(floor + 134 * s + h / 2, ceiling - 4 - h / 2);
    canvas.sprite(startled ? "yetiArt.swatBubble" : "yetiArt.roarBubble", {x, y}, {w, h},
                  still ? 0 : 0.03 * std::sin(20 * l),
                  RGBA::white.withAlpha(float(clamp01(alpha * seen * v.fade))));
}

} // namespace kestrove
