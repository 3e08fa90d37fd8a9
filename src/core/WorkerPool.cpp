/*
 * Shares one deque of tasks among several threads: async appends and wakes a worker, and run takes
 * the oldest task and calls it unlocked, so tasks are taken in order but may overlap and finish in
 * any order.
 */
#include "core/WorkerPool.h"

#include <algorithm>

#include <pthread.h>

namespace kestrove {

WorkerPool::WorkerPool(unsigned threads) {
    threads = std::max(threads, 1u);
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        workers_.emplace_back([this] { run(); });
        pthread_setname_np(workers_.back().native_handle(), "Kestrove.worker");
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

void WorkerPool::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

WorkerPool& WorkerPool::shared() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // thread, and 16 cores into four.
    static WorkerPool pool(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    return pool;
}

void WorkerPool::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return; // stopping, nothing left
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr; // what it captured goes before the lock is taken again
        lock.lock();
    }
}

} // namespace kestrove
