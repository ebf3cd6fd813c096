/*
 * Stateless arithmetic that moves a rate or a transposition by one step, clamping at the ends or,
 * for video rates, giving none.
 */
#include "app/song/transport/SpeedSteps.h"

#include <algorithm>
#include <cmath>

namespace harmolade::speedSteps {

float stepped(float rate, int direction) {
    const float moved = rate + static_cast<float>(direction) * kStep;
    const float onGrid = std::round(moved * 20.0F) / 20.0F;
    // std::clamp would let NaN through, because comparisons with it are false.
    if (std::isnan(onGrid)) return kFastest;
    return std::clamp(onGrid, kSlowest, kFastest);
}

std::optional<float> steppedVideoRate(float rate, const std::vector<float>& offered, int direction) {
    // The match is exact, so a rate off by one bit finds nothing.
    const auto at = std::find(offered.begin(), offered.end(), rate);
    if (at == offered.end()) return std::nullopt;
    // Signed, so a step down from index 0 gives -1 instead of wrapping.
    const auto index = static_cast<long>(at - offered.begin()) + direction;
    if (index < 0 || index >= static_cast<long>(offered.size())) return std::nullopt;
    const float next = offered[static_cast<std::size_t>(index)];
    if (!std::isfinite(next) || !(next > 0)) return std::nullopt;
    return next;
}

int steppedPitch(int semitones, int direction) {
    return std::clamp(semitones + direction, kLowestPitch, kHighestPitch);
}

}  // namespace harmolade::speedSteps
