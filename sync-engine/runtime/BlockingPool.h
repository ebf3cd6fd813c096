#pragma once
// The runtime's threads for work that may block (the application's answers, file-system calls, hashing
// whole files), so the two workers stay free for network traffic. Threads are started when a job finds
// none idle, up to a ceiling above which jobs wait their turn, and end after idling for a while. A job
// runs to its end once started.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "sync-engine/runtime/BlockingJob.h"

namespace harmolade::engine {

class BlockingPool {
public:
    struct Limits {
        std::size_t maxThreads = 512;
        std::chrono::milliseconds idleTime = std::chrono::seconds(10);
    };

    explicit BlockingPool(Limits limits);
    BlockingPool() : BlockingPool(Limits{}) {}
    // Lets every job already handed in run, then ends the threads.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Runs `job` on a pool thread, an idle one or a new one. Throws std::system_error when the system
    // refuses a thread and the pool has none that will come to the job.
    void submit(BlockingJob job);

    std::size_t threadCount() const;

private:
    using Threads = std::list<std::thread>;

    void serve(Threads::iterator self);

    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<BlockingJob> queue_;
    Threads threads_;
    std::size_t idle_ = 0;  // waiting for a job and not yet woken for one
    std::size_t wakeups_ = 0;
    bool stopping_ = false;
};

}  // namespace harmolade::engine
