#pragma once
// The name of a string tuning, as the tuner and the track list show it.

#include <string>
#include <vector>

namespace harmolade {

// For MIDI notes, lowest-pitched string first. Six strings shifted alike from standard tuning by
// 0, +1, −1 or −2 half steps: "Standard tuning", "Half step up", "Half step down", "Whole step down";
// standard with the low string two half steps down: "Drop D". Anything else: the notes' letters
// joined by blanks ("F♯ B E A C♯ F♯", "E A D G"); nothing for no strings.
std::string tuningName(const std::vector<int>& notes);

}  // namespace harmolade
