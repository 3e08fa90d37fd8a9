#include "platform/files/JsonStore.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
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

std::optional<StoreValue> decode(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool:
        return StoreValue(v.toBool());
    case QJsonValue::Double: {
        double d = v.toDouble();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18) {
            constexpr qint64 none = std::numeric_limits<qint64>::min();
            qint64 i = v.toInteger(none);
            if (i != none) return StoreValue(static_cast<std::int64_t>(i));
            return StoreValue(static_cast<std::int64_t>(d));
        }
        return StoreValue(d);
    }
    case QJsonValue::String:
        return StoreValue(v.toString().toStdString());
    case QJsonValue::Array: {
        std::vector<std::string> list;
        for (const auto& item : v.toArray()) {
            if (!item.isString()) return std::nullopt;
            list.push_back(item.toString().toStdString());
        }
        return StoreValue(std::move(list));
    }
    case QJsonValue::Object: {
        QJsonObject o = v.toObject();
        if (o.size() != 1 || !o.value("date").isString()) return std::nullopt;
        QDateTime when = QDateTime::fromString(o.value("date").toString(), Qt::ISODateWithMs);
        if (!when.isValid()) return std::nullopt;
        return StoreValue(Date(std::chrono::milliseconds(when.toMSecsSinceEpoch())));
    }
    default:
        return std::nullopt;
    }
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

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, std::max<std::size_t>(slash, 1));
}

} // namespace

JsonStore::JsonStore(std::string path) : path_(std::move(path)) {
    std::lock_guard lock(mutex_);
    QJsonObject disk;
    switch (readDisk(disk)) {
    case Disk::read:
        cache_ = disk;
        break;
    case Disk::damaged:
        moveAside();
        break;
    case Disk::unreadable:
        logLine(formatMessage("Couldn't read the settings file %@; using defaults.", path_));
        break;
    case Disk::absent:
        break;
    }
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

JsonStore::Disk JsonStore::readDisk(QJsonObject& out) const {
    QFile file(qs(path_));
    if (!file.exists()) return Disk::absent;
    if (!file.open(QIODevice::ReadOnly)) return Disk::unreadable;
    if (file.size() > maxFileSize) return Disk::damaged;
    QByteArray bytes = file.read(maxFileSize + 1);
    if (bytes.size() > maxFileSize) return Disk::damaged;
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return Disk::damaged;
    out = doc.object();
    return Disk::read;
}

void JsonStore::moveAside() {
    std::string stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss").toStdString();
    std::string aside = path_ + ".damaged-" + stamp;
    if (::rename(path_.c_str(), aside.c_str()) == 0) {
        damagedCopy_ = aside;
        logLine(formatMessage("The settings file was damaged; it was kept as %@ and defaults apply.", aside));
    } else {
        damagedCopy_ = path_;
        logLine(formatMessage("The settings file %@ is damaged and could not be moved aside; defaults apply.",
                              path_));
    }
}

void JsonStore::registerDefaults(const Defaults& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) defaults_[key] = value;
}

std::optional<StoreValue> JsonStore::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.constFind(qs(key)); it != cache_.constEnd()) {
        if (auto v = decode(*it)) return v;
        return std::nullopt; // a value of a kind this store does not read
    }
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return std::nullopt;
}

bool JsonStore::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return cache_.contains(qs(key));
}

void JsonStore::set(const std::string& key, StoreValue value) {
    if (auto* d = std::get_if<double>(&value); d && !std::isfinite(*d)) {
        logLine(formatMessage("Refused to store a value that is not a finite number under %@.", key));
        return;
    }
    QJsonValue v = encode(value);
    std::lock_guard lock(mutex_);
    cache_.insert(qs(key), v);
    pending_[key] = v;
}

void JsonStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    cache_.remove(qs(key));
    pending_[key] = std::nullopt;
}

bool JsonStore::flush() {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return true;
    std::string folder = folderOf(path_);
    if (!makeFolders(folder)) {
        logLine(formatMessage("Couldn't save the settings: cannot create %@.", folder));
        return false;
    }
    FolderLock folderLock(folder);
    QJsonObject merged;
    switch (readDisk(merged)) {
    case Disk::read:
        break;
    case Disk::damaged:
        moveAside();
        merged = cache_;
        break;
    case Disk::absent:
    case Disk::unreadable:
        merged = cache_;
        break;
    }
    for (const auto& [key, value] : pending_) {
        if (value)
            merged.insert(qs(key), *value);
        else
            merged.remove(qs(key));
    }
    QByteArray bytes = QJsonDocument(merged).toJson(QJsonDocument::Indented);
    if (std::string error = writeFileAtomically(path_, std::string_view(bytes.constData(), bytes.size()));
        !error.empty()) {
        logLine(formatMessage("Couldn't save the settings: %@", error));
        return false;
    }
    cache_ = merged;
    pending_.clear();
    return true;
}

} // namespace kestrove
