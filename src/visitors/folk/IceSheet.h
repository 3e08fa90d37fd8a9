#pragma once
// A frost mask that creeps over the screen and is wiped by the pointer.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "world/SceneFrame.h"

namespace kestrove {

class IceSheet {
public:
    enum class Phase { idleCreeping, idleResting, idleAwake };

    struct Glitter {
        CGPoint at;
        CGFloat life = 0;
        CGFloat dx = 0;
    };

    // `story` is the short version the director puts up; otherwise the idle-takeover version.
    IceSheet(const SceneFrame& frame, bool story);

    void update(const SceneFrame& frame);
    void wake();

    Phase phase = Phase::idleCreeping;
    bool thawing = false;
    const bool story;
    CGFloat alpha = 0;
    int width = 0;
    int height = 0;
    // width x height cells, row 0 at the bottom, 0 clear to 255 full frost.
    std::shared_ptr<std::vector<uint8_t>> mask;
    std::vector<Glitter> glitter;
    Seeded random{7198};
    CGSize size;
};

} // namespace kestrove
