// The snow folk on the canvas: residents with their shadows, the bout's ball, the impact puff, the carried
// resident, keepsakes, crumbs and sparks; and the figure of one resident.
#include <cmath>
#include <numbers>

#include "render/Canvas.h"
#include "visitors/folk/FolkDrawing.h"
#include "visitors/folk/Snowfolk.h"

namespace kestrove {

namespace {

// Turns the current state of the snow folk into canvas commands for one frame. The outer pass goes
// from residents to sparks, so later items cover earlier ones, and it switches the canvas's depth
// limit to suit the shelf an item belongs to, putting the saved value back afterwards. Each
// resident is composed from its back parts to its front parts, and a loose ball or two-part figure
// leaves that routine early. The parts of a figure share one squash, one lean and one pivot, so
// they move as a single body. Timing comes from the ages and countdowns stored in the state.
constexpr CGFloat pi = std::numbers::pi;

// v minus its whole part.
CGFloat frac(CGFloat v) {
    // Truncation goes toward zero, so 2.75 gives 0.75 but -0.25 stays -0.25.
    return v - std::trunc(v);
}

const RGBA shadowTint = RGBA::rgb8(24, 51, 76);
const RGBA contactTint = RGBA::rgb8(61, 108, 166);
const RGBA crumbTint = RGBA::rgb8(244, 251, 255);
const RGBA speckTint = RGBA::rgb8(250, 255, 255);
const RGBA starOuter = RGBA::rgb8(255, 191, 55);
const RGBA starInner = RGBA::rgb8(255, 249, 202);

} // namespace

void Snowfolk::draw(Canvas& canvas, const SceneFrame& frame) {
    using namespace folkdraw;
    const CGFloat s = scale;
    const int L0 = canvas.depthLimit;
    // Picks the depth limit for something on the given shelf. Without frame.behind it is 0, the
    // same value the carried resident gets; no shelf, id 0, a floor or a shelf that has gone falls
    // back to the canvas's own limit.
    auto limitOf = [&](std::optional<uint64_t> id) {
        if (!frame.behind) return 0;
        if (!id || *id == 0) return L0;
        for (const Shelf& shelf : frame.shelves)
            if (shelf.id == *id && shelf.kind != ShelfKind::floor) return shelf.zIndex;
        return L0;
    };

    // Residents with their ground shadows.
    for (const Resident* r : residents) {
        if (r == carrying || r->occluded) continue;
        // A resident in the air has no shelf of its own, so it borrows one: the rally's while it
        // hops onto the base, or the one it is jumping to. Without this its depth would change for
        // the length of the jump.
        std::optional<uint64_t> ref = r->shelf;
        if (r->lifted)
            ref = rally ? std::optional<uint64_t>(rally->shelf) : std::nullopt;
        else if (!r->shelf)
            ref = r->jumpingOn;
        canvas.depthLimit = limitOf(ref);
        if (r->shelf && !(r->expires && *r->expires < 0)) {
            // The shadow's half width follows a single ball's size and growth, so a grown ball of
            // 60 gives 36 and a sprite 72 wide at scale 1. Figures use a fixed 47.
            const CGFloat b = r->parts == 1 ? r->looseSize * 0.6 * r->growth : 47;
            const CGFloat a = r->expires ? 0.42 * std::min(*r->expires / 5, 1.0) : 0.42;
            canvas.sprite("@glow", {r->x, r->y + 1}, {2 * s * b, 17 * s}, 0, shadowTint.withAlpha(float(a)));
        }
        // The command count taken before drawing marks where this resident begins, so the fade
        // covers its sprites and not the shadow, which has its own alpha. The shadow weakens once
        // expires is below 5, the body only below 2.
        const size_t n = canvas.commands.size();
        drawSnow(*r, canvas);
        if (r->expires) canvas.fade(n, *r->expires < 0 ? 0 : std::min(*r->expires / 2, 1.0));
    }

    // The bout's ball, on along its parabola past the end of its flight while it fades.
    if (toss) {
        canvas.depthLimit = limitOf(toss->shelf);
        // Progress is not clamped: past 1 the arc term turns negative and the ball keeps falling
        // below its end point. The fade's argument reaches 1 at p = 1.22. A zero duration counts
        // as already arrived.
        const CGFloat p = toss->duration > 0 ? toss->age / toss->duration : 1;
        const size_t n = canvas.commands.size();
        const CGPoint c{toss->start.x + (toss->end.x - toss->start.x) * p,
                        toss->start.y + (toss->end.y - toss->start.y) * p + 4 * toss->arc * p * (1 - p)};
        ball(canvas, c, 27 * s, 7 * p, 0);
        canvas.fade(n, 1 - smoothstep((p - 1) / 0.22));
    }

    // The puff of the last impact, played once in 0.5 s.
    if (impact) {
        canvas.depthLimit = limitOf(impact->shelf);
        const Clip& puff = cast.clip("puff");
        if (!puff.frames.empty()) {
            const CGFloat count = CGFloat(puff.frames.size());
            // With 8 frames and an age of 0.2 this is floor(3.2), frame 3. The clamp holds the
            // last frame if the impact outlives the clip.
            const long i = long(std::clamp(std::floor(count * 2 * impact->age), 0.0, count - 1));
            folkdraw::frame(canvas, puff.frames[size_t(i)], impact->at, 0.49 * s, 0.49 * s, 0, false, 1);
        }
    }
    canvas.depthLimit = L0;

    // The carried resident, in front of every window.
    if (carrying) {
        canvas.depthLimit = 0;
        // A moved ball is kept 30 * s below the pointer by carryBall, so adding the same amount
        // here centres it in the hand. Change both together.
        if (carrying->isFinishedSnowman())
            drawSnow(*carrying, canvas);
        else
            ball(canvas, {carrying->x, carrying->y + 30 * s}, carrying->looseSize * s * 1.06, carrying->spin,
                 0);
        canvas.depthLimit = L0;
    }

    // Keepsakes, fading over their last 0.4 s.
    for (const Keepsake& k : keepsakes) {
        const CGFloat a = clamp01(k.life * 2.5);
        if (k.frame)
            folkdraw::frame(canvas, *k.frame, k.p, s * 31 / 74, s * 31 / 74, k.angle, k.mirrored, a);
        else
            folkdraw::sprite(canvas, k.key, k.p, {k.size.width * s, k.size.height * s}, k.angle,
                             RGBA::white.withAlpha(float(a)), k.mirrored);
    }

    // Crumbs: big ones are lumps of snow that keep one look, small ones dots.
    const Clip& lump = cast.clip("lump");
    for (const Crumb& c : crumbs) {
        const CGFloat a = std::min(c.life * 6, 1.0);
        if (c.r > 2.4 && !lump.frames.empty()) {
            // The frame is derived from the radius instead of being stored, so a crumb shows the
            // same lump as long as its radius stays the same: radius 3 gives 111, which with 4
            // frames is frame 3. The angle also depends on x, so lumps turn as they drift.
            const size_t i = size_t(std::fmod(std::floor(37 * c.r), CGFloat(lump.frames.size())));
            const CGFloat k = 2.3 * c.r / 90;
            folkdraw::frame(canvas, lump.frames[std::min(i, lump.frames.size() - 1)], c.p, k, k,
                            0.03 * c.p.x + 41 * c.r, false, a);
        } else {
            canvas.sprite("@dot", c.p, {2 * c.r, 2 * c.r}, 0, crumbTint.withAlpha(float(a)));
        }
    }

    // Cheer sparks: hearts and two-tone stars.
    for (const Spark& p : sparks) {
        // A spark with an age of zero or less has not started yet, which lets a burst be
        // staggered.
        if (p.age <= 0) continue;
        const CGFloat w = std::sin(8 * p.age + p.phase);
        const CGPoint at{p.origin.x + p.velocity.dx * p.age + 5 * s * w,
                         p.origin.y + p.velocity.dy * p.age - 16 * s * p.age * p.age};
        // Grows in over the first 0.1 s, holds at 1, then shrinks from about 0.65 s to nothing at
        // 0.86 s. The same factor drives both size and alpha.
        const CGFloat f = std::min({10 * p.age, 4.8 * (0.86 - p.age), 1.0});
        const CGFloat D = 2 * (6.7 + 1.4 * w) * s * f;
        if (p.heart) {
            canvas.sprite("folk.heart", at, {D, D}, 0.28 * w, RGBA::white.withAlpha(float(f)));
        } else {
            canvas.sprite("@star", at, {D, D}, 2 * p.age, starOuter.withAlpha(float(f)));
            canvas.sprite("@star", at, {0.63 * D, 0.63 * D}, 2 * p.age, starInner.withAlpha(float(f)));
        }
    }
    canvas.depthLimit = L0;
}

void Snowfolk::ball(Canvas& canvas, CGPoint c, CGFloat size, CGFloat angle, CGFloat give) const {
    if (std::abs(give) < 0.004) {
        canvas.sprite("cast.snowman.ball", c, {1.03 * size, size}, angle, RGBA::white);
        return;
    }
    const CGFloat g = std::clamp(give, -0.16, 0.2);
    // A squashed ball must stay flattened along the vertical, so the angle is reduced to within 45
    // degrees of upright by taking off whole quarter turns: 2.0 rad becomes about 0.43.
    const CGFloat folded = angle - std::round(angle / (pi / 2)) * (pi / 2);
    // The centre sinks by half the height lost, which keeps the underside in place. Size 60 with g
    // = 0.2 is 48 high and 6 lower, so its bottom is still 30 below c.
    canvas.sprite("cast.snowman.ball", {c.x, c.y - 0.5 * size * g},
                  {(1 + 0.6 * g) * 1.03 * size, (1 - g) * size}, folded, RGBA::white);
}

bool Snowfolk::singing(const Resident& r) const {
    // Sings for the first 4.4 of every 23 units of standing time, with the phase keeping snowmen
    // out of step. At phase 0 the first song starts at 23, because the opening window is over
    // before standing passes 6.
    return !pair && r.laugh <= 0 && r.dressed >= 5 && r.standing > 6 && r.celebrate <= 0 && r.hit <= 0 &&
           std::fmod(r.standing + 4 * r.phase, 23) < 4.4;
}

void Snowfolk::drawSnow(const Resident& r, Canvas& canvas) const {
    using folkdraw::frameAt;
    const CGFloat s = scale;
    const CGFloat fade = r.expires ? clamp01(*r.expires / 5) : 1;
    // A melting resident shrinks slowly at first and faster near the end: expires 5 gives full
    // scale, 1.25 gives 0.65 and 0 gives 0.3.
    const CGFloat sp = s * (0.3 + 0.7 * std::sqrt(fade));
    const CGFloat grow = quiet ? 1 : std::min(r.age / 0.31, 1.0);
    const CGFloat pop = std::sin(pi * grow);
    // The newly added part falls from r.above to its place: halfway through the 0.31 s a quarter
    // of the height is left.
    const CGFloat drop = (1 - grow) * (1 - grow) * r.above;
    const CGFloat wobble = quiet ? 0 : std::sin(r.hit * pi / 0.45);
    const CGFloat sway = r.isFinishedSnowman() && !quiet ? std::sin(2.1 * now + r.phase) : 0;
    // Time since a cheer of 1.6 s began. The envelope opens over the first 1/9 s and closes over
    // the last 0.2 s, so hops neither start nor stop with a jerk.
    const CGFloat c = 1.6 - r.celebrate;
    const CGFloat env = quiet ? 0 : std::min({9 * c, 5 * r.celebrate, 1.0});
    const CGFloat hopSin = std::sin(pi * c / 0.4);
    // Hops last 0.4 s each. The cosine peaks when the figure touches the ground, giving a squash
    // of 0.093 there and a slight stretch of 0.037 in mid-air.
    const CGFloat cheerSquash = env > 0 ? std::max(std::cos(2 * pi * c / 0.4), 0.0) * 0.13 - 0.037 : -0.037;
    const CGFloat b = 1 - r.stackBounce / 0.23;
    const CGFloat bounce = b >= 0 && b < 1 && !quiet ? 0.14 * std::exp(-2.65 * b) * std::sin(3 * pi * b) : 0;
    const CGFloat T = 0.075 * hopSin * env + (0.15 * r.windup + 0.14 * wobble) * r.facing + r.tilt;

    // A loose ball.
    if (r.parts <= 1) {
        const CGFloat d = r.assembling ? drop : 0;
        const CGFloat g = r.growth < 1 ? 1 - (1 - r.growth) * (1 - r.growth) * (1 - r.growth) : 1;
        const CGFloat size = r.looseSize * sp * g;
        // The centre sits at 0.46 of the size instead of half, so the ball sinks a little into the
        // surface.
        ball(canvas, {r.x, r.y + 0.46 * size + d * sp}, size, r.spin, r.give.value);
        return;
    }

    const CGFloat H = 16 * std::abs(hopSin) * env * sp;
    // All causes of squash add up here, positive meaning lower and wider: q = 0.1 gives 0.9 of the
    // height and 1.074 of the width.
    const CGFloat q =
        -0.009 * sway + cheerSquash * env + bounce + r.give.value + 0.22 * r.duck + 0.1 * r.windup;
    const CGFloat sy = (1 - q) * sp, sx = (1 + 0.74 * q) * sp;
    // A tumbling snowman turns about a point 80 up its body; otherwise it leans about its foot. An
    // angular velocity of zero still counts as tumbling, since the test is whether one is set.
    const CGFloat L = r.angularVelocity ? 80 * sy : 0;
    const CGFloat g = clamp01(grow);
    const CGFloat slide = (1 - g * g * (3 - 2 * g)) * r.snapX;
    const bool alarmed =
        danger && r.shelf && *r.shelf == danger->shelf && std::abs(danger->x - r.x) < 520 * sp;
    CGFloat gaze = 0;
    if (!quiet && !pair && !alarmed && passingCabin) {
        const CGFloat d = clamp01(std::abs(passingCabin->x - r.x) / 220);
        gaze = 1 - d * d * (3 - 2 * d);
    }
    const CGFloat cosT = std::cos(T), sinT = std::sin(T);
    // Maps an offset from the foot to the canvas, turned by T about the pivot. With T = 0 the L
    // terms cancel and only the hop height H remains.
    auto at = [&](CGFloat dx, CGFloat dy) {
        return CGPoint{r.x + dx * cosT - (dy - L) * sinT, r.y + L + H + dx * sinT + (dy - L) * cosT};
    };
    auto arrived = [&](size_t i) -> CGFloat {
        if (quiet) return 1;
        if (r.dressed >= 5 && r.standing >= wardrobe[i] + 0.4) return 1;
        const CGFloat t = r.standing - wardrobe[i];
        if (t <= 0) return 0;
        // A damped spring that overshoots to about 1.09 near t = 0.18 before settling, so callers
        // cap it at 1 wherever it serves as an alpha.
        return 1 - std::cos(17 * t) * std::exp(-13 * t);
    };

    // 1. Dangling feet while carried and moved.
    const bool dangling = &r == carrying && grip && grip->moved && !quiet;
    if (dangling)
        for (CGFloat k : {-1.0, 1.0})
            ball(canvas, at(19 * k * sx, (3 + 4 * std::sin(11 * now + k)) * sy), 19 * sp, 0.4 * k, 0);

    // 2. Bottom ball; 3. contact shadow.
    const CGFloat a = r.parts >= 3 ? 88 : 63 + 25 * grow + 5 * pop;
    ball(canvas, at(0, (r.parts >= 3 ? 40 : 40 * (a / 88)) * sy), a * (sx + sy) / 2, T + 0.4, 0);
    canvas.sprite("@glow", at(0, 60 * sy), {62 * sp, 18 * sp}, 0, contactTint.withAlpha(0.42f));

    // 4. A two-part figure: its top ball and nothing more.
    if (r.parts == 2) {
        ball(canvas, at(slide * sx, (82 + drop - 3 * pop) * sy), 68 * sp, T + 1.3, 0);
        return;
    }

    // 5. Arms: left (mirrored), then right.
    for (CGFloat k : {-1.0, 1.0}) {
        CGFloat raise = 0.16;
        if (!quiet) {
            if (extraMotion) raise += 0.05 * std::sin(2.1 * now + r.phase + k);
            if (dangling) raise += 0.2 * std::sin(9 * now + 1.8 * k) - 0.24;
            if (r.angularVelocity) raise += -0.046 * k * *r.angularVelocity;
            raise += 0.56 * wobble;
            if (k == r.facing) raise += 0.64 * r.windup;
            if (alarmed) raise += 0.85 + 0.12 * std::sin(19 * now + k);
            if (env > 0) raise += (0.77 + 0.43 * std::sin(20 * c + k)) * env;
        }
        const CGFloat arrival = arrived(k < 0 ? 2 : 3);
        if (arrival <= 0.02) continue;
        // The sprite's centre lies 27 out from a shoulder at (25, 92), so changing raise swings
        // the arm about that shoulder. While it arrives the arm is drawn up to 24 further in.
        folkdraw::sprite(canvas, "cast.snowman.arm",
                         at(k * (25 + 27 * std::cos(raise) - 24 * (1 - std::min(arrival, 1.0))) * sx,
                            (92 + 27 * std::sin(raise)) * sy),
                         {62 * arrival * sx, 30 * std::min(arrival, 1.1) * sy}, k * raise + T, RGBA::white,
                         k < 0);
    }

    // 6. The snowball in hand while winding up.
    if (r.windup > 0) {
        const CGFloat w = std::min(2 * r.windup, 1.0);
        ball(canvas, at((78 - 15 * r.windup) * r.facing * sx, (101 + 30 * r.windup) * sy),
             27 * sp * w * w * (3 - 2 * w), 4 * now, 0);
    }

    // 7. Middle.
    if (r.dressed > 0 || quiet)
        canvas.sprite("cast.snowman.belly", at(0, 82 * sy), {68 * sx, 68 * sy}, T, RGBA::white);
    else
        ball(canvas, at(0, 82 * sy), 68 * sp, T + 1.3, 0);

    // The second modulo keeps a negative skin in range: -1 becomes 4.
    const size_t skin = size_t(((r.skin % 5) + 5) % 5);

    // 8. Scarf.
    const CGFloat r1 = arrived(1);
    if (r1 > 0.02) {
        const Clip& scarf = cast.clip(scarves[skin]);
        if (!scarf.frames.empty() && scarf.frames[0].size.width > 0) {
            const Clip::Frame& f = scarf.frames[0];
            folkdraw::quad(canvas, f.uv, at(0, 96 * sy),
                           {72 * sp * (1 + 0.7 * q), (f.size.height * 72 * sp / f.size.width) * (1 - q)}, T,
                           RGBA::white.withAlpha(float(std::min(r1, 1.0))), r.facing < 0);
        }
    }

    // 9. Head, hat and face.
    const CGFloat nod = extraMotion && r.standing > 1.5 && r.standing < 2.2 && r.hit == 0
                            ? std::sin((r.standing - 1.5) * pi / 0.7)
                            : 0;
    const CGFloat tremble = alarmed && !quiet ? 0.9 * std::sin(41 * now) : 0;
    const CGFloat tumbleX = r.angularVelocity ? 0.95 * *r.angularVelocity : 0;
    const CGFloat Y = 122 + drop - 2.6 * pop - 2.4 * nod + 0.65 * sway;
    const CGPoint P = at((tremble + slide + tumbleX) * sx, Y * sy);
    const CGFloat A =
        (quiet ? 0 : 0.02 * std::sin(0.7 * (2.1 * now + r.phase))) + r.facing * (0.07 * nod + 0.19 * gaze);
    const Clip& head = cast.clip(heads[skin]);
    auto wear = [&](long f, CGPoint F, CGFloat angle, CGFloat z, CGFloat alpha) {
        const Clip::Frame* fr = frameAt(head, f);
        if (!fr) return;
        folkdraw::frame(canvas, *fr, F, (1 + 0.7 * q) * sp * z * 31 / 74, (1 - q) * sp * z * 31 / 74,
                        angle + T, r.facing < 0, clamp01(alpha));
    };
    // Stands in for the head until the dressed one is opaque. While dressing, frame 10 reaches
    // full alpha at r0 = 0.5, exactly where this ball is dropped, so no gap shows.
    auto plainHead = [&] { ball(canvas, P, 62 * sp, T + 2.2, 0); };
    if (quiet) {
        wear(0, P, A, 1, 1);
    } else if (r.dressed <= 0) {
        plainHead();
    } else if (r.dressed < 5) {
        const CGFloat r0 = arrived(0);
        if (r0 < 0.5) plainHead();
        wear(10, P, A, 0.94 + 0.06 * r0, std::min(2 * r0, 1.0));
        const CGFloat h = clamp01((r.standing - wardrobe[4] + 0.34) / 0.34);
        if (h > 0) {
            // The hat drops from 80 above and comes in from the side the snowman faces.
            const CGPoint F =
                at((slide + tumbleX + 14 * r.facing * (1 - h)) * sx, (Y + 80 * (1 - h * h)) * sy);
            wear(11, F, A - 1.1 * r.facing * (1 - h), 1, std::min(5 * h, 1.0));
        }
    } else if (r.laugh > 0.56) {
        // The hat's spring may swing below zero, and the floor at 0 stops it from sinking into the
        // head. Its lift is in canvas units, not scaled by the figure.
        const CGFloat m = std::max(r.hat.value, 0.0);
        wear(10, P, A, 1, 1);
        wear(11, {P.x, P.y + m}, A + 0.012 * r.facing * m, 1, 1);
    } else {
        long f = 0;
        const CGFloat k = std::fmod(now + 1.7 * r.phase, 3.9);
        // The first match wins, so a passing cabin or an alarm overrides laughing, and singing
        // shows only when nothing stronger applies. The last case shows frames 1, 2, 1 within 0.2
        // s of each 3.9 s.
        if (gaze > 0.45)
            f = 3;
        else if (alarmed)
            f = frac(2.2 * now + r.phase) < 0.35 ? 7 : 8;
        else if (r.laugh > 0)
            f = r.laugh > 0.38 ? 7 : 6;
        else if (r.hit > 0.12)
            f = 7;
        else if (r.celebrate > 0)
            f = frac(3.6 * now) < 0.6 ? 6 : 5;
        else if (nod > 0.2)
            f = frac(1.3 * now + r.phase) >= 0.5 ? 6 : 5;
        else if (singing(r))
            f = frac(1.9 * now) < 0.62 ? 9 : 2;
        else if (k < 0.2)
            f = k > 0.06 && k < 0.14 ? 2 : 1;
        wear(f, P, A, 1, 1);
    }

    // 10. Snow specks while hit.
    if (r.hit > 0)
        for (int i = 0; i < 5; ++i)
            canvas.sprite("@dot", at((9 + 2.5 * i) * r.facing * sx, (Y + 4 * std::sin(2.0 * i)) * sy),
                          {2 * sp * (3 + i % 3), 2 * sp * (3 + i % 3)}, 0,
                          speckTint.withAlpha(float(std::min(4 * r.hit, 1.0))));

    // 11. Notes while singing.
    if (singing(r) && !alarmed && !quiet)
        for (int j = 0; j < 3; ++j) {
            // Three notes a third of a cycle apart, each taking 2 s to rise. Alpha is zero at both
            // ends of the cycle, which hides the jump back to the start.
            const CGFloat p = frac(0.5 * now + j / 3.0);
            const CGFloat alpha = std::min(6 * p, 1.0) * std::min(2.5 * (1 - p), 1.0);
            canvas.sprite("folk.note",
                          at((34 + 16 * p + 4 * std::sin(9 * p)) * r.facing * sx, (Y + 14 + 46 * p) * sy),
                          {(11 + 4 * p) * sp, (11 + 4 * p) * sp}, 0.25 * std::sin(8 * p + j),
                          RGBA::white.withAlpha(float(alpha)));
        }
}

} // namespace kestrove
