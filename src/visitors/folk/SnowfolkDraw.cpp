// The snow folk on the canvas.
#include "render/Canvas.h"
#include "visitors/folk/Snowfolk.h"

namespace kestrove {

// Flat quads over each resident's body until the figures are drawn.
void Snowfolk::draw(Canvas& canvas, const SceneFrame& frame) {
    const int L0 = canvas.depthLimit;
    for (const Resident* r : residents) {
        if (r->occluded) continue;
        canvas.depthLimit = r == carrying ? 0 : frame.depth(r->shelf ? r->shelf : r->jumpingOn, L0);
        const CGRect b = body(*r);
        const float x0 = float(b.minX()), x1 = float(b.maxX()), y0 = float(b.minY()), y1 = float(b.maxY());
        const RGBA white = RGBA::white.withAlpha(r->expires ? float(clamp01(*r->expires / 2)) : 1.f);
        canvas.append({x0, y0, x1, y0}, {x0, y1, x1, y1}, Canvas::plain, white, white);
    }
    canvas.depthLimit = L0;
}

} // namespace kestrove
