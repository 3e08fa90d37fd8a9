/*
 * Keeps a grey mask as an opaque picture: the constructor paints the starting grey, the brush
 * calls lay white over it through the sprite painting context, and `grey` reads one channel back.
 * White over an opaque ground leaves it opaque, which that reading depends on. When the context
 * refuses the size, painting does nothing and `grey` gives the starting value for each cell.
 */
#include "render/FrostBrush.h"

#include "render/Paint.h"

namespace kestrove {

struct FrostBitmap::Impl {
    Impl(int w, int h) : width(w), height(h), context(w, h) {}
    int width, height;
    uint8_t fill = 0;
    PaintContext context;
};

FrostBitmap::FrostBitmap(int width, int height, uint8_t fill)
    : impl_(std::make_unique<Impl>(std::max(width, 0), std::max(height, 0))) {
    impl_->fill = fill;
    const float g = float(fill) / 255.f;
    impl_->context.fillRect(CGRect(0, 0, width, height), RGBA(g, g, g, 1));
}

FrostBitmap::~FrostBitmap() = default;

void FrostBitmap::gradient(CGPoint from, CGPoint to, std::span<const CGFloat> alphas) {
    Gradient g;
    const size_t n = alphas.size();
    // Three alphas land at 0, 0.5 and 1; a single one sits at 0, which also avoids a division by
    // zero.
    for (size_t i = 0; i < n; ++i)
        g.stops.push_back({n > 1 ? CGFloat(i) / CGFloat(n - 1) : 0, RGBA(1, 1, 1, float(alphas[i]))});
    impl_->context.linearGradient(g, from, to, Extend{false, false});
}

void FrostBitmap::lines(std::span<const FrostLine> lines, CGFloat width, CGFloat alpha) {
    if (lines.empty()) return;
    // One path stroked once, so lines of alpha 0.5 that cross leave 0.5 where they meet and not
    // 0.75.
    PaintPath path;
    for (const FrostLine& l : lines) {
        path.moveTo(l.a);
        path.lineTo(l.b);
    }
    impl_->context.setLineCap(LineCap::round);
    impl_->context.stroke(path, RGBA(1, 1, 1, float(alpha)), width);
}

void FrostBitmap::disc(CGPoint c, CGFloat r, CGFloat alpha) {
    impl_->context.fillEllipse(CGRect(c.x - r, c.y - r, 2 * r, 2 * r), RGBA(1, 1, 1, float(alpha)));
}

void FrostBitmap::rect(CGRect r, CGFloat alpha) {
    impl_->context.fillRect(r, RGBA(1, 1, 1, float(alpha)));
}

std::vector<uint8_t> FrostBitmap::grey() const {
    const size_t w = size_t(impl_->width), h = size_t(impl_->height);
    // Filled beforehand, as this is the result when the picture is empty or has another size.
    std::vector<uint8_t> out(w * h, impl_->fill);
    const Picture picture = impl_->context.picture();
    if (picture.isEmpty() || size_t(picture.width()) != w || size_t(picture.height()) != h) return out;
    const uint8_t* bytes = picture.bytes();
    for (size_t i = 0; i < w * h; ++i) out[i] = bytes[4 * i]; // opaque: the red channel is the grey
    return out;
}

} // namespace kestrove
