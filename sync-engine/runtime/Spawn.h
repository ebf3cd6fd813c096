#pragma once
// Handing work to the engine runtime. A task is an Asio coroutine run by the two workers; it may resume
// on either after each wait, but never runs on two at once. A blocking job is a plain function run on
// the blocking pool. Both are numbered from the one task counter, both end with a value or with the
// task-failure text of an uncaught exception, and neither is ever stopped by the engine: dropping the
// join handle only stops waiting.
//
// Inside coroutines, keep awaited expressions free of temporaries with destructors (GCC 12 mishandles
// them): name the handle and the callable first, then `co_await handle.join()`.

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/runtime/EngineRuntime.h"
#include "sync-engine/runtime/JoinHandle.h"
#include "sync-engine/runtime/TaskFailure.h"

namespace harmolade::engine {

namespace detail {

template <class T>
asio::awaitable<void> runTask(std::shared_ptr<TaskState<T>> state, asio::awaitable<T> work) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(work);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) state->succeed();
    } else {
        std::optional<T> value;
        try {
            T result = co_await std::move(work);
            value.emplace(std::move(result));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) state->succeed(std::move(*value));
    }
    if (failure) state->fail(taskFailureText(state->id(), exceptionText(failure)));
}

}  // namespace detail

// Spawns `work` as a task on `executor` (a strand of the runtime, for example).
template <class T, class Executor>
JoinHandle<T> spawn(const Executor& executor, asio::awaitable<T> work) {
    auto state = std::make_shared<TaskState<T>>(nextTaskId());
    asio::co_spawn(executor, detail::runTask(state, std::move(work)), asio::detached);
    return JoinHandle<T>(std::move(state));
}

// Spawns `work` as a task on the engine runtime, building the runtime if this is its first use (which
// may throw "a runtime: …").
template <class T>
JoinHandle<T> spawn(asio::awaitable<T> work) {
    EngineRuntime& runtime = engine_runtime();
    return spawn(runtime.executor(), std::move(work));
}

// Runs `function` on the runtime's blocking pool; never on a worker.
template <class F>
    requires std::invocable<std::decay_t<F>&>
auto spawnBlocking(F&& function) {
    using Function = std::decay_t<F>;
    using T = std::invoke_result_t<Function&>;
    EngineRuntime& runtime = engine_runtime();
    auto state = std::make_shared<TaskState<T>>(nextTaskId());
    runtime.blockingPool().submit([state, job = Function(std::forward<F>(function))]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                job();
                state->succeed();
            } else {
                state->succeed(job());
            }
            return;
        } catch (...) {
            state->fail(taskFailureText(state->id(), exceptionText(std::current_exception())));
        }
    });
    return JoinHandle<T>(std::move(state));
}

// The text every file-system call of the engine gives when its blocking job fails instead of returning.
inline constexpr char BACKGROUND_TASK_FAILED[] = "background task failed";

// A file-system call on the blocking pool: `call` returns Expected<V, SyncError> (its OS errors), and a
// job that fails instead of returning gives Failed "background task failed", like any other file error.
template <class F>
auto runFileJob(const F& call) -> asio::awaitable<std::invoke_result_t<const F&>> {
    using Result = std::invoke_result_t<const F&>;
    auto job = spawnBlocking(call);
    auto joined = co_await job.join();
    if (!joined) co_return Result(unexpected(SyncError::failed(BACKGROUND_TASK_FAILED)));
    co_return std::move(joined).value();
}

}  // namespace harmolade::engine
