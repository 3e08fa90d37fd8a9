#pragma once
// The idle snow blanket that rises over the screen, rests and is dug away.
#include <vector>

#include "core/Geometry.h"

namespace kestrove {

struct Cover {
    enum class Phase { rising, resting, clearing };

    CGSize size;
    bool manual = false;
    bool fast = false;
    bool reduced = false;
    int lanes = 1;
    Phase phase = Phase::rising;
    CGFloat age = 0;
    int active = 1;
    CGFloat tempo = 1;
    bool hurried = false;
    bool slept = false;
    CGFloat scale = 1;
    CGFloat begun = 1;
    std::vector<CGFloat> top;
    std::vector<CGFloat> swell;
    std::vector<CGFloat> far;
    std::vector<std::vector<CGFloat>> roofs;
    std::vector<std::vector<CGFloat>> grounds;
    std::vector<CGFloat> rag;
    std::vector<std::vector<CGFloat>> hold;

    // Lanes by stage height: 1 below 140 points, 2 below 480, else 3.
    static int lanesFor(CGFloat height) { return height < 140 ? 1 : (height < 480 ? 2 : 3); }
};

} // namespace kestrove
