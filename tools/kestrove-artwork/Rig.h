#pragma once
// The rig kit of the character art: the house style (soft shading lit from the upper left, cool blue
// shadows, a navy outline), path builders for body parts, and jointed rigs posed by joint angles per
// keyframe with eased in-betweens. Everything is in sheet pixels with y down; characters face right.
#include <cstdint>
#include <span>
#include <vector>

#include "core/Seeded.h"
#include "render/Paint.h"

namespace kestrove::artwork {

// ---- Style

inline constexpr RGBA ink = rgbHex(0x1a2940);        // the outline navy
inline constexpr RGBA coolShadow = rgbHex(0x18334c); // the blue of every shadow
inline constexpr CGFloat inkWidth = 3;

RGBA mix(const RGBA& a, const RGBA& b, CGFloat t);

// The colours of one material: where the light falls, its own colour, and the side turned away.
struct Tone {
    RGBA light, base, dark;
    // A ramp made from one colour: lightened toward warm white, darkened toward the shadow blue.
    static Tone of(uint32_t base);
    static Tone of(uint32_t light, uint32_t base, uint32_t dark) {
        return {rgbHex(light), rgbHex(base), rgbHex(dark)};
    }
};

// How a shape is shaded.
struct Shade {
    CGFloat shadow = 0.3;     // strength of the cool shadow on the side away from the light
    CGFloat shine = 0.35;     // strength of the soft highlight toward the light
    CGFloat width = inkWidth; // outline width; 0 for none
    RGBA line = ink;
    // Where the light comes from, as a direction in the shape's bounds (x, y in -1...1).
    CGVector light{-0.55, -0.7};
};

// Fills the shape with its tone lit from the upper left, lays the cool shadow and the highlight over it
// and draws the outline.
void paintShape(PaintContext& g, const PaintPath& shape, const Tone& tone, const Shade& shade = {});
// Lays the light and the cool shadow over what is already painted inside the shape (a patterned material).
void lightOver(PaintContext& g, const PaintPath& shape, const Shade& shade = {});
// Fills the shape with one colour and outlines it.
void paintFlat(PaintContext& g, const PaintPath& shape, const RGBA& color, CGFloat width = inkWidth,
               const RGBA& line = ink);
// A soft round spot: `color` at `alpha` in the middle fading to nothing at radius r (clipped as set).
void softSpot(PaintContext& g, CGPoint centre, CGFloat r, const RGBA& color, CGFloat alpha);
// The same, stretched to an ellipse.
void softSpot(PaintContext& g, CGPoint centre, CGFloat rx, CGFloat ry, const RGBA& color, CGFloat alpha);
// A cool shadow laid inside the shape along the side away from the light: the shape minus itself moved
// toward the light, softened.
void innerShadow(PaintContext& g, const PaintPath& shape, CGFloat depth, CGFloat alpha);
void outline(PaintContext& g, const PaintPath& shape, CGFloat width = inkWidth, const RGBA& line = ink);

// ---- Geometry

inline CGPoint pt(CGFloat x, CGFloat y) {
    return {x, y};
}
inline CGPoint offset(CGPoint p, CGFloat dx, CGFloat dy) {
    return {p.x + dx, p.y + dy};
}
inline CGPoint lerp(CGPoint a, CGPoint b, CGFloat t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
// The point at distance r from c in direction a (radians, y down: positive turns clockwise on screen).
inline CGPoint polar(CGPoint c, CGFloat a, CGFloat r) {
    return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}
CGPoint rotated(CGPoint p, CGPoint about, CGFloat a);
// The middle joint (elbow, knee) of a two-bone limb from `root` toward `target`, the bones a and b long,
// bent to the side `bend` (+1 clockwise on screen, -1 counter-clockwise); a target out of reach is met
// with the limb straight.
CGPoint reach(CGPoint root, CGPoint target, CGFloat a, CGFloat b, CGFloat bend);
struct Vec3;
// The same in space: the middle joint bends toward `bend` (a direction, need not be unit).
Vec3 reach3(Vec3 root, Vec3 target, CGFloat a, CGFloat b, Vec3 bend);

// The corners of the smallest convex polygon around the points, in order round it.
std::vector<CGPoint> convexHull(std::vector<CGPoint> points);

// ---- Paths

PaintPath circle(CGPoint c, CGFloat r);
PaintPath ellipse(CGPoint c, CGFloat rx, CGFloat ry);
// A closed or open curve through the points (Catmull-Rom, drawn as cubic curves).
PaintPath smoothClosed(std::span<const CGPoint> points);
PaintPath smoothOpen(std::span<const CGPoint> points);
// Appends a circular arc from angle a0 to a1 (either direction), starting a new figure when asked.
void addArc(PaintPath& p, CGPoint c, CGFloat r, CGFloat a0, CGFloat a1, bool start);
// A tapered capsule from a (radius ra) to b (radius rb), with round ends.
PaintPath limb(CGPoint a, CGPoint b, CGFloat ra, CGFloat rb);
// A rounded blob of n lobes around c: each point's radius jittered by up to `jitter` of itself.
PaintPath lumpy(CGPoint c, CGFloat rx, CGFloat ry, int n, Seeded& random, CGFloat jitter);
// A polygon with its corners rounded off by up to r.
PaintPath roundedPolygon(std::span<const CGPoint> corners, CGFloat r);
// A line through the points, left open.
PaintPath openLine(std::span<const CGPoint> points);
// A polygon with the given corners.
PaintPath polygon(std::span<const CGPoint> corners);

// A tapered tube along a smooth spine through the points, radius radii[i] at point i, round at both ends
// (tails, limbs that bend).
PaintPath tube(std::span<const CGPoint> spine, std::span<const CGFloat> radii);

// ---- Turning figures

// A point in a figure's own space: x forward (the way it faces), y up, z toward the viewer when it stands
// side-on.
struct Vec3 {
    CGFloat x = 0, y = 0, z = 0;
};

// A figure turning about its vertical axis: yaw 0 shows it side-on facing right, yaw pi/2 facing the
// viewer. Points of its space are drawn from `origin` (y up, in sheet pixels).
struct View {
    CGPoint origin;
    CGFloat yaw = 0;
    CGPoint at(Vec3 p) const;
    // How far toward the viewer the point lies.
    CGFloat depth(Vec3 p) const;
};

// A round head of radii rx (across) and ry (up) whose features lie on its surface: they turn with the head
// (yaw as for a View, pitch lifting the nose, roll tilting it clockwise on screen) and hide behind it.
struct Globe {
    CGPoint centre;
    CGFloat rx = 1, ry = 1;
    CGFloat yaw = 0, pitch = 0, roll = 0;
    // A point given in head radii (x forward, y up, z the near side), on screen.
    CGPoint at(Vec3 local) const;
    // The same point in view space: from the centre in pixels, x right, y up, z toward the viewer.
    Vec3 view(Vec3 local) const;
    // A point of view space on screen.
    CGPoint project(Vec3 view) const { return {centre.x + view.x, centre.y - view.y}; }
    // How far toward the viewer it lies (-1...1 on the surface).
    CGFloat depth(Vec3 local) const;
    // The point of the surface at longitude lon (0 straight ahead, positive toward the near side) and
    // latitude lat, r radii from the centre.
    static Vec3 surface(CGFloat lon, CGFloat lat, CGFloat r = 1);
    // The head's outline on screen (an ellipsoid of radii rx, ry, rx, turned).
    PaintPath outline(CGFloat scale = 1) const;
    // A shape outlined by surface points (lon, lat), drawn where it faces the viewer (clip it to the head).
    PaintPath patch(std::span<const CGPoint> lonLat, CGFloat r = 1) const;

private:
    CGPoint onScreen(Vec3 turned) const;
};

// ---- Rigs

// A pose is one value per channel: a rig's joint angles (radians, added to each bone's rest angle) and
// whatever else a character animates (a blink, a lift). Poses of one rig have equal lengths.
using Pose = std::vector<CGFloat>;

Pose blend(const Pose& a, const Pose& b, CGFloat t);
// The smooth start and stop of an in-between: 0 -> 0, 1 -> 1, flat at both ends.
CGFloat ease(CGFloat t);
// A pose at time t between keyframes at `times` (increasing), eased from key to key; held outside.
Pose tween(std::span<const Pose> keys, std::span<const CGFloat> times, CGFloat t);
// A pose at phase 0...1 of a cycle through the keys at even spacing, with a smooth (Catmull-Rom) path
// through every key, so the motion never stops.
Pose cycle(std::span<const Pose> keys, CGFloat phase);

// Bones in a tree; each sits at an offset in its parent's frame and turns about its own start.
class Rig {
public:
    struct Joint {
        CGPoint at;
        CGFloat angle = 0;
        // A point given in the joint's frame (x along the bone), in sheet pixels.
        CGPoint map(CGPoint local) const;
        CGPoint along(CGFloat x, CGFloat y = 0) const { return map({x, y}); }
    };
    // Adds a bone and returns its index; the parent is -1 for the root.
    int bone(int parent, CGPoint offset, CGFloat rest = 0);
    size_t size() const { return bones.size(); }
    // Every joint for the angles (one per bone, the first ones of the pose), the root at `root`.
    std::vector<Joint> solve(std::span<const CGFloat> angles, CGPoint root, CGFloat turn = 0) const;

private:
    struct Bone {
        int parent;
        CGPoint offset;
        CGFloat rest;
    };
    std::vector<Bone> bones;
};

} // namespace kestrove::artwork
