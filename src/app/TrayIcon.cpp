/*
 * Draws the icon as one vector path, stroked twice, at whatever pixel size is asked for. trayIcon
 * repeats the drawing for each size instead of scaling one bitmap, so the strokes' minimum widths
 * hold at the small sizes.
 */
#include "app/TrayIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace kestrove {

QImage trayIconImage(const std::string& symbol, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 32-unit grid around the centre: at side 16, s is 0.5 and a 13-unit
    // arm is 6.5 pixels long.
    const double s = side / 32.0;
    p.translate(side / 2.0, side / 2.0);
    QPainterPath path;
    if (symbol == "snowflake") {
        for (int arm = 0; arm < 6; ++arm) {
            const double a = arm * M_PI / 3;
            auto at = [&](double r, double da) {
                return QPointF(r * s * std::cos(a + da), r * s * std::sin(a + da));
            };
            path.moveTo(0, 0);
            path.lineTo(at(13, 0));
            const QPointF fork = at(8, 0);
            for (double side2 : {-1.0, 1.0}) {
                // Two twigs leave the arm at 8 units, 0.8 radians to either side; they reach about
                // 11.1 units along it, short of its tip at 13.
                path.moveTo(fork);
                path.lineTo(
                    fork + QPointF(4.5 * s * std::cos(a + side2 * 0.8), 4.5 * s * std::sin(a + side2 * 0.8)));
            }
        }
    } else {
        path.addEllipse(QPointF(0, 0), 12.5 * s, 12.5 * s);
        path.moveTo(-4 * s, -6 * s);
        path.lineTo(-4 * s, 6 * s);
        path.moveTo(4 * s, -6 * s);
        path.lineTo(4 * s, 6 * s);
    }
    // A white mark inside a dark outline over a pixel wide: the mark shows on dark panels, the outline
    // on light ones.
    const double mark = std::max(1.4, 2.4 * s), edge = std::max(1.25, 1.2 * s);
    p.setBrush(Qt::NoBrush);
    // The wide dark stroke must come first, since the white one covers its middle. At side 16 the
    // widths are 3.9 and 1.4, leaving 1.25 on each side.
    p.setPen(QPen(QColor(14, 18, 24, 235), mark + 2 * edge, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(QColor(255, 255, 255), mark, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    return image;
}

QIcon trayIcon(const std::string& symbol) {
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(trayIconImage(symbol, side)));
    return icon;
}

} // namespace kestrove
