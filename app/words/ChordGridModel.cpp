/*
 * Derives the grid's layout, current beat and scroll requests from the properties set on it. A new
 * chart, naming mode, text scale or width goes through rebuild(), which measures names, lays out
 * the grid and then calls updateCurrent(). A clock tick goes through follow(), which calls
 * updateCurrent() only when the beat differs. updateCurrent() ends in followRow(), so scrolling is
 * decided once the layout and the current row agree.
 */
#include "app/words/ChordGridModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QVariantList>

#include "app/words/ChordViewSizes.h"
#include "app/words/CurrentBeat.h"
#include "shared/MacWording.h"

namespace harmolade {

namespace {

constexpr double kCellHeight = 48;        // times the text scale
constexpr double kCellHeightPerName = 2.1;  // times the name size
constexpr double kGridDotDiameter = 4;

}  // namespace

// Building at once fills measure_, which cellContent() dereferences without a check.
ChordGridModel::ChordGridModel(QObject* parent) : QObject(parent) { rebuild(); }

void ChordGridModel::setChart(const ChordChart& chart) {
    if (chart == chart_) return;
    chart_ = chart;
    emit chartChanged();
    rebuild();
}

void ChordGridModel::setClock(PlaybackClock* clock) {
    if (!clock_.setClock(clock)) return;
    emit clockChanged();
    follow();
}

void ChordGridModel::setSimple(bool simple) {
    if (simple == simple_) return;
    simple_ = simple;
    emit simpleChanged();
    rebuild();
}

void ChordGridModel::setPlaying(bool playing) {
    if (playing == isPlaying_) return;
    isPlaying_ = playing;
    emit isPlayingChanged();
    emit contentChanged();
    followRow();
}

void ChordGridModel::setTextScale(double scale) {
    // NaN never equals itself, so without the second test setting NaN again would rebuild the grid
    // each time.
    if (scale == scale_ || (std::isnan(scale) && std::isnan(scale_))) return;
    scale_ = scale;
    emit textScaleChanged();
    rebuild();
}

void ChordGridModel::setWidth(double width) {
    if (width == width_ || (std::isnan(width) && std::isnan(width_))) return;
    width_ = width;
    emit widthChanged();
    rebuild();
}

void ChordGridModel::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
}

double ChordGridModel::usedScale() const { return chordViewSizes::usableScale(scale_); }

double ChordGridModel::nameSize() const { return chordViewSizes::kHeadline * usedScale(); }

double ChordGridModel::cellHeight() const {
    return std::max(kCellHeight * usedScale(), kCellHeightPerName * nameSize());
}

// The dot grows with the text but never shrinks below its base size: a used scale of 1.5 gives 6,
// while 0.5 still gives 4.
double ChordGridModel::dotDiameter() const { return std::max(kGridDotDiameter * usedScale(), kGridDotDiameter); }

QString ChordGridModel::hint() const {
    return macWording(tr("Double-tap to play from here. Touch and hold to fix the chord."));
}

void ChordGridModel::rebuild() {
    // The measure is tied to one name size, key and naming mode, so it is replaced before the
    // layout asks it for widths.
    measure_.emplace(nameSize(), chart_.key, simple_);
    // Passed by reference, so that widths cached during the layout are still there when cells are
    // read.
    layout_ = GridLayout::fitting(chart_, nameSize(), usedScale(), width_, std::ref(*measure_));
    // No rows until the grid is wider than its insets: Qt lays items out at width 0 first.
    const auto bars = static_cast<int>(chart_.bars.size());
    // Rounds up so that a partly filled last row counts: 10 bars at 4 per row give 13 / 4 = 3
    // rows.
    rowCount_ = layout_.beatWidth > 0 ? (bars + layout_.barsPerRow - 1) / layout_.barsPerRow : 0;
    ++layoutRevision_;
    emit layoutChanged();
    // The beat may be the same as before, but its row depends on the new bars per row, so follow()
    // would not be enough here.
    updateCurrent();
}

void ChordGridModel::follow() {
    const double time = clock_.time();
    const std::optional<int> beat = currentBeat(chart_.beatPosition(time), chart_.beats.size());
    // Ticks within one beat end here without a signal, which spares the view from redrawing on
    // each of them.
    if (beat != current_) updateCurrent();
}

void ChordGridModel::updateCurrent() {
    const double time = clock_.time();
    current_ = currentBeat(chart_.beatPosition(time), chart_.beats.size());
    litBar_.reset();
    currentRow_.reset();
    if (current_) {
        const int bar = chart_.beats[static_cast<std::size_t>(*current_)].bar;
        const auto bars = static_cast<int>(chart_.bars.size());
        const auto holds = [&](int b) {
            const ChordChart::BarRange range = ChordGridContent::beatsOf(chart_, b);
            return range.first <= *current_ && *current_ < range.end;
        };
        if (bar >= 0 && bar < bars) {
            // The row comes from the bar the beat names, before checking that this bar holds it.
            // Bar index 9 at 4 bars per row is in row 2.
            currentRow_ = bar / layout_.barsPerRow;
            if (holds(bar)) litBar_ = bar;
        }
        // A malformed chart may give the beat a bar that does not hold it: light the one that does.
        for (int b = 0; !litBar_ && b < bars; ++b)
            if (holds(b)) litBar_ = b;
    }
    emit currentChanged();
    emit contentChanged();
    followRow();
}

void ChordGridModel::followRow() {
    // Recorded on every call, even one that does not scroll, so a row reached while paused counts
    // as followed.
    const std::optional<int> previous = std::exchange(followedRow_, currentRow_);
    // Returning before appeared_ is set keeps the first jump for when there are rows to scroll to.
    if (rowCount_ == 0) return;
    // Keeps the row before the current one in sight: row 5 asks for row 4, and row 0 for itself.
    // Call it only when there is a current row.
    const auto top = [this] { return std::max(*currentRow_ - 1, 0); };
    if (!appeared_) {
        appeared_ = true;
        // The first showing jumps straight to the current row, even while paused.
        if (currentRow_) emit scrollRequested(top(), false);
        return;
    }
    // While paused a new bar is lit but not scrolled to.
    if (currentRow_ && currentRow_ != previous && isPlaying_) emit scrollRequested(top(), !reduceMotion_);
}

ChordGridContent::Cell ChordGridModel::cellContent(int bar) const {
    return ChordGridContent::cell(chart_, bar, layout_, std::ref(*measure_));
}

QVariantMap ChordGridModel::cell(int bar) const {
    if (bar < 0 || bar >= barCount()) return {};
    const ChordGridContent::Cell content = cellContent(bar);
    const double unit = content.unit;
    QVariantList names;
    for (const ChordGridContent::Span& span : content.spans) {
        const ChordNameText text = ChordNameText::of(span.chord, chart_.key, simple_);
        // The box starts a small inset into the slot and is never narrower than 1. With beats of
        // 50, a name on the bar's third beat lasting two beats gets x 104 and width 94.
        names.append(QVariantMap{
            {QStringLiteral("x"), (span.start - content.first) * unit + ChordGridContent::kNameInset},
            {QStringLiteral("width"), std::max(span.available(unit) - ChordGridContent::kNameMargin, 1.0)},
            {QStringLiteral("root"), text.root},
            {QStringLiteral("suffix"), text.suffix},
            {QStringLiteral("bass"), text.bass},
            {QStringLiteral("continuing"), span.continuing},
            {QStringLiteral("muted"), span.continuing || span.chord.isNoChord()},
        });
    }
    QVariantList beatSlots;
    // The beat is an index into the whole chart, as click() and pressAndHold() expect, while x and
    // covered count from the bar's first beat.
    for (int beat = content.first; beat < content.end; ++beat) {
        beatSlots.append(QVariantMap{
            {QStringLiteral("beat"), beat},
            {QStringLiteral("x"), (beat - content.first) * unit},
            {QStringLiteral("label"), slotLabel(beat)},
            {QStringLiteral("covered"), static_cast<bool>(content.covered[static_cast<std::size_t>(beat - content.first)])},
        });
    }
    return QVariantMap{
        {QStringLiteral("first"), content.first},
        {QStringLiteral("count"), content.count()},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("width"), layout_.cellWidth()},
        {QStringLiteral("names"), names},
        {QStringLiteral("slots"), beatSlots},
    };
}

QString ChordGridModel::slotLabel(int beat) const {
    if (beat < 0 || beat >= static_cast<int>(chart_.beats.size())) return {};
    const ChordChart::Beat& b = chart_.beats[static_cast<std::size_t>(beat)];
    // The bar is a zero-based index, so it is raised by one; the position is shown as stored.
    return tr("Bar %1, beat %2: %3")
        .arg(b.bar + 1)
        .arg(b.position)
        .arg(ChordNameText::of(b.chord, chart_.key, simple_).fullName());
}

int ChordGridModel::firstBarOfRow(int row) const { return row * layout_.barsPerRow; }

int ChordGridModel::barsInRow(int row) const {
    // With 10 bars at 4 per row, row 2 holds 10 - 8 = 2 bars, and a row past the end holds 0
    // rather than a negative count.
    return std::clamp(barCount() - firstBarOfRow(row), 0, layout_.barsPerRow);
}

QString ChordGridModel::rowLabel(int row) const {
    const int first = firstBarOfRow(row) + 1;
    const int count = barsInRow(row);
    return count == 1 ? tr("Bar %1").arg(first) : tr("Bars %1 to %2").arg(first).arg(first + count - 1);
}

void ChordGridModel::click(int beat) {
    // A beat outside the chart is ignored, so no seek is sent for it.
    if (beat < 0 || beat >= static_cast<int>(chart_.beats.size())) return;
    emit seek(chart_.beats[static_cast<std::size_t>(beat)].time);
}

void ChordGridModel::pressAndHold(int beat) {
    if (beat < 0 || beat >= static_cast<int>(chart_.beats.size())) return;
    emit fix(beat);
}

}  // namespace harmolade
