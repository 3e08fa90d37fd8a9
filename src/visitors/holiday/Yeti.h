#pragma once
// The Yeti: a visit in thirteen phases. It slides down a rope or sneaks in along a ledge; sent for a snowman
// it walks up to it, roars and punches it apart, sent without one it looks about and roars; then it gloats
// and leaves, unless three hits scare it away first; it falls away when its ledge vanishes.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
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
        Phase resume = Phase::sneak;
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
        CGFloat impact = std::numeric_limits<CGFloat>::infinity();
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
    static constexpr size_t burstCapacity = 8;
    // The shelf id of a Yeti whose ledge is gone.
    static constexpr uint64_t noShelf = ~uint64_t(0);

    // Draws its clips from `cast`, which must outlive it.
    explicit Yeti(const Cast& cast);

    // Starts a visit, when none is on and a place is found: on the target snowman's ledge, else on a window,
    // the Dock or the floor; down a rope from above or sneaking in from the side.
    void send(const SceneFrame& frame, std::optional<Snowfolk::Target> target);
    void update(const SceneFrame& frame);
    // Ends any visit at once; no callback is called.
    void clear();
    // A click or a snowball at a point; true when it hit.
    bool strike(CGPoint point, CGFloat reach, CGFloat from, int weight);
    // The clickable square around the chest.
    std::optional<CGRect> touchArea(CGPoint at) const;
    void draw(Canvas& canvas);

    // Adds n snow puffs at the point.
    void puff(CGPoint at, int n);
    // How far ahead of its feet the rope hangs in a clip's pose: its "rope" metadata in points.
    CGFloat ropeReach(std::string_view clip) const;
    // Where the rope is at height a over the floor f.
    CGFloat ropeX(const Visit& visit, CGFloat a, CGFloat floor) const;
    // The chest: where hits and touches are measured from.
    CGPoint chest(const Visit& visit) const;
    void drawBursts(Canvas& canvas, bool behind) const;
    void drawPuffs(Canvas& canvas) const;
    void drawStars(Canvas& canvas, CGPoint centre, CGFloat t) const;
    void bubble(Canvas& canvas, const Visit& visit, bool startled, CGFloat floor, CGFloat alpha) const;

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

private:
    // Where the visit's target stands now, relative to the visit's origin.
    struct Aim {
        bool alive = false;
        CGFloat tx = 0;
    };

    void copyFrame(const SceneFrame& frame);
    CGFloat snowAt(uint64_t shelf, CGFloat x) const;
    CGFloat ground(const Visit& v, CGFloat x) const;
    // The entry at anchor a on a stretch lo...hi of `shelf`: the visit, or none when both sides fail.
    std::optional<Visit> enter(const SceneFrame& frame, const Shelf& shelf, CGFloat lo, CGFloat hi,
                               CGFloat a);
    void loseLedge(Visit& v);
    void addBurst(CGPoint at, CGFloat size, bool behind);
    // One phase's frame; false when the visit ended.
    bool stepPhase(Visit& v, const SceneFrame& frame, const Aim& aim, bool ropeFree, CGFloat dt);
    bool walk(Visit& v, CGFloat to, CGFloat speed, CGFloat dt);
    void descend(Visit& v, CGFloat dt);
    bool leave(Visit& v, bool ropeFree, CGFloat dt);
    bool climb(Visit& v, CGFloat dt);
    bool fall(Visit& v, const SceneFrame& frame, CGFloat dt);
    void drawRope(Canvas& canvas, const Visit& v, CGFloat g);

    std::vector<CGPoint> rope_; // scratch of the drawn rope
};

} // namespace kestrove
