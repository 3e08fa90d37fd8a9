/*
 * Puts the painting layer on top of Qt's raster painter. A `PaintPath` wraps a QPainterPath, and a
 * `PaintContext` owns a QImage with a QPainter open on it; its calls draw with the painter's
 * current transform and clip, and `picture` copies the pixels out as premultiplied RGBA. A context
 * whose bitmap could not be made has an inactive painter, and its painting calls then return
 * without effect. Points and rectangles that are not finite are dropped on the way in.
 */
#include "render/Paint.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kestrove {

// ---- Picture

Picture::Picture(int width, int height, std::vector<uint8_t> pixels) {
    // Width, height and pixels are set together or not at all, so the other methods can index the
    // buffer by width and height alone. A 2 x 3 picture needs exactly 24 bytes.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height) * 4) return;
    w = width;
    h = height;
    data = std::make_shared<const std::vector<uint8_t>>(std::move(pixels));
}

std::array<uint8_t, 4> Picture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return {0, 0, 0, 0};
    const uint8_t* p = data->data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

Picture Picture::cropped(int x, int y, int width, int height) const {
    // Only the part inside the picture is kept, so the result can be smaller than asked: in a
    // picture 10 wide, x -2 with width 5 gives columns 0 to 2. Nothing in common gives an empty
    // picture.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + std::max(width, 0), w), y1 = std::min(y + std::max(height, 0), h);
    if (x1 <= x0 || y1 <= y0) return {};
    const int cw = x1 - x0, ch = y1 - y0;
    std::vector<uint8_t> out(size_t(cw) * size_t(ch) * 4);
    // Copied row by row, because a source row is w pixels long and a row of the result only cw.
    for (int row = 0; row < ch; ++row)
        std::memcpy(out.data() + size_t(row) * size_t(cw) * 4,
                    data->data() + (size_t(y0 + row) * size_t(w) + size_t(x0)) * 4, size_t(cw) * 4);
    return Picture(cw, ch, std::move(out));
}

// ---- PaintPath

struct PaintPath::Impl {
    QPainterPath path;
};

namespace {
QPointF qp(CGPoint p) {
    return {p.x, p.y};
}
QRectF qr(CGRect r) {
    // A negative width or height becomes the same area with a positive one, which Qt's shapes
    // expect.
    r = r.standardized();
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}
Qt::PenCapStyle qcap(LineCap c) {
    switch (c) {
    case LineCap::butt:
        return Qt::FlatCap;
    case LineCap::round:
        return Qt::RoundCap;
    case LineCap::square:
        return Qt::SquareCap;
    }
    // Reached only by a value outside the enum.
    return Qt::RoundCap;
}
Qt::PenJoinStyle qjoin(LineJoin j) {
    switch (j) {
    case LineJoin::miter:
        return Qt::MiterJoin;
    case LineJoin::round:
        return Qt::RoundJoin;
    case LineJoin::bevel:
        return Qt::BevelJoin;
    }
    return Qt::RoundJoin;
}
QColor qcolor(const RGBA& c) {
    QColor q;
    // An alpha outside 0 to 1 would be refused by Qt, and one slightly over can come out of colour
    // arithmetic.
    q.setRgbF(std::clamp(c.r(), 0.f, 1.f), std::clamp(c.g(), 0.f, 1.f), std::clamp(c.b(), 0.f, 1.f),
              std::clamp(c.a(), 0.f, 1.f));
    return q;
}
// Guards the path calls, where one NaN or infinite coordinate would spoil the bounds of the whole
// path. A point that fails is skipped, so after a skipped `moveTo` the next `lineTo` goes on from
// the point before.
bool finite(CGPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
} // namespace

PaintPath::PaintPath() : impl(std::make_unique<Impl>()) {}
PaintPath::~PaintPath() = default;
// Each path owns its own Impl, so changing a copy leaves the original alone.
PaintPath::PaintPath(const PaintPath& o) : impl(std::make_unique<Impl>(*o.impl)) {}
PaintPath& PaintPath::operator=(const PaintPath& o) {
    if (this != &o) *impl = *o.impl;
    return *this;
}
PaintPath::PaintPath(PaintPath&& o) noexcept : impl(std::move(o.impl)) {
    // The methods use `impl` without a check, so the path moved from gets a new empty one and can
    // still be used.
    o.impl = std::make_unique<Impl>();
}
PaintPath& PaintPath::operator=(PaintPath&& o) noexcept {
    // After a move assignment the source holds this path's former shape; it is not emptied.
    std::swap(impl, o.impl);
    return *this;
}

void PaintPath::moveTo(CGPoint p) {
    if (finite(p)) impl->path.moveTo(qp(p));
}
void PaintPath::lineTo(CGPoint p) {
    if (finite(p)) impl->path.lineTo(qp(p));
}
void PaintPath::quadTo(CGPoint c, CGPoint p) {
    if (finite(c) && finite(p)) impl->path.quadTo(qp(c), qp(p));
}
void PaintPath::cubicTo(CGPoint c1, CGPoint c2, CGPoint p) {
    if (finite(c1) && finite(c2) && finite(p)) impl->path.cubicTo(qp(c1), qp(c2), qp(p));
}
void PaintPath::close() {
    impl->path.closeSubpath();
}
void PaintPath::addRect(CGRect r) {
    if (r.isFinite()) impl->path.addRect(qr(r));
}
void PaintPath::addEllipse(CGRect r) {
    if (r.isFinite()) impl->path.addEllipse(qr(r));
}
void PaintPath::addRoundedRect(CGRect r, CGFloat radius) {
    if (r.isFinite() && std::isfinite(radius)) impl->path.addRoundedRect(qr(r), radius, radius);
}
void PaintPath::addPath(const PaintPath& other) {
    impl->path.addPath(other.impl->path);
}

PaintPath PaintPath::polyline(std::span<const CGFloat> xy, bool closed) {
    PaintPath p;
    // Numbers are taken in pairs, and an odd one at the end is ignored: {0, 0, 5, 0, 5} gives the
    // two points (0, 0) and (5, 0). Fewer than two numbers give an empty path.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        if (i == 0)
            p.moveTo({xy[0], xy[1]});
        else
            p.lineTo({xy[i], xy[i + 1]});
    }
    if (closed && !p.isEmpty()) p.close();
    return p;
}

bool PaintPath::isEmpty() const {
    // Counts elements instead of asking Qt's own isEmpty, which also calls a path with a single
    // move empty. Here such a path is not empty.
    return impl->path.elementCount() == 0;
}

int PaintPath::elementCount() const {
    int n = 0;
    const QPainterPath& q = impl->path;
    // Qt stores a curve as three elements, one that starts it and two of data; skipping the data
    // counts it once. A move, a line and a cubic are five elements in Qt and 3 here. A quadratic
    // is stored as a cubic, so it counts as one too.
    for (int i = 0; i < q.elementCount(); ++i)
        if (q.elementAt(i).type != QPainterPath::CurveToDataElement) ++n;
    return n;
}

CGRect PaintPath::bounds() const {
    // Qt would give a zero rectangle at the origin, which could be taken for real bounds.
    if (isEmpty()) return CGRect::null();
    QRectF b = impl->path.boundingRect();
    return CGRect(b.x(), b.y(), b.width(), b.height());
}

// Decided by the fill rule stored in the path, not by one given to `fill`: Qt's default is
// odd-even, and `stroked` sets winding.
bool PaintPath::contains(CGPoint p) const {
    return impl->path.contains(qp(p));
}

// Like the two operations below, this treats both paths as areas, with open subpaths taken as
// closed.
PaintPath PaintPath::united(const PaintPath& other) const {
    PaintPath r;
    r.impl->path = impl->path.united(other.impl->path);
    return r;
}
PaintPath PaintPath::subtracted(const PaintPath& other) const {
    PaintPath r;
    r.impl->path = impl->path.subtracted(other.impl->path);
    return r;
}
PaintPath PaintPath::intersected(const PaintPath& other) const {
    PaintPath r;
    r.impl->path = impl->path.intersected(other.impl->path);
    return r;
}
PaintPath PaintPath::translated(CGFloat dx, CGFloat dy) const {
    PaintPath r;
    r.impl->path = impl->path.translated(dx, dy);
    return r;
}
PaintPath PaintPath::stroked(CGFloat width, LineCap cap, LineJoin join) const {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(qcap(cap));
    s.setJoinStyle(qjoin(join));
    PaintPath r;
    r.impl->path = s.createStroke(impl->path);
    // The outline overlaps itself where the line crosses or turns sharply, and the odd-even rule
    // would leave holes there. `fill` and `clip` put their own rule in place of this one.
    r.impl->path.setFillRule(Qt::WindingFill);
    return r;
}

// ---- Gradient

Gradient Gradient::even(std::span<const RGBA> colors) {
    Gradient g;
    const size_t n = colors.size();
    // Three colours sit at 0, 0.5 and 1; a single one sits at 0 instead of dividing by zero.
    for (size_t i = 0; i < n; ++i) g.stops.push_back({n > 1 ? CGFloat(i) / CGFloat(n - 1) : 0, colors[i]});
    return g;
}

// ---- PaintContext

struct PaintContext::Impl {
    // Declared before the painter, so that it is destroyed after it: a QPainter must not outlive
    // the image it paints on.
    QImage image;
    QPainter painter;
    LineCap cap = LineCap::round;
    LineJoin join = LineJoin::round;
    // Cap and join are kept here and put on a pen only when stroking, so the painter's own save
    // does not cover them. This stack must stay as deep as the painter's.
    std::vector<std::pair<LineCap, LineJoin>> saved;

    QPen pen(const RGBA& c, CGFloat width) const {
        QPen p(qcolor(c));
        p.setWidthF(width);
        p.setCapStyle(qcap(cap));
        p.setJoinStyle(qjoin(join));
        return p;
    }
    // A polygon in drawing coordinates that covers the whole bitmap.
    QPolygonF cover() const {
        // Fails when the transform cannot be inverted, as after a scale by 0; the empty polygon
        // then leaves nothing to fill.
        bool ok = false;
        QTransform inv = painter.transform().inverted(&ok);
        if (!ok) return {};
        // One pixel larger on each side, which keeps the polygon's soft edge off the bitmap. For
        // 48 x 48 pixels at scale 3 it runs from -1/3 to 49/3 on both axes.
        return inv.map(QPolygonF(QRectF(-1, -1, image.width() + 2, image.height() + 2)));
    }
    static void setStops(QGradient& q, const Gradient& g) {
        QGradientStops stops;
        // Locations are brought into the 0 to 1 that Qt accepts, so a stop at 1.2 moves to 1; one
        // that is not finite is left out.
        for (const GradientStop& s : g.stops) {
            if (!std::isfinite(s.location)) continue;
            stops.append({std::clamp(s.location, 0.0, 1.0), qcolor(s.color)});
        }
        // Qt wants the stops in rising order. The sort is stable because two stops at one location
        // make a hard edge, and swapping them would swap its colours.
        std::stable_sort(stops.begin(), stops.end(),
                         [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
        q.setStops(stops);
    }
};

PaintContext::PaintContext(int width, int height) : impl(std::make_unique<Impl>()) {
    // Returning early leaves the painter inactive, which is what `isValid` reports.
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) return;
    impl->image = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (impl->image.isNull()) return;
    // A new QImage holds undefined pixels until it is filled.
    impl->image.fill(Qt::transparent);
    if (!impl->painter.begin(&impl->image)) {
        // Dropped so that `width`, `height` and `picture` agree with `isValid` that there is no
        // bitmap.
        impl->image = QImage();
        return;
    }
    impl->painter.setRenderHint(QPainter::Antialiasing, true);
    impl->painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    impl->painter.setPen(Qt::NoPen);
}

PaintContext::~PaintContext() {
    if (impl->painter.isActive()) impl->painter.end();
}

bool PaintContext::isValid() const {
    return impl->painter.isActive();
}
int PaintContext::width() const {
    return impl->image.width();
}
int PaintContext::height() const {
    return impl->image.height();
}

void PaintContext::save() {
    if (!isValid()) return;
    impl->painter.save();
    impl->saved.emplace_back(impl->cap, impl->join);
}
void PaintContext::restore() {
    // A restore without a matching save is ignored, which keeps both stacks in step.
    if (!isValid() || impl->saved.empty()) return;
    impl->painter.restore();
    std::tie(impl->cap, impl->join) = impl->saved.back();
    impl->saved.pop_back();
}
void PaintContext::translate(CGFloat dx, CGFloat dy) {
    // A value that is not finite would stay in the transform and spoil all that is drawn until the
    // next restore; `scale` and `rotate` refuse it too.
    if (isValid() && std::isfinite(dx) && std::isfinite(dy)) impl->painter.translate(dx, dy);
}
void PaintContext::scale(CGFloat sx, CGFloat sy) {
    if (isValid() && std::isfinite(sx) && std::isfinite(sy)) impl->painter.scale(sx, sy);
}
void PaintContext::rotate(CGFloat radians) {
    // Qt turns by degrees: pi / 2 becomes 90.
    if (isValid() && std::isfinite(radians)) impl->painter.rotate(radians * 180 / M_PI);
}
void PaintContext::setLineCap(LineCap cap) {
    impl->cap = cap;
}
void PaintContext::setLineJoin(LineJoin join) {
    impl->join = join;
}

void PaintContext::fill(const PaintPath& path, const RGBA& color, FillRule rule) {
    if (!isValid()) return;
    // The rule belongs to this call, so it is set on a copy and the caller's path keeps its own.
    QPainterPath p = path.impl->path;
    p.setFillRule(rule == FillRule::nonZero ? Qt::WindingFill : Qt::OddEvenFill);
    impl->painter.fillPath(p, qcolor(color));
}

void PaintContext::stroke(const PaintPath& path, const RGBA& color, CGFloat width) {
    // Qt draws a pen of width 0 as a line one pixel wide, so such widths are turned away here.
    // Written as a negation, the test stops NaN as well.
    if (!isValid() || !(width > 0)) return;
    impl->painter.strokePath(path.impl->path, impl->pen(color, width));
}

void PaintContext::fillRect(CGRect r, const RGBA& color) {
    // Going through a path brings its checks along: a negative size is turned round, and a
    // rectangle that is not finite paints nothing.
    PaintPath p;
    p.addRect(r);
    fill(p, color);
}

void PaintContext::fillEllipse(CGRect r, const RGBA& color) {
    PaintPath p;
    p.addEllipse(r);
    fill(p, color);
}

void PaintContext::clip(const PaintPath& path, FillRule rule) {
    if (!isValid()) return;
    QPainterPath p = path.impl->path;
    p.setFillRule(rule == FillRule::nonZero ? Qt::WindingFill : Qt::OddEvenFill);
    // Intersecting can only narrow the clip; to widen it again, save before and restore after.
    impl->painter.setClipPath(p, Qt::IntersectClip);
}

void PaintContext::linearGradient(const Gradient& g, CGPoint start, CGPoint end, Extend extend) {
    if (!isValid() || g.stops.empty() || !finite(start) || !finite(end)) return;
    const QPolygonF cover = impl->cover();
    if (cover.isEmpty()) return;
    QLinearGradient q(qp(start), qp(end));
    Impl::setStops(q, g);
    // Padding carries the end colours on without limit, so it is the area filled that decides
    // whether they show before start and after end.
    q.setSpread(QGradient::PadSpread);
    // Limit the fill to the band between the lines through start and end, across the gradient.
    const CGFloat dx = end.x - start.x, dy = end.y - start.y, len = std::hypot(dx, dy);
    QPainterPath area;
    area.addPolygon(cover);
    area.closeSubpath();
    // With both ends extended the whole cover is filled and no band is needed.
    if (len > 0 && (!extend.before || !extend.after)) {
        const QRectF b = cover.boundingRect();
        // Farther than any corner of the cover is from start, since a corner lies at most half the
        // diagonal from the centre. The band's open sides therefore fall outside the bitmap.
        const CGFloat far = std::hypot(b.width(), b.height()) +
                            std::hypot(b.center().x() - start.x, b.center().y() - start.y) + len;
        const CGFloat ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
        // Distances along the gradient from start. From (0, 0) to (10, 0) with neither end
        // extended, the band spans x 0 to 10; extending only the end moves its right side to 10 +
        // far.
        const CGFloat a0 = extend.before ? -far : 0, a1 = extend.after ? len + far : len;
        QPolygonF band;
        auto at = [&](CGFloat along, CGFloat across) {
            return QPointF(start.x + ux * along + nx * across, start.y + uy * along + ny * across);
        };
        band << at(a0, -far) << at(a1, -far) << at(a1, far) << at(a0, far);
        QPainterPath bandPath;
        bandPath.addPolygon(band);
        bandPath.closeSubpath();
        area = area.intersected(bandPath);
    } else if (!(len > 0)) {
        return; // a gradient without a direction paints nothing
    }
    impl->painter.fillPath(area, QBrush(q));
}

void PaintContext::radialGradient(const Gradient& g, CGPoint centre, CGFloat startRadius, CGFloat endRadius,
                                  Extend extend) {
    // The negated comparisons also refuse NaN radii. Equal radii are refused too, as they leave no
    // ring for the colours to run across.
    if (!isValid() || g.stops.empty() || !finite(centre) || !(endRadius > 0) || !std::isfinite(endRadius) ||
        !(startRadius >= 0) || !(startRadius < endRadius))
        return;
    // Stop 0 lies on the start circle and stop 1 on the end circle: with radii 2 and 10, location
    // 0.5 falls at radius 6.
    QRadialGradient q(qp(centre), endRadius, qp(centre), startRadius);
    Impl::setStops(q, g);
    q.setSpread(QGradient::PadSpread);
    QPainterPath area;
    // Extended outwards, the last colour runs on to the bitmap's edges; otherwise the painting
    // ends at the outer circle.
    if (extend.after) {
        area.addPolygon(impl->cover());
        area.closeSubpath();
    } else {
        area.addEllipse(qp(centre), endRadius, endRadius);
    }
    // Without extension inwards the start circle is cut out, so what was painted there stays
    // visible. A start radius of 0 has nothing to cut.
    if (!extend.before && startRadius > 0) {
        QPainterPath inner;
        inner.addEllipse(qp(centre), startRadius, startRadius);
        area = area.subtracted(inner);
    }
    impl->painter.fillPath(area, QBrush(q));
}

void PaintContext::drawImage(const Picture& picture, CGPoint at) {
    if (!isValid() || picture.isEmpty() || !finite(at)) return;
    // Wraps the picture's bytes without copying them, so it must not be used after this call. The
    // row length is given because Qt would otherwise assume its own alignment.
    const QImage src(picture.bytes(), picture.width(), picture.height(), picture.width() * 4,
                     QImage::Format_RGBA8888_Premultiplied);
    // Only the painter's state is saved, as cap and join do not change here.
    impl->painter.save();
    impl->painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    impl->painter.drawImage(qp(at), src);
    impl->painter.restore();
}

Picture PaintContext::picture() const {
    if (impl->image.isNull()) return {};
    const QImage& img = impl->image;
    const int w = img.width(), h = img.height();
    // A copy, so later painting does not alter a picture already taken. The image has the byte
    // order and premultiplied alpha that `drawImage` expects of a picture, so rows are copied as
    // they are.
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + size_t(y) * size_t(w) * 4, img.constScanLine(y), size_t(w) * 4);
    return Picture(w, h, std::move(out));
}

} // namespace kestrove
