#pragma once
// A load for the benchmarks that measure under a busy machine: threads of this process doing plain
// arithmetic at normal priority, as other programs' work would, until the load goes.

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace harmolade::bench {

// Keeps one processor busy until `stop` is set.
inline void busyArithmetic(const std::atomic<bool>& stop) {
    volatile double x = 1;
    while (!stop.load(std::memory_order_relaxed))
        for (int i = 0; i < 10000; ++i) x = std::sin(x) + 1.0;
}

class BusyThreads {
public:
    explicit BusyThreads(int count) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { busyArithmetic(stop_); });
    }
    ~BusyThreads() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace harmolade::bench
