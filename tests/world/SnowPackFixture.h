#pragma once
// Shelves and frames for snow pack tests.
#include <vector>

#include "world/SceneFrame.h"
#include "world/Shelf.h"
#include "world/SnowPack.h"

namespace kestrove::testing {

// A window top at height y; its frame reaches 300 points down.
inline Shelf windowShelf(uint64_t id, CGFloat x, CGFloat y, CGFloat width, int zIndex = 0) {
    return Shelf::window(id, CGRect(x, y - 300, width, 300), zIndex);
}

inline SceneFrame frameWith(std::vector<Shelf> shelves, CGFloat time = 0, CGFloat dt = 1.0 / 60) {
    SceneFrame f;
    f.size = {1000, 800};
    f.time = time;
    f.dt = dt;
    f.shelves = std::move(shelves);
    f.amount = 0.55;
    return f;
}

inline void fill(SnowPack::Bank& bank, CGFloat depth) {
    for (auto& c : bank.columns) c.depth = depth;
    bank.dirty = true;
}

inline CGFloat totalDepth(const SnowPack::Bank& bank) {
    CGFloat sum = 0;
    for (const auto& c : bank.columns) sum += c.depth;
    return sum;
}

} // namespace kestrove::testing
