#pragma once
// Frost on the glass of one display: a grey mask at reduced resolution, painted once with an icy border,
// ferns and specks, that creeps in from the edges, rests, and is wiped away by the pointer.
//
// Buffers. `fullMask` holds the painted frost while it creeps in. `mask` and the three `spares` are four
// buffers of one rotation: a front step rewrites only the band of the buffer it rotates in, and a wipe
// brings the buffer it rotates in up to date by stamping the last strokes again. `version` counts every
// change of what `mask` shows, so a renderer uploads the mask when the count moves.
//
// The frost step itself (the creep, the thaw, the wipe) is `Hearth::update`'s. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "core/Seeded.h"
#include "world/SceneFrame.h"

namespace kestrove {

class FrostBrush;

class IceSheet {
public:
    enum class Phase { idleCreeping, idleResting, idleAwake };

    struct Glitter {
        CGPoint at;
        CGFloat life = 0;
        CGFloat dx = 0;
    };
    struct Stroke {
        CGPoint a, b;
        CGFloat distance = 0;
    };
    struct Axis {
        std::vector<int32_t> distances;
        std::vector<int32_t> waves;
    };
    using Buffer = std::shared_ptr<std::vector<uint8_t>>;

    static constexpr size_t glitterCapacity = 44;

    // Whether a screen of this size can have a sheet: both sides finite and positive.
    static bool fits(CGSize size);
    // The mask's size in cells for a screen of `size` points.
    static std::pair<int, int> cells(CGSize size);

    // `story` is the short version the director puts up; otherwise the idle-takeover version. A screen that
    // does not fit gets a sheet of no cells, which the hearth drops. `salt` (a display's, 0 for none) moves
    // the ferns and specks, so that two displays frost differently.
    IceSheet(const SceneFrame& frame, bool story, uint64_t salt = 0);

    // Paints the frost of a width x height mask (cells, row = y) through the brush.
    static void paint(FrostBrush& brush, int width, int height, uint64_t salt = 0);
    // Distances to the nearer end on a scale where the middle is about 4096, and the front's wobble.
    static Axis axis(int count, CGFloat phase);

    // One step of the creeping front.
    void reveal();
    // Completes the frost at once.
    void rest();
    // Makes a resting or creeping sheet wipeable; one that shows no frost yet thaws.
    void wake();
    // Swaps `mask` with the spare numbered `next`; the mask cycles through four buffers.
    void rotateMask();
    // The mask value under a point; 0 outside.
    uint8_t sample(CGPoint p) const;
    // The brush radius and the cells per point.
    CGFloat brushRadius() const;
    // Clears the cells a stroke from a to b wipes; with `counted`, wiped cells add to `cleared`.
    void stamp(CGPoint a, CGPoint b, bool counted);
    // Starts the thaw.
    void thaw();

    Phase phase = Phase::idleCreeping;
    CGSize size;
    int width = 0;
    int height = 0;
    Buffer mask;
    std::vector<uint8_t> fullMask;
    std::vector<int32_t> colDist, rowDist, colWave, rowWave;
    CGFloat creep = 0;
    CGFloat stepAccum = 1.0 / 15;
    std::array<Buffer, 3> spares;
    int next = 0;
    std::array<int32_t, 4> fronts{-1, -1, -1, -1};
    int surface = 0;
    std::vector<Stroke> recent;
    int primed = 0;
    std::optional<CGPoint> last;
    CGFloat alpha = 1;
    bool thawing = false;
    const bool story;
    int64_t cleared = 0;
    int64_t area = 0;
    std::vector<Glitter> glitter;
    Seeded random{7198};
    uint64_t version = 0; // counts the changes of what `mask` shows
};

} // namespace kestrove
