/*
 * Line, word and beat are looked up independently, so one may be absent while the others are set.
 */
#include "app/words/ChordSheetPositions.h"

namespace harmolade {

std::vector<int> chordStarts(const ChordChart& chart) {
    std::vector<int> starts(chart.beats.size(), 0);
    int start = 0;
    for (std::size_t i = 0; i < chart.beats.size(); ++i) {
        // Five beats with changes at 0 and 3 give 0, 0, 0, 3, 3.
        if (chart.beats[i].changes) start = static_cast<int>(i);
        starts[i] = start;
    }
    return starts;
}

ChordSheetPositions chordSheetPositions(const ChordSheet& sheet, const ChordChart& chart,
                                        const std::vector<int>& starts, double time) {
    ChordSheetPositions positions{sheet.line(time), sheet.word(time), std::nullopt};
    const std::optional<int> beat = chart.beatIndex(time);
    // Starts shorter than the chart leave the chord unset instead of being read past their end.
    if (beat && *beat >= 0 && static_cast<std::size_t>(*beat) < starts.size())
        positions.chord = starts[static_cast<std::size_t>(*beat)];
    return positions;
}

}  // namespace harmolade
