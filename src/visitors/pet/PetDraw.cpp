// The pet's drawing: its puff, shadow, body frame by act, hearts, the dream under the snow, and the
// painted snow mound.
#include <algorithm>
#include <cmath>

#include "render/Canvas.h"
#include "render/SpriteBank.h"
#include "visitors/pet/Pet.h"
#include "visitors/pet/Placement.h"

namespace kestrove {

namespace {

using placement::frameAt;

// The frame of a sleeping clip at t seconds: a double blink, then the eyes half open for a while.
int sleepIndex(CGFloat t) {
    // The loop lasts 7.5 s, so t = 12 gives u = 4.5, the gap between the two blinks. A negative
    // remainder is moved up by one turn.
    CGFloat u = std::fmod(t, 7.5);
    if (!(u >= 0)) u = std::isnan(u) ? 0 : u + 7.5;
    if ((u > 4.2 && u < 4.45) || (u > 4.6 && u < 4.75)) return 1;
    if (u > 5.6 && u < 7) return 3;
    return 0;
}

// count x fraction(v) as an index into a clip of `count` frames.
CGFloat cycle(int count, CGFloat v) {
    return std::floor(count * placement::frac(v));
}

} // namespace

// Maps a rounded posture to a still: below 9 it indexes the sitting clip, from 9 on the lying clip
// starting at its frame 1, so 8.4 shows sitting frame 8 and 8.6 lying frame 1. On the way up,
// frame 5 stands in for 6.
const Clip::Frame* Pet::passing(CGFloat p, bool up) const {
    const CGFloat f = std::round(p);
    if (f < 9) {
        const Clip& sit = cast.clip("pet.sit");
        if (sit.frames.empty()) return nullptr;
        CGFloat i = up && f == 6 ? 5 : f;
        if (!(i >= 0)) i = CGFloat(sit.frames.size()); // a negative posture shows the last frame
        return frameAt(sit, i);
    }
    return frameAt(cast.clip("pet.lie"), f - 8);
}

// The closing test comes first, so even a very short joy ends on frames 10 and 11. Otherwise
// frames 0 to 2 play once at 0.08 s each, then frames 3 to 9 loop at ten a second.
const Clip::Frame* Pet::cheer(CGFloat a, CGFloat left) const {
    const Clip& joy = cast.clip("pet.joy");
    if (left < 0.2) return frameAt(joy, left < 0.1 ? 11 : 10);
    if (a < 0.24) return frameAt(joy, std::floor(a / 0.08));
    return frameAt(joy, 3 + placement::modulo(placement::index((a - 0.24) * 10, 0, 1 << 30), 7));
}

void Pet::draw(Canvas& canvas) const {
    if (!here || !cast.pets.sheet) return;
    const CGFloat s = scale, k = s * 62 / 190;
    if (puff) {
        const Clip& clip = cast.clip("puff");
        const int n = static_cast<int>(clip.frames.size());
        if (const Clip::Frame* f = frameAt(clip, std::floor(n * (0.18 + 0.82 * puff->age / 0.46))))
            placement::frame(canvas, *f, puff->at, 0.42 * s, 0.42 * s, 0, false, 1);
    }
    if (dream) {
        drawDream(canvas, *dream);
        return;
    }
    if (occluded) return;

    const CGFloat p = posture;
    const Clip::Frame* body = nullptr;
    switch (act) {
    case Act::stroll:
    case Act::run:
        // The gait clip needs posture 0. `walk` holds the pet in place under the same condition,
        // so the feet do not slide while it gets up or turns.
        if (p > 0) {
            body = passing(p, true);
        } else if (turnAge >= 0) {
            body = frameAt(cast.clip("pet.sit"), 1);
        } else {
            const Clip& clip = cast.clip(act == Act::stroll ? "pet.walk" : "pet.run");
            body = frameAt(clip, cycle(int(clip.frames.size()), stride));
        }
        break;
    case Act::sleep:
        body = p < 19 ? passing(p, false) : frameAt(cast.clip("pet.sleep"), sleepIndex(age));
        break;
    case Act::hide:
        body = frameAt(cast.clip("pet.fear"), std::min(std::floor(4 * age), 3.0));
        break;
    case Act::held: {
        const Clip& clip = cast.clip("pet.held");
        body = frameAt(clip, cycle(int(clip.frames.size()), now / 1.8));
        break;
    }
    case Act::fall:
        body = frameAt(cast.clip("pet.jump"), 8);
        break;
    case Act::toss:
        body = frameAt(cast.clip("pet.jump"), std::min(std::floor(6 * age + 4), 10.0));
        break;
    case Act::jump: {
        const Clip& clip = cast.clip("pet.jump");
        // Age grows as the wait runs down, so their sum stays the full jump time set by `hop` or
        // `dodge` and the clip is stretched over it: 0.4 seconds into a jump of 0.8 is half the
        // frames.
        const CGFloat whole = age + std::max(wait, 0.0);
        // At the very start (age 0 and nothing left to wait) the first frame.
        body = frameAt(clip, whole > 0 ? std::floor(CGFloat(clip.frames.size()) * age / whole) : 0);
        break;
    }
    case Act::sit:
    case Act::joy:
        // An exact comparison: here the idle and joy clips show at posture 5 and at no other
        // value, so code that seats the pet has to land on 5 itself, not near it.
        if (p != 5)
            body = passing(p, true);
        else if (act == Act::joy)
            body = cheer(age, wait);
        else if (turnAge >= 0)
            body = frameAt(cast.clip("pet.idle"), 7);
        else
            body = frameAt(cast.clip("pet.idle"), quirk ? quirk->frame() : 0);
        break;
    }

    // A leap to another shelf has no shadow. The hop over the plow leaves `leap` empty, so its
    // shadow stays at the foot point while the body is drawn at `position()`.
    if (shelf && !leap) Cast::shadow(canvas, {x, y}, 66 * s, 1);
    const CGPoint at = act == Act::held ? CGPoint{x, y + 0.92 * 62 * s} : position();
    if (body) placement::frame(canvas, *body, at, k, k, 0, shownFacing < 0, 1);

    for (const Heart& h : hearts) {
        // A heart whose age is not above 0 is still waiting and stays unseen. It reaches full size
        // after a seventh of its 1.1 seconds, and turns transparent over the last third. At scale
        // 1 and age 0.55 it has climbed 20 of its 40 points and is still opaque.
        if (!(h.age > 0)) continue;
        const CGFloat t = h.age / 1.1;
        const CGFloat size = std::min(7 * t, 1.0) * (13 + 3 * std::sin(9 * t + h.phase)) * s;
        if (!(size > 0)) continue;
        const CGPoint c{h.at.x + s * 6 * std::sin(5 * t + h.phase), h.at.y + s * 40 * t};
        canvas.sprite("folk.heart", c, {size, size}, 0.25 * std::sin(8 * t + h.phase),
                      RGBA::white.withAlpha(static_cast<float>(clamp01(3 * (1 - t)))));
    }
}

void Pet::drawDream(Canvas& canvas, const Dream& d) const {
    const CGFloat s = scale, dn = smooth(d.down), f = smooth(4 * d.age), z = d.zoom;
    const CGPoint foot = d.foot;
    Cast::shadow(canvas, foot, (66 + 26 * dn) * s * z, (1 - 0.35 * dn) * f);
    const Clip::Frame* body = nullptr;
    if (d.down >= 1) {
        body = frameAt(cast.clip("pet.bigsleep"), sleepIndex(d.age));
    } else if (d.down > 0) {
        const Clip& clip = cast.clip("pet.biglie");
        body = frameAt(clip, std::floor(CGFloat(clip.frames.size()) * d.down));
    } else {
        body = frameAt(cast.clip(z > 1.001 ? "pet.bigsit" : "pet.idle"), 0);
    }
    // This must follow the same split as the clip choice above: the big clips are scaled down by
    // 1.6 and `pet.idle` is not. A mismatch would make the body jump in size.
    const CGFloat q = d.down > 0 || z > 1.001 ? 1.6 : 1;
    const CGFloat k = s * (62.0 / 190) * z / q;
    if (body) placement::frame(canvas, *body, foot, k, k, 0, shownFacing < 0, f);
    if (d.down > 0)
        canvas.sprite("pet.mound", foot, {168 * s * z, 34 * s * z}, 0,
                      RGBA::white.withAlpha(static_cast<float>(clamp01(f * dn))));
}

std::vector<uint8_t> Pet::moundPixels() {
    constexpr int W = 420, H = 90;
    std::vector<uint8_t> px(size_t(W) * H * 4, 0);
    auto byte = [](CGFloat v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (int i = 0; i < W; ++i) {
        const CGFloat u = (i - 209.5) / 210, a = std::abs(u);
        const CGFloat E = std::exp(-std::pow(a / 0.62, 4));
        const CGFloat B = 0.62 + 0.3 * std::exp(-std::pow((u + 0.42) / 0.2, 2)) +
                          0.16 * std::exp(-std::pow((u - 0.5) / 0.2, 2));
        // The surface row, counted from the top, so a smaller h is a taller mound. At the left
        // bump, u = -0.42, E is 0.81 and the bracket 0.96, which puts the surface at about row 35;
        // at the sides it sinks towards 86.
        const CGFloat h = 86 - 66 * E * (B + 0.05 * std::sin(13 * u));
        const int j0 = static_cast<int>(std::floor(h));
        for (int j = std::max(j0, 0); j < H; ++j) {
            const CGFloat r = std::max(0.0, 1 - (j - h) / 14);
            const CGFloat alpha =
                std::clamp(std::min(1.0, 1 + (j - h) + (j0 - h)) * std::min(1.0, 4 * (1 - a)) *
                               std::min(1.0, 2.2 * std::max(0.0, 1 - (j - h) / (90 - h + 0.01))),
                           0.0, 1.0);
            uint8_t* p = &px[(size_t(j) * W + size_t(i)) * 4];
            p[0] = byte((0.9 + 0.1 * r) * alpha);
            p[1] = byte((0.935 + 0.065 * r) * alpha);
            p[2] = byte((0.98 + 0.02 * r) * alpha);
            p[3] = byte(alpha);
        }
    }
    return px;
}

void Pet::registerSprites(SpriteBank& bank) {
    // Each pixel of the mound is one whole-pixel fill over a clear bitmap, so its bytes are written as they
    // would be painted.
    if (bank.isFinished()) return;
    Picture mound(420, 90, moundPixels());
    if (mound.isEmpty()) return;
    bank.tiles.push_back({"pet.mound", std::move(mound)});
}

} // namespace kestrove
