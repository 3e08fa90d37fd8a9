// The scene's draw pass: every part's records, back to front, each at its layer.
#include <array>
#include <cmath>
#include <functional>

#include "render/Canvas.h"
#include "scene/WindowTopPass.h"
#include "scene/WinterScene.h"
#include "world/Atmosphere.h"
#include "world/Fireworks.h"
#include "world/SnowPack.h"

namespace kestrove {
namespace {

constexpr CGFloat tau = 6.283185307179586;

// Splits a 0xRRGGBB number into channels of 0 to 1; 0xFF8000 gives 1, about 0.5 and 0. Alpha comes
// separately.
RGBA hex(uint32_t c, CGFloat a) {
    return RGBA(float((c >> 16) & 0xFF) / 255.f, float((c >> 8) & 0xFF) / 255.f, float(c & 0xFF) / 255.f,
                float(a));
}
RGBA tint8(int r, int g, int b, CGFloat a) {
    return RGBA::rgb8(r, g, b, float(a));
}
CGSize square(CGFloat d) {
    return {d, d};
}

// Works out the whole shell from the clock and its seed, with nothing kept between frames. Before
// its birth time it is a climbing rocket, afterwards a burst.
void drawShell(Canvas& canvas, const Fireworks& fw, const Fireworks::Shell& shell) {
    const CGFloat W = fw.size.width, H = fw.size.height, s = fw.scale, c = fw.clock;
    const CGFloat X = shell.at.x * W, Y = shell.at.y * H;
    if (c < shell.born) {
        // The climb takes the 1.2 seconds before birth: q0 is 0 at its start, 0.5 after 0.6
        // seconds and 1 at the burst.
        const CGFloat q0 = 1 + (c - shell.born) / 1.2;
        if (q0 <= 0) return;
        // Full until q0 reaches 0.85, then down to 0.25 at the burst.
        const CGFloat fade = std::min((1 - q0) * 5 + 0.25, 1.0);
        for (int k = 0; k <= 8; ++k) {
            const CGFloat q = std::max(q0 - 0.022 * k, 0.0);
            // The height eases out, so the rocket slows as it rises: at q 0.5 it has covered 75
            // percent of the way. Y grows upwards here, which is why the burst later subtracts its
            // fall.
            const CGPoint at{X + 3 * std::sin(9 * q), 0.04 * H + (Y - 0.04 * H) * (1 - (1 - q) * (1 - q))};
            canvas.sprite("@glow", at, square(2 * (k == 0 ? 7 : 4.5) * s), 0,
                          tint8(255, 214, 138, clamp01(0.8 * fade * (1 - k / 9.0))));
        }
        return;
    }
    const CGFloat L = c - shell.born;
    const CGFloat life = shell.willow ? 3.4 : 2.5;
    const CGFloat p = L / life;
    if (p >= 1) return;
    // Brightness rises over the first 0.18 seconds and then falls with the square of the age; at
    // half its life it is 0.75.
    const CGFloat N = std::min(L / 0.18, 1.0) * (1 - p * p);
    const uint32_t A = shell.colors[0], B = shell.colors[1];
    canvas.sprite("@glow", {X, Y}, square(2.2 * shell.radius * s), 0, hex(B, clamp01(0.2 * N)));

    const CGFloat fall = shell.willow ? 34 : 20, delay = shell.willow ? 0.34 : 0.2,
                  decay = shell.willow ? 1.7 : 2.6;
    const int n = fw.thrifty ? shell.sparks / 2 : shell.sparks;
    // The tail follows the head's path with a delay. Until the delay has passed, Lt is 0 and the
    // tail stays at the burst's centre.
    const CGFloat Lt = std::max(L - delay, 0.0);
    const CGFloat rh = (1 - std::exp(-decay * L)) * shell.radius * s;
    const CGFloat rt = (1 - std::exp(-decay * Lt)) * shell.radius * s;
    const CGFloat gh = fall * L * L * s, gt = fall * Lt * Lt * s;
    // Restarted from the same seed in each frame, so every spark keeps its direction. The four
    // draws per spark must keep their number and order, or the sparks would jump about.
    Seeded g{shell.seed};
    for (int i = 0; i < n; ++i) {
        const CGFloat u1 = g.next(), u2 = g.next(), u3 = g.next(), u4 = g.next();
        const CGFloat c1 = std::cos(tau * u1);
        // An even v together with a random angle spreads the sparks evenly over a sphere, seen
        // from the side, so the burst looks round and not flat.
        const CGFloat v = 2 * u2 - 1;
        const CGFloat f = 0.82 + 0.24 * u3;
        const CGFloat h = c1 * std::sqrt(std::max(1 - v * v, 0.0));
        // In the last 45 percent of its life each spark flickers between 0.24 and 1, with its own
        // phase from u4.
        const CGFloat tw = p > 0.55 ? 0.62 + 0.38 * std::sin(17 * c + 6.28 * u4) : 1;
        const CGPoint head{X + rh * h * f, Y + rh * v * f - gh};
        const CGPoint tail{X + rt * h * f, Y + rt * v * f - gt};
        const std::array<CGPoint, 2> streak{tail, head};
        canvas.ribbon(streak, 2 * s, hex(B, clamp01(0.6 * tw * N)));
        canvas.sprite("@glow", head, square(16 * s), 0, hex(B, clamp01(0.9 * tw * N)));
        canvas.sprite("@dot", head, square(3.4 * s), 0, hex(A, clamp01(tw * N)));
    }
}

void drawDigits(Canvas& canvas, const Fireworks& fw) {
    if (!fw.digitsBorn) return;
    const CGFloat c = fw.clock, L = c - *fw.digitsBorn;
    if (!(L > 0 && L < 7)) return;
    const CGFloat W = fw.size.width, H = fw.size.height, s = fw.scale;
    // Fades in over half a second and out over the last two, from 5 to 7 seconds.
    const CGFloat fade = std::min(2 * L, 1.0) * std::min((7 - L) / 2, 1.0);
    CGFloat gather = 1, scatter = 0;
    if (!fw.still) {
        const CGFloat r = 1 - std::min(L / 1.1, 1.0);
        // The dots fly out from the centre to their places in 1.1 seconds, fast at first: after
        // 0.55 seconds they are 87.5 percent there.
        gather = 1 - r * r * r;
        // From 4.6 seconds on the dots drop with the square of the time, each at its own rate from
        // u. A still display skips both movements and the twinkle.
        scatter = std::max(L - 4.6, 0.0);
    }
    const CGFloat span = std::min(520 * s, 0.34 * W);
    // A fixed seed gives each dot the same u in every frame; otherwise the twinkle and the drop
    // would be noise.
    Seeded g{77};
    for (const CGPoint& pt : fw.digits) {
        const CGFloat u = g.next();
        const CGFloat twinkle = fw.still ? 1 : 0.72 + 0.28 * std::sin(44 * u + 9 * c);
        const CGPoint at{pt.x * span * gather + W / 2,
                         pt.y * span * gather + 0.85 * H - (12 + 22 * u) * scatter * scatter * s};
        canvas.sprite("@glow", at, square(18 * s), 0, tint8(255, 181, 69, clamp01(0.85 * fade * twinkle)));
        canvas.sprite("@dot", at, square(4.2 * s), 0, tint8(255, 246, 218, clamp01(fade * twinkle)));
    }
}

void drawFireworks(Canvas& canvas, const Fireworks& fw) {
    for (const Fireworks::Shell& shell : fw.shells) drawShell(canvas, fw, shell);
    drawDigits(canvas, fw);
}

} // namespace

// Later records cover earlier ones, so the order of the calls is the picture. The canvas keeps its
// depth limit until it is set again, so each visitor on a shelf sets its own and D0 is put back
// afterwards.
void WinterScene::draw(Canvas& canvas) {
    const int D0 = frame.behind ? int(canvas.occluders.size()) : 0;
    auto depthOn = [&](std::optional<uint64_t> shelf) { return frame.depth(shelf, D0); };
    canvas.depthLimit = D0;
    canvas.time = frame.time;

    const bool covered = plow->cover.has_value();
    // A resting idle blanket replaces the whole scene: only the cover is drawn, with a dreaming
    // pet on top.
    if (covered && !plow->cover->manual && plow->cover->phase == Cover::Phase::resting) {
        plow->draw(canvas);
        if (pet->here && pet->dream) pet->draw(canvas);
        canvas.depthLimit = D0;
        return;
    }
    const bool frosted = hearth->ice.has_value();

    if (!covered && !frosted && fireworks->playing != 0) drawFireworks(canvas, *fireworks);

    // By reference: the pass is too big for the callback's own storage, and a copy would allocate.
    const WindowTopPass windowTops(*hearth, canvas, cast);
    snow->draw(canvas, frame.behind, std::span<const Shelf>(frame.shelves), std::cref(windowTops));

    canvas.depthLimit = depthOn(tree->shelf);
    tree->draw(canvas);
    canvas.depthLimit = D0;

    if (!covered && !frosted) lift->draw(canvas);

    canvas.depthLimit = D0;
    folk->draw(canvas, frame);

    canvas.depthLimit = depthOn(yeti->visit ? std::optional<uint64_t>(yeti->visit->shelf) : std::nullopt);
    yeti->draw(canvas);

    if (!covered) {
        canvas.depthLimit = depthOn(plow->road ? std::optional<uint64_t>(plow->road->id) : std::nullopt);
        plow->draw(canvas);
    }

    // A dreaming pet is drawn after the cover so that it stays visible. Otherwise the pet comes
    // first and the cover goes over it.
    const bool petLast = covered && pet->here && pet->dream;
    if (!petLast) {
        canvas.depthLimit = depthOn(pet->shelf);
        pet->draw(canvas);
    }
    canvas.depthLimit = D0;

    sleigh->drawParcels(canvas, frame);
    canvas.depthLimit = D0;
    sleigh->drawFlight(canvas);
    canvas.depthLimit = D0;
    air->draw(canvas);
    canvas.depthLimit = D0;

    // The pointer's snow cap and the crumbs it sheds.
    CGFloat k = (stillFor - 8) / 22;
    // The cap starts after 8 seconds of rest and is full at 30. At 19 seconds k is 0.5 and the cap
    // 15.5 wide; it is already opaque from 13.5 seconds.
    if (k > 0) {
        k = std::min(k, 1.0);
        const CGFloat wc = 10 + 11 * k;
        canvas.sprite("cast.snowman.clump", {restingAt.x + 3.5, restingAt.y + 0.14 * wc}, {wc, 0.55 * wc}, 0,
                      RGBA::white.withAlpha(float(std::min(4 * k, 1.0))));
    }
    for (const auto& crumb : capCrumbs)
        canvas.sprite("@dot", crumb.at, square(3.4), 0, tint8(250, 254, 255, clamp01(6 * crumb.life)));

    if (frosted) {
        const IceSheet& ice = *hearth->ice;
        const int saved = canvas.depthLimit;
        // The frost lies on the glass in front of everything, so it takes limit 0 and not D0.
        canvas.depthLimit = 0;
        const CGFloat e = smooth(ice.alpha);
        // The mask must hold at least width times height entries before it is handed over. Both
        // sides are tested as positive first, since a negative one would turn into a huge size.
        if (e > 0 && ice.width > 0 && ice.height > 0 && ice.mask &&
            ice.mask->size() >= size_t(ice.width) * size_t(ice.height))
            canvas.frost(ice.mask, ice.width, ice.height, std::min(e, 1.0), ice.version);
        for (const auto& glint : ice.glitter)
            canvas.sprite("@star", glint.at, square(5.2), 0, tint8(245, 255, 255, clamp01(4 * glint.life)));
        canvas.depthLimit = saved;
    }

    if (covered) {
        canvas.depthLimit = D0;
        plow->draw(canvas);
        if (petLast) pet->draw(canvas);
    }
    canvas.depthLimit = D0;
}

} // namespace kestrove
