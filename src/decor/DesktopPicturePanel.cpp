/*
 * Makes the scene picture the desktop's own wallpaper on one display and later puts the earlier
 * one back. The picture is written to a file, the earlier pictures are recorded and flushed, and
 * only then does the scene picture go up. From then on applied_ and the shown list of
 * LegacyWallpaper agree on what is on screen, until putBack clears both and lets restoreDisplay
 * work from the record.
 */
#include "decor/DesktopPicturePanel.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>
#include <QUrl>

namespace kestrove {

namespace {

std::string fileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
}

} // namespace

std::optional<std::string> DesktopPicturePanel::place(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 92)) return std::nullopt;
    const std::string folder = legacy_.wallpaperDirectory();
    if (!QDir().mkpath(QString::fromStdString(folder))) return std::nullopt;
    QFile::setPermissions(QString::fromStdString(folder),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The name follows from the JPEG bytes: equal bytes give the same 16 hex digits and so the
    // same path, which is how setPicture sees that nothing changed. pruneWallpaper deletes only
    // names of the form winter-*.jpg, so the two must stay in step.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
    const std::string path = folder + "/winter-" + digest.toStdString() + ".jpg";
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    return path;
}

void DesktopPicturePanel::setPicture(std::shared_ptr<const QImage> image, double) {
    const LegacyWallpaper::Services& s = legacy_.services();
    if (!image || !s.setting || !s.records) return;
    std::optional<std::string> file = place(*image);
    if (!file || file == applied_) return;
    // Our own picture has to come down first: usable refuses it, so a workspace still showing it
    // could not be recorded.
    putBack();
    const std::string key = LegacyWallpaper::keyPrefix + id_;
    std::vector<LegacyWallpaper::Wallpaper> list;
    try {
        list = legacy_.loadWallpapers(key);
    } catch (const std::exception&) {
        return; // a record that cannot be read is never overwritten
    }
    // Every workspace whose picture the display shows gets the scene; only a picture that can be put back
    // is ever replaced, and only once its record is on file.
    std::vector<LegacyWallpaper::Wallpaper> added;
    for (const LegacyWallpaper::Workspace& workspace : s.setting->workspaces(id_)) {
        std::optional<std::string> current = s.setting->current(id_, workspace);
        if (current) current = LegacyWallpaper::filePath(*current);
        if (!current || !legacy_.usable(*current)) continue;
        LegacyWallpaper::Wallpaper record;
        record.previous = fileUrl(*current);
        record.applied = fileUrl(*file);
        record.workspace = workspace;
        added.push_back(record);
    }
    std::vector<LegacyWallpaper::Wallpaper> stored = list;
    stored.insert(stored.end(), added.begin(), added.end());
    if (added.empty() || !legacy_.storeWallpapers(stored, key)) {
        legacy_.pruneWallpaper(*file);
        return;
    }
    // The records of the workspaces that refused the picture go again.
    std::vector<LegacyWallpaper::Wallpaper> kept = list;
    for (const LegacyWallpaper::Wallpaper& record : added)
        if (s.setting->set(id_, record.workspace, *file, {})) kept.push_back(record);
    // The records are rewritten before any pruning, because pruneWallpaper keeps a picture that a
    // record names. With one older record and three new ones of which one is refused, stored holds
    // 4 and kept 3, so the list is written again.
    if (kept.size() != stored.size()) legacy_.storeWallpapers(kept, key);
    if (kept.size() == list.size()) {
        legacy_.pruneWallpaper(*file);
        return;
    }
    applied_ = *file;
    legacy_.shows(id_, *file);
}

void DesktopPicturePanel::fadeAway(double, Backdrop::Task closed) {
    putBack();
    if (closed) closed();
}

void DesktopPicturePanel::putBack() {
    if (!applied_) return;
    // Order matters: restoreDisplay passes over a picture still noted as shown, and the path must
    // be read before applied_ is reset.
    legacy_.stopsShowing(id_, *applied_);
    applied_.reset();
    legacy_.restoreDisplay(id_);
}

} // namespace kestrove
