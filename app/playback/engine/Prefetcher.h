#pragma once
// The thread that reads stems ahead of the render thread.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace harmolade::audio {

class StemStream;

class Prefetcher {
public:
    Prefetcher();
    ~Prefetcher();
    Prefetcher(const Prefetcher&) = delete;
    Prefetcher& operator=(const Prefetcher&) = delete;

    void add(StemStream* stream);
    void remove(StemStream* stream);  // returns once the thread no longer reads it
    // Never waits for a fill in progress.
    void wake();
    // Fills every stream on the calling thread (offline rendering).
    void pumpNow();
    // From the render thread, once it knows its real-time priority: the reader runs just under it
    // (at its next turn), never above the thread that waits for it least.
    void keepBelow(int renderPriority) { renderPriority_.store(renderPriority, std::memory_order_relaxed); }
    // Tests: keeps the thread off the streams until resume(), as a reader starved of time would be;
    // returns once no fill is in progress.
    void hold();
    void resume();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::vector<StemStream*> streams_;
    std::atomic<bool> woken_{false};  // set without the lock: a missed wake-up costs one poll interval
    std::atomic<int> renderPriority_{0};
    bool quit_ = false;
    bool held_ = false;
    std::thread thread_;
};

}  // namespace harmolade::audio
