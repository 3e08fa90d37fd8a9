#pragma once
// The companion pet: sits, strolls, leaps between shelves, sleeps, and can be petted, carried and tossed.
//
// The pet stands on a shelf (its x kept relative to the shelf, so it rides a moving window), falls when
// the shelf goes, and decides what to do next when its wait runs out. While the idle snow cover is up it
// lies in a bed on the floor and dreams (`dream`), and climbs out as the digger comes; nothing else of it
// moves meanwhile. Every choice draws from `random` in the order the behaviour lists it; a draw that is
// skipped (a full heart list) does not advance it. Lengths scale with the frame's `scale` (s); the body
// is 68 s wide and 62 s high around its foot point.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "render/Cast.h"
#include "visitors/pet/Plow.h"
#include "world/HandVelocity.h"
#include "world/SceneFrame.h"
#include "world/Shelf.h"

namespace kestrove {

class Canvas;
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

    // A seated quirk: frames of the idle clip with their hold times (at most seven), and the time into it.
    struct Quirk {
        std::array<QuirkStep, 7> steps{};
        int count = 0;
        CGFloat time = 0;

        CGFloat length() const;
        // The idle frame shown now: the step whose hold the time has not used up; past the end the last.
        int frame() const;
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

    // Where the pet lies down under the snow cover: a shelf of the frame (or the made-up floor) and x.
    struct Bed {
        const Shelf* shelf = nullptr;
        CGFloat x = 0;
    };

    static constexpr size_t heartCapacity = 16;
    // Step lengths of a stroll by costume, points at scale 1.
    static constexpr std::array<CGFloat, 5> stepLength{30, 29, 30, 33, 14};

    // Draws its clips from `cast`, which must outlive it.
    explicit Pet(const Cast& cast);

    // First perch: the first shelf with room for the body, at the sample nearest 0.78 of the width.
    void arrive(const SceneFrame& frame);
    void update(const SceneFrame& frame, const World& world, const SnowPack& pack);
    void clear();
    std::optional<CGRect> touchArea(CGPoint at) const;
    void begin(Act act, CGFloat wait);
    CGPoint position() const;
    void face(CGFloat dt);
    void pose(CGFloat dt);
    void love(int count);
    void fidget(CGFloat dt);

    bool canStand(const SceneFrame& frame, const Shelf& shelf, CGPoint at) const;
    void walk(const SceneFrame& frame, const Shelf& shelf, const World& world, const SnowPack& pack);
    void roam(const SceneFrame& frame, const Shelf& shelf, const World& world, const SnowPack& pack);
    bool hop(const SceneFrame& frame, const Shelf& shelf, const World& world, const SnowPack& pack,
             bool eager);
    bool dodge(const SceneFrame& frame, const World& world, const Shelf& shelf);
    Bed bed(const SceneFrame& frame, std::optional<CGPoint> tree) const;

    void draw(Canvas& canvas) const;
    const Clip::Frame* passing(CGFloat posture, bool up) const;
    const Clip::Frame* cheer(CGFloat age, CGFloat left) const;
    // Paints the snow mound sprite "pet.mound" into a bank that is not finished yet.
    static void registerSprites(SpriteBank& bank);
    // The mound's premultiplied RGBA bytes, 420 x 90, rows from the top.
    static std::vector<uint8_t> moundPixels();

    // The costume whose gait the pet walks with: the loaded sheet's theme, else `kind`, as 0...4.
    int gait() const;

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

private:
    // Switches the act as every place but `begin` does: age and wait 0, quirk and leap dropped.
    void become(Act next);
    // The steps of `update` past the grip: 7 to 12. Returns when the frame is done.
    void behave(const SceneFrame& frame, const World& world, const SnowPack& pack);
    // Falling or tossed (step 11); true when it came to stand on a shelf this frame.
    bool fallFrame(const SceneFrame& frame, const SnowPack& pack);
    void stand(const SceneFrame& frame, const Shelf& shelf, const World& world, const SnowPack& pack);
    void startDream(const SceneFrame& frame, const World& world);
    void stepDream(const SceneFrame& frame, const Plow::Front& front);
    void drawDream(Canvas& canvas, const Dream& d) const;
    const Shelf& floorOf(const SceneFrame& frame) const;
    // The free distance up to `reach` in a direction along the shelf, in 12-point steps.
    CGFloat freeRun(const SceneFrame& frame, const Shelf& shelf, CGFloat direction, CGFloat reach) const;
    // Where a pet standing on shelf `s` at x would have its feet: on the snow of a window top.
    CGFloat surface(const Shelf& s, CGFloat at, const SnowPack& pack) const;

    mutable Shelf madeUpFloor_; // the floor of a frame that lacks one, reused
};

} // namespace kestrove
