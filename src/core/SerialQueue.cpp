/*
 * Runs queued tasks one by one on a single thread: async appends under the mutex and wakes run,
 * which calls each task with the mutex released, so a task may itself call async.
 */
#include "core/SerialQueue.h"

#include <pthread.h>

namespace kestrove {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    worker_ = std::thread([this] { run(); });
    std::string name = label_.substr(0, 15); // the kernel keeps 15 characters
    pthread_setname_np(worker_.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SerialQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) {
            if (stopping_) return;
            continue;
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        // Set before the unlock: the deque can already be empty while the last task still runs,
        // and drain must not return then.
        busy_ = true;
        lock.unlock();
        task();
        lock.lock();
        busy_ = false;
        if (tasks_.empty()) idle_.notify_all();
    }
}

} // namespace kestrove
