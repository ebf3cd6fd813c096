#pragma once
// How far a separation is: segments done of segments in all.

#include <cstdint>

namespace harmolade {

struct SeparationProgress {
    std::int64_t completedChunks = 0;
    std::int64_t totalChunks = 0;

    // 1 when there is nothing to do.
    double fraction() const {
        return totalChunks == 0 ? 1.0 : static_cast<double>(completedChunks) / static_cast<double>(totalChunks);
    }

    bool operator==(const SeparationProgress&) const = default;
};

}  // namespace harmolade
