#pragma once
// The speed trainer's plan: a looped passage starts at one speed and rises by a step every few
// passes until it reaches the end speed. Speeds are factors (1.0 is normal speed) and are shown as
// whole percentages.

#include <optional>
#include <string>
#include <vector>

namespace harmolade {

struct SpeedTrainer {
    // What the sheet's steppers allow; stored values outside them count as unset.
    struct Range {
        double lowest;
        double highest;
        double increment;
        bool contains(double value) const;
    };
    static constexpr Range kStartRange{0.30, 1.15, 0.05};
    static constexpr Range kEndRange{0.35, 1.20, 0.05};
    static constexpr Range kStepRange{0.01, 0.20, 0.01};
    static constexpr int kFewestEvery = 1;
    static constexpr int kMostEvery = 8;

    double start = 0.6;   // the speed of the first passes
    double end = 1.0;     // the last speed
    double step = 0.05;   // the rise per step
    int every = 2;        // loop passes per step

    bool operator==(const SpeedTrainer&) const = default;

    // The speeds of the plan: start, start + step, … in hundredths, always ending with `end`
    // (at most 201 entries); only the start speed when the step is under 0.01 or start ≥ end.
    static std::vector<double> rates(double start, double end, double step);
    std::vector<double> rates() const { return rates(start, end, step); }

    // "60%" for 0.6: the factor in whole percent, halves away from zero.
    static std::string percent(double factor);
    // "loop" for 1, else "3 loops".
    static std::string everyText(int every);

    // The sheet's one-line summary. `loopRate` is the player's speed while a loop is set.
    std::string summary(bool on, std::optional<double> loopRate) const;

    // The plan after the start speed is set to `value` (rounded to hundredths); an end at or below
    // it moves up by the step (at least 0.05), to at most 1.2.
    SpeedTrainer withStart(double value) const;
    // The plan after the end speed is set to `value`; a start at or above it moves down likewise,
    // to at least 0.3.
    SpeedTrainer withEnd(double value) const;

    // What the song screen does at a loop restart while "trainer.on" is set: the speed for the
    // passes from now on and the note it shows ("Speed 65%", "Speed 100%, the top of the plan").
    // `pass` counts loop restarts from 1; a step is taken on every `every`-th one while the speed is
    // below the end. None: no change.
    struct Step {
        double rate = 0;
        std::string note;
    };
    std::optional<Step> nextStep(int pass, double currentRate) const;
};

// A number rounded to hundredths, halves away from zero.
double roundedToHundredths(double value);

}  // namespace harmolade
