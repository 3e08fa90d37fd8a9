#pragma once
// The Yeti: a visit that ends with a punched snowman or a stunned, fleeing Yeti.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "visitors/folk/Snowfolk.h"
#include "world/SceneFrame.h"
#include "world/Spring.h"

namespace kestrove {

class Canvas;
class Cast;

class Yeti {
public:
    enum class Phase {
        descend,
        land,
        sneak,
        look,
        roar,
        punch,
        gloat,
        stunned,
        back,
        climb,
        flee,
        fall,
        dazed
    };

    // A visit; `x`, `goal`, `rope` and `leavingAt` are measured from `origin`, the x of the shelf.
    struct Visit {
        uint64_t shelf = 0; // all bits set while adrift
        ClosedRange span;
        CGFloat y = 0;
        CGFloat origin = 0;
        std::optional<int> target;
        CGFloat goal = 0;
        std::optional<CGFloat> rope;
        CGFloat x = 0;
        CGFloat facing = 1;
        Phase phase = Phase::descend;
        CGFloat age = 0;
        CGFloat height = 0;
        CGFloat drop = 0;
        CGFloat fade = 0;
        CGFloat stride = 0;
        CGFloat pulls = 0;
        int hits = 0;
        CGFloat sore = 0;
        Phase resume = Phase::look;
        bool landed = false;
        bool swung = false;
        CGFloat shove = 0;
        CGFloat hitFrom = 1;
        bool scared = false;
        CGFloat leavingAt = 0;
        Spring squash{0, 0, 320, 15};
        Spring sway{0, 0, 26, 1.6};
        bool adrift = false;
        CGFloat footing = 0;
        int layer = 0;
        CGFloat vy = 0;
        CGFloat tilt = 0;
        std::optional<CGFloat> below;
        CGFloat impact = 0;
        bool fell = false;
        CGFloat grab = 0;
        CGFloat slip = 0;
        std::optional<CGFloat> ropeEnd;
    };

    struct Burst {
        CGPoint at;
        CGFloat age = 0;
        CGFloat size = 1;
        CGFloat fade = 1;
        bool behind = false;
        bool dying = false;
    };

    struct Puff {
        CGPoint at;
        CGVector v;
        CGFloat r = 0;
        CGFloat life = 0;
    };

    // Where the target snowman stands now.
    struct Spot {
        uint64_t shelfID = 0;
        CGFloat x = 0;
        CGFloat y = 0;
    };

    static constexpr size_t puffCapacity = 60;

    // Draws its clips from `cast`, which must outlive it.
    explicit Yeti(const Cast& cast);

    void send(const SceneFrame& frame, std::optional<Snowfolk::Target> target);
    void update(const SceneFrame& frame);
    void clear();
    bool strike(CGPoint point, CGFloat reach, CGFloat from, int weight);
    std::optional<CGRect> touchArea(CGPoint at) const;
    void draw(Canvas& canvas);

    const Cast& cast; // the sheets its clips come from
    std::function<void()> onRoar;
    std::function<void(CGPoint)> onPunch;
    std::function<void(CGPoint)> onLand;
    std::function<void(CGPoint)> onBonk;
    std::function<void(CGPoint)> onFlee;
    std::function<std::optional<Spot>(int)> resolve;
    std::function<CGFloat(uint64_t, CGFloat)> depth;
    int outfit = 0;
    std::vector<Burst> bursts;
    std::optional<Visit> visit;
    std::vector<Puff> puffs;
    Seeded random{0xC01DFEE7};
    CGFloat scale = 1;
    CGFloat ceiling = 0;
    CGFloat top = 0;
    CGFloat now = 0;
    bool still = false;
    bool behind = false;
};

} // namespace kestrove
