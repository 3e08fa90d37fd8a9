// The sleigh's drawing: the team in flight, the presents and the sparks.
#include <algorithm>
#include <array>
#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/holiday/HolidayQuads.h"
#include "visitors/holiday/Sleigh.h"

namespace kestrove {

using holiday::fraction;

namespace {

constexpr CGFloat pi = 3.141592653589793;
constexpr CGFloat tau = 2 * pi;

CGSize square(CGFloat d) {
    return {d, d};
}

// Takes 0xRRGGBB. Alpha is clamped because the fade curves below can leave 0 to 1.
RGBA hex(uint32_t c, CGFloat a) {
    return RGBA(float((c >> 16) & 0xFF) / 255.f, float((c >> 8) & 0xFF) / 255.f, float(c & 0xFF) / 255.f,
                float(clamp01(a)));
}

RGBA tint8(int r, int g, int b, CGFloat a) {
    return RGBA::rgb8(r, g, b, float(clamp01(a)));
}

constexpr std::array<uint32_t, 3> burstColors{0xFFCF53, 0xACFFF0, 0xFFF2BC};

// Frame `n` of a clip, its last frame past the end; none for a clip without frames.
const Clip::Frame* frameOf(const Clip& clip, size_t n) {
    // Without this test, size() - 1 would wrap round for an empty clip.
    if (clip.frames.empty()) return nullptr;
    return &clip.frames[std::min(n, clip.frames.size() - 1)];
}

} // namespace

// One loop lasts 1 / 0.42, about 2.38 s: 13 table steps over the first 56%, then frame 10 up to
// 70% and frame 11 for the rest. At 1 s, f is 0.42 and 0.42 / 0.56 x 13 = 9.75 picks entry 9,
// frame 8.
int Sleigh::sleighFrame() const {
    if (subtle) return 0;
    static constexpr std::array<int, 13> gallop{1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 7, 8, 9};
    const CGFloat f = fraction(0.42 * seconds);
    // The cap of 12 keeps a quotient rounded up to 13 inside the table.
    if (f < 0.56) return gallop[size_t(std::min(12.0, std::floor(f / 0.56 * 13)))];
    return f < 0.7 ? 10 : 11;
}

// Poses are worked out from the sleigh outwards, while painting goes reins first, then the
// furthest reindeer to the nearest, then the sleigh, so nearer things cover further ones. The
// canvas's depth limit is put back at the end for whatever is drawn next.
void Sleigh::drawFlight(Canvas& canvas) const {
    if (!isFlying) return;
    const int saved = canvas.depthLimit;
    if (called) canvas.depthLimit = 0; // a flight the user asked for is drawn in front of every window

    const Pose p = car();
    const CGFloat s = scale, t = seconds;
    const int n = sleighFrame();
    const bool high = n == 10; // the reins held high
    // The hitch points on the sleigh rise with frame 10, so the reins stay joined to the picture.
    const CGPoint A = p.point(74.5, high ? 20 : 5);
    CGPoint V = p.point(74.5, high ? 14.5 : 0.7);

    // The team, nearest first: each reindeer hitched to the one before it.
    std::array<Pose, 4> deer;
    std::array<CGFloat, 4> phase{};
    for (int i = 0; i < 4; ++i) {
        // Each reindeer runs 1.24 radians ahead of the one before it, so the team does not move in
        // step.
        const CGFloat G = t * (subtle ? 3.4 : 9.2) + 1.24 * i;
        const CGFloat x = p.center.x + (136 + 80 * i) * s;
        const CGFloat bob = subtle ? 0 : 5.5 * std::sin(G - 0.7);
        const CGFloat y = altitude(x) + (6 + 3.5 * i + bob) * s;
        const CGFloat tilt = 0.7 * p.angle + (subtle ? 0 : 0.08 * std::cos(G - 0.6));
        deer[size_t(i)] = Pose::make({x, y}, tilt, s);
        phase[size_t(i)] = G;
        reins(canvas, V, deer[size_t(i)].point(-4, -4), G);
        if (i == 0) reins(canvas, A, deer[0].point(-4, 1), G);
        // The next rein starts from this reindeer, which is why the loop has to go from nearest to
        // furthest.
        V = deer[size_t(i)].point(14, -2);
    }
    const Clip& team = cast.clip("deer");
    for (int i = 3; i >= 0; --i) {
        const Pose& q = deer[size_t(i)];
        const size_t count = team.frames.size();
        if (count > 0) {
            // A full turn of the phase plays the clip once: at 9.2 radians a second, about 0.68 s.
            // The bounds on the next line keep the index inside the clip.
            const CGFloat k = std::floor(fraction(phase[size_t(i)] / tau) * CGFloat(count));
            const size_t frame = std::min(count - 1, size_t(std::max(k, 0.0)));
            holiday::frame(canvas, team.frames[frame], q.point(0, -2), 98.0 / 210 * s, 98.0 / 210 * s,
                           q.angle, false, 1);
        }
        glint(canvas, q.point(16, -2), 0.72 * phase[size_t(i)]);
    }
    if (const Clip::Frame* f = frameOf(cast.clip("sleigh"), size_t(n)))
        holiday::frame(canvas, *f, p.point(-4, -58), 160.0 / 340 * s, 160.0 / 340 * s, p.angle, false, 1);
    glint(canvas, p.point(58, -44), 4.8 * t);
    glint(canvas, p.point(-72, -12), 4.8 * t + 2.1);
    canvas.depthLimit = saved;
}

void Sleigh::reins(Canvas& canvas, CGPoint from, CGPoint to, CGFloat beat) const {
    const CGFloat s = scale;
    // Swings between 6.2 x s and 9.8 x s, or holds still at 6 x s.
    const CGFloat sag = subtle ? 6 * s : (8 + 1.8 * std::sin(beat)) * s;
    auto at = [&](int k) {
        const CGFloat m = k / 9.0;
        // 4m(1 - m) is 0 at both ends and 1 in the middle, so the curve meets both hitch points
        // exactly and hangs by the full sag halfway.
        return CGPoint{from.x + (to.x - from.x) * m, from.y + (to.y - from.y) * m - 4 * m * (1 - m) * sag};
    };
    CGPoint a = at(0);
    for (int k = 1; k <= 9; ++k) {
        const CGPoint b = at(k);
        const std::array<CGPoint, 2> piece{a, b};
        canvas.ribbon(piece, 2.3 * s, RGBA::rgb8(86, 42, 49), 1.05 * s, RGBA::rgb8(255, 215, 117));
        a = b;
    }
}

void Sleigh::glint(Canvas& canvas, CGPoint point, CGFloat phase) const {
    if (subtle || lowPower) return;
    // Above 0 only while the sine is over 0.75, about 23% of each turn, and 1 at its peak. The max
    // gives an exact 0 the rest of the time, so the comparison below is reliable.
    const CGFloat a = std::max(0.0, 4 * std::sin(phase) - 3);
    if (a == 0) return;
    canvas.sprite("@glow", point, square(20 * scale), 0, tint8(255, 185, 47, 0.52 * a));
    canvas.sprite("@star", point, square(12.8 * a * scale), 0.24 * phase, tint8(255, 255, 204, a));
}

void Sleigh::drawParcels(Canvas& canvas, const SceneFrame& frame) const {
    const int scene = canvas.depthLimit;
    for (const Parcel& parcel : parcels) {
        // Set afresh for each present from its support, which is empty while it falls; the scene's
        // own limit returns before the sparks.
        canvas.depthLimit = frame.depth(parcel.support, scene);
        drawParcel(canvas, parcel);
    }
    canvas.depthLimit = scene;
    drawSparks(canvas);
}

void Sleigh::drawParcel(Canvas& canvas, const Parcel& parcel) const {
    const Pose p = parcel.pose();
    const CGFloat k = parcel.scale;
    const bool opened = parcel.opened.has_value();
    const bool resting = parcel.support.has_value();
    const CGFloat T = parcel.opened.value_or(0);
    // Opening fades the box out by about 0.43 s. Age gives full strength until 23.2, half at 23.6
    // and none at 24, so the numbers here have to change together with expiry and fading in
    // Sleigh.cpp.
    const CGFloat alpha = std::max(0.0, 1 - 2.3 * T) * std::min(1.0, 1.25 * (24 - parcel.age));

    // The flash widens from 64 x k to 150 x k while it fades: at T = 0.14 it is 107 x k wide at
    // alpha 0.455.
    if (opened && T < 0.28 && !parcel.subtle)
        canvas.sprite("@glow", p.point(0, 15), square(2 * (32 + 43 * T / 0.28) * k), 0,
                      tint8(255, 180, 66, 0.91 * (1 - T / 0.28)));
    else if (resting && !opened)
        canvas.sprite("@glow", p.center, square(70 * k), 0, tint8(255, 180, 66, 0.2 * alpha));

    if (alpha > 0) {
        const RGBA white = RGBA::white.withAlpha(float(clamp01(alpha)));
        canvas.sprite(parcel.key, p.point(0, -10), {40 * p.scale, 20 * p.scale}, p.angle, white);
        const CGFloat u = parcel.subtle ? 0 : T;
        // The lid starts at (0, 10) and flies left on an arc: at 0.3 s it is at (-28.2, 59.8),
        // close to its top, having turned about 2.85 radians. Under reduced motion u stays 0 and
        // it fades in place.
        canvas.sprite(parcel.lid, p.point(-94 * u, 10 + 325 * u - 530 * u * u), {40 * p.scale, 22 * p.scale},
                      p.angle + (11.6 - 7 * u) * u, white);
        if (resting && !opened && !parcel.subtle) {
            // Positive only near the crest of the sine, so the twinkle shows briefly about every
            // 1.85 s.
            const CGFloat w = 5 * std::sin(3.4 * parcel.age) - 4;
            if (w > 0.01) {
                const CGFloat sigma = std::sin(7.4 * parcel.age);
                const CGFloat a = std::min(1.0, alpha * w);
                canvas.sprite("@star", p.point(15, 14), square(2 * w * (5.5 + 1.3 * sigma) * k),
                              p.angle + 0.21 * sigma, tint8(255, 251, 224, a));
                if (!lowPower)
                    canvas.sprite("@star", p.point(-15, 11), square(2 * w * (4.6 - 1.2 * sigma) * k),
                                  p.angle - 0.36 * sigma, tint8(255, 218, 103, a));
            }
        }
    }
    if (!opened) return;

    // The wish list pops out of the box, overshoots and settles above it, with a burst of stars.
    const CGFloat o = std::clamp(3.2 * (1.15 - T), 0.0, 1.0);
    CGFloat wobble = 0, rise = 10;
    if (!parcel.subtle) {
        wobble = std::exp(-5.8 * T) * std::sin(15 * T);
        // Climbs from 12 towards 80 above the centre, with the dying wobble on top.
        rise = 14 * wobble + 68 * (1 - std::exp(-5 * T)) + 12;
    }
    const CGPoint Q{p.center.x, p.center.y + rise * k};
    canvas.sprite("@glow", Q, square(98 * k), 0, tint8(255, 195, 50, 0.65 * o));
    canvas.sprite("sleigh.wish", Q, square(std::min(7 * T, 1.0) * (32 + 13 * wobble) * p.scale),
                  parcel.subtle ? 0 : 0.23 * std::sin(7 * T), RGBA::white.withAlpha(float(o)));
    if (parcel.subtle) return;
    const int count = lowPower ? 8 : 12;
    for (int i = 0; i < count; ++i) {
        const bool even = i % 2 == 0;
        // Odd stars start 0.075 s later and spread to 39 instead of 69, which makes a second,
        // inner ring.
        const CGFloat t = even ? T : T - 0.075;
        if (!(t > 0)) continue;
        const CGFloat a = (even ? 0.4 : -0.7) * t + tau * i / count;
        const CGFloat d = (1 - std::exp(-5.6 * t)) * (even ? 69 : 39);
        const CGFloat b = std::min(16 * t, 1.0) * o;
        canvas.sprite("@star", p.point(std::cos(a) * d, 15 + std::sin(a) * d + 125 * t - 92 * t * t),
                      square(2 * b * (4.2 + 1.6 * std::sin(15 * t + 3 * a)) * k), 3 * t + a,
                      hex(burstColors[size_t(i % 3)], b));
    }
}

void Sleigh::drawSparks(Canvas& canvas) const {
    for (const Spark& spark : sparks) {
        // Moving sparks left from before reduced motion was switched on are hidden, though update
        // still ages them.
        if (subtle && !spark.still) continue;
        const CGFloat t = spark.age;
        const CGPoint c =
            spark.still ? spark.start
                        : CGPoint{spark.start.x + spark.v.x * t, spark.start.y + (spark.v.y - 50 * t) * t};
        // Runs from 1 down towards 0. update removes a spark once its age reaches its life, and
        // the lives given in trail and open are all above 0.
        const CGFloat kappa = 1 - t / spark.life;
        if (!spark.burst) {
            // Flickers between 72% and 100%; the radius shifts the phase so that sparks do not
            // flicker together.
            const CGFloat a = kappa * (0.86 + 0.14 * std::sin(18 * t + spark.radius));
            canvas.sprite("@glow", c, square(6 * spark.radius), 0, tint8(255, 163, 47, 0.45 * a));
            canvas.sprite("@star", c, square(2 * spark.radius * std::sqrt(std::max(a, 0.0))), 3 * t,
                          tint8(255, 246, 182, a));
        } else {
            const CGFloat g = spark.still ? 0.78 : std::sqrt(std::max(kappa, 0.0));
            canvas.sprite("@star", c, square(2 * spark.radius * g), spark.still ? 0 : 6 * t + spark.radius,
                          hex(*spark.burst, kappa));
        }
    }
}

} // namespace kestrove
