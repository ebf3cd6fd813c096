#pragma once
// Runs one piece of work after a quiet period; starting again drops the waiting work and restarts
// the period. Runs on a Scheduler, so tests move a manual clock instead of waiting. Main thread.

#include <chrono>
#include <functional>

#include "app/shell/Scheduler.h"

namespace harmolade {

class DebounceTimer {
public:
    explicit DebounceTimer(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~DebounceTimer() { cancel(); }
    DebounceTimer(const DebounceTimer&) = delete;
    DebounceTimer& operator=(const DebounceTimer&) = delete;

    void restart(std::chrono::milliseconds delay, std::function<void()> work) {
        waiting_.cancel();
        waiting_ = scheduler_.singleShot(delay, nullptr, std::move(work));
    }

    void cancel() { waiting_.cancel(); }
    bool isWaiting() const { return waiting_.isPending(); }

private:
    Scheduler& scheduler_;
    ScheduledWork waiting_;
};

}  // namespace harmolade
