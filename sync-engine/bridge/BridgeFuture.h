#pragma once
// A future: the engine object through which the application drives one asynchronous operation. The
// application polls it with a continuation, completes it once the continuation says it is ready, and
// frees it once.
//
// It holds the scheduler state under one lock (empty; woken: a wake-up came while no continuation was
// stored; cancelled; or stored: a continuation and its data word), the operation under a second lock
// until it finishes or is dropped, and the result slot (nothing yet, a value, or a failure) with the
// operation. No lock is held while a continuation runs, so a continuation may poll, complete or free
// its own future; the two locks are never held together.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/bridge/CallFailure.h"
#include "sync-engine/bridge/Calls.h"
#include "sync-engine/bridge/CountedObject.h"
#include "sync-engine/bridge/harmolade_sync.h"
#include "sync-engine/runtime/PendingOperation.h"
#include "sync-engine/runtime/Poll.h"

namespace harmolade::engine::bridge {

// What a finished operation leaves in the result slot.
template <class V>
using FutureOutcome = std::variant<V, CallFailure>;

// While one lives on a thread, continuations that a wake-up on that thread would call are kept, and
// called when it ends. A poll holds one while it drives the operation, since an operation may wake a
// future from inside its own poll, with that future's operation lock held.
class HeldContinuations {
public:
    HeldContinuations();
    HeldContinuations(const HeldContinuations&) = delete;
    HeldContinuations& operator=(const HeldContinuations&) = delete;
    ~HeldContinuations();

    // Calls the continuation now, or keeps it when a HeldContinuations lives on this thread.
    static void call(BridgeContinuation continuation, std::uint64_t data, std::int8_t pollCode);

private:
    struct Call {
        BridgeContinuation continuation;
        std::uint64_t data;
        std::int8_t pollCode;
    };
    HeldContinuations* outer_;
    std::optional<Call> first_;  // one is the common case: no allocation for it
    std::vector<Call> more_;
};

// The scheduler half of a future, the same for every result kind.
class FutureScheduler : public CountedObject {
protected:
    bool isCancelled();
    // A poll that did not finish the operation: stores the continuation, or calls it at once when a
    // wake-up already came (1) or the future was cancelled (0); a continuation stored before is called
    // with 1.
    void waitWith(BridgeContinuation continuation, std::uint64_t data);
    // Marks the future cancelled and calls a stored continuation with 0.
    void cancelScheduler();
    // A wake-up bound to this future. It holds a reference of its own, so a wake-up that comes after
    // the future was freed finds it still there, cancelled, and does nothing.
    Waker waker();

private:
    void wake();

    enum class State { Empty, Woken, Cancelled, Stored };
    std::mutex schedulerMutex_;
    State state_ = State::Empty;
    BridgeContinuation continuation_ = nullptr;
    std::uint64_t data_ = 0;
};

// V: int8_t, OwnedBuffer, Ref<CountedObject> or std::monostate, the kinds of Calls.h.
template <class V>
class BridgeFuture final : public FutureScheduler {
public:
    using Outcome = FutureOutcome<V>;
    using Operation = PendingOperation<Outcome>;

    explicit BridgeFuture(std::unique_ptr<Operation> operation) : operation_(std::move(operation)) {}

    void poll(BridgeContinuation continuation, std::uint64_t data) {
        const Ref<BridgeFuture> hold = Ref<BridgeFuture>::share(this);
        if (isCancelled()) {
            continuation(data, POLL_READY);
            return;
        }
        bool finished = false;
        std::unique_ptr<Operation> ended;  // dropped without a lock
        {
            const HeldContinuations held;
            const std::lock_guard lock(operationMutex_);
            if (result_ || !operation_) {
                finished = true;
            } else {
                try {
                    Poll<Outcome> outcome = operation_->poll(waker());
                    if (outcome.isReady()) {
                        result_.emplace(outcome.take());
                        finished = true;
                    }
                } catch (...) {
                    result_.emplace(CallFailure::ofCurrentException());
                    finished = true;
                }
                if (finished) ended = std::move(operation_);
            }
        }
        ended.reset();
        if (finished) continuation(data, POLL_READY);
        else waitWith(continuation, data);
    }

    CValue<V> complete(BridgeCallStatus* status) {
        const Ref<BridgeFuture> hold = Ref<BridgeFuture>::share(this);
        std::optional<Outcome> taken;
        std::unique_ptr<Operation> dropped;
        {
            const std::lock_guard lock(operationMutex_);
            taken = std::exchange(result_, std::nullopt);
            dropped = std::move(operation_);
        }
        dropped.reset();
        if (!taken) {
            status->code = CALL_CANCELLED;
            return zeroValue<V>();
        }
        if (auto* failure = std::get_if<CallFailure>(&*taken)) {
            std::move(*failure).reportTo(status);
            return zeroValue<V>();
        }
        return handOver(std::get<V>(std::move(*taken)));
    }

    void cancel() {
        const Ref<BridgeFuture> hold = Ref<BridgeFuture>::share(this);
        cancelScheduler();
    }

    // As cancel, then drops the operation and the result, then gives back the caller's reference.
    void free() {
        cancelScheduler();
        std::unique_ptr<Operation> dropped;
        std::optional<Outcome> discarded;
        {
            const std::lock_guard lock(operationMutex_);
            dropped = std::move(operation_);
            discarded = std::exchange(result_, std::nullopt);
        }
        dropped.reset();
        discarded.reset();
        release();
    }

private:
    std::mutex operationMutex_;
    std::unique_ptr<Operation> operation_;
    std::optional<Outcome> result_;
};

template <class V>
BridgeFuture<V>* futureOf(std::uint64_t handle) {
    return static_cast<BridgeFuture<V>*>(objectOf(handle));
}

namespace detail {

// Turns an engine operation's outcome into the future's: the value lowered to its kind, the declared
// error encoded, code 2 for a value that cannot be lowered.
template <class R>
class LoweringOperation final : public PendingOperation<FutureOutcome<Lowered<ValueOf<R>>>> {
public:
    using V = Lowered<ValueOf<R>>;
    using Outcome = FutureOutcome<V>;

    explicit LoweringOperation(std::unique_ptr<PendingOperation<R>> inner) : inner_(std::move(inner)) {}

    Poll<Outcome> poll(const Waker& wake) override {
        Poll<R> outcome = inner_->poll(wake);
        if (!outcome.isReady()) return Poll<Outcome>::pending();
        if constexpr (std::is_void_v<R>) {
            outcome.take();
            return Poll<Outcome>::ready(Outcome(std::in_place_index<0>));
        } else if constexpr (IsSyncResult<R>::value) {
            R result = outcome.take();
            if (!result) return Poll<Outcome>::ready(Outcome(CallFailure::declared(result.error())));
            if constexpr (std::is_void_v<ValueOf<R>>) return Poll<Outcome>::ready(Outcome(std::in_place_index<0>));
            else return Poll<Outcome>::ready(Outcome(std::in_place_index<0>, lowerResult(std::move(result).value())));
        } else {
            return Poll<Outcome>::ready(Outcome(std::in_place_index<0>, lowerResult(outcome.take())));
        }
    }

private:
    std::unique_ptr<PendingOperation<R>> inner_;
};

}  // namespace detail

// The kind of future that an operation giving R makes (R is a value, nothing, or Expected<…, SyncError>).
template <class R>
using FutureFor = BridgeFuture<Lowered<ValueOf<R>>>;

// A new future running `operation`, with one reference, for the application; the operation is first
// polled when the application first polls.
template <class R>
std::uint64_t startFuture(std::unique_ptr<PendingOperation<R>> operation) {
    auto lowering = std::make_unique<detail::LoweringOperation<R>>(std::move(operation));
    return handleOf(makeCounted<FutureFor<R>>(std::move(lowering)).release());
}

// A future of kind V that finishes, when first polled, with code 2 and `text`: an asynchronous entry
// whose argument could not be read.
template <class V>
std::uint64_t startFailedFuture(CallFailure failure) {
    auto failed = readyOperation(FutureOutcome<V>(std::move(failure)));
    return handleOf(makeCounted<BridgeFuture<V>>(std::move(failed)).release());
}

template <class V>
std::uint64_t startFailedFuture(std::string_view text) {
    return startFailedFuture<V>(CallFailure::unexpected(text));
}

// An asynchronous entry: `begin` reads the arguments and returns the engine operation; a failure of its
// own (an argument that cannot be read) makes a future that finishes with code 2 and that text.
template <class R, class Begin>
std::uint64_t asyncEntry(Begin begin) {
    try {
        return startFuture<R>(begin());
    } catch (...) {
        return startFailedFuture<Lowered<ValueOf<R>>>(CallFailure::ofCurrentException());
    }
}

}  // namespace harmolade::engine::bridge
