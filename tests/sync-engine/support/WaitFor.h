#pragma once
// Blocking waits for tests, on a thread outside the engine runtime: poll, sleep until the waker comes,
// poll again; or check a condition until it holds. A wait that takes longer than `limit` fails, so a
// lost wake-up fails a test instead of hanging it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "sync-engine/runtime/JoinHandle.h"
#include "sync-engine/runtime/PendingOperation.h"

namespace harmolade::engine::test {

template <class Pollable>
auto waitFor(Pollable& pollable, std::chrono::seconds limit = std::chrono::seconds(20)) {
    struct Signal {
        std::mutex mutex;
        std::condition_variable woken;
        bool wake = false;
    };
    auto signal = std::make_shared<Signal>();
    const Waker waker = [signal] {
        const std::lock_guard lock(signal->mutex);
        signal->wake = true;
        signal->woken.notify_all();
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto outcome = pollable.poll(waker);
        if (outcome.isReady()) return outcome.take();
        std::unique_lock lock(signal->mutex);
        if (!signal->woken.wait_until(lock, deadline, [&] { return signal->wake; }))
            throw std::runtime_error("no wake-up came");
        signal->wake = false;
    }
}

// True once `condition` holds, checked every millisecond; false after `limit`.
inline bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace harmolade::engine::test
