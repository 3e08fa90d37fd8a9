#pragma once
// Numbers that no other call in the process has given out, from any thread: what versions of different
// objects start from, so that they never meet.
#include <atomic>
#include <cstdint>

namespace kestrove {

inline uint64_t uniqueSerial() {
    static std::atomic<uint64_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A serial of the object that holds it: a copy, which may then be changed, takes a new one.
class OwnSerial {
public:
    OwnSerial() = default;
    OwnSerial(const OwnSerial&) {}
    OwnSerial& operator=(const OwnSerial&) {
        value_ = uniqueSerial();
        return *this;
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = uniqueSerial();
};

} // namespace kestrove
