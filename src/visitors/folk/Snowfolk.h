#pragma once
// Snowballs that gather with the snow, stack into snowmen and hold snowball fights.
//
// Ownership. The folk own a fixed pool of eight residents, made once; `residents` lists those on stage
// and, like `carrying` and the rally, refers to pool objects by identity. A resident leaves the stage by
// leaving `residents` and is handed out again by `take`. The particle lists are reserved once: crumbs and
// sparks beyond their caps are skipped, keepsakes make room by dropping the oldest, and the pieces of a
// snowman that breaks while tumbling use reserved headroom above the caps.
//
// The order of a frame (`update`): frame copy, dock span, grip, expiry, rally, the per-resident pass
// (timers, assembly, motion, dressing), collisions, folk timers, finished snowmen, the bout, particles.
// The per-resident pass walks a snapshot of `residents`: one removed meanwhile is skipped, one added
// meanwhile is first stepped in the next frame.
//
// Main thread only. Every draw of `random` happens in a fixed order, so a given sequence of frames gives
// the same folk.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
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
        Resident() = default;
        // Takes the next id from `nextID` (incremented first); every other field at its start value.
        explicit Resident(int& nextID) : id(++nextID) {}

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
        bool isTwoPartFigure() const { return parts == 2 && !assembling; }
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
        std::string_view key; // a static sprite key; empty when `frame` is used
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
        static constexpr size_t queueCapacity = 2;
        uint64_t shelf = 0;
        Resident* base = nullptr;
        // The balls still to hop on, nearest first.
        std::array<Resident*, queueCapacity> queue{};
        size_t queued = 0;
        CGFloat age = 0;
        CGFloat hop = -1;
        CGPoint from;
        CGFloat brace = 0;

        bool inQueue(const Resident* r) const;
        void popFront();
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
    // The pointer's last positions, at most `capacity`: a new point past that drops the oldest.
    class Trail {
    public:
        static constexpr size_t capacity = 16;
        void push(TrailPoint point);
        void dropFirst();
        void reset(TrailPoint point);
        size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        const TrailPoint& front() const { return points_[0]; }
        const TrailPoint& back() const { return points_[count_ - 1]; }

    private:
        std::array<TrailPoint, capacity> points_{};
        size_t count_ = 0;
    };
    struct Grip {
        CGPoint start;
        CGPoint origin;
        bool moved = false;
        HandVelocity hand;
        CGFloat lastDirection = 0;
        CGFloat lastShake = 0;
        int reversals = 0;
        Trail trail;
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
    // A shelf and one open stretch of it.
    struct Stage {
        const Shelf* shelf = nullptr;
        ClosedRange span;
    };

    static constexpr size_t poolSize = 8;
    static constexpr size_t crumbCapacity = 110;
    static constexpr size_t sparkCapacity = 48;
    static constexpr size_t keepsakeCapacity = 24;
    // Room above the caps for the pieces of snowmen that break while tumbling: 18 crumbs and a hat each.
    static constexpr size_t crumbHeadroom = poolSize * 18;
    static constexpr size_t keepsakeHeadroom = poolSize;

    // The dressing delays after completion, seconds.
    static constexpr std::array<CGFloat, 5> wardrobe{0.26, 0.5, 0.7, 0.86, 1.18};
    // Where each dressing step happens, unscaled offsets from the foot point.
    static constexpr std::array<CGPoint, 5> dress{{{0, 122}, {0, 96}, {-34, 92}, {34, 92}, {0, 160}}};
    // The scarf clips of the shared sheet, by skin.
    static constexpr std::array<std::string_view, 5> scarves{"scarf0", "scarf1", "scarf2", "scarf3",
                                                             "scarf4"};
    // The head clips of the five head sheets, by skin.
    static constexpr std::array<std::string_view, 5> heads{"head.0", "head.1", "head.2", "head.3", "head.4"};

    // Draws its clips from `cast`, which must outlive it.
    explicit Snowfolk(const Cast& cast);
    Snowfolk(const Snowfolk&) = delete;
    Snowfolk& operator=(const Snowfolk&) = delete;

    // One frame.
    void update(const SceneFrame& frame, SnowPack& pack);
    // Stands a new snowman on the best free spot (the snowman action).
    void build(const SceneFrame& frame);
    // Adds one loose ball on the stage or rolling in along the floor; false when refused.
    bool sprinkle(const SceneFrame& frame, std::optional<uint64_t> on);
    // Makes three loose balls lie on one shelf and starts a rally; false when refused.
    bool gather(const SceneFrame& frame);
    // The pointer: true when a resident was under the point.
    bool press(CGPoint at, bool option, bool doubleClicked);
    void release(std::optional<CGPoint> at);
    void letGo();
    // The resident under the point, searching from the last one; none for the hidden, the hopping, the
    // tumbling, the carried, those growing in and those due to expire.
    Resident* reachable(CGPoint point) const;
    CGRect body(const Resident& resident) const;
    // A free pool resident, reset, at (x, y) on `shelf`; none when all eight are on stage. The caller
    // appends it (or drops it).
    Resident* take(CGFloat x, CGFloat y, const Shelf* shelf);
    // The highest y a resident may reach: the frame height, lowered by bars across the top.
    static CGFloat ceiling(const SceneFrame& frame);
    // The shelf new balls and rallies prefer.
    std::optional<Stage> stage(const SceneFrame& frame) const;

    // Reactions.
    void jolt(CGPoint at, CGFloat reach);
    void scatter(CGPoint at, CGFloat force);
    // A crumb burst of `count` at the point.
    void burst(CGPoint at, int count);
    void dodge(const Vehicle& vehicle, uint64_t on, CGFloat speed, CGFloat from);
    void celebrateSnowman(CGPoint near);
    void cheer(Resident& resident);
    void clear();
    void clearSnowmen();
    void disband();
    void crumble(Resident& resident);
    std::optional<CGFloat> highestHat() const;
    std::optional<Target> oldestTarget() const;

    // Building.
    void stack(Resident& part, Resident& target, bool silently);
    void finish(Resident& resident);
    // Stores the outfit setting; a new value dresses the finished snowmen in completion order.
    void setOutfit(int value);

    // The shelf a dropped resident is set down on (the snow below the pointer), or none: it falls.
    void settle(Resident& resident, const SceneFrame& frame, const SnowPack& pack);
    // Rolls a loose ball along its shelf; true when it rolled off the shelf's end.
    bool roll(Resident& ball, const Shelf& shelf, const SceneFrame& frame, SnowPack& pack);

    void draw(Canvas& canvas, const SceneFrame& frame);

    // Snowmen standing or being assembled.
    int snowmanCount() const;
    int looseCount() const;
    bool onStage(const Resident* resident) const;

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

private:
    enum class Motion { stays, falls, ends };
    using Snapshot = std::array<Resident*, poolSize>;

    // The phases of a frame, in their order.
    void gripStep(const SceneFrame& frame, SnowPack& pack);
    void rallyStep(const SceneFrame& frame);
    void pass(const SceneFrame& frame, SnowPack& pack);
    void collide();
    void folkTimers();
    void finishedSnowmen();
    void boutStep(const SceneFrame& frame);
    void particles(const SceneFrame& frame, const SnowPack& pack);

    // The rules of the per-resident pass.
    bool assemble(Resident& r, const SceneFrame& frame);
    Motion shelfRule(Resident& r, const SceneFrame& frame, SnowPack& pack);
    void airRule(Resident& r, const SceneFrame& frame, SnowPack& pack);
    void tumble(Resident& r, const SceneFrame& frame, const SnowPack& pack);
    void dressing(Resident& r);

    // The hand.
    void carryBall(Resident& r, const SceneFrame& frame, SnowPack& pack, CGPoint p, bool held);
    void carrySnowman(Resident& r, const SceneFrame& frame, const SnowPack& pack, CGPoint p, bool held);
    void putDown(Resident& r, const SceneFrame& frame, const SnowPack& pack, CGPoint p, CGPoint origin);
    Resident* stackingTarget(const Resident& ball, const SceneFrame& frame) const;

    // Rallies and sprinkling.
    void muster(const SceneFrame& frame);
    CGFloat room(const Resident& candidate, const SceneFrame& frame) const;
    bool floorEntry(const SceneFrame& frame, const Shelf& floor);

    // Bouts.
    // Ends a bout, running or not, without cheers or a pause.
    void endFight();

    // Helpers.
    Snapshot snapshot(size_t& count) const;
    Resident* find(int id) const;
    void remove(const Resident* resident);
    // Removes every resident `doomed` picks, in one pass; the carried one is let go when it goes.
    template <class Pred> void removeIf(Pred doomed) {
        bool carried = false;
        std::erase_if(residents, [&](Resident* r) {
            if (!doomed(r)) return false;
            carried = carried || r == carrying;
            return true;
        });
        if (carried) dropHold();
    }
    // Forgets the hold on a carried resident that left the stage.
    void dropHold();
    CGFloat height(const Resident& r) const;
    CGFloat highestFoot(const Resident& r, const SceneFrame& frame) const;
    bool tooHigh(const Shelf& shelf, const Resident& r, const SceneFrame& frame) const;
    CGFloat snowTop(const Shelf& shelf, CGFloat x, const SnowPack& pack) const;
    CGRect fullHeightBox(const Resident& r) const;
    bool fits(const CGRect& box, const SceneFrame& frame) const;
    static bool meetsAvoid(const CGRect& rect, const SceneFrame& frame);
    void land(Resident& r, const Shelf& shelf, CGFloat top);
    void addKeepsake(const Keepsake& k, bool pastCap);
    void addCrumb(const Crumb& c, bool pastCap);
    std::optional<Clip::Frame> hatFrame(const Resident& r) const;
    const Resident* newest() const;

    // The drawing of one resident and one ball.
    void drawSnow(const Resident& r, Canvas& canvas) const;
    void ball(Canvas& canvas, CGPoint centre, CGFloat size, CGFloat angle, CGFloat give) const;
    bool singing(const Resident& r) const;

    CGFloat dt_ = 0;
    CGFloat height_ = 0; // the frame's height
};

} // namespace kestrove
