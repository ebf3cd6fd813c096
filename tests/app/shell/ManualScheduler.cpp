/*
 * Keeps armed work with a due time on an elapsed counter that is separate from the wall clock, so
 * setNow changes what now() returns but not when work runs. Work fires only in advance, which
 * runAll repeats until nothing waits.
 */
#include "tests/app/shell/ManualScheduler.h"

#include <algorithm>
#include <optional>

namespace harmolade::test {

void ManualScheduler::arm(std::chrono::milliseconds delay, ScheduledWork work) {
    waiting_.push_back({elapsed_ + delay, nextOrder_++, std::move(work)});
}

void ManualScheduler::advance(std::chrono::milliseconds by) {
    const auto target = elapsed_ + by;
    for (;;) {
        // Repeated every round, as work just fired may have cancelled other work.
        std::erase_if(waiting_, [](const Waiting& w) { return !w.work.isPending(); });
        const auto next = std::min_element(waiting_.begin(), waiting_.end(), [](const Waiting& a, const Waiting& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == waiting_.end() || next->due > target) break;
        // Copied and erased before firing: the work may arm more, and a growing vector would
        // invalidate `next`.
        const Waiting due = *next;
        waiting_.erase(next);
        if (due.due > elapsed_) {
            now_ = Date{now_.sinceReferenceDate + std::chrono::duration<double>(due.due - elapsed_).count()};
            elapsed_ = due.due;
        }
        due.work.fire();
    }
    // Covers the rest of the step: advancing 5 s past work due at 3 s adds the last 2 s here.
    now_ = Date{now_.sinceReferenceDate + std::chrono::duration<double>(target - elapsed_).count()};
    elapsed_ = target;
}

int ManualScheduler::pendingCount() const {
    return static_cast<int>(std::count_if(waiting_.begin(), waiting_.end(), [](const Waiting& w) { return w.work.isPending(); }));
}

std::optional<std::chrono::milliseconds> ManualScheduler::nextDelay() const {
    std::optional<std::chrono::milliseconds> next;
    for (const Waiting& w : waiting_)
        if (w.work.isPending() && (!next || w.due < *next)) next = w.due;
    if (!next) return std::nullopt;
    return std::max(*next - elapsed_, std::chrono::milliseconds::zero());
}

void ManualScheduler::runAll() {
    while (const auto delay = nextDelay()) advance(*delay);
}

}  // namespace harmolade::test
