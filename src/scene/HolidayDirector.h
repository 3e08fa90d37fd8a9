#pragma once
// The automatic visitor schedule of one world.
#include <optional>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "world/HolidayProgram.h"
#include "world/HolidayScene.h"
#include "world/SceneFrame.h"

namespace kestrove {

class WinterScene;

class HolidayDirector {
public:
    std::optional<HolidayScene> scene; // the scene the schedule was made for
    int revision = 0;                  // the programme revision it was made for
    Seeded random{14465701};
    CGFloat time = 0;               // seconds of automatic time since prepare
    CGFloat gust = 0;               // next cold snap
    CGFloat balls = 0;              // next snowball
    CGFloat build = 0;              // next gathering of snowballs into a snowman
    CGFloat companion = 0;          // how long a lone snowman stands before a second is gathered
    CGFloat lift = 0;               // next cable car
    CGFloat santa = 0;              // next sleigh
    CGFloat yeti = 0;               // next Yeti
    CGFloat roadCheck = 0;          // next time to ask whether the plow is welcome
    CGFloat plowCooldown = 0;       // earliest next plow
    std::optional<CGFloat> plowDue; // when a welcome plow will go
    CGFloat nextMajor = 0;          // no plow, sleigh or Yeti before this
    CGFloat nextSky = 0;            // no cable car or sleigh before this
    int visits = 0;                 // visitors sent since prepare

    // Keeps the schedule in step with the programme's scene and revision.
    void prepare(const HolidayProgram& program, WinterScene& world);
    // Runs the schedule for one frame.
    void update(const SceneFrame& frame, const HolidayProgram& program, WinterScene& world);
    // A Yeti visit ended; `saved` when the Yeti fled.
    void yetiLeft(bool saved);

private:
    SceneFrame scratch; // the snow folk's frame, reused
    // The frame at the snow folk's scale (0.6 of the frame's).
    const SceneFrame& folkFrame(const SceneFrame& frame);
};

} // namespace kestrove
