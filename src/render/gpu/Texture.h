#pragma once
// A GPU texture of the renderer's context: an OpenGL texture name and its size.
#include <cstdint>
#include <memory>

#include "render/Texture.h"

namespace kestrove {

class GLGarbage;

class Texture {
public:
    // Takes ownership of `name`; the name is released through `garbage` when the texture dies.
    Texture(uint32_t name, int width, int height, int mipLevels, std::shared_ptr<GLGarbage> garbage);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    uint32_t name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int mipLevels() const { return mipLevels_; }

private:
    uint32_t name_;
    int width_;
    int height_;
    int mipLevels_;
    std::shared_ptr<GLGarbage> garbage_;
};

} // namespace kestrove
