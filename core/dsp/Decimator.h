#pragma once
// Fixed 2:1 decimator (44,100 Hz to 22,050 Hz): a 349-tap linear-phase Kaiser-windowed low-pass
// with its cut-off at 0.47825 of the input's Nyquist frequency, then every second sample.

#include <array>
#include <span>
#include <stop_token>
#include <vector>

namespace harmolade::Decimator {

inline constexpr int tapCount = 349;

// Built once on first use (safe under concurrent first use), read-only afterwards; they sum to 1.
const std::array<float, tapCount>& taps();

// Output sample n is centred on input sample 2n (no delay), with zeros standing in beyond both
// ends; ceil(count / 2) samples out, none for an empty input. Keeps no state. Asked through `stop`, it
// ends at its next block with the rest of its output left at zero: the caller asks the token.
std::vector<float> decimate(std::span<const float> samples, std::stop_token stop = {});

}  // namespace harmolade::Decimator
