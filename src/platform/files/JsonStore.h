#pragma once
// The settings file: one JSON object of keys and values under the user's configuration folder.
// Values keep their kinds (true/false, numbers, text, lists of text, dates as {"date": ISO 8601}).
// A flush merges the changed keys into what is on disk, so keys written by others survive; a file that is
// there but can't be read is never replaced (the changes wait for it), and nothing is written that the
// store would not read back; a value that would not fit is refused when it is set. Only a regular file is
// read; anything else in its place counts as damaged and is moved aside as it is. A path that is a link is
// read and written through it.
#include <QJsonObject>
#include <QJsonValue>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/files/KeyValueStore.h"

namespace kestrove {

class JsonStore final : public KeyValueStore {
public:
    // Reads `path`; a file that is not a settings object is moved aside and the store starts empty. Removes
    // the temporary files that writes killed midway left beside it.
    explicit JsonStore(std::string path);

    // $XDG_CONFIG_HOME/kestrove/settings.json (~/.config when the variable is unset or relative).
    static std::string defaultPath();
    // Files larger than this are not read, and never written.
    static constexpr qint64 maxFileSize = 4 * 1024 * 1024;

    const std::string& path() const { return path_; }
    // Where a damaged file was moved, when that happened.
    std::optional<std::string> damagedCopy() const override;
    bool unreadable() const override;

    void registerDefaults(const Defaults& defaults) override;
    std::optional<StoreValue> object(const std::string& key) const override;
    bool contains(const std::string& key) const override;
    bool set(const std::string& key, StoreValue value) override;
    void remove(const std::string& key) override;
    std::vector<std::string> keys(const std::string& prefix) const override;
    bool flush() override;

private:
    enum class Disk { absent, unreadable, damaged, read };
    Disk readDisk(QJsonObject& out) const;
    // Moves a damaged file aside; false when it stays (the store then counts as unreadable).
    bool moveAside();
    void removeStaleTemporaries();

    std::string path_;
    mutable std::mutex mutex_;
    QJsonObject cache_;
    std::map<std::string, StoreValue> defaults_;
    std::map<std::string, std::optional<QJsonValue>> pending_; // none: removed
    std::optional<std::string> damagedCopy_;
    bool unreadable_ = false;
    bool asideFailed_ = false;
    qsizetype size_ = 2; // the cache's bytes as written
};

} // namespace kestrove
