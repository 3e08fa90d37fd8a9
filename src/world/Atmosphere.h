#pragma once
// Background snowflakes of one display's world and the swirls the pointer leaves among them.
#include <array>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"

namespace kestrove {

class Canvas;
class SpriteBank;
struct SceneFrame;

struct AtmoParticle {
    enum class Kind { soft, crystal, bokeh };

    CGFloat x = 0, y = 0;   // points, y up
    CGFloat vx = 0, vy = 0; // extra velocity from wakes; decays
    CGFloat z = 0.5;        // nearness 0...1
    CGFloat size = 6;       // sprite side in points
    CGFloat phase = 0;      // sway offset, radians
    CGFloat speed = 1;      // fall speed, points per second
    CGFloat angle = 0;      // rotation (crystals)
    CGFloat spin = 0;       // radians per second
    Kind kind = Kind::soft;
};

struct AtmoWake {
    CGFloat x = 0, y = 0;   // where the swirl started
    CGFloat vx = 0, vy = 0; // push velocity
    CGFloat age = 2;
    CGFloat life = 0.85;
    CGFloat spin = 0; // swirl strength; the sign is the turning direction

    bool isLive() const { return age < life; }
};

class Atmosphere {
public:
    static constexpr int capacity = 650;
    static constexpr int wakeSlots = 16;
    static constexpr uint64_t seed = 0x5a0f51f7a7b0c3d1ull;

    Atmosphere();

    std::vector<AtmoParticle> particles; // fixed pool of `capacity`; the first activeCount are live
    std::array<AtmoWake, wakeSlots> wakes;
    Seeded rng{seed};
    CGFloat fade = 0;
    int activeCount = 0;
    int wakeHead = 0;
    bool hasActiveWakes = false;
    CGFloat wakeCooldown = 0;
    bool lowPower = false;
    CGSize lastSize{0, 0};
    CGPoint lastPointer{0, 0};
    bool hasPointer = false;

    // One step; drift scales the fall and the sway.
    void update(const SceneFrame& frame, CGFloat drift);
    // Appends the live flakes at the canvas's depth limit.
    void draw(Canvas& canvas) const;
    // Empties the layer at once; the next step refills it.
    void clear();
    // A new flake from rng: anywhere on the screen when scattered, else just above the top.
    AtmoParticle makeFlake(CGSize size, bool scattered);

    // The flakes wanted for a screen size, snowfall amount and power state.
    static int wantedCount(CGSize size, CGFloat amount, bool lowPower);
    // Paints "atmo.flakeSoft", "atmo.flakeCrystal" and "atmo.bokeh" into the bank.
    static void registerSprites(SpriteBank& bank);
};

} // namespace kestrove
