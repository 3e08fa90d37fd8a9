#pragma once
// Character sprite sheets: animation clips by name, loaded in the background by theme.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "render/Instance.h"
#include "render/Paint.h"
#include "render/Texture.h"
#include "render/TextureMaker.h"

namespace kestrove {

class Canvas;
class SerialQueue;
class SpriteBank;

// An animation clip of a sheet: its frames and named lists of numbers.
struct Clip {
    struct Frame {
        Float4 uv{};  // band + x / width, y / height, band + (x + w) / width, (y + h) / height
        CGSize size;  // the frame's pixel size
        CGPoint foot; // foot point in pixels from the frame's left and top edges
    };
    std::vector<Frame> frames;
    std::map<std::string, std::vector<CGFloat>, std::less<>> meta;

    static const Clip none;
};

class Cast {
public:
    class Sheet {
    public:
        int theme = -1;
        std::map<std::string, Clip, std::less<>> clips;
        std::shared_ptr<Texture> texture; // absent only when no device was given
        // The decoded picture, waiting for its upload.
        std::shared_ptr<Picture> pending;

        // Reads and checks the sheet `name` (name.json, name.webp among the resources) without the GPU; the
        // picture waits in `pending`. Any thread. Null on failure, logged as "Missing sheet: %@".
        static std::shared_ptr<Sheet> decode(const std::string& name, int theme, float offset,
                                             int maxTextureSize);
        // Uploads `pending` with two mip levels; false when the texture cannot be made. Main thread.
        bool upload(TextureMaker& device);
        // decode, then upload when a device is given (else the picture stays pending).
        static std::shared_ptr<Sheet> load(const std::string& name, int theme, float offset,
                                           TextureMaker* device);
    };

    class Slot {
    public:
        Slot(std::string prefix, float offset) : prefix(std::move(prefix)), offset(offset) {}
        const std::string prefix;
        const float offset;
        std::shared_ptr<Sheet> sheet;
        std::set<int> broken;
        std::optional<int> wanted;
        bool loading = false;

        void request(std::optional<int> theme);
        void reset();
    };

    static std::shared_ptr<Sheet> shared;
    static Slot pets;
    static Slot yetis;
    static Slot plows;
    static std::array<Slot, 5> heads;
    static std::optional<int> primaryHead;
    static uint64_t generation;
    static TextureMaker* device;
    // A folder to read the sheets (name.json, name.webp) from in place of the application's resources.
    static std::string resources;
    static SerialQueue& loader();

    // Resets, loads the shared sheet and adds "cast." + clip name for each one-frame shared clip to the bank.
    // Without a device the shared picture waits for `attach`.
    static void registerSheets(SpriteBank& bank, TextureMaker* device = nullptr);
    // Gives the sheets their device; uploads a shared picture that was loaded without one.
    static void attach(TextureMaker& device);
    static void reset();
    static const Clip& clip(std::string_view name);
    // A soft elliptical ground shadow under `ground`.
    static void shadow(Canvas& canvas, CGPoint ground, CGFloat width, CGFloat alpha);
};

} // namespace kestrove
