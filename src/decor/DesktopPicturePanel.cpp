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
    putBack();
    // Only a picture that can be put back is ever replaced.
    std::optional<std::string> current = s.setting->current(id_);
    if (!current || !legacy_.usable(fileUrl(*current))) return;
    const std::string key = LegacyWallpaper::keyPrefix + id_;
    std::vector<LegacyWallpaper::Wallpaper> list;
    try {
        list = legacy_.loadWallpapers(key);
    } catch (const std::exception&) {
        return; // a record that cannot be read is never overwritten
    }
    LegacyWallpaper::Wallpaper record;
    record.previous = fileUrl(*current);
    record.applied = fileUrl(*file);
    list.push_back(record);
    if (!legacy_.storeWallpapers(list, key)) return;
    if (s.setting->set(id_, *file, {})) {
        applied_ = *file;
        return;
    }
    list.pop_back();
    legacy_.storeWallpapers(list, key);
    legacy_.pruneWallpaper(record.applied);
}

void DesktopPicturePanel::fadeAway(double, Backdrop::Task closed) {
    putBack();
    if (closed) closed();
}

void DesktopPicturePanel::putBack() {
    if (!applied_) return;
    applied_.reset();
    legacy_.restoreDisplay(id_);
}

} // namespace kestrove
