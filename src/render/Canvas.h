#pragma once
// The draw list of one overlay for one frame.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "render/Instance.h"
#include "render/RGBA.h"
#include "render/SpriteBank.h"
#include "render/Texture.h"

namespace kestrove {

class Cast;

// The shared easing ramp: t = clamp(x, 0, 1), t * t * (3 - 2t); NaN gives 0.
inline CGFloat smooth(CGFloat x) {
    CGFloat t = clamp01(x);
    return t * t * (3 - 2 * t);
}

class Canvas {
public:
    using Occluder = Float4; // centre x, centre y, half width, half height
    using LanePair = std::array<CGFloat, 2>;
    static constexpr size_t maxOccluders = 64;
    static constexpr size_t reservedRecords = 3072;
    static constexpr int driftColumns = 361;
    static constexpr Float4 plain{-1, 0, 0, 0};

    // `cast`: the sheets the scene draws its clips from, bound by the renderer (none: the atlas stands in).
    Canvas(SpriteBank& bank, CGSize size, const Cast* cast = nullptr);

    SpriteBank& bank;
    const Cast* cast;
    CGSize size;
    CGFloat time = 0;
    int depthLimit = 0;
    std::vector<Occluder> occluders;
    std::vector<Instance> commands;
    std::shared_ptr<const std::vector<uint8_t>> ice;
    int iceW = 0;
    int iceH = 0;
    uint64_t iceVersion = 0; // changes whenever what `ice` holds changed
    std::shared_ptr<Texture> backdrop;
    std::vector<Float2> drifts;
    // The groups marked this frame, in the order of their records, never overlapping.
    std::vector<RecordGroup> groups;

    void begin(CGSize size, std::shared_ptr<Texture> background, std::span<const Occluder> occluders);
    void surface(const Float4& uv, const RGBA& tint);
    // The frost mask and its quad; `version` is the mask's change count, for uploading only what changed.
    void frost(std::shared_ptr<const std::vector<uint8_t>> mask, int width, int height, CGFloat alpha,
               uint64_t version = 0);
    void ribbon(std::span<const CGPoint> points, CGFloat width, const RGBA& color);
    // A ribbon with a narrower core along its middle (`coreWidth` wide, in `core`) laid over it, one record a
    // segment: what the two ribbons drawn one over the other show. The core keeps eight bits a channel and
    // its alpha as a share of the ribbon's (so a fade reaches both), at most four times it.
    void ribbon(std::span<const CGPoint> points, CGFloat width, const RGBA& color, CGFloat coreWidth,
                const RGBA& core);
    // A string of lights' wire along `points` (left to right): its shadow, the wire in `color` and its
    // highlight, one record a segment.
    void wire(std::span<const CGPoint> points, const RGBA& color);
    // A procedural drift over the canvas's width: its crest (driftColumns heights), the lanes cleared in
    // it, and `hiddenBelow`, the height below which opaque records drawn after it cover it. Its record
    // spans only the band where it can show.
    void snow(std::span<const CGFloat> crest, std::span<const std::vector<LanePair>> lanes, CGFloat opacity,
              const RGBA& shade, CGFloat depth, CGFloat hiddenBelow = 0);
    // Whether one of `windows` (occluders) hides every pixel of `r`, as the renderer tests a fragment
    // against it, with a point to spare.
    static bool hides(const CGRect& r, std::span<const Occluder> windows);
    // The height below which a drift of this crest without lanes, drawn fully opaque, covers every pixel.
    static CGFloat driftOpaqueBelow(std::span<const CGFloat> crest);
    void clip(size_t from, ClosedRange to);
    void fade(size_t from, CGFloat alpha);
    void sprite(std::string_view key, CGPoint centre, CGSize size, CGFloat angle = 0,
                const RGBA& tint = RGBA::white);
    // A soft round glow filling `size` (the built-in "@glow" sprite's falloff), computed per fragment. Its
    // quad reaches only as far as the glow adds glowLevel or more to a pixel's alpha (and so to each of its
    // premultiplied channels); one that nowhere does is left out.
    void glow(CGPoint centre, CGSize size, CGFloat angle = 0, const RGBA& tint = RGBA::white);
    // A round glow `outer` points across and a smaller one `inner` across at its centre, drawn over it: the
    // two glows' pixels from one record, its quad as tight as a glow's.
    void glowPair(CGPoint centre, CGFloat outer, const RGBA& outerTint, CGFloat inner, const RGBA& innerTint);
    // A sprite of a sheet (`uv`, placed as `sprite` places it, tinted white at `alpha`) with the glow pair
    // glowPair(at, outer, outerTint, inner, innerTint) draws over it (a single glow when one of the two is
    // none), from one record: what the two draw one after the other, the glow's colours kept to eight bits
    // a channel and its inner alpha as a share of the outer one (so a fade reaches both), at most four
    // times it. Its quad is the sprite's, widened to the square around the glow's outer radius.
    void litSprite(const Float4& uv, CGPoint centre, CGSize size, CGFloat angle, CGFloat alpha, CGPoint at,
                   CGFloat outer, const RGBA& outerTint, CGFloat inner, const RGBA& innerTint);
    // Less than half an eight-bit level: what a glow's quad leaves out changes no pixel by more than the
    // rounding to eight bits does.
    static constexpr CGFloat glowLevel = 1.0 / 512;
    // The share of a glow's radius within which a glow of `alpha` adds `level` or more to the alpha (0 when
    // it nowhere does): its quad's size over the size asked for, which the record's uv[2] carries.
    static CGFloat glowReach(CGFloat alpha, CGFloat level);

    // Marks the records appended from here to `endGroup` as one group named `key` (a shelf id, say): records
    // drawn the same way frame after frame, whose pixels follow from their own values and the windows in
    // front alone. The renderer may draw them once and show that picture while they stay the same. A group
    // begun while another is open ends that one first. `version` names everything the group's records
    // follow from, their fades and clips applied after `endGroup` included: the caller gives another
    // whenever any of it changes (0: none given, the group is never held).
    void beginGroup(uint64_t key, uint64_t version = 0);
    void endGroup();
    // Whether the group `key` drawn at `version` on the last frame is held: then it is marked here with the
    // records kept from then, nothing is appended, and the caller draws none of them. Only groups of plain
    // shapes, ribbons, glows and wires are kept (their records name no texture and no list of the frame).
    bool holdGroup(uint64_t key, uint64_t version);
    // Keeps groups with a version for the next frame (on by default).
    bool holdGroups = true;

    // Whether the frame draws nothing: no records and no group held.
    bool empty() const { return commands.empty() && groups.empty(); }
    // The records of the frame, held groups' included: what the renderer draws from.
    size_t recordCount() const;
    // Those records in order, each held group's at its place.
    void records(std::vector<Instance>& out) const;

    // Appends a record built by the caller, stamping the depth limit on color1's alpha.
    void append(const Float4& bottom, const Float4& top, const Float4& uv, const RGBA& color0,
                const RGBA& color1, Float2 clipX = {0, 0});

    // The value carried in color1's fourth float: clamped alpha + 4 x clamped depth limit.
    static float packAlpha(CGFloat alpha, int depthLimit);
    // The inverse: (alpha, depth limit) as the shader decodes them.
    static std::pair<float, int> unpackAlpha(float w);

private:
    // A group's records as drawn at `version`, for the next frame.
    struct Held {
        uint64_t key = 0;
        uint64_t version = 0;
        std::vector<Instance> records;
        bool used = false;
    };
    // Keeps the last frame's versioned groups (drawn or held) and lets the others go.
    void keepGroups();

    std::optional<RecordGroup> openGroup_;
    std::vector<Held> held_;

    // One record a segment of `points`, its lower edge `below` points beside the line and its upper edge
    // `above` points beside it on the other side.
    void strip(std::span<const CGPoint> points, CGFloat below, CGFloat above, const Float4& uv,
               const RGBA& color);
    // A quad of `size` around `centre`, turned by `angle`, with the given texture rectangle or mode.
    void quad(CGPoint centre, CGSize size, CGFloat angle, const Float4& uv, const RGBA& tint);
};

} // namespace kestrove
