#pragma once
// Long work in tests: holding every thread of the long-work pool, so whatever is handed to it meanwhile
// waits, and waiting until what was handed to it has ended and reported back.

#include <chrono>
#include <future>

#include <QThreadPool>

#include "app/shell/LongWork.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

// Lets the main thread's events run until no long work runs and what the last of it posted has run
// too; false when `timeout` passed first.
inline bool settleLongWork(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QThreadPool& pool = longWorkPool();
    do {
        if (!waitUntil([&pool] { return pool.activeThreadCount() == 0; }, timeout)) return false;
        spinEvents(std::chrono::milliseconds(20));  // a result's continuation may hand the pool more
    } while (pool.activeThreadCount() > 0 && std::chrono::steady_clock::now() < deadline);
    return pool.activeThreadCount() == 0;
}

// Holds every thread of the long-work pool until released: what a test sees done before the release
// was done by the thread that asked for it.
class HeldLongWork {
public:
    HeldLongWork() {
        QThreadPool& pool = longWorkPool();
        const std::shared_future<void> released = release_.get_future().share();
        for (int i = 0; i < pool.maxThreadCount(); ++i) pool.start([released] { released.wait(); });
        waitUntil([&pool] { return pool.activeThreadCount() >= pool.maxThreadCount(); });
    }
    ~HeldLongWork() { release(); }
    HeldLongWork(const HeldLongWork&) = delete;
    HeldLongWork& operator=(const HeldLongWork&) = delete;

    void release() {
        if (released_) return;
        released_ = true;
        release_.set_value();
    }

private:
    std::promise<void> release_;
    bool released_ = false;
};

}  // namespace harmolade::test
