#pragma once
// Santa's sleigh: a flight across the screen that drops clickable presents.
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
    static constexpr size_t parcelCapacity = 10;
    static constexpr size_t sparkCapacity = 112;
    // The gift papers' sprite keys; each lid is the key followed by ".lid".
    static const std::vector<std::string>& boxes();

    // Draws its clips from `cast`, which must outlive it.
    explicit Sleigh(const Cast& cast);

    void send(const SceneFrame& frame, std::optional<CGFloat> above, bool force);
    void update(const SceneFrame& frame, SnowPack& pack);
    void clear();
    bool bump(CGPoint point);
    std::optional<uint64_t> support(CGPoint at) const;
    void open(CGPoint at);
    void drawFlight(Canvas& canvas);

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
    std::optional<size_t> openable(CGPoint at) const;
    void refreshGifts();
};

} // namespace kestrove
