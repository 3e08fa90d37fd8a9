// The corner shape and the panel's edge.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "ViewHarness.h"
#include "ui/VellPaintedItem.h"
#include "ui/VellShape.h"

namespace kestrove::testing {
namespace {

// How far from the right end the top edge's straight part stops: the corner's reach along the edge.
double topReach(const QPainterPath& path, const QRectF& rect) {
    double most = -1e9;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        const bool endPoint = e.type == QPainterPath::MoveToElement ||
                              e.type == QPainterPath::LineToElement ||
                              (e.type == QPainterPath::CurveToDataElement &&
                               (i + 1 == path.elementCount() ||
                                path.elementAt(i + 1).type != QPainterPath::CurveToDataElement));
        if (endPoint && std::abs(e.y - rect.top()) < 1e-9) most = std::max(most, e.x);
    }
    return rect.right() - most;
}

TEST(VellButtonShape, ShapeCases) {
    const double nan = std::nan("");
    struct Case {
        double radius, inset, w, h;
        double reach; // < 0: empty path
    } cases[] = {
        {14, 0, 100, 40, 14},            // 20 < 21.4: circular, radius 14
        {14, 0, 100, 44, 1.528665 * 14}, // continuous corners of 14
        {30, 0, 60, 24, 12},             // circular, a capsule
        {20, 5, 50, 30, 10},             // circular, shrunk to 40 × 20, radius 15 capped at 10
        {12, 12, 60, 30, 0},             // an inset of the whole radius: square corners
        {20, 20, 50, 30, -1},            // the inset eats the rectangle: nothing
        {10, 30, 100, 50, -1},           // continuous branch, inset past half the side
        {10, 2, 100, 100, 1.528665 * 8}, // continuous, inset: corners of 8
        {-5, 0, 50, 50, 0},              // a negative radius is 0
        {nan, 0, 50, 50, 0},             // so is not a number
        {14, 0, 100, 0, -1},             // no height
    };
    for (const Case& c : cases) {
        const QRectF rect(3, 4, c.w, c.h);
        const QPainterPath path = VellButtonShape{c.radius, 0}.inset(c.inset).path(rect);
        SCOPED_TRACE(::testing::Message() << c.radius << " inset " << c.inset << " in " << c.w << "×" << c.h);
        if (c.reach < 0) {
            EXPECT_TRUE(path.isEmpty());
            continue;
        }
        ASSERT_FALSE(path.isEmpty());
        const QRectF shrunk = rect.adjusted(c.inset, c.inset, -c.inset, -c.inset);
        EXPECT_NEAR(topReach(path, shrunk), c.reach, 1e-6);
    }
}

// Curvature at the ends of a cubic.
double curvatureAtStart(QPointF p0, QPointF p1, QPointF p2) {
    const QPointF a = p1 - p0, b = p2 - p1;
    const double len = std::hypot(a.x(), a.y());
    return len == 0 ? 0 : (2.0 / 3.0) * std::abs(a.x() * b.y() - a.y() * b.x()) / (len * len * len);
}

TEST(VellButtonShape, ContinuousCornerIsCurvatureContinuousAndInside) {
    const double r = 20;
    const QRectF rect(0, 0, 200, 120);
    const QPainterPath path = continuousRoundedRect(rect, r);
    EXPECT_TRUE(rect.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(path.controlPointRect()));
    // Walk the segments: a line has curvature 0; each join has the same curvature on both sides.
    struct Segment {
        double start, end;
    };
    std::vector<Segment> segments;
    QPointF last = path.elementAt(0);
    for (int i = 1; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (e.type == QPainterPath::LineToElement) {
            if (QLineF(last, e).length() > 1e-6) segments.push_back({0, 0});
            last = e;
        } else if (e.type == QPainterPath::CurveToElement) {
            const QPointF c1 = e, c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            segments.push_back({curvatureAtStart(last, c1, c2), curvatureAtStart(end, c2, c1)});
            last = end;
            i += 2;
        }
    }
    ASSERT_GT(segments.size(), 12u);
    int joins = 0;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        EXPECT_NEAR(segments[i].end, segments[i + 1].start, 0.03 / r) << "join " << i;
        ++joins;
    }
    EXPECT_GT(joins, 12);
    // Somewhere the corner reaches the full curvature of its radius.
    double most = 0;
    for (const Segment& s : segments) most = std::max({most, s.start, s.end});
    EXPECT_NEAR(most, 1 / r, 0.03 / r);
}

TEST(VellPanel, EdgeOuterBoundMeetsTheFill) {
    ensureGuiApp();
    for (double k : {1.0, 2.0}) {
        VellShapeItem fill, edge;
        for (VellShapeItem* item : {&fill, &edge}) {
            item->setSize(QSizeF(60, 40));
            item->setRadius(12);
        }
        fill.setColor(Qt::red);
        edge.setStrokeColor(Qt::white);
        edge.setStrokeWidth(1);
        QImage image(int(80 * k), int(60 * k), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        p.scale(k, k);
        p.translate(10, 10);
        fill.paint(&p);
        edge.paint(&p);
        p.end();
        const int mid = int(40 * k);
        SCOPED_TRACE(k);
        // The row above the panel is untouched, the first row is the edge (white over red), the row after the
        // line is fill.
        EXPECT_EQ(image.pixelColor(mid, int(10 * k) - 1), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(mid, int(10 * k)), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(mid, int(11 * k)), QColor(Qt::red));
    }
}

} // namespace
} // namespace kestrove::testing
