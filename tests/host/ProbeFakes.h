#pragma once
// The null platform's seams for the probe, and a window source whose reads a test can hold at the door.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/null/ManualScheduler.h"
#include "platform/null/NullInput.h"
#include "platform/null/ScriptedWindowSource.h"

namespace kestrove::testing {

// Reads wait while the gate is closed; `entered` counts reads that began.
class FakeSource final : public ScriptedWindowSource {
public:
    std::optional<Reading> read() override {
        {
            std::unique_lock lock(gateMutex_);
            ++entered;
            entry_.notify_all();
            opened_.wait(lock, [&] { return !gated_; });
        }
        return ScriptedWindowSource::read();
    }
    void gate(bool closed) {
        std::lock_guard lock(gateMutex_);
        gated_ = closed;
        opened_.notify_all();
    }
    // Waits (bounded) until `n` reads have begun.
    void awaitEntered(int n) {
        std::unique_lock lock(gateMutex_);
        entry_.wait_for(lock, std::chrono::seconds(5), [&] { return entered >= n; });
    }
    std::atomic<int> entered{0};

private:
    std::mutex gateMutex_;
    std::condition_variable opened_, entry_;
    bool gated_ = false;
};

} // namespace kestrove::testing
