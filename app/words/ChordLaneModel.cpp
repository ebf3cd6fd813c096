/*
 * Turns a chord chart and a playback clock into the numbers and texts that a moving chord strip is
 * drawn from. Setters drop unchanged values, store and signal a new one, then call rebuild(),
 * which remakes the fonts and the width cache before follow() works out the position and the
 * current beat; setClock() needs only follow(). Clock ticks also enter through follow(), so
 * position_, current_ and currentName_ are written in that one place. Clicks and holds read this
 * state and answer with the seek and fix signals.
 */
#include "app/words/ChordLaneModel.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QStringList>

#include "app/words/ChordViewSizes.h"
#include "app/words/CurrentBeat.h"
#include "shared/MacWording.h"

namespace harmolade {

namespace {

constexpr double kLaneHeight = 50;     // times the text scale, as the sizes below
constexpr double kCurrentWidth = 92;
constexpr double kBeatSpacing = 24;
constexpr double kLaneDotDiameter = 3;
constexpr int kNamedAhead = 3;         // later chords the accessible text names

}  // namespace

// operations() and nameFonts() dereference their optionals unchecked, so both must be filled
// before anyone can call them.
ChordLaneModel::ChordLaneModel(QObject* parent) : QObject(parent) { rebuild(); }

void ChordLaneModel::setChart(const ChordChart& chart) {
    if (chart == chart_) return;
    chart_ = chart;
    emit chartChanged();
    rebuild();
}

void ChordLaneModel::setClock(PlaybackClock* clock) {
    if (!clock_.setClock(clock)) return;
    emit clockChanged();
    follow();
}

void ChordLaneModel::setSimple(bool simple) {
    if (simple == simple_) return;
    simple_ = simple;
    emit simpleChanged();
    rebuild();
}

void ChordLaneModel::setTextScale(double scale) {
    // NaN is unequal to itself; without the second test, setting NaN again would signal and
    // rebuild each time.
    if (scale == scale_ || (std::isnan(scale) && std::isnan(scale_))) return;
    scale_ = scale;
    emit textScaleChanged();
    emit sizesChanged();
    rebuild();
}

double ChordLaneModel::usedScale() const { return chordViewSizes::usableScale(scale_); }
double ChordLaneModel::laneHeight() const { return kLaneHeight * usedScale(); }
double ChordLaneModel::currentWidth() const { return kCurrentWidth * usedScale(); }
double ChordLaneModel::currentSize() const { return chordViewSizes::kTitle2 * usedScale(); }
double ChordLaneModel::nameSize() const { return chordViewSizes::kHeadline * usedScale(); }
double ChordLaneModel::beatSpacing() const { return kBeatSpacing * usedScale(); }
// Dots grow with the text but never shrink below 3: a used scale of 2 gives 6, while 0.5 still
// gives 3.
double ChordLaneModel::dotDiameter() const { return std::max(kLaneDotDiameter * usedScale(), kLaneDotDiameter); }

void ChordLaneModel::rebuild() {
    // The cached widths hold for one size, key and naming mode, so a change to any of them needs a
    // new measure.
    measure_.emplace(nameSize(), chart_.key, simple_);
    nameFonts_.emplace(nameSize(), QFont::DemiBold);
    // Even an unchanged current beat may be named otherwise now.
    follow(true);
}

void ChordLaneModel::follow(bool renamed) {
    const double time = clock_.time();
    position_ = chart_.beatPosition(time);
    const std::optional<int> beat = currentBeat(position_, chart_.beats.size());
    emit positionChanged();
    // positionChanged goes out on every call, currentChanged only for another beat or when
    // `renamed` says that the names may differ.
    if (beat == current_ && !renamed) return;
    current_ = beat;
    currentName_ = beat ? nameText(*beat) : ChordNameText{};
    emit currentChanged();
}

ChordNameText ChordLaneModel::nameText(int beat) const {
    return ChordNameText::of(chart_.beats[static_cast<std::size_t>(beat)].chord, chart_.key, simple_);
}

QString ChordLaneModel::accessibleName() const {
    if (!current_) return tr("Chords");
    QStringList next;
    // With the current beat at 5 and changes at 4, 8, 10, 12 and 16, this names the chords at 8,
    // 10 and 12.
    for (auto beat = static_cast<std::size_t>(*current_) + 1; beat < chart_.beats.size() && next.size() < kNamedAhead; ++beat)
        if (chart_.beats[beat].changes) next << nameText(static_cast<int>(beat)).fullName();
    const QString now = nameText(*current_).fullName();
    return next.isEmpty() ? tr("Chord %1").arg(now) : tr("Chord %1, then %2").arg(now, next.join(QStringLiteral(", ")));
}

QString ChordLaneModel::accessibleHint() const {
    return macWording(tr("Double-tap to go to this chord. Touch and hold to fix it."));
}

std::vector<ChordLaneLayout::Operation> ChordLaneModel::operations(double width, double height) {
    const ChordLaneLayout::Input input{position_, width, height, beatSpacing(), laneHeight(), dotDiameter()};
    // Passed by reference so that the widths measured while laying out stay in measure_ for the
    // next tick.
    return ChordLaneLayout::operations(chart_, input, std::ref(*measure_));
}

void ChordLaneModel::touchMoved(QPointF point) { touch_ = point; }

void ChordLaneModel::currentClicked() {
    if (!current_) return;
    emit seek(chart_.beats[static_cast<std::size_t>(ChordLaneLayout::chordStart(chart_, *current_))].time);
}

void ChordLaneModel::currentHeld() {
    if (current_) emit fix(*current_);
}

void ChordLaneModel::stripClicked(double x) {
    const std::optional<int> beat = ChordLaneLayout::beatAt(chart_, x, position_, beatSpacing());
    if (!beat) return;
    emit seek(chart_.beats[static_cast<std::size_t>(ChordLaneLayout::chordStart(chart_, *beat))].time);
}

void ChordLaneModel::stripHeld() {
    // Empty until touchMoved() has run once. The beat is looked up at the present position, so it
    // is the one now under the pointer, even if the strip has moved since the press.
    if (!touch_) return;
    if (const std::optional<int> beat = ChordLaneLayout::beatAt(chart_, touch_->x(), position_, beatSpacing()))
        emit fix(*beat);
}

}  // namespace harmolade
