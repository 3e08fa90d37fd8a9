#include "platform/files/JsonStore.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Log.h"
#include "platform/files/AtomicFile.h"

namespace kestrove {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QJsonValue encode(const StoreValue& value) {
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return QJsonValue(v);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QJsonValue(static_cast<qint64>(v));
            else if constexpr (std::is_same_v<T, double>)
                return QJsonValue(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return QJsonValue(qs(v));
            else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                QJsonArray list;
                for (const auto& s : v) list.append(qs(s));
                return list;
            } else {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(v.time_since_epoch()).count();
                QString text = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
                return QJsonObject{{"date", text}};
            }
        },
        value);
}

// Reads a stored value into `out`; false for a kind this store does not read.
bool decode(const QJsonValue& v, StoreValue& out) {
    switch (v.type()) {
    case QJsonValue::Bool:
        out = v.toBool();
        return true;
    case QJsonValue::Double: {
        double d = v.toDouble();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18) {
            constexpr qint64 none = std::numeric_limits<qint64>::min();
            qint64 i = v.toInteger(none);
            out = static_cast<std::int64_t>(i != none ? i : static_cast<qint64>(d));
        } else {
            out = d;
        }
        return true;
    }
    case QJsonValue::String:
        out = v.toString().toStdString();
        return true;
    case QJsonValue::Array: {
        std::vector<std::string> list;
        for (const auto& item : v.toArray()) {
            if (!item.isString()) return false;
            list.push_back(item.toString().toStdString());
        }
        out = std::move(list);
        return true;
    }
    case QJsonValue::Object: {
        QJsonObject o = v.toObject();
        if (o.size() != 1 || !o.value("date").isString()) return false;
        QDateTime when = QDateTime::fromString(o.value("date").toString(), Qt::ISODateWithMs);
        if (!when.isValid()) return false;
        // A moment the clock cannot hold (beyond about ±292 years of 1970 in nanoseconds) is no date.
        const qint64 ms = when.toMSecsSinceEpoch();
        constexpr qint64 limit =
            std::chrono::duration_cast<std::chrono::milliseconds>(Date::duration::max()).count();
        if (ms > limit || ms < -limit) return false;
        out = Date(std::chrono::milliseconds(ms));
        return true;
    }
    default:
        return false;
    }
}

// JSON has no infinities or NaN, and Qt refuses numbers past the range of a double. Rather than
// lose the whole file to one such value, those numbers (and the NaN and Infinity words some
// writers use) become null, so that the key reads as its default; numbers too small become 0.
QByteArray withoutNonFinite(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    bool inString = false, escaped = false;
    for (qsizetype i = 0; i < in.size();) {
        char c = in[i];
        if (inString) {
            out.append(c);
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out.append(c);
            ++i;
            continue;
        }
        auto word = [&](std::string_view w) { return in.mid(i, w.size()) == QByteArray(w.data(), w.size()); };
        bool replaced = false;
        for (std::string_view w : {"-Infinity", "Infinity", "NaN"}) {
            if (word(w)) {
                out.append("null");
                i += static_cast<qsizetype>(w.size());
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        if (c == '-' || (c >= '0' && c <= '9')) {
            qsizetype end = i + 1;
            while (end < in.size() && (std::isdigit(static_cast<unsigned char>(in[end])) || in[end] == '.' ||
                                       in[end] == 'e' || in[end] == 'E' || in[end] == '+' || in[end] == '-'))
                ++end;
            QByteArray token = in.mid(i, end - i);
            double value = 0;
            auto [ptr, error] = std::from_chars(token.constData(), token.constData() + token.size(), value);
            if (error == std::errc::result_out_of_range && ptr == token.constData() + token.size()) {
                qsizetype e = token.indexOf('e') >= 0 ? token.indexOf('e') : token.indexOf('E');
                bool tiny = e >= 0 && token.indexOf('-', e) > e;
                out.append(tiny ? "0" : "null");
            } else {
                out.append(token);
            }
            i = end;
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

// Holds an exclusive lock on a folder while the file in it is read, merged and replaced.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// Bytes a key and its value add to the file as it is written (compact).
qsizetype encodedSize(const QString& key, const QJsonValue& value) {
    return QJsonDocument(QJsonArray{key, value}).toJson(QJsonDocument::Compact).size();
}

// What one entry adds to the object: `"key":value` and a comma (`["key",value]` less its brackets and comma,
// plus one).
qsizetype entrySize(const QString& key, const QJsonValue& value) {
    return encodedSize(key, value) - 1;
}

} // namespace

JsonStore::JsonStore(std::string path) : path_(std::move(path)) {
    std::lock_guard lock(mutex_);
    removeStaleTemporaries();
    QJsonObject disk;
    switch (readDisk(disk)) {
    case Disk::read:
        cache_ = disk;
        break;
    case Disk::damaged:
        moveAside();
        break;
    case Disk::unreadable:
        unreadable_ = true;
        logLine(formatMessage("Couldn't read the settings file %@; using defaults, and nothing is written "
                              "until it can be read.",
                              path_));
        break;
    case Disk::absent:
        break;
    }
    size_ = QJsonDocument(cache_).toJson(QJsonDocument::Compact).size();
}

// A write that was killed leaves its temporary file beside the file it wrote (the link's target, when the
// path is a link); no write runs while that folder is locked.
void JsonStore::removeStaleTemporaries() {
    const std::string target = followLinks(path_);
    const std::string folder = folderOf(target), name = nameOf(target);
    FolderLock folderLock(folder);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (dirent* entry = ::readdir(d)) {
        const std::string entryName = entry->d_name;
        if (!isTemporaryOf(entryName, name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (::unlinkat(::dirfd(d), entry->d_name, 0) == 0)
            logLine(
                formatMessage("Removed %@, left by a write that did not finish.", folder + "/" + entryName));
    }
    ::closedir(d);
}

std::string JsonStore::defaultPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/')
        base = xdg;
    else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] == '/' ? home : "") + "/.config";
    }
    return base + "/kestrove/settings.json";
}

std::optional<std::string> JsonStore::damagedCopy() const {
    std::lock_guard lock(mutex_);
    return damagedCopy_;
}

bool JsonStore::unreadable() const {
    std::lock_guard lock(mutex_);
    return unreadable_;
}

JsonStore::Disk JsonStore::readDisk(QJsonObject& out) const {
    // Only a regular file is read: a link is followed only to one, and nothing waits for a writer (a FIFO)
    // or opens a device.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Disk::absent : Disk::unreadable; // ENOTDIR: no folder
    if (!S_ISREG(st.st_mode)) return Disk::damaged;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Disk::absent : Disk::unreadable;
    QByteArray bytes;
    const Disk result = [&] {
        if (::fstat(fd, &st) != 0) return Disk::unreadable;
        if (!S_ISREG(st.st_mode)) return Disk::damaged; // replaced since the look above
        if (st.st_size > maxFileSize) return Disk::damaged;
        bytes.resize(static_cast<qsizetype>(st.st_size) + 1);
        qsizetype have = 0;
        for (;;) {
            if (have == bytes.size()) {
                if (bytes.size() > maxFileSize) return Disk::damaged; // grew while being read
                bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxFileSize + 1));
            }
            const ssize_t n = ::read(fd, bytes.data() + have, static_cast<size_t>(bytes.size() - have));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Disk::unreadable;
            if (n == 0) break;
            have += n;
        }
        bytes.truncate(have);
        return Disk::read;
    }();
    ::close(fd);
    if (result != Disk::read) return result;
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        doc = QJsonDocument::fromJson(withoutNonFinite(bytes), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return Disk::damaged;
    out = doc.object();
    return Disk::read;
}

bool JsonStore::moveAside() {
    // A link to a damaged file: the file goes aside and the link stays, for the next write to go through.
    // Anything else that is not a settings file (a folder, a FIFO, a link to one) goes aside as it is.
    const std::string target = followLinks(path_);
    struct stat st {};
    const std::string item =
        target != path_ && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? target : path_;
    // A name of its own: the time and six random characters, never over an earlier copy.
    const std::string stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss").toStdString();
    int error = EEXIST;
    for (int attempt = 0; attempt < 64 && error == EEXIST; ++attempt) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string suffix;
        for (int i = 0; i < 6; ++i)
            suffix.push_back(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
        const std::string aside = item + ".damaged-" + stamp + "-" + suffix;
        if (::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            damagedCopy_ = aside;
            asideFailed_ = false;
            logLine(
                formatMessage("The settings file was damaged; it was kept as %@ and defaults apply.", aside));
            return true;
        }
        error = errno;
    }
    // What is there stays as it is, and so do the changes, as for a file that can't be read.
    if (!asideFailed_)
        logLine(formatMessage("The settings file %@ is damaged and could not be moved aside (" +
                                  std::string(std::strerror(error)) + "); your changes wait until it can be.",
                              path_));
    asideFailed_ = true;
    unreadable_ = true;
    return false;
}

void JsonStore::registerDefaults(const Defaults& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) defaults_[key] = value;
}

std::optional<StoreValue> JsonStore::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.constFind(qs(key)); it != cache_.constEnd() && !it->isNull()) {
        StoreValue value;
        if (decode(*it, value)) return value;
        return std::nullopt; // a value of a kind this store does not read
    }
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return std::nullopt;
}

std::vector<std::string> JsonStore::keys(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto it = cache_.constBegin(); it != cache_.constEnd(); ++it) {
        std::string key = it.key().toStdString();
        if (key.rfind(prefix, 0) == 0) out.push_back(std::move(key));
    }
    return out;
}

bool JsonStore::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return cache_.contains(qs(key));
}

bool JsonStore::set(const std::string& key, StoreValue value) {
    if (auto* d = std::get_if<double>(&value); d && !std::isfinite(*d)) {
        logLine(formatMessage("Refused to store a value that is not a finite number under %@.", key));
        return false;
    }
    const QString k = qs(key);
    QJsonValue v = encode(value);
    const qsizetype added = entrySize(k, v);
    std::lock_guard lock(mutex_);
    const qsizetype replaced = cache_.contains(k) ? entrySize(k, cache_.value(k)) : 0;
    if (size_ - replaced + added > maxFileSize) {
        logLine(formatMessage("Refused to store a value under %@: the settings file would grow past 4 MiB.",
                              key));
        return false;
    }
    cache_.insert(k, v);
    pending_[key] = v;
    size_ += added - replaced;
    return true;
}

void JsonStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    const QString k = qs(key);
    if (cache_.contains(k)) size_ -= entrySize(k, cache_.value(k));
    cache_.remove(k);
    pending_[key] = std::nullopt;
}

bool JsonStore::flush() {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return true;
    std::string folder = folderOf(followLinks(path_));
    if (!makeFolders(folder)) {
        logLine(formatMessage("Couldn't save the settings: cannot create %@.", folder));
        return false;
    }
    FolderLock folderLock(folder);
    QJsonObject base; // what the changes go over
    switch (readDisk(base)) {
    case Disk::read:
        if (unreadable_) logLine(formatMessage("The settings file %@ can be read again.", path_));
        unreadable_ = false;
        break;
    case Disk::unreadable:
        // What is there may hold what others wrote: it is never replaced unread.
        if (!unreadable_)
            logLine(formatMessage("Couldn't save the settings: %@ can't be read; the changes wait.", path_));
        unreadable_ = true;
        return false;
    case Disk::damaged:
        if (!moveAside()) return false;
        [[fallthrough]];
    case Disk::absent:
        base = cache_;
        for (const auto& entry : pending_) base.remove(qs(entry.first));
        break;
    }
    QJsonObject merged = base;
    for (const auto& [key, value] : pending_) {
        if (value)
            merged.insert(qs(key), *value);
        else
            merged.remove(qs(key));
    }
    // Never more than the store reads back: when what others wrote leaves no room, the largest new values
    // give way until the file fits, and the write counts as failed.
    QByteArray bytes = QJsonDocument(merged).toJson(QJsonDocument::Compact);
    const bool refused = bytes.size() > maxFileSize;
    if (refused) {
        std::vector<std::pair<qsizetype, std::string>> grown;
        for (const auto& [key, value] : pending_)
            if (value) grown.emplace_back(encodedSize(qs(key), *value), key);
        std::sort(grown.begin(), grown.end(), std::greater<>());
        for (const auto& [size, key] : grown) {
            const QString k = qs(key);
            if (base.contains(k))
                merged.insert(k, base.value(k));
            else
                merged.remove(k);
            pending_.erase(key);
            logLine(formatMessage(
                "Refused to store a value under %@: the settings file would grow past 4 MiB.", key));
            bytes = QJsonDocument(merged).toJson(QJsonDocument::Compact);
            if (bytes.size() <= maxFileSize) break;
        }
        if (bytes.size() > maxFileSize) {
            cache_ = merged;
            size_ = bytes.size();
            logLine("Couldn't save the settings: the file would grow past 4 MiB.");
            return false;
        }
    }
    if (std::string error = writeFileAtomically(path_, std::string_view(bytes.constData(), bytes.size()));
        !error.empty()) {
        logLine(formatMessage("Couldn't save the settings: %@", error));
        return false;
    }
    cache_ = merged;
    size_ = bytes.size();
    pending_.clear();
    unreadable_ = false;
    return !refused;
}

} // namespace kestrove
