#pragma once
// What the sprite bank and the sheets need of the GPU: making a texture from premultiplied RGBA bytes.
#include <cstdint>
#include <memory>
#include <string>

#include "render/Texture.h"

namespace kestrove {

class TextureMaker {
public:
    virtual ~TextureMaker() = default;
    // The largest texture side the GPU accepts.
    virtual int maxTextureSize() const = 0;
    // A texture of width x height premultiplied RGBA8 pixels, rows top to bottom, with `mipLevels` levels
    // (1 = none). Null on failure, with `error` set to a user-facing text.
    virtual std::shared_ptr<Texture> makeTexture(int width, int height, const uint8_t* pixels, int mipLevels,
                                                 std::string* error) = 0;
};

} // namespace kestrove
