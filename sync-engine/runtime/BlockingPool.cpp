#include "sync-engine/runtime/BlockingPool.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "sync-engine/runtime/EngineThreads.h"

namespace harmolade::engine {

BlockingPool::BlockingPool(Limits limits) : limits_(limits) {}

BlockingPool::~BlockingPool() {
    Threads all;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        all.splice(all.end(), threads_);
    }
    wake_.notify_all();
    for (auto& thread : all) thread.join();
}

void BlockingPool::submit(BlockingJob job) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(job));
    if (idle_ > 0) {
        --idle_;
        ++wakeups_;
        lock.unlock();
        wake_.notify_one();
    } else if (threads_.size() < limits_.maxThreads) {
        threads_.emplace_back();
        const auto self = std::prev(threads_.end());
        try {
            *self = startEngineThread(EngineThreadRole::Blocking, [this, self] { serve(self); });
        } catch (...) {
            threads_.erase(self);
            // Busy threads come back for the queue; with none, nothing would ever run this job.
            if (threads_.empty()) {
                queue_.pop_back();
                throw;
            }
        }
    }
}

std::size_t BlockingPool::threadCount() const {
    const std::lock_guard lock(mutex_);
    return threads_.size();
}

void BlockingPool::serve(Threads::iterator self) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            BlockingJob job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            try {
                job();
            } catch (const std::exception& e) {
                // Jobs catch their own failures; this keeps the thread if one does not.
                std::fprintf(stderr, "%s: a blocking job failed: %s\n", ENGINE_THREAD_NAME, e.what());
            } catch (...) {
                std::fprintf(stderr, "%s: a blocking job failed\n", ENGINE_THREAD_NAME);
            }
            job = BlockingJob();  // drop what it owned before waiting again
            lock.lock();
            continue;
        }
        if (stopping_) return;
        ++idle_;
        const auto deadline = std::chrono::steady_clock::now() + limits_.idleTime;
        bool woken = true;
        while (wakeups_ == 0 && !stopping_) {
            if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && wakeups_ == 0 && !stopping_) {
                woken = false;
                break;
            }
        }
        if (!woken) {
            // A thread that leaves on its own is let go rather than left for someone to join: the
            // runtime's pool lives to the end of the process, where a finished thread nobody joined
            // counts as leaked. It touches nothing of the pool once the lock is released.
            --idle_;
            self->detach();
            threads_.erase(self);
            return;
        }
        if (wakeups_ > 0) --wakeups_;
        else --idle_;  // stopping while still counted idle
    }
}

}  // namespace harmolade::engine
