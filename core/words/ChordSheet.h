#pragma once
// The words of a song laid out in lines with the chords of its chord chart above them, the way a
// printed chord sheet does, plus chord-only lines (intro, instrumental, outro) for the stretches
// without words. Built purely from the chart and the shown words; building cannot fail.

#include <optional>
#include <string>
#include <vector>

#include "core/chords/ChordChart.h"
#include "core/chords/ChordLabel.h"
#include "core/words/SongWords.h"

namespace harmolade {

struct ChordSheet {
    // One word of a words line, or one chord slot.
    struct Piece {
        std::string text;                // the word's text; empty for a chord piece
        std::optional<int> word;         // index into the sheet's words; none for a chord piece
        std::optional<ChordLabel> chord; // written above the piece; none when no chord starts here
        std::optional<int> beat;         // chart beat on which the shown chord began; set exactly with chord
        bool continuing = false;         // struck earlier and still sounding: repeated for orientation
        double time = 0;                 // the word's start, or the chord beat's time

        bool operator==(const Piece&) const = default;
    };

    struct Line {
        enum class Kind { words, intro, instrumental, outro };

        Kind kind = Kind::words;
        std::vector<Piece> pieces;             // a words line: word and chord pieces in time order
        std::vector<std::vector<Piece>> bars;  // a chord-only line: the chord pieces of each bar
        double start = 0;
        double end = 0;
        bool startsBlock = false;  // set apart from the line before

        bool operator==(const Line&) const = default;
    };

    std::vector<Line> lines;                // sorted by start
    std::vector<SongWords::Word> words;     // non-empty words sorted by start; pieces index into it

    ChordSheet() = default;
    // Words in any order. A chart whose beats name bars it does not have, or whose bar ranges are
    // empty, reversed or reach past its beats, is built from its valid bars only.
    ChordSheet(const ChordChart& chart, std::vector<SongWords::Word> words);

    // The line playing at `time`: the last one starting at or before time + 0.05 s; the last line
    // stays current after its end.
    std::optional<int> line(double time) const;
    // The word sung at `time` (counting from 0.05 s before its start): current until 1 s after its
    // end, but never once the next word has started.
    std::optional<int> word(double time) const;

    bool operator==(const ChordSheet&) const = default;
};

}  // namespace harmolade
