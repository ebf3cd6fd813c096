#pragma once
// The application's one seam for time: the current time, single-shot timers and sleeps, all on the
// main thread. Code that waits, debounces, polls or times out takes a Scheduler and its durations as
// parameters; tests hand it a manual scheduler (tests/app/shell/ManualScheduler.h) and move its clock
// instead of sleeping. QtScheduler is the real one.

#include <chrono>
#include <functional>
#include <memory>

#include <QFuture>
#include <QObject>
#include <QPointer>

#include "core/Date.h"

namespace harmolade {

// A handle on work given to Scheduler::singleShot. Copies share the work; dropping every handle does
// not cancel it.
class ScheduledWork {
public:
    ScheduledWork() = default;

    // The work will not run. Harmless when it already ran or was cancelled.
    void cancel();
    // Neither run nor cancelled yet, and its context (if it had one) still lives.
    bool isPending() const;

    // For Scheduler implementations: runs the work once if it is still pending.
    void fire() const;

private:
    friend class Scheduler;
    struct State {
        std::function<void()> work;
        QPointer<const QObject> context;
        bool hasContext = false;
        bool done = false;
    };
    explicit ScheduledWork(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // The wall-clock time.
    virtual Date now() const = 0;

    // Runs `work` once on the main thread after `delay`, unless it is cancelled first or `context`
    // (when given) is destroyed first.
    ScheduledWork singleShot(std::chrono::milliseconds delay, const QObject* context, std::function<void()> work);

    // A future that finishes after `delay`; continue with `.then(context, …)`. Canceled when the
    // scheduler goes away first.
    QFuture<void> sleep(std::chrono::milliseconds delay);

protected:
    // Calls `work.fire()` on the main thread once `delay` has passed.
    virtual void arm(std::chrono::milliseconds delay, ScheduledWork work) = 0;
};

// Timers of the main thread's event loop and the system clock.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    Date now() const override;

protected:
    void arm(std::chrono::milliseconds delay, ScheduledWork work) override;

private:
    // Owns the waiting timers, so none fires after the scheduler is gone.
    std::unique_ptr<QObject> timers_;
};

}  // namespace harmolade
