/*
 * Decides when a poll's continuation runs. waitWith stores it unless a wake-up or a cancel came
 * first; wake and cancelScheduler take a stored one out again. Each changes the state under
 * schedulerMutex_ and unlocks before calling, because the continuation may re-enter or free the
 * future. Wake-ups go through HeldContinuations, which delays them while a poll is driving an
 * operation on the same thread.
 */
#include "sync-engine/bridge/BridgeFuture.h"

namespace harmolade::engine::bridge {

namespace {

// The innermost holder on this thread. Each holder remembers the one before it in outer_, so
// nested polls must end in reverse order.
thread_local HeldContinuations* heldOnThisThread = nullptr;

}  // namespace

HeldContinuations::HeldContinuations() : outer_(heldOnThisThread) { heldOnThisThread = this; }

HeldContinuations::~HeldContinuations() {
    // Restored first, so that what these continuations do (poll again, for one) behaves as anywhere.
    heldOnThisThread = outer_;
    if (first_) first_->continuation(first_->data, first_->pollCode);
    for (const Call& call : more_) call.continuation(call.data, call.pollCode);
}

void HeldContinuations::call(BridgeContinuation continuation, std::uint64_t data, std::int8_t pollCode) {
    HeldContinuations* held = heldOnThisThread;
    if (held == nullptr) {
        continuation(data, pollCode);
    } else if (!held->first_) {
        held->first_ = Call{continuation, data, pollCode};
    } else {
        held->more_.push_back(Call{continuation, data, pollCode});
    }
}

bool FutureScheduler::isCancelled() {
    const std::lock_guard lock(schedulerMutex_);
    return state_ == State::Cancelled;
}

void FutureScheduler::waitWith(BridgeContinuation continuation, std::uint64_t data) {
    std::unique_lock lock(schedulerMutex_);
    switch (state_) {
    case State::Empty:
        state_ = State::Stored;
        continuation_ = continuation;
        data_ = data;
        return;
    case State::Woken:
        // Uses up a wake-up that came between the operation's poll and this call. Without the
        // Woken state it would be lost and the application might never poll again.
        state_ = State::Empty;
        lock.unlock();
        continuation(data, POLL_MAYBE_READY);
        return;
    case State::Cancelled:
        lock.unlock();
        continuation(data, POLL_READY);
        return;
    case State::Stored: {
        // There is room for one continuation, so the replaced one is called rather than dropped,
        // which would leave its caller waiting.
        const BridgeContinuation earlier = std::exchange(continuation_, continuation);
        const std::uint64_t earlierData = std::exchange(data_, data);
        lock.unlock();
        earlier(earlierData, POLL_MAYBE_READY);
        return;
    }
    }
}

void FutureScheduler::cancelScheduler() {
    std::unique_lock lock(schedulerMutex_);
    const bool stored = state_ == State::Stored;
    // Final: no transition leaves Cancelled, so later wake-ups do nothing and later waits are
    // answered at once.
    state_ = State::Cancelled;
    if (!stored) return;
    const BridgeContinuation continuation = std::exchange(continuation_, nullptr);
    const std::uint64_t data = std::exchange(data_, 0);
    lock.unlock();
    continuation(data, POLL_READY);
}

void FutureScheduler::wake() {
    std::unique_lock lock(schedulerMutex_);
    switch (state_) {
    case State::Empty:
        state_ = State::Woken;
        return;
    case State::Stored: {
        state_ = State::Empty;
        const BridgeContinuation continuation = std::exchange(continuation_, nullptr);
        const std::uint64_t data = std::exchange(data_, 0);
        lock.unlock();
        HeldContinuations::call(continuation, data, POLL_MAYBE_READY);
        return;
    }
    // Repeated wake-ups before the next wait collapse into one.
    case State::Woken:
    case State::Cancelled:
        return;
    }
}

Waker FutureScheduler::waker() {
    return [future = Ref<FutureScheduler>::share(this)] { future->wake(); };
}

}  // namespace harmolade::engine::bridge
