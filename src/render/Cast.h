#pragma once
// Character sprite sheets: animation clips by name, loaded in the background by theme.
//
// One Cast holds the sheets every display draws from; the desktop host owns it next to the sprite bank.
// The core asks, the host fulfils: a world's step only records which theme each family wants
// (`Slot::request`), and the host calls `update` once a frame, after the worlds stepped. That queues a
// load for each want not met yet; the loads run one after another on the loader queue
// "Kestrove.cast-loader", and each decoded sheet comes back on the main thread through the scheduler
// `update` was given, where it is uploaded and installed before the next one is decoded (one decoded
// picture at a time, not one per family). Main thread only, except `Sheet::decode`.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "core/Lifeline.h"
#include "render/Instance.h"
#include "render/Paint.h"
#include "render/Texture.h"
#include "render/TextureMaker.h"

namespace kestrove {

class Canvas;
class Scheduler;
class SerialQueue;
class SpriteBank;

// Decodes a WebP sheet picture as premultiplied RGBA, refusing one larger than `maxSide` on a side before
// decoding it; empty when it cannot be read.
Picture decodeSheetPicture(std::string_view bytes, int maxSide);
// Decodes a WebP sheet picture of exactly width x height pixels, handing its rows on in runs from the top:
// premultiplied RGBA, or straight when `straight`. A large sheet is stored in bands (an animation whose
// frames are whole-width runs of rows laid from the top down, each a lossless picture of its own): a lossless
// picture is decoded into a buffer of its whole size, so bands are decoded one at a time. False when the
// picture cannot be read or has another size.
bool decodeSheetRows(std::string_view bytes, int width, int height, bool straight,
                     const TextureMaker::Rows& rows);
// The same picture decoded whole into width x height x 4 bytes at `out`.
bool decodeSheetInto(std::string_view bytes, int width, int height, bool straight, uint8_t* out);

// An animation clip of a sheet: its frames and named lists of numbers.
struct Clip {
    struct Frame {
        Float4 uv{};  // band + x / width, y / height, band + (x + w) / width, (y + h) / height
        CGSize size;  // the frame's pixel size
        CGPoint foot; // foot point in pixels from the frame's left and top edges
        // Pixels at each side (left, top, right, bottom) that its quad may leave out: nothing painted there
        // reaches a pixel through either texture level. From the sheet's "painted" bounds; none without.
        Float4 inset{};

        // The texture rectangle of the part drawn (uv less the inset).
        Float4 shownUV() const;
        // The part drawn: its pixel size, and its centre's offset from the frame's (x right, y up).
        CGSize shownSize() const {
            return {size.width - inset[0] - inset[2], size.height - inset[1] - inset[3]};
        }
        CGVector shownOffset() const { return {(inset[0] - inset[2]) / 2, (inset[3] - inset[1]) / 2}; }
    };
    std::vector<Frame> frames;
    std::map<std::string, std::vector<CGFloat>, std::less<>> meta;

    static const Clip none;
};

// The inset of a w x h frame at (x, y) in its sheet whose painted pixels lie within `painted` (left, top,
// right, bottom from its top left, half open): each edge moved out by four pixels and onto an even pixel of
// the sheet, so that nothing left out reaches a pixel through the filtering of the full or the half-size
// level. None when the bounds are not whole numbers inside the frame.
std::optional<Float4> paintedInset(const std::array<CGFloat, 4>& painted, CGFloat x, CGFloat y, CGFloat w,
                                   CGFloat h);

class Cast {
public:
    class Sheet {
    public:
        int theme = -1;
        std::map<std::string, Clip, std::less<>> clips;
        std::shared_ptr<Texture> texture; // absent only when no device was given
        // The decoded picture, waiting for its upload.
        std::shared_ptr<Picture> pending;
        // Decodes the picture again from its file (kept open), for a device that lets idle textures go.
        TextureMaker::Source source;
        int width = 0, height = 0; // the picture's size

        // Reads and checks the sheet `name` (name.json, name.webp in `folder`, else among the application's
        // resources) without the GPU; the picture waits in `pending`, unless it is of `deferred` bytes or
        // more (when `deferred` is not 0): then only its size is checked, and `source` decodes it when the
        // device first draws it. Any thread. Null on failure, logged as "Missing sheet: %@"; a picture that
        // cannot be decoded when first drawn is logged so then.
        static std::shared_ptr<Sheet> decode(const std::string& name, int theme, float offset,
                                             int maxTextureSize, const std::string& folder = {},
                                             size_t deferred = 0);
        // Uploads `pending` with two mip levels, passing `source` along, or makes a texture that waits as
        // its source; false when the texture cannot be made. Main thread.
        bool upload(TextureMaker& device);
        // decode, then upload when a device is given (else the picture stays pending).
        static std::shared_ptr<Sheet> load(const std::string& name, int theme, float offset,
                                           TextureMaker* device, const std::string& folder = {});
    };

    class Slot {
    public:
        Slot(std::string prefix, float offset) : prefix(std::move(prefix)), offset(offset) {}
        const std::string prefix;
        const float offset;
        std::shared_ptr<Sheet> sheet;
        std::set<int> broken;
        std::optional<int> wanted;
        bool loading = false;

        // Records the theme wanted (the world's step, every frame); none drops the sheet at once. The
        // load, if one is needed, is queued by `Cast::update`; `loading` holds from then until it ends.
        void request(std::optional<int> theme);
        void reset();
        // `wanted` is a theme that is neither loaded, loading nor broken.
        bool needsLoad() const;
    };

    Cast();
    ~Cast(); // results still on their way are dropped; waits for the load under way
    Cast(const Cast&) = delete;
    Cast& operator=(const Cast&) = delete;

    std::shared_ptr<Sheet> shared;
    Slot pets{"pet-sheet-", 4};
    Slot yetis{"yeti-sheet-", 6};
    Slot plows{"plow-sheet-", 8};
    std::array<Slot, 5> heads{Slot{"head-sheet-", 10}, Slot{"head-sheet-", 12}, Slot{"head-sheet-", 14},
                              Slot{"head-sheet-", 16}, Slot{"head-sheet-", 18}};
    std::optional<int> primaryHead;
    uint64_t generation = 0;
    TextureMaker* device = nullptr; // set by `attach`, cleared by `reset`
    // A folder to read the sheets (name.json, name.webp) from in place of the application's resources.
    std::string resources;
    // The queue the sheets decode on; made with the first load.
    SerialQueue& loader();

    // Resets, loads the shared sheet and adds "cast." + clip name for each one-frame shared clip to the bank.
    // Without a device the shared picture waits for `attach`.
    void registerSheets(SpriteBank& bank, TextureMaker* device = nullptr);
    // Gives the sheets their device (it must outlive them, or a `reset`); uploads a shared picture that was
    // loaded without one.
    void attach(TextureMaker& device);
    void reset();
    // Queues a load for every slot that needs one and starts the first unless one runs; each result is
    // applied through `main`, which must outlive the Cast. The host's, once a frame, after the worlds
    // stepped.
    void update(Scheduler& main);
    const Clip& clip(std::string_view name) const;
    // A soft elliptical ground shadow under `ground`.
    static void shadow(Canvas& canvas, CGPoint ground, CGFloat width, CGFloat alpha);

private:
    void load(Slot& slot, Scheduler& main);
    void enqueue(Slot& slot);
    // Starts the next queued load unless one runs.
    void startNext(Scheduler& main);
    void finish(Slot& slot, std::shared_ptr<Sheet> loaded, int theme, uint64_t started, Scheduler& main);

    Lifeline life_; // the results in flight
    std::unique_ptr<SerialQueue> loader_;
    std::deque<Slot*> queue_; // loading, not started yet, in the order asked
    bool running_ = false;    // a load is under way
};

} // namespace kestrove
