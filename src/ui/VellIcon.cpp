/*
 * Shows a named picture, or a symbol when that picture cannot be had. A changed name leads through
 * refit to fitPictures, which loads the pictures and emits iconChanged; that signal both repaints
 * the item and tells QML whether a picture is shown. The drawing itself is static and takes all it
 * needs as arguments, so it works without an item.
 */
#include "ui/VellIcon.h"

#include <algorithm>

#include "ui/VellArtwork.h"
#include "ui/VellStyle.h"
#include "ui/VellSymbol.h"

namespace kestrove {

VellIcon::VellIcon(QQuickItem* parent) : VellPaintedItem(parent) {
    connect(this, &VellIcon::iconChanged, this, [this] { update(); });
}

QRectF VellIcon::fitted(const QSizeF& size, const QRectF& frame) {
    if (size.isEmpty() || frame.isEmpty()) return {};
    // The smaller ratio keeps the whole picture inside, enlarging it if need be: 200 × 100 in a 50
    // × 50 frame gives 0.25, so 50 × 25 placed 12.5 down.
    const double k = std::min(frame.width() / size.width(), frame.height() / size.height());
    const QSizeF s(size.width() * k, size.height() * k);
    return QRectF(frame.center().x() - s.width() / 2, frame.center().y() - s.height() / 2, s.width(),
                  s.height());
}

QPainterPath VellIcon::reins(const QRectF& r) {
    // The points are laid out for a picture 380 wide, and the width alone scales both axes. At 190
    // wide the first rein starts at (72.5, 40) from the top left corner.
    const double s = r.width() / 380;
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    QPainterPath path;
    path.moveTo(at(145, 80));
    path.quadTo(at(180, 92), at(240, 73));
    path.moveTo(at(145, 85));
    path.quadTo(at(180, 97), at(240, 78));
    return path;
}

double VellIcon::reinWidth(const QRectF& r) {
    // The line thins with the picture down to 0.65, reached at a width of about 82, so that it
    // stays visible in small icons.
    return std::max(3 * r.width() / 380, 0.65);
}

void VellIcon::draw(QPainter& p, const QRectF& frame, const QString& resource, const VellPicture& picture,
                    const QImage& fallback1, const QImage& fallback2, double k) {
    p.setRenderHint(QPainter::Antialiasing);
    if (!picture.isNull()) {
        const QRectF target = fitted(picture.size, frame);
        if (resource == QLatin1String("toy-santa")) {
            // In the fitted picture's rectangle, so they meet the sleigh and the deer in any frame.
            p.setPen(QPen(vell::orange, reinWidth(target), Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(reins(target));
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture.image);
        return;
    }
    // A frame of 14 points or less on either side leaves no room inside the margin, and nothing is
    // drawn.
    const QRectF inner = frame.adjusted(7, 7, -7, -7);
    if (inner.width() <= 0 || inner.height() <= 0) return;
    VellSymbol::draw(p, inner, fallback1, fallback2, VellSymbol::Hierarchical, vell::highlight,
                     vell::highlight, k);
}

void VellIcon::paint(QPainter* p) {
    applyClip(*p);
    draw(*p, QRectF(0, 0, width(), height()), resource_, picture_, fallback1_, fallback2_, pixelRatio());
}

void VellIcon::fitPictures() {
    picture_ = VellArtwork::picture(resource_, "png", pixelSize(), VellFit::inside);
    // The symbol is loaded only when the picture is null, and its second layer only when the first
    // exists. Both are reset otherwise, so no old symbol stays held.
    fallback1_ = picture_.isNull() ? VellArtwork::glyph(fallback_, 1) : QImage();
    fallback2_ = fallback1_.isNull() ? QImage() : VellArtwork::glyph(fallback_, 2);
    emit iconChanged();
}

void VellIcon::setResource(const QString& r) {
    if (r == resource_) return;
    resource_ = r;
    refit();
}

void VellIcon::setFallback(const QString& f) {
    if (f == fallback_) return;
    fallback_ = f;
    refit();
}

} // namespace kestrove
