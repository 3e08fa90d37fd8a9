#pragma once
// Fakes of the host's seams: a hand-set clock, a scheduler run by the test, a window source and input.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/DesktopInput.h"
#include "platform/WindowSource.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"

namespace kestrove::testing {

class FakeClock final : public Clock {
public:
    Date now() const override { return Date{}; }
    double uptime() const override { return time.load(); }
    std::atomic<double> time{100};
};

class FakeScheduler final : public Scheduler {
public:
    Timer after(double seconds, Task task) override {
        timers[++last] = {seconds, std::move(task)};
        return last;
    }
    void cancel(Timer timer) override { timers.erase(timer); }
    void post(Task task) override {
        std::lock_guard lock(mutex);
        posts.push_back(std::move(task));
        arrived.notify_all();
    }
    // Waits (bounded) for a post from another thread and runs every post queued.
    bool runPosts() {
        std::vector<Task> run;
        {
            std::unique_lock lock(mutex);
            arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !posts.empty(); });
            run.swap(posts);
        }
        for (Task& t : run) t();
        return !run.empty();
    }
    // Waits (bounded) until `n` posts are queued, then runs them.
    void runPosts(size_t n) {
        {
            std::unique_lock lock(mutex);
            arrived.wait_for(lock, std::chrono::seconds(5), [&] { return posts.size() >= n; });
        }
        runPosts();
    }
    // The delay of the one timer set, or none.
    std::optional<double> delay() const {
        if (timers.size() != 1) return std::nullopt;
        return timers.begin()->second.first;
    }
    void fire() {
        auto timers_ = std::move(timers);
        timers.clear();
        for (auto& [id, t] : timers_) t.second();
    }

    std::map<uint64_t, std::pair<double, Task>> timers;
    uint64_t last = 0;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Task> posts;
};

class FakeSource final : public WindowSource {
public:
    std::optional<Reading> read() override {
        std::unique_lock lock(mutex);
        ++entered;
        entry.notify_all();
        opened.wait(lock, [&] { return !gated; });
        ++reads;
        if (queue.empty()) return reading;
        auto next = queue.front();
        queue.erase(queue.begin());
        return next;
    }
    void set(std::optional<Reading> r) {
        std::lock_guard lock(mutex);
        reading = std::move(r);
    }
    void gate(bool closed) {
        std::lock_guard lock(mutex);
        gated = closed;
        opened.notify_all();
    }
    // Waits (bounded) until `n` reads have begun.
    void awaitEntered(int n) {
        std::unique_lock lock(mutex);
        entry.wait_for(lock, std::chrono::seconds(5), [&] { return entered >= n; });
    }
    std::mutex mutex;
    std::condition_variable opened, entry;
    bool gated = false;
    int reads = 0, entered = 0;
    std::vector<std::optional<Reading>> queue; // answered first, one per read
    std::optional<Reading> reading = Reading{};
};

class FakeInput final : public DesktopInput {
public:
    std::vector<Screen> screens() override { return displays; }
    State state() override { return now; }
    double secondsSinceKeyDown() override { return sinceKey; }
    uint32_t leftDownCount() override { return presses; }
    double doubleClickInterval() override { return 0.5; }
    void watch(Handlers h) override { handlers = std::move(h); }
    void unwatch() override { handlers = {}; }
    void setOwnPanels(const std::vector<uint32_t>& numbers) override { panels = numbers; }
    std::vector<uint32_t> panels;

    std::vector<Screen> displays;
    State now;
    double sinceKey = 10;
    uint32_t presses = 0;
    Handlers handlers;
};

} // namespace kestrove::testing
