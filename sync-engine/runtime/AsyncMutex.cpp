/*
 * Suspends coroutines instead of threads while the lock is taken: acquire queues a way to resume
 * the caller, and unlock takes the oldest one and runs it. mutex_ guards only the flag and the
 * queue, and is released before a resume runs.
 */
#include "sync-engine/runtime/AsyncMutex.h"

#include <memory>
#include <optional>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

namespace harmolade::engine {

asio::awaitable<void> AsyncMutex::acquire() {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [this](auto handler) {
            using Handler = decltype(handler);
            // Tracked work keeps the executor's context from running out of work while the task
            // waits in the queue.
            auto executor =
                asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
            // std::function needs a copyable callable, but the handler can only be moved, so the
            // copies share it through this pointer.
            auto waiting = std::make_shared<std::optional<Handler>>(std::move(handler));
            auto resume = [executor, waiting] {
                asio::post(executor, [waiting] {
                    Handler resumeTask = std::move(**waiting);
                    waiting->reset();
                    std::move(resumeTask)();
                });
            };
            std::unique_lock lock(mutex_);
            if (locked_) {
                waiters_.push_back(std::move(resume));
                return;
            }
            locked_ = true;
            lock.unlock();
            resume();
        },
        asio::use_awaitable);
}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
    auto acquiring = acquire();
    co_await std::move(acquiring);
    co_return Guard(*this);
}

bool AsyncMutex::try_lock() {
    const std::lock_guard lock(mutex_);
    if (locked_) return false;
    locked_ = true;
    return true;
}

void AsyncMutex::unlock() {
    std::unique_lock lock(mutex_);
    if (waiters_.empty()) {
        locked_ = false;
        return;
    }
    // locked_ stays true through the handover, so neither try_lock nor a new acquire can get in
    // first.
    std::function<void()> next = std::move(waiters_.front());
    waiters_.pop_front();
    lock.unlock();
    next();  // the lock passes straight to the next task
}

}  // namespace harmolade::engine
