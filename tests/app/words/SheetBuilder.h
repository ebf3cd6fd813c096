#pragma once
// Hand-made chord sheets for the chord sheet tests: lines written piece by piece, so that a test states
// exactly what the view is given.

#include <optional>
#include <string>
#include <vector>

#include "core/words/ChordSheet.h"
#include "tests/app/words/ChartBuilder.h"

namespace harmolade::test {

inline SongWords::Word sungWord(const std::string& text, double start, double end,
                                std::optional<double> confidence = 0.9) {
    SongWords::Word word;
    word.text = text;
    word.start = start;
    word.end = end;
    word.confidence = confidence;
    return word;
}

// A word piece, with the chord (label text) struck on `beat` when one is given.
inline ChordSheet::Piece wordPiece(const ChordSheet& sheet, int word, const std::string& label = {},
                                   std::optional<int> beat = std::nullopt, bool continuing = false) {
    ChordSheet::Piece piece;
    piece.text = sheet.words.at(static_cast<std::size_t>(word)).text;
    piece.word = word;
    piece.time = sheet.words.at(static_cast<std::size_t>(word)).start;
    if (!label.empty()) piece.chord = chord(label);
    piece.beat = beat;
    piece.continuing = continuing;
    return piece;
}

inline ChordSheet::Piece chordPiece(const std::string& label, std::optional<int> beat, double time,
                                    bool continuing = false) {
    ChordSheet::Piece piece;
    piece.chord = chord(label);
    piece.beat = beat;
    piece.time = time;
    piece.continuing = continuing;
    return piece;
}

inline ChordSheet::Line wordsLine(std::vector<ChordSheet::Piece> pieces, double start, double end,
                                  bool startsBlock = false) {
    ChordSheet::Line line;
    line.kind = ChordSheet::Line::Kind::words;
    line.pieces = std::move(pieces);
    line.start = start;
    line.end = end;
    line.startsBlock = startsBlock;
    return line;
}

inline ChordSheet::Line barsLine(ChordSheet::Line::Kind kind, std::vector<std::vector<ChordSheet::Piece>> bars,
                                 double start, double end, bool startsBlock = true) {
    ChordSheet::Line line;
    line.kind = kind;
    line.bars = std::move(bars);
    line.start = start;
    line.end = end;
    line.startsBlock = startsBlock;
    return line;
}

// 16 beats of half a second from 1 s: an intro bar of C, then Am, then G/B and F, then C with a carried F.
inline ChordChart smallChart() {
    return chartOf({{"C:maj", "C:maj", "C:maj", "C:maj"},
                    {"A:min", "A:min", "A:min", "A:min"},
                    {"G:maj/3", "G:maj/3", "F:maj", "F:maj"},
                    {"C:maj", "C:maj", "C:maj", "C:maj"}});
}

// An intro of one bar (C), "(Am) hello world (G/B)" from 3 s, and "(F) <b>x</b>" whose F carries on and
// has no beat. "hello" is unsure (confidence 0.1); "world" is not (0.2).
inline ChordSheet smallSheet() {
    ChordSheet sheet;
    sheet.words = {sungWord("hello", 3.0, 3.4, 0.1), sungWord("world", 3.5, 3.9, 0.2),
                   sungWord("<b>x</b>", 6.0, 6.5, std::nullopt)};
    sheet.lines.push_back(barsLine(ChordSheet::Line::Kind::intro, {{chordPiece("C:maj", 0, 1.0)}}, 1.0, 3.0, false));
    sheet.lines.push_back(wordsLine({wordPiece(sheet, 0, "A:min", 4), wordPiece(sheet, 1), chordPiece("G:maj/3", 8, 5.0)},
                                    3.0, 3.9, true));
    sheet.lines.push_back(wordsLine({wordPiece(sheet, 2, "F:maj", std::nullopt, true)}, 6.0, 6.5, true));
    return sheet;
}

// `count` words lines of two words each, line i from 10 + 2i seconds.
inline ChordSheet longSheet(int count) {
    ChordSheet sheet;
    for (int i = 0; i < count; ++i) {
        const double start = 10 + 2.0 * i;
        sheet.words.push_back(sungWord("line" + std::to_string(i), start, start + 0.6));
        sheet.words.push_back(sungWord("words", start + 0.8, start + 1.4));
    }
    for (int i = 0; i < count; ++i) {
        const double start = 10 + 2.0 * i;
        sheet.lines.push_back(wordsLine({wordPiece(sheet, 2 * i, "C:maj", 4 * i + 20), wordPiece(sheet, 2 * i + 1)},
                                        start, start + 1.4));
    }
    return sheet;
}

// Bars of C and G by turns at 120 bpm from 0 s, five bars more than `lines` lines of longSheet last.
inline ChordChart longChart(int lines) {
    auto spec = bars(lines + 5, 4);
    for (std::size_t b = 1; b < spec.size(); b += 2) spec[b] = {"G:maj", "G:maj", "G:maj", "G:maj"};
    return chartOf(spec, 0.0);
}

}  // namespace harmolade::test
