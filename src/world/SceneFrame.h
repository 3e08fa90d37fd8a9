#pragma once
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "world/Modes.h"
#include "world/PointerSample.h"
#include "world/Shelf.h"

namespace kestrove {

// The input of one world step.
struct SceneFrame {
    CGSize size;
    CGFloat time = 0;
    CGFloat dt = 0;
    std::vector<Shelf> shelves;
    PointerSample pointer;
    Sky sky = Sky::snow;
    CGFloat amount = 0;
    CGFloat wind = 0;
    bool lowPower = false;
    bool reducedMotion = false;
    CGFloat scale = 1;
    CGFloat pixels = 1; // device pixels a point of the drawing
    std::vector<CGRect> avoid;
    bool behind = false;
    std::optional<CGFloat> geometryTime;
    std::optional<CGFloat> displayTime;
    bool masked = false;

    // The drawing depth of something standing on `shelf`.
    int depth(std::optional<uint64_t> shelf, int background) const;
};

} // namespace kestrove
