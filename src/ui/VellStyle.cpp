#include "ui/VellStyle.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace kestrove::vell {

namespace {
// Qt's logical dots per inch: 96 unless the desktop enlarges text on its own (a font DPI without a display
// scale), which every point size then follows.
double dpiOfScreen() {
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96;
    return std::isfinite(dpi) && dpi > 0 ? dpi : 96;
}
// A point of ours is a logical pixel at 96 dpi: 0.75 of a type point.
constexpr double typePointsPerPoint = 72.0 / 96.0;
} // namespace

QFont font(double size, int weight, bool italic) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!std::isfinite(size) || size <= 0) size = 13;
    f.setPointSizeF(size * typePointsPerPoint);
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    f.setItalic(italic);
    return f;
}

double fontSize(const QFont& f) {
    return f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * dpiOfScreen() / 72;
}

QFont scaledFont(QFont f, double scale) {
    if (!std::isfinite(scale) || scale <= 0 || scale == 1) return f;
    if (f.pixelSize() > 0)
        f.setPointSizeF(f.pixelSize() * scale * typePointsPerPoint);
    else
        f.setPointSizeF(f.pointSizeF() * scale);
    if (f.letterSpacingType() == QFont::AbsoluteSpacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, f.letterSpacing() * scale);
    return f;
}

double advance(const QString& text, const QFont& f) {
    return QFontMetricsF(f).horizontalAdvance(text);
}

double fitScale(const QString& text, const QFont& f, double room, double minimumScale) {
    const double natural = advance(text, f);
    if (!(room > 0) || natural <= room) return 1;
    // Glyph advances don't scale exactly with the size: step down until the text fits.
    double scale = std::max(minimumScale, room / natural);
    for (int i = 0; i < 40 && scale > minimumScale && advance(text, scaledFont(f, scale)) > room; ++i)
        scale = std::max(minimumScale, scale * 0.99);
    return scale;
}

QFont titleFont(double size) {
    QFont f = font(size, QFont::Black, true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.04 * fontSize(f)); // tracks the shown size
    return f;
}

double roundedToHundredths(double value) {
    if (!std::isfinite(value)) return value;
    return std::round(value * 100) / 100;
}

QString percentText(double value) {
    const double scaled = std::round(value * 100);
    if (!std::isfinite(scaled)) return QStringLiteral("–");
    // Formatted as a double: never cast to an integer, whatever its size.
    return QString::number(scaled == 0 ? 0.0 : scaled, 'f', 0) + "%";
}

QString tipText(const QString& text) {
    constexpr int most = 1000;
    if (text.size() <= most) return text;
    int cut = most - 1;
    if (text.at(cut - 1).isHighSurrogate()) --cut; // never half a character
    return text.left(cut) + QStringLiteral("…");
}

} // namespace kestrove::vell
