#pragma once
// The painting seam of the frost: white gradients, round-capped lines, discs and rectangles over a grey
// bitmap of mask cells. The frost's shapes are worked out by its painters in plain C++; a brush only
// paints them. `FrostBitmap` paints with the sprite painting layer; tests record the calls instead.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/Geometry.h"

namespace kestrove {

// A line from a to b.
struct FrostLine {
    CGPoint a, b;
};

// A drawing frame: local points are turned by `angle` and moved to `origin`.
struct FrostFrame {
    CGPoint origin;
    CGFloat angle = 0;

    CGPoint apply(CGPoint p) const {
        const CGFloat c = std::cos(angle), s = std::sin(angle);
        return {origin.x + p.x * c - p.y * s, origin.y + p.x * s + p.y * c};
    }
    // This frame moved to the local point `to` and turned further by `by`.
    FrostFrame then(CGPoint to, CGFloat by) const { return {apply(to), angle + by}; }
};

class FrostBrush {
public:
    virtual ~FrostBrush() = default;
    // White along the line from `from` to `to`, through evenly spaced stops of these alphas; nothing is
    // painted before `from` or after `to`.
    virtual void gradient(CGPoint from, CGPoint to, std::span<const CGFloat> alphas) = 0;
    // White lines of one width with round caps, painted together as one shape.
    virtual void lines(std::span<const FrostLine> lines, CGFloat width, CGFloat alpha) = 0;
    virtual void disc(CGPoint centre, CGFloat radius, CGFloat alpha) = 0;
    virtual void rect(CGRect r, CGFloat alpha) = 0;
};

// A grey bitmap of width x height cells, each starting at `fill`, that the brush paints white over.
class FrostBitmap final : public FrostBrush {
public:
    FrostBitmap(int width, int height, uint8_t fill);
    ~FrostBitmap() override;
    FrostBitmap(const FrostBitmap&) = delete;
    FrostBitmap& operator=(const FrostBitmap&) = delete;

    void gradient(CGPoint from, CGPoint to, std::span<const CGFloat> alphas) override;
    void lines(std::span<const FrostLine> lines, CGFloat width, CGFloat alpha) override;
    void disc(CGPoint centre, CGFloat radius, CGFloat alpha) override;
    void rect(CGRect r, CGFloat alpha) override;

    // The painted cells, width x height, row r holding the cells at y from r to r + 1. A bitmap too large
    // to paint keeps its fill.
    std::vector<uint8_t> grey() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kestrove
