#pragma once
// The New Year fireworks of one world: the show's schedule around midnight and the shells in the air.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "world/HolidayProgram.h"
#include "world/SceneFrame.h"

namespace kestrove {

class Fireworks {
public:
    struct Shell {
        CGPoint at;                       // burst point as fractions of the frame's width and height
        CGFloat born = 0;                 // clock time of the burst; the rocket rises during the 1.2 s before
        CGFloat radius = 0;               // burst radius in points (times the scale when drawn)
        int sparks = 0;                   // number of sparks
        std::array<uint32_t, 2> colors{}; // the two colours, 0x00RRGGBB
        uint64_t seed = 0;                // seed of the sparks' directions
        bool willow = false;              // slow, drooping burst living 3.4 s instead of 2.5 s
    };

    // The colour pairs a shell can take.
    static constexpr std::array<std::array<uint32_t, 2>, 5> palette{{{0xFFF1C4, 0xFFB545},
                                                                     {0xFFFDF4, 0xCFE4FF},
                                                                     {0xFFE3CF, 0xF0845C},
                                                                     {0xE9FFF4, 0x74CFAE},
                                                                     {0xF3E6FF, 0xA98BEA}}};
    // Shells in the air at once never exceed this; the list is allocated once.
    static constexpr size_t shellCapacity = 48;

    CGFloat clock = 0;                 // seconds relative to the New Year midnight
    std::optional<CGFloat> synced;     // the programme's midnight last synchronised to; none while idle
    std::vector<Shell> shells;         // shells in the air
    std::vector<CGPoint> digits;       // the year's outline points, centred, in units of the digits' width
    std::optional<CGFloat> digitsBorn; // clock time at which the digits appear
    int playing = 0;                   // the year whose show runs; 0 when none
    CGFloat ending = 0;                // clock time at which the finale ends
    CGFloat next = 0;                  // clock time of the next launch
    bool still = false;                // reduced motion
    bool thrifty = false;              // low power
    CGSize size;                       // the frame's size
    CGFloat scale = 1;                 // the frame's visitor scale
    Seeded random{8231};
    int launched = 0; // shells launched so far

    Fireworks();

    // Runs the show for one frame.
    void update(const SceneFrame& frame, const std::optional<HolidayProgram>& program);
    // Stops the show; the clock, ending, next, launched and the generator stay.
    void clear();
    // The outline points of a text in the bold interface font, centred on (0, 0), in units of its width.
    static std::vector<CGPoint> points(std::string_view text);

private:
    void launch(CGFloat at, bool big, bool far);
};

} // namespace kestrove
