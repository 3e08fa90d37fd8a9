/*
 * Softens premultiplied pictures and turns alpha masks into flat colour. vellBlur puts the picture
 * on a larger transparent canvas, then runs one Gaussian kernel along the rows and again down the
 * columns, which equals a full two-dimensional blur at far less work. vellBlurReach gives both the
 * kernel's half width and the default margin, so a caller placing the result can work out the same
 * offset.
 */
#include "ui/VellBlur.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrove {

int vellBlurReach(double radius) {
    if (!std::isfinite(radius) || radius <= 0) return 0;
    // Radius 5 gives 7.5, rounded up to 8 so that the kernel covers the whole 3σ.
    return int(std::ceil(1.5 * radius)); // 3σ
}

QImage vellBlur(const QImage& source, double radius, int margin) {
    if (source.isNull()) return {};
    const int reach = vellBlurReach(radius);
    // A margin given smaller than the reach cuts the halo off at the image's edge.
    if (margin < 0) margin = reach;
    QImage image(source.width() + 2 * margin, source.height() + 2 * margin,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.drawImage(margin, margin, source);
    }
    if (reach == 0) return image;
    const double sigma = radius / 2;
    std::vector<float> kernel(std::size_t(2 * reach + 1));
    float sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[std::size_t(i + reach)] = float(std::exp(-i * i / (2 * sigma * sigma)));
    for (float& k : kernel) k /= sum;

    const int w = image.width(), h = image.height();
    std::vector<float> line(std::size_t(std::max(w, h)) * 4), out(line.size());
    // Each row or column is read into `line`, filtered into `out` and only then written back, so
    // the image can be blurred in place.
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w, length = horizontal ? w : h;
        for (int n = 0; n < count; ++n) {
            for (int i = 0; i < length; ++i) {
                const QRgb px = horizontal ? reinterpret_cast<const QRgb*>(image.constScanLine(n))[i]
                                           : reinterpret_cast<const QRgb*>(image.constScanLine(i))[n];
                float* c = &line[std::size_t(i) * 4];
                c[0] = float(qAlpha(px)), c[1] = float(qRed(px)), c[2] = float(qGreen(px)),
                c[3] = float(qBlue(px));
            }
            for (int i = 0; i < length; ++i) {
                float acc[4] = {0, 0, 0, 0};
                // Weights falling outside the image are dropped without rescaling the rest, so the
                // outside counts as transparent.
                const int lo = std::max(0, i - reach), hi = std::min(length - 1, i + reach);
                for (int j = lo; j <= hi; ++j) {
                    const float k = kernel[std::size_t(j - i + reach)];
                    const float* c = &line[std::size_t(j) * 4];
                    for (int ch = 0; ch < 4; ++ch) acc[ch] += k * c[ch];
                }
                std::copy(acc, acc + 4, &out[std::size_t(i) * 4]);
            }
            for (int i = 0; i < length; ++i) {
                const float* c = &out[std::size_t(i) * 4];
                auto q = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
                const int a = q(c[0]);
                // A premultiplied colour may not exceed its alpha, so the rounded channels are
                // capped by it.
                const QRgb px = qRgba(std::min(q(c[1]), a), std::min(q(c[2]), a), std::min(q(c[3]), a), a);
                if (horizontal)
                    reinterpret_cast<QRgb*>(image.scanLine(n))[i] = px;
                else
                    reinterpret_cast<QRgb*>(image.scanLine(i))[n] = px;
            }
        }
    };
    pass(true);
    pass(false);
    return image;
}

QImage vellTinted(const QImage& mask, const QColor& colour) {
    if (mask.isNull()) return {};
    QImage out = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // SourceIn keeps the colour in proportion to the mask's alpha: 0.5 under a colour of opacity
    // 0.8 gives 0.4.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), colour);
    return out;
}

} // namespace kestrove
