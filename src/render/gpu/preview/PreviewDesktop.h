#pragma once
// A synthetic desktop for the preview: a floor, a dock and a few windows, one of them dragged for a while.
#include <vector>

#include "core/Geometry.h"
#include "render/Canvas.h"
#include "world/Shelf.h"

namespace kestrove {

class PreviewDesktop {
public:
    struct Window {
        CGRect rect; // canvas points, y up
        unsigned colour = 0;
    };

    explicit PreviewDesktop(CGSize size);

    // Moves the windows to where they are at `time`.
    void layout(CGFloat time);

    CGSize size;
    CGRect dock;
    std::vector<Window> windows; // back to front

    // Floor, dock and window tops with their open spans and depths.
    std::vector<Shelf> shelves() const;
    // Windows in front, front-most first.
    std::vector<Canvas::Occluder> occluders() const;
};

} // namespace kestrove
