#pragma once
// Where the chord sheet stands at a play position: the line being sung, the word being sung and the beat
// on which the sounding chord began. The sheet draws only these three, so a clock tick that leaves them as
// they were changes nothing on screen.

#include <optional>
#include <vector>

#include "core/chords/ChordChart.h"
#include "core/words/ChordSheet.h"

namespace harmolade {

struct ChordSheetPositions {
    std::optional<int> line;   // into the sheet's lines
    std::optional<int> word;   // into the sheet's words
    std::optional<int> chord;  // into the chart's beats

    bool operator==(const ChordSheetPositions&) const = default;
};

// For each beat, the beat on which its chord began: the last beat at or before it whose chord changes,
// or 0 when none does. Made once per chart, so that finding the sounding chord needs no walk back.
std::vector<int> chordStarts(const ChordChart& chart);

// Three bisections: over the chart's beats, the sheet's words and the sheet's lines. `starts` is
// chordStarts(chart).
ChordSheetPositions chordSheetPositions(const ChordSheet& sheet, const ChordChart& chart,
                                        const std::vector<int>& starts, double time);

}  // namespace harmolade
