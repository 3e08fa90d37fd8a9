#pragma once
// The five holiday scenes, stored by their raw strings, with how each dresses the desktop.
#include <optional>
#include <string_view>

namespace kestrove {

enum class HolidayScene { village, robin, express, cocoa, globe };

constexpr std::string_view toString(HolidayScene s) {
    switch (s) {
    case HolidayScene::village:
        return "village";
    case HolidayScene::robin:
        return "robin";
    case HolidayScene::express:
        return "express";
    case HolidayScene::cocoa:
        return "cocoa";
    case HolidayScene::globe:
        return "globe";
    }
    return "village";
}

constexpr int index(HolidayScene s) {
    return static_cast<int>(s);
}

constexpr std::optional<HolidayScene> holidaySceneFromString(std::string_view s) {
    for (auto v : {HolidayScene::village, HolidayScene::robin, HolidayScene::express, HolidayScene::cocoa,
                   HolidayScene::globe})
        if (toString(v) == s) return v;
    return std::nullopt;
}

constexpr std::optional<HolidayScene> holidaySceneFromIndex(int i) {
    if (i < 0 || i > 4) return std::nullopt;
    return static_cast<HolidayScene>(i);
}

namespace holiday {

// How a scene dresses the desktop.
struct Dressing {
    int wallpaper = 0;
    double snowfall = 1;
    double wind = 0;
    double night = 0;
};

constexpr Dressing dressing(HolidayScene s) {
    switch (s) {
    case HolidayScene::village:
        return {0, 1.0, 0.06, 0.8};
    case HolidayScene::robin:
        return {3, 0.85, 0.03, 0.15};
    case HolidayScene::express:
        return {2, 1.1, 0.2, 0.35};
    case HolidayScene::cocoa:
        return {4, 0.9, 0.0, 0.8};
    case HolidayScene::globe:
        return {5, 0.8, -0.05, 1.0};
    }
    return {};
}

// The New Year window's dressing when no scene is pinned.
inline constexpr Dressing newYearDressing{6, 0.7, 0.0, 1.0};

// The scene for a local time: hour 0...23, month 1...12, day 1...31.
constexpr HolidayScene local(int hour, int month, int day) {
    if ((month == 12 && day == 24 && hour >= 17) || (month == 12 && day == 31 && hour >= 18) ||
        (month == 1 && day == 1 && hour == 0))
        return HolidayScene::village;
    if (hour >= 6 && hour <= 8) return HolidayScene::express;
    if (hour >= 9 && hour <= 14) return HolidayScene::robin;
    if (hour >= 15 && hour <= 17) return HolidayScene::village;
    if (hour >= 18 && hour <= 22) return HolidayScene::cocoa;
    return HolidayScene::globe;
}

} // namespace holiday
} // namespace kestrove
