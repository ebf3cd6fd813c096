#pragma once
// Holds every thread of the long-work pool until released, so whatever is handed to the pool meanwhile
// waits: what a test sees done before the release was done by the thread that asked for it.

#include <chrono>
#include <future>

#include <QThreadPool>

#include "app/shell/LongWork.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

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
