#pragma once
// A snow folk over a flat world of shelves without snow, with tiny generated sheets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/Cast.h"
#include "visitors/folk/Snowfolk.h"
#include "world/SnowPack.h"

namespace kestrove::testing {

// A clip of `count` frames; frame i is (10 + i) x (20 + i) pixels with its foot at the bottom middle and
// its own texture rectangle in row `band`.
inline Clip generatedClip(int count, int band = 0) {
    Clip clip;
    for (int i = 0; i < count; ++i) {
        Clip::Frame f;
        f.uv = {float(i) / 16, float(band), float(i + 1) / 16, float(band + 1)};
        f.size = {10.0 + i, 20.0 + i};
        f.foot = {(10.0 + i) / 2, 20.0 + i};
        clip.frames.push_back(f);
    }
    return clip;
}

// A sheet holding the given clips.
inline std::shared_ptr<Cast::Sheet> generatedSheet(std::vector<std::pair<std::string, Clip>> clips) {
    auto sheet = std::make_shared<Cast::Sheet>();
    for (auto& [name, clip] : clips) sheet->clips[name] = std::move(clip);
    return sheet;
}

struct FolkFixture : ::testing::Test {
    using Resident = Snowfolk::Resident;

    Cast cast;
    Snowfolk folk{cast};
    SnowPack pack;
    SceneFrame f;

    FolkFixture() {
        f.size = {1200, 800};
        f.dt = 1.0 / 64;
        f.shelves = {Shelf::floor(1200)};
    }

    // `n` frames.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            f.time += f.dt;
            folk.update(f, pack);
        }
    }
    void stepFor(double seconds) { step(int(seconds / f.dt + 0.5)); }

    // A window top at height y, `width` wide from x, in front of `z` windows.
    Shelf& window(uint64_t id, CGFloat x, CGFloat y, CGFloat width, int z = 0) {
        return f.shelves.emplace_back(Shelf::window(id, CGRect(x, y - 300, width, 300), z));
    }
    const Shelf* shelf(uint64_t id) const {
        for (const Shelf& s : f.shelves)
            if (s.id == id) return &s;
        return nullptr;
    }
    // Moves a window shelf to x (its span and bounds with it).
    void moveWindow(uint64_t id, CGFloat x, CGFloat y, CGFloat width) {
        for (Shelf& s : f.shelves)
            if (s.id == id) s = Shelf::window(id, CGRect(x, y - 300, width, 300), s.zIndex);
    }

    // A resident on stage at (x, y), on the shelf with that id (or in the air).
    Resident& put(CGFloat x, CGFloat y, std::optional<uint64_t> on, int parts = 1) {
        Resident* r = folk.take(x, y, on ? shelf(*on) : nullptr);
        EXPECT_TRUE(r);
        r->parts = parts;
        folk.residents.push_back(r);
        return *r;
    }
    Resident& snowman(CGFloat x, CGFloat y, std::optional<uint64_t> on, uint64_t stamp = 1) {
        Resident& r = put(x, y, on, 3);
        r.completion = stamp;
        r.dressed = 5;
        r.standing = 2;
        return r;
    }
    int count(bool (Resident::*is)() const) const {
        int n = 0;
        for (const Resident* r : folk.residents) n += (r->*is)();
        return n;
    }
};

} // namespace kestrove::testing
