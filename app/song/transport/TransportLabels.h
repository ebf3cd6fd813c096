#pragma once
// What the transport row's speed, pitch, loop and clicks controls show: their symbols, texts,
// whether their pill is lit, their tint and their accessibility texts. Pure; the transport feeds it
// the player's and the settings' values.

#include <optional>

#include <QString>
#include <QVariantMap>

#include "app/notation/BarSelection.h"

namespace harmolade {

// A control's label: a symbol (empty for none), a text (empty for none), whether it ends in a small
// cross, and whether its pill is lit.
struct PillLabel {
    QString symbol;
    QString text;
    bool xmark = false;
    bool on = false;
    bool operator==(const PillLabel&) const = default;
};

// One control: its full and compact labels, its tint (a theme colour's name, empty for the default)
// and what assistive technology reads.
struct ControlLook {
    PillLabel full;
    PillLabel compact;
    QString tint;
    QString accessibleName;
    bool operator==(const ControlLook&) const = default;

    // {"symbol", "text", "xmark", "on", "compactSymbol", "compactText", "compactXmark", "tint",
    // "accessibleName"} for the views.
    QVariantMap forViews() const;
};

namespace transportLabels {

// ---- speed ----
// The rate as a whole percent, halves away from zero (0.625 → 63), from the 32-bit product.
int percent(float rate);
// "75%".
QString percentText(int percent);
// The speed button: the gauge, or the rising chart while the trainer is on, beside the percent; the
// compact form is the percent alone. Lit and tinted `mark` off 100 % or with the trainer on.
ControlLook speed(float rate, bool trainerOn);

// ---- pitch ----
// "+2", "-3", "0".
QString signedHalfSteps(int semitones);
// "Original pitch", "+1 semitone", "-3 semitones".
QString pitchName(int semitones);
// The pitch menu: the tuning fork and "Pitch" at 0, the fork and "+2" off 0; compact, the fork alone
// at 0 and "+2" alone off 0. Lit off 0; tinted `accent` at 0 while a standard tuning shift exists.
ControlLook pitch(int semitones, std::optional<int> standardTuningShift);
// A picker entry: the pitch name, with " · standard tuning" for the shift that gives it.
QString pitchEntryText(int semitones, std::optional<int> standardTuningShift);
// "This tab is tuned 2 half steps down. +2 semitones lets you play it in standard tuning."; empty
// without a shift.
QString standardTuningFooter(std::optional<int> standardTuningShift);

// ---- loop ----
// The loop button: "repeat" and "Loop" while nothing loops or nothing is selected; "repeat", the
// selected bars and a cross, lit, while a selection loops. Tinted `mark` while a loop is set.
ControlLook loop(bool looping, const std::optional<BarSelection>& selection);

// ---- clicks ----
// The clicks menu: "metronome" and "Clicks", lit and tinted `mark` while either setting is on.
ControlLook clicks(bool metronome, bool countIn);

}  // namespace transportLabels
}  // namespace harmolade
