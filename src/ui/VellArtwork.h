#pragma once
// The interface's pictures: bounded thumbnails of the application's resources in a least-recently-used cache,
// the glyph masks, and the three lamp pictures cut out of the shared sprite sheet, held until released (the
// engine set up by prepareVellEngine releases them when the last such engine goes). Main thread only.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace kestrove {

class VellArtwork {
public:
    // The picture `name`.`ext` from the resource folder: at most 1280 px on the longer side for "jpg",
    // 384 px otherwise (smaller pictures keep their size), upright. A null image when the name is not a
    // plain name or the file is missing or undecodable; failures are not cached.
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
    // How many decoded pictures are held (the cache's and the lamps).
    static int heldPictures();

    static constexpr int jpegSide = 1280;
    static constexpr int pictureSide = 384;
    static constexpr qint64 cacheBytes = qint64(128) << 20;
};

} // namespace kestrove
