/*
 * Owns one texture name and, on destruction, passes a non-zero name to the garbage object if there
 * is one.
 */
#include "render/gpu/Texture.h"

#include "render/gpu/GLGarbage.h"

namespace kestrove {

Texture::Texture(uint32_t name, int width, int height, int mipLevels, std::shared_ptr<GLGarbage> garbage)
    : name_(name), width_(width), height_(height), mipLevels_(mipLevels), garbage_(std::move(garbage)) {}

Texture::~Texture() {
    if (garbage_ && name_) garbage_->texture(name_);
}

} // namespace kestrove
