#pragma once
// GL names released off the context: queued here by any thread, deleted by the renderer while its context
// is current.
#include <cstdint>
#include <mutex>
#include <vector>

namespace kestrove {

class GLGarbage {
public:
    void texture(uint32_t name);
    void buffer(uint32_t name);
    void fence(void* sync);
    // Takes what is queued.
    void take(std::vector<uint32_t>& textures, std::vector<uint32_t>& buffers, std::vector<void*>& fences);

private:
    std::mutex mutex_;
    std::vector<uint32_t> textures_;
    std::vector<uint32_t> buffers_;
    std::vector<void*> fences_;
};

} // namespace kestrove
