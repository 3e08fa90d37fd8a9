#pragma once
// The part of each monitor that panels and docks leave free, from the edges they reserve. Pure.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Geometry.h"

namespace kestrove {

// What one window reserves along the root window's edges (_NET_WM_STRUT_PARTIAL): the depth of each edge
// and the stretch of that edge it applies to, in root pixels. A plain _NET_WM_STRUT applies to whole edges.
struct Strut {
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    uint32_t leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    uint32_t topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

    // From the property's values: 12 for the partial form, 4 for the plain one; none otherwise.
    static std::optional<Strut> from(const std::vector<uint32_t>& values, uint32_t rootWidth,
                                     uint32_t rootHeight);
};

// Each monitor's frame (root pixels, y down) less the edges the struts reserve where they reach it. A strut
// that would leave a monitor nothing is ignored for that monitor.
std::vector<CGRect> workAreas(const std::vector<CGRect>& monitors, const std::vector<Strut>& struts,
                              uint32_t rootWidth, uint32_t rootHeight);

} // namespace kestrove
