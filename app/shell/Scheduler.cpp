#include "app/shell/Scheduler.h"

#include <QPromise>
#include <QTimer>

namespace harmolade {

void ScheduledWork::cancel() {
    if (!state_) return;
    state_->done = true;
    state_->work = nullptr;
}

bool ScheduledWork::isPending() const {
    return state_ && !state_->done && (!state_->hasContext || state_->context);
}

void ScheduledWork::fire() const {
    if (!isPending()) return;
    state_->done = true;
    auto work = std::move(state_->work);
    state_->work = nullptr;
    if (work) work();
}

ScheduledWork Scheduler::singleShot(std::chrono::milliseconds delay, const QObject* context, std::function<void()> work) {
    auto state = std::make_shared<ScheduledWork::State>();
    state->work = std::move(work);
    state->context = context;
    state->hasContext = context != nullptr;
    ScheduledWork handle(std::move(state));
    arm(delay < std::chrono::milliseconds::zero() ? std::chrono::milliseconds::zero() : delay, handle);
    return handle;
}

QFuture<void> Scheduler::sleep(std::chrono::milliseconds delay) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // An unfinished promise cancels its future when the last copy goes, with the scheduler's timers.
    singleShot(delay, nullptr, [promise] { promise->finish(); });
    return future;
}

QtScheduler::QtScheduler() : timers_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

Date QtScheduler::now() const { return Date::now(); }

void QtScheduler::arm(std::chrono::milliseconds delay, ScheduledWork work) {
    // A timer of our own rather than QTimer::singleShot, whose hidden timer (and the work it holds)
    // would outlive the scheduler until it fires.
    auto* timer = new QTimer(timers_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, work] {
        timer->deleteLater();
        work.fire();
    });
    timer->start(delay);
}

}  // namespace harmolade
