#pragma once
// A task's outcome and the handle that waits for it. The outcome is the task's value, or the
// task-failure text when the task ended with an uncaught exception. The handle is either awaited by
// another task (join) or polled from any thread with a waker (poll). Dropping it detaches the task: the
// task runs to its end and its outcome is discarded.

#include <cassert>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/runtime/Poll.h"

namespace harmolade::engine {

// What the task and its handle share. The task's last step, on the thread that ends it, calls
// succeed or fail exactly once.
template <class T>
class TaskState {
public:
    using Outcome = Expected<T>;  // the error is the task-failure text

    explicit TaskState(std::uint64_t id) : id_(id) {}

    std::uint64_t id() const { return id_; }

    template <class... V>
    void succeed(V&&... value) { finish(Outcome(std::forward<V>(value)...)); }
    void fail(std::string failureText) { finish(Outcome(unexpected(std::move(failureText)))); }

    bool finished() const {
        const std::lock_guard lock(mutex_);
        return finished_;
    }

    // The outcome, taken once; or pending, `wake` replacing any waker kept before.
    Poll<Outcome> poll(Waker wake) {
        std::unique_lock lock(mutex_);
        if (outcome_) {
            Poll<Outcome> ready = Poll<Outcome>::ready(std::move(*outcome_));
            outcome_.reset();
            lock.unlock();
            return ready;
        }
        assert(!finished_ && "the outcome was taken already");
        Waker previous = std::exchange(waker_, std::move(wake));
        lock.unlock();
        return Poll<Outcome>::pending();  // `previous` is released here, without the lock
    }

    void forgetWaker() {
        std::unique_lock lock(mutex_);
        Waker previous = std::move(waker_);
        waker_ = nullptr;
        lock.unlock();
    }

private:
    void finish(Outcome outcome) {
        std::unique_lock lock(mutex_);
        assert(!finished_);
        finished_ = true;
        outcome_.emplace(std::move(outcome));
        Waker wake = std::move(waker_);
        waker_ = nullptr;
        lock.unlock();
        if (wake) wake();
    }

    const std::uint64_t id_;
    mutable std::mutex mutex_;
    bool finished_ = false;
    std::optional<Outcome> outcome_;
    Waker waker_;
};

template <class T>
class [[nodiscard]] JoinHandle {
public:
    using Outcome = typename TaskState<T>::Outcome;

    explicit JoinHandle(std::shared_ptr<TaskState<T>> state) : state_(std::move(state)) {}
    JoinHandle(JoinHandle&&) noexcept = default;
    JoinHandle& operator=(JoinHandle&& other) noexcept {
        if (this != &other) {
            detach();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~JoinHandle() { detach(); }

    // The task's number, the one its failure text names.
    std::uint64_t id() const { return state_->id(); }
    bool finished() const { return state_->finished(); }

    // From any thread: the outcome if the task has ended (it is handed out once), else pending, and
    // `wake` is called by the thread that ends the task. A later poll replaces the waker.
    Poll<Outcome> poll(Waker wake) { return state_->poll(std::move(wake)); }

    // From a task: waits for the outcome. The awaiting task resumes on its own executor.
    asio::awaitable<Outcome> join() {
        return asio::async_initiate<const asio::use_awaitable_t<>&, void(Outcome)>(
            [state = state_](auto handler) {
                using Handler = decltype(handler);
                auto executor = asio::prefer(asio::get_associated_executor(handler),
                                             asio::execution::outstanding_work.tracked);
                auto waiting = std::make_shared<std::optional<Handler>>(std::move(handler));
                auto resume = [executor, waiting](Outcome outcome) {
                    asio::post(executor, [waiting, value = std::move(outcome)]() mutable {
                        Handler resumeTask = std::move(**waiting);
                        waiting->reset();
                        std::move(resumeTask)(std::move(value));
                    });
                };
                // The ending thread calls the waker once the outcome is in place, so its poll is ready. It
                // is the state that calls it, so the state is alive then.
                Poll<Outcome> outcome = state->poll([raw = state.get(), resume] { resume(raw->poll(nullptr).take()); });
                if (outcome.isReady()) resume(outcome.take());
            },
            asio::use_awaitable);
    }

    // Lets the task run on without anyone waiting for it.
    void detach() {
        if (state_) state_->forgetWaker();
        state_.reset();
    }

private:
    std::shared_ptr<TaskState<T>> state_;
};

}  // namespace harmolade::engine
