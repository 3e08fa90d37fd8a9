/*
 * Tints one or two mask images and paints them fitted into the item's box. Setting the name
 * fetches both masks from the artwork; painting hands them, with the mode and colours, to a static
 * routine that works from its arguments alone, so it can also be called without an item. Each
 * setter returns early on an equal value and otherwise emits the one change signal, which the
 * constructor ties to a repaint.
 */
#include "ui/VellSymbol.h"

#include <QLinearGradient>
#include <cmath>

#include "ui/VellArtwork.h"

namespace kestrove {
namespace {

QColor mixedWithWhite(const QColor& c, double share) {
    // Each channel goes `share` of the way to 1 and alpha stays: with 0.25, a channel of 0.2
    // becomes 0.2 + 0.8 × 0.25 = 0.4.
    return QColor::fromRgbF(float(c.redF() + (1 - c.redF()) * share),
                            float(c.greenF() + (1 - c.greenF()) * share),
                            float(c.blueF() + (1 - c.blueF()) * share), c.alphaF());
}

// One mask scaled to `pixels` and filled with `brush`.
QImage layer(const QImage& mask, const QSize& pixels, const QBrush& brush) {
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), pixels), mask);
    // SourceIn keeps the brush only where the mask is already drawn, weighted by its alpha, so the
    // mask must come first and its own colour drops out.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), brush);
    return out;
}

} // namespace

VellSymbol::VellSymbol(QQuickItem* parent) : VellPaintedItem(parent) {
    connect(this, &VellSymbol::symbolChanged, this, [this] { update(); });
}

void VellSymbol::draw(QPainter& p, const QRectF& box, const QImage& first, const QImage& second, Mode mode,
                      const QColor& color, const QColor& secondary, double k) {
    if (first.isNull() || box.width() <= 0 || box.height() <= 0) return;
    // Fitted, keeping the mask's aspect, centred.
    const double scale = std::min(box.width() / first.width(), box.height() / first.height());
    const QSizeF size(first.width() * scale, first.height() * scale);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                        size.width(), size.height());
    // Rounded up to device pixels and at least 1, since a QImage with a zero side is null and
    // can't be painted on.
    const QSize pixels(std::max(1, int(std::ceil(target.width() * k))),
                       std::max(1, int(std::ceil(target.height() * k))));
    QBrush one(color), two(secondary);
    if (mode == Gradient) {
        QLinearGradient g(0, 0, 0, pixels.height());
        g.setColorAt(0, mixedWithWhite(color, 0.25));
        g.setColorAt(1, color);
        one = two = QBrush(g);
    } else if (mode == Monochrome) {
        two = one;
    } else if (mode == Hierarchical) {
        QColor half = color;
        half.setAlphaF(color.alphaF() * 0.5f);
        two = QBrush(half);
    }
    // The second layer goes down first, so the first covers it where they overlap.
    if (!second.isNull()) p.drawImage(target, layer(second, pixels, two));
    p.drawImage(target, layer(first, pixels, one));
}

void VellSymbol::paint(QPainter* p) {
    applyClip(*p);
    draw(*p, QRectF(0, 0, width(), height()), first_, second_, mode_, color_, secondary_, pixelRatio());
}

void VellSymbol::setName(const QString& n) {
    if (n == name_) return;
    name_ = n;
    first_ = VellArtwork::glyph(n, 1);
    second_ = first_.isNull() ? QImage() : VellArtwork::glyph(n, 2);
    emit symbolChanged();
}
void VellSymbol::setMode(Mode m) {
    if (m == mode_) return;
    mode_ = m;
    emit symbolChanged();
}
void VellSymbol::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    emit symbolChanged();
}
void VellSymbol::setSecondaryColor(const QColor& c) {
    if (c == secondary_) return;
    secondary_ = c;
    emit symbolChanged();
}

} // namespace kestrove
