#pragma once
// Other programs' desktop windows (_NET_WM_WINDOW_TYPE_DESKTOP): the icon layers of file managers. A
// translucent one (a 32-bit visual) shows what lies under it; an opaque one paints the picture itself.
#include <QRect>
#include <cstdint>

class QImage;
#include <optional>
#include <vector>

namespace kestrove {

struct DesktopWindow {
    std::uint32_t window = 0;
    QRect frame; // root coordinates
    bool translucent = false;
};

class DesktopWindows {
public:
    // The desktop windows of other processes, bottom to top; none without an X server.
    static std::vector<DesktopWindow> list();
    // The topmost of them that covers `area`, when there is one.
    static std::optional<DesktopWindow> covering(const QRect& area);
    // Asks the window manager to put `window` right below `sibling`.
    static void restackBelow(std::uint32_t window, std::uint32_t sibling);
    // Hands `image` (Format_RGB32, the window's size in pixels) to the X server as the background of our
    // own `window`, which the server then paints itself, and shows it at once; false, with nothing changed,
    // when the server cannot take the pixels as they stand (another depth, visual or byte order).
    static bool showAsBackground(std::uint32_t window, const QImage& image);
    // What the X server shows in `window`, as RGB32; null when it cannot be read so.
    static QImage shown(std::uint32_t window);
};

} // namespace kestrove
