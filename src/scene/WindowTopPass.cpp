#include "scene/WindowTopPass.h"

#include <algorithm>
#include <cmath>

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/folk/Hearth.h"

namespace kestrove {

namespace {

// The signed distance from p to an occluder (centre, half size) with its corners rounded by 10 points, as
// the renderer measures it: below -0.5 its pixels are hidden.
CGFloat boxDistance(CGPoint p, const Canvas::Occluder& o) {
    const CGFloat dx = std::abs(p.x - o[0]) - o[2] + 10, dy = std::abs(p.y - o[1]) - o[3] + 10;
    return std::min(std::max(dx, dy), 0.0) + std::hypot(std::max(dx, 0.0), std::max(dy, 0.0)) - 10;
}

} // namespace

bool WindowTopPass::covered(const CGRect& r, int depth) const {
    if (!(r.width() > 0) || !(r.height() > 0)) return false;
    const size_t n = std::min(canvas.occluders.size(), size_t(std::max(depth, 0)));
    // A point short of the hidden edge by the slack the renderer allows for rounding.
    constexpr CGFloat hidden = -0.5 - 1;
    for (size_t k = 0; k < n; ++k) {
        const Canvas::Occluder& o = canvas.occluders[k];
        // The rounded rectangle is convex: its corners decide.
        if (boxDistance({r.minX(), r.minY()}, o) < hidden && boxDistance({r.maxX(), r.minY()}, o) < hidden &&
            boxDistance({r.minX(), r.maxY()}, o) < hidden && boxDistance({r.maxX(), r.maxY()}, o) < hidden)
            return true;
    }
    return false;
}

void WindowTopPass::operator()(const Shelf& shelf) const {
    if (shelf.kind != ShelfKind::window) return;
    const int saved = canvas.depthLimit;
    const Clip& lamp = cast.clip("lamp");
    for (const Hearth::Swag& swag : hearth.swags) {
        if (!swag.id || *swag.id != shelf.id) continue;
        // Hidden by a window in front, it is not drawn; its swing goes on all the same.
        if (covered(hearth.reach(swag, lamp), swag.depth)) continue;
        canvas.depthLimit = swag.depth;
        hearth.drawSwag(canvas, swag, lamp);
    }
    canvas.depthLimit = saved;
}

} // namespace kestrove
