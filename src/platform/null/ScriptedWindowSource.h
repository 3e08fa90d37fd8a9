#pragma once
// A window list that answers what it was given: queued readings first, one per read, then the standing one.
// Safe to set from the main thread while the probe's worker reads.
#include <mutex>
#include <optional>
#include <vector>

#include "platform/WindowSource.h"

namespace kestrove {

class ScriptedWindowSource : public WindowSource {
public:
    std::optional<Reading> read() override {
        std::lock_guard lock(mutex_);
        ++reads_;
        if (queue_.empty()) return reading_;
        auto next = queue_.front();
        queue_.erase(queue_.begin());
        return next;
    }
    // The standing answer; none: the list cannot be read.
    void set(std::optional<Reading> reading) {
        std::lock_guard lock(mutex_);
        reading_ = std::move(reading);
    }
    // Answered before the standing one, one per read.
    void enqueue(std::optional<Reading> reading) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(reading));
    }
    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

protected:
    mutable std::mutex mutex_;

private:
    int reads_ = 0;
    std::vector<std::optional<Reading>> queue_;
    std::optional<Reading> reading_ = Reading{};
};

} // namespace kestrove
