#include "render/TextOutline.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>
#include <QThread>

namespace kestrove {
namespace {

constexpr size_t maxUnits = 64;

// The text laid out in one font; an empty path when the font gives no outline at all. `missing` counts
// the units the font has no glyph for.
QPainterPath layOut(const QRawFont& raw, const QString& text, qreal spacing, int& missing) {
    QPainterPath path;
    qreal x = 0;
    missing = 0;
    for (QChar unit : text) {
        quint32 glyph = 0;
        int count = 1;
        if (!raw.glyphIndexesForChars(&unit, 1, &glyph, &count) || count != 1) glyph = 0;
        if (glyph == 0) ++missing;
        const QList<QPointF> advance = raw.advancesForGlyphIndexes(QList<quint32>{glyph});
        const QPainterPath outline = raw.pathForGlyph(glyph);
        if (!outline.isEmpty()) path.addPath(outline.translated(x, 0));
        x += (advance.isEmpty() ? 0 : advance.front().x()) + spacing;
    }
    return path;
}

} // namespace

TextOutline TextOutline::make(std::string_view text, CGFloat size, CGFloat spacing) {
    TextOutline out;
    // Fonts need the GUI application's platform font database, on its thread.
    // (qGuiApp is a plain cast: a QCoreApplication is no GUI application.)
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui || QThread::currentThread() != gui->thread()) return out;
    if (text.empty() || !(size > 0 && size <= 1000) || !std::isfinite(spacing)) return out;
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).left(maxUnits);

    QFont interface = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont fallback(QStringLiteral("Helvetica"));
    // The interface font unless it lacks a glyph of the text and the fallback has them all.
    QPainterPath path;
    for (QFont font : {interface, fallback}) {
        font.setBold(true);
        font.setPixelSize(static_cast<int>(std::lround(size)));
        const QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid()) continue;
        int missing = 0;
        QPainterPath laid = layOut(raw, s, spacing, missing);
        if (laid.isEmpty()) continue;
        if (path.isEmpty() || missing == 0) path = std::move(laid);
        if (missing == 0) break;
    }
    if (path.isEmpty()) return out;

    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        if (polygon.size() < 2) continue;
        std::vector<CGPoint>& contour = out.contours.emplace_back();
        contour.reserve(static_cast<size_t>(polygon.size()) + 1);
        for (const QPointF& p : polygon) contour.push_back({p.x(), -p.y()});
        if (contour.front() != contour.back()) contour.push_back(contour.front());
    }
    const QRectF b = path.boundingRect();
    out.bounds = CGRect(b.left(), -b.bottom(), b.width(), b.height());
    return out;
}

} // namespace kestrove
