/*
 * Supplies the real clock behind the searches' time limits, as one instance shared by the whole
 * process.
 */
#include "shared/finding/SearchClock.h"

#include <condition_variable>
#include <mutex>

namespace harmolade {

namespace {

class SteadyClock final : public SearchClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    void sleep(std::chrono::milliseconds duration, std::stop_token wake) const override {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        // The predicate never holds, so a spurious wake-up goes back to waiting; a stop already
        // requested returns at once.
        woken.wait_for(lock, wake, duration, [] { return false; });
    }
};

}  // namespace

std::shared_ptr<const SearchClock> SearchClock::steady() {
    static const auto clock = std::make_shared<const SteadyClock>();
    return clock;
}

}  // namespace harmolade
