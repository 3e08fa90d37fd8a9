#pragma once
// The snowplow that clears deep snow, and the idle snow cover it holds.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "visitors/Vehicle.h"
#include "visitors/pet/Cover.h"
#include "world/SceneFrame.h"
#include "world/Spring.h"

namespace kestrove {

class Canvas;
class Cast;
class SnowPack;

class Plow {
public:
    enum class State { enter, drive, fall };

    struct Machine {
        CGPoint at;
        CGFloat width = 0;
        bool right = true;
        State state = State::enter;
        CGFloat age = 0;
        CGFloat time = 0;
        CGVector v;
        Spring pitch{0, 0, 150, 11};
        Spring squash{0, 0, 420, 17};
        CGFloat opacity = 1;
        CGFloat load = 0;
        bool quiet = false;
        CGFloat cut = 0;
        CGFloat payload = 0;
        CGFloat roll = 0;
    };

    struct Road {
        uint64_t id = 0;
        CGFloat localCenter = 0;
        ClosedRange span;
        CGFloat y = 0;
        CGFloat origin = 0;
    };

    struct Bit {
        CGPoint at;
        CGVector v;
        CGFloat r = 0;
        CGFloat angle = 0;
        CGFloat spin = 0;
        CGFloat life = 0;
        int look = 0;
        std::optional<CGFloat> floor;
        CGFloat from = 0;
    };

    struct Puff {
        CGPoint at;
        CGFloat age = 0;
        CGFloat size = 1;
    };

    // The stretch a run would clear.
    struct Route {
        uint64_t shelf = 0;
        ClosedRange span;
        CGFloat depth = 0;
    };

    // Where a running plow is heading.
    struct Approach {
        uint64_t shelf = 0;
        Vehicle vehicle;
        CGFloat from = 0;
    };

    // The idle cover's digging front.
    struct Front {
        CGFloat crest = 0;
        bool resting = false;
        bool clearing = false;
        bool slept = false;
        CGFloat age = 0;
        std::optional<Vehicle> digger;
        std::optional<int> lane;
        CGFloat since = 0;
        CGFloat tempo = 1;
        CGFloat entry = 0;
        CGFloat speed = 0;
    };

    // A standing snowman near the road: its shelf and x.
    struct Standing {
        uint64_t shelf = 0;
        CGFloat x = 0;
    };

    static constexpr size_t bitCapacity = 220;

    // Draws its clips from `cast`, which must outlive it.
    explicit Plow(const Cast& cast);

    void update(const SceneFrame& frame, SnowPack& pack);
    void clear();
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool send(const SceneFrame& frame, SnowPack& pack, std::optional<Standing> standing, bool rehearsal);
    std::optional<Route> firstRoad(const SceneFrame& frame, SnowPack& pack, CGFloat threshold) const;
    std::optional<Approach> approach() const;
    std::optional<Front> front() const;
    void beginIdleBlanket(const SceneFrame& frame, bool fastPreview);
    void wakeIdleBlanket(const SceneFrame& frame);
    void draw(Canvas& canvas);

    const Cast& cast; // the sheets its clips come from
    std::optional<Machine> machine;
    std::optional<Road> road;
    std::vector<Shelf> shelves;
    std::vector<CGRect> avoid;
    std::vector<Bit> bits;
    std::vector<Puff> puffs;
    std::optional<Cover> cover;
    bool lowPower = false;
    CGSize stage;
    CGFloat scale = 1;
    CGFloat now = 0;
    Seeded random{37127};
    std::function<void(CGPoint, CGFloat)> onThump;

private:
    // One frame of the idle cover: it rises, rests, and once woken is dug away lane by lane.
    void stepCover(const SceneFrame& frame);

    bool enabled_ = true;
    std::vector<CGFloat> crest_; // the drawn crest, reused
};

} // namespace kestrove
