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

    // One frame: a double click thaws, the glitter sinks, a thawing sheet fades, a creeping one grows.
    // Dropping a sheet that has faded or no longer fits the screen is the hearth's.
    void update(const SceneFrame& frame);
    // Completes the frost at once: a story sheet becomes wipeable, an idle one rests.
    void rest();
    void wake();

    Phase phase = Phase::idleCreeping;
    bool thawing = false;
    const bool story;
    CGFloat creep = 0; // progress of the creeping front, 0...1
    CGFloat alpha = 1;
    int width = 0;
    int height = 0;
    // width x height cells, row 0 at the bottom, 0 clear to 255 full frost.
    std::shared_ptr<std::vector<uint8_t>> mask;
    std::vector<Glitter> glitter;
    Seeded random{7198};
    CGSize size;

private:
    void thaw();
};

} // namespace kestrove
