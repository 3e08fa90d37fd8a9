#pragma once
// The draw calls of one canvas. The records keep their painter's order; those that cannot change a pixel
// are left out, and the rest are cut into runs of consecutive records that one specialised shader program
// draws. What a run's program leaves out never matters for its records: the occluder loop is left out only
// where no occluder a record is tested against reaches the record's bounds, and a record that an occluder
// reaches is tested against those occluders alone (its own list). A draw call costs about as much as a few
// thousand cheap fragments on a software rasteriser, so a small stretch of records that would need no
// occluder loop joins the occluded run around it rather than cutting it, and a record that shares no pixel
// with the few records drawn since the last run of its program joins that run.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/Instance.h"

namespace kestrove {

class DrawPlan {
public:
    // What a run's fragments do, one shader program each. Sprites, shapes, glows and wires have a program
    // with the occluder loop and one without; the whole-canvas kinds have one without, and the general
    // program (with it) draws any record: their occluded records and sprites whose u range spans several
    // textures.
    enum class Program : uint8_t {
        atlas,    // sprite from the atlas
        sheet,    // sprite from one character sheet
        shape,    // flat tint or anti-aliased ribbon segment, chosen per record
        frost,    // frost mask (mode 2 and any unknown mode)
        backdrop, // backdrop picture
        drift,    // procedural snow drift
        general,  // any record, mode and texture chosen per fragment; always with the occluder loop
        glow,     // soft round glow
        wire,     // a string of lights' wire
        cached,   // a group's kept picture, texel for pixel (the renderer's own records)
        lit,      // sprite from one character sheet with a glow over it
        point,    // a glow whose quad is an upright square centred on the canvas, drawn as one point
        speck,    // a small atlas sprite whose quad is a parallelogram, drawn as one point over its bounds
    };
    static constexpr size_t programCount = 13;
    // Whether the program is built with (`occluded`) or without the occluder loop.
    static constexpr bool exists(Program p, bool occluded) {
        return p == Program::general ? occluded
                                     : !occluded || p == Program::atlas || p == Program::sheet ||
                                           p == Program::shape || p == Program::glow || p == Program::wire ||
                                           p == Program::lit || p == Program::point || p == Program::speck;
    }
    // Whether the program draws a point a record, its vertex stage the point one.
    static constexpr bool drawsPoints(Program p) { return p == Program::point || p == Program::speck; }
    // Whether the program samples the sprite atlas only (the general program samples it among the rest).
    static constexpr bool samplesAtlas(Program p) { return p == Program::atlas || p == Program::speck; }
    // Whether the program samples a character sheet, the one its run's `band` names.
    static constexpr bool samplesSheet(Program p) { return p == Program::sheet || p == Program::lit; }
    // Bounds area (points²) up to which a stretch of records joins an occluded run.
    static constexpr float joinArea = 4096;
    // Records a record may be drawn before, when it shares no pixel with them, to join an earlier run.
    static constexpr size_t hoistReach = 16;

    struct Bounds {
        float minX, minY, maxX, maxY;
    };

    struct Run {
        Program program = Program::shape;
        bool occluded = false;
        int band = 0;       // the texture band of a sheet or lit run (1 shared ... 9 head sheet 4)
        uint32_t first = 0; // index into `records`
        uint32_t count = 0;
        float area = 0; // the records' bounds, summed (points²)
    };

    // A group of the canvas (RecordGroup) as planned: its records and runs, which no record outside it
    // shares.
    struct Group {
        uint64_t key = 0;
        uint32_t first = 0; // into `records`
        uint32_t count = 0;
        uint32_t firstRun = 0; // into `runs`
        uint32_t runCount = 0;
        // Its pixels follow from its records' values and occluders alone: no record samples a texture,
        // the time or the pixel position (frost, drift, sprites).
        bool standalone = true;
        // Known to the caller already (its kept picture stands): its records were not planned, and it
        // has none here.
        bool known = false;
        uint32_t mark = 0; // which of the groups marked on the commands
    };

    // The records to draw, in painter's order wherever two of them share a pixel, and their runs. Each
    // record's `pad` holds where its occluders start in `occluders` and how many there are (0: none reaches
    // it).
    std::vector<Instance> records;
    std::vector<Run> runs;
    // The occluders the records are tested against, front-most first within each record's list; records
    // with the same list share it.
    std::vector<Float4> occluders;
    // The most entries `occluders` may hold (the renderer's texture of them is one row). A record whose list
    // would not fit is tested against the frame's first occluders, as many as its depth limit, stored once:
    // those that do not reach it leave a factor of 1, so its pixels are the same.
    size_t listLimit = SIZE_MAX;
    size_t dropped = 0; // records left out: hidden, transparent, clipped away, off the canvas or between
                        // pixel centres
    std::vector<Group> groups; // those with records left to draw, in order
    // The marks of the groups planned whose records were all left out (behind a window, say).
    std::vector<uint32_t> blank;

    // The widest point the driver draws (pixels): a glow no wider is drawn as a point, one primitive whose
    // 4x4 blocks are each shaded once, where the two triangles of a quad both shade those along its
    // diagonal (0: every glow is drawn as a quad).
    float pointLimit = 0;
    // The widest atlas sprite drawn as a point (pixels, its bounds' longer side). A point saves a triangle
    // and shades each of its 4x4 blocks once, but covers its quad's bounds (twice a square's area turned by
    // 45 degrees) at more instructions a fragment. Measured on the snow at 2 to 20 windows: 32 pays most
    // (8, 16, 24, 48 and every size less).
    static constexpr float speckLimit = 32;

    DrawPlan();

    // Plans `commands` over a width x height canvas with its `occluders` (front-most first), drawn at
    // `pixelsPerPoint` (x, y), with the `groups` marked on them (in order, not overlapping; others are
    // ignored), leaving out the records of those `known` (by group, when given). Keeps its storage across
    // frames.
    void build(std::span<const Instance> commands, std::span<const Float4> occluders, float width,
               float height, Float2 pixelsPerPoint = {1, 1}, std::span<const RecordGroup> groups = {},
               std::span<const uint8_t> known = {});
    // Joins each of `frame` (runs over `records`, drawn in this order) to the earliest run before it of
    // its program, band and occlusion that it reaches passing only runs whose records share no pixel with
    // its own, so every pixel still sees its records in painter's order (measured: joining runs without
    // the occluder loop to runs with it costs the rasteriser more than the draws it saves). The records of
    // joined runs are appended to `records` in their new order and `frame` is rewritten over them; drift
    // runs stay as they are.
    void join(std::vector<Run>& frame);
    // Record pairs the join may compare for one run before it takes the run for one it cannot pass.
    static constexpr size_t joinPairs = 16384;

    // Whether an occluder can change a pixel of a record within these bounds (points): the test the
    // plan makes before it lists the occluder for the record.
    static bool reaches(const Float4& occluder, float minX, float minY, float maxX, float maxY);
    // Whether an occluder hides every pixel of a record within these bounds (points): the test the plan
    // makes before it leaves the record out.
    static bool hides(const Float4& occluder, float minX, float minY, float maxX, float maxY);

private:
    // Moves the last record to the end of the nearest earlier run of its program, as occluded as it is and
    // not before run `lowest`, when it shares no pixel with any record after that run (at most `hoistReach`
    // of them); false when there is none.
    bool hoist(Program program, int band, bool occluded, float area, size_t lowest);

    // A run of the joined frame: the source runs it draws (a list through `pieces_`) and their bounds.
    struct Joined {
        Run run;
        Bounds box;
        uint32_t head = 0, tail = 0; // into `pieces_`
    };
    struct Piece {
        uint32_t first = 0, count = 0;
        Bounds box; // of its records
        uint32_t next = ~0u;
    };
    // Whether no record of `piece` shares a pixel with a record of `into`, within `budget` record pairs
    // (counted down); false when the budget runs out.
    bool apartFrom(const Piece& piece, const Joined& into, size_t& budget) const;

    std::vector<Bounds> bounds_; // each record's bounds
    std::vector<Joined> joined_;
    std::vector<Piece> pieces_;
    std::vector<uint8_t> list_; // the occluders (by index) of the record in hand
    std::vector<uint8_t> last_; // those of the last list stored
};

} // namespace kestrove
