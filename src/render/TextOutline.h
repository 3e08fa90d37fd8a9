#pragma once
// Glyph outlines of a short text, for callers that must not see the font machinery.
#include <string_view>
#include <vector>

#include "core/Geometry.h"

namespace kestrove {

struct TextOutline {
    // Closed contours, curves flattened; y grows upwards from the baseline at 0.
    std::vector<std::vector<CGPoint>> contours;
    // Bounds of the outline; empty when no glyph has an outline.
    CGRect bounds;

    // The outlines of `text` (UTF-8) in the bold interface font at `size`, falling back to a bold
    // Helvetica family. One glyph per UTF-16 unit, laid left to right from x 0; each glyph advances
    // by its own advance plus `spacing`. Empty when no font is available (or no GUI application runs).
    static TextOutline make(std::string_view text, CGFloat size, CGFloat spacing);
};

} // namespace kestrove
