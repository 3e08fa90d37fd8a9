#pragma once
// A cable car crossing above the windows.
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "world/SceneFrame.h"
#include "world/Spring.h"

namespace kestrove {

class Canvas;
class SpriteBank;

class AlpineLift {
public:
    struct Puff {
        CGPoint at;
        CGFloat age = 0;
    };

    AlpineLift() = default;

    bool send(const SceneFrame& frame, bool aboveSnowmen);
    void update(const SceneFrame& frame, CGFloat night);
    bool press(CGPoint at, std::optional<CGFloat> impact);
    std::optional<CGRect> touchArea(CGPoint at) const;
    std::optional<CGPoint> cabin() const;
    void draw(Canvas& canvas);
    // Adds the cable car's sprites to a bank that is not finished yet.
    static void registerSprites(SpriteBank& bank);

    bool isPassing = false;
    Seeded random{830238};
    std::vector<CGPoint> wire;
    CGFloat left = 0;
    CGFloat slope = 0;
    CGFloat width = 1;
    CGFloat scale = 1;
    CGFloat duration = 0;
    CGFloat elapsed = 0;
    CGFloat direction = 1;
    CGPoint trolley;
    CGFloat previousSpeed = 0;
    Spring pendulum{0, 0, 23, 2.7};
    CGFloat blink = 0;
    CGFloat wavePhase = 0;
    std::optional<Puff> puff;
    CGFloat night = 0;
    bool still = false;

private:
    // Not passing, nothing showing, the cabin hanging still.
    void reset();
};

} // namespace kestrove
