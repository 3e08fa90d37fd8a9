/*
 * Runs the scene's sprite registration once per process, keeps the resulting rectangles in a
 * function-local static, and copies them into each bank a benchmark passes in. Registration output
 * is muted meanwhile; afterwards one log line names whatever could not be made, and those keys get
 * a rectangle spanning the whole texture.
 */
#include "SceneBank.h"

#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/null/NullTextureMaker.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "render/TreeArt.h"
#include "scene/SceneSprites.h"

namespace kestrove {

namespace {

const SpriteBank::UVMap& sceneRectangles() {
    static const SpriteBank::UVMap rectangles = [] {
        SpriteBank painted;
        Cast cast;
        std::vector<std::string> said;
        // The sink refers to a local vector, so it must be detached before this lambda returns and
        // before the summary is logged.
        setLogSink([&](std::string_view line) { said.emplace_back(line); });
        registerSceneSprites(painted, cast);
        NullTextureMaker textures;
        painted.finish(textures);
        setLogSink(nullptr);
        SpriteBank::UVMap uv = painted.uv;
        std::string absent;
        for (const std::string& key : painted.missing) {
            absent += (absent.empty() ? "" : ", ") + key;
            uv.emplace(key, Float4{0, 0, 1, 1});
        }
        if (!cast.shared) absent += std::string(absent.empty() ? "" : ", ") + "the shared sheet";
        // The tree's pieces are cut from its picture: without it they are drawn as if they were there.
        auto keep = [&](const TreeArt::Piece& p) { uv.emplace(p.key, Float4{0, 0, 1, 1}); };
        keep(TreeArt::pot());
        keep(TreeArt::star());
        for (const TreeArt::Piece& p : TreeArt::boughs()) keep(p);
        for (const TreeArt::Piece& p : TreeArt::baubles()) keep(p);
        if (!absent.empty())
            logLine("The benchmarks run without the built resources (" + absent +
                    "): build the kestrove-resources target to draw with them.");
        return uv;
    }();
    return rectangles;
}

} // namespace

void fillSceneBank(SpriteBank& bank) {
    // A key the bank already holds is overwritten; its other keys stay.
    for (const auto& [key, rect] : sceneRectangles()) bank.uv.insert_or_assign(key, rect);
}

} // namespace kestrove
