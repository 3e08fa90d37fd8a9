#pragma once
// A fixed set of worker threads for background jobs that may run side by side (no order between jobs).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrove {

class WorkerPool {
public:
    using Task = std::function<void()>;
    explicit WorkerPool(unsigned threads);
    ~WorkerPool(); // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `task` on one of the workers. Safe from any thread.
    void async(Task task);

    // The program's shared pool: one thread per core, at most four.
    static WorkerPool& shared();

private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace kestrove
