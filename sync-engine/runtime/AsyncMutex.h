#pragma once
// A mutex that a task may hold across waits. A task that finds it locked is suspended, without taking a
// thread, and resumes on its own executor once the lock is handed to it; waiting tasks get it in the
// order they asked. try_lock never waits, so code outside the tasks can also test for it.

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include <asio/awaitable.hpp>

namespace harmolade::engine {

class AsyncMutex {
public:
    // Holds the lock until it ends (or is moved from).
    class [[nodiscard]] Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex& mutex) : mutex_(&mutex) {}
        Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                release();
                mutex_ = std::exchange(other.mutex_, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }

        bool ownsLock() const { return mutex_ != nullptr; }
        void release() {
            if (mutex_ != nullptr) std::exchange(mutex_, nullptr)->unlock();
        }

    private:
        AsyncMutex* mutex_ = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Waits until the lock is this task's.
    asio::awaitable<Guard> lock();
    // Takes the lock only if nobody holds it at this moment.
    bool try_lock();
    // Hands the lock to the task that has waited longest, or frees it.
    void unlock();

private:
    asio::awaitable<void> acquire();

    std::mutex mutex_;
    bool locked_ = false;
    std::deque<std::function<void()>> waiters_;  // each resumes one task, which then owns the lock
};

}  // namespace harmolade::engine
