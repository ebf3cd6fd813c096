#pragma once
// The engine's polled futures as QFutures. Every step runs on the global thread pool, never on the
// caller's thread: the future is created, polled with a continuation (stored before the poll so that
// an early callback finds it) until the engine says it is ready, then completed, lifted and freed on
// every path. Cancelling the returned QFuture changes nothing: the engine's work goes on and the call
// still completes and frees its future.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "sync-bridge/BridgeCall.h"
#include "sync-bridge/BridgeErrors.h"
#include "sync-bridge/EngineEntries.h"
#include "sync-bridge/HandleMap.h"

namespace harmolade::sync {

// Suspended calls by continuation handle; each is resumed with the engine's poll result.
HandleMap<std::function<void(int8_t)>>& continuationHandles();

// The continuation the bridge hands to every poll entry.
void resumeContinuation(uint64_t continuation, int8_t pollResult);

// Polls `future` until the engine reports it ready (poll result 0), then runs `whenReady` on the
// thread pool. Any other poll result means poll again, with a new continuation.
void pollUntilReady(uint64_t future, void (*poll)(uint64_t, BridgeContinuation, uint64_t), std::function<void()> whenReady);

// Completes a ready future and lifts its result; frees the future whatever happened.
template <class T, class Raw, class Lift>
BridgeResult<T> completeAndLift(DeclaredError declared, const FutureEntries<Raw>& kind, uint64_t future, const Lift& lift) {
    BridgeResult<T> result = asResult<T>([&]() -> T {
        if constexpr (std::is_void_v<Raw>) {
            callEngine(declared, [&](BridgeCallStatus* status) { kind.complete(future, status); });
            return lift();
        } else {
            const Raw raw = callEngine(declared, [&](BridgeCallStatus* status) { return kind.complete(future, status); });
            return lift(raw);
        }
    });
    kind.free(future);
    return result;
}

// Runs `create` (the rest of the call's preparation and the entry itself, returning the future handle)
// on the thread pool after the gate, then `finish(future)` once the future is ready.
template <class Create, class Finish>
void runOnPool(Create create, void (*poll)(uint64_t, BridgeContinuation, uint64_t), Finish finish) {
    QThreadPool::globalInstance()->start([create = std::move(create), poll, finish = std::move(finish)]() mutable {
        ensureBridgeInitialized();
        const uint64_t future = create();
        pollUntilReady(future, poll, [future, finish] { finish(future); });
    });
}

// An operation that declares SyncError: every failure reaches the caller in the result.
template <class T, class Raw, class Create, class Lift>
QFuture<BridgeResult<T>> callAsyncDeclared(FutureEntries<Raw> kind, Create create, Lift lift) {
    auto promise = std::make_shared<QPromise<BridgeResult<T>>>();
    QFuture<BridgeResult<T>> future = promise->future();
    promise->start();
    runOnPool(std::move(create), kind.poll, [promise, kind, lift](uint64_t handle) {
        promise->addResult(completeAndLift<T>(DeclaredError::SyncError, kind, handle, lift));
        promise->finish();
    });
    return future;
}

// An operation without a declared error: a failure ends the process.
template <class T, class Raw, class Create, class Lift>
QFuture<T> callAsync(FutureEntries<Raw> kind, Create create, Lift lift) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    runOnPool(std::move(create), kind.poll, [promise, kind, lift](uint64_t handle) {
        BridgeResult<T> result = completeAndLift<T>(DeclaredError::None, kind, handle, lift);
        if (!result.ok()) fatalBridgeError(describe(result.error()));
        if constexpr (!std::is_void_v<T>) promise->addResult(std::move(result).value());
        promise->finish();
    });
    return future;
}

}  // namespace harmolade::sync
