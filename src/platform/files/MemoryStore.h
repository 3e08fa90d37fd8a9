#pragma once
// A store kept in memory only (previews and tests).
#include <map>
#include <mutex>

#include "platform/files/KeyValueStore.h"

namespace kestrove {

class MemoryStore : public KeyValueStore {
public:
    void registerDefaults(const Defaults& defaults) override;
    std::optional<StoreValue> object(const std::string& key) const override;
    bool contains(const std::string& key) const override;
    bool set(const std::string& key, StoreValue value) override;
    void remove(const std::string& key) override;
    std::vector<std::string> keys(const std::string& prefix) const override;
    bool flush() override { return true; }

    // The stored values, without defaults.
    std::map<std::string, StoreValue> values() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, StoreValue> values_;
    std::map<std::string, StoreValue> defaults_;
};

} // namespace kestrove
