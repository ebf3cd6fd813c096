#pragma once
// A closed range of bar numbers (counted from 0), as loops and tricky-spot offers hold them.

#include <compare>
#include <cstdint>

namespace harmolade {

struct BarRange {
    int lower = 0;
    int upper = 0;

    // Shares at least one bar with first…last.
    bool overlaps(std::int64_t first, std::int64_t last) const { return first <= upper && last >= lower; }

    auto operator<=>(const BarRange&) const = default;
};

}  // namespace harmolade
