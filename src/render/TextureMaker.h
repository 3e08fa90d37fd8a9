#pragma once
// What the sprite bank and the sheets need of the GPU: making a texture from premultiplied RGBA bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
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

    // Takes `count` rows of a texture from row `first` on, width x 4 bytes each, one after another.
    using Rows = std::function<void(int first, int count, const uint8_t* pixels)>;
    // Makes the pixels of a texture anew and hands them to `rows` in runs of whole rows, top to bottom,
    // each run once; false when it cannot (after handing on some rows, perhaps).
    using Source = std::function<bool(const Rows& rows)>;
    // makeTexture for pixels that `source` can make again (a picture decoded from its file once more): a
    // device that lets idle textures go keeps `source` rather than a copy of the pixels. `source` may run
    // on the main thread whenever the texture is drawn after a rest.
    virtual std::shared_ptr<Texture> makeTexture(int width, int height, const uint8_t* pixels, int mipLevels,
                                                 Source source, std::string* error) {
        (void)source;
        return makeTexture(width, height, pixels, mipLevels, error);
    }
    // Textures of at least this many bytes made with a source wait as their source until first drawn, so
    // they need no pixels when made (`pixels` may be null); 0 when every texture is made from its pixels.
    virtual size_t deferredBytes() const { return 0; }
};

} // namespace kestrove
