/*
 * Runs one cable-car crossing at a time, in screen points with y pointing up. Sending fixes the
 * cable's ends, direction, size and duration; each update then derives the trolley's place from
 * the elapsed time, while swing, waving and hit effects build up frame by frame. The cabin centre
 * follows from trolley and pendulum and serves hit testing and drawing alike. The cable shows
 * before the cabin appears and after it has left, so drawing handles it first and stops there when
 * no cabin is out.
 */
#include "visitors/holiday/AlpineLift.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/holiday/HolidayQuads.h"

namespace kestrove {

using holiday::stepOf;

namespace {

constexpr CGFloat pi = 3.141592653589793;
constexpr CGFloat fadeOut = 1.9; // seconds after `duration` until the crossing is over
constexpr CGFloat puffLife = 0.54;
constexpr CGFloat heartLife = 0.95;
constexpr CGFloat pixel = 94.0 / 384; // points per cabin pixel at scale 1

bool meetsAny(const std::vector<CGRect>& rects, const CGRect& r) {
    return std::any_of(rects.begin(), rects.end(), [&](const CGRect& a) { return a.intersects(r); });
}

CGSize square(CGFloat d) {
    return {d, d};
}

} // namespace

void AlpineLift::clear() {
    isPassing = false;
    elapsed = 0;
    blink = 0;
    wavePhase = 0;
    puff.reset();
    previousSpeed = 0;
    pendulum = Spring{0, 0, 23, 2.7};
}

bool AlpineLift::send(const SceneFrame& frame, bool aboveSnowmen) {
    const CGFloat W = frame.size.width, H = frame.size.height;
    if (isPassing || !(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return false;
    clear();
    width = W;
    CGFloat s = std::min({W / 320, holiday::sizeFactor(frame.scale), H / 420});
    scale = s;

    // The highest open window top under the ceiling.
    const CGFloat c = std::min(H - 20 * s, 0.84 * H);
    CGFloat f = 0;
    for (const Shelf& shelf : frame.shelves)
        if (shelf.kind == ShelfKind::window && !shelf.spans.empty() && shelf.y < c) f = std::max(f, shelf.y);

    // The room above it and the cable's tilt.
    const CGFloat r = c - f - 128 * s;
    const CGFloat w = 40 + 55 * random.next();
    // d is the height difference between the cable's two ends. With less than 40 points of room it
    // may still reach 40, and the next line then raises the upper end by the shortfall, up to 0.04
    // H.
    CGFloat d = r >= 40 ? std::min({r, 0.12 * H, w}) : std::min({40.0, 0.12 * H, w});
    CGFloat T = std::min(c + std::clamp(d - r, 0.0, 0.04 * H), H - 20 * s);
    if (aboveSnowmen && f > 0 && H - f >= 270 * s) {
        // Raise the upper end to 280 s over the windows if the display allows, then trim the tilt
        // and last the size. With H = 1000, f = 600 and s = 1 the end goes from 840 to 880, the
        // tilt shrinks to 40 and s stays 1.
        T = std::min(std::max(T, f + 280 * s), H - 48 * s);
        d = std::min(std::max(T - f - 240 * s, 14 * s), d);
        s = std::min(s, (T - f - 130 * s - 0.5 * d) / 112);
        scale = s;
    }

    const bool rises = random.next() < 0.5;
    for (int k = 0; k <= 6; ++k) {
        // Seven tries, each 0.022 H lower than the one before. The band reaches from 114 s under
        // the lower end l to 18 s over the upper end h, room for cable and cabin along the whole
        // route.
        const CGFloat h = T - 0.022 * H * k, l = h - d;
        const CGRect band(0, l - 114 * s, W, 132 * s + d);
        if (!(band.minY() > 0) || meetsAny(frame.avoid, band)) continue;
        left = rises ? l : h;
        slope = rises ? d : -d;
        direction = random.next() < 0.5 ? 1 : -1;
        duration = 22 + 6 * random.next();
        isPassing = true;
        const CGFloat x = direction > 0 ? -65 * s : W + 65 * s;
        trolley = {x, 0};
        // cable() reads trolley.x to place the cabin's weight, so x has to be stored before the
        // height is asked for.
        trolley.y = cable(x);
        return true;
    }
    return false;
}

// A straight line between the ends, minus a parabola deepest in mid-span, minus a kink under the
// trolley's weight. The kink is deepest at the trolley, 6 x scale when that is in the middle (24 x
// 0.5 x 0.5). Clamping e makes it vanish across the display while the trolley is outside.
CGFloat AlpineLift::cable(CGFloat x) const {
    const CGFloat p = x / width;
    const CGFloat e = std::clamp(trolley.x / width, 0.0, 1.0);
    return left + p * slope - 4 * p * (1 - p) * std::min(0.01 * width, 13 * scale) -
           24 * scale * std::min(p, e) * (1 - std::max(p, e));
}

void AlpineLift::update(const SceneFrame& frame, CGFloat night) {
    if (!isPassing) return;
    this->night = night;
    const CGFloat dt = stepOf(frame.dt);
    elapsed += dt;
    if (elapsed >= duration + fadeOut || !(std::abs(frame.size.width - width) <= 1)) {
        clear();
        return;
    }
    if (!frame.reducedMotion) wavePhase += 6.5 * (dt + std::min(blink, dt));
    blink = std::max(blink - dt, 0.0);
    if (puff) {
        puff->age += dt;
        if (puff->age >= puffLife) puff.reset();
    }

    // Travel: 0.9 s off-screen, 1.4 s speeding up, cruising, 1.4 s braking, 65 x s beyond the far edge.
    const CGFloat s = scale;
    const CGFloat tau = std::clamp(elapsed - 0.9, 0.0, duration);
    const CGFloat k = std::min({tau / 1.4, (duration - tau) / 1.4, 1.0});
    // D is the distance in seconds of full speed. Each ramp costs 0.7 s, so D ends at duration -
    // 1.4, the number v divides the route by. With duration 24, width 1200 and s = 1, v is 1330 /
    // 22.6, about 59 points a second.
    const CGFloat D = tau < 1.4               ? 0.5 * tau * k
                      : tau <= duration - 1.4 ? tau - 0.7
                                              : duration - 1.4 - 0.5 * (duration - tau) * k;
    const CGFloat v = (130 * s + width) / (duration - 1.4);
    const CGFloat x0 = direction > 0 ? -65 * s : width + 65 * s;
    trolley.x = x0 + direction * v * D;
    trolley.y = cable(trolley.x);

    still = frame.reducedMotion;
    const CGFloat speedNow = k * direction * v;
    if (still) {
        pendulum.value = 0;
        pendulum.speed = 0;
    } else {
        // The change of speed acts as a kick, so its total does not depend on the frame length.
        // Speeding up to the right pushes the pendulum left, and the cabin lags behind.
        pendulum.speed -= 0.011 * (speedNow - previousSpeed);
        const CGFloat t = elapsed;
        pendulum.step(dt, 0.052 * ((std::sin(1.65 * t) + 1.4) * frame.wind + 0.2 * std::sin(2.5 * t)));
        pendulum.value = std::clamp(pendulum.value, -0.32, 0.32);
    }
    // Stored while still as well, or the whole travel speed would arrive as one kick when motion
    // is switched back on.
    previousSpeed = speedNow;
}

// These times match the range of tau in update(), so the cabin appears and vanishes 65 s outside
// the edge, more than half its drawn width of 94 s.
std::optional<CGPoint> AlpineLift::cabin() const {
    if (!isPassing || !(elapsed >= 0.9 && elapsed <= duration + 0.9)) return std::nullopt;
    const CGFloat th = pendulum.value, s = scale;
    return CGPoint{trolley.x + 51 * s * std::sin(th), trolley.y - 5 * s - 51 * s * std::cos(th)};
}

std::optional<CGRect> AlpineLift::touchArea(CGPoint at) const {
    const auto c = cabin();
    if (!c) return std::nullopt;
    const CGRect box(c->x - 41 * scale, c->y - 34 * scale, 82 * scale, 60 * scale);
    if (!box.contains(at)) return std::nullopt;
    return box;
}

bool AlpineLift::press(CGPoint at, std::optional<CGFloat> impact) {
    if (!touchArea(at)) return false;
    blink = heartLife;
    const CGFloat toward = impact ? *impact : direction;
    if (!still) pendulum.speed = toward > 0 ? 1.45 : -1.45;
    if (impact) puff = Puff{at, 0};
    return true;
}

Float4 AlpineLift::armTexture(const Float4& t) {
    const float du = t[2] - t[0], dv = t[3] - t[1];
    return {t[0] + du * float(142 / cabinWidth), t[1] + dv * float(147 / cabinHeight),
            t[0] + du * float(171 / cabinWidth), t[1] + dv * float(177 / cabinHeight)};
}

void AlpineLift::draw(Canvas& canvas) {
    if (!isPassing) return;
    const size_t first = canvas.commands.size();
    const CGFloat s = scale;

    // The cable and its haul rope, fading in and out.
    wire.clear();
    for (int i = 0; i <= 60; ++i) {
        const CGFloat x = i * width / 60;
        wire.push_back({x, cable(x)});
    }
    holiday::straighten(wire);
    canvas.ribbon(wire, 2.1 * s, RGBA::rgb8(20, 38, 58, 0.91f), 0.7 * s, RGBA::rgb8(174, 200, 215, 0.84f));
    for (CGPoint& p : wire) p.y += 12 * s;
    canvas.ribbon(wire, 0.94 * s, RGBA::rgb8(35, 52, 74, 0.74f));
    // Fades just the commands added since `first`. The cable is fully in at 0.9 s, when the cabin
    // may appear, and starts to fade out at duration + 0.9, when the cabin goes.
    canvas.fade(first, std::min(smooth(std::clamp(duration + fadeOut - elapsed, 0.0, 1.0)),
                                smooth(std::clamp(elapsed / 0.9, 0.0, 1.0))));

    const auto C = cabin();
    if (!C) return;
    const CGFloat th = pendulum.value;
    const CGPoint H{trolley.x, trolley.y - 5 * s};
    auto at = [&](CGFloat a, CGFloat b) { return H + holiday::turned({a * s, b * s}, th); };

    // The trolley: side plates up to the pivot and wheels rolling along. Each wheel lies clear of the
    // other's plate, so both plates go first and draw as one run.
    std::array<CGPoint, 2> axles;
    for (int k : {0, 1}) {
        const CGFloat x = trolley.x + 9 * s * (2 * k - 1);
        axles[size_t(k)] = {x, cable(x) + 4.6 * s};
        const std::array<CGPoint, 2> plate{axles[size_t(k)], H};
        canvas.ribbon(plate, 4.2 * s, RGBA::rgb8(107, 59, 28), 3.4 * s, RGBA::rgb8(185, 122, 49));
    }
    for (const CGPoint& P : axles) canvas.sprite("lift.wheel", P, square(12 * s), -P.x / (5 * s));
    canvas.sprite("lift.hanger", at(0, -15), {42 * s, 38 * s}, th);
    canvas.sprite("lift.cabin", *C, {94 * s, 72.46 * s}, th);

    if (!still) {
        // The passenger's arm swings about the shoulder.
        const CGFloat phi = 0.15 * std::sin(wavePhase);
        // Turns the arm's centre about the shoulder at picture pixel (152, 174). At phi = 0 it
        // lies at (156.5, 162), the middle of the cut-out, so the arm covers its own place in the
        // picture; (192, 148) is the cabin's centre.
        const CGFloat a = (152 + 4.5 * std::cos(phi) - 12 * std::sin(phi) - 192) * pixel;
        const CGFloat b = 51 + (174 - 4.5 * std::sin(phi) - 12 * std::cos(phi) - 148) * pixel;
        if (auto tile = canvas.bank.lookup("lift.cabin"))
            holiday::quad(canvas, armTexture(*tile), at(a, -b), {29 * pixel * s, 30 * pixel * s}, th + phi,
                          RGBA::white);
        else
            canvas.bank.noteMissing("lift.cabin");
    }
    if (blink > 0 && !still) {
        const CGFloat p = 1 - blink / heartLife, k = std::sin(pi * p);
        canvas.sprite("folk.heart", at(-29 - 5 * p, -31 + 18 * p), square((9 + 5 * k) * s), 0.18,
                      RGBA::white.withAlpha(float(clamp01(k))));
        canvas.sprite("@star", at(-21, -37 + 12 * p), square(10 * s * k), 4 * p, RGBA::rgb8(255, 242, 177));
    }

    // The window lamps glow stronger at night and flash with a hit.
    const CGFloat beat = std::sin(2 * pi * blink / heartLife);
    const CGFloat flash = blink > 0 ? 0.62 * beat * beat : 0;
    const CGFloat g = (0.34 + 0.045 * std::sin(1.8 * elapsed)) * night + 0.08 + flash;
    canvas.sprite("@glow", at(19, -45), square(38 * s), 0, RGBA::rgb8(255, 190, 80, float(clamp01(g))));
    canvas.sprite("@glow", at(-10, -44), square(30 * s), 0,
                  RGBA::rgb8(255, 213, 120, float(clamp01(0.72 * g))));

    if (!still) {
        const CGFloat q = std::clamp(std::sin(1.9 * elapsed), 0.0, 1.0);
        canvas.sprite("@star", at(-23, -27), square(10 * s * q), elapsed, RGBA::white.withAlpha(float(q)));
    }
    if (puff && cast) {
        const Clip& clip = cast->clip("puff");
        const size_t n = clip.frames.size();
        if (n > 0) {
            // Picks the frame by age: with 6 frames, an age of 0.27 s gives frame 3. The clamp
            // guards the last index.
            const CGFloat i = std::floor(CGFloat(n) * puff->age / puffLife);
            const Clip::Frame& f = clip.frames[size_t(std::clamp(i, 0.0, CGFloat(n - 1)))];
            holiday::frame(canvas, f, puff->at, 0.36 * s, 0.36 * s, 0, false, 1);
        }
    }
}

} // namespace kestrove
