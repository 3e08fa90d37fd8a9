#pragma once
// Desktop fixtures and checks shared by the scene's and the coordinator's long-running tests.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "render/Canvas.h"
#include "scene/WinterScene.h"
#include "world/Atmosphere.h"
#include "world/Fireworks.h"
#include "world/SnowPack.h"

namespace kestrove::fixtures {

struct StackedWindow {
    uint64_t id;
    CGRect rect; // y up
};

// Appends a shelf for each window's top edge, its spans cut where a window in front hides them, and an
// occluder for each; `windows` runs front to back.
inline void addWindowShelves(std::span<const StackedWindow> windows, std::vector<Shelf>& shelves,
                             std::vector<Canvas::Occluder>& occluders) {
    for (size_t k = 0; k < windows.size(); ++k) {
        const CGRect& r = windows[k].rect;
        Shelf s = Shelf::window(windows[k].id, r, int(k));
        for (size_t j = 0; j < k; ++j) {
            const CGRect& front = windows[j].rect;
            if (!(s.y >= front.minY() && s.y < front.maxY())) continue;
            std::vector<ClosedRange> open;
            for (const ClosedRange& span : s.spans) {
                if (front.maxX() <= span.lower || front.minX() >= span.upper) {
                    open.push_back(span);
                    continue;
                }
                if (front.minX() > span.lower) open.push_back({span.lower, front.minX()});
                if (front.maxX() < span.upper) open.push_back({front.maxX(), span.upper});
            }
            s.spans = open;
        }
        shelves.push_back(s);
        occluders.push_back({float(r.midX()), float(r.midY()), float(r.width() / 2), float(r.height() / 2)});
    }
}

// The first particle list of the world over its capacity; empty when none is.
inline std::string overCapacity(const WinterScene& w) {
    const std::pair<const char*, bool> lists[] = {
        {"snow flurries", w.snow->falling.size() <= SnowPack::flurryCapacity},
        {"snow ghosts", w.snow->ghosts.size() <= SnowPack::ghostCapacity},
        {"snow banks", w.snow->banks.size() <= SnowPack::bankCapacity},
        {"air particles", w.air->particles.size() == size_t(Atmosphere::capacity) &&
                              w.air->activeCount <= Atmosphere::capacity},
        {"cap crumbs", w.capCrumbs.size() <= WinterScene::capCrumbCapacity},
        {"residents", w.folk->residents.size() <= Snowfolk::poolSize},
        {"folk crumbs", w.folk->crumbs.size() <= Snowfolk::crumbCapacity},
        {"folk sparks", w.folk->sparks.size() <= Snowfolk::sparkCapacity},
        {"keepsakes", w.folk->keepsakes.size() <= Snowfolk::keepsakeCapacity},
        {"parcels", w.sleigh->parcels.size() <= Sleigh::parcelCapacity + Sleigh::leavingCapacity},
        {"sleigh sparks", w.sleigh->sparks.size() <= Sleigh::sparkCapacity},
        {"yeti puffs", w.yeti->puffs.size() <= Yeti::puffCapacity},
        {"hearts", w.pet->hearts.size() <= Pet::heartCapacity},
        {"plow bits", w.plow->bits.size() <= Plow::bitCapacity},
        {"shells", w.fireworks->shells.size() <= Fireworks::shellCapacity},
    };
    for (const auto& [name, within] : lists)
        if (!within) return name;
    return {};
}

} // namespace kestrove::fixtures
