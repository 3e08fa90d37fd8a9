/*
 * Finds pictures in one resource folder, decodes them at about the size asked for and holds them
 * in a cache shared by the whole process, next to the lamp images cut out of a sheet. picture(),
 * load() and glyph() differ in the file and size they choose; all three check the name and then
 * rely on cached(), which reuses or decodes. The shared state has no lock, so calls must not
 * overlap between threads. Cache keys leave out the folder, which is why useFolder() empties
 * everything.
 */
#include "ui/VellArtwork.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "render/Cast.h"
#include "render/Resources.h"

namespace kestrove {
namespace {

// 8 MiB here and 64 MiB below: lamps() gives up on a larger file instead of reading it.
constexpr qint64 maxJsonBytes = 8 << 20;
constexpr qint64 maxSheetBytes = 64 << 20;
constexpr int maxSheetSide = 16384;
// Tested against the size the file declares, before any pixels are decoded, so a damaged header
// cannot ask for an enormous buffer.
constexpr int maxPictureSide = 20000;

// A decoded picture and its own size, upright.
struct Held {
    QImage image;
    // Requests are measured against this full size, because the image itself may have been
    // reduced.
    QSize source;
};

struct State {
    // When the budget is exceeded, QCache drops the pictures that were used longest ago.
    QCache<QString, Held> cache{int(VellArtwork::cacheBytes >> 10)}; // costs in KiB
    // Unset means not tried yet; an empty list means tried without result, which keeps lamps()
    // from reading the files at each call.
    std::optional<std::vector<QImage>> lamps;
    QString folder;
    // Set even when the lookup finds nothing, so an empty folder is remembered and not searched
    // for again.
    bool folderChosen = false;
    int decoded = 0;
};

State& state() {
    static State s;
    return s;
}

// Lets a name through only if it stays a single path component. Two dots in a row are refused
// anywhere: "a.b" passes, "a..b" does not.
bool plainName(const QString& s) {
    if (s.isEmpty() || s.size() > 200 || s == "." || s == "..") return false;
    for (QChar c : s)
        if (c == '/' || c == '\\' || c == QChar(0)) return false;
    return !s.contains("..");
}

std::optional<QByteArray> readBounded(const QString& path, qint64 most) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > most) return std::nullopt;
    // Asks for one byte more than allowed, so a file that grew after the size test is still
    // noticed.
    QByteArray bytes = f.read(most + 1);
    if (bytes.size() > most) return std::nullopt;
    return bytes;
}

// At most `longest` pixels on the longer side, keeping the shape.
QSize bounded(const QSize& size, int longest) {
    const int side = std::max(size.width(), size.height());
    if (side <= longest) return size;
    // A 4000×1000 picture with a limit of 1000 gets k = 0.25 and becomes 1000×250. The floor of 1
    // keeps a very thin picture from losing a side.
    const double k = double(longest) / side;
    return QSize(std::max(1, int(std::lround(size.width() * k))),
                 std::max(1, int(std::lround(size.height() * k))));
}

// The size a picture of a given size (upright) is decoded at.
using Wanted = std::function<QSize(const QSize&)>;

// The picture under `key` at the size `wanted` gives at least: the one held when it is as large, else
// decoded from `path` (and held instead).
VellPicture cached(const QString& key, const QString& path, const Wanted& wanted) {
    State& s = state();
    if (const Held* hit = s.cache.object(key)) {
        const QSize need = wanted(hit->source);
        if (need.isEmpty()) return {};
        // A held 512×256 image serves a request for 256×128; one for 1024×512 falls through and is
        // decoded again from the file.
        if (hit->image.width() >= need.width() && hit->image.height() >= need.height())
            return {hit->image, hit->source};
    }
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0 || stored.width() > maxPictureSide ||
        stored.height() > maxPictureSide)
        return {};
    // The scaled size applies before the picture is turned upright.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // The rotation bit is set for 270 degrees as well as 90. A file stored as 4000×3000 with such
    // a turn has a source of 3000×4000, and a need of 1500×2000 is given to the reader as
    // 2000×1500.
    const QSize source = turned ? stored.transposed() : stored;
    const QSize need = wanted(source);
    if (need.isEmpty()) return {};
    if (need != source) reader.setScaledSize(turned ? need.transposed() : need);
    QImage image = reader.read();
    if (image.isNull()) return {};
    ++s.decoded;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At least 1, so that a picture under 1 KiB still counts towards the budget.
    const qint64 kib = std::max<qint64>(1, image.sizeInBytes() >> 10);
    // QCache refuses and deletes an object that costs more than the whole budget, so the cost is
    // capped to let a very large picture be held. The cache owns the Held and replaces any smaller
    // one under this key; the result is made from the local image and does not depend on it.
    s.cache.insert(key, new Held{image, source}, int(std::min<qint64>(kib, s.cache.maxCost())));
    return {image, source};
}

QString resourcePath(const QString& file) {
    const QString base = VellArtwork::folder();
    return base.isEmpty() ? QString() : QDir(base).filePath(file);
}

// The description's frames of clip "lamp", decoded strictly: "clips" must map names to objects that each
// have "frames", a list of lists of numbers. None when any of that fails.
std::optional<std::vector<std::vector<double>>> lampFrames(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonValue clips = doc.object().value("clips");
    if (!clips.isObject()) return std::nullopt;
    std::optional<std::vector<std::vector<double>>> lamp;
    const QJsonObject all = clips.toObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it.value().isObject()) return std::nullopt;
        const QJsonValue frames = it.value().toObject().value("frames");
        if (!frames.isArray()) return std::nullopt;
        std::vector<std::vector<double>> list;
        for (const QJsonValue& frame : frames.toArray()) {
            if (!frame.isArray()) return std::nullopt;
            std::vector<double> numbers;
            for (const QJsonValue& n : frame.toArray()) {
                if (!n.isDouble()) return std::nullopt;
                numbers.push_back(n.toDouble());
            }
            list.push_back(std::move(numbers));
        }
        if (it.key() == QLatin1String("lamp")) lamp = std::move(list);
    }
    // Also none when every clip is well formed but none is called "lamp".
    return lamp;
}

} // namespace

QString VellArtwork::folder() {
    State& s = state();
    if (s.folderChosen) return s.folder;
    s.folderChosen = true;
    // Every resource lies flat in one folder: the one the renderer's lookup finds the shared sheet in.
    if (auto any = resourceFile("shared", "json")) s.folder = QFileInfo(QString::fromStdString(*any)).path();
    return s.folder;
}

void VellArtwork::useFolder(const QString& folder) {
    State& s = state();
    s.cache.clear();
    s.lamps.reset();
    s.folder = folder;
    s.folderChosen = true;
    s.decoded = 0;
}

int VellArtwork::decodeCount() {
    return state().decoded;
}

// Keeps the folder and the decode count; pictures are decoded again when next asked for.
void VellArtwork::release() {
    State& s = state();
    s.cache.clear();
    s.lamps.reset();
}

qint64 VellArtwork::heldBytes() {
    const State& s = state();
    qint64 bytes = 0;
    // Looking up an object counts as a use in QCache, so this walk also changes which picture
    // would be dropped next.
    for (const QString& key : s.cache.keys()) bytes += s.cache.object(key)->image.sizeInBytes();
    if (s.lamps)
        for (const QImage& lamp : *s.lamps) bytes += lamp.sizeInBytes();
    return bytes;
}

// The key is the name with its extension, and for a glyph also the "glyphs/" in front.
QSize VellArtwork::heldSize(const QString& file) {
    const Held* held = state().cache.object(file);
    return held ? held->image.size() : QSize();
}

int VellArtwork::heldPictures() {
    const State& s = state();
    return int(s.cache.size()) + (s.lamps ? int(s.lamps->size()) : 0);
}

QSize VellArtwork::decodeSize(const QSize& source, const QSizeF& pixels, VellFit fit) {
    if (source.isEmpty() || !std::isfinite(pixels.width()) || !std::isfinite(pixels.height()) ||
        !(pixels.width() > 0) || !(pixels.height() > 0))
        return {};
    const double w = pixels.width() / source.width(), h = pixels.height() / source.height();
    const int longest = std::max(source.width(), source.height());
    // A 2000×1000 source on 500×500 pixels gives w = 0.25 and h = 0.5: covering needs 1000 on the
    // longer side, fitting inside needs 500.
    const double need = (fit == VellFit::cover ? std::max(w, h) : std::min(w, h)) * longest;
    if (!(need < longest)) return source;
    // Going up to a whole multiple of decodeStep makes slightly different sizes share one decoded
    // picture. The tiny subtraction keeps an exact multiple from being pushed a step higher by
    // rounding error.
    const int side = int(std::ceil(need / decodeStep - 1e-9)) * decodeStep;
    if (side >= longest) return source;
    // Rounded up, so the picture covers what it is drawn on.
    auto scaled = [&](int v) { return std::max(1, int((qint64(v) * side + longest - 1) / longest)); };
    return QSize(scaled(source.width()), scaled(source.height()));
}

VellPicture VellArtwork::picture(const QString& name, const QString& ext, const QSizeF& pixels, VellFit fit) {
    if (!plainName(name) || !plainName(ext)) return {};
    const QString file = name + "." + ext;
    return cached(file, resourcePath(file),
                  [&](const QSize& source) { return decodeSize(source, pixels, fit); });
}

QImage VellArtwork::load(const QString& name, const QString& ext) {
    if (!plainName(name) || !plainName(ext)) return {};
    const QString file = name + "." + ext;
    const int longest = ext == QLatin1String("jpg") ? jpegSide : pictureSide;
    return cached(file, resourcePath(file), [&](const QSize& source) { return bounded(source, longest); })
        .image;
}

QImage VellArtwork::glyph(const QString& name, int layer) {
    if (!plainName(name) || (layer != 1 && layer != 2)) return {};
    // The subfolder is added after the name check, since plainName() refuses a slash.
    const QString file = "glyphs/" + name + (layer == 2 ? ".2.png" : ".png");
    return cached(file, resourcePath(file), [](const QSize& source) { return bounded(source, pictureSide); })
        .image;
}

std::vector<QImage> VellArtwork::lampsFrom(const QByteArray& json, const QByteArray& webp) {
    std::vector<QImage> out;
    const auto frames = lampFrames(json);
    // Frame 4 is the highest one used below, so five frames are the least that will do.
    if (!frames || frames->size() <= 4) return out;
    const Picture sheet =
        decodeSheetPicture(std::string_view(webp.constData(), std::size_t(webp.size())), maxSheetSide);
    if (sheet.isEmpty()) return out;
    // Wraps the sheet's memory without copying it, so sheet must stay alive while whole is used;
    // copy() below gives each lamp its own pixels.
    const QImage whole(sheet.bytes(), sheet.width(), sheet.height(), sheet.width() * 4,
                       QImage::Format_RGBA8888_Premultiplied);
    // A frame that cannot be used is skipped, so the result may have fewer than three images and a
    // position in it does not tell the frame.
    for (int i : {0, 1, 4}) {
        const std::vector<double>& f = (*frames)[std::size_t(i)];
        if (f.size() < 4) continue;
        if (!std::all_of(f.begin(), f.begin() + 4, [](double v) { return std::isfinite(v); })) continue;
        // The frame made integral and cut to the sheet; nothing is padded.
        const double x0 = std::floor(f[0]), y0 = std::floor(f[1]);
        // The edges move outwards: x = 10.4 with width 5.2 runs from 10 to 16, six pixels.
        const double x1 = std::ceil(f[0] + f[2]), y1 = std::ceil(f[1] + f[3]);
        const double left = std::max(x0, 0.0), top = std::max(y0, 0.0);
        const double right = std::min(x1, double(sheet.width())),
                     bottom = std::min(y1, double(sheet.height()));
        // A frame lying wholly outside the sheet ends up with no width or height and is left out.
        if (!(right > left) || !(bottom > top)) continue;
        const QRect rect(int(left), int(top), int(right - left), int(bottom - top));
        out.push_back(whole.copy(rect).convertToFormat(QImage::Format_RGBA8888_Premultiplied));
    }
    return out;
}

// The reference points into the shared state, so it must not be used after release() or
// useFolder().
const std::vector<QImage>& VellArtwork::lamps() {
    State& s = state();
    if (!s.lamps) {
        s.lamps.emplace();
        const QString base = folder();
        if (!base.isEmpty()) {
            const auto json = readBounded(QDir(base).filePath("shared.json"), maxJsonBytes);
            const auto webp =
                json ? readBounded(QDir(base).filePath("shared.webp"), maxSheetBytes) : std::nullopt;
            if (webp) *s.lamps = lampsFrom(*json, *webp);
        }
    }
    return *s.lamps;
}

} // namespace kestrove
