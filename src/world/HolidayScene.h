#pragma once
// The five holiday scenes, stored by their raw strings.
#include <optional>
#include <string_view>

namespace kestrove {

enum class HolidayScene { village, robin, express, cocoa, globe };

constexpr std::string_view toString(HolidayScene s) {
    switch (s) {
    case HolidayScene::village: return "village";
    case HolidayScene::robin: return "robin";
    case HolidayScene::express: return "express";
    case HolidayScene::cocoa: return "cocoa";
    case HolidayScene::globe: return "globe";
    }
    return "village";
}

constexpr std::optional<HolidayScene> holidaySceneFromString(std::string_view s) {
    for (auto v : {HolidayScene::village, HolidayScene::robin, HolidayScene::express, HolidayScene::cocoa,
                   HolidayScene::globe})
        if (toString(v) == s) return v;
    return std::nullopt;
}

} // namespace kestrove
