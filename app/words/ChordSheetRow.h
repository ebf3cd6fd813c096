#pragma once
// What one row of the chord sheet shows, apart from the three positions: its pieces with their words and
// chord names, the weight and resting colour of each name, the dotted underline of unsure words, the
// label of a chord-only line and the text read to assistive technologies. The looks that follow the
// positions (shaded line, coloured word, marked chord) are the small functions below.

#include <vector>

#include <QString>

#include "app/words/ChordNameText.h"
#include "app/words/ChordSheetPositions.h"
#include "core/chords/Key.h"
#include "core/words/ChordSheet.h"

namespace harmolade {

// Sizes of the sheet at a text scale: the word size is 18 at the standard scale.
struct ChordSheetSizes {
    static constexpr double kBaseWordSize = 18;

    double word = kBaseWordSize;   // word text
    double chord = 0;              // chord names: 0.9 of the word size
    double chordRow = 0;           // every chord cell and bar line: 1.4 × the chord size
    double barGap = 0;             // between the items of a bar and after it: 0.7 × the chord size
    double wordGap = 0;            // after each piece of a words line: 0.3 × the word size
    double blockGap = 0;           // above a line that starts a block: 1.2 × the word size

    static ChordSheetSizes at(double scale);
};

enum class SheetColor { ink, muted, mark, onMark };

// The theme colour's name, as QML reads it off the theme ("onMark").
QString colorName(SheetColor color);

struct SheetPiece {
    double time = 0;
    // The word, for a piece of a words line that has one.
    int word = -1;
    QString text;
    bool unsure = false;  // confidence present and below 0.2: dotted underline
    // The chord name, for a piece with a chord.
    bool hasChord = false;
    ChordNameText chord;
    int beat = -1;
    bool semibold = false;  // a chord struck here; a continuing one is regular
    bool dim = false;       // muted when not current: a continuing chord or no chord at all

    bool hasWord() const { return word >= 0; }
};

struct SheetRow {
    ChordSheet::Line::Kind kind = ChordSheet::Line::Kind::words;
    QString title;  // "Intro", "Instrumental", "Outro"; empty for a words line
    std::vector<SheetPiece> pieces;              // a words line
    std::vector<std::vector<SheetPiece>> bars;   // a chord-only line
    double start = 0;
    bool first = false;
    bool startsBlock = false;
    QString accessibleLabel;  // "(Am) hello world (G)", "Intro: C; G, Am"

    // The space above the row: none for the first, the block gap above a new block, else 2.
    double gapAbove(const ChordSheetSizes& sizes) const;
};

// The row of line `line` (0 ≤ line < sheet.lines.size()), with names spelled in `key`.
SheetRow chordSheetRow(const ChordSheet& sheet, int line, const Key& key, bool simple);

QString kindTitle(ChordSheet::Line::Kind kind);

// The chord of a piece with `beat` on line `line` is marked: the line is current and the sounding chord
// began on that beat.
bool isCurrentChord(int line, int beat, const ChordSheetPositions& positions);
// onMark when marked; muted for a dim name; mark otherwise.
SheetColor chordColor(bool dim, bool current);
// mark for the word being sung, ink for the rest.
SheetColor wordColor(int word, const ChordSheetPositions& positions);

}  // namespace harmolade
