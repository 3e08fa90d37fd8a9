#pragma once
// The window-top pass: the garlands hung under a window's top edge, drawn right after that shelf's snow.
#include "world/Shelf.h"

namespace kestrove {

class Canvas;
class Cast;
class Hearth;

class WindowTopPass {
public:
    // The bulbs are frames of the shared sheet's clip "lamp" in `cast`.
    WindowTopPass(Hearth& hearth, Canvas& canvas, const Cast& cast)
        : hearth(hearth), canvas(canvas), cast(cast) {}
    // Draws the garlands of a window shelf; nothing for other shelves, nor for a garland hidden by a window
    // in front of it.
    void operator()(const Shelf& shelf) const;
    // Whether one of the first `depth` occluders of the canvas (the windows in front) hides every pixel of
    // `r`.
    bool covered(const CGRect& r, int depth) const;

private:
    Hearth& hearth;
    Canvas& canvas;
    const Cast& cast;
};

} // namespace kestrove
