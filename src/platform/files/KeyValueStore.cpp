/*
 * Turns the one virtual lookup, object(), into typed reads. Each reader takes the variant that
 * object() answers with, which may be a stored value or a default, and tests which kind it holds.
 * The two numeric kinds convert into each other; the others must match exactly.
 */
#include "platform/files/KeyValueStore.h"

#include <cmath>
#include <limits>

namespace kestrove {
namespace {
std::optional<double> numeric(const StoreValue& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}
} // namespace

bool sameValue(const StoreValue& a, const StoreValue& b) {
    auto* ia = std::get_if<std::int64_t>(&a);
    auto* ib = std::get_if<std::int64_t>(&b);
    // Two integers are compared without going through double, which is exact only up to 2^53:
    // 9007199254740993 and 9007199254740992 would otherwise come out equal.
    if (ia && ib) return *ia == *ib;
    auto na = numeric(a), nb = numeric(b);
    if (na && nb) return *na == *nb;
    return a == b;
}

bool KeyValueStore::boolean(const std::string& key) const {
    auto v = object(key);
    auto* b = v ? std::get_if<bool>(&*v) : nullptr;
    return b && *b;
}

std::int64_t KeyValueStore::integer(const std::string& key) const {
    auto v = object(key);
    if (!v) return 0;
    if (auto* i = std::get_if<std::int64_t>(&*v)) return *i;
    if (auto* d = std::get_if<double>(&*v)) {
        // NaN fails both range tests below and would reach the cast, which is undefined for it.
        if (std::isnan(*d)) return 0;
        // Casting a double beyond the 64-bit range is undefined, so values are cut off a little
        // short of 2^63 (about 9.22e18).
        constexpr double top = 9.2e18;
        if (*d >= top) return std::numeric_limits<std::int64_t>::max();
        if (*d <= -top) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

double KeyValueStore::number(const std::string& key) const {
    auto v = object(key);
    if (!v) return 0;
    return numeric(*v).value_or(0);
}

std::optional<std::string> KeyValueStore::string(const std::string& key) const {
    auto v = object(key);
    if (auto* s = v ? std::get_if<std::string>(&*v) : nullptr) return *s;
    return std::nullopt;
}

std::optional<std::vector<std::string>> KeyValueStore::stringList(const std::string& key) const {
    auto v = object(key);
    if (auto* s = v ? std::get_if<std::vector<std::string>>(&*v) : nullptr) return *s;
    return std::nullopt;
}

std::optional<Date> KeyValueStore::date(const std::string& key) const {
    auto v = object(key);
    if (auto* d = v ? std::get_if<Date>(&*v) : nullptr) return *d;
    return std::nullopt;
}

} // namespace kestrove
