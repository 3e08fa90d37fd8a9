#include "scene/WindowTopPass.h"

#include "render/Canvas.h"
#include "render/Cast.h"
#include "visitors/folk/Hearth.h"

namespace kestrove {

void WindowTopPass::operator()(const Shelf& shelf) const {
    if (shelf.kind != ShelfKind::window) return;
    const int saved = canvas.depthLimit;
    for (const Hearth::Swag& swag : hearth.swags) {
        if (!swag.id || *swag.id != shelf.id) continue;
        canvas.depthLimit = swag.depth;
        hearth.drawSwag(canvas, swag, cast.clip("lamp"));
    }
    canvas.depthLimit = saved;
}

} // namespace kestrove
