/*
 * Serves the lines of a chord sheet as list rows, each one map with what a delegate shows, and
 * tracks the line, word and chord that the playback clock has reached. Sheet, key, naming mode and
 * text scale shape the rows, and changing them ends in dataChanged. Positions stay out of the
 * rows: follow() compares them with positions_ and signals what moved, while chordColor() and
 * wordColor() look colors up on demand. Scrolling is requested by follow() during playback, and by
 * firstShow() once rows first exist.
 */
#include "app/words/ChordSheetModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QTimer>
#include <QVariantList>

#include "app/words/ChordViewSizes.h"
#include "shared/MacWording.h"

namespace harmolade {

namespace {

QString kindName(ChordSheet::Line::Kind kind) {
    switch (kind) {
    case ChordSheet::Line::Kind::words: return QStringLiteral("words");
    case ChordSheet::Line::Kind::intro: return QStringLiteral("intro");
    case ChordSheet::Line::Kind::instrumental: return QStringLiteral("instrumental");
    case ChordSheet::Line::Kind::outro: return QStringLiteral("outro");
    }
    // Reached only by a value outside the enumerators, which is treated as words.
    return QStringLiteral("words");
}

QVariantMap pieceMap(const SheetPiece& piece) {
    return QVariantMap{
        {QStringLiteral("text"), piece.text},
        {QStringLiteral("word"), piece.word},
        {QStringLiteral("unsure"), piece.unsure},
        {QStringLiteral("hasChord"), piece.hasChord},
        {QStringLiteral("root"), piece.chord.root},
        {QStringLiteral("suffix"), piece.chord.suffix},
        {QStringLiteral("bass"), piece.chord.bass},
        {QStringLiteral("beat"), piece.beat},
        {QStringLiteral("semibold"), piece.semibold},
        {QStringLiteral("dim"), piece.dim},
    };
}

QVariantList piecesList(const std::vector<SheetPiece>& pieces) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(pieces.size()));
    for (const SheetPiece& piece : pieces) list.append(pieceMap(piece));
    return list;
}

}  // namespace

ChordSheetModel::ChordSheetModel(QObject* parent) : QAbstractListModel(parent) {}

void ChordSheetModel::setSheet(const ChordSheet& sheet) {
    if (sheet == sheet_) return;
    sheet_ = sheet;
    // Rows are kept and refilled rather than reset, so that the list keeps its place.
    const int before = rows_;
    // Only the difference in length is inserted or removed: going from 10 lines to 7 removes rows
    // 7 to 9, and the 7 that remain are refilled below. rows_ changes between the begin and end
    // calls, as Qt requires.
    const int after = static_cast<int>(sheet_.lines.size());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        rows_ = after;
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        rows_ = after;
        endInsertRows();
    }
    if (std::min(before, after) > 0) emit dataChanged(index(0), index(std::min(before, after) - 1), {RowRole});
    emit sheetChanged();
    follow();
    // showScheduled_ keeps a second sheet, set before the timer fires, from scheduling another
    // call.
    if (!shown_ && !showScheduled_ && rows_ > 0) {
        showScheduled_ = true;
        // Once the properties handed over together are all set.
        QTimer::singleShot(0, this, &ChordSheetModel::firstShow);
    }
}

void ChordSheetModel::setChart(const ChordChart& chart) {
    if (chart == chart_) return;
    const bool newKey = chart.key != chart_.key;
    chart_ = chart;
    // Kept so that follow() need not derive the starts on each tick; it must be renewed before
    // follow() runs below.
    chordStarts_ = chordStarts(chart_);
    emit chartChanged();
    // Rows take nothing but the key from the chart, so new beats alone need no refill.
    if (newKey) rowsChanged();
    follow();
}

void ChordSheetModel::setClock(PlaybackClock* clock) {
    if (!clock_.setClock(clock)) return;
    emit clockChanged();
    follow();
}

void ChordSheetModel::setSimple(bool simple) {
    if (simple == simple_) return;
    simple_ = simple;
    emit simpleChanged();
    rowsChanged();
}

void ChordSheetModel::setPlaying(bool playing) {
    if (playing == isPlaying_) return;
    // Starting playback does not scroll by itself; follow() asks for that when the next line is
    // reached.
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void ChordSheetModel::setTextScale(double scale) {
    // As NaN is unequal to itself, a repeated NaN would refill every row without the second test.
    if (scale == scale_ || (std::isnan(scale) && std::isnan(scale_))) return;
    scale_ = scale;
    emit textScaleChanged();
    emit sizesChanged();
    rowsChanged();
}

void ChordSheetModel::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
}

ChordSheetSizes ChordSheetModel::sizes() const {
    return ChordSheetSizes::at(chordViewSizes::usableScale(scale_));
}

QString ChordSheetModel::hint() const { return macWording(tr("Double-tap to play from here.")); }

// A valid parent asks for the children of a row, and a flat list has none.
int ChordSheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant ChordSheetModel::data(const QModelIndex& index, int role) const {
    // While setSheet() swaps sheets, rows_ can briefly differ from the number of lines, so the row
    // is checked against both.
    if (role != RowRole || !index.isValid() || index.row() >= rows_ ||
        static_cast<std::size_t>(index.row()) >= sheet_.lines.size())
        return {};
    return rowMap(row(index.row()), sizes());
}

QHash<int, QByteArray> ChordSheetModel::roleNames() const { return {{RowRole, "row"}}; }

SheetRow ChordSheetModel::row(int line) const { return chordSheetRow(sheet_, line, chart_.key, simple_); }

QVariantMap ChordSheetModel::rowMap(const SheetRow& row, const ChordSheetSizes& sizes) {
    QVariantMap map{
        {QStringLiteral("kind"), kindName(row.kind)},
        {QStringLiteral("title"), row.title},
        {QStringLiteral("gapAbove"), row.gapAbove(sizes)},
        {QStringLiteral("accessibleLabel"), row.accessibleLabel},
    };
    // Rows of words carry "pieces", the other kinds "bars", so a delegate must look at "kind"
    // first.
    if (row.kind == ChordSheet::Line::Kind::words) {
        map.insert(QStringLiteral("pieces"), piecesList(row.pieces));
    } else {
        QVariantList bars;
        bars.reserve(static_cast<qsizetype>(row.bars.size()));
        // The QVariant wrapper keeps each bar as one entry. Appending the list itself would join
        // the bars: two bars of 2 and 3 pieces would give 5 entries instead of 2.
        for (const std::vector<SheetPiece>& bar : row.bars) bars.append(QVariant(piecesList(bar)));
        map.insert(QStringLiteral("bars"), bars);
    }
    return map;
}

bool ChordSheetModel::isCurrentChord(int line, int beat) const {
    return harmolade::isCurrentChord(line, beat, positions_);
}

QString ChordSheetModel::chordColor(int line, int beat, bool dim) const {
    return colorName(harmolade::chordColor(dim, isCurrentChord(line, beat)));
}

QString ChordSheetModel::wordColor(int word) const { return colorName(harmolade::wordColor(word, positions_)); }

// A negative bar means the line's own pieces, otherwise the index counts within that bar. Anything
// out of range gives null. The pointer leads into sheet_ and holds only until the next setSheet(),
// so callers use it at once and do not keep it.
const ChordSheet::Piece* ChordSheetModel::piece(int line, int bar, int index) const {
    if (line < 0 || static_cast<std::size_t>(line) >= sheet_.lines.size() || index < 0) return nullptr;
    const ChordSheet::Line& l = sheet_.lines[static_cast<std::size_t>(line)];
    const std::vector<ChordSheet::Piece>* pieces = &l.pieces;
    if (bar >= 0) {
        if (static_cast<std::size_t>(bar) >= l.bars.size()) return nullptr;
        pieces = &l.bars[static_cast<std::size_t>(bar)];
    }
    if (static_cast<std::size_t>(index) >= pieces->size()) return nullptr;
    return &(*pieces)[static_cast<std::size_t>(index)];
}

void ChordSheetModel::click(int line, int bar, int index) {
    if (const ChordSheet::Piece* p = piece(line, bar, index)) emit seek(p->time);
}

void ChordSheetModel::holdWord(int line, int index) {
    const ChordSheet::Piece* p = piece(line, -1, index);
    // Not every piece belongs to a word; holding one that does not is ignored.
    if (p && p->word) emit fixWord(*p->word);
}

void ChordSheetModel::holdChord(int line, int bar, int index) {
    const ChordSheet::Piece* p = piece(line, bar, index);
    // Both are optional, and the beat is what fixChord sends, so a chord without one cannot be
    // fixed from here.
    if (p && p->chord && p->beat) emit fixChord(*p->beat);
}

void ChordSheetModel::activate(int line) {
    if (line >= 0 && static_cast<std::size_t>(line) < sheet_.lines.size())
        emit seek(sheet_.lines[static_cast<std::size_t>(line)].start);
}

void ChordSheetModel::rowsChanged(const QList<int>& roles) {
    // Without rows there is no valid first or last index to report.
    if (rows_ > 0) emit dataChanged(index(0), index(rows_ - 1), roles.isEmpty() ? QList<int>{RowRole} : roles);
}

void ChordSheetModel::follow() {
    const double time = clock_.time();
    const ChordSheetPositions now = chordSheetPositions(sheet_, chart_, chordStarts_, time);
    if (now == positions_) return;
    // Stored before any signal goes out, so that handlers which ask for colors already see the new
    // positions.
    const ChordSheetPositions before = std::exchange(positions_, now);
    if (now.line != before.line) emit currentLineChanged();
    if (now.word != before.word) emit currentWordChanged();
    if (now.chord != before.chord) emit currentChordChanged();
    // While paused a new line is shaded but not scrolled to.
    if (shown_ && now.line && now.line != before.line && isPlaying_)
        emit scrollRequested(std::max(*now.line - 1, 0), !reduceMotion_);
}

void ChordSheetModel::firstShow() {
    // Cleared even when the sheet has been emptied in the meantime: shown_ then stays false, and
    // the next sheet with lines can schedule this again.
    showScheduled_ = false;
    if (shown_ || rows_ == 0) return;
    shown_ = true;
    if (positions_.line) emit scrollRequested(std::max(*positions_.line - 1, 0), false);
}

}  // namespace harmolade
