#pragma once
// An asynchronous operation as a caller outside the runtime drives it: polled from any thread (one poll
// at a time) with a waker until it gives its outcome. A poll advances the operation on the polling
// thread as far as it goes without waiting and returns; the waiting itself costs no thread. An uncaught
// failure of the engine's own code while polling (the runtime that cannot be built, for one) escapes the
// poll as an exception. Dropping the operation only stops waiting: a task it started runs to its end.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "sync-engine/runtime/Poll.h"

namespace harmolade::engine {

template <class T>
class PendingOperation {
public:
    virtual ~PendingOperation() = default;

    // The outcome once there is one (it is handed out once; poll no more after it); else pending, and
    // `wake` is kept, replacing the waker of an earlier poll, until polling again may get further.
    virtual Poll<T> poll(const Waker& wake) = 0;
};

// An operation that had its outcome before it started, such as an argument turned away.
template <class T>
class ReadyOperation final : public PendingOperation<T> {
public:
    explicit ReadyOperation(T value) : value_(std::move(value)) {}
    Poll<T> poll(const Waker&) override { return Poll<T>::ready(std::move(value_)); }

private:
    T value_;
};

template <>
class ReadyOperation<void> final : public PendingOperation<void> {
public:
    Poll<void> poll(const Waker&) override { return Poll<void>::ready(); }
};

template <class T>
std::unique_ptr<PendingOperation<T>> readyOperation(T value) {
    return std::make_unique<ReadyOperation<T>>(std::move(value));
}

// Nothing happens until the first poll, which runs `begin` on the polling thread (argument tests,
// spawning the work) and goes on with the operation `begin` returns.
template <class T, class Begin>
class DeferredOperation final : public PendingOperation<T> {
public:
    explicit DeferredOperation(Begin begin) : begin_(std::move(begin)) {}

    Poll<T> poll(const Waker& wake) override {
        if (!started_) {
            started_ = (*begin_)();
            begin_.reset();  // what it captured is not needed any more
        }
        return started_->poll(wake);
    }

private:
    std::optional<Begin> begin_;
    std::unique_ptr<PendingOperation<T>> started_;
};

template <class T, class Begin>
    requires std::is_same_v<std::invoke_result_t<Begin&>, std::unique_ptr<PendingOperation<T>>>
std::unique_ptr<PendingOperation<T>> onFirstPoll(Begin begin) {
    return std::make_unique<DeferredOperation<T, Begin>>(std::move(begin));
}

// The outcome of `inner`, turned by `map` once it is there.
template <class From, class Map>
class MappedOperation final : public PendingOperation<std::invoke_result_t<Map&, From>> {
public:
    using To = std::invoke_result_t<Map&, From>;

    MappedOperation(std::unique_ptr<PendingOperation<From>> inner, Map map)
        : inner_(std::move(inner)), map_(std::move(map)) {}

    Poll<To> poll(const Waker& wake) override {
        Poll<From> outcome = inner_->poll(wake);
        if (!outcome.isReady()) return Poll<To>::pending();
        return Poll<To>::ready(map_(outcome.take()));
    }

private:
    std::unique_ptr<PendingOperation<From>> inner_;
    Map map_;
};

template <class From, class Map>
std::unique_ptr<PendingOperation<std::invoke_result_t<Map&, From>>> mapOutcome(
    std::unique_ptr<PendingOperation<From>> inner, Map map) {
    return std::make_unique<MappedOperation<From, Map>>(std::move(inner), std::move(map));
}

}  // namespace harmolade::engine
