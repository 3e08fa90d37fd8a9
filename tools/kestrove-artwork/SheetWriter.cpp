/*
 * Turns painted frames into a packed sheet on disk, and reads such WebP images back. A frame
 * painted through paintFrame goes to pack, which refuses empty or cut-off art, trims each frame,
 * finds a place for it and draws all of them into one picture. writeSheet then stores that picture
 * through encodeWebP and the frame table through sheetJson, both by way of writeFile. Pictures
 * hold premultiplied RGBA in memory and straight alpha in the file, so encoding and decoding each
 * convert. Positions in the table are pixels of the packed picture, with each foot measured from
 * its own frame's top left.
 */
#include "SheetWriter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>

#include "render/Cast.h"

namespace kestrove::artwork {

namespace {

int even(int v) {
    return (v + 1) & ~1;
}

struct Box {
    int x0, y0, x1, y1; // half-open
};

// The bounds of the painted pixels; empty (x1 <= x0) when nothing is painted.
Box painted(const Picture& p) {
    // Starts inside out, so the first painted pixel sets all four sides and an unpainted picture
    // stays empty. A single pixel at (3, 4) gives (3, 4)...(4, 5).
    Box b{p.width(), p.height(), 0, 0};
    const uint8_t* d = p.bytes();
    for (int y = 0; y < p.height(); ++y) {
        const uint8_t* row = d + size_t(y) * size_t(p.width()) * 4;
        for (int x = 0; x < p.width(); ++x) {
            // Only the alpha byte counts, so even the faintest antialiased edge is inside the
            // bounds.
            if (row[size_t(x) * 4 + 3] == 0) continue;
            b.x0 = std::min(b.x0, x);
            b.x1 = std::max(b.x1, x + 1);
            b.y0 = std::min(b.y0, y);
            b.y1 = std::max(b.y1, y + 1);
        }
    }
    return b;
}

// The part (x0, y0)...(x1, y1) of the picture, transparent where it lies outside.
Picture cut(const Picture& p, Box b) {
    // The box may reach past the picture, as a trim margin does near an edge, but must not be
    // inside out, since its size becomes an allocation.
    const int w = b.x1 - b.x0, h = b.y1 - b.y0;
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4, 0);
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, p.height()); ++y) {
        const int x0 = std::max(b.x0, 0), x1 = std::min(b.x1, p.width());
        // Without this a box wholly to one side would give a negative length, which memcpy would
        // take as a huge one.
        if (x1 <= x0) continue;
        // The offset into the output is taken from the box's corner: with b.x0 = -2, source column
        // 0 lands in column 2 and the two columns before it stay transparent.
        std::memcpy(out.data() + (size_t(y - b.y0) * size_t(w) + size_t(x0 - b.x0)) * 4,
                    p.bytes() + (size_t(y) * size_t(p.width()) + size_t(x0)) * 4, size_t(x1 - x0) * 4);
    }
    return Picture(w, h, std::move(out));
}

// One trimmed frame on its way into the sheet. The foot and marks are relative to the trimmed
// picture; x and y are its place in the sheet and hold whatever the latest call of shelve put
// there.
struct Piece {
    Picture picture;
    CGPoint foot;
    std::vector<CGPoint> marks;
    size_t clip = 0, index = 0;
    int x = 0, y = 0;
    Box painted; // its painted pixels, from its top left
};

// Shelf packing of the pieces in the given order into rows at most `width` wide; the total height.
int shelve(std::vector<Piece*>& order, int width) {
    int x = 0, y = 0, rowHeight = 0;
    for (Piece* p : order) {
        const int w = p->picture.width();
        // The test for x > 0 lets a piece wider than the shelf still take a row of its own rather
        // than leave an empty row behind.
        if (x > 0 && x + w > width) {
            y = even(y + rowHeight + gutter);
            x = 0;
            rowHeight = 0;
        }
        p->x = x;
        p->y = y;
        // Rounding up keeps every piece at an even x, as line breaks do for y, and can only widen
        // the gap. With a gutter of 2, a piece 31 wide at 0 puts the next at 34.
        x = even(x + w + gutter);
        rowHeight = std::max(rowHeight, p->picture.height());
    }
    // The last row gets no gutter below it.
    return y + rowHeight;
}

int roundUp4(int v) {
    return (v + 3) & ~3;
}

} // namespace

// Runs the painter on a fresh w x h canvas with round caps and joins already set, so painters need
// not ask for them. The foot and marks are in canvas pixels and are passed on unchanged; pack
// shifts them when it trims. If no canvas can be made the result is an empty frame, which pack
// refuses.
Frame paintFrame(int w, int h, CGPoint foot, const std::function<void(PaintContext&)>& paint,
                 std::vector<CGPoint> marks) {
    PaintContext g(w, h);
    if (!g.isValid()) return {};
    g.setLineCap(LineCap::round);
    g.setLineJoin(LineJoin::round);
    paint(g);
    return {g.picture(), foot, std::move(marks)};
}

std::optional<PackedSheet> pack(const SheetArt& art, std::string& error) {
    std::vector<Piece> pieces;
    for (size_t c = 0; c < art.clips.size(); ++c) {
        const ClipArt& clip = art.clips[c];
        for (size_t i = 0; i < clip.frames.size(); ++i) {
            const Frame& f = clip.frames[i];
            const std::string where = art.name + " " + clip.name + " frame " + std::to_string(i);
            const Box b = painted(f.picture);
            if (f.picture.isEmpty() || b.x1 <= b.x0) {
                error = where + " is empty";
                return std::nullopt;
            }
            const int W = f.picture.width(), H = f.picture.height();
            // Trim::none keeps the whole canvas. tight and withFoot cut all four sides, keepTop
            // cuts the sides and the bottom, and keepWidth cuts the top and the bottom.
            const bool tight = clip.trim == Trim::tight || clip.trim == Trim::withFoot;
            const bool cutSides = tight || clip.trim == Trim::keepTop;
            const bool cutTop = tight || clip.trim == Trim::keepWidth;
            // Painting that reaches an edge of its canvas was cut off there; only a clip that spans its
            // canvas's width may touch the sides.
            const bool side = b.x0 == 0 || b.x1 == W;
            // Top and bottom are checked for every trim, so art must leave at least one clear row
            // at each, even when the canvas is kept whole.
            if (b.y0 == 0 || b.y1 == H || (side && clip.trim != Trim::keepWidth)) {
                error = where + " runs off its " + std::to_string(W) + " x " + std::to_string(H) +
                        " canvas (" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ")...(" +
                        std::to_string(b.x1) + ", " + std::to_string(b.y1) + ")";
                return std::nullopt;
            }
            // For tight and keepWidth the margin may pass the canvas edge; cut fills that part
            // with transparency, so the margin is always full.
            Box keep{0, 0, W, H};
            if (cutSides) keep.x0 = b.x0 - trimMargin, keep.x1 = b.x1 + trimMargin;
            if (cutTop) keep.y0 = b.y0 - trimMargin;
            if (clip.trim != Trim::none) keep.y1 = b.y1 + trimMargin;
            if (clip.trim == Trim::withFoot || clip.trim == Trim::keepTop) {
                // These two trims must also contain the pixel the foot stands in, with a margin
                // round it, though never beyond the canvas. With a margin of 2, a foot at x = 24
                // keeps at least columns 22 to 26. A tight frame has no such step, so its foot may
                // lie outside its picture.
                const int fx = int(std::floor(f.foot.x)), fy = int(std::floor(f.foot.y));
                keep.x0 = std::max(0, std::min(keep.x0, fx - trimMargin));
                keep.y0 = std::max(0, std::min(keep.y0, fy - trimMargin));
                keep.x1 = std::min(W, std::max(keep.x1, fx + 1 + trimMargin));
                keep.y1 = std::min(H, std::max(keep.y1, fy + 1 + trimMargin));
            }
            Piece p;
            p.picture = cut(f.picture, keep);
            // Moves the foot into the trimmed picture: a foot at x = 80 with keep.x0 = 10 becomes
            // 70. The marks and painted bounds shift by the same corner.
            p.foot = {f.foot.x - keep.x0, f.foot.y - keep.y0};
            for (CGPoint m : f.marks) p.marks.push_back({m.x - keep.x0, m.y - keep.y0});
            p.clip = c;
            p.index = i;
            p.painted = {b.x0 - keep.x0, b.y0 - keep.y0, b.x1 - keep.x0, b.y1 - keep.y0};
            pieces.push_back(std::move(p));
        }
    }
    // Tallest first; the widest of equal heights first; then in table order.
    std::vector<Piece*> order;
    // The pointers refer into pieces, so nothing may be added to it from here on. Sorting them
    // leaves pieces itself in clip and frame order, which the table below relies on.
    for (Piece& p : pieces) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const Piece* a, const Piece* b) {
        if (a->picture.height() != b->picture.height()) return a->picture.height() > b->picture.height();
        return a->picture.width() > b->picture.width();
    });
    int widest = 0;
    long long area = 0;
    for (const Piece* p : order) {
        widest = std::max(widest, p->picture.width());
        // Gutters are counted in, so this estimates the room the sheet needs; it only decides when
        // the search may stop.
        area += (long long)(p->picture.width() + gutter) * (p->picture.height() + gutter);
    }
    // Try shelf widths from the widest frame up and keep the sheet with the shortest longer side, then the
    // smallest.
    int bestWidth = 0;
    long long bestArea = 0;
    int bestSide = 0;
    // Starting at the widest piece means every piece fits its shelf.
    for (int w = even(widest); w <= art.maxSide; w += 16) {
        const int h = shelve(order, w);
        int used = 0;
        for (const Piece* p : order) used = std::max(used, p->x + p->picture.width());
        const int W = roundUp4(used), H = roundUp4(h);
        // The size comes from the columns really used, which may be fewer than the shelf width
        // allows.
        if (W > art.maxSide || H > art.maxSide) continue;
        const long long a = (long long)W * H;
        const int side = std::max(W, H);
        // A 512 x 640 sheet beats 400 x 700, and 480 x 640 beats 512 x 640. On a full tie the
        // narrower shelf stays, being tried first.
        if (bestWidth == 0 || side < bestSide || (side == bestSide && a < bestArea)) {
            bestWidth = w;
            bestArea = a;
            bestSide = side;
        }
        // Past twice the side of a square of that area, wider shelves are not tried. Widths that
        // did not fit skip this test, so the search cannot stop here before one has fitted.
        if ((long long)w * w > 4 * area) break;
    }
    if (bestWidth == 0) {
        error = art.name + " does not fit in " + std::to_string(art.maxSide) + " pixels";
        return std::nullopt;
    }
    // The search left the pieces where its last width put them, so they are laid out again at the
    // chosen width before anything reads x or y.
    const int h = shelve(order, bestWidth);
    int used = 0;
    for (const Piece* p : order) used = std::max(used, p->x + p->picture.width());

    PackedSheet sheet;
    sheet.name = art.name;
    sheet.width = roundUp4(used);
    sheet.height = roundUp4(h);
    PaintContext g(sheet.width, sheet.height);
    if (!g.isValid()) {
        error = art.name + ": no bitmap";
        return std::nullopt;
    }
    for (const Piece* p : order) g.drawImage(p->picture, {CGFloat(p->x), CGFloat(p->y)});
    sheet.picture = g.picture();
    for (size_t c = 0; c < art.clips.size(); ++c) {
        PackedClip clip{art.clips[c].name, {}, art.clips[c].meta};
        // Each frame's painted bounds, so that its quad can leave out what holds nothing.
        std::vector<double> painted;
        // Walks pieces, not order, so frames keep their index within the clip whatever their place
        // in the sheet.
        for (const Piece& p : pieces) {
            if (p.clip != c) continue;
            clip.frames.push_back({p.x, p.y, p.picture.width(), p.picture.height(), p.foot, p.marks});
            painted.insert(painted.end(), {double(p.painted.x0), double(p.painted.y0), double(p.painted.x1),
                                           double(p.painted.y1)});
        }
        // Four numbers per frame, in frame order, in one flat list; an entry already under this
        // key is replaced.
        clip.meta["painted"] = std::move(painted);
        sheet.clips.push_back(std::move(clip));
    }
    return sheet;
}

// Each frame becomes six numbers: x, y, width, height and the foot's x and y. The meta lists sit
// beside "frames" in the clip's object, so a meta key of that name would replace the frames, and
// two clips of one name would leave only the later.
std::string sheetJson(const PackedSheet& sheet) {
    QJsonObject clips;
    for (const PackedClip& c : sheet.clips) {
        QJsonArray frames;
        for (const PackedFrame& f : c.frames)
            frames.append(QJsonArray{f.x, f.y, f.w, f.h, f.foot.x, f.foot.y});
        QJsonObject entry{{"frames", frames}};
        for (const auto& [key, values] : c.meta) {
            QJsonArray list;
            for (double v : values) list.append(v);
            entry.insert(QString::fromStdString(key), list);
        }
        clips.insert(QString::fromStdString(c.name), entry);
    }
    const QJsonObject root{{"size", QJsonArray{sheet.width, sheet.height}}, {"clips", clips}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

namespace {

// A lossless still of w x h straight RGBA pixels; empty on failure.
std::vector<uint8_t> encodeStill(const uint8_t* straight, int w, int h) {
    WebPConfig config;
    WebPPicture pic;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&pic)) return {};
    // In lossless mode quality sets how hard the encoder works, not how much is lost, and method 0
    // is the fastest; both trade file size for time.
    config.lossless = 1;
    config.method = 0;
    config.quality = 50;
    // Keeps the colour values under fully transparent pixels instead of letting the encoder change
    // them.
    config.exact = 1;
    pic.use_argb = 1;
    pic.width = w;
    pic.height = h;
    if (!WebPPictureImportRGBA(&pic, straight, w * 4)) return {};
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &pic);
    WebPPictureFree(&pic);
    std::vector<uint8_t> out;
    // The copy has to come before the clear, which frees the writer's memory.
    if (ok) out.assign(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return out;
}

// The bands of w x h straight RGBA pixels as the frames of one animation, each `rows` tall (the last the
// rest), laid from the top down.
std::vector<uint8_t> encodeBands(const uint8_t* straight, int w, int h, int rows) {
    // Owned by the pointer so that each early return below frees it.
    const std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxNew(), WebPMuxDelete);
    if (!mux || WebPMuxSetCanvasSize(mux.get(), w, h) != WEBP_MUX_OK) return {};
    for (int y = 0; y < h; y += rows) {
        // For example, 1100 rows in bands of 512 give bands of 512, 512 and 76.
        const int n = std::min(rows, h - y);
        const std::vector<uint8_t> band = encodeStill(straight + size_t(y) * size_t(w) * 4, w, n);
        if (band.empty()) return {};
        WebPMuxFrameInfo frame{};
        frame.bitstream = {band.data(), band.size()};
        frame.x_offset = 0;
        frame.y_offset = y; // even: bands are an even number of rows
        frame.duration = 0;
        frame.id = WEBP_CHUNK_ANMF;
        frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
        // Each band replaces the canvas pixels under it, and with no disposal the earlier bands
        // stay, so the last frame shows the whole picture.
        frame.blend_method = WEBP_MUX_NO_BLEND;
        // The 1 makes the mux copy the data, which is needed because band dies at the end of this
        // turn of the loop.
        if (WebPMuxPushFrame(mux.get(), &frame, 1) != WEBP_MUX_OK) return {};
    }
    const WebPMuxAnimParams once{0, 1}; // transparent, shown once
    WebPData out{};
    if (WebPMuxSetAnimationParams(mux.get(), &once) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux.get(), &out) != WEBP_MUX_OK)
        return {};
    // The assembled data belongs to the caller and is freed just below, so it is copied out first.
    std::vector<uint8_t> bytes(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    return bytes;
}

} // namespace

std::vector<uint8_t> encodeWebP(const Picture& picture) {
    if (picture.isEmpty()) return {};
    const int w = picture.width(), h = picture.height();
    // Straight alpha for the file: the loader premultiplies again.
    std::vector<uint8_t> straight(size_t(w) * size_t(h) * 4);
    const uint8_t* src = picture.bytes();
    // Divides by alpha with rounding: colour 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128.
    // Alpha 0 would divide by zero and is written as black, and the cap stops a colour greater
    // than its alpha from wrapping round in a byte.
    for (size_t i = 0; i < straight.size(); i += 4) {
        const unsigned a = src[i + 3];
        for (int k = 0; k < 3; ++k)
            straight[i + size_t(k)] =
                a == 0 ? 0 : uint8_t(std::min(255u, (src[i + size_t(k)] * 255u + a / 2) / a));
        straight[i + 3] = uint8_t(a);
    }
    return h > sheetBandRows ? encodeBands(straight.data(), w, h, sheetBandRows)
                             : encodeStill(straight.data(), w, h);
}

// A file that cannot be opened reads as no bytes and so gives an empty picture, as does one that
// is not WebP or fails to decode.
Picture decodeWebP(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    if (bytes.empty() || !WebPGetInfo(bytes.data(), bytes.size(), &w, &h) || w <= 0 || h <= 0) return {};
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!decodeSheetInto(view, w, h, true, pixels.data())) return {};
    // Back to premultiplied: colour 128 at alpha 128 becomes (128 * 128 + 127) / 255 = 64, the
    // value encodeWebP's example began with.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const unsigned a = pixels[i + 3];
        for (int k = 0; k < 3; ++k) pixels[i + size_t(k)] = uint8_t((pixels[i + size_t(k)] * a + 127) / 255);
    }
    return Picture(w, h, std::move(pixels));
}

// The bytes go to a ".part" file beside the target, which is then renamed over it, so the target's
// name does not show a half-written file. The inner block closes the stream before the rename. The
// folder must already exist.
bool writeFile(const std::filesystem::path& file, const void* bytes, size_t size) {
    const std::filesystem::path temporary = file.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(bytes), std::streamsize(size));
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) std::filesystem::remove(temporary, ec);
    return !ec;
}

bool writeSheet(const PackedSheet& sheet, const std::filesystem::path& folder) {
    const std::vector<uint8_t> webp = encodeWebP(sheet.picture);
    if (webp.empty()) return false;
    const std::string json = sheetJson(sheet);
    // The image goes first, and the table is written only if writeFile reports success for it.
    return writeFile(folder / (sheet.name + ".webp"), webp.data(), webp.size()) &&
           writeFile(folder / (sheet.name + ".json"), json.data(), json.size());
}

} // namespace kestrove::artwork
