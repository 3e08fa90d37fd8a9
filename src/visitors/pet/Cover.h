#pragma once
// The idle snow blanket that rises over the screen, rests and is dug away lane by lane.
//
// Lanes are numbered from the bottom (0); they are dug from the top active lane down, a plow-shaped digger
// running right in even lanes and left in odd ones. Once the bottom lane is nearly dug the snow left
// above the tunnels collapses and the cover ends. Its noise profiles are fixed at creation: the same stage
// width always gives the same cover. Times are in cover seconds (`age`, which runs faster when hurried).
#include <array>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "render/RGBA.h"
#include "world/SceneFrame.h"

namespace kestrove {

struct Cover {
    enum class Phase { rising, resting, clearing };

    // The digger running through a lane.
    struct Digger {
        CGPoint at;
        CGFloat width = 0;
        bool right = true;
        int lane = 0;
    };

    static constexpr int columns = 361; // profile samples, column i at x = i / 360 of the width
    static constexpr CGFloat firstLane = 0.62;
    static constexpr CGFloat laneGap = 0.12;
    static constexpr CGFloat fadeTime = 0.85; // a reduced cover's clearing
    static constexpr CGFloat roofFall = 2300; // points per second squared
    // The tones of the cut faces under the roofs, by plow costume.
    static constexpr std::array<RGBA, 5> shades{RGBA::rgb8(60, 123, 176), RGBA::rgb8(63, 135, 166),
                                                RGBA::rgb8(68, 112, 180), RGBA::rgb8(90, 127, 182),
                                                RGBA::rgb8(46, 120, 186)};

    CGSize size;
    bool manual = false;
    bool fast = false;
    bool reduced = false;
    int lanes = 1;
    Phase phase = Phase::rising;
    CGFloat age = 0;
    int active = 1;
    CGFloat tempo = 1;
    bool hurried = false;
    bool slept = false;
    CGFloat scale = 1;
    CGFloat begun = 1;
    std::vector<CGFloat> top;
    std::vector<CGFloat> swell;
    std::vector<CGFloat> far;
    std::vector<std::vector<CGFloat>> roofs;
    std::vector<std::vector<CGFloat>> grounds;
    std::vector<CGFloat> rag;
    std::vector<std::vector<CGFloat>> hold;

    // Lanes by stage height: 1 below 140 points, 2 below 480, else 3.
    static int lanesFor(CGFloat height) { return height < 140 ? 1 : (height < 480 ? 2 : 3); }
    // A rising cover for the stage with its profiles.
    static Cover make(CGSize size, bool fast, bool reduced, CGFloat scale);

    CGFloat laneHeight() const { return size.height / lanes; }
    // min(0.54 lane height, W / 8).
    CGFloat diggerWidth() const;
    static CGFloat duration(int lane) { return lane == 0 ? 2.0 : 1.65; }
    // When lane i begins to be dug: the top active lane first, lane 0 last.
    CGFloat start(int i) const;
    // Seconds of rising before the cover rests.
    CGFloat risingTime() const;
    // Seconds since the snow above the tunnels began to fall (positive once it has), while clearing; 0
    // otherwise.
    CGFloat collapse() const;
    std::optional<Digger> digger(CGSize stage) const;
    // The height of the roof of lane `row` at x, falling in the collapse.
    CGFloat roof(int row, CGFloat x) const;
    // The rising crest at column i (not reduced).
    CGFloat risingCrest(int i) const;
    // The crest as drawn: `top` while resting or clearing, a flat top above the screen for a reduced rising
    // cover, else the rising profile; written into `out` (361 values).
    void crest(std::vector<CGFloat>& out) const;
    CGFloat opacity() const;
    // Starts the clearing: the crest reached so far is kept and only the lanes under it are dug.
    void wake(const SceneFrame& frame);

    // Column index of x across the width, truncated or rounded, clamped to 0...360.
    int column(CGFloat x, bool rounded) const;
    // A profile's value at column i, and a lane profile's at lane g; 0 where the profile lacks it.
    static CGFloat at(const std::vector<CGFloat>& profile, size_t i) {
        return i < profile.size() ? profile[i] : 0;
    }
    static CGFloat at(const std::vector<std::vector<CGFloat>>& profile, int g, size_t i) {
        return g >= 0 && size_t(g) < profile.size() ? at(profile[size_t(g)], i) : 0;
    }
};

} // namespace kestrove
