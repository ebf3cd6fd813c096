/*
 * Builds a drawable row from one line of the sheet: chordSheetRow walks the line's pieces, pieceOf
 * resolves the word and chord name of each, and the accessible label is joined from those same
 * results, so it uses the names that are drawn. The play position plays no part in this. It enters
 * only through the small functions at the end, which compare a row's indices with the positions
 * and choose a colour. No state is kept between calls.
 */
#include "app/words/ChordSheetRow.h"

#include <QCoreApplication>
#include <QStringList>

namespace harmolade {

namespace {

constexpr double kUnsureBelow = 0.2;
constexpr double kRowGap = 2;

SheetPiece pieceOf(const ChordSheet& sheet, const ChordSheet::Piece& piece, const Key& key, bool simple) {
    SheetPiece shown;
    shown.time = piece.time;
    // An index outside the sheet's words leaves the piece without a word: text empty, word −1.
    if (piece.word && *piece.word >= 0 && static_cast<std::size_t>(*piece.word) < sheet.words.size()) {
        const SongWords::Word& word = sheet.words[static_cast<std::size_t>(*piece.word)];
        shown.word = *piece.word;
        shown.text = QString::fromStdString(word.text);
        // A word without a confidence counts as sure; 0.19 is unsure, 0.2 is not.
        shown.unsure = word.confidence && *word.confidence < kUnsureBelow;
    }
    if (piece.chord) {
        shown.hasChord = true;
        shown.chord = ChordNameText::of(*piece.chord, key, simple);
        shown.beat = piece.beat.value_or(-1);
        // The two looks are independent: a "no chord" struck here is both semibold and dim.
        shown.semibold = !piece.continuing;
        shown.dim = piece.continuing || piece.chord->isNoChord();
    }
    return shown;
}

// "(Am) hello": the chord in brackets, then the text, joined by a space when both are there.
QString spoken(const SheetPiece& piece) {
    QStringList parts;
    if (piece.hasChord) parts << QLatin1Char('(') + piece.chord.fullName() + QLatin1Char(')');
    if (!piece.text.isEmpty()) parts << piece.text;
    return parts.join(QLatin1Char(' '));
}

}  // namespace

// Chord size comes from the word size, and row height and bar gap from the chord size, so the
// order matters. At scale 1: word 18, chord 16.2, chord row 22.68, bar gap 11.34, word gap 5.4,
// block gap 21.6.
ChordSheetSizes ChordSheetSizes::at(double scale) {
    ChordSheetSizes sizes;
    sizes.word = kBaseWordSize * scale;
    sizes.chord = sizes.word * 0.9;
    sizes.chordRow = sizes.chord * 1.4;
    sizes.barGap = sizes.chord * 0.7;
    sizes.wordGap = sizes.word * 0.3;
    sizes.blockGap = sizes.word * 1.2;
    return sizes;
}

QString colorName(SheetColor color) {
    switch (color) {
    case SheetColor::ink: return QStringLiteral("ink");
    case SheetColor::muted: return QStringLiteral("muted");
    case SheetColor::mark: return QStringLiteral("mark");
    case SheetColor::onMark: return QStringLiteral("onMark");
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new one is not handled.
    return QStringLiteral("ink");
}

QString kindTitle(ChordSheet::Line::Kind kind) {
    switch (kind) {
    case ChordSheet::Line::Kind::words: return {};
    case ChordSheet::Line::Kind::intro: return QCoreApplication::translate("ChordSheet", "Intro");
    case ChordSheet::Line::Kind::instrumental: return QCoreApplication::translate("ChordSheet", "Instrumental");
    case ChordSheet::Line::Kind::outro: return QCoreApplication::translate("ChordSheet", "Outro");
    }
    return {};
}

double SheetRow::gapAbove(const ChordSheetSizes& sizes) const {
    // Tested before startsBlock, so a first line that also starts a block still gets no space.
    if (first) return 0;
    return startsBlock ? sizes.blockGap : kRowGap;
}

SheetRow chordSheetRow(const ChordSheet& sheet, int line, const Key& key, bool simple) {
    // at() throws std::out_of_range for a bad line; a negative one becomes a huge index and throws
    // too.
    const ChordSheet::Line& source = sheet.lines.at(static_cast<std::size_t>(line));
    SheetRow row;
    row.kind = source.kind;
    row.title = kindTitle(source.kind);
    row.start = source.start;
    row.first = line == 0;
    row.startsBlock = source.startsBlock;
    if (source.kind == ChordSheet::Line::Kind::words) {
        QStringList spokenPieces;
        row.pieces.reserve(source.pieces.size());
        for (const ChordSheet::Piece& piece : source.pieces) {
            row.pieces.push_back(pieceOf(sheet, piece, key, simple));
            const QString text = spoken(row.pieces.back());
            // A piece with neither word nor chord would otherwise put a double space into the
            // label.
            if (!text.isEmpty()) spokenPieces << text;
        }
        row.accessibleLabel = spokenPieces.join(QLatin1Char(' '));
        return row;
    }
    QStringList spokenBars;
    row.bars.reserve(source.bars.size());
    for (const std::vector<ChordSheet::Piece>& bar : source.bars) {
        std::vector<SheetPiece> pieces;
        QStringList names;
        for (const ChordSheet::Piece& piece : bar) {
            pieces.push_back(pieceOf(sheet, piece, key, simple));
            if (pieces.back().hasChord) names << pieces.back().chord.fullName();
        }
        row.bars.push_back(std::move(pieces));
        // A bar without chords still adds an empty entry, so the bars keep their count: "Intro: C;
        // ; Am".
        spokenBars << names.join(QStringLiteral(", "));
    }
    row.accessibleLabel = row.title + QStringLiteral(": ") + spokenBars.join(QStringLiteral("; "));
    return row;
}

bool isCurrentChord(int line, int beat, const ChordSheetPositions& positions) {
    // An empty position equals no number, not even −1. The beat test keeps out pieces that have no
    // beat.
    return beat >= 0 && positions.line == line && positions.chord == beat;
}

SheetColor chordColor(bool dim, bool current) {
    if (current) return SheetColor::onMark;
    return dim ? SheetColor::muted : SheetColor::mark;
}

SheetColor wordColor(int word, const ChordSheetPositions& positions) {
    return word >= 0 && positions.word == word ? SheetColor::mark : SheetColor::ink;
}

}  // namespace harmolade
