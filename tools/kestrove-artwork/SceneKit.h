#pragma once
// The landscape kit of the scene pictures, in the house style of the characters (the navy outline, soft light
// from the upper left, cool blue shadows): depth planes veiled by the air, snowy ground with lit crests and
// cool hollows, pines and bare trees, fences, houses of several kinds seen a little from the side, lamps with
// their light on the snow, smoke, stars and falling snow. Pictures are 2560 x 1600 pixels, y down.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "Artwork.h"
#include "Rig.h"

namespace kestrove::artwork::scenery {

inline constexpr int W = 2560, H = 1600;

PaintPath rect(CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1);
// Colours spread evenly from the top of the picture down to `bottom`.
void sky(PaintContext& g, std::initializer_list<RGBA> colors, CGFloat bottom = H);

// The same tone in the shade (k > 0) or turned further into the light (k < 0).
Tone turned(const Tone& t, CGFloat k);

// How far away a plane of the picture lies: the air veils its colours and its outline.
struct Plane {
    RGBA haze = RGBA::white;
    CGFloat veil = 0;  // 0 the nearest plane; toward 1 lost in the air
    CGFloat line = 4;  // outline width, 0 for none
    CGFloat scale = 1; // the size of texture and detail against the nearest plane
    RGBA tint(const RGBA& c) const;
    Tone tone(const Tone& t) const;
    Tone tone(uint32_t base) const { return tone(Tone::of(base)); }
    RGBA ink() const;
    Shade shade(CGFloat shadow = 0.3, CGFloat shine = 0.3) const;
    // The same plane drawn with another outline width.
    Plane lined(CGFloat width) const {
        Plane p = *this;
        p.line = width;
        return p;
    }
};

// Snow under one light: the lit crest, the body, the hollow.
struct SnowTone {
    RGBA lit, base, shade;
    Tone tone() const { return {lit, base, shade}; }
};

// A line of ground across the picture: y for every x.
class Ground {
public:
    // Seeded waves around `base`: the same line for the same numbers.
    Ground(CGFloat base, CGFloat amplitude, uint64_t seed, int waves = 4);
    // A smooth line through the points (x increasing), held level beyond the first and the last.
    explicit Ground(std::span<const CGPoint> points);
    Ground(std::initializer_list<CGPoint> points)
        : Ground(std::span<const CGPoint>(points.begin(), points.size())) {}
    CGFloat at(CGFloat x) const;
    // The line itself (open), from a little left of the picture to a little right of it.
    PaintPath crest() const;
    // Everything under the line down to `bottom`.
    PaintPath area(CGFloat bottom = H + 40) const;
    // The line moved down by dy.
    Ground lowered(CGFloat dy) const;

private:
    Ground() = default;
    std::vector<CGPoint> q;
};

// A bank of snow under the ground line: the crest catches the light, the body cools toward `reach` pixels
// below it, slopes turned away from the light lie in shadow, and the crest is outlined.
void snowBank(PaintContext& g, const Ground& ground, const Plane& p, const SnowTone& s, CGFloat reach);
// The sparkle of snow: small glints under the crest, down to `depth` below it, between x0 and x1.
void glitter(PaintContext& g, const Ground& ground, const Plane& p, uint64_t seed, int count, CGFloat depth,
             CGFloat size, CGFloat x0 = 0, CGFloat x1 = W);
// Wind ripples: short soft ridges along the ground, each with its lit top and cool foot.
void ripples(PaintContext& g, const Ground& ground, const Plane& p, const SnowTone& s, uint64_t seed,
             int count, CGFloat depth, CGFloat x0 = 0, CGFloat x1 = W);
// Footprints or a sled's runners along a path on the snow, growing toward the viewer.
void footprints(PaintContext& g, std::span<const CGPoint> path, CGFloat size, const SnowTone& s);
void sledTracks(PaintContext& g, std::span<const CGPoint> path, CGFloat gauge, const SnowTone& s);

// Shadows on the ground: the soft dark right under a thing, and the one it casts away from the light.
void contactShadow(PaintContext& g, CGPoint c, CGFloat rx, CGFloat ry, CGFloat alpha = 0.38);
void castShadow(PaintContext& g, CGPoint foot, CGFloat length, CGFloat width, CGFloat alpha = 0.28);
// Light thrown on the snow by a window or a lamp.
void lightPool(PaintContext& g, CGPoint c, CGFloat rx, CGFloat ry, const RGBA& color, CGFloat alpha);

// A snowy pine standing with its foot on the ground; h is its height.
void pine(PaintContext& g, const Plane& p, CGPoint foot, CGFloat h, uint64_t seed, const Tone& needles,
          const SnowTone& snow);
// A bare tree: a trunk rooted at `foot` that forks into branches, snow along their tops.
void bareTree(PaintContext& g, const Plane& p, CGPoint foot, CGFloat h, uint64_t seed, const Tone& bark,
              const SnowTone& snow);
// A snow-covered bush sitting on the ground.
void bush(PaintContext& g, const Plane& p, CGPoint foot, CGFloat w, uint64_t seed, const Tone& leaves,
          const SnowTone& snow, const RGBA* berries = nullptr);
// A picket fence along the ground from x0 to x1, its posts sunk `sink` below the line.
void fence(PaintContext& g, const Plane& p, const Ground& ground, CGFloat x0, CGFloat x1, CGFloat spacing,
           CGFloat height, CGFloat sink, const Tone& wood, const SnowTone& snow);
// A lantern on an iron post, its light on the snow around its foot.
void lampPost(PaintContext& g, const Plane& p, CGPoint foot, CGFloat h, const RGBA& light, const Tone& iron,
              const SnowTone& snow);
// Smoke rising from `from` and drifting sideways.
void smoke(PaintContext& g, CGPoint from, CGFloat height, CGFloat drift, uint64_t seed, const RGBA& color,
           CGFloat alpha);
// A range of peaks, back to front, each lit on its left face and shaded on its right, standing on `base`.
struct Peak {
    CGFloat x, y, w; // the summit and the half-width of the foot
};
void mountains(PaintContext& g, const Plane& p, std::span<const Peak> peaks, CGFloat base, const SnowTone& s,
               uint64_t seed);
// A trodden path across the snow along the centre line (far to near), widening toward the viewer.
void trail(PaintContext& g, const Plane& p, std::span<const CGPoint> centre, CGFloat farWidth,
           CGFloat nearWidth, const SnowTone& s);
// Stars between `top` and `bottom`, fading toward the bottom.
void stars(PaintContext& g, uint64_t seed, int n, CGFloat top, CGFloat bottom, CGFloat brightness = 1);
// Falling flakes: soft near ones and fine far ones.
void snowfall(PaintContext& g, uint64_t seed, int n, CGFloat size, CGFloat alpha, CGFloat top = 0,
              CGFloat bottom = H);

// Snow lying along a top edge from a to b, `depth` thick, hanging over it in lumps.
void snowAlong(PaintContext& g, const Plane& p, CGPoint a, CGPoint b, CGFloat depth, uint64_t seed,
               const SnowTone& snow);

// A four-cornered window (top left, top right, bottom right, bottom left) in a frame, lit or dark, with a
// mullion cross and snow on its sill.
struct Window {
    std::array<CGPoint, 4> corners;
    bool lit = true;
    bool arched = false;
    int panes = 4; // 4 a cross, 2 one upright bar, 1 none
};
void window(PaintContext& g, const Plane& p, const Window& w, const Tone& frame, const RGBA& light,
            const SnowTone& snow, const RGBA& night);

// A house seen a little from the side (the side toward `facing`), standing on `base`.
struct House {
    enum class Front { gable, eaves, stepped };
    enum class Skin { plaster, planks, logs, bricks, timber, stone, gingerbread };
    CGFloat x = 0, base = 0;  // the front wall's left edge and the ground under it
    CGFloat w = 300, h = 200; // the front wall
    CGFloat depth = 160;      // how far the house runs back
    CGFloat pitch = 0.8;      // the roof's rise over half its span
    int facing = 1;           // +1 the right side shows, -1 the left
    Front front = Front::gable;
    Skin skin = Skin::plaster;
    uint32_t wall = 0xd8b48a, roof = 0x6a3440, trim = 0xf2ece0, door = 0x8a2a2a;
    int floors = 1;
    int windows = 2;   // across the front on each floor
    int doorSlot = -1; // the ground-floor slot the door takes, -1 none
    int chimney = 1;   // 1 on the near slope, -1 behind the ridge, 0 none
    bool gableWindow = true;
    bool wreath = false;
    bool shop = false; // a lit shop window under an awning across the ground floor
    uint32_t awning = 0xc8323c;
    CGFloat lit = 1; // the share of windows lit
    uint64_t seed = 1;
};
struct Lights {
    RGBA window, night; // lit glass, dark glass
};
void house(PaintContext& g, const Plane& p, const House& h, const SnowTone& snow, const Lights& lights);

// The pictures indoors (Rooms.cpp).
void byTheFire(PaintContext& g);
void cocoaBreak(PaintContext& g);
void toyWorkshop(PaintContext& g);

} // namespace kestrove::artwork::scenery
