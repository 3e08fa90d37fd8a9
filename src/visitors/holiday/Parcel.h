#pragma once
// A present dropped by the sleigh, its pose, and the sleigh's sparks.
#include <cstdint>
#include <optional>
#include <string>

#include "core/Geometry.h"
#include "world/Shelf.h"

namespace kestrove {

// A placement in pose units: (lx, ly) lies at (center.x + lx u - ly v, center.y + lx v + ly u).
struct Pose {
    CGPoint center;
    CGFloat angle = 0;
    CGFloat scale = 1;
    CGFloat u = 1;
    CGFloat v = 0;
};

struct Parcel {
    std::string key;
    std::string lid;
    CGFloat scale = 1;
    bool subtle = false;
    CGFloat launchX = 0;
    CGFloat drift = 0;
    CGFloat fall = 0.1;
    CGFloat x = 0;
    CGFloat y = 0;
    std::optional<CGFloat> opened;
    std::optional<uint64_t> support;
    LedgeAnchor anchor;
    CGFloat speed = 0;
    CGFloat age = 0;
    CGFloat landed = 0;
    CGFloat tilt = 0;
    bool released = false;

    // The clickable box over the present's foot.
    CGRect box() const { return CGRect(x - 19 * scale, y, 38 * scale, 48 * scale); }
    Pose pose() const;
};

struct Spark {
    CGPoint start;
    CGPoint v;
    CGFloat life = 0;
    CGFloat radius = 0;
    std::optional<uint32_t> burst; // 0xRRGGBB of an opening spark; none for the trail
    bool still = false;
    CGFloat age = 0;
};

} // namespace kestrove
