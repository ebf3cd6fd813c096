#pragma once
// An operation of the shape the bridge's futures drive (poll with a waker: pending, or an outcome),
// played from a script: the test decides what each poll answers and when the waker is called. The
// script outlives the operation, so a test can call the waker after the future dropped the operation.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "sync-engine/runtime/PendingOperation.h"
#include "sync-engine/runtime/Poll.h"

namespace harmolade::engine::test {

template <class R>
class Script {
public:
    // What the next polls answer: pending until this is set; it may throw.
    void answer(std::function<Poll<R>()> next) {
        const std::lock_guard lock(mutex_);
        answer_ = std::move(next);
    }
    // The next poll calls its waker itself, before it answers.
    void wakeDuringNextPoll() {
        const std::lock_guard lock(mutex_);
        wakeDuringPoll_ = true;
    }
    // Calls the waker of the latest poll, if there was one.
    void wake() {
        Waker waker;
        {
            const std::lock_guard lock(mutex_);
            waker = waker_;
        }
        if (waker) waker();
    }
    // Lets go of the latest waker (and the reference to the future it holds).
    void forgetWaker() {
        Waker waker;
        const std::lock_guard lock(mutex_);
        std::swap(waker, waker_);
    }
    int polls() {
        const std::lock_guard lock(mutex_);
        return polls_;
    }
    // Called when the operation is dropped.
    std::function<void()> onDrop;

private:
    template <class>
    friend class ScriptedOperation;

    Poll<R> poll(const Waker& wake) {
        std::function<Poll<R>()> next;
        bool wakeNow = false;
        {
            const std::lock_guard lock(mutex_);
            ++polls_;
            waker_ = wake;
            next = answer_;
            wakeNow = std::exchange(wakeDuringPoll_, false);
        }
        if (wakeNow) wake();
        if (next) return next();
        return Poll<R>::pending();
    }

    std::mutex mutex_;
    std::function<Poll<R>()> answer_;
    Waker waker_;
    bool wakeDuringPoll_ = false;
    int polls_ = 0;
};

template <class R>
class ScriptedOperation final : public PendingOperation<R> {
public:
    explicit ScriptedOperation(std::shared_ptr<Script<R>> script) : script_(std::move(script)) {}
    ~ScriptedOperation() override {
        if (script_->onDrop) script_->onDrop();
    }
    Poll<R> poll(const Waker& wake) override { return script_->poll(wake); }

private:
    std::shared_ptr<Script<R>> script_;
};

template <class R>
std::unique_ptr<PendingOperation<R>> scripted(std::shared_ptr<Script<R>> script) {
    return std::make_unique<ScriptedOperation<R>>(std::move(script));
}

}  // namespace harmolade::engine::test
