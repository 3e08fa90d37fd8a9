/*
 * Keeps stored values and defaults in two maps under one mutex. A read tries the stored values
 * first, so removing a key brings its default back into view. What leaves the class is copied
 * while the lock is held.
 */
#include "platform/files/MemoryStore.h"

namespace kestrove {

void MemoryStore::registerDefaults(const Defaults& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) defaults_[key] = value;
}

std::optional<StoreValue> MemoryStore::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return std::nullopt;
}

bool MemoryStore::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.count(key) != 0;
}

bool MemoryStore::set(const std::string& key, StoreValue value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    return true;
}

void MemoryStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

std::vector<std::string> MemoryStore::keys(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // Sorted keys with a common prefix sit together: among a.x, b.1, b.2 and c, the prefix "b."
    // starts at b.1 and stops at c. An empty prefix lists all keys.
    for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.rfind(prefix, 0) == 0; ++it)
        out.push_back(it->first);
    return out;
}

std::map<std::string, StoreValue> MemoryStore::values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

} // namespace kestrove
