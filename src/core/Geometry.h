/*
 * Small value types with no shared state. Rectangle methods read edges through minX, maxX and
 * their vertical twins, so a negative size works without being normalised first. An infinite
 * origin marks the null rectangle, which intersection returns for "no overlap" and unionWith
 * treats as "nothing yet".
 */
#pragma once
// Plain geometry records: points, sizes, vectors and rectangles of doubles.
#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrove {

using CGFloat = double;

struct CGVector {
    CGFloat dx = 0;
    CGFloat dy = 0;
    friend bool operator==(const CGVector&, const CGVector&) = default;
};

// Points and vectors are kept apart: a point moves by a vector, and subtracting two points gives
// the vector between them, while adding two points does not compile.
struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
    CGPoint operator+(CGVector v) const { return {x + v.dx, y + v.dy}; }
    CGPoint operator-(CGVector v) const { return {x - v.dx, y - v.dy}; }
    CGVector operator-(CGPoint o) const { return {x - o.x, y - o.y}; }
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

inline CGVector operator*(CGVector v, CGFloat k) {
    return {v.dx * k, v.dy * k};
}
inline CGVector operator*(CGFloat k, CGVector v) {
    return {v.dx * k, v.dy * k};
}
inline CGVector operator+(CGVector a, CGVector b) {
    return {a.dx + b.dx, a.dy + b.dy};
}
inline CGVector operator-(CGVector a, CGVector b) {
    return {a.dx - b.dx, a.dy - b.dy};
}
inline CGFloat length(CGVector v) {
    return std::hypot(v.dx, v.dy);
}
inline CGFloat distance(CGPoint a, CGPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A rectangle with an origin and a size; a negative size is allowed and normalised by `standardized`.
struct CGRect {
    CGPoint origin;
    CGSize size;

    CGRect() = default;
    CGRect(CGPoint o, CGSize s) : origin(o), size(s) {}
    CGRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) : origin{x, y}, size{w, h} {}
    static CGRect null() {
        constexpr CGFloat inf = std::numeric_limits<CGFloat>::infinity();
        return CGRect(inf, inf, 0, 0);
    }
    // Compares the stored fields, not the area covered: (10, 0, -10, 5) and (0, 0, 10, 5) span the
    // same region yet differ. Standardise both sides first to compare regions.
    friend bool operator==(const CGRect&, const CGRect&) = default;

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    CGFloat width() const { return std::abs(size.width); }
    CGFloat height() const { return std::abs(size.height); }
    CGFloat minX() const { return std::min(origin.x, origin.x + size.width); }
    CGFloat maxX() const { return std::max(origin.x, origin.x + size.width); }
    // Uses the signed width, which is right for negative sizes too: origin 10 and width -4 give 8,
    // halfway between 6 and 10.
    CGFloat midX() const { return origin.x + size.width / 2; }
    CGFloat minY() const { return std::min(origin.y, origin.y + size.height); }
    CGFloat maxY() const { return std::max(origin.y, origin.y + size.height); }
    CGFloat midY() const { return origin.y + size.height / 2; }
    CGPoint mid() const { return {midX(), midY()}; }

    // Broader than isNull: a rectangle of zero width or height is empty but keeps its position.
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    CGRect standardized() const {
        if (isNull()) return *this;
        return CGRect(minX(), minY(), width(), height());
    }
    // Half-open: the maximum edges are outside, as for window rectangles.
    bool contains(CGPoint p) const {
        if (isEmpty()) return false;
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // Shared edges count as inside here, unlike for a point. An empty rectangle is contained in
    // nothing.
    bool contains(const CGRect& r) const {
        if (isEmpty() || r.isEmpty()) return false;
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    bool intersects(const CGRect& r) const { return !intersection(r).isNull(); }
    // The overlap; the null rectangle when the two do not overlap with positive area.
    CGRect intersection(const CGRect& r) const {
        if (isEmpty() || r.isEmpty()) return null();
        CGFloat x0 = std::max(minX(), r.minX()), x1 = std::min(maxX(), r.maxX());
        CGFloat y0 = std::max(minY(), r.minY()), y1 = std::min(maxY(), r.maxY());
        // Touching edges are no overlap: 0…10 against 10…20 gives x0 = x1 = 10, hence null. The
        // negated comparisons also turn a NaN bound into null.
        if (!(x1 > x0) || !(y1 > y0)) return null();
        return CGRect(x0, y0, x1 - x0, y1 - y0);
    }
    CGRect unionWith(const CGRect& r) const {
        // Only null is neutral here. An empty rectangle still stretches the result: a default one
        // joined with (5, 5, 5, 5) gives (0, 0, 10, 10), so start an accumulation from null().
        if (isNull()) return r.standardized();
        if (r.isNull()) return standardized();
        CGFloat x0 = std::min(minX(), r.minX()), x1 = std::max(maxX(), r.maxX());
        CGFloat y0 = std::min(minY(), r.minY()), y1 = std::max(maxY(), r.maxY());
        return CGRect(x0, y0, x1 - x0, y1 - y0);
    }
    // Negative insets grow the rectangle; an inset past the middle gives the null rectangle.
    CGRect insetBy(CGFloat dx, CGFloat dy) const {
        if (isNull()) return *this;
        CGRect s = standardized();
        CGFloat w = s.size.width - 2 * dx, h = s.size.height - 2 * dy;
        // Exactly zero passes: a width of 10 inset by 5 leaves an empty rectangle at the middle,
        // while 6 leaves -2 and gives null.
        if (w < 0 || h < 0) return null();
        return CGRect(s.origin.x + dx, s.origin.y + dy, w, h);
    }
    CGRect offsetBy(CGFloat dx, CGFloat dy) const {
        // Returned untouched, because adding an opposite infinity would make the origin NaN and
        // lose the null mark. Otherwise the size keeps its sign, whereas insetBy standardises it.
        if (isNull()) return *this;
        return CGRect(origin.x + dx, origin.y + dy, size.width, size.height);
    }
    bool isFinite() const {
        return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(size.width) &&
               std::isfinite(size.height);
    }
};

// A closed range lower...upper of doubles.
struct ClosedRange {
    CGFloat lower = 0;
    CGFloat upper = 0;
    friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
    // With lower above upper nothing is contained and length() is negative; NaN is never
    // contained.
    bool contains(CGFloat v) const { return v >= lower && v <= upper; }
    CGFloat length() const { return upper - lower; }
};

inline bool isFinite(CGPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
inline CGFloat clamp01(CGFloat v) {
    return v > 0 ? (v < 1 ? v : 1) : 0;
} // NaN gives 0
// 3v² − 2v³ of v clamped to 0…1; NaN gives 0.
inline CGFloat smoothstep(CGFloat v) {
    const CGFloat e = clamp01(v);
    // For example, 0.25 gives 0.0625 × 2.5 = 0.15625, and 0.5 stays 0.5.
    return e * e * (3 - 2 * e);
}

} // namespace kestrove
