// The restore manifest: its file, reading and repairing it, saving it, and finding a recorded folder again.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/Log.h"
#include "decor/Decor.h"
#include "decor/DecorFolder.h"
#include "platform/files/RecoveredFiles.h"

namespace kestrove {
namespace {

// A key reads prefix, volume, dot, inode, dot, birth time. resolveEntry compares its tail with a
// folder's identity and cuts the volume out of its middle.
constexpr std::string_view keyPrefix = Decor::recordPrefix;

// A `p` longer than `s` simply compares unequal, since substr from 0 stops at the end of `s`.
bool startsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// Strict on purpose: one bad character gives none, where Qt's default decoding would skip it and
// return altered bytes. Text outside Latin-1 becomes "?" on conversion, which isn't in the base64
// alphabet and so fails too.
std::optional<std::string> base64(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    auto decoded =
        QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded.toStdString();
}

// JSON numbers arrive as doubles, so 2.0 passes while 2.5 and 3e9 give none. The range is checked
// before the cast because converting an out-of-range double to int is undefined.
std::optional<int> integer(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(d);
}

// The manifest in `bytes`; none when it is damaged (bad JSON, a missing or mistyped key, bad base64).
std::optional<Decor::Manifest> decode(const std::string& bytes, const std::string& store) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    std::optional<int> version = integer(root.value("version"));
    if (!version || !root.value("folders").isArray()) return std::nullopt;
    Decor::Manifest m;
    m.version = *version;
    // One malformed entry rejects the whole manifest. readManifest then moves the file aside
    // complete, where skipping the entry would lose it at the next save.
    for (const QJsonValue& item : root.value("folders").toArray()) {
        if (!item.isObject()) return std::nullopt;
        const QJsonObject o = item.toObject();
        Decor::TrackedFolder f;
        std::optional<int> style = integer(o.value("style"));
        std::optional<std::string> digest = base64(o.value("digest"));
        if (!o.value("key").isString() || !o.value("path").isString() || !digest || !style)
            return std::nullopt;
        f.key = o.value("key").toString().toStdString();
        f.path = o.value("path").toString().toStdString();
        f.digest = *digest;
        f.style = *style;
        const QJsonValue bookmark = o.value("bookmarkData");
        // A JSON null counts the same as a missing key, here and for "pending" and "store"; any
        // other value of the wrong type makes the manifest damaged.
        if (!bookmark.isUndefined() && !bookmark.isNull()) {
            std::optional<std::string> data = base64(bookmark);
            if (!data) return std::nullopt;
            f.bookmarkData = *data;
        }
        const QJsonValue pending = o.value("pending");
        if (!pending.isUndefined() && !pending.isNull()) {
            if (!pending.isBool()) return std::nullopt;
            f.pending = pending.toBool();
        }
        // The times of a write under way; ill-formed ones are not used.
        const QJsonArray times = o.value("times").toArray();
        // The order is the one encode writes: access seconds, access nanoseconds, modification
        // seconds, modification nanoseconds.
        if (times.size() == 4) {
            std::optional<std::int64_t> t[4];
            for (qsizetype i = 0; i < 4; ++i) {
                // A value that isn't a number becomes NAN and fails the finite test. The 1e15
                // bound stays under 2^53, so a double still holds each whole number exactly and
                // the cast loses nothing.
                const double d = times[i].toDouble(NAN);
                if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e15) t[i] = std::int64_t(d);
            }
            // Seconds may be negative, for times before 1970, but nanoseconds must lie in 0 to
            // 999999999. If one of the four is off, the entry loads without times.
            if (t[0] && t[1] && t[2] && t[3] && *t[1] >= 0 && *t[1] < 1000000000 && *t[3] >= 0 &&
                *t[3] < 1000000000)
                f.times = Decor::FolderTimes{*t[0], *t[1], *t[2], *t[3]};
        }
        const QJsonValue owner = o.value("store");
        // An entry that names no store is taken to belong to the one in use now; encode writes the
        // name from then on.
        if (!owner.isUndefined() && !owner.isNull()) {
            if (!owner.isString()) return std::nullopt;
            f.store = owner.toString().toStdString();
        } else {
            f.store = store;
        }
        m.folders.push_back(std::move(f));
    }
    return m;
}

// The counterpart of decode; a key added or renamed here has to change there too. Digest and
// bookmark are raw bytes and go through base64 (a 32-byte digest becomes 44 characters). Missing
// bookmark data and times are left out, which decode reads as none.
QByteArray encode(const Decor::Manifest& m) {
    QJsonArray folders;
    for (const Decor::TrackedFolder& f : m.folders) {
        QJsonObject o;
        o.insert("key", QString::fromStdString(f.key));
        o.insert("path", QString::fromStdString(f.path));
        o.insert("digest", QString::fromLatin1(QByteArray::fromStdString(f.digest).toBase64()));
        o.insert("style", f.style);
        if (f.bookmarkData)
            o.insert("bookmarkData",
                     QString::fromLatin1(QByteArray::fromStdString(*f.bookmarkData).toBase64()));
        o.insert("pending", f.pending);
        o.insert("store", QString::fromStdString(f.store));
        if (f.times)
            o.insert("times", QJsonArray{qint64(f.times->accessed), qint64(f.times->accessedNanos),
                                         qint64(f.times->modified), qint64(f.times->modifiedNanos)});
        folders.append(o);
    }
    QJsonObject root;
    root.insert("version", m.version);
    root.insert("folders", folders);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Matches the names saveManifest gives its temporary files, base + ".tmp-" + random hex, so the
// manifest itself and the copies set aside are not hit.
bool isTemporaryName(const std::string& name, std::string_view base) {
    return startsWith(name, std::string(base) + ".tmp-");
}

} // namespace

// The 26 styles that pack can hand out for its known numbers, 0 to 5 and 100 to 119. Built on
// first use and shared afterwards; the reference stays valid for the life of the program.
const std::vector<int>& Decor::styles() {
    static const std::vector<int> list = [] {
        std::vector<int> s{0, 1, 2, 3, 4, 5};
        for (int i = 100; i <= 119; ++i) s.push_back(i);
        return s;
    }();
    return list;
}

std::string Decor::manifestPath() const {
    return services_.dataFolder + "/" + manifestName;
}

// Returns an empty manifest only when there is no data folder, no manifest in it, or a damaged one
// was moved aside. Everything else throws, so that a list which exists but can't be read is not
// mistaken for an empty one and overwritten.
Decor::Manifest Decor::readManifest() {
    FolderFiles& files = *services_.files;
    Fd dir;
    if (int e = files.openFolderFollowing(services_.dataFolder, dir)) {
        if (e == ENOENT) return Manifest{};
        throw Failure(Error::posix(e));
    }
    // What a killed write left: its temporary files, here and among the pictures.
    std::vector<std::string> names;
    if (files.list(dir.get(), names) == 0)
        for (const std::string& n : names)
            if (isTemporaryName(n, manifestName)) files.unlink(dir.get(), n, 0);
    Fd pictures;
    if (files.openFolder(dir.get(), picturesFolder, pictures) == 0 && files.list(pictures.get(), names) == 0)
        for (const std::string& n : names)
            if (n.find(".png.tmp-") != std::string::npos) files.unlink(pictures.get(), n, 0);

    WholeFile w = readWhole(files, dir.get(), manifestName, maxManifestSize);
    switch (w.kind) {
    case WholeFile::Kind::absent: {
        // Asks again to be sure: only ENOENT means there is no manifest. If the file is there
        // after all, the read fails with ENOENT instead of reporting an empty list.
        FileStatus st;
        int e = files.status(dir.get(), manifestName, st);
        if (e == ENOENT) return Manifest{};
        throw Failure(Error::posix(e ? e : ENOENT));
    }
    case WholeFile::Kind::tooLarge:
        throw Failure(Error::problem("The folder restore list is larger than 64 MiB."));
    case WholeFile::Kind::changed:
        throw Failure(Error::problem("The folder restore list changed while Kestrove read it."));
    case WholeFile::Kind::failed:
        throw Failure(Error::posix(w.error));
    case WholeFile::Kind::read:
        break;
    }
    std::optional<Manifest> m = decode(w.bytes, storeName());
    // A well-formed manifest whose version isn't 1 is handled like a damaged one and goes aside
    // below.
    if (m && m->version == 1) return *m;

    // Damaged: moved aside under a name of its own, never over an earlier copy.
    const std::string stem = "decor-manifest.corrupt-" + std::to_string(now()) + "-";
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string aside = stem + randomHex(6) + ".json";
        // RENAME_NOREPLACE makes the rename fail with EEXIST when the name is taken, and only then
        // is another random name tried. After 64 tries, or on any other error, the manifest stays
        // where it is and the read fails.
        int e = files.rename(dir.get(), manifestName, dir.get(), aside, RENAME_NOREPLACE);
        if (e == 0) {
            logLine(formatMessage("The folder restore list was damaged; it was kept as %@.",
                                  services_.dataFolder + "/" + aside));
            return Manifest{};
        }
        if (e != EEXIST) throw Failure(Error::posix(e));
    }
    throw Failure(Error::posix(EEXIST));
}

// A digest has 32 bytes. Only a pending entry may lack one, which is how decorate records a folder
// that had no icon before the write.
bool Decor::validEntry(const TrackedFolder& e) const {
    return startsWith(e.key, keyPrefix) && normalisedPath(e.path) &&
           (e.digest.size() == 32 || (e.pending && e.digest.empty()));
}

// The first call reads the list, finds each folder of this store again and settles interrupted
// writes; later calls return the cached result. It can therefore change folder times and ownership
// records, not just read.
Decor::Manifest Decor::loadManifest() {
    if (cachedManifest_) return *cachedManifest_;
    Manifest read;
    try {
        read = readManifest();
    } catch (const std::exception& e) {
        logLine(formatMessage("Couldn't read the folder restore list: %@", e.what()));
        // From here on saveManifest refuses to write, so the empty list cached below can't replace
        // the manifest on disk.
        manifestUnreadable_ = true;
        cachedManifest_ = Manifest{};
        return Manifest{};
    }
    const std::string mine = storeName();
    std::vector<TrackedFolder> kept;
    for (TrackedFolder entry : read.folders) {
        if (!validEntry(entry)) continue;
        if (entry.store != mine) { // another desktop's icon: carried along untouched
            kept.push_back(std::move(entry));
            continue;
        }
        Resolution where = resolveEntry(entry);
        // The folder no longer exists, so its ownership record goes along with the entry.
        if (where.kind == Resolution::Kind::gone) {
            removeRecord(entry.key);
            continue;
        }
        // A folder that can't be judged now, or whose entry is already settled, needs no
        // inspection. resolveEntry may have given the entry a new path, which then shows up as a
        // difference and gets saved.
        if (where.kind == Resolution::Kind::keep || !entry.pending) {
            kept.push_back(std::move(entry));
            continue;
        }
        // A pending entry: the change it prepared happened, or it did not. Either way the folder gets back
        // the times it had before the write.
        tidy(where.path);
        FolderState state;
        try {
            state = inspect(where.path, false, entry.key);
        } catch (const InspectError&) {
            // Still pending and with its times intact, so the next load can try again.
            kept.push_back(std::move(entry));
            continue;
        }
        if (entry.times) putTimesBack(where.path, *entry.times);
        entry.times.reset();
        // No icon on the folder means there is nothing to restore, so both record and entry go.
        if (!state.digest) {
            removeRecord(entry.key);
            continue;
        }
        // The digest is still the one from before the write, so the new picture never landed. The
        // entry's style names that picture and would be wrong; -1 belongs to no pack, and decorate
        // plans the folder afresh.
        if (*state.digest == entry.digest) {
            entry.style = -1;
        } else if (!state.ourPicture && (!state.art || !matchesArtwork(*state.art, entry.style))) {
            // The icon is neither the old one nor recognisable as ours, so someone set it since.
            // It stays, and we give up our claim to it.
            removeRecord(entry.key);
            continue;
        }
        // The new icon did land: its digest replaces the old one, and the ownership record follows
        // it.
        entry.digest = *state.digest;
        entry.pending = false;
        writeRecord(entry.key, entry.digest);
        kept.push_back(std::move(entry));
    }
    Manifest repaired{1, std::move(kept)};
    // Nothing was repaired, so the disk needs no write.
    if (repaired.folders == read.folders) {
        cachedManifest_ = read;
    } else {
        try {
            saveManifest(repaired, false);
        } catch (const std::exception&) {
            // The repaired list is cached and marked for the next save.
        }
    }
    return repaired;
}

// `preparing` marks a save made before icons change. If that one fails, the cache and
// manifestNeedsSave_ stay as they were; a failed final save instead leaves the new list cached and
// marked, because the folders already match it. Throws on failure, and at once when the manifest
// couldn't be read.
void Decor::saveManifest(const Manifest& manifest, bool preparing) {
    if (manifestUnreadable_) throw Problem(unreadableManifest);
    if (!preparing) {
        cachedManifest_ = manifest;
        manifestNeedsSave_ = true;
    }
    FolderFiles& files = *services_.files;
    Fd dir;
    if (int e = openOrMakeFolders(files, services_.dataFolder, 0700, dir)) throw Failure(Error::posix(e));
    const QByteArray bytes = encode(manifest);
    // The new text goes through a temporary file whose name readManifest recognises, so a leftover
    // from a killed write is cleared at the next read. Mode 0600 keeps the list to its owner.
    if (int e =
            replaceFile(files, dir.get(), manifestName, std::string(manifestName) + ".tmp-" + randomHex(12),
                        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), 0600))
        throw Failure(Error::posix(e));
    cachedManifest_ = manifest;
    manifestNeedsSave_ = false;
}

// Updates entry.path when the folder turns up elsewhere. `gone` lets callers drop the entry, so it
// is returned only on evidence; every doubtful case is `keep`. The key must begin with keyPrefix,
// which validEntry checks, since it is cut at that length below.
Decor::Resolution Decor::resolveEntry(TrackedFolder& entry) {
    FolderFiles& files = *services_.files;
    // Compares the tail of the key with ".inode.birth". The leading dot matters: ".12.99" doesn't
    // match a key ending in ".112.99". The birth time tells the folder from a later one that was
    // given the same inode number.
    auto matches = [&](const FileStatus& st) {
        const std::string id = "." + std::to_string(st.inode) + "." + std::to_string(st.birth);
        return entry.key.size() > id.size() &&
               entry.key.compare(entry.key.size() - id.size(), id.size(), id) == 0;
    };
    auto present = [](std::string path) { return Resolution{Resolution::Kind::present, std::move(path)}; };
    auto keep = Resolution{Resolution::Kind::keep, {}};
    auto gone = Resolution{Resolution::Kind::gone, {}};

    // 1. At its path, reached without following links.
    Fd item;
    int e = files.openPath(entry.path, item);
    FileStatus st;
    if (e == 0) e = files.status(item.get(), "", st);
    if (e == 0 && S_ISDIR(st.mode) && matches(st)) return present(entry.path);
    // Missing, not a folder, or a link in the way all mean the folder may have moved, so the
    // search goes on. Another error, such as a refused permission, says nothing about that and
    // ends it.
    if (e != 0 && e != ENOENT && e != ENOTDIR && e != ELOOP) return keep;

    // 2. In place of a bookmark: its recorded parent and the Desktop, one level deep, by identity.
    std::vector<std::string> places{parentOf(entry.path)};
    // The Desktop is added only when it isn't the recorded parent already, which saves listing it
    // twice.
    if (services_.desktop)
        if (std::optional<std::string> desk = services_.desktop(); desk && *desk != places[0])
            places.push_back(*desk);
    for (const std::string& place : places) {
        Fd dir;
        if (files.openPath(place, item) != 0 || files.openFolder(item.get(), ".", dir) != 0) continue;
        std::vector<std::string> names;
        if (files.list(dir.get(), names) != 0) continue;
        for (const std::string& name : names) {
            FileStatus candidate;
            if (files.status(dir.get(), name, candidate) != 0 || !S_ISDIR(candidate.mode) ||
                !matches(candidate))
                continue;
            // Under the root the place already ends in a slash, and adding another would give
            // "//name".
            entry.path = place == "/" ? "/" + name : place + "/" + name;
            return present(entry.path);
        }
    }

    // 3. Moved elsewhere under the home, within bounds.
    const std::string rest = entry.key.substr(keyPrefix.size());
    // With prefix + "8:1.12.99" the volume is "8:1" and searchHome is asked for ".12.99". A key
    // without a dot leaves an empty id, for which searchHome finds nothing.
    const std::string volume = rest.substr(0, rest.find('.'));
    if (std::optional<std::string> moved = searchHome(entry.key.substr(keyPrefix.size() + volume.size()))) {
        entry.path = *moved;
        return present(entry.path);
    }

    // 4. A removable volume that is not mounted: nothing can be said now.
    for (std::string_view prefix : {std::string_view("/media/"), std::string_view("/run/media/")}) {
        if (!startsWith(entry.path, prefix)) continue;
        bool mounted = false;
        for (const MountEntry& m : mounts()) {
            if (m.point.size() <= prefix.size() || !startsWith(m.point, prefix)) continue;
            // The added slash keeps neighbours apart: "/media/DISK2/a" doesn't lie on
            // "/media/DISK".
            if (entry.path == m.point || startsWith(entry.path, m.point + "/")) mounted = true;
        }
        if (!mounted) return keep;
    }

    // 5. Its volume: when that is here, the folder is gone.
    if (volume.find('-') != std::string::npos) {
        // The two UUIDs may differ in letter case. The unsigned char parameter is needed because
        // tolower is undefined for negative values.
        auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
            return s;
        };
        // The volume is mounted and the folder was found neither near its old place nor under the
        // home, so it is taken as gone. With the volume absent, it may come back with it.
        for (const MountEntry& m : mounts())
            if (!m.uuid.empty() && lower(m.uuid) == lower(volume)) return gone;
        return keep;
    }
    if (volume.empty()) return keep;
    // Without a UUID to look for, a reachable parent folder stands for the volume being here; if
    // the parent can't be opened either, the question stays open.
    Fd parent;
    if (files.openPath(parentOf(entry.path), parent) == 0) return gone;
    return keep;
}

// `id` has the form ".inode.birth". The first call walks the home and fills the map, and later
// ones only look it up until decorate or restoreFolders resets it. None doesn't prove the folder
// is gone, since the walk is bounded in depth and time.
std::optional<std::string> Decor::searchHome(const std::string& id) {
    if (services_.home.empty() || id.empty()) return std::nullopt;
    if (!homeFolders_) {
        // One walk a job, breadth first: folders down to `searchDepth` levels, hidden ones and other mounts
        // skipped, links never followed, for at most `searchSeconds`.
        homeFolders_.emplace();
        FolderFiles& files = *services_.files;
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(searchSeconds));
        Fd item, dir;
        FileStatus top;
        // The map already exists but is empty at this point, so if the home can't be opened, later
        // calls find nothing at once instead of trying again.
        if (files.openPath(services_.home, item) != 0 || files.status(item.get(), "", top) != 0 ||
            files.openFolder(item.get(), ".", dir) != 0)
            return std::nullopt;
        // Each waiting folder holds an open handle. Children are opened relative to it, so
        // renaming a parent during the walk doesn't send it elsewhere.
        struct Level {
            Fd dir;
            std::string path;
            int depth;
        };
        std::deque<Level> next;
        next.push_back({std::move(dir), services_.home, 0});
        // The clock is read between folders, so one large folder can run past the limit. What was
        // found by then stays in use.
        while (!next.empty() && std::chrono::steady_clock::now() < deadline) {
            Level at = std::move(next.front());
            next.pop_front();
            std::vector<std::string> names;
            if (files.list(at.dir.get(), names) != 0) continue;
            // Sorting makes the order of the walk depend on the names and not on how the file
            // system lists them, which counts when time runs out.
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                FileStatus st;
                if (name.empty() || name[0] == '.' || files.status(at.dir.get(), name, st) != 0 ||
                    !S_ISDIR(st.mode) || st.mountRoot || st.mountID != top.mountID)
                    continue;
                const std::string path = at.path + "/" + name;
                // emplace keeps the first path seen for an identity. The folder is entered before
                // its own opening is tried, so an unreadable one can still be found.
                homeFolders_->emplace("." + std::to_string(st.inode) + "." + std::to_string(st.birth), path);
                Fd child;
                // With a searchDepth of 3, folders one and two levels below the home are opened;
                // those on the third are recorded but not entered.
                if (at.depth + 1 < searchDepth && files.openFolder(at.dir.get(), name, child) == 0)
                    next.push_back({std::move(child), path, at.depth + 1});
            }
        }
    }
    auto found = homeFolders_->find(id);
    if (found == homeFolders_->end()) return std::nullopt;
    return found->second;
}

} // namespace kestrove
