/*
 * Names a tuning by comparing it with the six-string standard, and falls back to the letters of
 * its notes in the order given. Lists here start with the lowest string, the reverse of what
 * uniformTuningOffset compares against.
 */
#include "core/music/TuningName.h"

#include <algorithm>
#include <optional>

#include "core/music/NoteLetters.h"
#include "core/music/Tuning.h"

namespace harmolade {

namespace {

const std::vector<int> kStandardLowFirst = {40, 45, 50, 55, 59, 64};

std::optional<std::string> namedSixString(const std::vector<int>& notes) {
    // Needed before the subtraction, which would cut a longer list to six entries and ignore the
    // rest.
    if (notes.size() != kStandardLowFirst.size()) return std::nullopt;
    const std::vector<int> differences = intDifferences(notes, kStandardLowFirst);
    const int first = differences.front();
    const bool alike = std::all_of(differences.begin(), differences.end(), [first](int d) { return d == first; });
    if (alike) {
        switch (first) {
        case 0: return "Standard tuning";
        case 1: return "Half step up";
        case -1: return "Half step down";
        case -2: return "Whole step down";
        default: break;
        }
    }
    // {38, 45, 50, 55, 59, 64} gives the differences -2, 0, 0, 0, 0, 0.
    if (first == -2 && std::all_of(differences.begin() + 1, differences.end(), [](int d) { return d == 0; }))
        return "Drop D";
    return std::nullopt;
}

}  // namespace

std::string tuningName(const std::vector<int>& notes) {
    if (auto named = namedSixString(notes)) return *named;
    std::string letters;
    for (int note : notes) {
        if (!letters.empty()) letters += ' ';
        letters += noteLetters(note);
    }
    return letters;
}

}  // namespace harmolade
