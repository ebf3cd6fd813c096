#pragma once
// Text sizes of the chord views. There is no desktop-wide text size to follow, so the standard sizes
// stand in logical pixels and only the text scale of the chord views changes them.

#include <cmath>

namespace harmolade::chordViewSizes {

constexpr double kHeadline = 17;  // chord names in the grid and the lane
constexpr double kTitle2 = 22;    // the lane's current chord
constexpr double kCallout = 13;   // status texts

// A text scale the views can draw with: one that is not a positive number, as a damaged settings file
// may hold, counts as the standard 1; the rest is kept to 0.25…8, far beyond the offered steps.
inline double usableScale(double scale) {
    if (!std::isfinite(scale) || !(scale > 0)) return 1;
    return scale < 0.25 ? 0.25 : scale > 8 ? 8 : scale;
}

}  // namespace harmolade::chordViewSizes
