#pragma once
// Stand-in pictures for the interface until its artwork exists, and for its tests: a glyph mask for every
// glyph name (a disc, a ring as the second layer), small coloured pictures under every name the views
// load, large and EXIF-oriented pictures for the loader, and a shared sheet with five lamp frames.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kestrove {

// Writes them into `folder`; false when a file could not be written.
bool writeUiFixtures(const QString& folder);
// A picture encoded as lossless WebP.
QByteArray webpOf(const QImage& image);

} // namespace kestrove
