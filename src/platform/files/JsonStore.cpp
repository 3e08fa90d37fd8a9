#include "platform/files/JsonStore.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cctype>
#include <charconv>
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
        out = Date(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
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
    if (error.error != QJsonParseError::NoError)
        doc = QJsonDocument::fromJson(withoutNonFinite(bytes), &error);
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
    if (auto it = cache_.constFind(qs(key)); it != cache_.constEnd() && !it->isNull()) {
        StoreValue value;
        if (decode(*it, value)) return value;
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
