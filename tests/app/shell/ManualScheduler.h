#pragma once
// A Scheduler whose clock moves only when the test says so. `advance` runs every piece of work that
// falls due on the way, in order of due time (then of scheduling), with the clock set to its due time;
// work scheduled meanwhile runs too when it falls inside the step.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/shell/Scheduler.h"

namespace harmolade::test {

class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(Date start = Date::fromUnix(1'700'000'000)) : now_(start) {}

    Date now() const override { return now_; }

    void advance(std::chrono::milliseconds by);
    // Moves the wall clock without running anything (a clock change, not time passing).
    void setNow(Date date) { now_ = date; }

    // Pieces of work still waiting (not run, not cancelled, context alive).
    int pendingCount() const;
    // How long until the next waiting piece of work falls due; nothing when none waits.
    std::optional<std::chrono::milliseconds> nextDelay() const;
    // Runs everything that waits, however far off.
    void runAll();

protected:
    void arm(std::chrono::milliseconds delay, ScheduledWork work) override;

private:
    struct Waiting {
        std::chrono::milliseconds due;
        std::uint64_t order;
        ScheduledWork work;
    };

    Date now_;
    std::chrono::milliseconds elapsed_{0};
    std::uint64_t nextOrder_ = 0;
    std::vector<Waiting> waiting_;
};

}  // namespace harmolade::test
