/*
 * Loads sprite sheets, each a JSON frame table with a WebP picture, and hands out their clips by
 * name. Sheet::decode checks both halves without touching the renderer, and Sheet::upload then
 * makes the texture; a large picture is left undecoded, with a source that rereads its open file.
 * A slot records the theme it wants, update queues the slots that lack theirs, and one decode at a
 * time runs on the loader queue before finish takes the result on the main thread. The generation
 * counter ties a result to the state that asked for it. Since registerSheets resets all slots, it
 * has to come before the requests it should not wipe out.
 */
#include "render/Cast.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <fstream>

#include "core/Log.h"
#include "core/Scheduler.h"
#include "core/SerialQueue.h"
#include "render/Canvas.h"
#include "render/Resources.h"
#include "render/SpriteBank.h"

namespace kestrove {

// The shared empty clip. Lookups return clips by reference, so a failed one needs an object that
// outlives the call.
const Clip Clip::none{};

namespace {

// 2 x floor(v / 2).
CGFloat evenBelow(CGFloat v) {
    // Floor rounds towards minus infinity, so 7 gives 6 but -7 gives -8. paintedInset relies on
    // the negative case to round an edge upwards.
    return 2 * std::floor(v / 2);
}

} // namespace

// Turns painted bounds (left, top, right, bottom inside a w x h frame at x, y of the sheet) into
// the margins that can be cut from each side. At least 4 pixels are kept around the painted part,
// and the cut edges fall on even sheet coordinates.
std::optional<Float4> paintedInset(const std::array<CGFloat, 4>& b, CGFloat x, CGFloat y, CGFloat w,
                                   CGFloat h) {
    // Only whole numbers pass; NaN fails here too, as it differs from everything.
    for (CGFloat v : b)
        if (v != std::floor(v)) return std::nullopt;
    // The painted part must be non-empty and inside the frame. An infinite bound passes the
    // whole-number test but fails here.
    if (!(b[0] >= 0 && b[0] < b[2] && b[2] <= w && b[1] >= 0 && b[1] < b[3] && b[3] <= h))
        return std::nullopt;
    // With x = 10 and b[0] = 20 the edge goes to evenBelow(26) = 26, so the left inset is 16.
    const CGFloat left = evenBelow(x + b[0] - 4) - x, top = evenBelow(y + b[1] - 4) - y;
    // Negating before and after the floor rounds the far edge up. With x = 10, w = 100 and b[2] =
    // 71, the edge 85 becomes 86 and the right inset is 110 - 86 = 24.
    const CGFloat right = x + w + evenBelow(-(x + b[2] + 4)), bottom = y + h + evenBelow(-(y + b[3] + 4));
    // Near the frame's border the 4 pixel margin reaches past it and gives a negative inset; zero
    // keeps the shown part inside the frame.
    return Float4{float(std::max(0.0, left)), float(std::max(0.0, top)), float(std::max(0.0, right)),
                  float(std::max(0.0, bottom))};
}

// Shrinks the texture rectangle by the insets, scaled from frame pixels to texture units. For a
// 100 wide frame spanning u 0 to 0.5, a left inset of 10 moves the left edge to 0.05.
Float4 Clip::Frame::shownUV() const {
    const float du = uv[2] - uv[0], dv = uv[3] - uv[1];
    const float w = float(size.width), h = float(size.height);
    // A default frame may have no size; returning the full rectangle avoids dividing by zero.
    if (!(w > 0) || !(h > 0)) return uv;
    return {uv[0] + du * (inset[0] / w), uv[1] + dv * (inset[1] / h), uv[2] - du * (inset[2] / w),
            uv[3] - dv * (inset[3] / h)};
}

namespace {

// Sheets are read from outside: bound what is read and decoded.
constexpr qint64 maxJsonBytes = 8 << 20;
constexpr qint64 maxPictureBytes = 64 << 20;
// Also bounds the arithmetic: a row takes at most 65536 bytes and a whole picture at most 1 GiB,
// so strides fit in an int.
constexpr int maxSide = 16384;
constexpr qint64 headerBytes = 64 << 10; // holds a picture's size

void missing(const std::string& name) {
    logLine(formatMessage("Missing sheet: %@", name));
}

// The sheet's file with `extension`; sheet names come from the code (prefix + number), never from outside.
std::optional<std::string> sheetFile(const std::string& folder, const std::string& name,
                                     std::string_view extension) {
    if (folder.empty()) return resourceFile(name, extension);
    return folder + "/" + name + "." + std::string(extension);
}

// The whole of an open file, read from its start; none when it holds more than `limit` bytes.
std::optional<QByteArray> readAll(std::ifstream& file, qint64 limit) {
    // An earlier short read, as in readStart, leaves the stream in a failed state in which seeking
    // would fail.
    file.clear();
    if (!file.seekg(0, std::ios::end)) return std::nullopt;
    const auto size = static_cast<qint64>(file.tellg());
    if (size < 0 || size > limit || !file.seekg(0)) return std::nullopt;
    // Left unfilled because the read below either overwrites every byte or fails the whole call.
    QByteArray bytes(size, Qt::Uninitialized);
    if (!file.read(bytes.data(), size)) return std::nullopt;
    return bytes;
}

// Up to `limit` bytes from the start of an open file.
std::optional<QByteArray> readStart(std::ifstream& file, qint64 limit) {
    file.clear();
    if (!file.seekg(0)) return std::nullopt;
    QByteArray bytes(limit, Qt::Uninitialized);
    // A file shorter than the limit makes this read fail, which is expected here; gcount tells how
    // much did arrive.
    file.read(bytes.data(), limit);
    if (file.gcount() <= 0) return std::nullopt;
    bytes.truncate(static_cast<qsizetype>(file.gcount()));
    return bytes;
}

std::optional<QByteArray> readFile(const std::optional<std::string>& path, qint64 limit) {
    if (!path) return std::nullopt;
    std::ifstream file(*path, std::ios::binary);
    if (!file.is_open()) return std::nullopt;
    return readAll(file, limit);
}

// One entry that is not a finite number rejects the whole array. An empty array is valid and gives
// an empty vector, so callers check the length themselves.
std::optional<std::vector<CGFloat>> numbers(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    std::vector<CGFloat> out;
    const QJsonArray array = value.toArray();
    out.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue& v : array) {
        if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
        out.push_back(v.toDouble());
    }
    return out;
}

// Sets the clip's frame insets from its "painted" list (four numbers a frame, at `rects`' frames); a list of
// another length, or with bounds of any frame that are wrong, is not used.
void applyPainted(Clip& clip, const std::vector<std::array<CGFloat, 4>>& rects) {
    const auto it = clip.meta.find("painted");
    // Three frames need exactly 12 numbers. Without a usable list the insets keep their defaults
    // and the sheet is still accepted.
    if (it == clip.meta.end() || it->second.size() != 4 * rects.size()) return;
    // Gathered aside first, so that a bad frame late in the list leaves no earlier frame changed.
    std::vector<Float4> insets;
    for (size_t i = 0; i < rects.size(); ++i) {
        const auto& [x, y, w, h] = rects[i];
        const CGFloat* b = it->second.data() + 4 * i;
        const std::optional<Float4> inset = paintedInset({b[0], b[1], b[2], b[3]}, x, y, w, h);
        if (!inset) return;
        insets.push_back(*inset);
    }
    for (size_t i = 0; i < rects.size(); ++i) clip.frames[i].inset = insets[i];
}

// What the JSON gives before the picture is known to match it. The transparent comparison lets
// clips be looked up by string_view without building a string.
struct Table {
    int width = 0;
    int height = 0;
    std::map<std::string, Clip, std::less<>> clips;
};

// The frame table; any violation rejects the whole sheet.
std::optional<Table> parseTable(const QByteArray& bytes, float band) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    auto size = numbers(root.value("size"));
    if (!size || size->size() != 2) return std::nullopt;
    Table table;
    for (int k = 0; k < 2; ++k) {
        const CGFloat v = (*size)[static_cast<size_t>(k)];
        // The negated comparison refuses zero and negative sizes; fractions are refused because
        // the values become pixel counts below.
        if (!(v > 0) || v > maxSide || v != std::floor(v)) return std::nullopt;
    }
    table.width = static_cast<int>((*size)[0]);
    table.height = static_cast<int>((*size)[1]);
    const QJsonValue clipsValue = root.value("clips");
    if (!clipsValue.isObject()) return std::nullopt;
    const QJsonObject clips = clipsValue.toObject();
    const CGFloat W = table.width, H = table.height;
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        if (!it.value().isObject()) return std::nullopt;
        const QJsonObject entry = it.value().toObject();
        const QJsonValue framesValue = entry.value("frames");
        if (!framesValue.isArray()) return std::nullopt;
        Clip clip;
        std::vector<std::array<CGFloat, 4>> rects;
        for (const QJsonValue& f : framesValue.toArray()) {
            auto n = numbers(f);
            // The first six numbers are x, y, width, height and the foot point; further ones are
            // ignored.
            if (!n || n->size() < 6) return std::nullopt;
            const CGFloat x = (*n)[0], y = (*n)[1], w = (*n)[2], h = (*n)[3];
            if (!(w > 0) || !(h > 0)) return std::nullopt;
            // Frames must lie inside the sheet, which keeps the texture coordinates within the
            // sheet's own unit range before the band is added.
            if (x < 0 || y < 0 || x + w > W || y + h > H) return std::nullopt;
            Clip::Frame frame;
            // The band shifts u alone. With band 2 and a sheet 1000 wide, a frame at x = 250 with
            // width 500 runs from u 2.25 to 2.75.
            frame.uv = {band + static_cast<float>(x / W), static_cast<float>(y / H),
                        band + static_cast<float>((x + w) / W), static_cast<float>((y + h) / H)};
            frame.size = {w, h};
            frame.foot = {(*n)[4], (*n)[5]};
            clip.frames.push_back(frame);
            rects.push_back({x, y, w, h});
        }
        // Every other key of a clip becomes a named list of numbers. A value of another kind
        // rejects the whole sheet, not just that key.
        for (auto m = entry.begin(); m != entry.end(); ++m) {
            if (m.key() == QLatin1String("frames")) continue;
            auto values = numbers(m.value());
            if (!values) return std::nullopt;
            clip.meta.emplace(m.key().toStdString(), std::move(*values));
        }
        // Has to follow both loops: it reads the "painted" list from meta and writes into the
        // frames.
        applyPainted(clip, rects);
        table.clips.emplace(it.key().toStdString(), std::move(clip));
    }
    return table;
}

// Decodes a still picture of exactly width x height pixels as premultiplied (or straight) RGBA into
// width x height x 4 bytes at `out`.
bool decodeStill(const uint8_t* data, size_t length, int width, int height, bool straight, uint8_t* out) {
    int w = 0, h = 0;
    // The size is compared before decoding because the output goes straight into the caller's
    // buffer, which was sized for width x height.
    if (!WebPGetInfo(data, length, &w, &h) || w != width || h != height || w <= 0 || h <= 0) return false;
    const size_t stride = static_cast<size_t>(w) * 4;
    if (stride > INT_MAX) return false;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    config.output.colorspace = straight ? MODE_RGBA : MODE_rgbA;
    // The decoder writes into the caller's memory and does not own it, so freeing the output
    // buffer below leaves `out` alone.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = stride * static_cast<size_t>(h); // w, h <= 16384: no overflow
    const VP8StatusCode status = WebPDecode(data, length, &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK;
}

// Reads only the header, so the first bytes of a file are enough. Data that cannot be parsed
// counts as not animated and is then refused by the still decoder.
bool animated(const uint8_t* data, size_t length) {
    WebPBitstreamFeatures features;
    return WebPGetFeatures(data, length, &features) == VP8_STATUS_OK && features.has_animation;
}

// Decodes a picture stored in bands, one band at a time, handing each to `rows`: the animation's frames must
// be whole-width runs of rows, each right below the one before, together covering width x height.
bool decodeBands(const uint8_t* data, size_t length, int width, int height, bool straight,
                 const TextureMaker::Rows& rows) {
    const WebPData whole{data, length};
    // The demuxer refers to `data` without copying it, so the bytes must outlive this function's
    // loop.
    const std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&whole), WebPDemuxDelete);
    if (!demux || WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH) != uint32_t(width) ||
        WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT) != uint32_t(height))
        return false;
    WebPIterator band;
    // Frame numbers start at 1 in the demuxer.
    if (!WebPDemuxGetFrame(demux.get(), 1, &band)) return false;
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> pixels;
    int done = 0;
    bool ok = true;
    do {
        // `done` is both the rows delivered and the offset the next band must have. For 1000 rows,
        // bands at 0, 400 and 800 with heights 400, 400 and 200 pass; a gap, an overlap or a
        // narrower band stops the loop.
        ok = band.x_offset == 0 && band.width == width && band.y_offset == done && band.height > 0 &&
             band.height <= height - done;
        if (ok) {
            // One buffer serves all bands, so `rows` must finish with the pixels before it
            // returns.
            pixels.resize(stride * static_cast<size_t>(band.height));
            ok = decodeStill(band.fragment.bytes, band.fragment.size, width, band.height, straight,
                             pixels.data());
        }
        if (ok) {
            // Bands go out before later ones are checked. When the function returns false, some
            // rows may already have been delivered.
            rows(done, band.height, pixels.data());
            done += band.height;
        }
    } while (ok && WebPDemuxNextFrame(&band));
    WebPDemuxReleaseIterator(&band);
    // Catches pictures whose bands are each valid but end above the bottom.
    return ok && done == height;
}

// Decodes a picture (a still or in bands) of exactly width x height pixels as premultiplied (or straight)
// RGBA into width x height x 4 bytes at `out`.
bool decodeInto(const uint8_t* data, size_t length, int width, int height, bool straight, uint8_t* out) {
    if (!animated(data, length)) return decodeStill(data, length, width, height, straight, out);
    const size_t stride = static_cast<size_t>(width) * 4;
    return decodeBands(data, length, width, height, straight,
                       [&](int first, int count, const uint8_t* pixels) {
                           std::copy_n(pixels, stride * static_cast<size_t>(count),
                                       out + stride * static_cast<size_t>(first));
                       });
}

// Whether `bytes` and a picture of width x height are within what a sheet may be.
bool sheetFits(std::string_view bytes, int width, int height) {
    return bytes.size() <= std::size_t(maxPictureBytes) && width > 0 && height > 0 && width <= maxSide &&
           height <= maxSide;
}

// Anonymous memory of its own, given back whole when it goes.
struct Mapping {
    explicit Mapping(size_t bytes) : size(bytes) {
        // Anonymous pages take up memory only when first written, so reserving the full picture
        // size costs little until rows are decoded.
        void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        start = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
    }
    ~Mapping() {
        if (start) munmap(start, size);
    }
    // A copy would unmap the same memory twice.
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    uint8_t* start = nullptr;
    size_t size;
};

// Decodes the picture in the open `file` as premultiplied RGBA, width x height exactly, and hands each run of
// rows to `rows` as soon as the decoder has finished it. The file is read in pieces and the decoded rows are
// given back to the system once handed on, so the whole decoded picture is never held.
bool decodeRows(std::ifstream& file, int width, int height, const TextureMaker::Rows& rows) {
    // The first piece is as long as the header read, so the size check can be made on it alone.
    constexpr size_t piece = headerBytes;
    file.clear();
    if (width <= 0 || height <= 0 || !file.seekg(0, std::ios::end)) return false;
    const auto length = static_cast<qint64>(file.tellg());
    if (length <= 0 || length > maxPictureBytes || !file.seekg(0)) return false;
    // Sized once for the whole file: the decoder is given the data from its start on each update,
    // and the buffer must not move between updates.
    std::vector<uint8_t> data(static_cast<size_t>(length));
    const size_t stride = static_cast<size_t>(width) * 4, bytes = stride * static_cast<size_t>(height);
    // The decoder's output: pages are made as it writes rows, and dropped once they are handed on.
    const Mapping mapping(bytes);
    if (!mapping.start) return false;
    uint8_t* const out = mapping.start;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    config.output.colorspace = MODE_rgbA; // premultiplied
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out;
    config.output.u.RGBA.stride = static_cast<int>(stride); // w <= 16384
    config.output.u.RGBA.size = bytes;
    // Declared after the mapping and the config, so it is destroyed before the memory it writes
    // to.
    const std::unique_ptr<WebPIDecoder, void (*)(WebPIDecoder*)> decoder(WebPIDecode(nullptr, 0, &config),
                                                                         WebPIDelete);
    if (!decoder) return false;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t have = 0, dropped = 0;
    int done = 0;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    // Stops when the decoder has finished or the file has been fed completely. A truncated picture
    // leaves the status suspended, which the final return turns into a failure.
    while (status == VP8_STATUS_SUSPENDED && have < data.size()) {
        const size_t n = std::min(piece, data.size() - have);
        if (!file.read(reinterpret_cast<char*>(data.data() + have), static_cast<std::streamsize>(n)))
            return false;
        if (have == 0) { // the picture must have the size expected before anything is decoded
            int w = 0, h = 0;
            if (!WebPGetInfo(data.data(), n, &w, &h) || w != width || h != height) return false;
            // The incremental decoder takes stills only, so for bands the rest of the file is read
            // at once and the mapping stays untouched.
            if (animated(data.data(), n)) { // in bands: each is decoded whole, one after another
                if (!file.read(reinterpret_cast<char*>(data.data() + n), std::streamsize(data.size() - n)))
                    return false;
                return decodeBands(data.data(), data.size(), width, height, false, rows);
            }
        }
        have += n;
        status = WebPIUpdate(decoder.get(), data.data(), have);
        int last = 0;
        if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) return false;
        // `last` is the number of finished rows counted from the top. When no new row is complete,
        // the next piece is fed.
        if (!WebPIDecGetRGB(decoder.get(), &last, nullptr, nullptr, nullptr) || last <= done) continue;
        last = std::min(last, height);
        // With done = 40 and last = 56, this hands on 16 rows starting at row 40.
        rows(done, last - done, out + static_cast<size_t>(done) * stride);
        done = last;
        // Rounded down to whole pages, since the last page may also hold the start of the next
        // row. With 4000 byte rows, 4096 byte pages and 56 rows done, 224000 becomes 221184.
        const size_t through = static_cast<size_t>(done) * stride / page * page;
        // Dropped pages read back as zeros, so this must come after `rows` has returned. Both ends
        // are page multiples, as madvise needs for its start.
        if (through > dropped) madvise(out + dropped, through - dropped, MADV_DONTNEED);
        dropped = std::max(dropped, through);
    }
    return status == VP8_STATUS_OK && done == height;
}

// Decodes the picture as premultiplied RGBA; it must have exactly the table's size.
std::shared_ptr<Picture> decodePicture(const QByteArray& bytes, int width, int height, int maxTexture) {
    int w = 0, h = 0;
    if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                     &w, &h))
        return nullptr;
    if (w != width || h != height || w <= 0 || h <= 0) return nullptr;
    // A limit of zero or less means that no device limit applies.
    if (maxTexture > 0 && (w > maxTexture || h > maxTexture)) return nullptr;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!decodeInto(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                    width, height, false, pixels.data()))
        return nullptr;
    auto picture = std::make_shared<Picture>(w, h, std::move(pixels));
    return picture->isEmpty() ? nullptr : picture;
}

// A missing sheet and an unknown name give the same empty clip. Otherwise the reference points
// into the sheet and is valid only while that sheet lives.
const Clip& find(const std::shared_ptr<Cast::Sheet>& sheet, std::string_view name) {
    if (!sheet) return Clip::none;
    auto it = sheet->clips.find(name);
    return it == sheet->clips.end() ? Clip::none : it->second;
}

} // namespace

bool decodeSheetRows(std::string_view bytes, int width, int height, bool straight,
                     const TextureMaker::Rows& rows) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!sheetFits(bytes, width, height)) return false;
    // Bands are delivered one by one with a buffer of one band; a still needs the full picture in
    // memory and arrives in a single call.
    if (animated(data, bytes.size())) return decodeBands(data, bytes.size(), width, height, straight, rows);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!decodeStill(data, bytes.size(), width, height, straight, pixels.data())) return false;
    rows(0, height, pixels.data());
    return true;
}

// `out` must hold width x height x 4 bytes. After a failure it may be partly written.
bool decodeSheetInto(std::string_view bytes, int width, int height, bool straight, uint8_t* out) {
    return sheetFits(bytes, width, height) && decodeInto(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                         bytes.size(), width, height, straight, out);
}

// Takes the size from the picture itself, bounded by the argument rather than by the constant of
// the same name. Every failure gives an empty picture.
Picture decodeSheetPicture(std::string_view bytes, int maxSide) {
    if (bytes.size() > std::size_t(maxPictureBytes)) return {};
    int w = 0, h = 0;
    if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h)) return {};
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) return {};
    const QByteArray data(bytes.data(), qsizetype(bytes.size()));
    auto picture = decodePicture(data, w, h, maxSide);
    return picture ? *picture : Picture();
}

std::shared_ptr<Cast::Sheet> Cast::Sheet::decode(const std::string& name, int theme, float offset,
                                                 int maxTextureSize, const std::string& folder,
                                                 size_t deferred) {
    const auto json = readFile(sheetFile(folder, name, "json"), maxJsonBytes);
    auto table = json ? parseTable(*json, offset) : std::nullopt;
    // The picture's file stays open for the source, which reads it again rather than keeping its bytes
    // (an open file keeps its contents when it is replaced or removed meanwhile).
    std::shared_ptr<std::ifstream> file;
    std::optional<QByteArray> webp;
    // The decoded size decides, not the file size: 2048 x 2048 is 16777216 bytes and is deferred
    // at any threshold up to that. A threshold of zero turns deferral off.
    const bool later = table && deferred > 0 && size_t(table->width) * size_t(table->height) * 4 >= deferred;
    if (const auto path = table ? sheetFile(folder, name, "webp") : std::nullopt) {
        file = std::make_shared<std::ifstream>();
        // Requests unbuffered reads, as the file is read in large blocks anyway; it has to come
        // before open to take effect reliably.
        file->rdbuf()->pubsetbuf(nullptr, 0);
        file->open(*path, std::ios::binary);
        // A picture decoded later is only looked at for its size now: its start is enough.
        if (file->is_open()) webp = later ? readStart(*file, headerBytes) : readAll(*file, maxPictureBytes);
    }
    std::shared_ptr<Picture> picture;
    bool fits = false;
    if (webp && later) {
        // Decoded when first drawn: only its size is checked now.
        int w = 0, h = 0;
        // The same size conditions as decodePicture, tested on the header alone. Damage further
        // into the file shows only when the source runs.
        fits =
            WebPGetInfo(reinterpret_cast<const uint8_t*>(webp->constData()), size_t(webp->size()), &w, &h) &&
            w == table->width && h == table->height &&
            (maxTextureSize <= 0 || (w <= maxTextureSize && h <= maxTextureSize));
    } else if (webp) {
        picture = decodePicture(*webp, table->width, table->height, maxTextureSize);
        fits = picture != nullptr;
    }
    // Covers every failure so far: no table, no picture file, an unreadable picture or a size that
    // differs from the table's.
    if (!fits) {
        missing(name);
        return nullptr;
    }
    auto sheet = std::make_shared<Sheet>();
    sheet->theme = theme;
    sheet->clips = std::move(table->clips);
    sheet->pending = std::move(picture);
    sheet->width = table->width;
    sheet->height = table->height;
    webp.reset();
    // The source owns the open file and can be run again, because decodeRows starts from the
    // beginning each time. Runs share one stream position and so must not overlap. `told` limits
    // the log to one message.
    sheet->source = [file = std::move(file), w = table->width, h = table->height, name,
                     told = false](const TextureMaker::Rows& rows) mutable {
        if (decodeRows(*file, w, h, rows)) return true;
        if (!told) missing(name);
        told = true;
        return false;
    };
    return sheet;
}

bool Cast::Sheet::upload(TextureMaker& dev) {
    // A repeated call does nothing once the texture exists.
    if (texture) return true;
    if (pending)
        texture = dev.makeTexture(pending->width(), pending->height(), pending->bytes(), 2, source, nullptr);
    else if (source)
        texture = dev.makeTexture(width, height, nullptr, 2, source, nullptr);
    // Released even when no texture was made, so a failed upload cannot be retried on the same
    // sheet; the callers drop it instead.
    pending.reset();
    source = nullptr;
    return texture != nullptr;
}

// Decodes and uploads in one blocking call. Without a device there is no size limit and no
// deferral, and the pixels stay pending for a later upload.
std::shared_ptr<Cast::Sheet> Cast::Sheet::load(const std::string& name, int theme, float offset,
                                               TextureMaker* dev, const std::string& folder) {
    auto sheet =
        decode(name, theme, offset, dev ? dev->maxTextureSize() : 0, folder, dev ? dev->deferredBytes() : 0);
    if (sheet && dev && !sheet->upload(*dev)) return nullptr;
    return sheet;
}

Cast::Cast() = default;

Cast::~Cast() {
    life_.end(); // before the loader finishes what it has
}

SerialQueue& Cast::loader() {
    if (!loader_) loader_ = std::make_unique<SerialQueue>("Kestrove.cast-loader");
    return *loader_;
}

// Forgetting the broken themes lets them be tried again.
void Cast::Slot::reset() {
    sheet.reset();
    wanted.reset();
    loading = false;
    broken.clear();
}

// Only records the wish; loading starts with the next update. Changing to another theme keeps the
// old sheet in use until the new one is ready, while asking for none drops it at once.
void Cast::Slot::request(std::optional<int> theme) {
    wanted = theme;
    if (!theme) sheet.reset();
}

// A theme that failed is not tried again until reset, or each update would start the same failing
// load.
bool Cast::Slot::needsLoad() const {
    if (!wanted || loading || broken.count(*wanted)) return false;
    return !sheet || sheet->theme != *wanted;
}

// Calling this repeatedly does not queue a slot twice, because enqueue marks it as loading.
void Cast::update(Scheduler& main) {
    for (Slot* slot : {&pets, &yetis, &plows})
        if (slot->needsLoad()) enqueue(*slot);
    for (Slot& slot : heads)
        if (slot.needsLoad()) enqueue(slot);
    startNext(main);
}

void Cast::enqueue(Slot& slot) {
    // Set when queued, not when decoding starts. The queue holds plain pointers, so a slot must
    // stay in place while it waits.
    slot.loading = true;
    queue_.push_back(&slot);
}

void Cast::startNext(Scheduler& main) {
    // `running_` keeps to one load at a time and ends the loop once one starts; the loop repeats
    // only to skip slots that need nothing.
    while (!running_ && !queue_.empty()) {
        Slot& slot = *queue_.front();
        queue_.pop_front();
        // Dropped or met while it waited: nothing to load.
        if (!slot.wanted || slot.broken.count(*slot.wanted) ||
            (slot.sheet && slot.sheet->theme == *slot.wanted)) {
            slot.loading = false;
            continue;
        }
        running_ = true;
        load(slot, main);
    }
}

void Cast::load(Slot& slot, Scheduler& main) {
    // Fixed here because the slot's wish may change while the loader works.
    const int theme = *slot.wanted;
    const uint64_t started = generation;
    // Decoding runs on the loader; the upload needs the renderer's context, which lives on the main thread.
    auto done = life_.guard(*this, [&slot, &main, theme, started](Cast& cast, std::shared_ptr<Sheet> loaded) {
        cast.finish(slot, std::move(loaded), theme, started, main);
    });
    // The job gets copies of what it needs, so the loader thread does not read the cast or its
    // slots. The scheduler is held by reference and must outlive the job.
    loader().async([name = slot.prefix + std::to_string(theme), theme, band = slot.offset,
                    maxTexture = device ? device->maxTextureSize() : 0,
                    deferred = device ? device->deferredBytes() : 0, folder = resources, &main,
                    done = std::move(done)] {
        std::shared_ptr<Sheet> loaded = Sheet::decode(name, theme, band, maxTexture, folder, deferred);
        main.post([done, loaded = std::move(loaded)] { done(loaded); });
    });
}

void Cast::finish(Slot& slot, std::shared_ptr<Sheet> loaded, int theme, uint64_t started, Scheduler& main) {
    // After a reset the flags may already belong to a newer load, so a stale result must leave
    // before touching them.
    if (generation != started) return;
    running_ = false;
    slot.loading = false;
    if (!loaded) {
        slot.broken.insert(theme);
    } else if (slot.wanted == theme) {
        // Only a sheet still wanted is uploaded.
        if (!device || loaded->upload(*device))
            slot.sheet = std::move(loaded);
        else
            slot.broken.insert(theme);
    }
    // A theme asked for during the load is loaded next, after those queued.
    if (slot.needsLoad()) enqueue(slot);
    startNext(main);
}

void Cast::reset() {
    // Makes results still being decoded stale. The resource folder is kept, so later loads use the
    // same one.
    ++generation;
    queue_.clear();
    running_ = false; // a result on its way is dropped by its generation
    device = nullptr;
    shared.reset();
    pets.reset();
    yetis.reset();
    plows.reset();
    for (Slot& slot : heads) slot.reset();
    primaryHead.reset();
}

void Cast::registerSheets(SpriteBank& bank, TextureMaker* dev) {
    reset();
    // Set after the reset, which clears it.
    device = dev;
    shared = Sheet::load("shared", -1, 2, dev, resources);
    // The bank is left as it was when the shared sheet cannot be loaded.
    if (!shared) return;
    for (const auto& [name, clip] : shared->clips) {
        // Only single-frame clips become bank sprites; the others are reached through clip().
        if (clip.frames.size() != 1) continue;
        const Clip::Frame& f = clip.frames[0];
        const std::string key = "cast." + name;
        bank.uv[key] = f.uv;
        // Removes an inset left by an earlier registration, since a frame without insets adds no
        // entry below.
        bank.insets.erase(key);
        const float w = float(f.size.width), h = float(f.size.height);
        // The bank takes insets as fractions of the frame: 10 pixels of a 100 wide frame become
        // 0.1. parseTable has refused frames of zero size, so the division holds.
        if (f.inset != Float4{})
            bank.insets[key] = {f.inset[0] / w, f.inset[1] / h, f.inset[2] / w, f.inset[3] / h};
    }
}

// Gives a device to sheets registered without one. If the shared sheet cannot be uploaded it is
// dropped, and its clips then resolve to the empty clip.
void Cast::attach(TextureMaker& dev) {
    device = &dev;
    if (shared && !shared->texture && !shared->upload(dev)) shared.reset();
}

// The name picks the sheet: "pet." and "yeti." names are looked up whole in their sheets, and
// "head.3" finds "head" in the fourth head slot. Names that match no rule go to the shared sheet.
const Clip& Cast::clip(std::string_view name) const {
    if (name.starts_with("pet.")) return find(pets.sheet, name);
    if (name.starts_with("yeti.")) return find(yetis.sheet, name);
    if (name == "plow") return find(plows.sheet, "plow");
    if (name == "head") {
        // The chosen head may be unset or out of range, so it is checked before indexing.
        if (!primaryHead || *primaryHead < 0 || *primaryHead >= static_cast<int>(heads.size()))
            return Clip::none;
        return find(heads[static_cast<size_t>(*primaryHead)].sheet, "head");
    }
    if (name.starts_with("head.")) {
        const std::string_view rest = name.substr(5);
        int n = -1;
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n, 10);
        // The whole rest must be a number from 0 to 4. "head.7" and "head.3a" fall through to the
        // shared sheet under their full name.
        if (!rest.empty() && ec == std::errc() && end == rest.data() + rest.size() && n >= 0 && n < 5)
            return find(heads[static_cast<size_t>(n)].sheet, "head");
    }
    return find(shared, name);
}

void Cast::shadow(Canvas& canvas, CGPoint ground, CGFloat width, CGFloat alpha) {
    // Halved before use, so full alpha draws at 0.5.
    const CGFloat a = clamp01(alpha * 0.5);
    // Skips shadows too faint to matter, from an alpha of 0.0016 down. The last test catches
    // widths so tiny that the height comes out as zero.
    if (!(a > 0.0008) || !(width > 0) || !(0.2 * width > 0)) return;
    canvas.sprite("@glow", {ground.x, ground.y + 1}, {width, 0.2 * width}, 0,
                  RGBA::rgb8(24, 51, 76, static_cast<float>(a)));
}

} // namespace kestrove
