/*
 * Turns plain playback values (rate, half steps, selected bars, switches) into the symbols, texts,
 * tints and spoken names the controls show. Nothing here keeps state: speed, pitch, loop and
 * clicks build a fresh ControlLook from their arguments, taking their wording from the smaller
 * functions. ControlLook::forViews then flattens such a look into a map with string keys. Speed
 * goes through percent first, so its text, lit state and spoken name rest on the same rounded
 * number.
 */
#include "app/song/transport/TransportLabels.h"

#include <cmath>
#include <cstdlib>

#include <QStringBuilder>

namespace harmolade {

namespace {

const QString kMark = QStringLiteral("mark");
const QString kAccent = QStringLiteral("accent");

}  // namespace

// The full label's keys have no prefix and the compact label's do. There is no "compactOn": views
// get one lit state, the full label's, so both labels of a look need the same `on`.
QVariantMap ControlLook::forViews() const {
    return {{QStringLiteral("symbol"), full.symbol},
            {QStringLiteral("text"), full.text},
            {QStringLiteral("xmark"), full.xmark},
            {QStringLiteral("on"), full.on},
            {QStringLiteral("compactSymbol"), compact.symbol},
            {QStringLiteral("compactText"), compact.text},
            {QStringLiteral("compactXmark"), compact.xmark},
            {QStringLiteral("tint"), tint},
            {QStringLiteral("accessibleName"), accessibleName}};
}

namespace transportLabels {

int percent(float rate) {
    const float hundredfold = rate * 100.0F;
    // Tested after the multiplication, so a finite rate whose product overflows also reads as 100,
    // as do NaN and infinity. lround has no meaningful result for such values.
    if (!std::isfinite(hundredfold)) return 100;
    return static_cast<int>(std::lround(hundredfold));
}

QString percentText(int percent) { return QString::number(percent) % QLatin1Char('%'); }

ControlLook speed(float rate, bool trainerOn) {
    const int p = percent(rate);
    // Judged by the rounded percent, not the rate: 1.004 rounds to 100 and stays unlit, while
    // 0.994 gives 99 and lights up.
    const bool lit = p != 100 || trainerOn;
    const QString symbol =
        trainerOn ? QStringLiteral("chart.line.uptrend.xyaxis") : QStringLiteral("gauge.with.dots.needle.33percent");
    ControlLook look;
    look.full = {symbol, percentText(p), false, lit};
    look.compact = {QString(), percentText(p), false, lit};
    look.tint = lit ? kMark : QString();
    look.accessibleName = QStringLiteral("Speed ") % QString::number(p) % QStringLiteral(" percent") %
                          (trainerOn ? QStringLiteral(", trainer on") : QString());
    return look;
}

QString signedHalfSteps(int semitones) {
    // Only the plus needs adding, since QString::number already writes the minus; 0 stays
    // unsigned.
    return semitones > 0 ? QLatin1Char('+') % QString::number(semitones) : QString::number(semitones);
}

QString pitchName(int semitones) {
    if (semitones == 0) return QStringLiteral("Original pitch");
    // Both +1 and -1 take the singular.
    const bool one = semitones == 1 || semitones == -1;
    return signedHalfSteps(semitones) % QStringLiteral(" semitone") % (one ? QString() : QStringLiteral("s"));
}

ControlLook pitch(int semitones, std::optional<int> standardTuningShift) {
    const QString fork = QStringLiteral("tuningfork");
    const bool shifted = semitones != 0;
    ControlLook look;
    look.full = {fork, shifted ? signedHalfSteps(semitones) : QStringLiteral("Pitch"), false, shifted};
    look.compact = shifted ? PillLabel{QString(), signedHalfSteps(semitones), false, true} : PillLabel{fork, QString(), false, false};
    // Tests whether a shift exists, not its value. The hint disappears once the pitch is moved, to
    // whatever value.
    look.tint = !shifted && standardTuningShift ? kAccent : QString();
    // At 0 the control is read by its purpose, "Pitch", rather than as pitchName's "Original
    // pitch", which suits a menu entry.
    look.accessibleName = shifted ? pitchName(semitones) : QStringLiteral("Pitch");
    return look;
}

QString pitchEntryText(int semitones, std::optional<int> standardTuningShift) {
    const bool marked = standardTuningShift && *standardTuningShift == semitones;
    return pitchName(semitones) % (marked ? QStringLiteral(" · standard tuning") : QString());
}

QString standardTuningFooter(std::optional<int> standardTuningShift) {
    if (!standardTuningShift) return {};
    const int shift = *standardTuningShift;
    const int steps = std::abs(shift);
    return QStringLiteral("This tab is tuned ") % QString::number(steps) % QStringLiteral(" half step") %
           (steps == 1 ? QString() : QStringLiteral("s")) % QLatin1Char(' ') %
           (shift < 1 ? QStringLiteral("up") : QStringLiteral("down")) % QStringLiteral(". ") % pitchName(shift) %
           QStringLiteral(" lets you play it in standard tuning.");
}

ControlLook loop(bool looping, const std::optional<BarSelection>& selection) {
    const QString repeat = QStringLiteral("repeat");
    ControlLook look;
    // Both are needed for the lit label, because the text comes from the selection. With a loop
    // but no selection the label stays "Loop" without a cross, yet the tint and the spoken name
    // below still follow `looping`.
    if (looping && selection) {
        look.full = {repeat, selection->label(), true, true};
        look.compact = {repeat, QString(), true, true};
    } else {
        look.full = {repeat, QStringLiteral("Loop"), false, false};
        look.compact = {repeat, QString(), false, false};
    }
    look.tint = looping ? kMark : QString();
    look.accessibleName = !looping ? QStringLiteral("Loop this bar")
                                   : QStringLiteral("Stop looping ") % (selection ? selection->label() : QString());
    return look;
}

ControlLook clicks(bool metronome, bool countIn) {
    const QString symbol = QStringLiteral("metronome");
    const bool lit = metronome || countIn;
    ControlLook look;
    look.full = {symbol, QStringLiteral("Clicks"), false, lit};
    look.compact = {symbol, QString(), false, lit};
    look.tint = lit ? kMark : QString();
    // The two settings add their parts independently, so with both on the count in is read first,
    // then the clicking.
    look.accessibleName = QStringLiteral("Metronome") % (countIn ? QStringLiteral(", count in on") : QString()) %
                          (metronome ? QStringLiteral(", clicking while playing") : QString());
    return look;
}

}  // namespace transportLabels
}  // namespace harmolade
