#pragma once
// A closed range of bar numbers (counted from 0), as loops and tricky-spot offers hold them.

#include <compare>

namespace harmolade {

struct BarRange {
    int lower = 0;
    int upper = 0;

    // Shares at least one bar with first…last.
    bool overlaps(int first, int last) const { return first <= upper && last >= lower; }

    auto operator<=>(const BarRange&) const = default;
};

}  // namespace harmolade
