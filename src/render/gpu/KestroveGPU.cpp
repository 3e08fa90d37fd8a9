#include "render/gpu/KestroveGPU.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "render/gpu/GLGarbage.h"

namespace kestrove {

class GLPipeline {};

KestroveGPU::Slot::~Slot() {}
bool KestroveGPU::Slot::busy() const {
    return available_ != nullptr;
}

KestroveGPU::KestroveGPU(SpriteBank& b) : bank(b), garbage_(std::make_shared<GLGarbage>()) {
    throw EngineFailure("Kestrove requires OpenGL 3.3.");
}

KestroveGPU::~KestroveGPU() = default;

QSurfaceFormat KestroveGPU::surfaceFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setAlphaBufferSize(8);
    f.setDepthBufferSize(0);
    f.setStencilBufferSize(0);
    return f;
}

bool KestroveGPU::submit(const Canvas&, const Target&, QWindow*, Slot&, bool) {
    return false;
}

int KestroveGPU::maxTextureSize() const {
    return 0;
}

std::shared_ptr<Texture> KestroveGPU::makeTexture(int, int, const uint8_t*, int, std::string* error) {
    if (error) *error = "Couldn’t allocate the artwork atlas.";
    return nullptr;
}

} // namespace kestrove
