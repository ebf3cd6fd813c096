#pragma once
// Everything the chord sheet view shows, for ChordSheetView.qml: one list row per line of the sheet, the
// current line, word and chord from the playback clock, and when to scroll. Rows change only with the
// sheet, the key, the naming mode or the text scale; the three positions are properties of their own that
// the rows bind to, so a tick that changes none of them changes nothing, and a new position never
// rebuilds a row (a press on it carries on).

#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/playback/PlaybackClock.h"
#include "app/words/ChordChartMetaType.h"
#include "app/words/ChordClockFollower.h"
#include "app/words/ChordSheetMetaType.h"
#include "app/words/ChordSheetPositions.h"
#include "app/words/ChordSheetRow.h"

namespace harmolade {

class ChordSheetModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::ChordSheet sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
    Q_PROPERTY(harmolade::ChordChart chart READ chart WRITE setChart NOTIFY chartChanged)
    Q_PROPERTY(harmolade::PlaybackClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(bool simple READ simple WRITE setSimple NOTIFY simpleChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

    // Follow the clock; -1 for none.
    Q_PROPERTY(int currentLine READ currentLine NOTIFY currentLineChanged)
    Q_PROPERTY(int currentWord READ currentWord NOTIFY currentWordChanged)
    Q_PROPERTY(int currentChord READ currentChord NOTIFY currentChordChanged)

    Q_PROPERTY(double wordSize READ wordSize NOTIFY sizesChanged)
    Q_PROPERTY(double chordSize READ chordSize NOTIFY sizesChanged)
    Q_PROPERTY(double chordRowHeight READ chordRowHeight NOTIFY sizesChanged)
    Q_PROPERTY(double barGap READ barGap NOTIFY sizesChanged)
    Q_PROPERTY(double wordGap READ wordGap NOTIFY sizesChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit ChordSheetModel(QObject* parent = nullptr);

    const ChordSheet& sheet() const { return sheet_; }
    void setSheet(const ChordSheet& sheet);
    const ChordChart& chart() const { return chart_; }
    void setChart(const ChordChart& chart);
    PlaybackClock* clock() const { return clock_.clock(); }
    void setClock(PlaybackClock* clock);
    bool simple() const { return simple_; }
    void setSimple(bool simple);
    bool isPlaying() const { return isPlaying_; }
    void setPlaying(bool playing);
    double textScale() const { return scale_; }
    void setTextScale(double scale);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);

    const ChordSheetPositions& positions() const { return positions_; }
    int currentLine() const { return positions_.line.value_or(-1); }
    int currentWord() const { return positions_.word.value_or(-1); }
    int currentChord() const { return positions_.chord.value_or(-1); }

    ChordSheetSizes sizes() const;
    double wordSize() const { return sizes().word; }
    double chordSize() const { return sizes().chord; }
    double chordRowHeight() const { return sizes().chordRow; }
    double barGap() const { return sizes().barGap; }
    double wordGap() const { return sizes().wordGap; }
    QString hint() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a line as drawn: its pieces, names and labels.
    SheetRow row(int line) const;
    // The same for QML: "kind" ("words", "intro", "instrumental", "outro"), "title", "pieces" or "bars"
    // (each piece with "text", "word", "unsure", "hasChord", "root", "suffix", "bass", "beat",
    // "semibold", "dim"), "gapAbove", "accessibleLabel".
    static QVariantMap rowMap(const SheetRow& row, const ChordSheetSizes& sizes);

    // The looks that follow the positions; QML binds them next to the position they read.
    Q_INVOKABLE bool isCurrentChord(int line, int beat) const;
    Q_INVOKABLE QString chordColor(int line, int beat, bool dim) const;
    Q_INVOKABLE QString wordColor(int word) const;

    // A click on a piece (bar −1 on a words line) plays from its time; holding a word or a chord asks to
    // fix it, when there is one to fix; a line's default action plays from its start.
    Q_INVOKABLE void click(int line, int bar, int piece);
    Q_INVOKABLE void holdWord(int line, int piece);
    Q_INVOKABLE void holdChord(int line, int bar, int piece);
    Q_INVOKABLE void activate(int line);

signals:
    void sheetChanged();
    void chartChanged();
    void clockChanged();
    void simpleChanged();
    void isPlayingChanged();
    void textScaleChanged();
    void reduceMotionChanged();
    void currentLineChanged();
    void currentWordChanged();
    void currentChordChanged();
    void sizesChanged();
    void seek(double time);
    void fixWord(int word);
    void fixChord(int beat);
    // Bring the row of `line` to the top, animated or at once.
    void scrollRequested(int line, bool animated);

private:
    const ChordSheet::Piece* piece(int line, int bar, int index) const;
    void rowsChanged(const QList<int>& roles = {});
    void follow();
    void firstShow();

    ChordSheet sheet_;
    ChordChart chart_;
    std::vector<int> chordStarts_;
    ChordClockFollower clock_{this, [this] { follow(); }};
    bool simple_ = true;
    bool isPlaying_ = false;
    double scale_ = 1;
    bool reduceMotion_ = false;

    int rows_ = 0;
    ChordSheetPositions positions_;
    bool showScheduled_ = false;
    bool shown_ = false;  // the first scroll decision is made
};

}  // namespace harmolade
