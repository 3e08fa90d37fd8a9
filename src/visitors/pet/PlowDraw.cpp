// The plow's drawing: the cover's drift layers, lanes, wake light and digger, the run by state, the vehicle,
// the thrown chunks and the puffs. Nothing here changes the plow; the scratch rows are reused.
#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/pet/Placement.h"
#include "visitors/pet/Plow.h"

namespace kestrove {

namespace {

// Angles here are in radians, and positions are in points with y up.
constexpr CGFloat pi = 3.14159265358979323846;

using placement::frac;
using placement::glow;

// A flat-colour quad from two edges, each (x0, y0, x1, y1), tinted from colour0 below to colour1 above.
void flat(Canvas& canvas, CGPoint b0, CGPoint b1, CGPoint t0, CGPoint t1, const RGBA& c0, const RGBA& c1) {
    canvas.append({float(b0.x), float(b0.y), float(b1.x), float(b1.y)},
                  {float(t0.x), float(t0.y), float(t1.x), float(t1.y)}, Canvas::plain, c0, c1);
}

RGBA tint8(int r, int g, int b, CGFloat alpha) {
    return RGBA::rgb8(r, g, b, static_cast<float>(alpha));
}

// The falling drop of a roof column t seconds into the collapse, after `delay`.
CGFloat dropAfter(CGFloat t, CGFloat delay) {
    // Written as a negated test so that a NaN time gives no drop either. Past the delay the fall
    // is uniformly accelerated: t 0.5 with delay 0.2 gives q 0.3 and a drop of 0.045 times
    // roofFall.
    if (!(t > 0)) return 0;
    const CGFloat q = std::max(0.0, t - delay);
    return Cover::roofFall * q * q / 2;
}

// Builds a throwaway machine for engine when no run supplies one. The drive state matters: it is
// the state in which engine draws the ground shadow and picks a rolling or parked frame.
Plow::Machine still(CGPoint at, CGFloat width, bool right) {
    Plow::Machine m;
    m.at = at;
    m.width = width;
    m.right = right;
    m.state = Plow::State::drive;
    return m;
}

} // namespace

// The result indexes Cover::shades and pipes, so it is held to 0...4. A missing sheet or a
// negative theme falls back to 0.
int Plow::theme() const {
    const Cast::Sheet* sheet = cast.plows.sheet.get();
    return sheet && sheet->theme >= 0 ? std::min(sheet->theme, 4) : 0;
}

// Call order is depth order. A cover takes precedence, so a machine that exists at the same time
// is not drawn. In a run the puffs go behind the vehicle and the chunks in front of it.
void Plow::draw(Canvas& canvas) const {
    if (cover) {
        drawCover(canvas, *cover);
        drawBits(canvas);
        drawPuffs(canvas);
    } else if (machine) {
        drawPuffs(canvas);
        drawRun(canvas, *machine);
        drawBits(canvas);
    } else {
        drawBits(canvas);
        drawPuffs(canvas);
    }
}

void Plow::drawCover(Canvas& canvas, const Cover& c) const {
    const RGBA shade = Cover::shades[size_t(theme())];
    const CGFloat W = c.size.width, H = c.size.height, lh = c.laneHeight(), dw = c.diggerWidth();
    const bool clearing = c.phase == Cover::Phase::clearing;
    // Fills the scratch crest that every branch below reads. The clearing branch then lowers it in
    // place, so it has to be computed afresh on each draw.
    c.crest(crest_);

    if (c.phase == Cover::Phase::rising && !c.reduced) {
        // The far crest takes the near one, removes the near swell and adds its own. A crest of
        // 100 with swell 20 and far 5 gives 98.
        farCrest_.resize(Cover::columns);
        for (size_t i = 0; i < size_t(Cover::columns); ++i)
            farCrest_[i] = crest_[i] - Cover::at(c.swell, i) + 13 + Cover::at(c.far, i);
        // The near drift, opaque, hides the far one below its own crest.
        canvas.snow(farCrest_, {}, 1, shade, 0.4, c.opacity() >= 1 ? Canvas::driftOpaqueBelow(crest_) : 0);
        canvas.snow(crest_, {}, c.opacity(), shade, 1);
    } else if (!clearing || c.reduced) {
        canvas.snow(crest_, {}, c.opacity(), shade, 1);
    } else {
        // The top falls like one more row above the highest roof, on that roof's delays.
        const CGFloat t = c.collapse();
        // The lane count is limited to the scratch rows available, since g indexes lanes_
        // directly.
        const int A = std::clamp(c.active, 0, int(lanes_.size()));
        if (t > 0 && A > 0)
            for (size_t i = 0; i < crest_.size(); ++i)
                crest_[i] =
                    std::min(crest_[i], H + 10) - dropAfter(t, 0.03 * A + Cover::at(c.hold, A - 1, i));
        for (int g = 0; g < A; ++g) {
            std::vector<Canvas::LanePair>& row = lanes_[size_t(g)];
            // Progress is 0 at the lane's start and 1 after its duration. It may run on to 1.4 so
            // that the snow behind the front finishes opening after the front has left the screen.
            const CGFloat p = (c.age - c.start(g)) / Cover::duration(g);
            const CGFloat pc = std::min(p, 1.4);
            // Floor and roof of the lane. With lh 100, lane 2 spans 204.5 to 268, a height of
            // 63.5. Lane 0 has its floor 40 points below the screen so that no strip of snow
            // remains under it, and its height is counted from y 0 instead.
            const CGFloat fb = g == 0 ? -40 : g * lh + 0.045 * lh;
            const CGFloat rb = g == 0 ? 0.64 * lh : g * lh + 0.68 * lh;
            const CGFloat th = g == 0 ? rb : rb - fb;
            if (!(p > 0)) {
                // An unstarted lane gets equal edges, which is an empty opening. The row must
                // still be written, because it holds values from an earlier draw.
                std::fill(row.begin(), row.end(), Canvas::LanePair{fb, fb});
                continue;
            }
            // The front starts just outside one side and ends beyond the other. With W 1000 and dw
            // 100 it goes from -19.8 at progress 0 to 1110.2 at progress 1.
            const CGFloat F = pc * (W + 1.3 * dw) - 0.198 * dw;
            for (size_t i = 0; i < size_t(Cover::columns); ++i) {
                const CGFloat x = CGFloat(i) / 360 * W;
                // Distance from the side where the lane begins: even lanes run left to right, odd
                // ones right to left. With W 1000, x 250 in lane 1 gives 750. The column is open
                // once the front F has passed u.
                const CGFloat u = g % 2 == 0 ? x : W - x;
                // In the collapse a floor falls on the hold of the roof below it, 0.03 s after
                // that roof. The slab between two lanes therefore moves almost as one piece.
                const CGFloat low = g == 0 ? fb
                                           : fb + Cover::at(c.grounds, g, i) -
                                                 dropAfter(t, 0.03 * g + Cover::at(c.hold, g - 1, i));
                CGFloat high = low;
                if (F - u > 0) {
                    // The opening grows from 0 to 1 over a stretch behind the front, whose length
                    // varies by column through rag to make the edge ragged.
                    const CGFloat e =
                        std::pow(std::min((F - u) / (0.2 * dw * Cover::at(c.rag, i)), 1.0), 0.8);
                    // At the front e is 0 and k is 0.965, so before the roof's unevenness the gap
                    // begins at 3.5% of th instead of nothing. The effect dies out as e reaches 1.
                    const CGFloat k = 1 - 0.035 * std::exp(-(F - u) / 60);
                    const CGFloat drop = dropAfter(t, 0.03 * g + Cover::at(c.hold, g, i));
                    // A falling roof may not pass its floor. Stopping at low closes the lane and
                    // keeps the pair from turning inside out.
                    high = std::max(low, rb + Cover::at(c.roofs, g, i) - (1 - e) * th * k - drop);
                }
                row[i] = {low, high};
            }
        }
        // Passes just the first A rows, since later ones may hold stale edges.
        canvas.snow(crest_, std::span<const std::vector<Canvas::LanePair>>(lanes_.data(), size_t(A)), 1,
                    shade, 1);
    }

    const std::optional<Cover::Digger> digger = c.digger(c.size);
    // The warm light in the top lane that announces the digger.
    if (clearing && !c.reduced && c.age < 0.84) {
        // The light swells over 0.38 s, holds, and fades between 0.62 and 0.84 s, the age at which
        // the enclosing test ends.
        const CGFloat I = smooth(c.age / 0.38) * (1 - smooth((c.age - 0.62) / 0.22));
        const int T = c.active - 1;
        const CGFloat dir = T % 2 == 0 ? 1 : -1;
        const CGFloat gy = T == 0 ? 0 : std::max(0.0, T * lh + 0.045 * lh);
        // Before there is a digger the light is assumed one digger width outside the entry side.
        // For a rightward lane that gives -0.74 dw, which the clamp on the next line turns into 0,
        // so the light sits at the screen's edge.
        const CGFloat x0 = digger ? digger->at.x : (dir > 0 ? -dw : W + dw);
        const CGFloat xl = std::clamp(x0 + 0.26 * dw * dir, 0.0, std::max(W, 0.0));
        const CGPoint L{xl, gy + 0.335 * dw};
        const CGFloat a = clamp01(0.35 * I);
        if (placement::visible(a)) {
            // The beam is 0.08 dw tall at the light and 2.1 dw tall at its far end, where its
            // alpha is 0.
            const CGFloat far = xl + 0.64 * W * dir;
            flat(canvas, L, {xl, gy + 0.335 * dw + 0.08 * dw}, {far, gy - 0.35 * dw}, {far, gy + 1.75 * dw},
                 tint8(255, 185, 83, a), tint8(255, 228, 166, 0));
        }
        glow(canvas, {xl + 0.2048 * W * dir, gy + 0.52 * dw}, 1.65 * std::abs(0.64 * W), 1.55 * dw, 255, 202,
             104, clamp01(0.26 * I), 0.1 * dir);
        glow(canvas, L, 2.3 * dw, 2.3 * dw, 255, 171, 66, clamp01(0.68 * I));
        glow(canvas, L, 0.92 * dw, 0.92 * dw, 255, 242, 188, clamp01(I));
    }

    // The snow and the warm light are already drawn by now; this leaves out just the vehicle and
    // its lumps.
    if (!enabled_) return;
    if (digger) {
        Machine m = still(digger->at, digger->width, digger->right);
        // The rolling frames, smoke and beacon in engine all run on this time.
        m.time = now;
        engine(canvas, m, true);
        const CGFloat w = digger->width, x = digger->at.x, y = digger->at.y, d = digger->right ? 1 : -1;
        glow(canvas, {x + 0.44 * w * d, y + 0.2 * w}, 0.4 * w, 0.4 * w, 249, 253, 255, 0.5);
        const Clip& lump = cast.clip("lump");
        // The loop uses its frame without a null test, so an empty clip has to leave here.
        if (lump.frames.empty()) return;
        for (int i = 0; i < 9; ++i) {
            // Each lump repeats its path 1.9 times a second. Steps of 0.381 scatter the phases: at
            // time 0, lump 1 is at 0.381 and lump 3 at 0.143.
            const CGFloat ph = frac(0.381 * i + 1.9 * now);
            CGFloat ls = (0.028 + 0.022 * (0.5 + 0.5 * std::sin(2.7 * i))) * w;
            // Lumps grow during the first sixth of the cycle and shrink during the last quarter,
            // which hides the jump when the phase wraps.
            const CGFloat m2 = std::min(4 * (1 - ph), 6 * ph);
            if (m2 < 1) ls *= m2;
            if (!(ls > 0.5)) continue;
            const Clip::Frame* f = placement::frameAt(lump, i % 5);
            const CGPoint foot{x + (0.455 + 0.02 * std::sin(-pi * ph) - 0.11 * std::max(ph - 0.5, 0.0)) * w *
                                       d,
                               y + (0.05 + 0.36 * ph - 0.22 * std::max(ph - 0.6, 0.0)) * w};
            placement::frame(canvas, *f, foot, 2.3 * ls / 90, 2.3 * ls / 90, d * (8 * ph + i), false, 1);
        }
    } else if (c.reduced && clearing) {
        // The parked plow fades out with the cover.
        const CGFloat cw = canvas.size.width, ch = canvas.size.height;
        Machine m = still({0.5 * cw, 0.4 * ch}, std::min(0.4 * cw, 236 * scale), true);
        // Quiet holds the vehicle on frame 0 with a steady beacon and no smoke or bob.
        m.quiet = true;
        m.opacity = c.opacity();
        engine(canvas, m, true);
    }
}

void Plow::drawRun(Canvas& canvas, const Machine& m) const {
    const CGFloat w = m.width, d = m.right ? 1 : -1;
    switch (m.state) {
    case State::enter: {
        // Its shadow grows, then it drops in from above the screen and lands at 1.02 s.
        const CGFloat e = m.age / 1.02, r = std::max(0.0, (m.age - 0.6) / 0.42);
        glow(canvas, {m.at.x, m.at.y + 2}, (0.25 + 0.75 * e) * w, 0.12 * w, 21, 35, 56,
             clamp01(0.55 * smooth(1.2 * e)));
        if (r > 0) {
            Machine air = m;
            // Height above the landing point shrinks with the square of r: at r 0.5 three quarters
            // of it remain. The drop begins one vehicle width above the stage.
            air.at.y = m.at.y + (1 - r * r) * (w + stage.height - m.at.y);
            // The fall state keeps engine from adding its own ground shadow under the airborne
            // copy.
            air.state = State::fall;
            engine(canvas, air, false);
        }
        return;
    }
    case State::drive:
        if (m.load > 0.05 && m.opacity > 0) {
            // The heap's size follows the load up to 1.1. A width of 200 with load 1 gives s 132,
            // placed 83 points ahead of the centre.
            const CGFloat s = 0.66 * w * std::min(m.load, 1.1), hx = m.at.x + 0.415 * w * d;
            glow(canvas, {hx + 0.55 * s * d, m.at.y + 1}, 1.2 * s, 0.124 * s, 21, 35, 56, 0.4);
            const Clip& heap = cast.clip("heap");
            if (!heap.frames.empty()) {
                const Clip::Frame* f = placement::frameAt(heap, std::min<CGFloat>(2, heap.frames.size() - 1));
                // Width and height wobble in opposite directions, so the heap seems to shift
                // without changing much in bulk.
                const CGFloat q = 0.02 * std::sin(9 * m.time);
                placement::frame(canvas, *f, {hx + 0.5 * s * d, m.at.y - 1}, (s / 226) * (1 + 0.7 * q),
                                 (s / 226) * (1 - q), 0, d < 0, 1);
            }
            const Clip& lump = cast.clip("lump");
            if (!lump.frames.empty()) {
                for (int i = 0; i < 6; ++i) {
                    // The phase follows m.roll and not the time, so the lumps stop tumbling
                    // whenever roll stops changing.
                    const CGFloat ph = frac(i / 6.0 + 1.5 * m.roll);
                    const CGFloat arc = std::sin(pi * std::min(1.25 * ph, 1.0));
                    const CGFloat ls = (0.075 + 0.035 * std::sin(2.4 * i)) * s;
                    // The lump rises from 0.31 s to about 0.61 s at phase 0.4, then sinks to about
                    // 0.14 s. The lower limit of 0.6 of its own size keeps it from dipping into
                    // the ground.
                    const CGFloat lift =
                        std::max(0.6 * ls, (0.5 + 0.48 * arc - 0.62 * std::max(ph - 0.55, 0.0)) * 0.62 * s);
                    const Clip::Frame* f = placement::frameAt(lump, i == 5 ? 0 : i);
                    // Fades in over the first seventh of the cycle and out over the last fifth.
                    const CGFloat a = clamp01(std::min(5 * (1 - ph), 7 * ph));
                    placement::frame(canvas, *f, {hx + (0.22 + 0.82 * ph) * s * d, m.at.y + lift},
                                     2.2 * ls / 90, 2.2 * ls / 90, -d * (i + 7 * ph), false, a);
                }
            }
        }
        engine(canvas, m, false);
        return;
    case State::fall:
        engine(canvas, m, false);
        return;
    }
}

void Plow::drawBits(Canvas& canvas) const {
    const Clip& lump = cast.clip("lump");
    for (const Bit& b : bits) {
        // A chunk is opaque until its life drops below 0.2; at 0.1 it is half visible.
        const CGFloat a = clamp01(5 * b.life);
        if (!placement::visible(a)) continue;
        // Larger chunks use a rotated lump frame, smaller ones a plain dot, on which rotation
        // would not show. A radius of 0 or less draws nothing.
        if (b.r >= 2.2 * scale) {
            if (const Clip::Frame* f = placement::frameAt(lump, b.look))
                placement::frame(canvas, *f, b.at, 2.3 * b.r / 90, 2.3 * b.r / 90, b.angle, false, a);
        } else if (b.r > 0) {
            canvas.sprite("@dot", b.at, {2 * b.r, 2 * b.r}, 0, tint8(244, 250, 255, a));
        }
    }
}

void Plow::drawPuffs(Canvas& canvas) const {
    const Clip& puff = cast.clip("puff");
    if (puff.frames.empty()) return;
    const int count = static_cast<int>(puff.frames.size());
    for (const Puff& p : puffs) {
        // Age picks the frame: with 8 frames, age 0.31 asks for frame 4. Puffs older than 0.62 s
        // stay on the last one.
        const Clip::Frame* f = placement::frameAt(puff, placement::index(count * p.age / 0.62, 0, count - 1));
        const CGFloat k = 0.5 * p.size * scale;
        placement::frame(canvas, *f, {p.at.x, p.at.y - 3}, k, k, 0, false, 1);
    }
}

void Plow::engine(Canvas& canvas, const Machine& m, bool) const {
    const CGFloat w = m.width, op = m.opacity;
    // Negated tests also reject NaN, so a vehicle with no usable width or opacity appends nothing.
    if (!(op > 0) || !(w / 470 > 0)) return;
    const CGFloat d = m.right ? 1 : -1, th = m.pitch.value, t = m.time;
    const CGFloat cs = std::cos(th), sn = std::sin(th);
    // Turns an offset from m.at by the pitch, so that lamps, pipe and beam stay attached when the
    // vehicle tilts. Callers multiply the first value by d to mirror it.
    auto local = [&](CGFloat a, CGFloat b) {
        return CGPoint{m.at.x + cs * a - sn * b, m.at.y + sn * a + cs * b};
    };

    // Frame 6 serves every state but drive. Driving cycles through frames 0 to 5 at 11 a second.
    int index = 6;
    CGFloat bob = 0;
    if (m.state == State::drive) {
        if (m.quiet) {
            index = 0;
        } else {
            index = placement::modulo(placement::index(11 * t, -1000000000, 1000000000), 6);
            // Two unrelated frequencies make an irregular shake of at most 0.6 points.
            bob = 0.35 * std::sin(47 * t) + 0.25 * std::sin(31 * t);
        }
        // The shadow uses m.at directly, so it stays on the ground while the body bobs and tilts.
        glow(canvas, {m.at.x - 0.06 * w * d, m.at.y + 1}, 0.94 * w, 0.11 * w, 21, 35, 56,
             std::min(0.55 * op, 1.0));
    }

    if (!m.quiet && !lowPower) {
        const Pipe& pipe = pipes[size_t(theme())];
        const CGPoint P = local(d * pipe.x * w, pipe.y * w + bob);
        for (int i = 0; i < 7; ++i) {
            // Seven puffs share one cycle, evenly spaced. Halfway through, a puff is 0.155 w wide,
            // has risen 0.13 w and trails behind the pipe.
            const CGFloat f = frac(i / 7.0 + 1.1 * t);
            const CGFloat a = clamp01((1 - f) * (pipe.white ? 0.6 : 0.4) * op * std::min(8 * f, 1.0));
            const CGFloat size = (0.07 + 0.17 * f) * w;
            const CGPoint c{P.x - (0.3 * f * f + 0.04 * std::sin(9 * f + i)) * w * d, P.y + 0.26 * w * f};
            if (pipe.white)
                glow(canvas, c, size, size, 255, 255, 255, a);
            else
                glow(canvas, c, size, size, 201, 206, 216, a);
        }
    }

    // The headlight beam, appended whatever its alpha.
    flat(canvas, local(0.24 * w * d, 0.36 * w + bob), local(0.24 * w * d, 0.31 * w + bob),
         local(0.86 * w * d, 0.5 * w + bob), local(0.86 * w * d, 0.06 * w + bob),
         tint8(255, 239, 179, std::min(0.22 * op, 1.0)), tint8(255, 238, 194, 0));

    if (const Clip::Frame* f = placement::frameAt(cast.clip("plow"), index)) {
        // Squash trades height for width: at the limit of 0.2 the frame is 1.14 times as wide and
        // 0.8 times as tall.
        const CGFloat sq = std::clamp(m.squash.value, -0.12, 0.2);
        const CGFloat k = w / 470;
        placement::frame(canvas, *f, {m.at.x, m.at.y + bob}, (1 + 0.7 * sq) * k, (1 - sq) * k, th, !m.right,
                         std::min(op, 1.0));
    }

    glow(canvas, local(0.26 * w * d, 0.335 * w + bob), 0.17 * w, 0.17 * w, 255, 210, 122,
         std::min(0.7 * op, 1.0));
    // The beacon flashes about every 0.52 s, and squaring the wave shortens the bright part. Quiet
    // fixes it at 0.4, so a parked vehicle has a steady light.
    const CGFloat p = m.quiet ? 0.4 : std::pow(0.5 * std::cos(t * 11.5 * pi / 3) + 0.5, 2);
    const CGFloat size = (0.18 + 0.24 * p) * w;
    glow(canvas, local(-0.13 * w * d, 0.765 * w + bob), size, size, 255, 154, 31,
         clamp01(op * (0.22 + 0.6 * p)));
}

} // namespace kestrove
