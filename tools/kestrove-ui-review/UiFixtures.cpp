/*
 * Draws synthetic pictures in memory and saves them as PNG, JPEG and WebP, plus a JSON description
 * of the sprite sheet. writeUiFixtures drives it: marked makes the plain pictures, writePng stores
 * the PNGs and webpOf encodes the sheet. The PNGs have to come first, since writePng creates the
 * directory that the later files are opened in.
 */
#include "UiFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <webp/encode.h>

#include "ui/VellGlyphs.h"

namespace kestrove {
namespace {

bool writePng(const QImage& image, const QString& path) {
    // QImageWriter does not create missing directories; for a glyph path this makes both the
    // target folder and its glyphs subfolder.
    QDir().mkpath(QFileInfo(path).path());
    QImageWriter w(path, "png");
    return w.write(image);
}

// A picture with a bright square in its top-left quarter, so orientation and cropping show.
QImage marked(int w, int h, QColor base) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(base);
    QPainter p(&image);
    // A quarter of each side in integer division: 96 × 54 gets a 24 × 13 patch.
    p.fillRect(0, 0, w / 4, h / 4, Qt::white);
    return image;
}

} // namespace

bool writeUiFixtures(const QString& dir) {
    bool ok = true;
    // Glyph masks: a white disc, and a ring as the second layer.
    QImage mask(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before painting.
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(6, 6, 20, 20));
    }
    QImage ring(32, 32, QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    {
        QPainter p(&ring);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 3));
        // The 3-wide pen is centred on the outline, so the stroke spans 0.5 to 31.5 and fits the
        // 32 pixels. Its inner radius of 12.5 clears the disc's radius of 10.
        p.drawEllipse(QRectF(2, 2, 28, 28));
    }
    for (const VellGlyph& g : vellGlyphs) {
        const QString name = QString::fromUtf8(g.name.data(), qsizetype(g.name.size()));
        // &= does not short-circuit, so one failed write still lets the rest be tried.
        ok &= writePng(mask, dir + "/glyphs/" + name + ".png");
        if (g.twoLayers) ok &= writePng(ring, dir + "/glyphs/" + name + ".2.png");
    }
    // Pictures the views name, small and coloured.
    for (const char* name : {"brand", "toy-santa", "lift-cabin", "toy-tree"})
        ok &= writePng(marked(name == QString("toy-santa") ? 380 : 96,
                              name == QString("toy-santa") ? 200 : 96, QColor(200, 60, 60)),
                       dir + "/" + name + ".png");
    for (int n = 0; n < 5; ++n) {
        for (const char* kind : {"skin-yeti-", "skin-plow-", "skin-snowman-"})
            ok &= writePng(marked(96, 54, QColor::fromHsv(n * 60, 160, 200)),
                           dir + "/" + kind + QString::number(n) + ".png");
        ok &= writePng(marked(96, 96, QColor::fromHsv(n * 60, 120, 220)),
                       dir + "/pet-" + QString::number(n) + ".png");
        // Hues step by 10 within a pack and by 60 between packs, so shades stay distinct: pack 2,
        // picture 3 has hue 150.
        for (int k = 0; k < 4; ++k)
            ok &= writePng(marked(64, 64, QColor::fromHsv(n * 60 + k * 10, 200, 180)),
                           dir + "/pack-" + QString::number(n) + "-" + QString::number(k) + ".png");
    }
    for (int n : {0, 1, 2, 4})
        ok &= writePng(marked(64, 64, QColor::fromHsv(200 + n * 20, 200, 200)),
                       dir + "/folder-" + QString::number(n) + ".png");
    for (int n = 0; n < 9; ++n) {
        QImageWriter w(dir + "/winter-" + QString::number(n) + ".jpg", "jpeg");
        w.write(marked(170, 100, QColor::fromHsv(200 + n * 15, 140, 120 + n * 10)));
    }
    // Large and oriented pictures for the loader.
    QImageWriter(dir + "/big.jpg", "jpeg").write(marked(2000, 1000, QColor(30, 90, 160)));
    ok &= writePng(marked(500, 250, QColor(30, 160, 90)), dir + "/wide.png");
    ok &= writePng(marked(40, 20, QColor(160, 90, 30)), dir + "/small.png");
    {
        QImageWriter w(dir + "/portrait.jpg", "jpeg");
        // The JPEG keeps its 120 × 60 pixels and records the rotation as EXIF orientation; a
        // reader that applies it gets 60 × 120 with the white patch at the top right.
        w.setTransformation(QImageIOHandler::TransformationRotate90);
        w.write(marked(120, 60, QColor(90, 30, 160))); // stored landscape, shown portrait
    }
    // The shared sheet: five lamp frames of 10 × 20 in a row, each its own colour.
    QImage sheet(64, 24, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    {
        QPainter p(&sheet);
        for (int i = 0; i < 5; ++i) p.fillRect(2 + i * 12, 2, 10, 20, QColor::fromHsv(i * 60, 255, 255));
    }
    QFile webp(dir + "/shared.webp");
    webp.open(QIODevice::WriteOnly);
    webp.write(webpOf(sheet));
    QJsonArray frames;
    // The first four numbers must match the rectangles painted above: x runs 2, 14, 26, 38, 50,
    // leaving 2-pixel transparent gaps.
    for (int i = 0; i < 5; ++i) frames.append(QJsonArray{2 + i * 12, 2, 10, 20, 5, 0});
    QJsonObject doc{{"size", QJsonArray{64, 24}},
                    {"clips", QJsonObject{{"lamp", QJsonObject{{"frames", frames}}}}}};
    QFile json(dir + "/shared.json");
    json.open(QIODevice::WriteOnly);
    json.write(QJsonDocument(doc).toJson());
    return ok && json.error() == QFile::NoError;
}

QByteArray webpOf(const QImage& image) {
    // The encoder reads bytes in R, G, B, A order with straight alpha, which this format
    // guarantees on any endianness.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    uint8_t* out = nullptr;
    const size_t n =
        WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), &out);
    // QByteArray copies the buffer, so it can be freed next; a failed encode returns size 0 and
    // gives an empty array.
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(n));
    WebPFree(out);
    return bytes;
}

} // namespace kestrove
