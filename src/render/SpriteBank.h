#pragma once
// Named sprites packed into one atlas texture.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "render/Instance.h"
#include "render/Texture.h"

namespace kestrove {

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class SpriteBank {
  public:
    using UVMap = std::unordered_map<std::string, Float4, StringHash, std::equal_to<>>;
    using KeySet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

    // Texture rectangle (left u, top v, right u, bottom v) by sprite key.
    UVMap uv;
    // Keys drawn without a picture.
    KeySet missing;
    // The atlas, absent until the bank is finished.
    std::shared_ptr<Texture> texture;

    std::optional<Float4> lookup(std::string_view key) const {
        if (auto it = uv.find(key); it != uv.end()) return it->second;
        return std::nullopt;
    }
    // Records an unknown key; logs "Missing artwork: %@" the first time.
    void noteMissing(std::string_view key);
};

} // namespace kestrove
