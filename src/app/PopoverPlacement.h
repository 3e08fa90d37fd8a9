#pragma once
// Where the tray popover goes: against its anchor (the tray icon, else the pointer, else the primary screen's
// top-right corner), on the side facing the screen's interior, then kept inside the screen's available area.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

namespace kestrove {

struct PlacementScreen {
    QRect geometry;  // the whole screen
    QRect available; // less the panels
};

struct PopoverPlace {
    QPoint topLeft;
    int screen = 0; // index into the screens given
};

// None without any screen. `tray` counts only when non-empty and on a screen; `primary` indexes `screens`
// (out of range: the first).
std::optional<PopoverPlace> placePopover(std::optional<QRect> tray, std::optional<QPoint> pointer,
                                         const std::vector<PlacementScreen>& screens, int primary,
                                         QSize size);

} // namespace kestrove
