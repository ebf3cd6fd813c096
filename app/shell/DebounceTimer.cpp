/*
 * Runs the last work given to restart() once its delay has passed without another restart().
 */
#include "app/shell/DebounceTimer.h"

namespace harmolade {

QtDebounceTimer::QtDebounceTimer() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        // work_ is emptied before the call, so the work may call restart() itself.
        auto work = std::move(work_);
        work_ = nullptr;
        if (work) work();
    });
}

void QtDebounceTimer::restart(std::chrono::milliseconds delay, std::function<void()> work) {
    work_ = std::move(work);
    timer_.start(delay);
}

}  // namespace harmolade
