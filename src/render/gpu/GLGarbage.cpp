/*
 * Three lists share one mutex, and take swaps them out together, so the lock never spans a GL
 * call.
 */
#include "render/gpu/GLGarbage.h"

namespace kestrove {

void GLGarbage::texture(uint32_t name) {
    // Zero names no texture in GL, so nothing is queued.
    if (name == 0) return;
    std::lock_guard lock(mutex_);
    textures_.push_back(name);
}

void GLGarbage::buffer(uint32_t name) {
    if (name == 0) return;
    std::lock_guard lock(mutex_);
    buffers_.push_back(name);
}

void GLGarbage::fence(void* sync) {
    if (!sync) return;
    std::lock_guard lock(mutex_);
    fences_.push_back(sync);
}

void GLGarbage::take(std::vector<uint32_t>& textures, std::vector<uint32_t>& buffers,
                     std::vector<void*>& fences) {
    std::lock_guard lock(mutex_);
    textures.swap(textures_);
    buffers.swap(buffers_);
    fences.swap(fences_);
    // The swap left the caller's old contents here; uncleared, they would be handed out again by
    // the next take.
    textures_.clear();
    buffers_.clear();
    fences_.clear();
}

} // namespace kestrove
