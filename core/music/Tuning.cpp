/*
 * Finds out whether a tuning is the standard one for its string count with all strings moved
 * equally. The count picks the reference list, the two are subtracted string by string, and the
 * first difference is the shift the others must match.
 */
#include "core/music/Tuning.h"

#include <algorithm>
#include <cstdlib>

namespace harmolade {

namespace {

const std::vector<int>* standardTuning(std::size_t strings) {
    static const std::vector<int> bass4 = {43, 38, 33, 28};
    static const std::vector<int> bass5 = {43, 38, 33, 28, 23};
    static const std::vector<int> guitar6 = {64, 59, 55, 50, 45, 40};
    static const std::vector<int> guitar7 = {64, 59, 55, 50, 45, 40, 35};
    switch (strings) {
    case 4: return &bass4;
    case 5: return &bass5;
    case 6: return &guitar6;
    case 7: return &guitar7;
    default: return nullptr;
    }
}

}  // namespace

std::vector<int> intDifferences(const std::vector<int>& a, const std::vector<int>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<int> differences(n);
    for (std::size_t i = 0; i < n; ++i) differences[i] = a[i] - b[i];
    return differences;
}

std::optional<int> uniformTuningOffset(const std::vector<int>& tuning) {
    const std::vector<int>* standard = standardTuning(tuning.size());
    if (!standard) return std::nullopt;
    const std::vector<int> differences = intDifferences(tuning, *standard);
    // There is a first element: the lists have equal length, between 4 and 7.
    const int shift = differences.front();
    // {62, 57, 53, 48, 43, 38} differs by -2 throughout and gives -2; lowering only the last
    // string leaves the first difference 0 and gives none.
    if (shift == 0 || std::abs(shift) > 6) return std::nullopt;
    if (!std::all_of(differences.begin(), differences.end(), [shift](int d) { return d == shift; })) return std::nullopt;
    return shift;
}

}  // namespace harmolade
