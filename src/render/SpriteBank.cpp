#include "render/SpriteBank.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <optional>

#include "core/Log.h"
#include "render/EngineFailure.h"
#include "render/Resources.h"
#include "render/TextureMaker.h"

namespace kestrove {

void SpriteBank::noteMissing(std::string_view key) {
    if (missing.find(key) != missing.end()) return;
    missing.emplace(key);
    logLine(formatMessage("Missing artwork: %@", key));
}

void SpriteBank::addImage(std::string_view key, std::string_view resource) {
    Picture picture = loadResourcePicture(resource);
    if (picture.isEmpty()) {
        missing.emplace(key);
        return;
    }
    tiles.push_back({std::string(key), std::move(picture)});
}

void SpriteBank::paint(std::string_view key, int width, int height,
                       const std::function<void(PaintContext&)>& draw) {
    if (texture) return;
    PaintContext g(width, height);
    if (!g.isValid()) return;
    if (draw) draw(g);
    Picture picture = g.picture();
    if (picture.isEmpty()) return;
    tiles.push_back({std::string(key), std::move(picture)});
}

namespace {

// The shares of the picture's width and height at each side that hold no painted pixel nearer than two
// pixels to the painting (the atlas has one level: its filtering reaches the next pixel); none when there
// are none, or nothing is painted.
std::optional<Float4> clearMargins(const Picture& p) {
    const int w = p.width(), h = p.height();
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = p.bytes() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x)
            if (row[size_t(x) * 4 + 3] != 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
            }
    }
    if (x1 <= x0) return std::nullopt;
    const int left = std::max(0, x0 - 2), top = std::max(0, y0 - 2), right = std::max(0, w - x1 - 2),
              bottom = std::max(0, h - y1 - 2);
    if (left + top + right + bottom == 0) return std::nullopt;
    return Float4{float(left) / float(w), float(top) / float(h), float(right) / float(w),
                  float(bottom) / float(h)};
}

} // namespace

SpriteBank::Layout SpriteBank::pack(std::span<const Tile> list) {
    Layout layout;
    int widest = 0;
    for (const Tile& t : list) widest = std::max(widest, t.image.width());
    layout.width = std::max(minAtlasWidth, widest + 4);
    if (list.empty()) {
        layout.height = 4;
        return layout;
    }

    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return list[a].image.height() > list[b].image.height(); });

    // Each tile is placed with a 2-pixel border of its own (so 4 pixels lie between tiles and 2 at the
    // atlas's edges) on the skyline, the lowest edge of what was placed above each column: where its top
    // would lie highest, leftmost of those. A short tile fills the room beside a taller one rather than
    // opening a row under it.
    struct Step {
        int x, width, top; // columns x .. x + width - 1 are taken down to row `top`
    };
    std::vector<Step> skyline{{0, layout.width, 0}};
    for (size_t i : order) {
        const int w = list[i].image.width() + 4, h = list[i].image.height() + 4;
        size_t best = skyline.size();
        int bestTop = 0;
        for (size_t s = 0; s < skyline.size(); ++s) {
            const int x = skyline[s].x;
            if (x + w > layout.width) break;
            int top = 0;
            for (size_t k = s; k < skyline.size() && skyline[k].x < x + w; ++k)
                top = std::max(top, skyline[k].top);
            if (best == skyline.size() || top < bestTop) {
                best = s;
                bestTop = top;
            }
        }
        const int x = skyline[best].x;
        layout.places.push_back({i, x + 2, bestTop + 2});
        layout.height = std::max(layout.height, bestTop + h);
        // The tile's columns now end at its bottom; a step it covers in part keeps the rest.
        std::vector<Step> next(skyline.begin(), skyline.begin() + std::ptrdiff_t(best));
        next.push_back({x, w, bestTop + h});
        for (size_t k = best; k < skyline.size(); ++k) {
            const int stepEnd = skyline[k].x + skyline[k].width;
            if (stepEnd <= x + w) continue;
            const int from = std::max(skyline[k].x, x + w);
            next.push_back({from, stepEnd - from, skyline[k].top});
        }
        skyline = std::move(next);
    }
    return layout;
}

void SpriteBank::finish(TextureMaker& device) {
    if (texture) return;
    if (!builtInsAdded) {
        builtInsAdded = true;
        paint("@dot", 64, 64, [](PaintContext& g) { g.fillEllipse({0, 0, 64, 64}, RGBA::white); });
        paint("@glow", 96, 96, [](PaintContext& g) {
            Gradient glow{{{0, RGBA(1, 1, 1, 1)},
                           {0.15, RGBA(1, 1, 1, 0.64f)},
                           {0.41, RGBA(1, 1, 1, 0.21f)},
                           {0.72, RGBA(1, 1, 1, 0.049f)},
                           {1, RGBA(1, 1, 1, 0)}}};
            g.radialGradient(glow, {48, 48}, 0, 48);
        });
        paint("@star", 64, 64, [](PaintContext& g) {
            PaintPath star;
            const CGPoint c{32, 32};
            star.moveTo({32, 0});
            star.quadTo(c, {64, 32});
            star.quadTo(c, {32, 64});
            star.quadTo(c, {0, 32});
            star.quadTo(c, {32, 0});
            star.close();
            g.fill(star, RGBA::white, FillRule::nonZero);
        });
    }

    const Layout layout = pack(tiles);
    const int W = layout.width, H = layout.height;
    const int limit = device.maxTextureSize();
    if (limit <= 0 || W > limit || H > limit) throw EngineFailure(std::string(allocateFailure));

    std::vector<uint8_t> pixels;
    try {
        pixels.assign(size_t(W) * size_t(H) * 4, 0);
    } catch (const std::bad_alloc&) {
        throw EngineFailure(std::string(prepareFailure));
    }
    // Tiles are copied 1:1; they never overlap, so copying equals replacing.
    std::vector<Float4> rects(tiles.size());
    for (const Placement& p : layout.places) {
        const Picture& img = tiles[p.tile].image;
        const int w = img.width(), h = img.height();
        for (int row = 0; row < h; ++row)
            std::memcpy(pixels.data() + (size_t(p.y + row) * size_t(W) + size_t(p.x)) * 4,
                        img.bytes() + size_t(row) * size_t(w) * 4, size_t(w) * 4);
        rects[p.tile] = {float(p.x) / float(W), float(p.y) / float(H), float(p.x + w) / float(W),
                         float(p.y + h) / float(H)};
    }

    std::string error;
    std::shared_ptr<Texture> made = device.makeTexture(W, H, pixels.data(), 1, &error);
    if (!made) throw EngineFailure(std::string(allocateFailure));

    // In order of addition, so a key added twice keeps the later tile's rectangle.
    for (size_t i = 0; i < tiles.size(); ++i) {
        uv[tiles[i].key] = rects[i];
        insets.erase(tiles[i].key);
        if (tiles[i].key.starts_with('@')) continue;
        if (const std::optional<Float4> inset = clearMargins(tiles[i].image)) insets[tiles[i].key] = *inset;
    }
    texture = std::move(made);
    atlasWidth = W;
    atlasHeight = H;
    tiles.clear();
    tiles.shrink_to_fit();
}

} // namespace kestrove
