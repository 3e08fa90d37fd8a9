#pragma once
// A present dropped by the sleigh, its pose, and the sleigh's sparks.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/Geometry.h"
#include "world/Shelf.h"

namespace kestrove {

// A placement in pose units: (lx, ly) lies at (center.x + lx u - ly v, center.y + lx v + ly u).
struct Pose {
    CGPoint center;
    CGFloat angle = 0;
    CGFloat scale = 1;
    CGFloat u = 1; // cos(angle) x scale
    CGFloat v = 0; // sin(angle) x scale

    static Pose make(CGPoint center, CGFloat angle, CGFloat scale);
    CGPoint point(CGFloat lx, CGFloat ly) const {
        return {center.x + lx * u - ly * v, center.y + lx * v + ly * u};
    }
};

struct Parcel {
    std::string_view key; // the box sprite, a key of static storage
    std::string_view lid; // the lid sprite, a key of static storage
    CGFloat scale = 1;
    bool subtle = false;
    CGFloat launchX = 0;
    CGFloat drift = 0; // landing x - launchX
    CGFloat fall = 0.1;
    CGFloat x = 0; // bottom centre of the box
    CGFloat y = 0;
    std::optional<CGFloat> opened;   // seconds since opening
    std::optional<uint64_t> support; // the shelf it rests on
    LedgeAnchor anchor;              // that shelf when last seen
    CGFloat speed = 0;               // downward, while falling
    CGFloat age = 0;                 // since release, not counted after opening
    CGFloat landed = 0;              // since it came to rest
    CGFloat tilt = 0;
    bool released = false; // lost its shelf: falls straight down

    // The box over the present's foot, 38 x 48 times its scale.
    CGRect box() const { return CGRect(x - 19 * scale, y, 38 * scale, 48 * scale); }
    // How high the present hops just after it came to rest.
    CGFloat hop() const;
    Pose pose() const;
};

struct Spark {
    CGPoint start;
    CGPoint v; // points per second
    CGFloat life = 0;
    CGFloat radius = 0;
    std::optional<uint32_t> burst; // 0xRRGGBB of an opening spark; none for the trail
    bool still = false;
    CGFloat age = 0;
};

} // namespace kestrove
