#pragma once
// A cable car crossing above the windows: the cable strung across the display, the gondola gliding from one
// edge to the other in 22 to 28 s with its cabin swinging on a hanger, a heart when it is clicked or hit.
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "render/Instance.h"
#include "world/SceneFrame.h"
#include "world/Spring.h"

namespace kestrove {

class Canvas;
class Cast;
class PaintContext;
class SpriteBank;

class AlpineLift {
public:
    struct Puff {
        CGPoint at;
        CGFloat age = 0;
    };

    // The cabin picture's size in pixels.
    static constexpr CGFloat cabinWidth = 384;
    static constexpr CGFloat cabinHeight = 296;
    // The texture of the passenger's waving arm (picture pixels 142...171 across, 147...177 down) within the
    // cabin's texture rectangle.
    static Float4 armTexture(const Float4& cabin);

    // Without sheets: no snowball puff is drawn.
    AlpineLift() = default;
    // Draws the puff clip from `cast`, which must outlive it.
    explicit AlpineLift(const Cast& cast) : cast(&cast) {}

    // Places the cable and starts a crossing; false while one is under way, for a frame without size, or when
    // no cable height fits.
    bool send(const SceneFrame& frame, bool aboveSnowmen);
    // The cable's height at screen x.
    CGFloat cable(CGFloat x) const;
    void update(const SceneFrame& frame, CGFloat night);
    // The cabin centre while the gondola is on the cable.
    std::optional<CGPoint> cabin() const;
    std::optional<CGRect> touchArea(CGPoint at) const;
    // A click (no impact) or a snowball (its horizontal velocity) on the cabin; true when it hit.
    bool press(CGPoint at, std::optional<CGFloat> impact);
    // Not passing, nothing showing, the cabin hanging still.
    void clear();
    void draw(Canvas& canvas);

    // Adds "lift.cabin" from the picture "lift-cabin", then paints "lift.hanger" and "lift.wheel" into a bank
    // that is not finished yet.
    static void registerSprites(SpriteBank& bank);
    // The hanger, 336 x 304 pixels, and the trolley wheel, 112 x 112.
    static void paintHanger(PaintContext& g);
    static void paintWheel(PaintContext& g);

    const Cast* cast = nullptr;
    bool isPassing = false;
    Seeded random{830238};
    std::vector<CGPoint> wire; // scratch of the drawn cable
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
};

} // namespace kestrove
