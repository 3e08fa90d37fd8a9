// kestrove-placeholders DIR: stand-in pictures until the interface artwork is painted. The folder-icon
// pictures (folder-0…5.png, pack-0-0…pack-4-3.png) are small folder shapes, one colour per picture with
// k + 1 dots for a pack's picture k; the scene pictures (winter-0…8.jpg) are gradients with a hill line.
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

namespace {

QImage folder(QColor colour, int dots) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour.darker(125));
    p.drawRoundedRect(QRectF(4, 10, 26, 12), 3, 3);
    p.setBrush(colour);
    // The body starts at y 16 and covers the lower part of the tab, which reaches down to 22, so
    // the two read as one shape.
    p.drawRoundedRect(QRectF(4, 16, 56, 40), 5, 5);
    p.setBrush(QColor(255, 255, 255, 230));
    // Four dots sit at x 14, 26, 38 and 50; with radius 4 the last ends at 54, inside the body's
    // right edge at 60.
    for (int i = 0; i < dots; ++i) p.drawEllipse(QPointF(14 + i * 12, 38), 4, 4);
    return image;
}

QImage scene(int n) {
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Hues step by 40 degrees from 200 and wrap: picture 4 gets 360 % 360 = 0.
    const int hue = (n * 40 + 200) % 360;
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor::fromHsv(hue, 160, 70));
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 90, 200));
    p.fillRect(image.rect(), sky);
    QPainterPath hills;
    // The path starts and ends at the bottom corners, so the fill covers the ground below the wavy
    // line, which stays between y 615 and 785.
    hills.moveTo(0, 1000);
    for (int x = 0; x <= 1600; x += 40)
        hills.lineTo(x, 700 + 60 * std::sin((x + n * 170) / 230.0) + 25 * std::sin(x / 61.0));
    hills.lineTo(1600, 1000);
    p.fillPath(hills, QColor(236, 242, 250));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrove-placeholders DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    // Using &= keeps saving after a failure, where && would skip the remaining pictures.
    for (int n = 0; n < 6; ++n)
        ok &=
            folder(QColor::fromHsv(n * 60, 170, 220), 0).save(dir + "/folder-" + QString::number(n) + ".png");
    for (int g = 0; g < 5; ++g)
        for (int k = 0; k < 4; ++k)
            ok &= folder(QColor::fromHsv((g * 72 + k * 18) % 360, 200, 200), k + 1)
                      .save(dir + QString("/pack-%1-%2.png").arg(g).arg(k));
    for (int n = 0; n < 9; ++n) {
        QImageWriter writer(dir + "/winter-" + QString::number(n) + ".jpg", "jpeg");
        writer.setQuality(85);
        ok &= writer.write(scene(n));
    }
    if (!ok) std::fprintf(stderr, "kestrove-placeholders: couldn't write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
