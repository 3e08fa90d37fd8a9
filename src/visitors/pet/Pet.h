#pragma once
// The companion pet: sits, strolls, leaps between shelves, sleeps, and can be petted, carried and tossed.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "visitors/pet/Plow.h"
#include "world/HandVelocity.h"
#include "world/SceneFrame.h"
#include "world/Shelf.h"

namespace kestrove {

class Canvas;
class Cast;
class SnowPack;
class SpriteBank;

class Pet {
public:
    enum class Act { sit, stroll, sleep, joy, hide, held, fall, toss, run, jump };

    struct Grip {
        CGPoint start;
        CGPoint last;
        bool moved = false;
        HandVelocity hand;
    };

    struct Leap {
        uint64_t to = 0;
        CGPoint from;
        CGFloat offset = 0;
        CGFloat lift = 0;
        CGFloat duration = 0;
    };

    struct Dream {
        CGPoint foot;
        CGFloat age = 0;
        bool awake = false;
        CGFloat down = 0;
        CGFloat zoom = 1.45;
        std::optional<CGFloat> lead;
        bool early = false;
    };

    struct Puff {
        CGPoint at;
        CGFloat age = 0;
    };

    struct Heart {
        CGPoint at;
        CGFloat age = 0;
        CGFloat phase = 0;
    };

    struct QuirkStep {
        int frame = 0;
        CGFloat hold = 0;
    };

    struct Quirk {
        std::vector<QuirkStep> steps;
        CGFloat time = 0;
    };

    // The Yeti as the pet sees it.
    struct YetiView {
        uint64_t shelf = 0;
        CGFloat x = 0;
        CGFloat height = 0;
        bool scared = false;
    };

    // The pet's surroundings, built by the world every frame.
    struct World {
        std::optional<YetiView> yeti;
        std::optional<Plow::Approach> plow;
        double idle = 0;
        bool calm = false;
        bool focused = false;
        std::optional<Plow::Front> front;
        std::optional<CGPoint> tree;
    };

    static constexpr size_t heartCapacity = 16;

    // Draws its clips from `cast`, which must outlive it.
    explicit Pet(const Cast& cast);

    void arrive(const SceneFrame& frame);
    void update(const SceneFrame& frame, const World& world, SnowPack& pack);
    void clear();
    std::optional<CGRect> touchArea(CGPoint at) const;
    void begin(Act act, CGFloat wait);
    void draw(Canvas& canvas);
    // Paints the snow mound sprite into a bank that is not finished yet.
    static void registerSprites(SpriteBank& bank);

    const Cast& cast; // the sheets its clips come from
    CGFloat jumpHeight = 0;
    int kind = 0;
    bool here = false;
    std::function<void()> onJoy;
    CGFloat x = 0;
    CGFloat y = 0;
    std::optional<uint64_t> shelf;
    LedgeAnchor anchor;
    CGFloat vy = 0;
    CGFloat vx = 0;
    std::optional<Puff> puff;
    CGFloat awakeUntil = 0;
    bool occluded = false;
    CGFloat facing = 1;
    CGFloat shownFacing = 1;
    CGFloat turnAge = -1;
    Act act = Act::sit;
    CGFloat age = 0;
    CGFloat wait = 1;
    CGFloat target = 0;
    CGFloat posture = 5;
    CGFloat stride = 0;
    std::optional<Grip> grip;
    std::optional<Leap> leap;
    bool scamper = false;
    CGFloat nextLeap = 12;
    bool handDown = false;
    std::vector<Heart> hearts;
    std::optional<Quirk> quirk;
    CGFloat nextQuirk = 2;
    Seeded random{2535};
    CGFloat scale = 1;
    CGFloat now = 0;
    bool still = false;
    std::optional<Dream> dream;
};

} // namespace kestrove
