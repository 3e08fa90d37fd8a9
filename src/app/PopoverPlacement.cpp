/*
 * Chooses an anchor, then the screen holding it, then the side of the anchor that faces inward,
 * and last clamps the result to that screen's available area. Whole-screen geometry decides which
 * screen and edge are meant; the available area only bounds the final position.
 */
#include "app/PopoverPlacement.h"

#include <algorithm>

namespace kestrove {
namespace {

// Index of the first screen whose whole geometry contains the point, or -1.
int holding(const std::vector<PlacementScreen>& screens, QPoint p) {
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (screens[i].geometry.contains(p)) return int(i);
    return -1;
}

// Keeps [start, start + length) inside [low, high): the low edge wins when the span is too short.
int keepInside(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

} // namespace

std::optional<PopoverPlace> placePopover(std::optional<QRect> tray, std::optional<QPoint> pointer,
                                         const std::vector<PlacementScreen>& screens, int primary,
                                         QSize size) {
    if (screens.empty()) return std::nullopt;
    if (primary < 0 || std::size_t(primary) >= screens.size()) primary = 0;

    std::optional<QRect> anchor;
    if (tray && !tray->isEmpty() && holding(screens, tray->center()) >= 0) anchor = *tray;
    if (!anchor && pointer) anchor = QRect(*pointer, QSize(1, 1));
    int screen = anchor ? holding(screens, anchor->center()) : -1;
    if (screen < 0 && pointer) screen = holding(screens, *pointer);
    if (screen < 0) screen = primary;
    const PlacementScreen& s = screens[std::size_t(screen)];
    const QRect& a = s.available;
    const int w = size.width(), h = size.height();
    // Without an anchor on the chosen screen, the popover takes the top-right corner; one wider
    // than the area starts at its left edge.
    if (!anchor || !s.geometry.contains(anchor->center()))
        return PopoverPlace{QPoint(std::max(a.x(), a.x() + a.width() - w), a.y()), screen};

    // The anchor's nearest screen edge tells where its panel is; a tie goes to the top or bottom.
    const QRect& g = s.geometry;
    const QPoint c = anchor->center();
    const int left = c.x() - g.x(), right = g.x() + g.width() - 1 - c.x();
    const int top = c.y() - g.y(), bottom = g.y() + g.height() - 1 - c.y();
    int x, y;
    if (std::min(left, right) < std::min(top, bottom)) {
        x = left < right ? anchor->x() + anchor->width() : anchor->x() - w;
        y = c.y() - h / 2;
    } else {
        // On a 1920 by 1080 screen with a 30-pixel top panel, a 24-pixel icon at (1880, 3) has its
        // centre at (1891, 14). A 296 by 292 popover gets (1743, 27), which the clamps below turn
        // into (1624, 30).
        x = c.x() - w / 2;
        y = top <= bottom ? anchor->y() + anchor->height() : anchor->y() - h;
    }
    x = keepInside(x, w, a.x(), a.x() + a.width());
    y = keepInside(y, h, a.y(), a.y() + a.height());
    return PopoverPlace{QPoint(x, y), screen};
}

} // namespace kestrove
