#pragma once
// Comparing string tunings: MIDI note numbers, highest string first.

#include <optional>
#include <vector>

namespace harmolade {

// a[i] − b[i] over the length of the shorter list.
std::vector<int> intDifferences(const std::vector<int>& a, const std::vector<int>& b);

// The half steps by which every string of `tuning` lies alike above (positive) or below the standard
// tuning of its string count (4 and 5 strings: bass; 6 and 7: guitar), when that shift is 1 to 6 half
// steps either way. None for other string counts, an unchanged or unevenly changed tuning, or a larger shift.
std::optional<int> uniformTuningOffset(const std::vector<int>& tuning);

}  // namespace harmolade
