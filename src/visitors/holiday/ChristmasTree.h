#pragma once
// A Christmas tree placed on a shelf; it can be dragged, flung, shattered and regrown.
#include <cstdint>
#include <optional>

#include "core/Geometry.h"
#include "world/HandVelocity.h"
#include "world/SceneFrame.h"

namespace kestrove {

class Canvas;
class Snowfolk;

class ChristmasTree {
public:
    enum class State { home, held, falling, flying, gone };

    // The pointer's hold on the tree.
    struct Grip {
        CGPoint start;
        CGPoint last;
        bool moved = false;
        HandVelocity hand;
        CGVector hold;
        CGVector slack;
    };

    ChristmasTree() = default;

    void update(const SceneFrame& frame, Snowfolk& folk, CGFloat beat);
    void clear();
    bool press(CGPoint at);
    std::optional<CGRect> touchArea(CGPoint at) const;
    bool isLively() const;
    void detach();
    void draw(Canvas& canvas);

    std::optional<CGPoint> foot;
    std::optional<uint64_t> shelf;
    State state = State::gone;
    std::optional<Grip> grip;
    bool handDown = false;
    CGVector velocity;
};

} // namespace kestrove
