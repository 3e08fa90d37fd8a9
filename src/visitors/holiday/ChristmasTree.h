#pragma once
// A decorated toy tree that stands on the floor, can be carried to a window top or the Dock, swings while
// carried, can be thrown, falls, shatters into its painted pieces and grows back.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "render/TreeArt.h"
#include "world/HandVelocity.h"
#include "world/SceneFrame.h"
#include "world/Spring.h"

namespace kestrove {

class Canvas;
class Cast;
class Snowfolk;

class ChristmasTree {
public:
    enum class State { home, held, falling, flying, gone };

    // The pointer's hold on the tree.
    struct Grip {
        CGPoint start;      // where the press happened
        CGPoint last;       // the hand in the previous frame
        bool moved = false; // the drag has begun
        HandVelocity hand;
        CGVector hold;  // press point minus foot at the press
        CGVector slack; // carries the tree smoothly from where it stood to under the hand
    };

    struct Spark {
        CGPoint p;
        CGVector v;
        CGFloat age = 0;
        CGFloat life = 0;
        CGFloat r = 0;
        bool pale = false;
    };

    // One piece of a shattered tree.
    struct Debris {
        const TreeArt::Piece* piece = nullptr;
        CGFloat unit = 1;
        CGPoint p;
        CGVector v;
        CGFloat angle = 0;
        CGFloat spin = 0;
        CGFloat life = 0;
        int bounces = 0;
        CGFloat spring = 0;
        CGFloat weight = 1;
        CGFloat swell = 1;
        bool rolls = false;
        bool glints = false;
        CGFloat age = 0;
        std::optional<uint64_t> ledge;
        bool touched = false;

        // The drawn scale in points per picture pixel.
        CGFloat size() const;
        // How far the piece reaches below its centre at `angle`.
        CGFloat reach(CGFloat angle) const;
    };

    struct Puff {
        CGPoint at;
        CGFloat age = 0;
        CGFloat size = 0;
        CGFloat angle = 0;
        bool front = false; // drawn in front of the tree
    };

    // The remembered spot where the tree grows back.
    struct Rest {
        uint64_t shelf = 0;
        CGFloat perch = 0;
    };

    // The pieces a tree breaks into, in the order boughs, pot, baubles, star; they must outlive the tree.
    struct Pieces {
        std::span<const TreeArt::Piece> boughs;
        const TreeArt::Piece* pot = nullptr;
        std::span<const TreeArt::Piece> baubles;
        const TreeArt::Piece* star = nullptr;

        // The painted tree's.
        static Pieces painted();
    };

    // The bulbs in picture pixels; bulb 0 is the star at the top.
    static constexpr std::array<CGPoint, 12> bulbs{{{81, 35},
                                                    {78, 68},
                                                    {94, 82},
                                                    {65, 92},
                                                    {110, 102},
                                                    {52, 123},
                                                    {97, 129},
                                                    {121, 141},
                                                    {43, 157},
                                                    {89, 159},
                                                    {60, 184},
                                                    {125, 195}}};
    static constexpr size_t sparkCapacity = 64;
    static constexpr size_t debrisCapacity = 26;
    static constexpr size_t puffCapacity = 16;

    // Without sheets or pieces: no puffs are drawn and a shatter leaves no pieces.
    ChristmasTree();
    // Draws its puffs from `cast` and breaks into `pieces`; both must outlive it.
    ChristmasTree(const Cast& cast, Pieces pieces);

    void update(const SceneFrame& frame, Snowfolk& folk, CGFloat beat);
    // Takes the tree off stage; the next update places it at once at its default home.
    void clear();
    // Grips the tree under the point (a second tap within 0.5 s asks for a smash instead).
    bool press(CGPoint at);
    std::optional<CGRect> touchArea(CGPoint at) const;
    bool isLively() const;
    // Lets the tree fall from where it is drawn.
    void detach();
    void draw(Canvas& canvas);

    // The world position of a picture pixel in the tree's pose.
    CGPoint world(CGPoint pixel) const;
    // The Dock when it is shown low enough to stand on.
    const Shelf* shownDock(const SceneFrame& frame) const;
    // Where on `shelf` the tree can stand nearest to x.
    std::optional<CGFloat> seat(const SceneFrame& frame, const Shelf& shelf, CGFloat x);
    // Puts the tree on the shelf at x, as a spot the user chose.
    void stand(const Shelf& shelf, CGFloat x);
    void land(const Shelf& shelf, CGFloat x, CGFloat speed);
    // Keeps or finds the default home.
    void settle(const SceneFrame& frame, const Snowfolk& folk);
    // A new tree grows at the remembered spot, or at the default home.
    void sprout(const SceneFrame& frame, const Snowfolk& folk);
    void shatter(CGPoint point, CGVector normal, Snowfolk& folk);
    void drawPuff(Canvas& canvas, CGPoint at, CGFloat age, CGFloat size, CGFloat angle) const;

    const Cast* cast = nullptr;
    Pieces pieces;
    std::optional<CGPoint> foot;
    std::optional<uint64_t> shelf;
    State state = State::home;
    std::optional<Grip> grip;
    bool handDown = false;
    CGFloat tappedAt = -10;
    bool smash = false;
    bool custom = false;
    CGFloat perch = 0;
    std::optional<Rest> rest;
    std::optional<Shelf> ledge;
    CGFloat crowded = 0;
    CGFloat veil = 1;
    CGVector slip;
    CGVector velocity;
    CGFloat spin = 0;
    CGFloat trail = 0;
    CGFloat pause = 0;
    CGFloat flare = 0;
    std::optional<int> layer;
    std::vector<CGRect> covers;
    CGFloat unit = 1;
    CGFloat scale = 1;
    Spring sway{0, 0, 94, 5.6};
    Spring squash{0, 0, 300, 13};
    Spring grow{1, 0, 150, 14};
    std::vector<Spark> sparks;
    std::vector<Debris> debris;
    std::vector<Puff> puffs;
    Seeded random{32494};
    bool still = false;
    CGFloat pulse = 0;
    CGFloat time = 0;

private:
    struct Box {
        CGFloat x0, x1, y0, y1;
    };
    // Whether a box fits on a stretch of `spans`, clear of the Dock's spans when `dockTest` is given.
    bool fits(const SceneFrame& frame, const Snowfolk& folk, const Box& box,
              std::span<const ClosedRange> spans, const Shelf* dockTest) const;
    bool fitsHome(const SceneFrame& frame, const Snowfolk& folk, CGFloat x, CGFloat y,
                  std::span<const ClosedRange> spans, const Shelf* dockTest) const;
    void liftOff();
    void upkeep(const SceneFrame& frame, const Snowfolk& folk, CGFloat dt);
    void veiling(const SceneFrame& frame, CGFloat dt);
    void handle(const SceneFrame& frame, Snowfolk& folk, CGFloat dt);
    bool setDown(const SceneFrame& frame, CGPoint hand);
    void fallStep(const SceneFrame& frame, const Snowfolk& folk, CGFloat dt);
    void fly(const SceneFrame& frame, Snowfolk& folk, CGFloat dt);
    void particles(const SceneFrame& frame, CGFloat dt);
    void addPuff(CGPoint at, CGFloat age, CGFloat size, CGFloat angle, bool front);
    void springs(CGFloat dt);
    // The frame's shelves by height, highest first (equal ones in frame order), in `order_`.
    void byHeight(const SceneFrame& frame);

    std::vector<size_t> order_;           // scratch of shelf indices
    std::vector<ClosedRange> open_, cut_; // scratch of floor spans with the Dock cut out
};

} // namespace kestrove
