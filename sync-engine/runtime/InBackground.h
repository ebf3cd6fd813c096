#pragma once
// The waiting step of the node's asynchronous operations: the operation's work runs as a task on the
// engine runtime, and the caller polls for the task's outcome. How a task that failed instead of
// finishing is reported depends on the operation: operations with a declared error give Failed with the
// task-failure text (in_background); the others give a neutral value, false or none, or simply return
// (inBackgroundOr).

#include <memory>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/runtime/JoinHandle.h"
#include "sync-engine/runtime/PendingOperation.h"
#include "sync-engine/runtime/Spawn.h"

namespace harmolade::engine {

namespace detail {

template <class T>
class FailedTaskAsSyncError final : public PendingOperation<Expected<T, SyncError>> {
public:
    explicit FailedTaskAsSyncError(JoinHandle<Expected<T, SyncError>> task) : task_(std::move(task)) {}

    Poll<Expected<T, SyncError>> poll(const Waker& wake) override {
        auto outcome = task_.poll(wake);
        if (!outcome.isReady()) return Poll<Expected<T, SyncError>>::pending();
        auto joined = outcome.take();
        if (!joined) return Poll<Expected<T, SyncError>>::ready(unexpected(SyncError::failed(std::move(joined).error())));
        return Poll<Expected<T, SyncError>>::ready(std::move(joined).value());
    }

private:
    JoinHandle<Expected<T, SyncError>> task_;
};

template <class T>
class FailedTaskAsFallback final : public PendingOperation<T> {
public:
    FailedTaskAsFallback(JoinHandle<T> task, T fallback) : task_(std::move(task)), fallback_(std::move(fallback)) {}

    Poll<T> poll(const Waker& wake) override {
        auto outcome = task_.poll(wake);
        if (!outcome.isReady()) return Poll<T>::pending();
        auto joined = outcome.take();
        return Poll<T>::ready(joined ? std::move(joined).value() : std::move(fallback_));
    }

private:
    JoinHandle<T> task_;
    T fallback_;
};

class FailedTaskIgnored final : public PendingOperation<void> {
public:
    explicit FailedTaskIgnored(JoinHandle<void> task) : task_(std::move(task)) {}

    Poll<void> poll(const Waker& wake) override {
        auto outcome = task_.poll(wake);
        if (!outcome.isReady()) return Poll<void>::pending();
        (void)outcome.take();  // a failure is ignored
        return Poll<void>::ready();
    }

private:
    JoinHandle<void> task_;
};

}  // namespace detail

// Waits for a spawned task: its result unchanged, or Failed with the task-failure text.
template <class T>
std::unique_ptr<PendingOperation<Expected<T, SyncError>>> in_background(JoinHandle<Expected<T, SyncError>> task) {
    return std::make_unique<detail::FailedTaskAsSyncError<T>>(std::move(task));
}

// Spawns `work` on the engine runtime (building it on first use) and waits for it as above.
template <class T>
std::unique_ptr<PendingOperation<Expected<T, SyncError>>> in_background(asio::awaitable<Expected<T, SyncError>> work) {
    return in_background(spawn(std::move(work)));
}

// Waits for a spawned task: its value, or `fallback` when the task failed.
template <class T>
std::unique_ptr<PendingOperation<T>> inBackgroundOr(JoinHandle<T> task, std::type_identity_t<T> fallback) {
    return std::make_unique<detail::FailedTaskAsFallback<T>>(std::move(task), std::move(fallback));
}

template <class T>
std::unique_ptr<PendingOperation<T>> inBackgroundOr(asio::awaitable<T> work, std::type_identity_t<T> fallback) {
    return inBackgroundOr(spawn(std::move(work)), std::move(fallback));
}

// Waits for a spawned task that yields nothing; a failed task ends the wait normally too.
inline std::unique_ptr<PendingOperation<void>> inBackgroundOr(JoinHandle<void> task) {
    return std::make_unique<detail::FailedTaskIgnored>(std::move(task));
}

inline std::unique_ptr<PendingOperation<void>> inBackgroundOr(asio::awaitable<void> work) {
    return inBackgroundOr(spawn(std::move(work)));
}

}  // namespace harmolade::engine
