/*
 * Simulates and draws a layer of snowflakes that fall, sway, drift with the wind and swirl where
 * the pointer passes. Each update step moves the fade, resizes the live front part of a fixed
 * pool, turns fast pointer motion or clicks into short-lived wakes, and then moves the live flakes
 * through them. Drawing changes nothing and works from the state the last step left. The sprites
 * it names have to be painted into the bank by registerSprites beforehand. Flakes are built from
 * one seeded generator, so the order of its draws is part of the result.
 */
#include "world/Atmosphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/Canvas.h"
#include "render/Paint.h"
#include "render/SpriteBank.h"
#include "world/SceneFrame.h"

namespace kestrove {

namespace {
constexpr CGFloat twoPi = 2 * std::numbers::pi;
} // namespace

// The pool gets its full size here and is not resized later; wantedCount never exceeds capacity,
// which keeps the indices in range.
Atmosphere::Atmosphere() : particles(capacity) {}

void Atmosphere::clear() {
    fade = 0;
    activeCount = 0;
    hasActiveWakes = false;
    wakeCooldown = 0;
    hasPointer = false;
    // An age beyond life retires a wake. Setting activeCount to 0 alone would leave old swirls to
    // push the new flakes.
    for (AtmoWake& w : wakes) w.age = w.life + 1;
}

AtmoParticle Atmosphere::makeFlake(CGSize size, bool scattered) {
    const CGFloat W = size.width, H = size.height;
    AtmoParticle p;
    p.z = rng.next();
    p.phase = twoPi * rng.next();
    p.x = (W + 60) * rng.next() - 30;
    p.vx = p.vy = 0;
    p.angle = 0;
    // One draw decides the kind: 5% bokeh, 15% crystal and 80% soft. Adding or moving a draw
    // changes every later flake from the same seed.
    const CGFloat k = rng.next();
    CGFloat yDraw = 0;
    if (k < 0.05) {
        p.kind = AtmoParticle::Kind::bokeh;
        p.size = 18 + 16 * rng.next();
        p.speed = 42 + 26 * rng.next();
        p.spin = 1.8 * rng.next() - 0.9;
        yDraw = rng.next();
    } else {
        p.kind = k < 0.2 ? AtmoParticle::Kind::crystal : AtmoParticle::Kind::soft;
        // Nearness drives both size and speed, which gives depth: a soft flake at z 0 is 3.2
        // points and falls at 18, near z 1 about 8.6 points at 70.
        p.size = p.kind == AtmoParticle::Kind::crystal ? 7.5 + 7 * p.z : 3.2 + 5.4 * p.z;
        p.speed = 18 + 52 * p.z;
        p.spin = 1.8 * rng.next() - 0.9;
        yDraw = rng.next();
    }
    // A replacement flake starts 8 to 36 points above the top edge, so it falls into view instead
    // of popping up.
    p.y = scattered ? H * yDraw : H + 8 + 28 * yDraw;
    return p;
}

// A 1440 by 900 screen counts as area 1. Amount 1 there gives 650 flakes, or 357 in low power. The
// cap comes after the power cut, so a large screen in low power still gets up to 446.
int Atmosphere::wantedCount(CGSize size, CGFloat amount, bool lowPower) {
    if (!(amount > 0.005)) return 0;
    const CGFloat area = std::clamp(size.width * size.height / 1'296'000.0, 0.55, 1.25);
    CGFloat n = (150 + 500 * amount) * area;
    if (lowPower) n *= 0.55;
    n = std::clamp(n, 1.0, CGFloat(capacity));
    return int(n);
}

void Atmosphere::update(const SceneFrame& frame, CGFloat drift) {
    const CGFloat W = frame.size.width, H = frame.size.height;
    if (!(W > 1) || !(H > 1) || !std::isfinite(W) || !std::isfinite(H)) return;
    lowPower = frame.lowPower;
    // A long stall advances at most 0.05 s, which keeps flakes from leaping; a non-finite step
    // counts as 0.
    const CGFloat dt = std::isfinite(frame.dt) ? std::clamp(frame.dt, 0.0, 0.05) : 0.0;
    const CGFloat t = std::isfinite(frame.time) ? frame.time : 0;
    if (!std::isfinite(drift)) drift = 1;

    // Fading in takes about 0.45 s and fading out about 0.38 s.
    fade = std::clamp(fade + (frame.sky == Sky::snow ? 2.2 : -2.6) * dt, 0.0, 1.0);
    // Flakes are dropped only once they can't be seen. The next snowfall then scatters a new set.
    if (frame.sky == Sky::clear && fade <= 0.001) {
        activeCount = 0;
        return;
    }

    // lastSize changes only here, so small resizes add up: from 1000 to 1060 keeps the flakes, and
    // on to 1120 scatters them anew.
    if (std::abs(W - lastSize.width) > 80 || std::abs(H - lastSize.height) > 80) {
        lastSize = frame.size;
        activeCount = 0;
    }

    const CGFloat amount = std::isfinite(frame.amount) ? frame.amount : 0;
    const int n = wantedCount(frame.size, amount, frame.lowPower);
    // Fills just the added slots, so flakes already falling stay put. They are scattered over the
    // whole height to avoid a visible band at the top.
    for (int i = activeCount; i < n; ++i) particles[size_t(i)] = makeFlake(frame.size, true);
    activeCount = n;

    CGFloat sway = 0.28;
    if (frame.reducedMotion) {
        sway = 0.06;
        // Reduced motion replaces the caller's drift.
        drift = 0.42;
    }
    const CGFloat wind = std::isfinite(frame.wind) ? frame.wind : 0;
    const CGFloat gust = wind + sway * std::sin(0.58 * t) * std::cos(0.24 * t);

    wakeCooldown = std::max(wakeCooldown - dt, 0.0);

    const PointerSample& ptr = frame.pointer;
    if (ptr.isInside && isFinite(ptr.point)) {
        // A wake needs an earlier position. The first sample after the pointer enters is only
        // stored, or entry would count as a huge jump.
        if (!frame.reducedMotion && hasPointer) {
            const CGVector d = ptr.point - lastPointer;
            // The floor of 0.008 prevents division by zero when the step is 0.
            const CGFloat e = std::max(dt, 0.008);
            const CGFloat D = length(d) / e;
            if ((D > 36 && wakeCooldown <= 0) || ptr.clicked) {
                const CGFloat sign = d.dx >= 0 ? 1 : -1;
                // Caps the speed passed to the wake at 520: at D 1040, k is 0.5 and the push is
                // 187.2 points per second.
                const CGFloat k = D > 520 ? 520 / D : 1;
                AtmoWake w;
                w.x = ptr.point.x;
                w.y = ptr.point.y;
                // A click with a nearly still pointer has no direction to pass on, so it lifts the
                // flakes upward and swirls them.
                if (ptr.clicked && D < 40) {
                    w.vx = 0;
                    w.vy = 58;
                    w.spin = 135 * sign;
                } else {
                    w.vx = d.dx / e * k * 0.36;
                    w.vy = d.dy / e * k * 0.36;
                    w.spin = ptr.clicked ? sign * 135 : sign * std::min(0.22 * D, 175.0);
                }
                w.age = 0;
                w.life = 0.85;
                // The slots form a ring, and the oldest is overwritten. Steady fast motion can go
                // round in about half a second, ending wakes before their 0.85 s are over.
                wakes[size_t(wakeHead)] = w;
                wakeHead = (wakeHead + 1) % wakeSlots;
                wakeCooldown = 0.028;
            }
        }
        lastPointer = ptr.point;
        hasPointer = true;
    } else {
        hasPointer = false;
    }

    hasActiveWakes = false;
    for (AtmoWake& w : wakes) {
        if (!w.isLive()) continue;
        w.age += dt;
        // Checked again after ageing, so the flag is false once the last wake has expired and the
        // flake loop can skip them all.
        if (w.isLive()) hasActiveWakes = true;
    }

    const CGFloat damp = std::max(1 - 2.6 * dt, 0.0);
    for (int i = 0; i < activeCount; ++i) {
        AtmoParticle& p = particles[size_t(i)];
        CGFloat px = 0, py = 0;
        if (hasActiveWakes) {
            for (const AtmoWake& w : wakes) {
                if (!w.isLive()) continue;
                // The reach grows from 56 to 136 points over the wake's life.
                const CGFloat R = 56 + 80 * w.age / w.life;
                const CGFloat kx = p.x - w.x, ky = p.y - w.y;
                const CGFloat l2 = kx * kx + ky * ky;
                // Skips flakes out of reach, and those within a point of the centre, where the
                // direction is undefined and the division could fail.
                if (!(R * R > l2 && l2 > 1)) continue;
                const CGFloat L = std::sqrt(l2), ux = kx / L, uy = ky / L;
                const CGFloat left = 1 - w.age / w.life;
                // Strength falls with distance and with the square of the life left. Halfway out
                // at half life it is 0.5 times 0.25, or 0.125.
                const CGFloat weight = (1 - L / R) * left * left;
                // Adds an outward push, the wake's own velocity and a sideways part at right
                // angles to the radius. A positive spin turns anticlockwise with y up.
                px += weight * (28 * ux + w.vx + w.spin * -uy);
                py += weight * (28 * uy + w.vy + w.spin * ux);
            }
        }
        // Near flakes react more strongly, from 0.65 at z 0 to about 1.2 at z 1.
        const CGFloat gain = (0.55 * p.z + 0.65) * dt;
        const CGFloat vx = (p.vx + gain * px) * damp, vy = (p.vy + gain * py) * damp;
        const CGFloat x = p.x + dt * (gust * (70 * p.z + 26) +
                                      drift * (7 * std::cos(1.7 * p.phase + 0.34 * t) +
                                               (18 * p.z + 11) * std::sin((0.9 * p.z + 0.7) * t + p.phase)) +
                                      vx);
        const CGFloat y = p.y + dt * (vy - p.speed * drift);
        // The replacement is a wholly new flake; continuing keeps the old position from being
        // written over it.
        if (y < -36) {
            p = makeFlake(frame.size, false);
            continue;
        }
        p.angle += dt * p.spin * drift;
        p.vx = vx;
        p.vy = vy;
        // Wraps sideways outside the visible edges: with W 1000, x -41 becomes 1039.
        p.x = x < -40 ? x + W + 80 : (x > W + 40 ? x - (W + 80) : x);
        p.y = y;
    }
}

void Atmosphere::draw(Canvas& canvas) const {
    if (fade <= 0.001 || activeCount <= 0) return;
    for (int i = 0; i < activeCount; ++i) {
        const AtmoParticle& p = particles[size_t(i)];
        const CGFloat a = (0.48 * p.z + 0.5) * fade;
        const CGPoint c{p.x, p.y};
        const CGSize s{p.size, p.size};
        switch (p.kind) {
        case AtmoParticle::Kind::soft:
            canvas.sprite("atmo.flakeSoft", c, s, 0, RGBA::rgb8(246, 250, 255, float(clamp01(a))));
            break;
        case AtmoParticle::Kind::crystal:
            // Only the nearest crystals get a halo, appended first so that it lies beneath the
            // flake.
            if (!lowPower && p.z > 0.72)
                canvas.sprite("@glow", c, {1.9 * p.size, 1.9 * p.size}, 0,
                              RGBA::rgb8(221, 238, 255, float(clamp01(0.22 * a))));
            canvas.sprite("atmo.flakeCrystal", c, s, p.angle, RGBA::rgb8(242, 248, 255, float(clamp01(a))));
            break;
        case AtmoParticle::Kind::bokeh:
            canvas.sprite("atmo.bokeh", c, s, 0, RGBA::rgb8(240, 247, 255, float(clamp01(0.5 * a))));
            break;
        }
    }
}

void Atmosphere::registerSprites(SpriteBank& bank) {
    // The flake sprites are drawn with y up.
    auto flipped = [](PaintContext& g) {
        g.translate(0, g.height());
        g.scale(1, -1);
    };
    bank.paint("atmo.flakeSoft", 48, 48, [&](PaintContext& g) {
        flipped(g);
        g.radialGradient({{{0.28, RGBA(0.62f, 0.78f, 0.96f, 0.34f)},
                           {0.7, RGBA(0.58f, 0.75f, 0.95f, 0.16f)},
                           {1, RGBA(0.58f, 0.75f, 0.95f, 0)}}},
                         {24, 24}, 0, 22);
        g.radialGradient(
            {{{0, RGBA(1, 1, 1, 1)}, {0.52, RGBA(0.96f, 0.98f, 1, 0.9f)}, {1, RGBA(1, 1, 1, 0)}}}, {24, 24},
            0, 14);
    });
    bank.paint("atmo.flakeCrystal", 64, 64, [&](PaintContext& g) {
        flipped(g);
        g.radialGradient({{{0, RGBA(0.68f, 0.84f, 1, 0.34f)}, {1, RGBA(0.56f, 0.75f, 0.96f, 0)}}}, {32, 32},
                         0, 28);
        g.setLineCap(LineCap::round);
        struct Pass {
            RGBA color;
            CGFloat main, branch;
        } passes[] = {{RGBA(0.55f, 0.73f, 0.95f, 0.5f), 4.4, 3.2}, {RGBA(1, 1, 1, 0.98f), 2.1, 1.45}};
        // The wide blue pass finishes all six arms before the narrow white one starts. Drawing
        // both per arm would let a later arm's blue cover white strokes near the centre.
        for (const Pass& pass : passes) {
            for (int arm = 0; arm < 6; ++arm) {
                g.save();
                g.translate(32, 32);
                g.rotate(arm * std::numbers::pi / 3);
                PaintPath stem;
                stem.moveTo({0, 0});
                stem.lineTo({0, -23});
                g.stroke(stem, pass.color, pass.main);
                PaintPath inner;
                inner.moveTo({0, -10});
                inner.lineTo({-5.5, -15.5});
                inner.moveTo({0, -10});
                inner.lineTo({5.5, -15.5});
                g.stroke(inner, pass.color, pass.branch);
                PaintPath outer;
                outer.moveTo({0, -17});
                outer.lineTo({-5, -22});
                outer.moveTo({0, -17});
                outer.lineTo({5, -22});
                g.stroke(outer, pass.color, pass.branch);
                g.restore();
            }
        }
        // The hub is centred on 32, 32 and covers the spot where the arms meet.
        g.fillEllipse({28.5, 28.5, 7, 7}, RGBA(1, 1, 1, 0.98f));
    });
    bank.paint("atmo.bokeh", 64, 64, [&](PaintContext& g) {
        flipped(g);
        // Alpha stays fairly high up to 0.84 of the radius and then drops to 0, which reads as a
        // blurred disc rather than a point of light.
        g.radialGradient({{{0, RGBA(1, 1, 1, 0.62f)},
                           {0.6, RGBA(0.92f, 0.97f, 1, 0.5f)},
                           {0.84, RGBA(0.76f, 0.88f, 1, 0.36f)},
                           {1, RGBA(0.7f, 0.84f, 1, 0)}}},
                         {32, 32}, 0, 30);
    });
}

} // namespace kestrove
