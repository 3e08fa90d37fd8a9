#pragma once
// The window-top pass: the garlands hung under a window's top edge, drawn right after that shelf's snow.
#include "world/Shelf.h"

namespace kestrove {

class Canvas;
class Hearth;

class WindowTopPass {
public:
    WindowTopPass(Hearth& hearth, Canvas& canvas) : hearth(hearth), canvas(canvas) {}
    // Draws the garlands of a window shelf; nothing for other shelves.
    void operator()(const Shelf& shelf) const;

private:
    Hearth& hearth;
    Canvas& canvas;
};

} // namespace kestrove
