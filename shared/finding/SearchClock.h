#pragma once
// The time seam of the searches that bound their own time: a monotonic clock and a sleep that can be
// cut short. Tests hand in their own clock.

#include <chrono>
#include <memory>
#include <stop_token>

namespace harmolade {

class SearchClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~SearchClock() = default;

    virtual TimePoint now() const = 0;
    // Blocks the calling thread until `duration` has passed or `wake` is requested.
    virtual void sleep(std::chrono::milliseconds duration, std::stop_token wake) const = 0;

    // The system's monotonic clock.
    static std::shared_ptr<const SearchClock> steady();
};

}  // namespace harmolade
