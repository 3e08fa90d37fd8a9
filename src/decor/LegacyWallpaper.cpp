/*
 * Keeps, per display, a JSON list of the pictures put on the desktop and what was there before,
 * and uses it to put the earlier ones back. restoreDisplay does the work for restore and
 * restoreAll: it compares each record with what the workspace shows now, sets the earlier picture,
 * stores the records that are left and only then deletes the placed files. shown_ holds the
 * pictures that are up on purpose, which an ordinary restore leaves alone. Records must be stored
 * before pruneWallpaper is called, since it spares a file that a record names.
 */
#include "decor/LegacyWallpaper.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Log.h"
#include "platform/files/FolderFiles.h"

namespace kestrove {

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Only `applied` is required. The other fields may be absent, but one of the wrong type or range
// rejects the whole record rather than being skipped, so a damaged record is not half used.
std::optional<LegacyWallpaper::Wallpaper> decodeOne(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    LegacyWallpaper::Wallpaper w;
    if (!o.value("applied").isString()) return std::nullopt;
    w.applied = o.value("applied").toString().toStdString();
    if (o.contains("previous")) {
        if (!o.value("previous").isString()) return std::nullopt;
        w.previous = o.value("previous").toString().toStdString();
    }
    if (o.contains("scaling")) {
        // NAN makes a value that is not a number fail the floor test, as NaN never equals itself.
        // 2 passes, 2.5 does not, and the bound of 1e9 keeps the cast within int.
        const double s = o.value("scaling").toDouble(NAN);
        if (!o.value("scaling").isDouble() || std::floor(s) != s || std::abs(s) > 1e9) return std::nullopt;
        w.scaling = static_cast<int>(s);
    }
    if (o.contains("clipping")) {
        if (!o.value("clipping").isBool()) return std::nullopt;
        w.clipping = o.value("clipping").toBool();
    }
    if (o.contains("workspace")) {
        const double n = o.value("workspace").toDouble(NAN);
        if (!o.value("workspace").isDouble() || std::floor(n) != n || n < 0 || n > 1e6) return std::nullopt;
        w.workspace = static_cast<int>(n);
    }
    if (o.contains("fill")) {
        if (!o.value("fill").isArray()) return std::nullopt;
        std::vector<double> fill;
        for (const QJsonValue& c : o.value("fill").toArray()) {
            if (!c.isDouble()) return std::nullopt;
            fill.push_back(c.toDouble());
        }
        w.fill = std::move(fill);
    }
    return w;
}

QJsonObject encodeOne(const LegacyWallpaper::Wallpaper& w) {
    QJsonObject o;
    o.insert("applied", QString::fromStdString(w.applied));
    if (w.previous) o.insert("previous", QString::fromStdString(*w.previous));
    if (w.scaling) o.insert("scaling", *w.scaling);
    if (w.clipping) o.insert("clipping", *w.clipping);
    if (w.fill) {
        QJsonArray fill;
        for (double c : *w.fill) fill.append(c);
        o.insert("fill", fill);
    }
    if (w.workspace) o.insert("workspace", *w.workspace);
    return o;
}

} // namespace

namespace {

// The bytes of the local path a file URL or an absolute path names; none for anything else.
std::optional<std::string> localPath(const std::string& url) {
    // A plain path is taken as it stands, so %20 in it stays three characters; only in a URL does
    // it become a space.
    if (startsWith(url, "/")) return url;
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.scheme() != QLatin1String("file") || u.hasQuery() || u.hasFragment())
        return std::nullopt;
    if (!u.host().isEmpty() && u.host() != QLatin1String("localhost")) return std::nullopt;
    return QByteArray::fromPercentEncoding(u.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

} // namespace

// The lenient reading, for comparing pictures: the path is cleaned by its text alone, without
// looking at links, so /a/b/../c.jpg gives /a/c.jpg. A NUL is refused because C calls such as open
// would stop at it.
std::optional<std::string> LegacyWallpaper::filePath(const std::string& url) {
    std::optional<std::string> path = localPath(url);
    if (!path || !startsWith(*path, "/") || path->find('\0') != std::string::npos || !validUtf8(*path))
        return std::nullopt;
    return QDir::cleanPath(QString::fromStdString(*path)).toStdString();
}

// The strict reading, for paths from a record that will be acted on: it refuses a path that
// normalisedPath does not accept, where filePath would tidy it.
std::optional<std::string> LegacyWallpaper::recordedPath(const std::string& url) {
    std::optional<std::string> path = localPath(url);
    if (!path || !normalisedPath(*path)) return std::nullopt;
    return path;
}

bool LegacyWallpaper::pending() const {
    return services_.records && !services_.records->keys(keyPrefix).empty();
}

// An absent record gives an empty list and an unreadable one throws, so that callers can tell them
// apart and do not overwrite or delete on the strength of a record they could not read.
std::vector<LegacyWallpaper::Wallpaper> LegacyWallpaper::loadWallpapers(const std::string& key) const {
    std::optional<std::string> text = services_.records ? services_.records->string(key) : std::nullopt;
    if (!text) return {};
    if (text->size() > maxRecordSize) throw std::runtime_error("the record is too large");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(*text), &error);
    if (error.error != QJsonParseError::NoError) throw std::runtime_error("the record is not JSON");
    std::vector<Wallpaper> list;
    if (doc.isArray()) {
        bool whole = true;
        for (const QJsonValue& v : doc.array()) {
            std::optional<Wallpaper> w = decodeOne(v);
            if (!w) {
                whole = false;
                break;
            }
            list.push_back(std::move(*w));
        }
        if (whole) return list;
    }
    // A lone object is read as a list of one. An array with a bad entry ends here too and throws,
    // since it is no object; none of its good entries are used.
    std::optional<Wallpaper> one = doc.isObject() ? decodeOne(doc.object()) : std::nullopt;
    if (!one) throw std::runtime_error("the record is neither a list nor a record");
    return {std::move(*one)};
}

bool LegacyWallpaper::storeWallpapers(const std::vector<Wallpaper>& list, const std::string& key) {
    if (!services_.records) return false;
    if (list.empty()) {
        services_.records->remove(key);
    } else {
        QJsonArray array;
        for (const Wallpaper& w : list) array.append(encodeOne(w));
        if (!services_.records->set(key, QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString()))
            return false;
    }
    return services_.records->flush();
}

std::string LegacyWallpaper::wallpaperDirectory() const {
    return QDir::cleanPath(QString::fromStdString(services_.dataHome + "/kestrove/Wallpapers")).toStdString();
}

// Either test is enough. The text test also works for a file that is gone, while the realpath test
// finds a file reached through a link from elsewhere. The closing slash keeps a sibling such as
// Wallpapers-old from matching.
bool LegacyWallpaper::isManagedWallpaper(const std::string& url) const {
    std::optional<std::string> path = filePath(url);
    if (!path || services_.dataHome.empty()) return false;
    const std::string folder = wallpaperDirectory();
    if (startsWith(*path, folder + "/")) return true;
    const std::string realPath = resolved(*path), realFolder = resolved(folder);
    return !realPath.empty() && !realFolder.empty() && startsWith(realPath, realFolder + "/");
}

// Decides both which pictures setPicture may replace and which restoreDisplay may set. One of our
// own is refused, or it would be recorded as the user's. The type comes from the file name alone;
// stat follows links, so a link to a picture will do.
bool LegacyWallpaper::usable(const std::string& url) const {
    std::optional<std::string> path = filePath(url);
    if (!path || isManagedWallpaper(url)) return false;
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QString::fromStdString(*path), QMimeDatabase::MatchExtension);
    if (!type.name().startsWith("image/")) return false;
    if (::access(path->c_str(), R_OK) != 0) return false;
    struct stat st {};
    return ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void LegacyWallpaper::pruneWallpaper(const std::string& url) {
    std::optional<std::string> path = filePath(url);
    if (!path || !isManagedWallpaper(url)) return;
    const std::string folder = wallpaperDirectory();
    const std::size_t slash = path->find_last_of('/');
    const std::string parent = path->substr(0, slash), name = path->substr(slash + 1);
    if (parent != folder || !startsWith(name, "winter-") || name.size() < 4 ||
        name.compare(name.size() - 4, 4, ".jpg") != 0)
        return;
    // Still named by a record: kept. A record that cannot be read keeps every picture.
    for (const std::string& key :
         services_.records ? services_.records->keys(keyPrefix) : std::vector<std::string>{}) {
        // The records of all displays are asked, as two that show the same picture share one file;
        // it goes with the last record.
        std::vector<Wallpaper> list;
        try {
            list = loadWallpapers(key);
        } catch (const std::exception&) {
            return;
        }
        for (const Wallpaper& w : list)
            if (filePath(w.applied) == path || (w.previous && filePath(*w.previous) == path)) return;
    }
    // Reached without following links, and only a regular file goes.
    const int data = ::open(services_.dataHome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data < 0) return;
    // Each step opens a folder relative to the one before, so the check below and the removal act
    // on the same folder even if a path is changed meanwhile. dataHome itself may be a link.
    const int ours = ::openat(data, "kestrove", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(data);
    if (ours < 0) return;
    const int pictures = ::openat(ours, "Wallpapers", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(ours);
    if (pictures < 0) return;
    struct stat st {};
    if (::fstatat(pictures, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(pictures, name.c_str(), 0);
    ::close(pictures);
}

LegacyWallpaper::Options LegacyWallpaper::optionsOf(const Wallpaper& w) {
    Options o;
    if (w.scaling && *w.scaling >= 0 && *w.scaling <= 3) o.scaling = w.scaling;
    o.clipping = w.clipping;
    if (w.fill && w.fill->size() == 4) {
        std::array<double, 4> c{};
        for (std::size_t i = 0; i < 4; ++i) {
            const double v = (*w.fill)[i];
            // Tested for finite first because clamp passes NaN on: 1.5, -0.2, NaN, 1 become 1, 0,
            // 0, 1.
            c[i] = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
        }
        o.fill = c;
    }
    return o;
}

void LegacyWallpaper::restore() {
    if (!services_.setting || !services_.displays || !services_.records) return;
    for (const std::string& id : services_.displays()) restoreDisplay(id);
}

// Goes by the recorded keys, not by the displays now listed, so a display that is absent is tried
// too, and pictures noted as shown are put back as well.
void LegacyWallpaper::restoreAll() {
    if (!services_.setting || !services_.records) return;
    services_.setting->displayGone();
    for (const std::string& key : services_.records->keys(keyPrefix))
        restoreDisplay(key.substr(std::string_view(keyPrefix).size()), true);
}

void LegacyWallpaper::shows(const std::string& id, const std::string& path) {
    shown_.emplace(id, path);
}

void LegacyWallpaper::stopsShowing(const std::string& id, const std::string& path) {
    shown_.erase({id, path});
}

bool LegacyWallpaper::restoreDisplay(const std::string& id, bool evenShown) {
    if (id.empty() || !services_.setting || !services_.records) return false;
    const std::string key = keyPrefix + id;
    std::vector<Wallpaper> list;
    try {
        list = loadWallpapers(key);
    } catch (const std::exception&) {
        return false;
    }
    // A record whose pictures are not plain absolute paths can never be acted on: it goes.
    const std::size_t read = list.size();
    std::erase_if(list, [&](const Wallpaper& w) {
        const bool bad = !recordedPath(w.applied) || (w.previous && !recordedPath(*w.previous));
        if (bad)
            logLine(formatMessage("Dropped a desktop-picture record of display %@: its pictures are not "
                                  "plain absolute paths.",
                                  id));
        return bad;
    });
    if (list.size() != read && !storeWallpapers(list, key)) return false;

    // At most one record per workspace: the first that names what it shows now.
    std::set<Workspace> done;
    std::vector<std::string> putBack;
    std::vector<Wallpaper> left;
    for (const Wallpaper& w : list) {
        const std::string applied = *recordedPath(w.applied);
        const bool skip = done.count(w.workspace) || (!evenShown && shown_.count({id, applied}));
        std::optional<std::string> current =
            skip ? std::nullopt : services_.setting->current(id, w.workspace);
        if (current) current = filePath(*current);
        // A record is used only while the workspace still shows its picture, so one the user has
        // chosen since is not replaced. A skipped record has no current and lands here too. With
        // records for x and y on one workspace that shows y, x stays on file and y is put back.
        if (current != applied || !w.previous || !usable(*w.previous) ||
            !services_.setting->set(id, w.workspace, *recordedPath(*w.previous), optionsOf(w))) {
            left.push_back(w);
            continue;
        }
        done.insert(w.workspace);
        putBack.push_back(applied);
    }
    // Storing comes first: pruneWallpaper spares files that records still name, and if the store
    // fails no file is deleted. True means that at least one picture was put back and the list was
    // saved.
    if (putBack.empty() || !storeWallpapers(left, key)) return false;
    for (const std::string& applied : putBack) pruneWallpaper(applied);
    return true;
}

} // namespace kestrove
