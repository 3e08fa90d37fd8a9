#pragma once
// The kit's one corner shape: continuous corners where they fit, circular ones otherwise.
#include <QPainterPath>
#include <QRectF>

namespace kestrove {

struct VellButtonShape {
    // How far along each edge a continuous corner of radius 1 reaches.
    static constexpr double continuousReach = 1.528665;

    double radius = 0;
    double insetAmount = 0;

    VellButtonShape inset(double by) const { return {radius, insetAmount + by}; }
    // The outline in `rect`; empty when nothing is left to draw.
    QPainterPath path(const QRectF& rect) const;
};

// A rounded rectangle with curvature-continuous corners of `radius`, each reaching
// continuousReach × radius along both edges (the caller checks that they fit).
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

} // namespace kestrove
