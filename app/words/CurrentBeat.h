#pragma once
// The beat that sounds at a position counted in beats (ChordChart::beatPosition): none before the
// first beat (or for a NaN position), the last beat after the end.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace harmolade {

inline std::optional<int> currentBeat(double position, std::size_t beatCount) {
    if (!(position >= 0) || beatCount == 0) return std::nullopt;
    const double last = static_cast<double>(beatCount - 1);
    return static_cast<int>(std::min(std::floor(position), last));
}

}  // namespace harmolade
