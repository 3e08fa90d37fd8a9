#pragma once
// A GPU texture of the renderer's context: an OpenGL texture name and its size. On a software rasteriser
// the renderer may release the storage of a texture it has not drawn for a while, keeping its source or
// its pixels packed, and restore it before it is drawn again, and may hold a mipmapped texture made from a
// source without its first level while no draw samples it; the name changes then.
#include <cstdint>
#include <memory>

#include "render/Texture.h"
#include "render/TextureMaker.h"
#include "render/gpu/PackedPixels.h"

namespace kestrove {

class GLGarbage;

class Texture {
public:
    // Takes ownership of `name`; the name is released through `garbage` when the texture dies.
    Texture(uint32_t name, int width, int height, int mipLevels, std::shared_ptr<GLGarbage> garbage);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    uint32_t name() const { return name_; } // 0 while released
    int width() const { return width_; }
    int height() const { return height_; }
    int mipLevels() const { return mipLevels_; }
    bool resident() const { return name_ != 0; }
    // Resident with its second level alone, at half the size: its draws sample no finer level.
    bool reduced() const { return reduced_; }

private:
    friend class KestroveGPU;
    uint32_t name_;
    int width_;
    int height_;
    int mipLevels_;
    std::shared_ptr<GLGarbage> garbage_;
    PackedPixels packed_;         // level 0 while released, when there is no source
    TextureMaker::Source source_; // makes level 0 again
    double lastDrawn_ = 0;        // renderer clock, seconds
    double fineDrawn_ = -1e300;   // when a draw last sampled level 0
    bool reduced_ = false;
};

} // namespace kestrove
