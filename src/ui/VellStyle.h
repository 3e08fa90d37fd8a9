#pragma once
// The kit's colours, fonts and small text rules, for C++ and (as the singleton VellStyle) for QML.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kestrove {

namespace vell {
// sRGB colour from red, green and blue, opacity 1.
inline QColor rgb(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}
// sRGB grey from a white level, opacity 1.
inline QColor grey(double white) {
    return QColor::fromRgbF(float(white), float(white), float(white), 1.0f);
}
inline QColor withOpacity(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}
inline const QColor accent = rgb(0.04, 0.51, 1.0);
inline const QColor highlight = rgb(0.44, 0.75, 1.0);
inline const QColor secondary = grey(0.7);
inline const QColor edge = QColor::fromRgbF(1, 1, 1, 0.11f);
inline const QColor panel = grey(0.115);
inline const QColor orange = rgb(1.0, 0.624, 0.039);

// The desktop's general font at `size` points. A point is a logical pixel at Qt's 96 logical dpi, so the
// text follows the desktop's scale with everything else, and alone where the desktop enlarges only text
// (a higher logical dpi).
QFont font(double size, int weight = QFont::Medium, bool italic = false);
// `f` at `scale` times its size and tracking; its size in logical pixels.
QFont scaledFont(QFont f, double scale);
double fontSize(const QFont& f);
double advance(const QString& text, const QFont& f);
double fitScale(const QString& text, const QFont& f, double room, double minimumScale);
// The display title's font: black italic at `size`, tracked −0.04 × size.
QFont titleFont(double size);

// A value × 100, rounded half away from zero, with "%"; "–" for a value that is not finite.
QString percentText(double value);
// A number rounded to hundredths, half away from zero; not finite stays as it is.
double roundedToHundredths(double value);
// A tooltip text: at most 1,000 characters.
QString tipText(const QString& text);
} // namespace vell

class VellStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor accent MEMBER accent_ CONSTANT)
    Q_PROPERTY(QColor highlight MEMBER highlight_ CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary_ CONSTANT)
    Q_PROPERTY(QColor edge MEMBER edge_ CONSTANT)
    Q_PROPERTY(QColor panel MEMBER panel_ CONSTANT)
    Q_PROPERTY(QColor orange MEMBER orange_ CONSTANT)
    Q_PROPERTY(double tipWidth READ tipWidth CONSTANT)

public:
    explicit VellStyle(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QColor rgb(double r, double g, double b) const { return vell::rgb(r, g, b); }
    Q_INVOKABLE QColor grey(double white, double opacity = 1) const {
        return vell::withOpacity(vell::grey(white), opacity);
    }
    Q_INVOKABLE QColor white(double opacity) const { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
    Q_INVOKABLE QColor black(double opacity) const { return QColor::fromRgbF(0, 0, 0, float(opacity)); }
    Q_INVOKABLE QColor alpha(const QColor& c, double opacity) const { return vell::withOpacity(c, opacity); }
    Q_INVOKABLE QFont font(double size, int weight = QFont::Medium, bool italic = false) const {
        return vell::font(size, weight, italic);
    }
    Q_INVOKABLE QFont titleFont(double size) const { return vell::titleFont(size); }
    // `f` at `scale` times its size (and tracking).
    Q_INVOKABLE QFont scaled(const QFont& f, double scale) const { return vell::scaledFont(f, scale); }
    // The scale (down to `minimumScale`) at which `text` in `f` fits `room`; 1 when it fits as it is.
    Q_INVOKABLE double fitScale(const QString& text, const QFont& f, double room, double minimumScale) const {
        return vell::fitScale(text, f, room, minimumScale);
    }
    Q_INVOKABLE double advance(const QString& text, const QFont& f) const { return vell::advance(text, f); }
    // `f`'s size in logical pixels.
    Q_INVOKABLE double size(const QFont& f) const { return vell::fontSize(f); }
    // `size` points as text of that size is shown: grown with the desktop's text alone, like the fonts.
    Q_INVOKABLE double textSize(double size) const { return vell::fontSize(vell::font(size)); }
    Q_INVOKABLE QString percent(double value) const { return vell::percentText(value); }
    Q_INVOKABLE double rounded(double value) const { return vell::roundedToHundredths(value); }
    Q_INVOKABLE QString tip(const QString& text) const { return vell::tipText(text); }
    static double tipWidth() { return 320; }

private:
    QColor accent_ = vell::accent, highlight_ = vell::highlight, secondary_ = vell::secondary,
           edge_ = vell::edge, panel_ = vell::panel, orange_ = vell::orange;
};

} // namespace kestrove
