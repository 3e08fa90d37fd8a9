#pragma once
// The plain stored settings: one record holding their defaults, and one table giving each its key in the
// user's store, its field and its load rule, in the store's order. The settings model registers, loads,
// writes back and resets them through the table; a settings interface can list them from it.
// Keys with rules of their own ("sceneMode", "pinnedScene", "selectedSection", "excluded") and the
// store's bookkeeping ("lastUpdateCheck", "defaultsVersion") are the model's, not listed here.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "settings/DesktopChoice.h"
#include "settings/TextNumbers.h"

namespace kestrove {

// A number setting's range: stored values and setters are clamped into it.
struct Range {
    double low = 0;
    double high = 0;
};

// How a whole-number setting reads a stored or given value.
enum class WholeRule {
    frameRate, // 24, 30 or 60; anything else is the default
    minutes,   // 0 (off) up to a day
};

struct StoredSettings {
    bool frostEnabled = true;
    bool calmWhileWorking = true;
    bool autoCheckUpdates = true;
    bool running = true;
    double amount = 0.48;
    double toyScale = 0.9;
    bool settle = true;
    bool sound = true;
    double volume = 0.24;
    bool batterySaver = true;
    int fps = 30;
    bool pauseFullscreen = true;
    int snowDayIdle = 3; // minutes before the idle takeover
    DesktopChoice wallpaper = DesktopChoice::theme();
    DesktopChoice folders = DesktopChoice::theme();
    DesktopChoice petChoice = DesktopChoice::theme();
    DesktopChoice yetiChoice = DesktopChoice::theme();
    DesktopChoice snowmanChoice = DesktopChoice::theme();
    DesktopChoice plowChoice = DesktopChoice::theme();
    bool windowLights = true;
    bool santaEnabled = true;
    bool cableCarEnabled = true;
    bool treeEnabled = true;
    bool musicLights = false;
    bool behind = false;
};

// Every stored setting once, in the store's order (the order of the registered defaults and of the
// writes): f(key, member) for a Bool or a DesktopChoice, which load as stored (a choice by its integer);
// f(key, member, Range) for a number and f(key, member, WholeRule) for a whole number, where a stored
// value that is not finite loads as the default.
template <class F> constexpr void forEachSettingMember(F&& f) {
    using S = StoredSettings;
    f("frostEnabled", &S::frostEnabled);
    f("calmWhileWorking", &S::calmWhileWorking);
    f("autoCheckUpdates", &S::autoCheckUpdates);
    f("running", &S::running);
    f("amount", &S::amount, Range{0, 1});
    f("scale", &S::toyScale, Range{0.7, 1.5});
    f("settle", &S::settle);
    f("sound", &S::sound);
    f("volume", &S::volume, Range{0, 1});
    f("batterySaver", &S::batterySaver);
    f("fps", &S::fps, WholeRule::frameRate);
    f("fullScreen", &S::pauseFullscreen);
    f("snowDayIdle", &S::snowDayIdle, WholeRule::minutes);
    f("wallpaperChoice", &S::wallpaper);
    f("folderChoice", &S::folders);
    f("petChoice", &S::petChoice);
    f("yetiChoice", &S::yetiChoice);
    f("snowmanChoice", &S::snowmanChoice);
    f("plowChoice", &S::plowChoice);
    f("windowLights", &S::windowLights);
    f("santaEnabled", &S::santaEnabled);
    f("cableCarEnabled", &S::cableCarEnabled);
    f("treeEnabled", &S::treeEnabled);
    f("musicLights", &S::musicLights);
    f("behind", &S::behind);
}

// The same over one record (a StoredSettings, const or not): f(key, field) or f(key, field, rule).
template <class S, class F> constexpr void forEachSetting(S& s, F&& f) {
    forEachSettingMember([&](const char* key, auto member, auto... rule) { f(key, s.*member, rule...); });
}

// Not constexpr: `ruleOf` for a member the table does not list calls it and so fails to compile.
inline void settingNotInTable() {}

// The rule the table gives a number (its Range) or a whole number (its WholeRule).
template <class T> consteval auto ruleOf(T StoredSettings::*member) {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, int>, "only numbers have rules");
    using Rule = std::conditional_t<std::is_same_v<T, double>, Range, WholeRule>;
    std::optional<Rule> found;
    forEachSettingMember([&](const char*, auto m, auto... rule) {
        if constexpr (std::is_same_v<decltype(m), T StoredSettings::*>)
            if (m == member) found = Rule{rule...};
    });
    if (!found) settingNotInTable();
    return *found;
}

constexpr double clampTo(Range range, double v) {
    return std::clamp(v, range.low, range.high);
}

constexpr int wholeSetting(WholeRule rule, std::int64_t v) {
    switch (rule) {
    case WholeRule::frameRate:
        return v == 24 || v == 30 || v == 60 ? static_cast<int>(v) : StoredSettings().fps;
    case WholeRule::minutes:
        return clampMinutes(v);
    }
    return 0;
}

} // namespace kestrove
