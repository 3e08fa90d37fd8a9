#pragma once
// Named sprites packed into one atlas texture.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/Instance.h"
#include "render/Paint.h"
#include "render/Texture.h"

namespace kestrove {

class TextureMaker;

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class SpriteBank {
public:
    using UVMap = std::unordered_map<std::string, Float4, StringHash, std::equal_to<>>;
    using KeySet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

    // A picture waiting for the atlas.
    struct Tile {
        std::string key;
        Picture image;
    };
    // Where the packing put tile number `tile` (its index in the list packed): its top-left pixel.
    struct Placement {
        size_t tile = 0;
        int x = 0;
        int y = 0;
    };
    struct Layout {
        int width = 0;
        int height = 0;
        std::vector<Placement> places; // in packing order
    };

    static constexpr std::string_view allocateFailure = "Couldn’t allocate the artwork atlas.";
    static constexpr std::string_view prepareFailure = "Couldn’t prepare the artwork.";
    static constexpr int minAtlasWidth = 2048;

    // Pictures in the order they were added; emptied by finish.
    std::vector<Tile> tiles;
    // Texture rectangle (left u, top v, right u, bottom v) by sprite key.
    UVMap uv;
    // The shares of a sprite's width and height at each side (left, top, right, bottom) that hold nothing
    // its filtering reaches, which its quad leaves out; for sprites with such margins only (never the
    // built-ins, whose keys begin with "@").
    UVMap insets;
    // The atlas, absent until finish succeeded.
    std::shared_ptr<Texture> texture;
    // The atlas size in pixels once finished.
    int atlasWidth = 0;
    int atlasHeight = 0;
    // Keys known to be unavailable: unreadable pictures and keys drawn without a rectangle.
    KeySet missing;

    std::optional<Float4> lookup(std::string_view key) const {
        if (auto it = uv.find(key); it != uv.end()) return it->second;
        return std::nullopt;
    }
    const Float4* insetOf(std::string_view key) const {
        if (insets.empty() || key.starts_with('@')) return nullptr;
        const auto it = insets.find(key);
        return it == insets.end() ? nullptr : &it->second;
    }
    // Records an unknown key; logs "Missing artwork: %@" the first time.
    void noteMissing(std::string_view key);

    bool isFinished() const { return texture != nullptr; }

    // Appends the PNG resource `resource` as a tile under `key`; an unreadable one puts the key into
    // `missing`.
    void addImage(std::string_view key, std::string_view resource);
    // The painters' common step: a cleared width x height bitmap (y down, anti-aliased) for `draw`, appended
    // as a tile under `key`. Nothing happens once the atlas exists or when the bitmap cannot be made.
    void paint(std::string_view key, int width, int height, const std::function<void(PaintContext&)>& draw);
    // Adds the built-in sprites, packs every tile into one atlas and uploads it through `device`. Does
    // nothing when the atlas exists. Throws EngineFailure with allocateFailure or prepareFailure.
    void finish(TextureMaker& device);

    // The packing of `tiles`: tallest first (stable), each on the skyline of those before it where it lies
    // highest (then leftmost); 2-pixel margins, 4 pixels between tiles.
    static Layout pack(std::span<const Tile> tiles);

private:
    bool builtInsAdded = false;
};

} // namespace kestrove
