#pragma once
// The note last clicked in the tab.

#include <optional>
#include <vector>

#include "core/JsonCoding.h"

namespace harmolade {

struct PickedNote {
    int string = 0;               // as the page counts strings: 1 is the lowest
    int fret = 0;
    int pitch = 0;                // MIDI note
    std::vector<int> tuning;      // MIDI notes of the track's strings, highest first
    int bar = 0;                  // 0-based
    std::optional<double> tabTime;  // seconds
    std::vector<int> otherStrings;  // the strings of the other notes sounding with it

    bool operator==(const PickedNote&) const = default;

    // A "note" message; none when "string", "fret", "pitch" or "tuning" is missing or of another kind.
    static std::optional<PickedNote> fromPage(const json::Json& message);
};

}  // namespace harmolade
