#include "visitors/holiday/Sleigh.h"

#include <cmath>

namespace kestrove {

const std::vector<std::string>& Sleigh::boxes() {
    static const std::vector<std::string> keys{"sleigh.parchment", "sleigh.pine", "sleigh.berry"};
    return keys;
}

Sleigh::Sleigh(const Cast& cast) : cast(cast) {
    gifts.reserve(parcelCapacity);
    for (const std::string& key : boxes()) lids.push_back(key + ".lid");
    parcels.reserve(parcelCapacity);
    targets.reserve(2);
    sparks.reserve(sparkCapacity);
}

void Sleigh::send(const SceneFrame& frame, std::optional<CGFloat>, bool force) {
    if (isFlying && !force) return;
    if (!(frame.size.width > 0) || !(frame.size.height > 0)) return;
    isFlying = true;
    called = force;
    subtle = frame.reducedMotion;
    lowPower = frame.lowPower;
    duration = subtle ? 11 : 8;
    seconds = 0;
    size = frame.size;
    scale = frame.scale;
}

void Sleigh::update(const SceneFrame& frame, SnowPack&) {
    subtle = frame.reducedMotion;
    lowPower = frame.lowPower;
    if (isFlying) {
        size = frame.size;
        seconds += frame.dt;
        sinceBump += frame.dt;
        if (seconds >= duration) isFlying = false;
    }
    refreshGifts();
}

void Sleigh::clear() {
    isFlying = false;
    called = false;
    targets.clear();
    parcels.clear();
    gifts.clear();
    sparks.clear();
}

bool Sleigh::bump(CGPoint) {
    return false;
}

std::optional<size_t> Sleigh::openable(CGPoint at) const {
    for (size_t i = parcels.size(); i-- > 0;) {
        const Parcel& p = parcels[i];
        if (p.support && !p.opened && p.age < 23.6 && p.box().contains(at)) return i;
    }
    return std::nullopt;
}

std::optional<uint64_t> Sleigh::support(CGPoint at) const {
    if (auto i = openable(at)) return parcels[*i].support;
    return std::nullopt;
}

void Sleigh::open(CGPoint at) {
    auto i = openable(at);
    if (!i) return;
    parcels[*i].opened = 0;
    refreshGifts();
    if (onOpen) onOpen();
}

void Sleigh::refreshGifts() {
    gifts.clear();
    for (const Parcel& p : parcels) {
        if (!p.support || p.opened || !(p.age < 23.6)) continue;
        CGRect b = p.box();
        gifts.push_back(CGRect(std::round(b.minX()), std::round(b.minY()), std::round(b.width()),
                               std::round(b.height())));
    }
}

void Sleigh::drawFlight(Canvas&) {}

} // namespace kestrove
