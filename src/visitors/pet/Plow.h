#pragma once
// The snowplow that clears deep snow, and the idle snow cover it holds.
//
// A run: `send` picks the highest deep stretch (a window top before the floor before the Dock) and puts a
// vehicle on it; `update` drives it along, scraping the snow into its blade and chute, throws chunks,
// spills its load off the end of a window top, drops onto a lower shelf and carries on until it leaves by a
// screen edge. The same object holds the idle snow cover (`cover`); a cover and a run never coexist.
// Thrown chunks and touchdown puffs outlive the run. Randomness only from `random`, in the order the
// drawing of each chunk lists; a draw that is skipped (a full chunk list) does not advance it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "render/Canvas.h"
#include "visitors/Vehicle.h"
#include "visitors/pet/Cover.h"
#include "world/SceneFrame.h"
#include "world/Spring.h"

namespace kestrove {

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

    // An exhaust pipe per costume: x and y as fractions of the length, and whether its smoke is white.
    struct Pipe {
        CGFloat x = 0;
        CGFloat y = 0;
        bool white = false;
    };
    static constexpr std::array<Pipe, 5> pipes{{{-0.44, 0.62, false},
                                                {-0.42, 0.66, false},
                                                {0.22, 0.66, true},
                                                {-0.34, 0.62, true},
                                                {-0.45, 0.64, false}}};

    static constexpr size_t bitCapacity = 220;
    static constexpr size_t bitLimit = 210;    // the plow's and the cover's own throws stop here
    static constexpr size_t lowPowerBits = 60; // and here in low power
    static constexpr size_t puffCapacity = 16;
    static constexpr size_t landingPuffs = 9; // the cover's collapse makes no more puffs than this

    // Draws its clips from `cast`, which must outlive it.
    explicit Plow(const Cast& cast);

    // One frame: chunks and puffs, then the cover or the run. The time step is the frame's, not capped here.
    void update(const SceneFrame& frame, SnowPack& pack);
    // Ends everything at once; `random`, `enabled`, `stage` and `scale` stay.
    void clear();
    bool enabled() const { return enabled_; }
    // Off: a run vanishes at once; a cover stays, a clearing one fades instead.
    void setEnabled(bool on);
    // Starts a run; true when one started.
    bool send(const SceneFrame& frame, SnowPack& pack, std::optional<Standing> standing, bool rehearsal);
    // The stretch a run would clear now, or none. Changes nothing.
    std::optional<Route> firstRoad(const SceneFrame& frame, const SnowPack& pack, CGFloat threshold) const;
    std::optional<Approach> approach() const;
    std::optional<Front> front() const;
    void beginIdleBlanket(const SceneFrame& frame, bool fastPreview);
    void wakeIdleBlanket(const SceneFrame& frame);

    // Appends the cover or the run, the chunks and the puffs. Changes nothing of the plow.
    void draw(Canvas& canvas) const;
    void drawPuffs(Canvas& canvas) const;
    // One vehicle from a machine record: shadow, smoke, beam, body, lamp and beacon (at most 12 quads).
    void engine(Canvas& canvas, const Machine& m, bool big) const;

    // Touchdown of `m` with strength `hard` (0...1).
    void touch(Machine& m, CGFloat hard);
    // Throws the blade's load off ahead and empties it.
    void spill(Machine& m);
    // Small chunks thrown while driving.
    void kick(const Machine& m, CGFloat dt);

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
    void stepBits(CGFloat dt, SnowPack& pack);
    void stepCover(const SceneFrame& frame, SnowPack& pack);
    void dig(const Cover& c, const Cover::Digger& d, CGFloat dt);
    void collapse(const Cover& c, CGFloat dt, SnowPack& pack);
    // Returns false when the run ended (the machine must not be stored back).
    bool drive(Machine& m, CGFloat dt, SnowPack& pack);
    bool fall(Machine& m, CGFloat dt);
    size_t bitRoom() const { return lowPower ? lowPowerBits : bitLimit; }
    // The machine's draws for a chunk past side and position: angle, spin, life 3, look.
    void finishBit(Bit& b);

    void drawCover(Canvas& canvas, const Cover& c) const;
    void drawRun(Canvas& canvas, const Machine& m) const;
    void drawBits(Canvas& canvas) const;
    int theme() const;

    bool enabled_ = true;
    // Scratch of the drawing, reused every frame.
    mutable std::vector<CGFloat> crest_;
    mutable std::vector<CGFloat> farCrest_;
    mutable std::vector<std::vector<Canvas::LanePair>> lanes_;
    mutable std::vector<uint32_t> order_; // firstRoad's shelf order
};

} // namespace kestrove
