#pragma once
// What the tuner makes of a heard frequency against the strings of a tuning: the string to tune,
// how far off it is and what to do about it. Pure functions.

#include <optional>
#include <string>
#include <vector>

namespace harmolade::TunerReading {

constexpr double kInTuneCents = 4;

// The heard note as a fractional MIDI number: 69 is 440 Hz.
double midiNote(double frequency);

// The locked string's note; else, when something is heard, the string nearest to it (the first of
// equally near ones); else none.
std::optional<int> targetNote(const std::vector<int>& strings, std::optional<int> locked, std::optional<double> frequency);

// Cents from the target note to the heard one; none without either.
std::optional<double> cents(std::optional<double> frequency, std::optional<int> target);

bool inTune(std::optional<double> cents);

// "Play a string", "Play the E2 string" (a string locked), "In tune", "4¢ sharp, loosen",
// "12¢ flat, tighten".
std::string statusText(std::optional<double> cents, const std::vector<int>& strings, std::optional<int> locked);

}  // namespace harmolade::TunerReading
