#pragma once
// A typed key-value store with registered defaults (the user's settings).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Clock.h"

namespace kestrove {

using StoreValue = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>, Date>;

// Equal kinds and values; whole numbers and doubles compare as numbers.
bool sameValue(const StoreValue& a, const StoreValue& b);

class KeyValueStore {
public:
    using Defaults = std::vector<std::pair<std::string, StoreValue>>;

    virtual ~KeyValueStore() = default;

    // Defaults answer for keys that hold no value; they live in memory only and are never written.
    virtual void registerDefaults(const Defaults& defaults) = 0;
    // The stored value, else the registered default, else none.
    virtual std::optional<StoreValue> object(const std::string& key) const = 0;
    // True only for a value actually stored (defaults do not count).
    virtual bool contains(const std::string& key) const = 0;
    // False when the value is refused (it would not fit the store); nothing changes then.
    virtual bool set(const std::string& key, StoreValue value) = 0;
    virtual void remove(const std::string& key) = 0;
    // The keys of the stored values that begin with `prefix`, in order.
    virtual std::vector<std::string> keys(const std::string& prefix) const = 0;
    // Writes what changed since the last successful flush; false when that failed (changes stay pending).
    virtual bool flush() = 0;
    // Where an unreadable store was moved when it was found damaged at start, if that happened.
    virtual std::optional<std::string> damagedCopy() const { return std::nullopt; }
    // The stored settings are there but could not be read (at start or at the last flush): reads give the
    // defaults and nothing is written until a flush can read them again.
    virtual bool unreadable() const { return false; }

    // Typed reads. A value of another kind reads as the neutral value (false, 0, none); numbers read as
    // either kind of number; a whole-number read of a fraction drops the fraction and saturates.
    bool boolean(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    double number(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::vector<std::string>> stringList(const std::string& key) const;
    std::optional<Date> date(const std::string& key) const;
};

} // namespace kestrove
