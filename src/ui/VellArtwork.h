#pragma once
// The interface's pictures: the application's resources decoded at the size the views draw them, in a
// least-recently-used cache, the glyph masks, and the three lamp pictures cut out of the shared sprite
// sheet, held until released (the engine set up by prepareVellEngine releases them when the last such engine
// goes). Main thread only.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

namespace kestrove {

// How a picture meets the frame it is drawn in.
enum class VellFit {
    inside, // whole, fitted and centred
    cover,  // filling the frame, cropped
};

// A picture decoded for a view: its pixels, and its own size (upright, as in its file), whose shape it is
// drawn in at whatever size it was decoded.
struct VellPicture {
    QImage image;
    QSize size;
    bool isNull() const { return image.isNull(); }
};

class VellArtwork {
public:
    // The picture `name`.`ext` from the resource folder, upright, for a frame of `pixels` device pixels:
    // decoded at decodeSize, unless the one held already is at least that large. Null when a name is not a
    // plain name, the frame is empty, or the file is missing or undecodable; failures are not cached.
    static VellPicture picture(const QString& name, const QString& ext, const QSizeF& pixels, VellFit fit);
    // The size a picture of `source` pixels is decoded at for a frame of `pixels`: what it takes of the
    // frame, its longer side rounded up to a multiple of `decodeStep`, and never more than `source`.
    static QSize decodeSize(const QSize& source, const QSizeF& pixels, VellFit fit);
    // The picture `name`.`ext` with no frame given: at most 1280 px on the longer side for "jpg", 384 px
    // otherwise (or the one held already when larger), as `picture`.
    static QImage load(const QString& name, const QString& ext);
    // The glyph mask glyphs/<name>.png (layer 1) or glyphs/<name>.2.png (layer 2); null when missing.
    static QImage glyph(const QString& name, int layer);
    // Frames 0, 1 and 4 of the shared sheet's "lamp" clip, made once; empty when they cannot be made.
    static const std::vector<QImage>& lamps();
    // The lamps of a sheet description and picture (what `lamps` makes from the resources).
    static std::vector<QImage> lampsFrom(const QByteArray& json, const QByteArray& webp);

    // Lets go of every picture held; each is decoded again when next asked for.
    static void release();

    // The resource folder: share/kestrove beside the program, else the build tree's.
    static QString folder();
    // Tests: read from `folder` instead, with an empty cache and lamps not made yet.
    static void useFolder(const QString& folder);
    // Tests: how many pictures were decoded so far.
    static int decodeCount();
    // How many decoded pictures are held (the cache's and the lamps), and their bytes.
    static int heldPictures();
    static qint64 heldBytes();
    // Tests: the size `file` (name.ext) is held at in the cache; invalid when it is not held.
    static QSize heldSize(const QString& file);

    static constexpr int jpegSide = 1280;
    static constexpr int pictureSide = 384;
    static constexpr int decodeStep = 32;
    static constexpr qint64 cacheBytes = qint64(128) << 20;
};

} // namespace kestrove
