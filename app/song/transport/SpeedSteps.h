#pragma once
// Speed and pitch steps of the "[" "]" and "{" "}" keys.

#include <optional>
#include <vector>

namespace harmolade::speedSteps {

inline constexpr float kStep = 0.05F;
inline constexpr float kSlowest = 0.5F;
inline constexpr float kFastest = 1.0F;
inline constexpr int kLowestPitch = -6;
inline constexpr int kHighestPitch = 6;

// The player's rate one step (+1 or -1) faster or slower, on the grid of 5 % steps (halves away from
// zero), held within 50 %…100 %: 0.73 up gives 0.8, 0.52 down gives 0.5. Arithmetic in 32 bits.
float stepped(float rate, int direction);

// The video's rate moved one place along the rates its player offers; none when the current rate is
// not among them, the step leaves the list, or the rate there is not a positive number.
std::optional<float> steppedVideoRate(float rate, const std::vector<float>& offered, int direction);

// The transposition one half step up or down, held within -6…+6.
int steppedPitch(int semitones, int direction);

}  // namespace harmolade::speedSteps
