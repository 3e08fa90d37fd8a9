#pragma once
// Pictures of record groups kept between frames. Each group a canvas marks (a window's settled snow, say) is
// drawn into a region of one offscreen atlas at the target's own pixel grid, so that a texel of the region
// is exactly a pixel of the target; while the group's records and the occluders that can reach them stay the
// same, a few quads that copy the region texel for pixel stand in for them. A group is drawn into the
// atlas again whenever the hash of what it draws from changes, so no picture can be out of date; one that
// changes on consecutive frames (a window being dragged, snow fading in) is drawn directly meanwhile.
// Regions of groups not drawn for a few frames go; a group larger than the atlas allows, or with no room
// left, is drawn directly. A group whose records all leave out (behind a window in front) keeps an empty
// picture, so the plan does not look at them again while they and the windows stay the same. Plain C++: the
// renderer does the GL side.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/Instance.h"
#include "render/gpu/DrawPlan.h"

namespace kestrove {

class GroupCache {
public:
    // Where a frame is drawn: the target (`surface`, `framebuffer`: which one, never dereferenced), its
    // size in pixels and the canvas's in points.
    struct Target {
        const void* surface = nullptr;
        uint32_t framebuffer = 0;
        int width = 0;
        int height = 0;
        Float2 canvas{};
    };

    // A rectangle of pixels, (x, y) its lower left corner.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    // What drawing the quad `q` (pixels) costs a software rasteriser, in blocks of 4 x 4 pixels shaded.
    static int shadingCost(const Rect& q);

    // A group to draw into the atlas before the frame: its runs of the plan, drawn with the viewport at
    // `origin` (the target's pixel (0, 0) in the atlas) and cut to `region`, which is cleared first.
    struct Render {
        uint32_t firstRun = 0;
        uint32_t runCount = 0;
        int originX = 0, originY = 0;
        Rect region;
    };

    // What the renderer draws for one frame: the groups into the atlas, then `runs` into the target (the
    // plan's runs with a run of the `cached` program in place of each group shown from the atlas).
    struct Frame {
        std::vector<Render> renders;
        std::vector<DrawPlan::Run> runs;
        size_t cached = 0;   // groups shown from their kept pictures (an empty one for a group all hidden)
        size_t rendered = 0; // of those, drawn into the atlas this frame
        size_t direct = 0;   // groups drawn from their records
        size_t pixels = 0;   // covered by the cached quads
    };

    static constexpr int columnWidth = 32;  // pixels: a cached quad covers what its column's records reach
    static constexpr int evictAfter = 4;    // frames of the target without the group
    static constexpr int settleFrames = 8;  // frames a group changing frame after frame stays out of stacks
    static constexpr int forgetAfter = 512; // frames of any target, for groups of targets no longer drawn

    static constexpr size_t defaultBytes = 16u << 20;

    // At most `maxBytes` of atlas; `maxSize` the largest texture side.
    explicit GroupCache(size_t maxBytes = defaultBytes, int maxSize = 4096);

    // Before the plan, for a frame drawn into `target`: marks in `known` (by group) the groups whose kept
    // pictures stand, their records and the windows that can reach them the same as when drawn; the plan
    // leaves their records out. A group held by the canvas at the version its kept records came with is
    // not compared again. Sizes the atlas for the frame.
    void screen(std::span<const Instance> commands, std::span<const RecordGroup> groups,
                std::span<const Float4> occluders, const Target& target, std::vector<uint8_t>& known);
    // Then decides for each group of `plan` (built with `known`): shown from the atlas (appending its quads
    // to `plan.records`), drawn into it first, or drawn directly.
    void prepare(DrawPlan& plan, Frame& out);
    // The atlas the last `screen` sized (0 x 0: none). When its size changes the pictures are gone; the
    // cache knows.
    int atlasWidth() const { return atlasWidth_; }
    int atlasHeight() const { return atlasHeight_; }
    size_t atlasBytes() const { return size_t(atlasWidth_) * size_t(atlasHeight_) * 4; }
    // The atlas could not be made: every picture is gone and groups are drawn directly from now on.
    void disable();
    size_t entries() const { return entries_.size(); }
    // Pixels of the atlas held by pictures.
    size_t heldPixels() const;

private:
    struct Entry {
        uint64_t key = 0;
        const void* surface = nullptr;
        uint32_t framebuffer = 0;
        uint64_t hash = 0;
        bool valid = false;      // the region holds the picture of `hash`
        uint64_t changed = 0;    // the target's frame its hash last changed on (0: never)
        uint64_t drawn = 0;      // the target's frame it was last drawn on
        uint64_t used = 0;       // the cache's frame it was last drawn on
        Rect region;             // in the atlas; width 0: none
        Rect bounds;             // the pixels of the target the picture covers
        std::vector<Rect> quads; // target pixels: what the records reach, column by column
        // The group's records as last given, their bounds (points) and deepest packed alpha, and how
        // many times they changed: comparing them costs less than hashing them.
        std::vector<Instance> records;
        Float4 box{};
        float deepest = 0;
        bool plain = false; // flat shapes, ribbons, glows and wires only
        uint64_t version = 0;
        uint64_t told = 0;                   // the version the scene gave with them (0: none)
        uint64_t moved = 0, movedBefore = 0; // the target's frames they last changed on, and the time before
    };
    struct Row {
        int y = 0, height = 0;
        std::vector<std::pair<int, int>> free; // x ranges, ordered
    };
    struct Serial {
        const void* surface = nullptr;
        uint32_t framebuffer = 0;
        uint64_t frame = 0;
    };

    static constexpr uint32_t none = ~0u;      // a group with no entry yet
    static constexpr uint32_t twice = ~0u - 1; // a key met before in the frame

    bool usable(const Target& t) const;
    // The entry of the frame's group `mark`, made when it has none.
    Entry& entryOf(uint32_t mark);
    // Takes `records` as the entry's, with their bounds.
    static void keep(Entry& e, std::span<const Instance> records);
    // What the entry's pixels follow from: the target's grid, its records (by version), and every window
    // that can reach them.
    uint64_t hashOf(const Entry& e) const;
    // Whether a group whose records' bounds (points) are `b`, right after a stack of bounds `a`, joins it.
    static bool overlapping(const Float4& a, const Float4& b);
    static bool plain(std::span<const Instance> records);
    // The hash a stack's picture follows from: its groups' (one group's own).
    uint64_t stackHash(uint32_t head) const;
    bool allocate(int width, int height, Rect& out);
    void release(Rect& region);
    void resetAtlas(int width, int height);
    void columns(const DrawPlan& plan, const DrawPlan::Group& g, const Target& t, Entry& e) const;
    // The rectangles of `q` (pixels) that none of the first `front` occluders hides wholly, in bands of rows.
    void visible(size_t front, const Target& t, const Rect& q, std::vector<Rect>& out) const;

    size_t maxBytes_;
    int maxSize_;
    bool disabled_ = false;
    int atlasWidth_ = 0, atlasHeight_ = 0;
    int top_ = 0; // rows end here
    bool grow_ = false;
    uint64_t frame_ = 0;
    std::vector<Row> rows_;
    std::vector<Entry> entries_;
    std::vector<Serial> serials_;
    Target target_;                      // of this frame
    std::span<const Instance> commands_; // its records, groups and windows
    std::span<const RecordGroup> groups_;
    std::span<const Float4> occluders_;
    uint64_t now_ = 0;             // its frame count
    std::vector<uint64_t> hashes_; // by group of the frame
    std::vector<uint32_t> slots_;  // their entries
    // The first group of each group's stack: groups one right after another whose pictures would overlap
    // are drawn into one picture, the first one's entry holding it.
    std::vector<uint32_t> heads_;
    std::vector<Float4> boxes_;  // each group's bounds, a stack's first one the stack's (points)
    std::vector<uint8_t> plain_; // each group's records all plain
    std::vector<uint8_t> shown_; // stacks prepared this frame, by first group
    std::vector<uint64_t> keys_; // their keys, scratch
    mutable std::vector<std::pair<float, float>> extent_;                   // y range of each column, scratch
    mutable std::vector<Rect> stretches_;                                   // of a column, scratch
    mutable std::vector<std::pair<int, int>> shown_columns_, open_columns_; // x ranges of a band, scratch
};

} // namespace kestrove
