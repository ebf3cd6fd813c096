#pragma once
// Fundamental frequency of a short mono block by YIN (difference function, cumulative mean
// normalisation, absolute threshold, parabolic refinement), with how clear the pitch is; and the
// note arithmetic the tuner shows it with. Pure functions; any thread.

#include <optional>
#include <span>

namespace harmolade::PitchDetector {

struct Reading {
    double frequency = 0;  // Hz
    double clarity = 0;    // 0 … 1: one minus the normalised difference at the chosen lag

    bool operator==(const Reading&) const = default;
};

// None for a block too short for minFrequency, a quiet block (RMS at most 0.002) or one without a
// clear period.
std::optional<Reading> detect(std::span<const float> samples, float sampleRate, float minFrequency, float maxFrequency);

struct NearestNote {
    int note = 0;      // MIDI number; 69 is the reference pitch
    double cents = 0;  // from that note, −50 … 50

    bool operator==(const NearestNote&) const = default;
};

// Half-way between two notes rounds away from zero (up, for every audible frequency).
NearestNote nearestNote(double frequency, double reference);

// Cents of frequency above the given note.
double cents(double frequency, double reference, int note);

}  // namespace harmolade::PitchDetector
