#pragma once
// The painting layer for sprites: paths, fills, strokes, gradients and clipping into premultiplied RGBA
// bitmaps with y pointing down, anti-aliased. This header is free of Qt; the implementation paints with
// QPainter.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/Geometry.h"
#include "render/RGBA.h"

namespace kestrove {

// A 0xRRGGBB colour with an alpha.
constexpr RGBA rgbHex(uint32_t rgb, float alpha = 1) {
    return RGBA::rgb8(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff), alpha);
}

// An immutable bitmap: premultiplied RGBA bytes (red, green, blue, alpha), rows from the top, 4 x width bytes
// per row. Copies share the pixels.
class Picture {
public:
    Picture() = default;
    // Takes `pixels` of exactly 4 x width x height bytes; anything else gives an empty picture.
    Picture(int width, int height, std::vector<uint8_t> pixels);

    int width() const { return w; }
    int height() const { return h; }
    bool isEmpty() const { return w <= 0 || h <= 0; }
    const uint8_t* bytes() const { return data ? data->data() : nullptr; }
    // The premultiplied pixel at column x, row y from the top; all zero outside the picture.
    std::array<uint8_t, 4> pixel(int x, int y) const;
    // The part inside the rectangle (x, y, width, height), cut to the picture's bounds.
    Picture cropped(int x, int y, int width, int height) const;

private:
    int w = 0;
    int h = 0;
    std::shared_ptr<const std::vector<uint8_t>> data;
};

enum class FillRule { nonZero, evenOdd };
enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

// A path of lines, quadratic and cubic curves, in the coordinates it is drawn in.
class PaintPath {
public:
    PaintPath();
    ~PaintPath();
    PaintPath(const PaintPath&);
    PaintPath& operator=(const PaintPath&);
    PaintPath(PaintPath&&) noexcept;
    PaintPath& operator=(PaintPath&&) noexcept;

    void moveTo(CGPoint p);
    void lineTo(CGPoint p);
    void quadTo(CGPoint control, CGPoint p);
    void cubicTo(CGPoint control1, CGPoint control2, CGPoint p);
    void close();
    void addRect(CGRect r);
    void addEllipse(CGRect r);
    void addRoundedRect(CGRect r, CGFloat radius);
    void addPath(const PaintPath& other);

    // A polyline through x0, y0, x1, y1, ... (a trailing odd number is ignored), closed when asked.
    static PaintPath polyline(std::span<const CGFloat> xy, bool closed);

    bool isEmpty() const;
    // Number of elements: a start point counts one, a line one, a curve one.
    int elementCount() const;
    // The exact bounds of the drawn shape (curves included, control points not); null when empty.
    CGRect bounds() const;
    bool contains(CGPoint p) const;

    // Area operations; curves may be flattened.
    PaintPath united(const PaintPath& other) const;
    PaintPath subtracted(const PaintPath& other) const;
    PaintPath intersected(const PaintPath& other) const;
    PaintPath translated(CGFloat dx, CGFloat dy) const;
    // The outline of this path stroked at `width` (what a stroke would cover), as a fillable area.
    PaintPath stroked(CGFloat width, LineCap cap = LineCap::round, LineJoin join = LineJoin::round) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    friend class PaintContext;
};

struct GradientStop {
    CGFloat location = 0;
    RGBA color;
};

// Colour stops along a gradient, locations 0 to 1.
struct Gradient {
    std::vector<GradientStop> stops;
    // The colours at even spacing from 0 to 1.
    static Gradient even(std::span<const RGBA> colors);
};

// Whether a gradient also paints before its start and after its end.
struct Extend {
    bool before = false;
    bool after = false;
};

// A bitmap being painted: width x height pixels, cleared, (0, 0) at the top left, y down, anti-aliased,
// round caps and joins until changed. Invalid (and every call ignored) when the bitmap cannot be made.
class PaintContext {
public:
    PaintContext(int width, int height);
    ~PaintContext();
    PaintContext(const PaintContext&) = delete;
    PaintContext& operator=(const PaintContext&) = delete;

    // The largest side a painted bitmap may have.
    static constexpr int maxSide = 8192;

    bool isValid() const;
    int width() const;
    int height() const;

    // Transform, clip, line cap and join are saved and restored together.
    void save();
    void restore();
    void translate(CGFloat dx, CGFloat dy);
    void scale(CGFloat sx, CGFloat sy);
    void rotate(CGFloat radians);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);

    void fill(const PaintPath& path, const RGBA& color, FillRule rule = FillRule::nonZero);
    void stroke(const PaintPath& path, const RGBA& color, CGFloat width);
    void fillRect(CGRect r, const RGBA& color);
    void fillEllipse(CGRect r, const RGBA& color);
    // Narrows the clip to the inside of the path.
    void clip(const PaintPath& path, FillRule rule = FillRule::nonZero);
    // Fills the clip with a gradient along the line from `start` to `end`.
    void linearGradient(const Gradient& g, CGPoint start, CGPoint end, Extend extend = {});
    // Fills the clip with a gradient between two circles around one centre.
    void radialGradient(const Gradient& g, CGPoint centre, CGFloat startRadius, CGFloat endRadius,
                        Extend extend = {});
    // Draws a picture at its own size with its top-left at `at`, without interpolation.
    void drawImage(const Picture& picture, CGPoint at);

    // The pixels painted so far.
    Picture picture() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace kestrove
