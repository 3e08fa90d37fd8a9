/*
 * Draws the garlands whose id matches the given window shelf, each under a depth limit equal to
 * its own depth, and restores the canvas's limit afterwards.
 */
#include "scene/WindowTopPass.h"

#include <algorithm>
#include <span>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/folk/Hearth.h"

namespace kestrove {

bool WindowTopPass::covered(const CGRect& r, int depth) const {
    // A negative depth counts as 0 and one past the end is cut to the list's length, so the span
    // stays inside the array.
    const size_t n = std::min(canvas.occluders.size(), size_t(std::max(depth, 0)));
    return Canvas::hides(r, std::span<const Canvas::Occluder>(canvas.occluders.data(), n));
}

void WindowTopPass::operator()(const Shelf& shelf) const {
    if (shelf.kind != ShelfKind::window) return;
    const int saved = canvas.depthLimit;
    const Clip& lamp = cast.clip("lamp");
    for (const Hearth::Swag& swag : hearth.swags) {
        if (!swag.id || *swag.id != shelf.id) continue;
        // Hidden by a window in front, it is not drawn; its swing goes on all the same.
        const Hearth::Extent extent = hearth.extent(swag, lamp);
        if (covered(extent.reach, swag.depth)) continue;
        canvas.depthLimit = swag.depth;
        hearth.drawSwag(canvas, swag, lamp, extent);
    }
    canvas.depthLimit = saved;
}

} // namespace kestrove
