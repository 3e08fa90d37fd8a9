#pragma once
// Snowballs that gather with the snow, stack into snowmen and hold snowball fights.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "render/Cast.h"
#include "visitors/Vehicle.h"
#include "world/HandVelocity.h"
#include "world/SceneFrame.h"
#include "world/Shelf.h"
#include "world/Spring.h"

namespace kestrove {

class Canvas;
class SnowPack;

class Snowfolk {
public:
    // One ball or snowman. The pool owns all eight; the other lists share them.
    class Resident {
    public:
        int id = 0;
        CGFloat x = 0;
        CGFloat y = 0;
        std::optional<uint64_t> shelf;
        bool occluded = false;
        std::optional<uint64_t> droppedFrom;
        std::optional<uint64_t> jumpingOn;
        LedgeAnchor anchor;
        CGFloat lastSlide = -1;
        CGFloat slip = 0;
        CGFloat vx = 0;
        CGFloat vy = 0;
        bool fromBreak = false;
        int skin = 0;
        std::optional<CGFloat> angularVelocity;
        CGFloat airborne = 0;
        CGFloat tilt = 0;
        CGFloat age = 0;
        int parts = 1;
        bool assembling = false;
        CGFloat facing = 1;
        CGFloat hit = 0;
        CGFloat looseSize = 63;
        CGFloat rest = 63;
        CGFloat spin = 0;
        CGFloat thrown = 0;
        CGFloat growth = 1;
        bool lifted = false;
        CGFloat phase = 0;
        uint64_t completion = 0;
        CGFloat standing = 0;
        CGFloat windup = 0;
        CGFloat duck = 0;
        CGFloat laugh = 0;
        Spring hat{0, 0, 150, 8};
        CGFloat snapX = 0;
        CGFloat celebrate = 0;
        CGFloat stackBounce = 0;
        Spring give{0, 0, 460, 17};
        CGFloat above = 39;
        bool discreet = false;
        int dressed = 0;
        std::optional<CGFloat> expires;

        bool isLooseBall() const { return parts == 1 && !assembling && !expires; }
        bool isFinishedSnowman() const { return parts == 3 && !assembling; }
        bool isSnowman() const { return parts == 3 || assembling; }
    };

    struct Crumb {
        CGPoint p;
        CGVector v;
        CGFloat r = 0;
        CGFloat life = 0;
    };
    struct Spark {
        CGPoint origin;
        CGVector velocity;
        CGFloat age = 0;
        CGFloat phase = 0;
        bool heart = false;
    };
    struct Keepsake {
        std::string key; // empty when `frame` is used
        std::optional<Clip::Frame> frame;
        CGSize size;
        bool mirrored = false;
        CGPoint p;
        CGVector v;
        CGFloat angle = 0;
        CGFloat spin = 0;
        CGFloat life = 0;
    };
    struct Rally {
        uint64_t shelf = 0;
        Resident* base = nullptr;
        std::vector<Resident*> queue;
        CGFloat age = 0;
        CGFloat hop = -1;
        CGPoint from;
        CGFloat brace = 0;
    };
    struct Toss {
        CGPoint start;
        CGPoint end;
        CGFloat duration = 0;
        CGFloat arc = 0;
        int target = 0;
        bool miss = false;
        std::optional<uint64_t> shelf;
        CGFloat age = 0;
    };
    struct TrailPoint {
        CGFloat t = 0;
        CGPoint p;
    };
    struct Grip {
        CGPoint start;
        CGPoint origin;
        bool moved = false;
        HandVelocity hand;
        CGFloat lastDirection = 0;
        CGFloat lastShake = 0;
        int reversals = 0;
        std::vector<TrailPoint> trail;
    };
    struct Tap {
        int id = 0;
        CGFloat time = 0;
    };
    struct Pair {
        int first = 0;
        int second = 0;
    };
    struct Impact {
        CGPoint at;
        CGFloat age = 0;
        std::optional<uint64_t> shelf;
    };
    // The snowman a visitor is sent for.
    struct Target {
        int id = 0;
        uint64_t shelfID = 0;
        CGFloat x = 0;
        CGFloat y = 0;
    };
    // Where the Yeti stands during a visit.
    struct Danger {
        uint64_t shelf = 0;
        CGFloat x = 0;
    };

    static constexpr size_t poolSize = 8;
    static constexpr size_t crumbCapacity = 110;
    static constexpr size_t sparkCapacity = 48;
    static constexpr size_t keepsakeCapacity = 24;

    // Draws its clips from `cast`, which must outlive it.
    explicit Snowfolk(const Cast& cast);
    Snowfolk(const Snowfolk&) = delete;
    Snowfolk& operator=(const Snowfolk&) = delete;

    void update(const SceneFrame& frame, SnowPack& pack);
    void clear();
    void clearSnowmen();
    void build(const SceneFrame& frame);
    bool sprinkle(const SceneFrame& frame, std::optional<uint64_t> on);
    bool gather(const SceneFrame& frame);
    bool press(CGPoint at, bool option, bool doubleClicked);
    void letGo();
    void release(CGPoint at);
    Resident* reachable(CGPoint point) const;
    CGRect body(const Resident& resident) const;
    void jolt(CGPoint at, CGFloat reach);
    void scatter(CGPoint at, CGFloat force);
    void celebrateSnowman(CGPoint near);
    void dodge(const Vehicle& vehicle, uint64_t on, CGFloat speed, CGFloat from);
    std::optional<CGFloat> highestHat() const;
    std::optional<Target> oldestTarget() const;
    void draw(Canvas& canvas, const SceneFrame& frame);

    // Snowmen standing or being assembled.
    int snowmanCount() const;

    const Cast& cast; // the sheets its clips come from
    std::vector<Resident*> residents;
    std::vector<std::unique_ptr<Resident>> pool;
    int nextResidentID = 0;
    uint64_t completion = 0;
    std::vector<Crumb> crumbs;
    std::vector<Spark> sparks;
    std::vector<Keepsake> keepsakes;
    std::optional<Rally> rally;
    CGFloat untouched = 0;
    std::optional<CGPoint> passingCabin;
    bool allowPlay = true;
    bool focused = false;
    bool truce = false;
    std::optional<Tap> tapped;
    std::function<void()> onBreak;
    CGFloat boutRemaining = 0;
    CGFloat boutCooldown = 0;
    int throwsThisBout = 0;
    std::optional<Pair> pair;
    CGFloat nextThrow = 0;
    std::optional<Toss> toss;
    std::optional<Impact> impact;
    std::optional<Grip> grip;
    bool handDown = false;
    std::optional<ClosedRange> dockSpan;
    Resident* carrying = nullptr;
    Seeded random{4039};
    CGFloat scale = 1;
    CGFloat now = 0;
    CGFloat wide = 0;
    bool quiet = false;
    bool extraMotion = false;
    int outfit = 0;
    std::optional<Danger> danger;
    std::function<void()> onChime;
    std::function<void()> onTick;
    std::function<void()> onThrow;
    std::function<bool(CGPoint, CGVector)> onStrike;
    const CGFloat gravity = 1090;
};

} // namespace kestrove
