#pragma once
// A texture maker that keeps the uploaded pixels instead of making a GPU texture.
#include <cstring>
#include <vector>

#include "render/TextureMaker.h"

namespace kestrove {

struct FakeTextureMaker : TextureMaker {
    int maxSide = 16384;
    bool fail = false;
    int calls = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    int maxTextureSize() const override { return maxSide; }
    std::shared_ptr<Texture> makeTexture(int w, int h, const uint8_t* px, int, std::string* error) override {
        ++calls;
        if (fail) {
            if (error) *error = "no texture";
            return nullptr;
        }
        width = w;
        height = h;
        pixels.assign(px, px + size_t(w) * size_t(h) * 4);
        static int token;
        return std::shared_ptr<Texture>(reinterpret_cast<Texture*>(&token), [](Texture*) {});
    }
    // Alpha of the atlas pixel (x, y).
    int alpha(int x, int y) const { return pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3]; }
};

} // namespace kestrove
