#pragma once
// Textures with no GPU behind them: a sprite bank finishes its atlas over it (every sprite gets its
// rectangle, so a canvas records sprites), and nothing is uploaded. For headless runs of the whole host.
#include <memory>
#include <string>

#include "render/TextureMaker.h"

namespace kestrove {

class NullTextureMaker final : public TextureMaker {
public:
    int maxTextureSize() const override { return 16384; }
    std::shared_ptr<Texture> makeTexture(int width, int height, const uint8_t*, int,
                                         std::string* error) override {
        if (width <= 0 || height <= 0 || width > maxTextureSize() || height > maxTextureSize()) {
            if (error) *error = "no texture";
            return nullptr;
        }
        ++made;
        // A texture nobody reads: a token that owns nothing.
        static char token;
        return std::shared_ptr<Texture>(reinterpret_cast<Texture*>(&token), [](Texture*) {});
    }
    int made = 0;
};

} // namespace kestrove
