#pragma once
// Everything the chord grid shows, for ChordGridView.qml: the current beat from the playback clock,
// the layout for the grid's width, each bar cell's names, dots and beat slots, the lit bar, the texts
// read to assistive technologies, and when to scroll. What the grid draws changes only with the
// current beat, the chart, the naming mode, the playing state, the text scale or the width, never on
// a clock tick that stays within one beat.

#include <optional>

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/playback/PlaybackClock.h"
#include "app/words/ChordChartMetaType.h"
#include "app/words/ChordClockFollower.h"
#include "app/words/ChordGridLayout.h"
#include "app/words/ChordNameText.h"

namespace harmolade {

class ChordGridModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::ChordChart chart READ chart WRITE setChart NOTIFY chartChanged)
    Q_PROPERTY(harmolade::PlaybackClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(bool simple READ simple WRITE setSimple NOTIFY simpleChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

    // Follow the clock; -1 for none.
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
    Q_PROPERTY(int litBar READ litBar NOTIFY currentChanged)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentChanged)

    Q_PROPERTY(int beatsPerBar READ beatsPerBar NOTIFY layoutChanged)
    Q_PROPERTY(int barsPerRow READ barsPerRow NOTIFY layoutChanged)
    Q_PROPERTY(double beatWidth READ beatWidth NOTIFY layoutChanged)
    Q_PROPERTY(double cellWidth READ cellWidth NOTIFY layoutChanged)
    Q_PROPERTY(double cellHeight READ cellHeight NOTIFY layoutChanged)
    Q_PROPERTY(double nameSize READ nameSize NOTIFY layoutChanged)
    Q_PROPERTY(double dotDiameter READ dotDiameter NOTIFY layoutChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY layoutChanged)
    Q_PROPERTY(int barCount READ barCount NOTIFY layoutChanged)
    // Bumped on every new layout, so that bindings over cell() are evaluated again.
    Q_PROPERTY(int layoutRevision READ layoutRevision NOTIFY layoutChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    static constexpr double kInset = GridLayout::kInset;
    static constexpr double kRowGap = GridLayout::kRowGap;

    explicit ChordGridModel(QObject* parent = nullptr);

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
    double width() const { return width_; }
    void setWidth(double width);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);

    int current() const { return current_.value_or(-1); }
    int litBar() const { return litBar_.value_or(-1); }
    int currentRow() const { return currentRow_.value_or(-1); }

    const GridLayout& layout() const { return layout_; }
    int beatsPerBar() const { return layout_.beatsPerBar; }
    int barsPerRow() const { return layout_.barsPerRow; }
    double beatWidth() const { return layout_.beatWidth; }
    double cellWidth() const { return layout_.cellWidth(); }
    double cellHeight() const;
    double nameSize() const;
    double dotDiameter() const;
    int rowCount() const { return rowCount_; }
    int barCount() const { return static_cast<int>(chart_.bars.size()); }
    int layoutRevision() const { return layoutRevision_; }
    QString hint() const;

    // The cell of a bar under the current layout (0 ≤ bar < barCount).
    ChordGridContent::Cell cellContent(int bar) const;
    // The same for QML: "first", "count", "unit", "width"; "names", each with "x", "width" (its box),
    // "root", "suffix", "bass", "continuing" and "muted"; "slots", each with "beat", "x", "label" and
    // "covered". An empty map for a bar that does not exist.
    Q_INVOKABLE QVariantMap cell(int bar) const;
    // "Bar 3, beat 2: Am".
    Q_INVOKABLE QString slotLabel(int beat) const;
    // The bars of a row: the first and how many.
    Q_INVOKABLE int firstBarOfRow(int row) const;
    Q_INVOKABLE int barsInRow(int row) const;
    // "Bars 5 to 8", or "Bar 9" for a row of one bar.
    Q_INVOKABLE QString rowLabel(int row) const;

    // A beat slot was clicked: play from that beat. Held or right-clicked: fix the chord there.
    Q_INVOKABLE void click(int beat);
    Q_INVOKABLE void pressAndHold(int beat);

signals:
    void chartChanged();
    void clockChanged();
    void simpleChanged();
    void isPlayingChanged();
    void textScaleChanged();
    void widthChanged();
    void reduceMotionChanged();
    void currentChanged();
    void layoutChanged();
    // Anything the grid draws may differ: a new current beat, layout, chart, naming or playing state.
    void contentChanged();
    void seek(double time);
    void fix(int beat);
    // Bring `row` to the top of the grid, animated or at once.
    void scrollRequested(int row, bool animated);

private:
    void rebuild();
    void follow();
    void updateCurrent();
    void followRow();
    double usedScale() const;

    ChordChart chart_;
    ChordClockFollower clock_{this, [this] { follow(); }};
    bool simple_ = true;
    bool isPlaying_ = false;
    double scale_ = 1;
    double width_ = 0;
    bool reduceMotion_ = false;

    mutable std::optional<ChordNameMeasure> measure_;  // caches widths, also while reading cells
    GridLayout layout_;
    int rowCount_ = 0;
    int layoutRevision_ = 0;

    std::optional<int> current_;
    std::optional<int> litBar_;
    std::optional<int> currentRow_;
    std::optional<int> followedRow_;  // the current row as of the last scroll decision
    bool appeared_ = false;           // rows have been shown once
};

}  // namespace harmolade
