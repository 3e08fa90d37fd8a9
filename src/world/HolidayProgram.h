#pragma once
#include <optional>

#include "core/Geometry.h"
#include "world/HolidayScene.h"
#include "world/Modes.h"

namespace kestrove {

// What the settings tell a world each frame.
struct HolidayProgram {
    AtmosphereMode mode = AtmosphereMode::automatic;
    HolidayScene scene = HolidayScene::village;
    int day = 0;
    CGFloat night = 0;
    int revision = 0;
    int homecoming = 0;
    double idle = 0;
    std::optional<bool> lights;
    std::optional<int> petSkin;
    std::optional<int> yetiSkin;
    std::optional<int> snowmanSkin;
    std::optional<int> plowSkin;
    bool santaEnabled = false;
    bool cableCarEnabled = false;
    bool treeEnabled = false;
    bool primary = false;
    double typing = 0;
    double takeoverAt = 0;
    bool christmasEve = false;
    bool christmasDay = false;
    bool christmasOver = false;
    std::optional<double> midnight;
    int newYear = 0;
    bool watching = false;
    std::optional<bool> systemLowPower;
    bool pointerVisible = false;
    bool frostEnabled = false;
    bool calmWhileWorking = false;
    CGFloat workFocus = 0;

    // An automatic, primary display with every visitor switched on: snow folk, Yeti, plow, pet, sleigh,
    // cable car, tree and frost, and the pointer's snow cap. Window lights follow the mode.
    static HolidayProgram allVisitors() {
        HolidayProgram p;
        p.mode = AtmosphereMode::automatic;
        p.primary = true;
        p.snowmanSkin = 0;
        p.yetiSkin = 0;
        p.plowSkin = 0;
        p.petSkin = 0;
        p.santaEnabled = true;
        p.cableCarEnabled = true;
        p.treeEnabled = true;
        p.frostEnabled = true;
        p.pointerVisible = true;
        return p;
    }
};

} // namespace kestrove
