#pragma once
// Santa's sleigh: one flight across the screen below its top and above the highest window, dropping presents
// that fall onto a window top, the Dock or the floor, rest there on the snow for about 24 s and open with a
// click in a ring of sparks.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "visitors/holiday/Parcel.h"
#include "world/SceneFrame.h"

namespace kestrove {

class Canvas;
class Cast;
class SnowPack;

class Sleigh {
public:
    // Presents in play at once; a drop into a full list fades the oldest resting one out to make room.
    static constexpr size_t parcelCapacity = 10;
    // Room beside them for presents that are opening or fading out.
    static constexpr size_t leavingCapacity = 6;
    static constexpr size_t sparkCapacity = 112;
    static constexpr size_t targetCapacity = 10;
    // The gift papers' sprite keys, and their lids': each paper's key followed by ".lid".
    static const std::vector<std::string>& boxes();
    static const std::vector<std::string>& lidKeys();

    // Draws its clips from `cast`, which must outlive it.
    explicit Sleigh(const Cast& cast);

    // Starts a flight: when forced, or when none is under way and there is room under the top bars.
    // `above`: the top of the highest snowman hat.
    void send(const SceneFrame& frame, std::optional<CGFloat> above, bool force);
    void update(const SceneFrame& frame, SnowPack& pack);
    // The sleigh's pose now.
    Pose car() const;
    // The path's height at x.
    CGFloat altitude(CGFloat x) const;
    // A drop point near `fraction` of the width, or none.
    std::optional<CGFloat> target(const SceneFrame& frame, CGFloat fraction) const;
    void refreshGifts();
    // Opens the newest present that can be opened under the point.
    void open(CGPoint at);
    // A snowball at a point; true when it hit the flying sleigh.
    bool bump(CGPoint point);
    // The shelf under the clickable present at the point.
    std::optional<uint64_t> support(CGPoint at) const;
    // Ends the flight and takes away the targets, presents and sparks; `called` stays.
    void clear();

    // The reindeer, reins and sleigh, while flying.
    void drawFlight(Canvas& canvas) const;
    // The presents, each at its shelf's layer, then the sparks at the canvas's limit.
    void drawParcels(Canvas& canvas, const SceneFrame& frame) const;
    // One rein from `from` to `to`, its sag swinging with `beat`.
    void reins(Canvas& canvas, CGPoint from, CGPoint to, CGFloat beat) const;
    // A brief glint once per turn of `phase`.
    void glint(Canvas& canvas, CGPoint point, CGFloat phase) const;
    // The sleigh clip's frame number at the flight's time.
    int sleighFrame() const;

    const Cast& cast; // the sheets its clips come from
    std::function<void()> onOpen;
    std::function<void()> onDrop;
    bool isFlying = false;
    bool called = false;
    std::vector<CGRect> gifts;
    std::vector<std::string> lids;
    std::vector<Parcel> parcels;
    std::vector<CGFloat> targets;
    std::vector<Spark> sparks;
    CGFloat dust = 0;
    Seeded random{5366171};
    int paper = 0;
    CGFloat seconds = 0;
    CGFloat sinceBump = 9;
    CGFloat duration = 8;
    CGFloat scale = 1;
    CGSize size;
    CGFloat flightY = 0;
    bool subtle = false;
    bool lowPower = false;

private:
    // Plans the present's way down from the release point; false when it is not released.
    bool release(const SceneFrame& frame, const SnowPack& pack, const Pose& pose, CGFloat target);
    void trail(const Pose& pose, CGFloat dt);
    void step(Parcel& parcel, const SceneFrame& frame, const SnowPack& pack, CGFloat dt) const;
    std::optional<size_t> openable(CGPoint at) const;
    // Frees a place for one more present: the oldest in play starts to fade out (the oldest resting one
    // first), and when the room for leaving ones is full too, the one closest to its end goes at once.
    void makeRoom();
    void drawParcel(Canvas& canvas, const Parcel& parcel) const;
    void drawSparks(Canvas& canvas) const;
};

} // namespace kestrove
