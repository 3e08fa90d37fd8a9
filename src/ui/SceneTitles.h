#pragma once
// The scenes' titles, the same wherever the interface names a scene.
#include <optional>
#include <string_view>

#include "world/HolidayScene.h"

namespace kestrove {

constexpr std::string_view sceneTitle(HolidayScene s) {
    switch (s) {
    case HolidayScene::village:
        return "Lantern Lane";
    case HolidayScene::robin:
        return "Winter Garden";
    case HolidayScene::express:
        return "First Train";
    case HolidayScene::cocoa:
        return "Cocoa Break";
    case HolidayScene::globe:
        return "Northern Lights";
    }
    return "Lantern Lane";
}

// None: following the time of day.
constexpr std::string_view sceneTitle(std::optional<HolidayScene> s) {
    return s ? sceneTitle(*s) : "Follow the day";
}

} // namespace kestrove
