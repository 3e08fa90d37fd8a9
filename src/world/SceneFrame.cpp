/*
 * Picks a drawing depth: 0 unless behind is set, then the matching shelf's zIndex, or background
 * without a match.
 */
#include "world/SceneFrame.h"

namespace kestrove {

int SceneFrame::depth(std::optional<uint64_t> shelf, int background) const {
    if (!behind) return 0;
    if (!shelf || *shelf == 0) return background;
    for (const Shelf& s : shelves)
        if (s.id == *shelf && s.kind != ShelfKind::floor) return s.zIndex;
    return background;
}

} // namespace kestrove
