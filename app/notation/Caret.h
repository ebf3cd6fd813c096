#pragma once
// The page editor's cursor as it last reported it: where it stands (bar, beat, string), the track's
// strings, the note under it and the notes of its beat and both neighbours, and the beat's value,
// techniques and bar fill. Read tolerantly from the page's "caret" map: the position and the strings
// are required, everything else falls back to a default.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/JsonCoding.h"

namespace harmolade {

struct Caret {
    // One note of a beat.
    struct BeatNote {
        int string = 0;  // 1 is the lowest-pitched string
        int fret = 0;
        int pitch = 0;   // MIDI note

        bool operator==(const BeatNote&) const = default;

        // A map whose "string", "fret" and "pitch" are all integers; none otherwise.
        static std::optional<BeatNote> fromPage(const json::Json& value);
    };

    int bar = 0;      // counted from 0
    int beat = 0;     // within the bar, counted from 0
    int beats = 0;    // beats in the bar
    int string = 0;   // 1 is the lowest-pitched string
    int strings = 0;
    std::vector<int> tuning;  // MIDI note of each open string, in the page's order (highest first)
    std::optional<int> fret;   // the note on the caret's string at its beat, if any
    std::optional<int> pitch;
    std::vector<BeatNote> notes;   // the caret's beat
    std::vector<BeatNote> before;  // the beat before it
    std::vector<BeatNote> after;   // the beat after it
    int duration = 4;  // divisor of a whole note: 1, 2, 4, 8, 16 or 32
    int dots = 0;
    bool rest = false;
    std::set<std::string> techniques;  // names of the techniques on at the caret ("hammer", "ring"…)
    std::optional<double> time;        // tab time of the beat, seconds
    int range = 0;    // beats in the editor's selection; 0 when none is selected
    int barFill = 0;  // ticks (960 a quarter) by which the bar overruns (+) or falls short of (−) its metre

    bool operator==(const Caret&) const = default;

    // None when "bar", "beat", "beats", "string", "strings" or "tuning" is missing or of another kind,
    // or when the tuning does not hold one note per string.
    static std::optional<Caret> fromPage(const json::Json& map);
};

}  // namespace harmolade
