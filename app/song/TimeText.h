#pragma once
// A recording time as the position bar, the player controls and the sync editor show it.

#include <QString>

namespace harmolade {

// Whole minutes and two-digit seconds of the time cut toward zero: 65.9 → "1:05", 3600 → "60:00",
// −65.9 → "-1:05". Not a number, infinite, or 2^53 s and beyond (either way) → "0:00".
QString timeText(double seconds);

}  // namespace harmolade
