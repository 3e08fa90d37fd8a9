/*
 * Paints a picture cropped to its frame, a computed starry sky, and a header that fades a
 * landscape and lays a dot trail and a figure over it. The items with pictures fetch them in
 * fitPictures() on the main thread, at the pixel size they are drawn, and paint() uses just those
 * stored images. Setters ask for a new fetch through refit(), and the change signals are tied to
 * update(), so emitting one also repaints. The static draw functions work on a given painter and
 * frame, which lets the header reuse the landscape.
 */
#include "ui/VellScenery.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <cmath>

#include "ui/VellArtwork.h"
#include "ui/VellBlur.h"
#include "ui/VellIcon.h"
#include "ui/VellStyle.h"

namespace kestrove {

// VellLandscape

VellLandscape::VellLandscape(QQuickItem* parent) : VellPaintedItem(parent) {
    connect(this, &VellLandscape::landscapeChanged, this, [this] { update(); });
}

VellPicture VellLandscape::picture(int index, const QSizeF& pixels) {
    return VellArtwork::picture("winter-" + QString::number(index), "jpg", pixels, VellFit::cover);
}

void VellLandscape::draw(QPainter& p, const QRectF& frame, const VellPicture& picture) {
    if (frame.isEmpty()) return;
    if (!picture.isNull()) {
        const QSize size = picture.size;
        // The larger scale covers the frame in both directions. A 200 × 100 picture in a 100 × 100
        // frame gets max(0.5, 1) = 1, so it is drawn 200 wide and loses 50 on each side.
        const double k = std::max(frame.width() / size.width(), frame.height() / size.height());
        const QSizeF s(size.width() * k, size.height() * k);
        p.save();
        // Intersecting keeps the clip that applyClip() set; replacing it would let the picture
        // spill over the enclosing rounded corners.
        p.setClipRect(frame, Qt::IntersectClip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(frame.center().x() - s.width() / 2, frame.center().y() - s.height() / 2, s.width(),
                           s.height()),
                    picture.image);
        p.restore();
        return;
    }
    // The radius is half the width, and beyond it the last colour continues, so a frame taller
    // than wide is black above and below the glow.
    QRadialGradient g(frame.center(), 0.5 * frame.width());
    g.setColorAt(0, vell::withOpacity(vell::accent, 0.35));
    g.setColorAt(1, Qt::black);
    p.fillRect(frame, g);
}

void VellLandscape::paint(QPainter* p) {
    applyClip(*p);
    draw(*p, QRectF(0, 0, width(), height()), picture_);
}

void VellLandscape::setIndex(int i) {
    // The same index is let through while there is no picture, which gives a failed fetch another
    // chance.
    if (i == index_ && !picture_.isNull()) return;
    index_ = i;
    // Cleared at once, so the old scene is not painted under the new index; the gradient stands in
    // until a picture is fetched.
    picture_ = {};
    emit landscapeChanged();
    refit();
}

void VellLandscape::fitPictures() {
    const VellPicture now = picture(index_, pixelSize());
    // Equal cache keys mean the same image data, so a refit that yields the picture already held
    // causes no signal and no repaint.
    if (now.isNull() == picture_.isNull() && now.image.cacheKey() == picture_.image.cacheKey()) return;
    picture_ = now;
    emit landscapeChanged();
}

// VellNight

VellNight::VellNight(QQuickItem* parent) : VellPaintedItem(parent) {}

// Purely arithmetic, so a star keeps its relative place on each repaint and at each size. Star 5
// has x = 736 % 521 = 215 of 521 parts of the width, y = 594 % 397 = 197 of 397 parts of the
// height, radius 0.46 and opacity 0.39.
VellNight::Star VellNight::star(int i, double w, double h) {
    const double x = double((41 + 139 * i) % 521) / 521 * w;
    const double y = double((23 * i * i + 19) % 397) / 397 * h;
    return {{x, y}, ((i % 4) + 1) * 0.23, 0.14 + 0.05 * (i % 6)};
}

void VellNight::draw(QPainter& p, const QRectF& frame) {
    p.fillRect(frame, Qt::black);
    // The glow's centre lies just above the top edge, and its radius is in points, so it does not
    // grow with the frame.
    const QPointF centre(frame.left() + 0.68 * frame.width(), frame.top() - 0.04 * frame.height());
    QRadialGradient glow(centre, 345);
    glow.setColorAt(0, vell::rgb(0.04, 0.1, 0.18));
    glow.setColorAt(1, QColor::fromRgbF(0.04f, 0.1f, 0.18f, 0));
    p.fillRect(frame, glow);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < starCount; ++i) {
        const Star s = star(i, frame.width(), frame.height());
        p.setBrush(QColor::fromRgbF(1, 1, 1, float(s.opacity)));
        p.drawEllipse(s.centre + frame.topLeft(), s.radius, s.radius);
    }
}

void VellNight::paint(QPainter* p) {
    applyClip(*p);
    draw(*p, QRectF(0, 0, width(), height()));
}

// VellHero

VellHero::VellHero(QQuickItem* parent) : VellPaintedItem(parent) {
    connect(this, &VellHero::heroChanged, this, [this] { update(); });
}

QRectF VellHero::dot(int i, double w, double h) {
    const double e = i / 74.0;
    // The test for 17 comes first, so dot 51, divisible by both 17 and 3, is a large one.
    const double d = i % 17 == 0 ? 3.4 : i % 3 == 0 ? 1.9 : 1.1;
    const double x = (0.06 + 0.48 * e) * w;
    // The trail rises along a parabola while the scatter of −6 to 6 points shrinks towards its
    // end. Dot 0 sits at 0.51·h − 6.
    const double y = (0.29 + 0.22 * (1 - e) * (1 - e)) * h + (1 - 0.6 * e) * (((19 * i) % 13) - 6);
    return QRectF(x, y, d, d); // the top-left corner at (x, y), not centred
}

QRectF VellHero::figureFrame(double w, double h) {
    // The width stops growing at 116 points, from an item width of about 374 on; the height keeps
    // following the item.
    const double fw = std::min(116.0, 0.31 * w), fh = 0.26 * h;
    return QRectF(0.5 * w - fw / 2, 0.135 * h - fh / 2, fw, fh);
}

QRectF VellHero::brandFrame(double w, double h) {
    return QRectF(0.57 * w - 38, 0.28 * h - 38, 76, 76);
}

void VellHero::paint(QPainter* p) {
    const double W = width(), H = height(), k = pixelRatio();
    if (W <= 0 || H <= 0) return;
    applyClip(*p);
    // The landscape, masked by the four-stop fade.
    QImage layer(QSize(int(std::ceil(W * k)), int(std::ceil(H * k))), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is blended into
    // it.
    layer.fill(Qt::transparent);
    {
        QPainter l(&layer);
        // From here on coordinates are in points, while the layer holds device pixels.
        l.scale(k, k);
        VellLandscape::draw(l, QRectF(0, 0, W, H), landscape_);
        QLinearGradient mask(0, 0, 0, H);
        mask.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.61f));
        mask.setColorAt(0.37, Qt::black);
        mask.setColorAt(0.64, Qt::black);
        mask.setColorAt(1, QColor(0, 0, 0, 0));
        // Keeps the landscape's colours and multiplies them by the mask's alpha. It needs a layer
        // of its own: on the item's painter it would also fade what is already there.
        l.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        l.fillRect(QRectF(0, 0, W, H), mask);
    }
    p->setOpacity(compact_ ? 0.68 : 0.96);
    p->drawImage(QRectF(0, 0, W, H), layer);
    // Restored so that the dots and the figure are not dimmed along with the landscape.
    p->setOpacity(1);
    if (compact_) return;

    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    for (int i = 0; i < dotCount; ++i) {
        p->setBrush(QColor::fromRgbF(1, 1, 1, float(0.12 + 0.8 * (i / 74.0))));
        p->drawEllipse(dot(i, W, H));
    }
    if (!santa_.isNull()) {
        const QRectF f = figureFrame(W, H);
        // The figure and its shadow (black 0.4, blur 6, 3 points down), turned 9° anticlockwise.
        const int margin = vellBlurReach(6 * k);
        QImage figure(QSize(int(std::ceil(f.width() * k)), int(std::ceil(f.height() * k))),
                      QImage::Format_ARGB32_Premultiplied);
        figure.fill(Qt::transparent);
        {
            QPainter fp(&figure);
            fp.scale(k, k);
            VellIcon::draw(fp, QRectF(0, 0, f.width(), f.height()), "toy-santa", santa_, {}, {}, k);
        }
        const QImage shadow = vellBlur(vellTinted(figure, QColor::fromRgbF(0, 0, 0, 0.4f)), 6 * k, margin);
        p->save();
        // The origin moves to the figure's centre so that it turns about its middle.
        p->translate(f.center());
        p->rotate(-9);
        // The blurred image is larger than the figure by the margin on each side, hence the shift
        // back by margin / k points. The 3 points are applied after the turn, so the shadow drops
        // along the figure's own tilted axis.
        p->drawImage(QRectF(-f.width() / 2 - margin / k, -f.height() / 2 + 3 - margin / k, shadow.width() / k,
                            shadow.height() / k),
                     shadow);
        p->drawImage(QRectF(-f.width() / 2, -f.height() / 2, f.width(), f.height()), figure);
        p->restore();
    } else {
        VellIcon::draw(*p, brandFrame(W, H), "brand", brand_, snowflake1_, snowflake2_, k);
    }
}

// Fetches by fallback: the sleigh first, the brand only without a sleigh, and the two snowflake
// layers only when both are missing. The compact hero fetches the landscape alone, and images no
// longer needed are released by the empty values.
void VellHero::fitPictures() {
    const double W = width(), H = height(), k = pixelRatio();
    landscape_ = VellLandscape::picture(wallpaper_, pixelSize());
    // The figure and the brand show only in the full hero.
    santa_ = compact_
                 ? VellPicture()
                 : VellArtwork::picture("toy-santa", "png", figureFrame(W, H).size() * k, VellFit::inside);
    brand_ = compact_ || !santa_.isNull()
                 ? VellPicture()
                 : VellArtwork::picture("brand", "png", brandFrame(W, H).size() * k, VellFit::inside);
    const bool symbol = !compact_ && santa_.isNull() && brand_.isNull();
    snowflake1_ = symbol ? VellArtwork::glyph("snowflake", 1) : QImage();
    snowflake2_ = snowflake1_.isNull() ? QImage() : VellArtwork::glyph("snowflake", 2);
    // Emitted on each fit, which also announces a new wallpaper, since setWallpaper() itself only
    // asks for the refit.
    emit heroChanged();
}

void VellHero::setCompact(bool c) {
    if (c == compact_) return;
    compact_ = c;
    // Repaints with the new flag; the refit below then loads or drops the figure.
    emit heroChanged();
    refit();
}

void VellHero::setWallpaper(int w) {
    if (w == wallpaper_) return;
    wallpaper_ = w;
    refit();
}

} // namespace kestrove
